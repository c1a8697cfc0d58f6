// imagewright-cli ramdisk pack [-f LIST] OUTPUT DIR: the ramdisk archive writer.

#include "cli.h"
#include "core/toolargv.h"

#include "imageformats/ramdisk.h"

namespace {

const QString kName = QStringLiteral("ramdisk");

// Builds the argument vector for make_ramdisk_archive from the parsed command line: the "-f LIST"
// pair first when it was given, then the positionals in the order OUTPUT, DIR. A nonzero result
// from the archiver is reported as a failure.
int runRamdisk(const CliArgs &a)
{
    QStringList toolArgs;
    // The "-f" pair is passed only when given, so without it the archiver falls back to its own
    // path rules.
    if (a.has(QStringLiteral("-f")))
        toolArgs << QStringLiteral("-f") << a.value(QStringLiteral("-f"));
    const ToolArgv argv(toolArgs + a.positional);

    // Positional 0 is OUTPUT and positional 1 is DIR, so the message names them in reverse to read
    // "DIR into OUTPUT".
    cliStatus(QStringLiteral("Archiving %1 into %2").arg(a.positional.at(1), a.positional.at(0)));
    if (make_ramdisk_archive(argv.argc(), argv.argv()) != 0)
        return cliFailed(QStringLiteral("Can not mk ramdisk fs!"));
    return cliDone(QStringLiteral("Wrote %1").arg(a.positional.at(0)));
}

// Registers one subcommand, "pack", with two positionals and "-f" as a path-valued option.
const CliRegistrar registrar(
    kName, QStringLiteral("write a folder tree as a ramdisk archive (cpio)"),
    QStringLiteral("Usage: imagewright-cli ramdisk pack [-f LIST] OUTPUT DIR\n\n"
                   "Writes the tree DIR as a newc cpio archive OUTPUT (not compressed): owner 0,\n"
                   "group 0, time 0, permissions from the Android path rules, symbolic links kept\n"
                   "as links, sbin/ueventd and sbin/watchdogd as links to ../init, hidden names and\n"
                   "\"root\" left out. Each entry's rule is traced on standard error.\n"
                   "  -f LIST   take permissions from LIST instead: lines \"name owner group mode\"\n"
                   "            (mode in octal); a line starting with a blank is the default."),
    {{QStringLiteral("pack"), {{QStringLiteral("OUTPUT")}, {QStringLiteral("DIR")}},
      {{QStringLiteral("-f"), CliOption::PathValue}}, runRamdisk}});

} // namespace
