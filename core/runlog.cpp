/*
 * Keeps the process-wide run log: one file per hour in a month folder under log/. When open was
 * not called first, the first write opens it in the current folder. Each write takes the mutex,
 * copies timestamped lines into a bounded in-memory list and appends the line to the file with a
 * flush. A thread-local holder pointer lets HeldLogLines divert a thread's lines before the lock
 * is taken; release later feeds them back through write with their original times.
 */
#include "runlog.h"

#include "dirhelpers.h"

#include <QDir>
#include <QMutexLocker>

#include <utility>

RunLog &RunLog::instance()
{
    static RunLog log;
    return log;
}

bool RunLog::open(const QString &baseDir, const QDateTime &now)
{
    QMutexLocker lock(&mutex);
    return openLocked(baseDir, now);
}

bool RunLog::openLocked(const QString &baseDir, const QDateTime &now)
{
    // Once open, later calls keep the first folder and hour even if the hour has changed; only
    // reset clears this.
    if (opened)
        return true;

    QDir dir(baseDir);
    if (!dir.exists(QStringLiteral("log")))
        dir.mkdir(QStringLiteral("log"));
    if (!dir.cd(QStringLiteral("log")))
        return false;

    const QString currentMonth = now.toString(QStringLiteral("yyyy.MM"));
    // addMonths(-1) carries January back to December of the year before, so both kept names are
    // always valid months.
    const QString previousMonth = now.addMonths(-1).toString(QStringLiteral("yyyy.MM"));

    // Keep this month and the last; empty older month folders and remove
    // them when nothing is left inside (a sub-folder keeps its month alive).
    // An older entry that is a symbolic link is removed as a link: the files
    // of whatever it points at are never touched.
    const QFileInfoList months = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : months) {
        const QString month = entry.fileName();
        if (month == currentMonth || month == previousMonth)
            continue;
        if (entry.isSymLink()) {
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        // The files go first because rmdir removes only an empty folder; a folder that still holds
        // a sub-folder stays.
        clearDirFiles(dir.absoluteFilePath(month));
        dir.rmdir(month);
    }

    if (!dir.exists(currentMonth))
        dir.mkdir(currentMonth);
    if (!dir.cd(currentMonth))
        return false;

    if (file.isOpen())
        file.close();
    file.setFileName(dir.absolutePath() + QLatin1Char('/')
                     // "t" is the time-zone letter of a date format: the extension is quoted.
                     + now.toString(QStringLiteral("yyyy-MM-dd hh'h'.'txt'")));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text))
        return false;
    file.seek(file.size());
    opened = true;
    return true;
}

namespace {

// Per thread, so a Scope on one worker diverts only that thread's lines; nested Scopes restore the
// previous holder on exit.
thread_local HeldLogLines *heldLines = nullptr;

} // namespace

HeldLogLines::Scope::Scope(HeldLogLines &holder)
    : previous(heldLines)
{
    heldLines = &holder;
}

HeldLogLines::Scope::~Scope()
{
    heldLines = previous;
}

void HeldLogLines::release()
{
    // The list is swapped out before writing, so lines that go to another holder of this thread
    // never land back in the one being emptied.
    const QList<Line> held = std::exchange(lines, {});
    for (const Line &line : held)
        RunLog::instance().write(line.level, line.text, line.timestamped, line.time);
}

void RunLog::write(int level, const QString &text, bool timestamped)
{
    write(level, text, timestamped, QDateTime::currentDateTime());
}

void RunLog::write(int level, const QString &text, bool timestamped, const QDateTime &time)
{
    if (heldLines) {
        // Held lines take no lock and reach neither kept nor lineCount until they are released.
        heldLines->lines.append({level, text, timestamped, time});
        return;
    }
    QMutexLocker lock(&mutex);
    if (!opened)
        openLocked(QDir::currentPath(), QDateTime::currentDateTime());
    if (levelNames.isEmpty())
        levelNames = {QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("error")};

    QString line;
    if (timestamped) {
        line = QLatin1Char('[')
               + time.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"))
               + QStringLiteral("][") + levelNames.value(level) + QStringLiteral("]:") + text;
        // Kept even when the file cannot be opened: a run's error box still
        // shows what happened.
        kept.append(line);
        // keptEnd counts every timestamped line, while kept holds at most kKeptLines, so the
        // oldest kept line has number keptEnd minus kept.size(). Raw lines are not counted.
        ++keptEnd;
        if (kept.size() > kKeptLines)
            kept.removeFirst();
        line += QLatin1Char('\n');
    } else {
        line = text;
    }
    // A line written while the file cannot be opened still reached kept above.
    if (!opened)
        return;
    file.write(line.toLocal8Bit());
    file.flush();
}

quint64 RunLog::lineCount()
{
    QMutexLocker lock(&mutex);
    return keptEnd;
}

QStringList RunLog::linesSince(quint64 mark)
{
    QMutexLocker lock(&mutex);
    // After 6000 lines with 5000 kept, first is 1000: a mark of 400 is raised to 1000 and returns
    // all 5000, and a mark of 5500 returns the last 500.
    const quint64 first = keptEnd - quint64(kept.size());
    if (mark >= keptEnd)
        return {};
    return kept.mid(int(qMax(mark, first) - first));
}

void RunLog::reset()
{
    QMutexLocker lock(&mutex);
    if (file.isOpen())
        file.close();
    // kept and keptEnd survive a reset, so marks taken before it stay valid.
    opened = false;
}

void logInfo(const QString &text) { RunLog::instance().write(0, text, true); }
void logWarning(const QString &text) { RunLog::instance().write(1, text, true); }
void logError(const QString &text) { RunLog::instance().write(2, text, true); }
void logRaw(const QString &text) { RunLog::instance().write(0, text, false); }

void logStartBanner()
{
    logRaw(QStringLiteral("\n------------------------------------------------------------------\n"));
    logInfo(QLatin1String(kAppNameVersion) + QStringLiteral(" start"));
}

void logExitBanner()
{
    logInfo(QLatin1String(kAppNameVersion) + QStringLiteral(" exit"));
    logRaw(QStringLiteral("--------------------------------------------------------------------\n"));
}
