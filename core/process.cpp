/*
 * Finds and runs outside programs. resolveProgram searches the program's own folders before PATH,
 * and runProcess uses it, logs the command through commandLineText, then drives a QProcess against
 * a deadline. While the program runs, output is drained at least every 200 ms and the cancel
 * callback is asked on each pass. A cancel or an expired deadline kills the whole process group.
 * libraryCandidates uses the same folder list for libraries loaded at run time.
 */
#include "process.h"

#include "runlog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace {

// The program's own folder, then the installation's helper folder: an
// installed program keeps its helper programs and the libraries it loads out
// of bin/ and out of the system's library path.
QStringList ownFolders()
{
    // With no application object there is no own folder to search, so resolveProgram falls through
    // to PATH and libraryCandidates returns only the bare name.
    if (!QCoreApplication::instance())
        return {};
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList folders{appDir};
#ifdef IMAGEWRIGHT_PRIVATE_LIBDIR
    // cleanPath folds any ".." in the build-time relative path, so the result is a plain absolute
    // folder.
    folders << QDir::cleanPath(appDir + QStringLiteral("/" IMAGEWRIGHT_PRIVATE_LIBDIR));
#endif
    return folders;
}

} // namespace

QString resolveProgram(const QString &name)
{
    // A name with a slash is never searched for: a relative one is taken against the current
    // folder, and a file that is missing or not executable gives an empty result.
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // Earlier folders win, so a helper beside the program hides one of the same name in the helper
    // folder or on PATH.
    for (const QString &folder : ownFolders()) {
        const QFileInfo candidate(folder + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

QStringList libraryCandidates(const QString &name)
{
    QStringList names;
    for (const QString &folder : ownFolders())
        names << folder + QLatin1Char('/') + name;
    // The bare name comes last, so the system library path is only reached after the private
    // folders.
    names << name;
    return names;
}

QString commandLineText(const QString &program, const QStringList &arguments)
{
    QStringList parts{program};
    for (const QString &a : arguments) {
        // Empty words and words with blanks or quotes are quoted, with inner quotes escaped, so
        // say "hi" becomes "say \"hi\"". runProcess uses this text only for the log; the process
        // gets the list itself.
        if (a.isEmpty() || a.contains(QLatin1Char(' ')) || a.contains(QLatin1Char('"')))
            parts << QLatin1Char('"') + QString(a).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
        else
            parts << a;
    }
    return parts.join(QLatin1Char(' '));
}

ProcessResult runProcess(const QString &program, const QStringList &arguments, const ProcessOptions &options)
{
    ProcessResult result;
    const QString resolved = resolveProgram(program);
    if (options.log)
        logInfo(QStringLiteral("Cmd: ") + commandLineText(resolved.isEmpty() ? program : resolved, arguments));
    if (resolved.isEmpty()) {
        result.errorString = QStringLiteral("program not found: ") + program;
        if (options.log)
            logInfo(result.errorString);
        return result;
    }

    QProcess process;
    process.setProgram(resolved);
    process.setArguments(arguments);
    process.setProcessEnvironment(options.environment);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (options.mergeChannels)
        process.setProcessChannelMode(QProcess::MergedChannels);
    if (!options.outputFile.isEmpty())
        process.setStandardOutputFile(options.outputFile, QIODevice::Truncate);
    // With no input, standard input is the null device, so a program that reads it sees
    // end-of-file at once instead of waiting.
    if (options.input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());

    // The program leads a process group of its own, so that a cancel or a
    // timeout stops what it started as well (the image maker runs mke2fs,
    // which would otherwise go on writing a file nobody waits for).
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(options.timeoutMs)) {
        result.errorString = process.errorString();
        if (options.log)
            logInfo(QStringLiteral("Cannot start ") + resolved + QStringLiteral(": ") + result.errorString);
        return result;
    }
    result.started = true;
    if (!options.input.isEmpty()) {
        process.write(options.input);
        process.closeWriteChannel();
    }

    // Read as we go so a chatty program never blocks on a full pipe.
    QDeadlineTimer deadline(options.timeoutMs);
    // Each pass waits at most 200 ms, or less near the deadline, so with the default 30000 ms the
    // pipes are drained and cancelled is asked up to about 150 times.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForFinished(int(qMin<qint64>(deadline.remainingTime(), 200)));
        result.output += process.readAllStandardOutput();
        if (!options.mergeChannels)
            result.errorOutput += process.readAllStandardError();
        // The cancel check is skipped once the program has ended, so a program that ends during
        // the last wait counts as finished.
        if (options.cancelled && process.state() != QProcess::NotRunning && options.cancelled()) {
            result.cancelled = true;
            break;
        }
    }
    // The negative pid signals the group set up by setpgid, which reaches children the program
    // started; the 5-second wait reaps the killed process.
    const auto killGroup = [&process] {
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(5000);
    };
    if (result.cancelled) {
        result.errorString = QStringLiteral("cancelled");
        if (options.log)
            logInfo(resolved + QStringLiteral(" cancelled"));
        killGroup();
    } else if (process.state() != QProcess::NotRunning) {
        result.errorString = QStringLiteral("timed out after %1 ms").arg(options.timeoutMs);
        if (options.log)
            logInfo(resolved + QStringLiteral(" ") + result.errorString);
        killGroup();
    } else {
        result.finished = true;
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        // A crash leaves exitCode at -1, so ok() is false even though finished is true.
        result.exitCode = result.crashed ? -1 : process.exitCode();
    }
    // This last read picks up what arrived after the final pass of the loop.
    result.output += process.readAllStandardOutput();
    if (!options.mergeChannels)
        result.errorOutput += process.readAllStandardError();
    return result;
}
