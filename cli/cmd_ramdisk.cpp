// imagewright-cli ramdisk pack [-f LIST] OUTPUT DIR: the ramdisk archive writer.

#include "cli.h"
#include "core/toolargv.h"

#include "imageformats/ramdisk.h"

namespace {

const QString kName = QStringLiteral("ramdisk");

int runRamdisk(const QStringList &args)
{
    if (args.isEmpty() || args.first() != QLatin1String("pack"))
        return cliUsageError(kName, args.isEmpty() ? QStringLiteral("expected pack")
                                                   : QStringLiteral("unknown subcommand %1").arg(args.first()));
    const CliArgs a = parseCliArgs(args.mid(1), {QStringLiteral("-f")});
    if (!a.error.isEmpty())
        return cliUsageError(kName, a.error);
    if (!a.flags.isEmpty())
        return cliUsageError(kName, QStringLiteral("unknown option %1").arg(a.flags.first()));
    if (a.positional.size() != 2)
        return cliUsageError(kName, QStringLiteral("expected OUTPUT and DIR"));

    QStringList toolArgs;
    if (a.options.contains(QStringLiteral("-f")))
        toolArgs << QStringLiteral("-f") << a.options.value(QStringLiteral("-f"));
    const ToolArgv argv(toolArgs + a.positional);

    cliStatus(QStringLiteral("Archiving %1 into %2").arg(a.positional.at(1), a.positional.at(0)));
    if (make_ramdisk_archive(argv.argc(), argv.argv()) != 0) {
        cliStatus(QStringLiteral("Can not mk ramdisk fs!"));
        return CliFailed;
    }
    cliStatus(QStringLiteral("Wrote %1").arg(a.positional.at(0)));
    return CliOk;
}

const CliRegistrar registrar(
    kName, QStringLiteral("write a folder tree as a ramdisk archive (cpio)"),
    QStringLiteral("Usage: imagewright-cli ramdisk pack [-f LIST] OUTPUT DIR\n\n"
                   "Writes the tree DIR as a newc cpio archive OUTPUT (not compressed): owner 0,\n"
                   "group 0, time 0, permissions from the Android path rules, symbolic links kept\n"
                   "as links, sbin/ueventd and sbin/watchdogd as links to ../init, hidden names and\n"
                   "\"root\" left out. Each entry's rule is traced on standard error.\n"
                   "  -f LIST   take permissions from LIST instead: lines \"name owner group mode\"\n"
                   "            (mode in octal); a line starting with a blank is the default."),
    runRamdisk);

} // namespace
