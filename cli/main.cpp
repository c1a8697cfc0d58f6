// imagewright-cli [--workdir DIR] COMMAND ARGS...

#include "cli.h"

#include "core/archivehelper.h"
#include "core/runlog.h"
#include "core/workspace.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>

namespace {

// Prints the general usage text, then one line per registered command. The commands are sorted by
// name, so the listing does not depend on the order cliCommands returns. %-14s pads each name to
// 14 columns, and a longer name pushes its summary further right.
void printOverview()
{
    std::printf("Usage: imagewright-cli [--workdir DIR] [--quiet | --progress] COMMAND ARGS...\n"
                "       imagewright-cli --version\n\n"
                "Runs Imagewright's work headless. DIR is the workspace: tmp/ is the work tree,\n"
                "log/ the run log, res/ is filled in from the program's own. Without --workdir\n"
                "the workspace is the current folder when it holds res/, else\n"
                "~/.local/share/imagewright. Paths given to a command are taken from the\n"
                "current folder. Exit status: 0 success, 1 failure, 2 usage error.\n"
                "unpack and pack show a one-line progress on standard error when it is a\n"
                "terminal; --quiet leaves it out, --progress shows it anyway. SIGINT or SIGTERM\n"
                "cancel them at the next safe point (exit status 1).\n"
                "\"COMMAND --help\" tells more.\n\n"
                "Commands:\n");
    QList<CliCommand> sorted = cliCommands();
    std::sort(sorted.begin(), sorted.end(), [](const CliCommand &a, const CliCommand &b) { return a.name < b.name; });
    for (const CliCommand &c : sorted)
        std::printf("  %-14s %s\n", c.name.toLocal8Bit().constData(), c.summary.toLocal8Bit().constData());
}

// Accepts both spellings. It is used on the first word and, through std::any_of, on every word
// after a command name.
bool isHelp(const QString &word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h");
}

} // namespace

// The order matters: the global flags are stripped first, then --version and help are handled, the
// command is found, and its arguments are parsed against startFolder. Only after that is the
// workspace entered, the run logged and the command run. The exit status is CliOk, CliUsage or
// CliFailed, or whatever the command returns.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("imagewright"));
    ensureUtf8Locale();
    // Captured before enterWorkspace can change the current folder. It resolves both a relative
    // --workdir and the paths the command is given.
    const QString startFolder = QDir::currentPath();

    // --workdir may stand anywhere; everything else goes to the command.
    QStringList args = app.arguments().mid(1);
    QString workdir;
    // Only the first --workdir, in either form, is taken and removed. The break stops the scan, so
    // a second --workdir is left for the command. Example: "pack --workdir w x" leaves workdir "w"
    // and args "pack x".
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--workdir")) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "imagewright-cli: --workdir needs a folder\n");
                return CliUsage;
            }
            workdir = args.at(i + 1);
            args.remove(i, 2);
            break;
        }
        if (args.at(i).startsWith(QLatin1String("--workdir="))) {
            // 10 is the length of "--workdir=". "--workdir=" with nothing after it leaves workdir
            // empty, so the workspace falls back to chooseWorkspace.
            workdir = args.at(i).mid(10);
            args.remove(i);
            break;
        }
    }

    // So may --quiet and --progress, for the progress line of unpack and pack.
    if (args.removeAll(QStringLiteral("--quiet")) > 0)
        setCliProgressMode(CliProgressMode::Quiet);
    else if (args.removeAll(QStringLiteral("--progress")) > 0)
        setCliProgressMode(CliProgressMode::Forced);

    // --version counts only as the first remaining word.
    if (!args.isEmpty() && args.first() == QLatin1String("--version")) {
        std::printf("imagewright-cli %s\n", IMAGEWRIGHT_VERSION);
        return CliOk;
    }
    // No words at all is a usage error (status 2) even though the overview is shown. An explicit
    // help request exits with 0.
    if (args.isEmpty() || isHelp(args.first()) || args.first() == QLatin1String("help")) {
        printOverview();
        return args.isEmpty() ? CliUsage : CliOk;
    }

    // takeFirst removes the command name, so args holds only the command's own words.
    const QString name = args.takeFirst();
    const CliCommand *command = findCliCommand(name);
    if (!command) {
        std::fprintf(stderr, "imagewright-cli: unknown command \"%s\"; see imagewright-cli --help\n",
                     name.toLocal8Bit().constData());
        return CliUsage;
    }
    // A help word anywhere after the command prints its usage and exits 0, before the other words
    // are checked.
    if (std::any_of(args.begin(), args.end(), isHelp)) {
        std::printf("%s\n", command->usage.toLocal8Bit().constData());
        return CliOk;
    }
    // Everything the user typed is read, and every path resolved, before
    // the workspace becomes the current folder.
    const CliParse parsed = parseCliCommand(*command, args, startFolder);
    // A null syntax means parsing failed. parsed.error then says why, and the exit status is the
    // usage error.
    if (!parsed.syntax)
        return cliUsageError(name, parsed.error);

    // A relative --workdir is taken from the folder the program started in, not from any folder
    // entered later.
    const QString workspace = workdir.isEmpty() ? chooseWorkspace() : QDir(startFolder).absoluteFilePath(workdir);
    // Failing to enter the workspace is a run failure (status 1), not a usage error.
    if (!enterWorkspace(workspace, installedResourceDir())) {
        std::fprintf(stderr, "imagewright-cli: cannot use the workspace %s\n", workspace.toLocal8Bit().constData());
        return CliFailed;
    }
    // Logged only after the workspace is entered, so the line goes to that workspace's run log.
    // The original arguments are joined, global flags included.
    logInfo(QStringLiteral("imagewright-cli ") + app.arguments().mid(1).join(QLatin1Char(' ')));
    // The command's status becomes the exit status, and it is logged as well.
    const int status = parsed.syntax->run(parsed.args);
    logInfo(QStringLiteral("imagewright-cli: exit status %1").arg(status));
    return status;
}
