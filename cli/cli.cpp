#include "cli.h"

#include <cstdio>

#include <QDir>

namespace {
QString startFolder;

QList<CliCommand> &registry()
{
    static QList<CliCommand> commands;
    return commands;
}
} // namespace

CliRegistrar::CliRegistrar(const QString &name, const QString &summary, const QString &usage, CliHandler run)
{
    registry().append({name, summary, usage, std::move(run)});
}

const QList<CliCommand> &cliCommands() { return registry(); }

CliArgs parseCliArgs(const QStringList &args, const QStringList &valueOptions)
{
    CliArgs out;
    bool optionsDone = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (optionsDone || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
            out.positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsDone = true;
            continue;
        }
        const int eq = a.indexOf(QLatin1Char('='));
        const QString name = eq > 0 ? a.left(eq) : a;
        if (valueOptions.contains(name)) {
            if (eq > 0) {
                out.options.insert(name, a.mid(eq + 1));
            } else if (i + 1 < args.size()) {
                out.options.insert(name, args.at(++i));
            } else {
                out.error = QStringLiteral("option %1 needs a value").arg(name);
            }
        } else {
            out.flags << a;
        }
    }
    return out;
}

void cliStatus(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int cliUsageError(const QString &command, const QString &message)
{
    cliStatus(QStringLiteral("imagewright-cli: ") + message);
    for (const CliCommand &c : cliCommands()) {
        if (c.name == command) {
            std::fprintf(stderr, "%s\n", c.usage.toLocal8Bit().constData());
            break;
        }
    }
    return CliUsage;
}

void setCliStartFolder(const QString &folder)
{
    startFolder = folder;
}

QString cliPath(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path) || startFolder.isEmpty())
        return path;
    return QDir::cleanPath(startFolder + QLatin1Char('/') + path);
}

bool cliPositionals(const QString &command, const QStringList &args, int min, int max, QStringList &positional,
                    int &exitCode)
{
    const CliArgs a = parseCliArgs(args);
    QString error = a.error;
    if (error.isEmpty() && !a.flags.isEmpty())
        error = QStringLiteral("unknown option %1").arg(a.flags.first());
    if (error.isEmpty() && (a.positional.size() < min || a.positional.size() > max))
        error = QStringLiteral("wrong number of arguments");
    if (!error.isEmpty()) {
        exitCode = cliUsageError(command, error);
        return false;
    }
    positional = a.positional;
    return true;
}
