#pragma once
// The run log: one file per start hour in a month folder under ./log.
// Every line is written and flushed under one lock, so the GUI thread and a
// worker thread never interleave inside a line.

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

class RunLog
{
public:
    // The process-wide log, opened lazily in the current working directory.
    static RunLog &instance();

    // Opens the log under baseDir + "/log" as of the given local time: prunes
    // month folders other than the current and the previous month, then opens
    // (append) the file of the hour. Does nothing once opened. Returns whether
    // the log is open.
    bool open(const QString &baseDir, const QDateTime &now);
    bool isOpen() const { return opened; }
    QString fileName() const { return file.fileName(); }

    // level 0 info, 1 warning, 2 error; a raw write adds neither time nor newline.
    void write(int level, const QString &text, bool timestamped);

    // Closes the file so a test can open another log in another folder.
    void reset();

private:
    RunLog() = default;
    bool openLocked(const QString &baseDir, const QDateTime &now);

    QMutex mutex;
    QFile file;
    QStringList levelNames;
    bool opened = false;
};

void logInfo(const QString &text);
void logWarning(const QString &text);
void logError(const QString &text);
void logRaw(const QString &text);

// The program's name and version, as the window title and the banners show it.
inline constexpr const char *kAppNameVersion = "Imagewright v" IMAGEWRIGHT_VERSION;

// The separator and info lines that open and close a run in the log.
void logStartBanner();
void logExitBanner();
