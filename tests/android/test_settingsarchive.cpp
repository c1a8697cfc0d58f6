// Hostile settings archives: links that walk out of the folder one step at a
// time, an entry far larger than a database, a named pipe, absolute and ".."
// names, foreign entries. Each archive is built here, entry by entry, with
// libarchive's writer; the import must refuse it whole, create nothing
// outside the workspace and, from the command line, leave nothing new in
// the workspace but the log.

#include "android/settingsarchive.h"
#include "android/settingsdb.h"
#include "androidtestsupport.h"
#include "core/process.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

namespace {

struct FakeEntry
{
    QByteArray name;
    int type = AE_IFREG;
    QByteArray data;       // file contents
    QByteArray linkTarget; // symbolic link target
    qint64 zeros = 0;      // extra zero bytes after data (compressible bulk)
};

bool writeArchive(const QString &path, bool tar, const QList<FakeEntry> &entries)
{
    archive *out = archive_write_new();
    if (tar)
        archive_write_set_format_pax_restricted(out);
    else
        archive_write_set_format_zip(out);
    if (archive_write_open_filename(out, QFile::encodeName(path).constData()) != ARCHIVE_OK) {
        archive_write_free(out);
        return false;
    }
    bool ok = true;
    const QByteArray zeroChunk(1 << 20, '\0');
    for (const FakeEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_filetype(entry, unsigned(e.type));
        archive_entry_set_perm(entry, 0644);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.linkTarget.constData());
        if (e.type == AE_IFREG)
            archive_entry_set_size(entry, e.data.size() + e.zeros);
        ok = ok && archive_write_header(out, entry) == ARCHIVE_OK;
        if (ok && e.type == AE_IFREG) {
            ok = archive_write_data(out, e.data.constData(), size_t(e.data.size())) == e.data.size();
            for (qint64 left = e.zeros; ok && left > 0; left -= zeroChunk.size()) {
                const qint64 n = std::min<qint64>(left, zeroChunk.size());
                ok = archive_write_data(out, zeroChunk.constData(), size_t(n)) == n;
            }
        }
        archive_entry_free(entry);
    }
    ok = archive_write_close(out) == ARCHIVE_OK && ok;
    archive_write_free(out);
    return ok;
}

// Every entry below root (links listed, not followed), relative, sorted.
QStringList listing(const QString &folder, const QStringList &skipTopLevel = {})
{
    const QString root = QFileInfo(folder).absoluteFilePath();
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(root).relativeFilePath(it.next());
        if (!skipTopLevel.contains(rel.section(QLatin1Char('/'), 0, 0)))
            names << rel;
    }
    names.sort();
    return names;
}

QStringList plus(QStringList names, const QString &name)
{
    names << name;
    names.sort();
    return names;
}

// A real product database, as the export writes it.
QByteArray productDatabase(const QString &scratch)
{
    EXPECT_EQ(writeProductInfoDb({"p", "m", "v"}, scratch), 0);
    return readFile(scratch);
}

struct Hostile
{
    const char *file;
    bool tar;
    QList<FakeEntry> entries;
    const char *reason; // a word the refusal names
};

QList<Hostile> hostileArchives(const QByteArray &db)
{
    const QByteArray name = "ProductInfoSetting.db";
    FakeEntry fifo{name, AE_IFIFO};
    FakeEntry big{name, AE_IFREG, db, {}, (qint64(16) << 20) + 1};
    return {
        {"chain.zip", false,
         {{"a", AE_IFLNK, {}, "."},
          {"b", AE_IFLNK, {}, "a/.."},
          {"c", AE_IFLNK, {}, "b/.."},
          {"d", AE_IFLNK, {}, "c/.."},
          {name, AE_IFLNK, {}, "d/escaped/x.db"}},
         "\"a\""},
        {"linkdb.zip", false, {{name, AE_IFLNK, {}, "../../../x.db"}}, "symbolic link"},
        {"big.zip", false, {big}, "16 MiB"},
        {"fifo.zip", true, {fifo}, "named pipe"},
        {"absolute.zip", false, {{"/tmp/ProductInfoSetting.db", AE_IFREG, db}}, "unsafe"},
        {"dotdot.zip", false, {{"../ProductInfoSetting.db", AE_IFREG, db}}, "unsafe"},
        {"extra.zip", false, {{name, AE_IFREG, db}, {"notes.txt", AE_IFREG, "hello"}}, "notes.txt"},
        {"twice.zip", false, {{name, AE_IFREG, db}, {name, AE_IFREG, db}}, "twice"},
        {"notdb.zip", false, {{name, AE_IFREG, QByteArray(64, 'x')}}, "SQLite"},
    };
}

} // namespace

TEST(SettingsArchiveHostile, EachIsRefusedWholeAndNothingLeavesTheWorkspace)
{
    TempWorkspace ws;
    // The work tree sits one folder down, so that a link chain climbing out
    // of it lands in the test's own folder, where it can be seen.
    ASSERT_TRUE(QDir().mkpath(ws.file("inner/tmp/level1")));
    const QByteArray db = productDatabase(ws.file("scratch.db"));
    ASSERT_TRUE(QDir::setCurrent(ws.file("inner")));
    const QStringList outsideBefore = listing(ws.path(), {QStringLiteral("inner"), QStringLiteral("log")});

    for (const Hostile &h : hostileArchives(db)) {
        SCOPED_TRACE(h.file);
        const QString archive = ws.file(QLatin1String(h.file));
        ASSERT_TRUE(writeArchive(archive, h.tar, h.entries));
        // A database of an earlier import never survives a refused one.
        ASSERT_TRUE(makeSettingFolder());
        ASSERT_TRUE(writeFile(settingDbPath(SettingProduct), db));
        QString error;
        EXPECT_EQ(extractSettingArchive(archive, &error), 0);
        EXPECT_TRUE(error.contains(QLatin1String(h.reason))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(settingFolder()));
        EXPECT_FALSE(QFileInfo(settingFolder()).isSymLink());
        EXPECT_EQ(listing(QStringLiteral("tmp")), QStringList{QStringLiteral("level1")});
        EXPECT_EQ(listing(ws.path(), {QStringLiteral("inner"), QStringLiteral("log")}),
                  plus(outsideBefore, QLatin1String(h.file)));
        QFile::remove(archive);
    }

    // A pipe given as the archive itself is refused without waiting for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ws.file("pipe.zip")).constData(), 0600), 0);
    QString error;
    EXPECT_EQ(extractSettingArchive(ws.file("pipe.zip"), &error), 0);
    EXPECT_TRUE(error.contains(QLatin1String("not a regular file"))) << error.toStdString();
}

TEST(SettingsArchiveHostile, TheCommandLineRefusesEachAndLeavesOnlyTheLog)
{
    TempWorkspace ws;
    const QString work = ws.file("work");
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/tmp/level1")));
    ASSERT_TRUE(writeFile(work + QStringLiteral("/tmp/level1/image.cfg"), "[LIST_NORMAL]\r\n"));
    const QByteArray db = productDatabase(ws.file("scratch.db"));
    ProcessOptions options;
    options.mergeChannels = true;
    options.log = false;
    const QString cli = buildDir() + QStringLiteral("/imagewright-cli");
    // A first run fills the workspace's resources; after it, only the log may grow.
    ProcessResult r = runProcess(
        cli, {QStringLiteral("--workdir"), work, QStringLiteral("settings"), QStringLiteral("import"), ws.file("absent.zip")},
        options);
    ASSERT_EQ(r.exitCode, 1) << r.output.toStdString();
    const QStringList before = listing(work, {QStringLiteral("log")});
    const QStringList outsideBefore = listing(ws.path(), {QStringLiteral("work"), QStringLiteral("log")});

    for (const Hostile &h : hostileArchives(db)) {
        SCOPED_TRACE(h.file);
        const QString archive = ws.file(QLatin1String(h.file));
        ASSERT_TRUE(writeArchive(archive, h.tar, h.entries));
        r = runProcess(cli, {QStringLiteral("--workdir"), work, QStringLiteral("settings"), QStringLiteral("import"), archive},
                       options);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromUtf8(r.output).contains(QLatin1String(h.reason))) << r.output.toStdString();
        EXPECT_EQ(listing(work, {QStringLiteral("log")}), before);
        EXPECT_EQ(listing(ws.path(), {QStringLiteral("work"), QStringLiteral("log")}),
                  plus(outsideBefore, QLatin1String(h.file)));
        QFile::remove(archive);
    }
}

TEST(SettingsArchiveHostile, ExportReplacesALinkStandingAtItsPlace)
{
    TempWorkspace ws;
    ASSERT_TRUE(QDir().mkpath(ws.file("inner/tmp")));
    ASSERT_TRUE(QDir::setCurrent(ws.file("inner")));
    // A dangling link where the database goes, and a link where the folder goes.
    ASSERT_TRUE(QDir().mkpath(ws.file("elsewhere")));
    ASSERT_TRUE(QFile::link(ws.file("elsewhere"), QStringLiteral("tmp/Setting")));
    ASSERT_TRUE(makeSettingFolder());
    EXPECT_FALSE(QFileInfo(settingFolder()).isSymLink());
    ASSERT_TRUE(QFile::link(ws.file("elsewhere/outside.db"), settingDbPath(SettingProduct)));
    ASSERT_EQ(writeProductInfoDb({"p", "m", "v"}, settingDbPath(SettingProduct)), 0);
    EXPECT_FALSE(QFileInfo(settingDbPath(SettingProduct)).isSymLink());
    EXPECT_TRUE(QFileInfo(settingDbPath(SettingProduct)).isFile());
    EXPECT_EQ(listing(ws.file("elsewhere")), QStringList());
}
