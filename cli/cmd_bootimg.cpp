// imagewright-cli bootimg unpack IMAGE DIR | bootimg build OPTIONS...:
// the boot image unpacker and builder.

#include "cli.h"
#include "core/toolargv.h"

#include "imageformats/bootimg.h"

#include <QDir>
#include <QFile>

namespace {

// Registers the bootimg command with two subcommands: unpack, which creates DIR and hands IMAGE
// and DIR to unpackbootimg, and build, which hands every option word on to mkbootimg as a command
// line of its own. The parser checks each build option against kBuildOptions before runBuild runs,
// so the builder only receives listed options, with path values already absolute and --ramdisk
// NONE kept as typed. Both handlers report through cliStatus and return CliOk or CliFailed via
// cliDone or cliFailed; a usage error is returned by the parser, not here.
const QString kName = QStringLiteral("bootimg");

// IMAGE and DIR are both Path arguments and neither is optional, so the parser guarantees exactly
// two positionals and has already made them absolute against the folder the command was started
// in.
int runUnpack(const CliArgs &a)
{
    const QString image = a.positional.at(0);
    const QString dir = a.positional.at(1);
    // mkpath creates missing parent folders and also succeeds when DIR already exists, so
    // unpacking into an existing folder is allowed.
    if (!QDir().mkpath(dir))
        return cliFailed(QStringLiteral("Cannot create the folder %1").arg(dir));
    cliStatus(QStringLiteral("Unpacking %1 into %2").arg(image, dir));
    // unpackbootimg takes file names in the local 8-bit encoding; any nonzero result is reported
    // as one failure, without a reason.
    if (unpackbootimg(QFile::encodeName(image).constData(), QFile::encodeName(dir).constData()) != 0)
        return cliFailed(QStringLiteral("Cannot unpack %1").arg(image));
    return cliDone(QStringLiteral("Unpacked %1").arg(image));
}

// The builder reads its own option/value pairs; they are passed on as given,
// the files among them taken from the folder the command was started in.
int runBuild(const CliArgs &a)
{
    // a.words holds each option name followed by its value, in the order typed; a --name=value
    // word arrives split into two words, and path values are already absolute, so the builder
    // works from the workspace. Example: build -o out.img --kernel k started in /start gives
    // mkbootimg -o /start/out.img --kernel /start/k.
    const ToolArgv argv(QStringList{QStringLiteral("mkbootimg")} + a.words);
    const int rc = mkbootimg(argv.argc(), argv.argv());
    if (rc != 0)
        return cliFailed(QStringLiteral("Cannot build the boot image"));
    return cliDone(QStringLiteral("Boot image written"));
}

// Every option the builder knows; any other is refused as a usage error.
// The file options are resolved from the folder the command was started in.
const QList<CliOption> kBuildOptions = {
    {QStringLiteral("--output"), CliOption::PathValue},
    {QStringLiteral("-o"), CliOption::PathValue},
    {QStringLiteral("--kernel"), CliOption::PathValue},
    {QStringLiteral("--ramdisk"), CliOption::PathValue, QStringLiteral("NONE")},
    {QStringLiteral("--second"), CliOption::PathValue},
    {QStringLiteral("--dtb"), CliOption::PathValue},
    {QStringLiteral("--recovery_dtbo"), CliOption::PathValue},
    {QStringLiteral("--boot_signature"), CliOption::PathValue},
    {QStringLiteral("--vendor_boot"), CliOption::PathValue},
    {QStringLiteral("--vendor_ramdisk"), CliOption::PathValue},
    {QStringLiteral("--vendor_ramdisk_table"), CliOption::PathValue},
    {QStringLiteral("--vendor_bootconfig"), CliOption::PathValue},
    {QStringLiteral("--cmdline")},
    {QStringLiteral("--vendor_cmdline")},
    {QStringLiteral("--board")},
    {QStringLiteral("--base")},
    {QStringLiteral("--kernel_offset")},
    {QStringLiteral("--ramdisk_offset")},
    {QStringLiteral("--second_offset")},
    {QStringLiteral("--tags_offset")},
    {QStringLiteral("--dtb_offset")},
    {QStringLiteral("--pagesize")},
    {QStringLiteral("--header_version")},
    {QStringLiteral("--header_size")},
    {QStringLiteral("--os_version")},
    {QStringLiteral("--os_patch_level")},
};

// Both syntaxes carry a verb, so the first word after bootimg must be unpack or build; build lists
// no positional arguments, so a stray word is refused with takes no arguments, and passOptions
// stays false, so options outside kBuildOptions are refused too.
const CliRegistrar registrar(
    kName, QStringLiteral("unpack or build an Android boot image"),
    QStringLiteral(
        "Usage: imagewright-cli bootimg unpack IMAGE DIR\n"
        "       imagewright-cli bootimg build --kernel FILE --ramdisk FILE|NONE --output FILE [OPTIONS]\n"
        "       imagewright-cli bootimg build --header_version 3|4 --vendor_boot FILE --vendor_ramdisk FILE [OPTIONS]\n\n"
        "unpack splits the boot or vendor_boot image IMAGE (header version 0 to 4)\n"
        "into DIR (created when missing): uImage, ramdisk.img, kernel.dtb when the\n"
        "image has a second stage, recovery_dtbo, dtb, boot_signature where the\n"
        "version has them (vendor_boot: vendor_ramdisk, dtb, vendor_ramdisk_table,\n"
        "bootconfig), and the text files IMAGE-cmdline, IMAGE-base, IMAGE-pagesize\n"
        "and, from version 1, one IMAGE-FIELD file for each further header field.\n"
        "A damaged image is refused and leaves no files.\n\n"
        "build writes a boot image and/or a vendor_boot image. Options, each with a value:\n"
        "  --output, -o FILE       the boot image to write\n"
        "  --kernel FILE           the kernel\n"
        "  --ramdisk FILE|NONE     the ramdisk, NONE for none\n"
        "  --second FILE           a second stage (versions 0 to 2)\n"
        "  --cmdline TEXT          kernel command line, at most 511 characters in\n"
        "                          version 0, 1536 in the others\n"
        "  --board NAME            board name, at most 15 characters\n"
        "  --base HEX              base address (default 0x10000000)\n"
        "  --kernel_offset HEX     (default 0x00008000)\n"
        "  --ramdisk_offset HEX    (default 0x01000000)\n"
        "  --second_offset HEX     (default 0x00F00000)\n"
        "  --tags_offset HEX       (default 0x00000100)\n"
        "  --pagesize N            2048 or 4096, from version 1 and for vendor_boot\n"
        "                          also 8192 or 16384 (default 2048; a boot image\n"
        "                          of version 3 or 4 always uses 4096)\n"
        "  --header_version N      0 to 4 (default 0)\n"
        "  --os_version A.B.C      --os_patch_level YYYY-MM\n"
        "  --recovery_dtbo FILE    recovery DTBO (versions 1 and 2)\n"
        "  --dtb FILE              device tree (version 2, vendor_boot)\n"
        "  --dtb_offset HEX        (default 0x01F00000)\n"
        "  --boot_signature FILE   boot signature (version 4)\n"
        "  --header_size N         header size to record instead of the usual one\n"
        "  --vendor_boot FILE      the vendor_boot image to write (versions 3 and 4)\n"
        "  --vendor_ramdisk FILE   its ramdisk\n"
        "  --vendor_cmdline TEXT   its command line, at most 2048 characters\n"
        "  --vendor_ramdisk_table FILE, --vendor_bootconfig FILE (version 4)\n"
        "Unknown options are refused."),
    {{QStringLiteral("unpack"), {{QStringLiteral("IMAGE")}, {QStringLiteral("DIR")}}, {}, runUnpack},
     {QStringLiteral("build"), {}, kBuildOptions, runBuild}});

} // namespace
