// imagewright-cli sample OUTPUT: a small but complete upgrade package.

#include "cli.h"

#include "pipeline/samplepackage.h"

namespace {

const char kUsage[] =
    "Usage: imagewright-cli sample OUTPUT [--system-extra-mb N]\n\n"
    "Writes a small but complete sample upgrade package to OUTPUT: an image list,\n"
    "bootloader and DDR images with a partition table, boot and recovery images,\n"
    "sparse ext4 system (Android 4.4 with sample apks) and data partitions, a FAT\n"
    "media partition, logos, the board's device tree and a customer configuration.\n"
    "The sample apks are built with apktool the first time and cached.\n"
    "  --system-extra-mb N   add N MiB of incompressible files to the system\n"
    "                        partition (for benchmarks)";

int runSample(const CliArgs &a)
{
    SamplePackageOptions options;
    if (a.has(QStringLiteral("--system-extra-mb"))) {
        bool ok = false;
        const qint64 mb = a.value(QStringLiteral("--system-extra-mb")).toLongLong(&ok);
        if (!ok || mb < 0)
            return cliUsageError(QStringLiteral("sample"), QStringLiteral("--system-extra-mb needs a number of MiB"));
        options.extraSystemBytes = mb * 1024 * 1024;
    }
    options.progress = [](const QString &line) { cliStatus(QStringLiteral("sample: ") + line); };
    QString error;
    if (makeSamplePackage(a.positional.first(), options, &error) != 0)
        return cliFailed(QStringLiteral("sample: failed: ") + error);
    return cliDone(QStringLiteral("sample: written ") + a.positional.first());
}

const CliRegistrar registrar(QStringLiteral("sample"), QStringLiteral("write a small but complete sample upgrade package"),
                             QString::fromLatin1(kUsage),
                             {{QString(),
                               {{QStringLiteral("OUTPUT")}},
                               {{QStringLiteral("--system-extra-mb")}},
                               runSample}});

} // namespace
