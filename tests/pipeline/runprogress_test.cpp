// Progress and cancel of a run: the reporter the front ends read, and the
// package library's calls stopped in the middle.

#include "pipeline/outsidelibs.h"
#include "pipeline/runprogress.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

TEST(RunProgress, StagesMeasureAndCause)
{
    RunProgress p;
    EXPECT_EQ(p.snapshot().percent, -1);

    p.beginStage(QStringLiteral("Pack system image..."));
    RunProgress::Snapshot s = p.snapshot();
    EXPECT_EQ(s.stage, QStringLiteral("Pack system image..."));
    EXPECT_EQ(s.percent, -1) << "no measure, no percentage";
    EXPECT_EQ(s.secondsLeft, -1);
    EXPECT_EQ(progressLine(s), QStringLiteral("Pack system image"));

    // Bytes of a 3 GiB image: no overflow, whole percents rounded down.
    const qint64 total = 3LL << 30;
    p.setMeasure(total, RunProgress::Unit::Bytes);
    p.setDone(total / 3);
    s = p.snapshot();
    EXPECT_EQ(s.unit, RunProgress::Unit::Bytes);
    EXPECT_EQ(s.percent, 33);
    p.advance(total); // past the end is the end
    EXPECT_EQ(p.snapshot().percent, 100);
    EXPECT_EQ(progressLine(p.snapshot()), QStringLiteral("Pack system image 100%"));

    // A new stage starts from nothing.
    p.beginStage(QStringLiteral("Pack system apk ..."), 4, RunProgress::Unit::Items);
    p.advance(1);
    EXPECT_EQ(p.snapshot().percent, 25);

    // The first cause since the last error counts; taking it clears it.
    p.noteCause(QStringLiteral(" mke2fs: no space left \n"));
    p.noteCause(QStringLiteral("a later consequence"));
    EXPECT_EQ(p.takeCause(), QStringLiteral("mke2fs: no space left"));
    EXPECT_EQ(p.takeCause(), QString());

    EXPECT_FALSE(p.isCancelled());
    std::thread other([&p] { p.cancel(); });
    other.join();
    EXPECT_TRUE(p.isCancelled());
}

// The listener hears each new stage and each change of the whole
// percentage, not every unit.
TEST(RunProgress, ListenerHearsStagesAndPercentChanges)
{
    RunProgress p;
    QStringList heard;
    p.setListener([&heard](const RunProgress::Snapshot &s) { heard << QStringLiteral("%1 %2").arg(s.stage).arg(s.percent); });
    p.beginStage(QStringLiteral("a"));
    p.beginStage(QStringLiteral("b"));
    p.setMeasure(1000, RunProgress::Unit::Bytes);
    for (int i = 1; i <= 1000; ++i)
        p.advance(1);
    EXPECT_EQ(heard.size(), 2 + 101);
    EXPECT_EQ(heard.mid(0, 4), (QStringList{"a -1", "b -1", "b 0", "b 1"}));
    EXPECT_EQ(heard.last(), QStringLiteral("b 100"));
}

// Snapshots shown from two threads arrive in any order: an older one (an
// earlier stage, or fewer units of the same stage) is refused, so the line
// never goes back; a new stage of the same text starts afresh.
TEST(RunProgress, AnOlderSnapshotIsNotShownAfterANewerOne)
{
    RunProgress p;
    ShownProgress shown;
    p.beginStage(QStringLiteral("Pack images"), 100, RunProgress::Unit::Bytes);
    p.setDone(75);
    const RunProgress::Snapshot at75 = p.snapshot();
    p.setDone(77);
    const RunProgress::Snapshot at77 = p.snapshot();
    EXPECT_TRUE(shown.take(at77));
    EXPECT_FALSE(shown.take(at75));
    EXPECT_TRUE(shown.take(at77)); // the same again: the time left may have changed
    p.beginStage(QStringLiteral("Pack images"), 100, RunProgress::Unit::Bytes);
    p.setDone(5);
    EXPECT_TRUE(shown.take(p.snapshot()));
    EXPECT_FALSE(shown.take(at77));
}

TEST(RunProgress, DurationsReadAsAPersonWouldSayThem)
{
    const struct
    {
        qint64 seconds;
        const char *text;
    } cases[] = {{0, "0 s"}, {59, "59 s"}, {60, "1 min 0 s"}, {3599, "59 min 59 s"}, {3600, "1 h 0 min"},
                 {7322, "2 h 2 min"}};
    for (const auto &c : cases)
        EXPECT_EQ(durationText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

namespace {

const QByteArray kList = "[LIST_NORMAL]\r\n"
                         "file=\"system.PARTITION\" main_type=\"PARTITION\" sub_type=\"system\"\r\n"
                         "file=\"boot.PARTITION\" main_type=\"PARTITION\" sub_type=\"boot\"\r\n";

// Entries beside the package that a run may have left: temporary files.
QStringList strayFiles(const QString &folder, const QString &keep)
{
    QStringList out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name != keep)
            out << name;
    return out;
}

} // namespace

// The pack reports its bytes as they go, writing then checking; a cancel in
// either half leaves no new package and the previous one byte for byte.
TEST(RunProgress, PackageWriteAndCheckReportBytesAndStopCleanly)
{
    TempWorkspace ws;
    QByteArray system(20 << 20, '\0');
    for (int i = 0; i < system.size(); i += 4096)
        system[i] = char(i >> 12);
    ASSERT_TRUE(writeFile("tmp/level1/system.PARTITION", system));
    ASSERT_TRUE(writeFile("tmp/level1/boot.PARTITION", QByteArray(300000, 'b')));
    ASSERT_TRUE(writeFile("tmp/level1/image.cfg", kList));
    QDir().mkpath(ws.file("out"));
    const QString output = ws.file("out/new.img");
    ASSERT_TRUE(writeFile(output, "the previous package"));
    const QByteArray previous = fileDigest(output);

    // A whole run: the bytes rise to twice the entries' size (write, then check).
    QList<uint64_t> seen;
    uint64_t seenTotal = 0;
    QString detail;
    ASSERT_TRUE(packFirstLevel("./tmp/level1/image.cfg", output, &detail, [&](uint64_t done, uint64_t total) {
        seen << done;
        seenTotal = total;
        return true;
    })) << detail.toStdString();
    const uint64_t entryBytes = uint64_t(system.size()) + 300000;
    EXPECT_EQ(seenTotal, 2 * entryBytes);
    ASSERT_GE(seen.size(), 4);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.last(), 2 * entryBytes);
    EXPECT_NE(fileDigest(output), previous);
    EXPECT_EQ(strayFiles(ws.file("out"), "new.img"), QStringList());

    // Cancelled while writing, and while checking what was written.
    ASSERT_TRUE(writeFile(output, "the previous package"));
    for (const uint64_t stopAt : {uint64_t(1), entryBytes + 1}) {
        SCOPED_TRACE(stopAt);
        bool stopped = false;
        EXPECT_FALSE(packFirstLevel("./tmp/level1/image.cfg", output, &detail, [&](uint64_t done, uint64_t) {
            stopped = done >= stopAt;
            return !stopped;
        }));
        EXPECT_TRUE(stopped);
        EXPECT_EQ(detail, QStringLiteral("cancelled"));
        EXPECT_EQ(fileDigest(output), previous);
        EXPECT_EQ(strayFiles(ws.file("out"), "new.img"), QStringList());
    }
}

// An unpack of the first level stopped in the middle leaves no half-written
// image behind.
TEST(RunProgress, FirstLevelUnpackStopsBetweenPieces)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeFile("tmp/level1/system.PARTITION", QByteArray(12 << 20, 's')));
    ASSERT_TRUE(writeFile("tmp/level1/boot.PARTITION", QByteArray(5000, 'b')));
    ASSERT_TRUE(writeFile("tmp/level1/image.cfg", kList));
    const QString package = ws.file("pkg.img");
    QString detail;
    ASSERT_TRUE(packFirstLevel("./tmp/level1/image.cfg", package, &detail)) << detail.toStdString();
    QDir(QStringLiteral("tmp")).removeRecursively();

    int calls = 0;
    EXPECT_FALSE(unpackFirstLevel(package, &detail, [&](uint64_t, uint64_t) { return ++calls < 2; }));
    EXPECT_EQ(detail, QStringLiteral("cancelled"));
    EXPECT_EQ(strayFiles(QStringLiteral("tmp/level1"), QString()), QStringList());
}
