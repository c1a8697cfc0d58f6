// Ramdisk archive writer and its Android path rules.

#include "android_fixtures.h"
#include "testsupport.h"

#include "core/archivehelper.h"
#include "imageformats/fs_config.h"
#include "imageformats/ramdisk.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RuleCase
{
    // Paths are relative to the ramdisk root with no leading slash, and the empty path stands for
    // the root itself.
    const char *path;
    bool isDir;
    unsigned mode, uid, gid;
    const char *prefix; // the row that must win
};

// Expected values are read off the rules table by hand; the interesting rows
// are those where an earlier, shorter prefix shadows a later one.
const RuleCase kRuleCases[] = {
    {"cache", true, 00770, 1000, 2001, "cache"},
    {"data/app-private", true, 00771, 1000, 1000, "data/app"},  // shadowed by data/app
    {"data/misc/dhcp", true, 01771, 1000, 9998, "data/misc"},   // shadowed by data/misc
    {"data/local/tmp", true, 00771, 2000, 2000, "data/local/tmp"},
    {"data/media/Music", true, 00775, 1023, 1023, "data/media"},
    {"data/other", true, 00771, 1000, 1000, "data"},
    {"sbin", true, 00750, 0, 2000, "sbin"},
    {"sbinx", true, 00750, 0, 2000, "sbin"},                    // directory rows are plain prefixes
    {"system", true, 00755, 0, 0, ""},
    {"sdcard", true, 00777, 0, 0, "sdcard"},
    {"", true, 00755, 0, 0, ""},
    {"init", false, 00750, 0, 2000, "init*"},
    {"init.rc", false, 00750, 0, 2000, "init*"},
    {"default.prop", false, 00644, 0, 0, ""},
    {"sbin/adbd", false, 00750, 0, 2000, "sbin/*"},
    {"sbin/fs_mgr", false, 00750, 0, 2000, "sbin/*"},
    {"sbin", false, 00644, 0, 0, ""},                           // file rows need the "/"
    {"charger", false, 00750, 0, 2000, "charger*"},
    {"fstab.orvanix", false, 00640, 0, 2000, "fstab.*"},
    {"fstab", false, 00644, 0, 0, ""},
    {"system/bin/ping", false, 02755, 0, 3004, "system/bin/ping"},
    {"system/bin/ping6", false, 00755, 0, 2000, "system/bin/*"}, // exact rows are exact
    {"system/bin/run-as", false, 06750, 0, 2000, "system/bin/run-as"},
    {"system/xbin/su", false, 06755, 0, 0, "system/xbin/su"},
    {"system/xbin/busybox", false, 00755, 0, 2000, "system/xbin/*"},
    {"system/etc/init.goldfish.rc", false, 00440, 0, 2000, "system/etc/init.goldfish.rc"},
    {"system/etc/dhcpcd/dhcpcd-run-hooks", false, 00550, 1014, 2000, "system/etc/dhcpcd/dhcpcd-run-hooks"},
    {"system/etc/AudioPara4.csv", false, 00444, 1001, 1005, "system/etc/AudioPara4.csv"},
    {"system/etc/ppp/ip-up", false, 00555, 0, 0, "system/etc/ppp/*"},
    {"system/etc/rc.local", false, 00555, 0, 0, "system/etc/rc.*"},
    {"data/app-private/a.apk", false, 00644, 1000, 1000, "data/app-private/*"},
    {"data/data/com.x/f", false, 00644, 10000, 10000, "data/data/*"},
    {"data/media/0/a.mp3", false, 00644, 1023, 1023, "data/media/*"},
    {"system/lib/valgrind/x.so", false, 00755, 0, 0, "system/lib/valgrind/*"},
    {"system/vendor/bin/tool", false, 00755, 0, 2000, "system/vendor/bin/*"},
    {"bin/sh", false, 00755, 0, 0, "bin/*"},
    {"TRAILER!!!", false, 00644, 0, 0, ""},
};

} // namespace

// Each row is checked twice. fs_config must fill in the mode, uid and gid, and fs_config_match
// must name the prefix that won. The outputs start at 99 so that any output fs_config leaves
// untouched shows up as a mismatch instead of passing by chance.
TEST(FsConfig, RulesTable)
{
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(std::string(c.path) + (c.isDir ? " (dir)" : " (file)"));
        unsigned uid = 99, gid = 99, mode = 99;
        fs_config(c.path, c.isDir, &uid, &gid, &mode);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(uid, c.uid);
        EXPECT_EQ(gid, c.gid);
        // fs_config_match is called with null outputs, so only its return value is compared. Rows
        // expecting the empty prefix are the ones that get 00755 as a directory or 00644 as a
        // file.
        EXPECT_STREQ(fs_config_match(c.path, c.isDir, nullptr, nullptr, nullptr), c.prefix);
    }
}

namespace {

// One entry of a newc archive, read by hand from the bytes.
struct CpioEntry
{
    // Byte position of the 110-byte header within the archive, used in failure messages.
    qsizetype offset; // of the header
    unsigned ino, mode, uid, gid, nlink, mtime, rdevmajor, rdevminor;
    QByteArray name, data;
    // Where the file data starts after the name and its padding to a 4-byte boundary.
    qsizetype dataOffset;
};

// A newc header field is eight ASCII hex digits. A field that does not parse fails the test, and
// the value then falls back to toUInt's 0.
unsigned hexField(const QByteArray &b, qsizetype at)
{
    bool ok = false;
    const unsigned v = b.mid(at, 8).toUInt(&ok, 16);
    EXPECT_TRUE(ok) << "bad hex at " << at;
    return v;
}

// Reads entries up to and including the trailer; fails the test on anything
// out of shape (magic, padding, check field).
QList<CpioEntry> readNewc(const QByteArray &b)
{
    QList<CpioEntry> out;
    qsizetype at = 0;
    // A header needs 110 bytes: the 6-byte magic plus thirteen 8-digit fields. Bytes left over
    // after the last full header are not read.
    while (at + 110 <= b.size()) {
        CpioEntry e{};
        e.offset = at;
        EXPECT_EQ(b.mid(at, 6), QByteArray("070701")) << "at " << at;
        // Stops at a bad magic rather than reading the fields of bytes that are not a header.
        if (b.mid(at, 6) != "070701")
            break;
        // The field at 6 + 8k is the k-th field in newc order: ino, mode, uid, gid, nlink, mtime,
        // filesize, devmajor, devminor, rdevmajor, rdevminor, namesize, check.
        e.ino = hexField(b, at + 6);
        e.mode = hexField(b, at + 14);
        e.uid = hexField(b, at + 22);
        e.gid = hexField(b, at + 30);
        e.nlink = hexField(b, at + 38);
        e.mtime = hexField(b, at + 46);
        const unsigned size = hexField(b, at + 54);
        // devmajor and devminor must both be zero.
        EXPECT_EQ(hexField(b, at + 62) | hexField(b, at + 70), 0u);
        e.rdevmajor = hexField(b, at + 78);
        e.rdevminor = hexField(b, at + 86);
        const unsigned nameSize = hexField(b, at + 94);
        // The check field must be zero.
        EXPECT_EQ(hexField(b, at + 102), 0u);
        // nameSize counts the terminating NUL, so the stored name drops its last byte, and the
        // byte checked next must be that NUL.
        e.name = b.mid(at + 110, nameSize - 1);
        EXPECT_EQ(b.at(at + 110 + nameSize - 1), '\0');
        // Header plus name are rounded up to a multiple of 4. For the trailer at offset 0: 110 +
        // 11 = 121, plus 3 is 124, masked down to 124.
        e.dataOffset = (at + 110 + nameSize + 3) & ~qsizetype(3);
        // Every padding byte between the name's NUL and the data must be zero.
        EXPECT_EQ(b.mid(at + 110 + nameSize, e.dataOffset - at - 110 - nameSize),
                  QByteArray(e.dataOffset - at - 110 - nameSize, '\0'));
        e.data = b.mid(e.dataOffset, size);
        // The next header also starts on a 4-byte boundary after the data.
        at = (e.dataOffset + size + 3) & ~qsizetype(3);
        out << e;
        // The zero padding that follows the trailer is never parsed.
        if (e.name == "TRAILER!!!")
            break;
    }
    return out;
}

// In these tests err receives the text the archive call reports, both the per-entry rule trace and
// the error messages.
int packArchive(const QStringList &args, std::string *err = nullptr)
{
    return callWithArgs(make_ramdisk_archive, args, err);
}

QStringList names(const QList<CpioEntry> &entries)
{
    QStringList out;
    for (const CpioEntry &e : entries)
        out << QString::fromUtf8(e.name);
    return out;
}

// A small ramdisk tree as it lies after extraction.
void writeRamdiskTree(const QString &root)
{
    ASSERT_TRUE(writeFile(root + "/init", patternBytes(1000, 1)));
    ASSERT_TRUE(writeFile(root + "/init.rc", "on boot\n"));
    ASSERT_TRUE(writeFile(root + "/default.prop", "ro.secure=1\n"));
    ASSERT_TRUE(writeFile(root + "/sbin/adbd", patternBytes(333, 2)));
    // Neither this file, nor root/secret, nor sbin/root appears in the entry list the archive
    // tests expect from this tree.
    ASSERT_TRUE(writeFile(root + "/.gitignore", "*\n"));
    ASSERT_TRUE(writeFile(root + "/root/secret", "x"));
    ASSERT_TRUE(writeFile(root + "/sbin/root", "x"));
}

} // namespace

// Entry order, modes, the fixed fields, the rule trace, and the numbering that
// runs on from one archive to the next.
TEST(RamdiskArchive, EntriesOfATypicalTree)
{
    TempWorkspace ws(false);
    writeRamdiskTree(ws.file("initrd"));
    // The next inode number comes from a counter shared by the whole process, so expected numbers
    // are taken relative to it.
    const unsigned first = ramdisk_next_inode();
    std::string trace;
    ASSERT_EQ(packArchive({"a.cpio", "initrd"}, &trace), 0) << trace;
    const QByteArray archive = readFile(ws.file("a.cpio"));
    const QList<CpioEntry> entries = readNewc(archive);
    // Entries come sorted by name, each directory directly before its contents, and the trailer
    // last. The tree root itself gets no entry.
    ASSERT_EQ(names(entries), QStringList({"default.prop", "init", "init.rc", "sbin", "sbin/adbd", "TRAILER!!!"}));
    // File type and permissions together: 0x81a4 is 0100644, 0x81e8 is 0100750, 0x41e8 is 040750,
    // and the trailer's 0x1a4 is a bare 0644. These are the modes of the rules table.
    const unsigned modes[] = {0x81a4, 0x81e8, 0x81e8, 0x41e8, 0x81e8, 0x1a4};
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name.constData());
        EXPECT_EQ(entries[i].mode, modes[i]);
        // Entries are numbered one after another from the counter, the trailer included.
        EXPECT_EQ(entries[i].ino, first + unsigned(i));
        // Owner fields are zero even where the rule gives gid 2000. Only the rule's mode reaches
        // the header.
        EXPECT_EQ(entries[i].uid | entries[i].gid | entries[i].mtime | entries[i].rdevmajor, 0u);
        EXPECT_EQ(entries[i].nlink, 1u);
    }
    EXPECT_EQ(entries[1].data, patternBytes(1000, 1));
    EXPECT_EQ(entries[2].data, QByteArray("on boot\n"));
    EXPECT_EQ(entries[3].data, QByteArray());
    // The archive is padded with zeros to a multiple of 256 bytes.
    EXPECT_EQ(archive.size() % 256, 0);
    // A trace line holds the quoted path, the quoted winning prefix, uid, gid and the octal mode
    // with its type bits.
    EXPECT_NE(trace.find("< 'init.rc' 'init*' 0 2000 100750 >\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("< 'sbin' 'sbin' 0 2000 40750 >\n"), std::string::npos);
    EXPECT_NE(trace.find("< 'default.prop' '' 0 0 100644 >\n"), std::string::npos);

    // A second archive in the same process continues the numbers.
    ASSERT_EQ(packArchive({"b.cpio", "initrd"}), 0);
    // The first archive used six numbers, first through first + 5.
    EXPECT_EQ(readNewc(readFile(ws.file("b.cpio"))).first().ino, first + 6);
}

TEST(RamdiskArchive, EmptyFolderAndNamePadding)
{
    TempWorkspace ws(false);
    // A folder with nothing in it gives an archive holding only the trailer.
    QDir().mkpath(ws.file("empty"));
    const unsigned ino = ramdisk_next_inode();
    ASSERT_EQ(packArchive({"e.cpio", "empty"}), 0);
    // Hand-written: the trailer alone at offset 0, padded to 256 bytes.
    const QByteArray expected = "070701" + QByteArray::number(ino, 16).rightJustified(8, '0')
                                + "000001a4" "00000000" "00000000" "00000001" "00000000" "00000000"
                                  "00000000" "00000000" "00000000" "00000000" "0000000b" "00000000"
                                  "TRAILER!!!";
    // 110 header bytes plus the 10 characters of the name make 120. The remaining 136 zero bytes
    // cover the name's NUL and the padding up to 256.
    EXPECT_EQ(readFile(ws.file("e.cpio")), expected + QByteArray(256 - expected.size(), '\0'));

    // Name of 12, 13, 14 characters in an entry at offset 0: the data starts
    // at 124, 124, 128.
    for (const auto &[length, dataAt] : {std::pair{12, 124}, {13, 124}, {14, 128}}) {
        SCOPED_TRACE(length);
        const QString dir = ws.file("pad" + QString::number(length));
        ASSERT_TRUE(writeFile(dir + "/" + QString(length, 'n'), "DATA"));
        ASSERT_EQ(packArchive({dir + ".cpio", dir}), 0);
        const QByteArray a = readFile(dir + ".cpio");
        EXPECT_EQ(a.mid(dataAt, 4), QByteArray("DATA"));
        // Everything from the end of the name to the data, NUL included, is zero.
        EXPECT_EQ(a.mid(110 + length, dataAt - 110 - length), QByteArray(dataAt - 110 - length, '\0'));
        EXPECT_EQ(readNewc(a).first().dataOffset, dataAt);
    }
}

// sbin/ueventd and sbin/watchdogd are links to ../init whatever the tree holds
// there; other host links are archived as links, never followed.
TEST(RamdiskArchive, LinksRoundTripThroughLibarchive)
{
    TempWorkspace ws(false);
    const QString root = ws.file("initrd");
    writeRamdiskTree(root);
    // A regular host file at this path still comes out as a link.
    ASSERT_TRUE(writeFile(root + "/sbin/ueventd", "a host copy of init"));
    ASSERT_TRUE(writeFile(root + "/sbin/ueventdX", "longer name"));
    // The dangling target on the host does not matter; the entry points to ../init.
    ASSERT_EQ(symlink("/nonexistent/watchdog", (root + "/sbin/watchdogd").toLocal8Bit().constData()), 0);
    // An absolute target is stored as it is. As a link named etc it matches no file row, hence the
    // 0644 in its mode 0xa1a4.
    ASSERT_EQ(symlink("/system/etc", (root + "/etc").toLocal8Bit().constData()), 0);
    ASSERT_EQ(symlink("init.rc", (root + "/init.link.rc").toLocal8Bit().constData()), 0);
    // A link to its own parent would loop if followed. It is stored with the target text "..".
    ASSERT_EQ(symlink("..", (root + "/sbin/loop").toLocal8Bit().constData()), 0);
    std::string err;
    ASSERT_EQ(packArchive({"r.cpio", "initrd"}, &err), 0) << err;
    const QList<CpioEntry> entries = readNewc(readFile(ws.file("r.cpio")));
    ASSERT_EQ(names(entries), QStringList({"default.prop", "etc", "init", "init.link.rc", "init.rc", "sbin",
                                           "sbin/adbd", "sbin/loop", "sbin/ueventd", "sbin/ueventd",
                                           "sbin/watchdogd", "TRAILER!!!"}));
    struct Link
    {
        int index;
        unsigned mode;
        const char *target;
    };
    for (const Link &l : {Link{1, 0xa1a4, "/system/etc"}, Link{3, 0xa1e8, "init.rc"}, Link{7, 0xa1e8, ".."},
                          Link{8, 0xa1e8, "../init"}, Link{9, 0xa1e8, "../init"}, Link{10, 0xa1e8, "../init"}}) {
        SCOPED_TRACE(l.index);
        EXPECT_EQ(entries[l.index].mode, l.mode);
        EXPECT_EQ(entries[l.index].data, QByteArray(l.target));
    }

    // Set because etc and sbin/loop point outside the extracted tree.
    ExtractOptions keep;
    keep.keepOutsideLinks = true;
    const ArchiveResult r = extractArchive(ws.file("r.cpio"), ws.file("back"), keep);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    for (const char *link : {"etc", "init.link.rc", "sbin/loop", "sbin/watchdogd"}) {
        const QFileInfo fi(ws.file(QStringLiteral("back/") + link));
        EXPECT_TRUE(fi.isSymLink()) << link;
    }
    EXPECT_EQ(QFileInfo(ws.file("back/etc")).symLinkTarget(), QStringLiteral("/system/etc"));
    EXPECT_EQ(readFile(ws.file("back/init.rc")), QByteArray("on boot\n"));
    EXPECT_EQ(readFile(ws.file("back/sbin/adbd")), patternBytes(333, 2));
    struct stat st;
    ASSERT_EQ(stat(ws.file("back/init").toLocal8Bit().constData(), &st), 0);
    // The rule mode of init survives a round trip through extraction.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// GNU cpio lists what we write, and reads the link targets back.
TEST(RamdiskArchive, ReadByGnuCpio)
{
    ASSERT_TOOL(cpio, "cpio");
    TempWorkspace ws(false);
    writeRamdiskTree(ws.file("initrd"));
    ASSERT_EQ(symlink("/system/bin", ws.file("initrd/bin").toLocal8Bit().constData()), 0);
    ASSERT_EQ(packArchive({"r.cpio", "initrd"}), 0);
    // -t lists the archive and -v gives the mode column, in the same sorted order as written.
    const ProcessResult listed = runTool(cpio, {"-t", "-v", "-F", ws.file("r.cpio")});
    ASSERT_TRUE(listed.ok()) << listed.errorOutput.constData();
    const QList<QByteArray> lines = listed.output.trimmed().split('\n');
    // Five entries plus the bin link; cpio does not list the trailer.
    ASSERT_EQ(lines.size(), 6);
    // bin is a file-type link with no matching row, because file rows need the "/" after bin, so
    // it gets 0644.
    const char *expected[][2] = {{"lrw-r--r--", "bin -> /system/bin"}, {"-rw-r--r--", "default.prop"},
                                 {"-rwxr-x---", "init"}, {"-rwxr-x---", "init.rc"},
                                 {"drwxr-x---", "sbin"}, {"-rwxr-x---", "sbin/adbd"}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(lines[i].startsWith(expected[i][0])) << lines[i].constData();
        EXPECT_TRUE(lines[i].endsWith(expected[i][1])) << lines[i].constData();
    }
    // GNU cpio reports its block count on standard error.
    EXPECT_TRUE(listed.errorOutput.contains("blocks")) << listed.errorOutput.constData();

    const QString out = ws.file("gnu");
    QDir().mkpath(out);
    // -i extracts and -d creates the folders, with out as the working directory.
    const ProcessResult extracted = runTool(cpio, {"-i", "-d", "-F", ws.file("r.cpio")}, out);
    ASSERT_TRUE(extracted.ok()) << extracted.errorOutput.constData();
    EXPECT_EQ(readFile(out + "/init"), patternBytes(1000, 1));
    EXPECT_EQ(QFileInfo(out + "/bin").symLinkTarget(), QStringLiteral("/system/bin"));
}

TEST(RamdiskArchive, PermissionList)
{
    TempWorkspace ws(false);
    writeRamdiskTree(ws.file("initrd"));
    // Each line is path, uid, gid and octal mode. The line with an empty path sets the mode for
    // everything not listed. The malformed line leaves no trace in the modes.
    ASSERT_TRUE(writeFile(ws.file("perms"), "init 0 0 755\n"
                                            "sbin/adbd 0 2000 4750\n"
                                            "broken line\n"
                                            " 0 0 600\n"));
    std::string err;
    ASSERT_EQ(packArchive({"-f", "perms", "p.cpio", "initrd"}, &err), 0);
    // Given a list, the table rules are not consulted, so no trace lines appear.
    EXPECT_EQ(err.find("< '"), std::string::npos) << "no rule trace with a list";
    const QList<CpioEntry> entries = readNewc(readFile(ws.file("p.cpio")));
    ASSERT_EQ(entries.size(), 6);
    // default.prop, init.rc, sbin and even the trailer take 0600 from the empty-path line. init
    // takes 0100755 and sbin/adbd takes 0104750, the setuid bit included.
    const unsigned modes[] = {0x8180, 0x81ed, 0x8180, 0x4180, 0x89e8, 0x180};
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].mode, modes[i]) << entries[i].name.constData();
}

// Failures return -1 with their message and leave no archive behind; the
// process goes on.
TEST(RamdiskArchive, Failures)
{
    TempWorkspace ws(false);
    writeRamdiskTree(ws.file("initrd"));
    struct Case
    {
        const char *name;
        QStringList args;
        std::string message;
    };
    const Case cases[] = {
        {"folder missing", {"out.cpio", "nothere"}, "error: cannot open directory 'nothere'\n"},
        {"no folder given", {"out.cpio"}, "error: no directories to process?!\n"},
        {"nothing given", {}, "error: no directories to process?!\n"},
        {"output not creatable", {"no/out.cpio", "initrd"}, "ERRPR:cannot open for write\n"},
        {"list missing", {"-f", "nolist", "out.cpio", "initrd"}, "error: failed to open canned file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string err;
        EXPECT_EQ(packArchive(c.args, &err), -1);
        EXPECT_EQ(err, c.message);
        // Checked after every case, so a partly written archive from any one of them shows up.
        EXPECT_FALSE(QFileInfo::exists(ws.file("out.cpio")));
    }

    // A write that fails half way (the device is full) removes the partial archive.
    if (QFileInfo::exists("/dev/full")) {
        std::string err;
        // Through the link the output opens normally and then fails on its first write.
        ASSERT_EQ(symlink("/dev/full", ws.file("full.cpio").toLocal8Bit().constData()), 0);
        EXPECT_EQ(packArchive({"full.cpio", "initrd"}, &err), -1);
        EXPECT_NE(err.find("error: failed writing 'full.cpio'"), std::string::npos) << err;
    }
}

// A fifo is archived as a fifo entry without data, never opened and read.
TEST(RamdiskArchive, SpecialFiles)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(QDir().mkpath(ws.file("tree/dev")));
    // The host mode 0600 is not used.
    ASSERT_EQ(mkfifo(ws.file("tree/dev/pipe").toLocal8Bit().constData(), 0600), 0);
    ASSERT_EQ(packArchive({"s.cpio", "tree"}), 0);
    const QList<CpioEntry> entries = readNewc(readFile(ws.file("s.cpio")));
    ASSERT_EQ(names(entries), QStringList({"dev", "dev/pipe", "TRAILER!!!"}));
    // 0x11a4 is 010644: the fifo type bits with the default file mode.
    EXPECT_EQ(entries[1].mode, 0x11a4u);
    EXPECT_TRUE(entries[1].data.isEmpty());
}

// Through imagewright-cli, in a process of its own: the numbering of the first
// archive of a run begins at 300000 (0x493e0).
TEST(RamdiskArchive, CommandLine)
{
    TempWorkspace ws(false);
    writeRamdiskTree(ws.file("initrd"));
    // Only the empty-path line, so every entry gets 0600.
    ASSERT_TRUE(writeFile(ws.file("perms"), " 0 0 600\n"));
    const QString cli = buildDir() + QStringLiteral("/imagewright-cli");
    // --workdir makes the relative archive and folder names resolve inside the workspace.
    const ProcessResult r = runTool(cli, {"--workdir", ws.path(), "ramdisk", "pack", "out.cpio", "initrd"});
    ASSERT_TRUE(r.ok()) << r.errorOutput.constData();
    const QList<CpioEntry> entries = readNewc(readFile(ws.file("out.cpio")));
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries.first().ino, 0x493e0u);
    // Six entries numbered 0x493e0 to 0x493e5, trailer included.
    EXPECT_EQ(entries.last().ino, 0x493e5u);

    const ProcessResult listed = runTool(cli, {"--workdir", ws.path(), "ramdisk", "pack", "-f", "perms", "p.cpio", "initrd"});
    ASSERT_TRUE(listed.ok()) << listed.errorOutput.constData();
    // The first entry is default.prop, set to 0100600 by the list.
    EXPECT_EQ(readNewc(readFile(ws.file("p.cpio"))).first().mode, 0x8180u);

    const ProcessResult failed = runTool(cli, {"--workdir", ws.path(), "ramdisk", "pack", "x.cpio", "missing"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.errorOutput.contains("Can not mk ramdisk fs!"));
    // A pack command missing its folder exits with 2, unlike the failed pack above, which exits
    // with 1.
    EXPECT_EQ(runTool(cli, {"ramdisk", "pack", "x.cpio"}).exitCode, 2);
}
