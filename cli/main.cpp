// imagewright-cli [--workdir DIR] COMMAND ARGS...

#include "cli.h"

#include "core/archivehelper.h"
#include "core/workspace.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>

namespace {

void printOverview()
{
    std::printf("Usage: imagewright-cli [--workdir DIR] COMMAND ARGS...\n"
                "       imagewright-cli --version\n\n"
                "Runs Imagewright's work headless. DIR (default: the current folder) is the\n"
                "workspace: tmp/ is the work tree, res/ is filled in from the program's own.\n"
                "Exit status: 0 success, 1 failure, 2 usage error. \"COMMAND --help\" tells more.\n\n"
                "Commands:\n");
    QList<CliCommand> sorted = cliCommands();
    std::sort(sorted.begin(), sorted.end(), [](const CliCommand &a, const CliCommand &b) { return a.name < b.name; });
    for (const CliCommand &c : sorted)
        std::printf("  %-14s %s\n", c.name.toLocal8Bit().constData(), c.summary.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("imagewright"));
    ensureUtf8Locale();

    // --workdir may stand anywhere; everything else goes to the command.
    QStringList args = app.arguments().mid(1);
    QString workdir;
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
            workdir = args.at(i).mid(10);
            args.remove(i);
            break;
        }
    }

    if (!args.isEmpty() && args.first() == QLatin1String("--version")) {
        std::printf("imagewright-cli %s\n", IMAGEWRIGHT_VERSION);
        return CliOk;
    }
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")
        || args.first() == QLatin1String("help")) {
        printOverview();
        return args.isEmpty() ? CliUsage : CliOk;
    }

    const QString name = args.takeFirst();
    for (const CliCommand &c : cliCommands()) {
        if (c.name != name)
            continue;
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            std::printf("%s\n", c.usage.toLocal8Bit().constData());
            return CliOk;
        }
        setCliStartFolder(QDir::currentPath());
        if (!enterWorkspace(workdir.isEmpty() ? QDir::currentPath() : workdir, installedResourceDir())) {
            std::fprintf(stderr, "imagewright-cli: cannot use the workspace %s\n", workdir.toLocal8Bit().constData());
            return CliFailed;
        }
        return c.run(args);
    }
    std::fprintf(stderr, "imagewright-cli: unknown command \"%s\"; see imagewright-cli --help\n",
                 name.toLocal8Bit().constData());
    return CliUsage;
}
