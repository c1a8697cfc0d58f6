#pragma once
// imagewright-cli: the headless companion. Each command lives in its own
// cmd_*.cpp file and registers itself with a static CliRegistrar, so adding
// a command touches nothing else.
//
// A command declares what it takes (its subcommands, positional arguments
// and options); one parser reads every command line. It takes options before
// or after the positional arguments, answers --help, refuses what does not
// fit with exit status 2, and resolves every path the user gave (a path
// argument or the value of a path option) against the folder the command was
// started in. Only then does main() enter the workspace (--workdir, else the
// program's own choice: the current folder when it holds res/, else the
// user's data folder) and run the command there: the work tree, the run log
// and every other file the program keeps go to the workspace, the outputs
// asked for go where the user said.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

#include "pipeline/runprogress.h"

#include <functional>

enum CliExit { CliOk = 0, CliFailed = 1, CliUsage = 2 };

// One positional argument of a command line.
struct CliArg
{
    enum Kind { Path, Word, OptionalPath, OptionalWord };
    CliArg(const QString &name, Kind kind = Path) : name(name), kind(kind) {}
    QString name; // as the usage writes it: "IMAGE"
    Kind kind;
};

// One option. A path option's value is resolved as a path argument is.
struct CliOption
{
    // NamedPathValue: "NAME=PATH", the path resolved as a path argument is;
    // it may be given more than once (every one stays in CliArgs::words).
    enum Kind { Flag, Value, PathValue, NamedPathValue };
    CliOption(const QString &name, Kind kind = Value, const QString &keepWord = QString())
        : name(name), kind(kind), keepWord(keepWord)
    {
    }
    QString name;     // "--depth", "-f"
    Kind kind;
    QString keepWord; // a path option's value that is a word, kept as typed ("NONE")
};

// The command line as the parser hands it to a command: paths absolute.
struct CliArgs
{
    QStringList positional;         // in order, options removed
    QMap<QString, QString> options; // name -> value, for options given with a value
    QStringList flags;              // flag options given
    // Every word after the subcommand in its order, path values resolved;
    // for commands that hand their options on to a tool (passOptions).
    QStringList words;

    bool has(const QString &option) const { return options.contains(option) || flags.contains(option); }
    QString value(const QString &option, const QString &fallback = QString()) const
    {
        return options.value(option, fallback);
    }
};

using CliHandler = std::function<int(const CliArgs &args)>;

// One form of a command: its subcommand word (empty for a command without
// subcommands), its arguments and options, and what runs it.
struct CliSyntax
{
    CliSyntax(const QString &verb, const QList<CliArg> &arguments, const QList<CliOption> &options, CliHandler run,
              bool passOptions = false)
        : verb(verb), arguments(arguments), options(options), run(std::move(run)), passOptions(passOptions)
    {
    }
    QString verb;
    QList<CliArg> arguments;
    QList<CliOption> options;
    CliHandler run;
    // Options this syntax does not list are handed on with their value, as
    // a tool that reads its own option pairs expects (bootimg build).
    bool passOptions;
};

struct CliCommand
{
    QString name;             // first word on the command line
    QString summary;          // one line for the overall --help
    QString usage;            // the full text for "COMMAND --help"
    QList<CliSyntax> syntaxes; // one without a verb, or one per subcommand
};

struct CliRegistrar
{
    CliRegistrar(const QString &name, const QString &summary, const QString &usage, QList<CliSyntax> syntaxes);
};

const QList<CliCommand> &cliCommands();
const CliCommand *findCliCommand(const QString &name);

// The outcome of reading one command line.
struct CliParse
{
    const CliSyntax *syntax = nullptr; // null after a usage error
    CliArgs args;
    QString error;                     // the usage error
};

// Reads the words after the command name against the command's syntaxes.
// Relative paths are taken from startFolder.
CliParse parseCliCommand(const CliCommand &command, const QStringList &words, const QString &startFolder);

// One progress or status line on standard error, and in the run log.
void cliStatus(const QString &line);

// The one-line progress of a running unpack or pack on standard error,
// rewritten in place: shown when standard error is a terminal, never with
// --quiet, always with --progress.
enum class CliProgressMode { Auto, Quiet, Forced };
void setCliProgressMode(CliProgressMode mode);
bool cliShowsProgress();
// Rewrites the progress line (status lines wipe it first).
void cliProgress(const QString &line);
// The last line of a command: cliStatus(line), then CliOk or CliFailed.
int cliDone(const QString &line);
int cliFailed(const QString &line);
// A usage error: the message, then the command's usage, on standard error
// (not in the run log). Returns CliUsage.
int cliUsageError(const QString &command, const QString &message);

// The value of --apk-jobs: how many system apks are decoded or rebuilt side
// by side (0, the default: one per processor; 1: one after the other, every
// apk rebuilt). False, with a usage error printed, for anything but a whole
// number from 0 to 64.
bool readApkJobs(const QString &command, const CliArgs &args, int *jobs);
inline const char kApkJobsUsage[] =
    "--apk-jobs N handles at most N system apks side by side (default 0: one per\n"
    "processor); 1 handles them one after the other and rebuilds every apk, changed\n"
    "or not, for comparisons.\n\n";

// Runs a pipeline worker (UnpackThread, PackThread) to its end. Its status
// texts go to standard error one per line, its error texts with "error: "
// before them; the connections are direct, so they print from the worker's
// thread. CliOk only when it reported success and no error at all.
//
// Meanwhile the progress line shows the worker's stage (see cliShowsProgress),
// and SIGINT or SIGTERM cancel the run: the worker stops at its next safe
// point, "cancelled" is printed and the result is CliFailed. An error is
// followed by its reason when the worker knows one.
int waitForPipelineWorker(QThread &worker, RunProgress &progress, const bool &succeeded, const bool &failed,
                          const bool &cancelled);

template <typename Worker, typename StatusSignal, typename SuccessSignal>
int runPipelineWorker(Worker &worker, StatusSignal statusSignal, SuccessSignal successSignal)
{
    bool failed = false;
    bool succeeded = false;
    bool cancelled = false;
    QObject::connect(&worker, statusSignal, &worker, [](const QString &text) { cliStatus(text); }, Qt::DirectConnection);
    QObject::connect(
        &worker, &Worker::SendErrorMessage, &worker,
        [&failed, &worker](const QString &text) {
            failed = true;
            cliStatus(QStringLiteral("error: ") + text);
            const QString reason = worker.progress.takeCause();
            if (!reason.isEmpty())
                cliStatus(QStringLiteral("reason: ") + reason);
        },
        Qt::DirectConnection);
    QObject::connect(&worker, successSignal, &worker, [&succeeded] { succeeded = true; }, Qt::DirectConnection);
    QObject::connect(&worker, &Worker::RunCancelled, &worker, [&cancelled] { cancelled = true; }, Qt::DirectConnection);
    return waitForPipelineWorker(worker, worker.progress, succeeded, failed, cancelled);
}
