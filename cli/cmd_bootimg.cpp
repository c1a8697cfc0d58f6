// imagewright-cli bootimg unpack IMAGE DIR | bootimg build OPTIONS...:
// the boot image unpacker and builder.

#include "cli.h"
#include "core/toolargv.h"

#include "imageformats/bootimg.h"

#include <QDir>
#include <QFile>

namespace {

const QString kName = QStringLiteral("bootimg");

int runUnpack(const CliArgs &a)
{
    const QString image = a.positional.at(0);
    const QString dir = a.positional.at(1);
    if (!QDir().mkpath(dir))
        return cliFailed(QStringLiteral("Cannot create the folder %1").arg(dir));
    cliStatus(QStringLiteral("Unpacking %1 into %2").arg(image, dir));
    if (unpackbootimg(QFile::encodeName(image).constData(), QFile::encodeName(dir).constData()) != 0)
        return cliFailed(QStringLiteral("Cannot unpack %1").arg(image));
    return cliDone(QStringLiteral("Unpacked %1").arg(image));
}

// The builder reads its own option/value pairs; they are passed on as given,
// the files among them taken from the folder the command was started in.
int runBuild(const CliArgs &a)
{
    const ToolArgv argv(QStringList{QStringLiteral("mkbootimg")} + a.words);
    const int rc = mkbootimg(argv.argc(), argv.argv());
    if (rc != 0)
        return cliFailed(QStringLiteral("Cannot build the boot image"));
    return cliDone(QStringLiteral("Boot image written"));
}

// The builder's options that name files; the others are handed on as typed.
const QList<CliOption> kBuildOptions = {
    {QStringLiteral("--output"), CliOption::PathValue},
    {QStringLiteral("-o"), CliOption::PathValue},
    {QStringLiteral("--kernel"), CliOption::PathValue},
    {QStringLiteral("--ramdisk"), CliOption::PathValue, QStringLiteral("NONE")},
    {QStringLiteral("--second"), CliOption::PathValue},
};

const CliRegistrar registrar(
    kName, QStringLiteral("unpack or build an Android boot image"),
    QStringLiteral(
        "Usage: imagewright-cli bootimg unpack IMAGE DIR\n"
        "       imagewright-cli bootimg build --kernel FILE --ramdisk FILE|NONE --output FILE [OPTIONS]\n\n"
        "unpack splits the boot image IMAGE into DIR (created when missing): uImage,\n"
        "ramdisk.img, kernel.dtb when the image has a second stage, and the text files\n"
        "IMAGE-cmdline, IMAGE-base, IMAGE-pagesize. A damaged image is refused and\n"
        "leaves no files.\n\n"
        "build writes a boot image (header version 0). Options, each with a value:\n"
        "  --output, -o FILE       the image to write\n"
        "  --kernel FILE           the kernel\n"
        "  --ramdisk FILE|NONE     the ramdisk, NONE for none\n"
        "  --second FILE           a second stage (device tree or multi-DTB image)\n"
        "  --cmdline TEXT          kernel command line, at most 511 characters\n"
        "  --board NAME            board name, at most 15 characters\n"
        "  --base HEX              base address (default 0x10000000)\n"
        "  --kernel_offset HEX     (default 0x00008000)\n"
        "  --ramdisk_offset HEX    (default 0x01000000)\n"
        "  --second_offset HEX     (default 0x00F00000)\n"
        "  --tags_offset HEX       (default 0x00000100)\n"
        "  --pagesize 2048|4096    (default 2048)\n"
        "Unknown options are skipped together with their value."),
    {{QStringLiteral("unpack"), {{QStringLiteral("IMAGE")}, {QStringLiteral("DIR")}}, {}, runUnpack},
     {QStringLiteral("build"), {}, kBuildOptions, runBuild, true}});

} // namespace
