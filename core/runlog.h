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
    // The same with the time the line carries.
    void write(int level, const QString &text, bool timestamped, const QDateTime &time);

    // Closes the file so a test can open another log in another folder.
    void reset();

    // The latest lines (timestamped, as the file shows them, without the
    // newline) stay in memory too, so a front end can show what one run
    // logged: note lineCount() when the run starts and take linesSince()
    // when it ends. Only the last kKeptLines are kept.
    static constexpr int kKeptLines = 5000;
    quint64 lineCount();
    QStringList linesSince(quint64 mark);

private:
    RunLog() = default;
    bool openLocked(const QString &baseDir, const QDateTime &now);

    QMutex mutex;
    QFile file;
    QStringList levelNames;
    bool opened = false;
    QStringList kept;        // the last lines written, oldest first
    quint64 keptEnd = 0;     // number of lines written so far
};

// Run-log lines held back. While a HeldLogLines::Scope lives on a thread,
// every line that thread logs goes into the holder, with the time it was
// logged, instead of into the log; release() then writes them in the order
// they came. Pieces of work that run side by side each hold their lines this
// way, so the log shows every piece's lines together and in an order that does
// not depend on which finished first.
class HeldLogLines
{
public:
    class Scope
    {
    public:
        explicit Scope(HeldLogLines &holder);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        HeldLogLines *previous;
    };

    // Writes the held lines to the log (or to the holder of the calling
    // thread's scope) and empties the holder. Call it only once the thread
    // that held them has finished with it.
    void release();

private:
    friend class RunLog;
    struct Line
    {
        int level;
        QString text;
        bool timestamped;
        QDateTime time;
    };
    QList<Line> lines;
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
