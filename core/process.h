#pragma once
// The one way Imagewright starts an outside program: program plus argument
// list (never a shell string), a bounded wait, a run-log line with the command
// as it was run, and a result that says what happened.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

struct ProcessOptions
{
    int timeoutMs = 30000;          // the wait for the program to finish
    bool mergeChannels = false;     // standard error read together with standard output
    QString outputFile;             // standard output written to this file instead
    QString workingDirectory;       // empty: the current folder
    QByteArray input;               // written to standard input, which is then closed
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    bool log = true;                // write the "Cmd: " line to the run log
    // Asked a few times a second while the program runs; when it answers
    // true the program is killed and reported as cancelled (not finished).
    std::function<bool()> cancelled;
};

struct ProcessResult
{
    bool started = false;   // the program was found and started
    bool finished = false;  // it ended on its own within the wait
    bool crashed = false;   // it ended by a signal
    int exitCode = -1;      // its exit status when it finished normally
    QByteArray output;      // standard output (merged with standard error when asked)
    QByteArray errorOutput; // standard error when not merged
    QString errorString;    // why it could not start, or was stopped
    bool cancelled = false; // stopped because options.cancelled said so

    // Finished on its own with exit status 0.
    bool ok() const { return started && finished && !crashed && exitCode == 0; }
};

// Resolves a program name: beside the running program first, then in the
// installation's helper folder (lib/imagewright beside bin/), then on PATH.
// A name with a "/" is taken as it is. Empty when nothing is found.
QString resolveProgram(const QString &name);

// The file names to try, in order, for a library loaded by name at run time
// (QLibrary, "mkfatimg" for libmkfatimg.so): beside the running program, in
// the installation's helper folder, then the bare name for the system's
// library path.
QStringList libraryCandidates(const QString &name);

// The command line as a readable text, arguments with blanks quoted.
QString commandLineText(const QString &program, const QStringList &arguments);

// Runs a program and waits at most options.timeoutMs; a program still running
// then is killed and reported as not finished.
ProcessResult runProcess(const QString &program, const QStringList &arguments,
                         const ProcessOptions &options = {});
