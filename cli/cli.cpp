#include "cli.h"

#include "core/runlog.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>

namespace {

QList<CliCommand> &registry()
{
    static QList<CliCommand> commands;
    return commands;
}

bool isOptional(const CliArg &a)
{
    return a.kind == CliArg::OptionalPath || a.kind == CliArg::OptionalWord;
}

bool isPath(const CliArg &a)
{
    return a.kind == CliArg::Path || a.kind == CliArg::OptionalPath;
}

// "IMAGE", "IMAGE and DIR", "IMAGE_CFG, DIR and OUTPUT".
QString namesInProse(const QStringList &names)
{
    if (names.size() <= 1)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QString expectedArguments(const CliSyntax &syntax)
{
    QStringList required, all;
    for (const CliArg &a : syntax.arguments) {
        all << a.name;
        if (!isOptional(a))
            required << a.name;
    }
    if (all.isEmpty())
        return QStringLiteral("takes no arguments");
    if (required.size() == all.size())
        return QStringLiteral("expected ") + namesInProse(required);
    return QStringLiteral("expected ") + namesInProse(required) + QStringLiteral(" and optionally ")
           + namesInProse(all.mid(required.size()));
}

QString verbList(const CliCommand &command)
{
    QStringList verbs;
    for (const CliSyntax &s : command.syntaxes)
        verbs << s.verb;
    if (verbs.size() <= 1)
        return verbs.value(0);
    return verbs.mid(0, verbs.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + verbs.last();
}

QString resolvedPath(const QString &path, const QString &startFolder)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path.isEmpty() ? path : QDir::cleanPath(path);
    return QDir::cleanPath(QDir(startFolder).absoluteFilePath(path));
}

} // namespace

CliRegistrar::CliRegistrar(const QString &name, const QString &summary, const QString &usage,
                           QList<CliSyntax> syntaxes)
{
    registry().append({name, summary, usage, std::move(syntaxes)});
}

const QList<CliCommand> &cliCommands() { return registry(); }

const CliCommand *findCliCommand(const QString &name)
{
    for (const CliCommand &c : registry())
        if (c.name == name)
            return &c;
    return nullptr;
}

CliParse parseCliCommand(const CliCommand &command, const QStringList &words, const QString &startFolder)
{
    CliParse out;
    QStringList rest = words;
    const CliSyntax *syntax = nullptr;
    if (command.syntaxes.size() == 1 && command.syntaxes.first().verb.isEmpty()) {
        syntax = &command.syntaxes.first();
    } else {
        const QString verb = rest.isEmpty() ? QString() : rest.takeFirst();
        for (const CliSyntax &s : command.syntaxes)
            if (s.verb == verb)
                syntax = &s;
        if (!syntax) {
            out.error = verb.isEmpty() ? QStringLiteral("expected ") + verbList(command)
                                       : QStringLiteral("unknown subcommand %1").arg(verb);
            return out;
        }
    }

    CliArgs &a = out.args;
    QStringList given;
    QList<int> givenAt; // where each positional stands in words
    bool optionsDone = false;
    for (int i = 0; i < rest.size(); ++i) {
        const QString &word = rest.at(i);
        if (optionsDone || word == QLatin1String("-") || !word.startsWith(QLatin1Char('-'))) {
            given << word;
            givenAt << a.words.size();
            a.words << word; // resolved below, once its kind is known
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsDone = true;
            continue;
        }
        const int eq = word.indexOf(QLatin1Char('='));
        const QString name = eq > 0 ? word.left(eq) : word;
        const CliOption *option = nullptr;
        for (const CliOption &o : syntax->options)
            if (o.name == name)
                option = &o;
        if (!option && !syntax->passOptions) {
            out.error = QStringLiteral("unknown option %1").arg(name);
            return out;
        }
        if (option && option->kind == CliOption::Flag) {
            if (eq > 0) {
                out.error = QStringLiteral("option %1 takes no value").arg(name);
                return out;
            }
            a.flags << name;
            a.words << name;
            continue;
        }
        QString value;
        if (eq > 0) {
            value = word.mid(eq + 1);
        } else if (i + 1 < rest.size()) {
            value = rest.at(++i);
        } else {
            out.error = QStringLiteral("option %1 needs a value").arg(name);
            return out;
        }
        if (option && option->kind == CliOption::PathValue && (option->keepWord.isEmpty() || value != option->keepWord))
            value = resolvedPath(value, startFolder);
        if (option && option->kind == CliOption::NamedPathValue) {
            const int at = value.indexOf(QLatin1Char('='));
            if (at <= 0 || at + 1 == value.size()) {
                out.error = QStringLiteral("option %1 needs NAME=FILE").arg(name);
                return out;
            }
            value = value.left(at + 1) + resolvedPath(value.mid(at + 1), startFolder);
        }
        if (option)
            a.options.insert(name, value);
        a.words << name << value;
    }

    int required = 0;
    for (const CliArg &arg : syntax->arguments)
        required += isOptional(arg) ? 0 : 1;
    if (given.size() < required || given.size() > syntax->arguments.size()) {
        out.error = expectedArguments(*syntax);
        return out;
    }
    for (int i = 0; i < given.size(); ++i) {
        const QString value = isPath(syntax->arguments.at(i)) ? resolvedPath(given.at(i), startFolder) : given.at(i);
        a.positional << value;
        a.words[givenAt.at(i)] = value;
    }
    out.syntax = syntax;
    return out;
}

namespace {

// The progress line and the status lines share standard error; one lock
// keeps a status line from landing in the middle of the progress line.
QMutex consoleMutex;
CliProgressMode progressMode = CliProgressMode::Auto;
bool progressShown = false;
QByteArray lastProgress;

volatile std::sig_atomic_t stopSignal = 0;
// The running worker's progress; its cancel is a lock-free atomic store, so
// the handler itself cancels and the worker stops within its next piece.
RunProgress *volatile signalledProgress = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free);

void onStopSignal(int signal)
{
    stopSignal = signal;
    if (RunProgress *progress = signalledProgress)
        progress->cancel();
}

// Wipes the progress line so the next text starts on a clean line.
void clearProgressLocked()
{
    if (!progressShown)
        return;
    std::fputs("\r\033[K", stderr);
    progressShown = false;
    lastProgress.clear();
}

int terminalColumns()
{
    struct winsize size = {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

void setCliProgressMode(CliProgressMode mode)
{
    progressMode = mode;
}

bool cliShowsProgress()
{
    switch (progressMode) {
    case CliProgressMode::Quiet:
        return false;
    case CliProgressMode::Forced:
        return true;
    case CliProgressMode::Auto:
        break;
    }
    return ::isatty(STDERR_FILENO) == 1;
}

namespace {

// Rewrites the progress line; consoleMutex held.
void showProgressLocked(const QString &line)
{
    // One line, never wrapped: a wrapped line cannot be rewritten in place.
    QString text = line;
    const int width = terminalColumns() - 1;
    if (text.size() > width)
        text = text.left(qMax(width, 10));
    const QByteArray bytes = text.toLocal8Bit();
    if (progressShown && bytes == lastProgress)
        return;
    std::fprintf(stderr, "\r%s\033[K", bytes.constData());
    std::fflush(stderr);
    progressShown = true;
    lastProgress = bytes;
}

// The last snapshot of a worker's run shown (guarded by consoleMutex).
ShownProgress shownProgress;

// The progress line of a run's snapshot, from the worker's listener or from
// the loop that keeps the time left current; never one older than the line
// shown.
void showRunProgress(const RunProgress::Snapshot &now)
{
    if (now.percent < 0)
        return;
    QMutexLocker lock(&consoleMutex);
    if (shownProgress.take(now))
        showProgressLocked(progressLine(now));
}

} // namespace

void cliProgress(const QString &line)
{
    QMutexLocker lock(&consoleMutex);
    showProgressLocked(line);
}

void cliStatus(const QString &line)
{
    {
        QMutexLocker lock(&consoleMutex);
        clearProgressLocked();
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
    logInfo(line);
}

int waitForPipelineWorker(QThread &worker, RunProgress &progress, const bool &succeeded, const bool &failed,
                          const bool &cancelled)
{
    // SIGINT and SIGTERM cancel the run as the window's Cancel button does;
    // the worker stops at its next safe point and cleans up after itself.
    stopSignal = 0;
    signalledProgress = &progress;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previousInt = {}, previousTerm = {};
    ::sigaction(SIGINT, &action, &previousInt);
    ::sigaction(SIGTERM, &action, &previousTerm);

    // The line changes with every whole percent the worker tells (a stage
    // without a measure has its status line only); the loop below keeps the
    // time left current.
    const bool showProgress = cliShowsProgress();
    if (showProgress) {
        {
            QMutexLocker lock(&consoleMutex);
            shownProgress = ShownProgress();
        }
        progress.setListener(showRunProgress);
    }
    worker.start();
    bool stopAnnounced = false;
    while (!worker.wait(QDeadlineTimer(250))) {
        if (stopSignal && !stopAnnounced) {
            stopAnnounced = true;
            cliStatus(QStringLiteral("Stopping at the next safe point (signal %1) ...").arg(int(stopSignal)));
        }
        if (showProgress && !progress.isCancelled())
            showRunProgress(progress.snapshot());
    }
    progress.setListener({});
    {
        QMutexLocker lock(&consoleMutex);
        clearProgressLocked();
        std::fflush(stderr);
    }
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    signalledProgress = nullptr;
    if (cancelled) {
        // The worker logged it already.
        std::fputs("cancelled\n", stderr);
        std::fflush(stderr);
        return CliFailed;
    }
    return succeeded && !failed ? CliOk : CliFailed;
}

int cliDone(const QString &line)
{
    cliStatus(line);
    return CliOk;
}

int cliFailed(const QString &line)
{
    cliStatus(line);
    return CliFailed;
}

bool readApkJobs(const QString &command, const CliArgs &args, int *jobs)
{
    *jobs = 0;
    if (!args.has(QStringLiteral("--apk-jobs")))
        return true;
    bool ok = false;
    const int n = args.value(QStringLiteral("--apk-jobs")).toInt(&ok);
    if (!ok || n < 0 || n > 64) {
        cliUsageError(command, QStringLiteral("--apk-jobs needs a number from 0 to 64"));
        return false;
    }
    *jobs = n;
    return true;
}

int cliUsageError(const QString &command, const QString &message)
{
    // Not logged: a usage error may come before there is a workspace to
    // keep a run log in.
    std::fprintf(stderr, "imagewright-cli: %s\n", message.toLocal8Bit().constData());
    if (const CliCommand *c = findCliCommand(command))
        std::fprintf(stderr, "%s\n", c->usage.toLocal8Bit().constData());
    return CliUsage;
}
