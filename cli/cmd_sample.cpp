// imagewright-cli sample OUTPUT: a small but complete upgrade package.

#include "cli.h"

#include "pipeline/samplepackage.h"

namespace {

// Kept as a plain Latin-1 char array and turned into a QString only when the command is
// registered.
const char kUsage[] =
    "Usage: imagewright-cli sample OUTPUT [--system-extra-mb N] [--boot-header-version N]\n"
    "                                     [--dynamic-partitions [--slots 2]]\n\n"
    "Writes a small but complete sample upgrade package to OUTPUT: an image list,\n"
    "bootloader and DDR images with a partition table, boot and recovery images,\n"
    "sparse ext4 system (Android 4.4 with sample apks) and data partitions, a FAT\n"
    "media partition, logos, the board's device tree and a customer configuration.\n"
    "The sample apks are built with apktool the first time and cached.\n"
    "  --system-extra-mb N   add N MiB of incompressible files to the system\n"
    "                        partition (for benchmarks)\n"
    "  --boot-header-version N\n"
    "                        header version of the boot and recovery images:\n"
    "                        0 (default), 1 (with a recovery DTBO) or 2 (also\n"
    "                        with the device tree in its own field); 3 and 4 add\n"
    "                        a vendor_boot image with the board's ramdisk,\n"
    "                        device tree and command line (4: two vendor\n"
    "                        ramdisks in a table and a bootconfig), the recovery\n"
    "                        image staying at version 2\n"
    "  --dynamic-partitions  a sparse super partition holding system, vendor and\n"
    "                        product in one group instead of the system\n"
    "                        partition (Android 5.1 tree); boot header version 4\n"
    "                        unless another is given\n"
    "  --slots 2             with --dynamic-partitions: the A/B layout (two\n"
    "                        metadata slots, the b partitions empty)";

// Copies each option into SamplePackageOptions and checks it on the way. Any bad value returns a
// usage error before makeSamplePackage runs, so nothing is written for a rejected command line.
int runSample(const CliArgs &a)
{
    SamplePackageOptions options;
    if (a.has(QStringLiteral("--system-extra-mb"))) {
        bool ok = false;
        // toLongLong fails on text that is not a whole number, and negatives are refused, so only
        // zero or more MiB get through.
        const qint64 mb = a.value(QStringLiteral("--system-extra-mb")).toLongLong(&ok);
        if (!ok || mb < 0)
            return cliUsageError(QStringLiteral("sample"), QStringLiteral("--system-extra-mb needs a number of MiB"));
        // Converts MiB to bytes, for example 3 becomes 3 * 1024 * 1024 = 3145728 bytes.
        options.extraSystemBytes = mb * 1024 * 1024;
    }
    if (a.has(QStringLiteral("--boot-header-version"))) {
        bool ok = false;
        const int version = a.value(QStringLiteral("--boot-header-version")).toInt(&ok);
        // Only 0 to 4 are accepted. Any other number, or text that is not a number, is a usage
        // error.
        if (!ok || version < 0 || version > 4)
            return cliUsageError(QStringLiteral("sample"), QStringLiteral("--boot-header-version needs 0 to 4"));
        options.bootHeaderVersion = version;
    } else if (a.has(QStringLiteral("--dynamic-partitions"))) {
        options.bootHeaderVersion = 4;
    }
    // Set before the --slots check, because that check reads it.
    options.dynamicPartitions = a.has(QStringLiteral("--dynamic-partitions"));
    if (a.has(QStringLiteral("--slots"))) {
        const QString count = a.value(QStringLiteral("--slots"));
        // Only the exact texts "1" and "2" pass, so "02" or " 2" are refused. Either one also
        // needs --dynamic-partitions on the same command line.
        if (!options.dynamicPartitions || (count != QLatin1String("1") && count != QLatin1String("2")))
            return cliUsageError(QStringLiteral("sample"),
                                 QStringLiteral("--slots takes 1 or 2, with --dynamic-partitions"));
        // toInt cannot fail here, since count is one of the two accepted texts.
        options.slotCount = count.toInt();
    }
    // Every progress line from the package builder is shown with a "sample: " prefix.
    options.progress = [](const QString &line) { cliStatus(QStringLiteral("sample: ") + line); };
    QString error;
    // A nonzero return means failure, and the reason is taken from error.
    if (makeSamplePackage(a.positional.first(), options, &error) != 0)
        return cliFailed(QStringLiteral("sample: failed: ") + error);
    return cliDone(QStringLiteral("sample: written ") + a.positional.first());
}

// The empty subcommand name makes the command "sample OUTPUT" with no verb. --dynamic-partitions
// is a flag; the other three options take a value.
const CliRegistrar registrar(QStringLiteral("sample"), QStringLiteral("write a small but complete sample upgrade package"),
                             QString::fromLatin1(kUsage),
                             {{QString(),
                               {{QStringLiteral("OUTPUT")}},
                               {{QStringLiteral("--system-extra-mb")},
                                {QStringLiteral("--boot-header-version")},
                                {QStringLiteral("--dynamic-partitions"), CliOption::Flag},
                                {QStringLiteral("--slots")}},
                               runSample}});

} // namespace
