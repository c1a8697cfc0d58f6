#pragma once
// imagewright-cli: the headless companion. Each command lives in its own
// cmd_*.cpp file and registers itself with a static CliRegistrar, so adding
// a command touches nothing else.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

enum CliExit { CliOk = 0, CliFailed = 1, CliUsage = 2 };

struct CliArgs
{
    QStringList positional;          // in order, options removed
    QMap<QString, QString> options;  // "--name" -> value, for options that take one
    QStringList flags;               // "--name" or "-x" given without a value
    QString error;                   // a usage error found while parsing
};

// Splits arguments into positionals, options with a value (listed in
// valueOptions, as "--opt VALUE" or "--opt=VALUE") and flags. Options may
// stand before or after the positionals; "--" ends option parsing.
CliArgs parseCliArgs(const QStringList &args, const QStringList &valueOptions = {});

using CliHandler = std::function<int(const QStringList &args)>;

struct CliCommand
{
    QString name;     // first word on the command line
    QString summary;  // one line for the overall --help
    QString usage;    // the full text for "COMMAND --help"
    CliHandler run;   // gets the words after the command name; returns CliExit
};

struct CliRegistrar
{
    CliRegistrar(const QString &name, const QString &summary, const QString &usage, CliHandler run);
};

const QList<CliCommand> &cliCommands();

// One progress or status line on standard error.
void cliStatus(const QString &line);
// A usage error: the message, then the command's usage, on standard error.
int cliUsageError(const QString &command, const QString &message);

// A path given on the command line, as the user meant it: relative paths are
// taken from the folder the program was started in, not the workspace.
QString cliPath(const QString &path);
// Called once by main() before it enters the workspace.
void setCliStartFolder(const QString &folder);

// Runs a pipeline worker (UnpackThread, PackThread) to its end. Its status
// texts go to standard error one per line, its error texts with "error: "
// before them; the connections are direct, so they print from the worker's
// thread. CliOk only when it reported success and no error at all.
template <typename Worker, typename StatusSignal, typename SuccessSignal>
int runPipelineWorker(Worker &worker, StatusSignal statusSignal, SuccessSignal successSignal)
{
    bool failed = false;
    bool succeeded = false;
    QObject::connect(&worker, statusSignal, &worker, [](const QString &text) { cliStatus(text); }, Qt::DirectConnection);
    QObject::connect(
        &worker, &Worker::SendErrorMessage, &worker,
        [&failed](const QString &text) {
            failed = true;
            cliStatus(QStringLiteral("error: ") + text);
        },
        Qt::DirectConnection);
    QObject::connect(&worker, successSignal, &worker, [&succeeded] { succeeded = true; }, Qt::DirectConnection);
    worker.start();
    worker.wait();
    return succeeded && !failed ? CliOk : CliFailed;
}

// For subcommands that take only positional arguments: checks that args has
// no options and between min and max words. On a usage error returns false
// and sets exitCode (the usage has been printed).
bool cliPositionals(const QString &command, const QStringList &args, int min, int max, QStringList &positional,
                    int &exitCode);
