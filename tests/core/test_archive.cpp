// The archive helper: zip round trip with non-ASCII names, and refusal of
// entries that would land outside the destination.

#include "core/archivehelper.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

namespace {

// One entry as stored. An empty linkTo makes it a regular file; any other value makes it a
// symbolic link with that target.
struct RawEntry
{
    QByteArray path;
    QByteArray data;     // file contents
    QByteArray linkTo;   // non-empty: a symbolic link
};

// Writes entries exactly as given, bypassing every check of ours, the way a
// hostile archive would hold them.
void writeRawArchive(const QString &file, const QList<RawEntry> &entries, bool zip = true)
{
    // zip selects ZIP; otherwise the entries go into newc cpio, the ramdisk format. Extraction
    // treats backslashes differently in the two formats.
    archive *a = archive_write_new();
    if (zip)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_cpio_newc(a);
    // An ASSERT inside a void helper returns from the helper only; the calling test carries on.
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(file).constData()), ARCHIVE_OK);
    for (const RawEntry &e : entries) {
        archive_entry *ae = archive_entry_new();
        archive_entry_set_pathname(ae, e.path.constData());
        // Regular files get mode 0644 and their data's size; links get 0777, size 0 and their
        // target.
        if (e.linkTo.isEmpty()) {
            archive_entry_set_filetype(ae, AE_IFREG);
            archive_entry_set_perm(ae, 0644);
            archive_entry_set_size(ae, e.data.size());
        } else {
            archive_entry_set_filetype(ae, AE_IFLNK);
            archive_entry_set_perm(ae, 0777);
            archive_entry_set_symlink(ae, e.linkTo.constData());
            archive_entry_set_size(ae, 0);
        }
        archive_write_header(a, ae);
        if (!e.data.isEmpty())
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(ae);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// Lists every entry below dir, hidden, special and symlinked ones included, as sorted paths
// relative to dir, so a test can compare a whole tree with one list. Symlinked folders are listed
// but not descended into.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

TEST(Archive, ZipRoundTripWithNonAsciiNames)
{
    TempWorkspace ws(false);
    const QStringList names = {QStringLiteral("settings.db"), QStringLiteral("默认设置.db"), QStringLiteral("Größe ä.txt"),
                               QStringLiteral("empty")};
    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        // Each file sits in its own numbered folder. The expected extracted tree is flat, so the
        // zip must store bare names.
        const QString path = ws.file("in/" + QString::number(i) + "/" + names[i]);
        // File i holds 1000*(i+1) copies of the letter 'a'+i; for example, file 2 is 3000 'c'
        // bytes. File 3 is empty, to cover a zero-length entry.
        ASSERT_TRUE(writeFile(path, i == 3 ? QByteArray() : QByteArray(1000 * (i + 1), char('a' + i))));
        files << path;
    }
    const ArchiveResult made = createZip(ws.file("out.zip"), files);
    ASSERT_TRUE(made.ok) << made.error.toStdString();

    const ArchiveResult got = extractArchive(ws.file("out.zip"), ws.file("x"));
    ASSERT_TRUE(got.ok) << got.error.toStdString();
    EXPECT_TRUE(got.refused.isEmpty());
    QStringList sorted = names;
    sorted.sort();
    // Equal only if no folder and no extra file appear beside the four names.
    EXPECT_EQ(filesBelow(ws.file("x")), sorted);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(readFile(ws.file("x/" + names[i])), readFile(files[i])) << names[i].toStdString();

    // Extracting again overwrites without asking.
    ASSERT_TRUE(writeFile(ws.file("x/settings.db"), "changed"));
    ASSERT_TRUE(extractArchive(ws.file("out.zip"), ws.file("x")).ok);
    EXPECT_EQ(readFile(ws.file("x/settings.db")), readFile(files[0]));
}

TEST(Archive, CreateZipOfAMissingFileFailsAndLeavesNothing)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("a.txt"), "a"));
    // One missing input must fail the whole zip and leave no partial out.zip.
    const ArchiveResult r = createZip(ws.file("out.zip"), {ws.file("a.txt"), ws.file("missing.txt")});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(ws.file("out.zip")));
}

TEST(Archive, RefusesEntriesThatLeaveTheFolder)
{
    TempWorkspace ws(false);
    // Five entries must be refused: ../evil, the absolute path, a/../../evil2, and the links
    // escape and abslink. fine/inner points at ../ok.txt, which from fine/ is dest/ok.txt, still
    // inside dest, so it is kept.
    writeRawArchive(ws.file("evil.zip"), {
        {"../evil", "up", {}},
        {"/tmp/imagewright-absolute-evil", "abs", {}},
        {"a/../../evil2", "dotdot", {}},
        {"escape", {}, "../../outside"},
        {"abslink", {}, "/etc"},
        {"fine/inner", {}, "../ok.txt"},
        {"ok.txt", "ok", {}},
    });
    const ArchiveResult r = extractArchive(ws.file("evil.zip"), ws.file("dest"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // Refusals are reported in refused but do not make the extraction fail.
    EXPECT_EQ(r.refused.size(), 5) << r.refused.join(" | ").toStdString();
    EXPECT_EQ(filesBelow(ws.file("dest")), (QStringList{"fine", "fine/inner", "ok.txt"}));
    EXPECT_FALSE(QFileInfo::exists(ws.file("evil")));
    EXPECT_FALSE(QFileInfo::exists(ws.file("evil2")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/imagewright-absolute-evil")));
}

// Each link looks harmless alone; resolved through the ones before it, the
// chain climbs out of the folder.
TEST(Archive, RefusesALinkChainThatClimbsOut)
{
    TempWorkspace ws(false);
    // a points at its own folder. fine resolves a/a/ok.txt through a to ok.txt, so reading it
    // gives "ok". loop1, loop2 and loop3 point through each other or themselves.
    writeRawArchive(ws.file("chain.zip"), {
        {"a", {}, "."},
        {"b", {}, "a/.."},
        {"c", {}, "b/.."},
        {"d", {}, "c/.."},
        {"x.db", {}, "d/escaped/x.db"},
        {"loop1", {}, "loop2/z"},
        {"loop2", {}, "loop1/z"},
        {"loop3", {}, "loop3/z"},
        {"fine", {}, "a/a/ok.txt"},
        {"ok.txt", "ok", {}},
    });
    // Extracting into dest/inner leaves dest as a real folder one step up, so a link that reaches
    // it is outside the destination.
    const ArchiveResult r = extractArchive(ws.file("chain.zip"), ws.file("dest/inner"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // b is the first step out, d the next one that would work; the others
    // dangle or loop, which leads nowhere.
    EXPECT_EQ(r.refused, (QStringList{"b: link leaves the folder", "d: link leaves the folder"}));
    // Every extracted name must resolve inside inner, or to inner itself. An empty canonical path
    // means the name dangles or loops, which is allowed.
    const QString inside = QFileInfo(ws.file("dest/inner")).canonicalFilePath() + QLatin1Char('/');
    for (const QString &name : r.extracted) {
        SCOPED_TRACE(name.toStdString());
        const QString resolved = QFileInfo(ws.file("dest/inner/") + name).canonicalFilePath();
        EXPECT_TRUE(resolved.isEmpty() || resolved.startsWith(inside) || resolved + QLatin1Char('/') == inside)
            << resolved.toStdString();
    }
    EXPECT_EQ(readFile(ws.file("dest/inner/fine")), "ok");
}

// A ramdisk keeps links to absolute targets, but nothing is written through them.
TEST(Archive, KeptOutsideLinksAreNeverWrittenThrough)
{
    TempWorkspace ws(false);
    QDir().mkpath(ws.file("victim"));
    // via is a link to the victim folder outside initrd, and via/planted is a file that would be
    // written through it.
    writeRawArchive(ws.file("rd.cpio"), {
        {"sbin/adbd", "bin", {}},
        {"charger", {}, "/sbin/healthd"},
        {"via", {}, ws.file("victim").toUtf8()},
        {"via/planted", "gotcha", {}},
    }, false);
    ExtractOptions o;
    // With keepOutsideLinks, charger keeps its absolute target as a link. Writing through such a
    // link is still refused, so refused is not empty and victim stays empty.
    o.keepOutsideLinks = true;
    const ArchiveResult r = extractArchive(ws.file("rd.cpio"), ws.file("initrd"), o);
    EXPECT_EQ(QFileInfo(ws.file("initrd/charger")).symLinkTarget(), QStringLiteral("/sbin/healthd"));
    EXPECT_EQ(readFile(ws.file("initrd/sbin/adbd")), QByteArray("bin"));
    EXPECT_FALSE(QFileInfo::exists(ws.file("victim/planted")));
    EXPECT_FALSE(r.refused.isEmpty());
}

TEST(Archive, BrokenArchiveFails)
{
    TempWorkspace ws(false);
    // Starts with the ZIP local-header signature but holds nothing valid after it, so recognising
    // the format is not enough to succeed.
    ASSERT_TRUE(writeFile(ws.file("bad.zip"), QByteArray("PK\x03\x04 not really a zip at all")));
    EXPECT_FALSE(extractArchive(ws.file("bad.zip"), ws.file("d")).ok);
    EXPECT_FALSE(extractArchive(ws.file("missing.zip"), ws.file("d")).ok);
}

// The same name is refused from a zip (made on Windows, "\\" may separate)
// and kept from a cpio archive (a Posix name may hold any byte but "/").
TEST(Archive, BackslashesAreSeparatorsOnlyInWindowsBornArchives)
{
    TempWorkspace ws(false);
    // The same two entries go into a zip and into a cpio archive.
    const QList<RawEntry> entries = {{"up\\..\\..\\evil", "bs", {}}, {"ok.txt", "ok", {}}};
    writeRawArchive(ws.file("win.zip"), entries);
    const ArchiveResult zip = extractArchive(ws.file("win.zip"), ws.file("fromzip"));
    EXPECT_TRUE(zip.ok) << zip.error.toStdString();
    EXPECT_EQ(zip.refused.size(), 1) << zip.refused.join(" | ").toStdString();
    EXPECT_EQ(filesBelow(ws.file("fromzip")), QStringList{"ok.txt"});

    writeRawArchive(ws.file("posix.cpio"), entries, false);
    const ArchiveResult cpio = extractArchive(ws.file("posix.cpio"), ws.file("fromcpio"));
    EXPECT_TRUE(cpio.ok) << cpio.error.toStdString();
    EXPECT_TRUE(cpio.refused.isEmpty()) << cpio.refused.join(" | ").toStdString();
    // In the cpio, the whole name, backslashes included, is one file directly in fromcpio.
    EXPECT_EQ(filesBelow(ws.file("fromcpio")), (QStringList{"ok.txt", "up\\..\\..\\evil"}));
}
