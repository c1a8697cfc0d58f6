// The run log: where it is written, what a line looks like, month pruning and
// whole lines from two threads.

#include "core/runlog.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

// Builds a fixed local time on the hour, with 10 o'clock as the default, so file names and pruning
// do not depend on the clock.
QDateTime at(int y, int m, int d, int h = 10)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

// An ASSERT inside a void helper returns only from the helper, so the calling test continues after
// a failed write.
void touch(const QString &path) { ASSERT_TRUE(writeFile(path, "x")); }

} // namespace

TEST(RunLog, FileNamedByStartHourInMonthFolderAndFirstLines)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(RunLog::instance().open(ws.path(), at(2017, 4, 13, 3)));
    // The file name comes from the start time: 13 April 2017 at 3 o'clock gives
    // "log/2017.04/2017-04-13 03h.txt". The hour is zero-padded.
    EXPECT_EQ(RunLog::instance().fileName(), ws.file("log/2017.04/2017-04-13 03h.txt"));

    logStartBanner();
    logWarning(QStringLiteral("careful"));
    logError(QStringLiteral("broken"));
    logExitBanner();

    // Expected layout: an empty line, 66 dashes, the start banner, the warning, the error, the
    // exit banner, then 68 dashes.
    const QStringList lines = QString::fromUtf8(readFile(ws.file("log/2017.04/2017-04-13 03h.txt"))).split('\n');
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QString(66, '-'));
    // Every message line starts with a stamp of the form [YYYY.MM.DD HH:MM:SS], followed by the
    // level in brackets and a colon.
    const QString stamp = QStringLiteral("^\\[\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\]");
    EXPECT_TRUE(QRegularExpression(stamp + "\\[info\\]:Imagewright v2\\.0\\.10 start$").match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(QRegularExpression(stamp + "\\[warning\\]:careful$").match(lines[3]).hasMatch()) << lines[3].toStdString();
    EXPECT_TRUE(QRegularExpression(stamp + "\\[error\\]:broken$").match(lines[4]).hasMatch()) << lines[4].toStdString();
    EXPECT_TRUE(QRegularExpression(stamp + "\\[info\\]:Imagewright v2\\.0\\.10 exit$").match(lines[5]).hasMatch()) << lines[5].toStdString();
    EXPECT_EQ(lines[6], QString(68, '-'));
}

TEST(RunLog, SecondRunInTheSameHourAppends)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(RunLog::instance().open(ws.path(), at(2017, 4, 13, 9)));
    logInfo(QStringLiteral("first run"));
    // After reset, opening again for the same hour must append to the existing file, not truncate
    // it.
    RunLog::instance().reset();
    ASSERT_TRUE(RunLog::instance().open(ws.path(), at(2017, 4, 13, 9)));
    logInfo(QStringLiteral("second run"));
    const QByteArray text = readFile(ws.file("log/2017.04/2017-04-13 09h.txt"));
    EXPECT_TRUE(text.contains("first run"));
    EXPECT_TRUE(text.contains("second run"));
}

// One pruning scenario: the time the log is opened, and which month folders must survive.
struct PruneCase
{
    const char *name;
    QDateTime now;
    QStringList kept;     // month folders that must stay
    QStringList removed;  // month folders that must go
};

// Names the scenario in gtest's failure messages instead of dumping the struct's bytes.
void PrintTo(const PruneCase &c, std::ostream *os) { *os << c.name; }

class RunLogPruning : public ::testing::TestWithParam<PruneCase>
{};

// Every listed month folder gets a file before opening, so removal can be seen. Opening the log
// does the pruning.
TEST_P(RunLogPruning, KeepsCurrentAndPreviousMonth)
{
    const PruneCase &c = GetParam();
    TempWorkspace ws(false);
    for (const QString &m : c.kept + c.removed)
        touch(ws.file("log/" + m + "/old.txt"));
    ASSERT_TRUE(RunLog::instance().open(ws.path(), c.now));
    for (const QString &m : c.kept)
        EXPECT_TRUE(QFileInfo::exists(ws.file("log/" + m + "/old.txt"))) << m.toStdString();
    for (const QString &m : c.removed)
        EXPECT_FALSE(QFileInfo::exists(ws.file("log/" + m))) << m.toStdString();
}

// May keeps April and May and removes older months and also June, which is later than now. January
// keeps December of the previous year, so the previous month crosses the year boundary. The lambda
// uses each case's name as the test name.
INSTANTIATE_TEST_SUITE_P(
    Months, RunLogPruning,
    ::testing::Values(PruneCase{"May", at(2017, 5, 1), {"2017.04", "2017.05"}, {"2017.03", "2016.12", "2017.06"}},
                      PruneCase{"January", at(2018, 1, 1), {"2017.12", "2018.01"}, {"2017.11", "2017.01"}}),
    [](const auto &info) { return std::string(info.param.name); });

// An old month holding a subfolder has its files deleted at every depth, but the folders stay.
TEST(RunLog, MonthFolderHoldingASubFolderIsEmptiedButKept)
{
    TempWorkspace ws(false);
    touch(ws.file("log/2017.02/a.txt"));
    touch(ws.file("log/2017.02/sub/b.txt"));
    ASSERT_TRUE(RunLog::instance().open(ws.path(), at(2017, 5, 1)));
    EXPECT_TRUE(QFileInfo(ws.file("log/2017.02/sub")).isDir());
    EXPECT_FALSE(QFileInfo::exists(ws.file("log/2017.02/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(ws.file("log/2017.02/sub/b.txt")));
}

// An old month that is a link to another folder is removed as a link. The folder it points to
// keeps its file.
TEST(RunLog, OldMonthThatIsALinkIsRemovedWithoutTouchingItsTarget)
{
    TempWorkspace ws(false);
    touch(ws.file("elsewhere/precious.txt"));
    ASSERT_TRUE(QDir().mkpath(ws.file("log")));
    ASSERT_TRUE(QFile::link(ws.file("elsewhere"), ws.file("log/2017.01")));
    ASSERT_TRUE(RunLog::instance().open(ws.path(), at(2017, 5, 1)));
    EXPECT_TRUE(QFileInfo::exists(ws.file("elsewhere/precious.txt")));
    EXPECT_FALSE(QFileInfo(ws.file("log/2017.01")).isSymLink());
}

TEST(RunLog, UnusableFolderWritesNothingAndRecoversLater)
{
    TempWorkspace ws(false);
    touch(ws.file("log")); // a file where the folder should be
    // With a file blocking the folder, logging writes nothing and leaves the log closed.
    logInfo(QStringLiteral("lost"));
    EXPECT_FALSE(RunLog::instance().isOpen());
    QFile::remove(ws.file("log"));
    // Once the blocker is gone, the next logInfo opens the log by itself. The earlier "lost" line
    // was not held back to be written later.
    logInfo(QStringLiteral("kept"));
    ASSERT_TRUE(RunLog::instance().isOpen());
    const QByteArray text = readFile(RunLog::instance().fileName());
    EXPECT_TRUE(text.contains("kept"));
    EXPECT_FALSE(text.contains("lost"));
}

TEST(RunLog, TwoThreadsNeverInterleaveInsideALine)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(RunLog::instance().open(ws.path(), QDateTime::currentDateTime()));
    const QString a(200, 'a');
    const QString b(200, 'b');
    // Each thread writes the same 200-character text 2000 times, so the file must hold exactly
    // 4000 lines. A line mixing both texts would fail the check that each line ends with one whole
    // run.
    auto writer = [](const QString &text) {
        return QThread::create([text] {
            for (int i = 0; i < 2000; ++i)
                logInfo(text);
        });
    };
    QThread *t1 = writer(a);
    QThread *t2 = writer(b);
    t1->start();
    t2->start();
    t1->wait();
    t2->wait();
    delete t1;
    delete t2;

    // Empty parts are skipped so the final newline does not add an empty element to the count.
    const QStringList lines = QString::fromUtf8(readFile(RunLog::instance().fileName())).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4000);
    for (const QString &line : lines)
        ASSERT_TRUE(line.endsWith("]:" + a) || line.endsWith("]:" + b)) << line.toStdString();
}

// The lines one run logged, for its error box: everything since the mark,
// as the file shows it, and only the latest lines when there were very many.
TEST(RunLog, KeepsTheLatestLinesForARun)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(RunLog::instance().open(ws.path(), at(2017, 4, 13, 3)));
    logInfo(QStringLiteral("before the run"));
    // lineCount marks a point in the log, and linesSince returns what was logged after it.
    const quint64 mark = RunLog::instance().lineCount();
    logInfo(QStringLiteral("step one"));
    logRaw(QStringLiteral("raw text\n"));
    logWarning(QStringLiteral("step two"));
    const QStringList lines = RunLog::instance().linesSince(mark);
    // Only two lines come back. The logRaw text is not counted as a logged line.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\]\\[info\\]:step one$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[warning]:step two")));
    const QByteArray file = readFile(RunLog::instance().fileName());
    // A returned line is the same text as in the file, up to its line break.
    EXPECT_TRUE(file.contains((lines[0] + QLatin1Char('\n')).toUtf8()));
    // Asking from the current count returns an empty list.
    EXPECT_TRUE(RunLog::instance().linesSince(RunLog::instance().lineCount()).isEmpty());

    const quint64 bigMark = RunLog::instance().lineCount();
    for (int i = 0; i < RunLog::kKeptLines + 10; ++i)
        logInfo(QStringLiteral("line %1").arg(i));
    const QStringList kept = RunLog::instance().linesSince(bigMark);
    ASSERT_EQ(kept.size(), RunLog::kKeptLines);
    EXPECT_TRUE(kept.first().endsWith(QStringLiteral(":line 10")));
    EXPECT_TRUE(kept.last().endsWith(QStringLiteral(":line %1").arg(RunLog::kKeptLines + 9)));
}
