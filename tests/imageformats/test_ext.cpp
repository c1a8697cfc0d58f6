// The ext2/ext3/ext4 extractor: trees made by mke2fs -d in every layout
// come back identical; owners, modes, capabilities and labels set with
// debugfs show in orv_fs_config; crafted images stay inside the destination.

#include "extimage_fixtures.h"
#include "testsupport.h"

#include "imageformats/extimage.h"
#include "imageformats/treemetadata.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Encodes a path with the local 8-bit file-name encoding, the byte form the extractor's
// std::string arguments take.
std::string local(const QString &path) { return QFile::encodeName(path).toStdString(); }

int extractImage(const QString &image, const QString &dir, ExtImageReader *reader = nullptr)
{
    ExtractLog::open();
    ExtImageReader own;
    // A reader passed in by the caller survives the call, so its state (volume names, volume
    // groups) can be read afterwards; without one, a fresh reader is used per call.
    const int status = (reader ? reader : &own)->extract(local(image), local(dir));
    // The log is closed before the caller reads ext2explorelog.log, so every line of the run is in
    // the file by then.
    ExtractLog::close();
    return status;
}

QStringList lines(const QByteArray &text)
{
    // Sorting makes the comparison independent of the order in which the extractor writes its
    // records; empty lines, such as a trailing newline, are dropped.
    QStringList out = QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    out.sort();
    return out;
}

QStringList sampleLinkLines()
{
    QStringList out;
    // kSampleLinks ends with a null pointer, which stops the loop.
    for (int i = 0; kSampleLinks[i]; ++i) {
        QString line = QString::fromUtf8(kSampleLinks[i]);
        // The sample list carries owner 0 0 for each link, while the expected lines carry the
        // running user's uid and gid in their place.
        line.replace(QStringLiteral(" 0 0 41471"), QStringLiteral(" %1 %2 41471").arg(::getuid()).arg(::getgid()));
        out << line;
    }
    out.sort();
    return out;
}

// diff -r of the source tree and the copy, leaving out what the copy adds
// (lost+found, the two record files) and the links the copy lists instead.
QString diffExtracted(const QString &tree, const QString &out, const QStringList &alsoLeftOut = {})
{
    QStringList excluded;
    // Each extra name becomes its own "-x name" pair, placed before the fixed arguments.
    for (const QString &name : alsoLeftOut)
        excluded << QStringLiteral("-x") << name;
    // --no-dereference makes diff compare symlinks as links rather than the files they point to;
    // the fixed -x names are left out wherever they appear in either tree.
    const ProcessResult r = runTool(QStringLiteral("diff"),
                                    excluded + QStringList{QStringLiteral("-r"), QStringLiteral("--no-dereference"), QStringLiteral("-x"),
                                     QStringLiteral("lost+found"), QStringLiteral("-x"), QStringLiteral("orv_link_list"),
                                     QStringLiteral("-x"), QStringLiteral("orv_fs_config"), QStringLiteral("-x"),
                                     QStringLiteral("sh"), QStringLiteral("-x"), QStringLiteral("longlink"),
                                     QStringLiteral("-x"), QStringLiteral("prop"), QStringLiteral("-x"),
                                     QStringLiteral("up"), tree, out});
    // diff exits 0 when the trees match, giving an empty string, so a failing EXPECT_EQ prints
    // diff's report.
    return r.ok() ? QString() : QString::fromLocal8Bit(r.output);
}

qint64 allocatedBytes(const QString &path)
{
    struct stat st{};
    // st_blocks counts 512-byte units, so a file of 16 allocated units reports 8192 bytes; a
    // failed stat gives -1.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// Every path written below root, to prove nothing landed elsewhere.
QStringList allEntries(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size() + 1);
    out.sort();
    return out;
}

// Replaces the only occurrence of `from` in the file with `to` (same length).
bool patchUnique(const QString &file, const QByteArray &from, const QByteArray &to)
{
    QByteArray bytes = readFile(file);
    const int at = bytes.indexOf(from);
    // The file is left untouched when the pattern is absent, occurs twice, or the replacement has
    // a different length, because a length change would shift every later byte of the image.
    if (at < 0 || bytes.indexOf(from, at + 1) >= 0 || from.size() != to.size())
        return false;
    bytes.replace(at, to.size(), to);
    return writeFile(file, bytes);
}

} // namespace

TEST(ExtReader, TreesOfEveryLayoutComeBackIdentical)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeSampleTree(tree);
    struct Layout
    {
        const char *name;
        Mke2fsOptions options;
        // mke2fs 1.47 writes a file that ends in a hole with inline_data at
        // one block's size: that file differs in the image itself.
        bool peerCutsTailHoles = false;
    };
    const Layout layouts[] = {
        {"ext4, 4096-byte blocks, 256-byte inodes, 64bit", {4096, 256, QStringLiteral("64bit"), QStringLiteral("ext4"), 16384}},
        {"ext4, 4096, 256, without 64bit", {4096, 256, QStringLiteral("^64bit,^metadata_csum"), QStringLiteral("ext4"), 16384}},
        {"ext4, 1024-byte blocks, 128-byte inodes, 64bit", {1024, 128, QStringLiteral("64bit"), QStringLiteral("ext4"), 16384}},
        {"ext4 with block maps", {4096, 256, QStringLiteral("^extent,^64bit"), QStringLiteral("ext4"), 16384}},
        {"ext2, 1024, 128 (double indirect blocks)", {1024, 128, QString(), QStringLiteral("ext2"), 16384}},
        {"ext3, 4096, 128", {4096, 128, QString(), QStringLiteral("ext3"), 16384}},
        {"ext4 with inline data", {4096, 256, QStringLiteral("inline_data"), QStringLiteral("ext4"), 16384}, true},
        {"ext4 with meta_bg", {1024, 256, QStringLiteral("meta_bg,^resize_inode"), QStringLiteral("ext4"), 16384}},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        const QString image = ws.file(QStringLiteral("fs.img"));
        ASSERT_EQ(makeExtImage(image, tree, l.options), QString());
        const QString out = ws.file(QStringLiteral("out"));
        // Clearing the output each round keeps files from the previous layout from hiding one this
        // layout failed to write.
        QDir(out).removeRecursively();
        // On failure, the last 2000 bytes of the extractor's log are printed.
        EXPECT_EQ(extractImage(image, out), IMG_OK) << readFile(ws.file(QStringLiteral("ext2explorelog.log"))).right(2000).toStdString();
        // Only the inline_data layout leaves tailhole.bin out of the diff and instead checks that
        // image and copy agree on 4096 bytes.
        if (l.peerCutsTailHoles) {
            EXPECT_EQ(diffExtracted(tree, out, {QStringLiteral("tailhole.bin")}), QString());
            EXPECT_TRUE(debugfs(image, {QStringLiteral("stat /tailhole.bin")}).contains("Size: 4096"));
            EXPECT_EQ(QFileInfo(out + QStringLiteral("/tailhole.bin")).size(), 4096);
        } else {
            EXPECT_EQ(diffExtracted(tree, out), QString());
        }
        // Every layout must list the same links, with the running user's ids.
        EXPECT_EQ(lines(readFile(out + QStringLiteral("/orv_link_list"))), sampleLinkLines());
        // Holes stay holes: 300 KiB file with 8 KiB of data.
        EXPECT_LT(allocatedBytes(out + QStringLiteral("/sparse.bin")), 64 * 1024);
        // tailhole.bin must keep its hole too, not be filled with written zeros.
        EXPECT_LT(allocatedBytes(out + QStringLiteral("/tailhole.bin")), 64 * 1024);
    }
    const QByteArray log = readFile(ws.file(QStringLiteral("ext2explorelog.log")));
    // The expected start matches the last layout (1024-byte blocks, 256-byte inodes), so after the
    // loop the log holds only the final run.
    const QByteArray start = "Partition Table Error on " + QFile::encodeName(ws.file(QStringLiteral("fs.img")))
                             + "\nInvalid End of sector marker\nBlock size 1024, inp ";
    EXPECT_TRUE(log.startsWith(start)) << log.left(300).toStdString();
    EXPECT_TRUE(log.contains("inodesize 256\nLinux Partition found on disk 1 partition 0\n"));
}

TEST(ExtReader, OwnersModesCapabilitiesAndLabelsAreRecorded)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/bin/mksh"), "#!shell\n");
    writeFile(tree + QStringLiteral("/bin/ping"), "ping\n");
    writeFile(tree + QStringLiteral("/etc/hosts"), "127.0.0.1 localhost\n");
    writeFile(tree + QStringLiteral("/app/a b.apk"), "apk\n");
    const QString image = ws.file(QStringLiteral("fs.img"));
    ASSERT_EQ(makeExtImage(image, tree, {}), QString());
    const QString capsFile = ws.file(QStringLiteral("caps"));
    // Revision 2, effective; permitted: bit 13 (net_raw) and bit 33 (in the high word).
    writeFile(capsFile, le32(0x02000001) + le32(1u << 13) + le32(0) + le32(1u << 1) + le32(0));
    // The debugfs edits replace what mke2fs recorded: owners, modes (including setgid on ping and
    // a read-only hosts file), a symlink, a capability and SELinux labels.
    debugfs(image,
            {QStringLiteral("symlink /bin/sh mksh"),
             QStringLiteral("sif /bin/sh uid 0"), QStringLiteral("sif /bin/sh gid 2000"),
             QStringLiteral("sif /bin/mksh uid 0"), QStringLiteral("sif /bin/mksh gid 2000"),
             QStringLiteral("sif /bin/mksh mode 0100755"),
             QStringLiteral("sif /bin uid 0"), QStringLiteral("sif /bin gid 2000"),
             QStringLiteral("sif /bin/ping uid 1000"), QStringLiteral("sif /bin/ping gid 3003"),
             QStringLiteral("sif /bin/ping mode 0102750"),
             QStringLiteral("sif /etc/hosts uid 70000"), QStringLiteral("sif /etc/hosts gid 70001"),
             QStringLiteral("sif /etc/hosts mode 0100400"),
             QStringLiteral("ea_set -f %1 /bin/ping security.capability").arg(capsFile),
             QStringLiteral("ea_set / security.selinux u:object_r:rootfs:s0"),
             QStringLiteral("ea_set /bin security.selinux u:object_r:system_file:s0"),
             QStringLiteral("ea_set /bin/mksh security.selinux u:object_r:shell_exec:s0"),
             QStringLiteral("ea_set /bin/sh security.selinux u:object_r:system_file:s0"),
             QStringLiteral("ea_set /etc/hosts user.note hello")},
            true);
    const QString out = ws.file(QStringLiteral("out"));
    ASSERT_EQ(extractImage(image, out), IMG_OK);
    // The symlink made by debugfs is the only link, and its owner 0 2000 comes from the sif
    // commands rather than from the running user.
    EXPECT_EQ(lines(readFile(out + QStringLiteral("/orv_link_list"))), QStringList{QStringLiteral("mksh bin/ sh 0 2000 41471")});

    QMap<QString, QString> config;
    // Each line is keyed by its first field, the path, so the checks below can look lines up by
    // name.
    for (const QString &line : lines(readFile(out + QStringLiteral("/orv_fs_config"))))
        config.insert(line.section(QLatin1Char(' '), 0, 0), line);
    // The root is listed as "/", and every other path has no leading slash.
    EXPECT_EQ(config.value(QStringLiteral("/")), QStringLiteral("/ 0 0 040755 0 u:object_r:rootfs:s0"));
    EXPECT_EQ(config.value(QStringLiteral("bin")), QStringLiteral("bin 0 2000 040755 0 u:object_r:system_file:s0"));
    EXPECT_EQ(config.value(QStringLiteral("bin/mksh")), QStringLiteral("bin/mksh 0 2000 100755 0 u:object_r:shell_exec:s0"));
    // A symlink gets its own mode and its own label, separate from its target's.
    EXPECT_EQ(config.value(QStringLiteral("bin/sh")), QStringLiteral("bin/sh 0 2000 120777 0 u:object_r:system_file:s0"));
    // The capability field is the 64-bit permitted mask in hex: (1 << 33) | (1 << 13) =
    // 0x200002000; files without a security.selinux label show "-", and user.note does not appear.
    EXPECT_EQ(config.value(QStringLiteral("bin/ping")), QStringLiteral("bin/ping 1000 3003 102750 200002000 -"));
    EXPECT_EQ(config.value(QStringLiteral("etc/hosts")), QStringLiteral("etc/hosts 70000 70001 100400 0 -"));
    // A space in a name is written as the octal escape \040; only fields from the fourth on are
    // compared, because uid and gid here are the running user's.
    EXPECT_EQ(config.value(QStringLiteral("app/a\\040b.apk")).section(QLatin1Char(' '), 3), QStringLiteral("100644 0 -"));
    EXPECT_EQ(config.size(), 10); // root, lost+found, app, app/a b.apk, bin (4 entries), etc, etc/hosts
}

TEST(ExtReader, UninitialisedExtentsReadAsZeros)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/keep"), "x");
    // Blocks full of 0xAA are freed by the debugfs rm below, so blocks that fallocate then hands
    // out may still hold 0xAA.
    writeFile(tree + QStringLiteral("/junk"), QByteArray(256 * 1024, '\xAA'));
    QFile pre(tree + QStringLiteral("/prealloc"));
    ASSERT_TRUE(pre.open(QIODevice::WriteOnly));
    // resize gives a 64 KiB file with no data written, so the extracted copy must be all zeros.
    pre.resize(64 * 1024);
    pre.close();
    const QString image = ws.file(QStringLiteral("fs.img"));
    ASSERT_EQ(makeExtImage(image, tree, {}), QString());
    // Fill the blocks fallocate is about to hand out with junk, so reading
    // them instead of zeros would show.
    debugfs(image, {QStringLiteral("rm /junk"), QStringLiteral("fallocate /prealloc 0 15")}, true);
    const QByteArray stat = debugfs(image, {QStringLiteral("ex /prealloc")});
    // Without an extent flagged Uninit, the test would not reach the unwritten-extent path at all.
    ASSERT_TRUE(stat.contains("Uninit")) << stat.toStdString();
    const QString out = ws.file(QStringLiteral("out"));
    ASSERT_EQ(extractImage(image, out), IMG_OK);
    // Reading the preallocated blocks' raw contents would give 0xAA bytes here instead of zeros.
    EXPECT_EQ(readFile(out + QStringLiteral("/prealloc")), QByteArray(64 * 1024, '\0'));
}

// An extent of 32,768 blocks, the longest an initialised extent can be
// (mke2fs writes at most 32,767, so the inode's extent is written by hand):
// every block of it is read, none taken for an unwritten extent.
TEST(ExtReader, TheLongestExtentIsReadWhole)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/long"), "x");
    const QString image = ws.file(QStringLiteral("fs.img"));
    Mke2fsOptions options;
    // 1024-byte blocks let the 32,768-block extent (32 MiB) fit in a 40 MiB image.
    options.blockSize = 1024;
    options.sizeKiB = 40 * 1024;
    // With metadata_csum off, the hand-written extent needs no inode checksum update.
    options.features = QStringLiteral("^metadata_csum,^has_journal");
    ASSERT_EQ(makeExtImage(image, tree, options), QString());

    constexpr qint64 kBlocks = 32768;
    constexpr qint64 kFirst = 4096; // far past the metadata of a fresh 40 MiB image
    // The size is set to 32,768 × 1024 = 33,554,432 bytes so the file covers every block of the
    // extent.
    debugfs(image, {QStringLiteral("sif /long size %1").arg(kBlocks * 1024)}, true);
    const QByteArray imap = debugfs(image, {QStringLiteral("imap /long")});
    const QRegularExpressionMatch where =
        QRegularExpression(QStringLiteral("located at block (\\d+), offset 0x([0-9a-f]+)")).match(QString::fromUtf8(imap));
    ASSERT_TRUE(where.hasMatch()) << imap.toStdString();
    // The inode's byte offset is its block times 1024 plus the hex offset debugfs prints, e.g.
    // block 300 and offset 0x100 give 307,456.
    const qint64 inodeAt = where.captured(1).toLongLong() * 1024 + where.captured(2).toLongLong(nullptr, 16);

    QByteArray bytes = readFile(image);
    // The extent header (magic, one entry of four, depth 0) and the extent.
    const QByteArray extents = le16(0xF30A) + le16(1) + le16(4) + le16(0) + le32(0) + le32(0) + le16(0x8000)
                               + le16(0) + le32(quint32(kFirst));
    // The inode's block area starts 40 bytes into the ext4 inode. The header's fields are magic,
    // entry count 1, capacity 4, depth 0 and generation 0; the extent's fields are logical block
    // 0, length 0x8000 (32,768) and physical start kFirst.
    bytes.replace(inodeAt + 40, extents.size(), extents);
    // A non-zero pattern makes blocks that were read back as zeros fail the comparison.
    const QByteArray content = patternBytes(int(kBlocks * 1024), 77);
    // The data goes at 4 MiB (block 4096) and ends at 36 MiB, inside the 40 MiB image.
    bytes.replace(kFirst * 1024, content.size(), content);
    ASSERT_TRUE(writeFile(image, bytes));

    const QString out = ws.file(QStringLiteral("out"));
    ASSERT_EQ(extractImage(image, out), IMG_OK) << readFile(ws.file(QStringLiteral("ext2explorelog.log"))).right(800).toStdString();
    const QByteArray got = readFile(out + QStringLiteral("/long"));
    // The size must be exactly 32 MiB: not one block short and no extra blocks.
    EXPECT_EQ(got.size(), content.size());
    EXPECT_TRUE(got == content) << "the extent's blocks, not zeros";
}

TEST(ExtReader, RunningTwiceAppendsLinksAgain)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/a"), "a");
    QFile::link(QStringLiteral("a"), tree + QStringLiteral("/b"));
    const QString image = ws.file(QStringLiteral("fs.img"));
    ASSERT_EQ(makeExtImage(image, tree, {}), QString());
    const QString out = ws.file(QStringLiteral("out"));
    ASSERT_EQ(extractImage(image, out), IMG_OK);
    // The second run goes into the tree the first one wrote.
    ASSERT_EQ(extractImage(image, out), IMG_OK);
    const QString line = QStringLiteral("a / b %1 %2 41471").arg(::getuid()).arg(::getgid());
    // Two identical lines show that orv_link_list gains a record per run instead of being
    // replaced.
    EXPECT_EQ(lines(readFile(out + QStringLiteral("/orv_link_list"))), (QStringList{line, line}));
    // Four lines: root, lost+found, a and b.
    EXPECT_EQ(lines(readFile(out + QStringLiteral("/orv_fs_config"))).size(), 4); // rewritten, not appended
}

// A sparse image (img2simg: raw, fill and don't-care chunks) is read in
// place: the same tree as from the raw image, holes kept, no raw image
// written; a damaged one is refused with the converter's words and leaves
// nothing.
TEST(ExtReader, SparseImagesAreReadInPlace)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeSampleTree(tree);
    QByteArray pattern;
    // 3072 rounds of 4 bytes make 12,288 bytes, three 4096-byte blocks of one repeated word.
    for (int i = 0; i < 3 * 4096 / 4; ++i)
        pattern += "abcd"; // blocks of one repeated word: fill chunks
    writeFile(tree + QStringLiteral("/pattern.bin"), pattern);
    // Five all-zero 4096-byte blocks.
    writeFile(tree + QStringLiteral("/zeros.bin"), QByteArray(5 * 4096, '\0'));
    for (const Mke2fsOptions &options :
         {Mke2fsOptions{}, Mke2fsOptions{1024, 128, QStringLiteral("^64bit"), QStringLiteral("ext4"), 16384}}) {
        SCOPED_TRACE(options.blockSize);
        const QString raw = ws.file(QStringLiteral("fs.raw"));
        const QString simg = ws.file(QStringLiteral("fs.simg"));
        // Both files are removed so each layout's conversion starts from nothing.
        QFile::remove(raw);
        QFile::remove(simg);
        ASSERT_EQ(makeExtImage(raw, tree, options), QString());
        ASSERT_TRUE(runTool(QStringLiteral("img2simg"), {raw, simg}).ok());
        const QString out = ws.file(QStringLiteral("out"));
        QDir(out).removeRecursively();
        ExtractLog::open();
        ExtImageReader reader;
        // extractSparse reads the img2simg output directly, with no raw image passed in.
        EXPECT_EQ(reader.extractSparse(local(simg), local(out)), IMG_OK);
        ExtractLog::close();
        // imageLength() reports the size of the expanded raw image, which must equal the fs.raw
        // that img2simg started from.
        EXPECT_EQ(reader.imageLength(), std::uint64_t(QFileInfo(raw).size()));
        EXPECT_EQ(diffExtracted(tree, out), QString());
        EXPECT_EQ(lines(readFile(out + QStringLiteral("/orv_link_list"))), sampleLinkLines());
        EXPECT_LT(allocatedBytes(out + QStringLiteral("/sparse.bin")), 64 * 1024);
        // Of the files in the workspace, the only one whose name contains "raw" is the fs.raw made
        // here, so no expanded copy was left beside the sparse file.
        EXPECT_EQ(QStringList(QDir(ws.path()).entryList(QDir::Files)).filter(QStringLiteral("raw")),
                  QStringList{QStringLiteral("fs.raw")});
    }

    // Damaged sparse images: a wrong CRC, a chunk cut short.
    const QByteArray raw = readFile(ws.file(QStringLiteral("fs.raw")));
    // One builder gets the whole raw image and a CRC that does not match it; the other is cut by
    // 4096 bytes so its last chunk ends early.
    SparseBuilder crc;
    crc.raw(raw);
    crc.crc(0x12345678);
    SparseBuilder cut;
    cut.raw(raw);
    QByteArray cutImage = cut.image();
    cutImage.chop(4096);
    // Each case gives the bytes, the expected status and the start of sparseError(); the plain raw
    // image stands for a file that is not sparse at all.
    const struct
    {
        QByteArray bytes;
        int expected;
        const char *said;
    } bad[] = {{crc.image(), IMG_E_DAMAGED, "CRC mismatch at chunk 1"},
               {cutImage, IMG_E_TRUNCATED, "sparse image cut short"},
               {raw, IMG_E_FORMAT, "not a sparse image: bad magic 0x"}};
    for (const auto &b : bad) {
        SCOPED_TRACE(b.said);
        const QString image = ws.file(QStringLiteral("bad.simg"));
        writeFile(image, b.bytes);
        const QString out = ws.file(QStringLiteral("badout"));
        ExtImageReader reader;
        // A new reader per case keeps one case's sparseError() from carrying into the next.
        EXPECT_EQ(reader.extractSparse(local(image), local(out)), b.expected);
        EXPECT_TRUE(QString::fromStdString(reader.sparseError()).startsWith(QLatin1String(b.said)))
            << reader.sparseError();
        // A refused image must leave no output folder behind.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// A tree is put in place whole: an extraction that fails part way (here: a
// 2 MiB file named 25 times, which asks for more than the image's work
// budget) leaves the previous tree as it was and no staging folder beside it;
// one that succeeds into an existing tree merges into it.
TEST(ExtReader, AFailedExtractionLeavesThePreviousTreeUntouched)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    // 2 << 20 is 2 MiB of 'b'.
    writeFile(tree + QStringLiteral("/big"), QByteArray(2 << 20, 'b'));
    writeFile(tree + QStringLiteral("/small"), "new");
    const QString image = ws.file(QStringLiteral("greedy.img"));
    ASSERT_EQ(makeExtImage(image, tree, {}), QString());
    QStringList names;
    // With these 24 hard links, /big has 25 names, 50 MiB of file data to write in all.
    for (int i = 0; i < 24; ++i)
        names << QStringLiteral("ln /big /big%1").arg(i);
    debugfs(image, names, true);

    const QString box = ws.file(QStringLiteral("box"));
    const QString out = box + QStringLiteral("/out");
    // An earlier tree already in place: a file that the image would replace and a folder the image
    // does not have.
    writeFile(out + QStringLiteral("/small"), "old");
    writeFile(out + QStringLiteral("/kept/file"), "kept");
    // Every path under box is recorded before the run so that anything added, removed or renamed
    // would show.
    const QStringList before = allEntries(box);
    EXPECT_EQ(extractImage(image, out), IMG_E_DAMAGED);
    // Equal listings also mean no staging folder was left next to out.
    EXPECT_EQ(allEntries(box), before);
    EXPECT_EQ(readFile(out + QStringLiteral("/small")), QByteArray("old"));

    // Into a fresh folder the good image appears whole; into the old tree it
    // is merged (same names replaced, other entries kept).
    const QString good = ws.file(QStringLiteral("good.img"));
    // Without /big, the second image holds only small and is extracted to completion.
    QFile::remove(tree + QStringLiteral("/big"));
    ASSERT_EQ(makeExtImage(good, tree, {}), QString());
    EXPECT_EQ(extractImage(good, box + QStringLiteral("/fresh")), IMG_OK);
    EXPECT_EQ(readFile(box + QStringLiteral("/fresh/small")), QByteArray("new"));
    // Extracting into the old tree replaces small and keeps kept/file, which the image does not
    // contain.
    EXPECT_EQ(extractImage(good, out), IMG_OK);
    EXPECT_EQ(readFile(out + QStringLiteral("/small")), QByteArray("new"));
    EXPECT_EQ(readFile(out + QStringLiteral("/kept/file")), QByteArray("kept"));
    // A success must not leave any ".iwtmp-" staging entries under box.
    for (const QString &entry : allEntries(box))
        EXPECT_FALSE(entry.contains(QStringLiteral(".iwtmp-"))) << entry.toStdString();
}

TEST(ExtReader, CraftedImagesStayInsideTheDestination)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/first"), "1");
    writeFile(tree + QStringLiteral("/d1/d2/inner"), "inner");
    writeFile(tree + QStringLiteral("/qq"), "the file whose entry is damaged");
    writeFile(tree + QStringLiteral("/zz"), "zz");
    writeFile(tree + QStringLiteral("/big"), QByteArray(20000, 'b'));
    const QString clean = ws.file(QStringLiteral("clean.img"));
    ASSERT_EQ(makeExtImage(clean, tree, {}), QString());

    struct Case
    {
        const char *name;
        // damage edits the copied image in place and returns false when it cannot, which stops the
        // case.
        std::function<bool(const QString &image)> damage;
        // -100 means the status is not checked, and a null logged means the log is not checked;
        // only the final containment check applies to every case.
        int expected;
        const char *logged;
    };
    // A directory record: inode (4), record length (2), name length (1), type (1), name.
    const Case cases[] = {
        {"bad superblock magic",
         [](const QString &img) {
             QByteArray b = readFile(img);
             // The ext2 superblock starts at byte 1024 and its magic at offset 56 inside it;
             // zeroing the first magic byte makes the image unrecognised.
             b[1024 + 56] = 0;
             return writeFile(img, b);
         },
         IMG_E_FORMAT, "Bad Super Block. The drive  is not ext2 formatted.\nNo valid Ext2 Partitions found"},
        {"partition table marker",
         [](const QString &img) {
             QByteArray b = readFile(img);
             // This boot-record marker makes byte 0 look like a partition table whose entries are
             // all zero, so no partition is found.
             b[510] = char(0x55);
             b[511] = char(0xAA);
             return writeFile(img, b);
         },
         IMG_E_FORMAT, "No valid Ext2 Partitions found in the disk image.\n"},
        {"name with a slash",
         [](const QString &img) { return patchUnique(img, QByteArray("\x02\x01qq", 4), QByteArray("\x02\x01q/", 4)); },
         IMG_PARTIAL, "unsafe name"},
        {"name ..",
         [](const QString &img) { return patchUnique(img, QByteArray("\x02\x01qq", 4), QByteArray("\x02\x02..", 4)); },
         IMG_PARTIAL, "unsafe name"},
        {"name with NUL",
         [](const QString &img) { return patchUnique(img, QByteArray("\x02\x01qq", 4), QByteArray("\x02\x01q\0", 4)); },
         IMG_PARTIAL, "unsafe name"},
        {"name longer than its record",
         [](const QString &img) {
             // The root's "." record (inode 2, record length 12, name length
             // 1, a folder) is unique; a name of 5 does not fit 12 - 8 bytes.
             return patchUnique(img, QByteArray("\x02\0\0\0\x0c\0\x01\x02.\0\0\0", 12),
                                QByteArray("\x02\0\0\0\x0c\0\x05\x02.\0\0\0", 12));
         },
         -100, "record length 12 at offset 0 is not valid"},
        {"record length 0",
         [](const QString &img) {
             QByteArray b = readFile(img);
             // This pattern matches the record of qq: name length 2, type 1 (regular file), then
             // the name; the record length is the two bytes just before it.
             const int at = b.indexOf(QByteArray("\x02\x01qq", 4));
             if (at < 0)
                 return false;
             // Both bytes of qq's record length are set to 0.
             b[at - 2] = 0;
             b[at - 1] = 0;
             return writeFile(img, b);
         },
         IMG_PARTIAL, "record length 0"},
        {"directory loop",
         [](const QString &img) {
             // A hard link to /d1 inside /d1/d2 makes the folder contain itself.
             debugfs(img, {QStringLiteral("link /d1 /d1/d2/loop")}, true);
             return true;
         },
         IMG_PARTIAL, "folder loop"},
        {"huge size field",
         [](const QString &img) {
             // The largest signed 64-bit size is far beyond what /big's 20,000 bytes of blocks can
             // map.
             debugfs(img, {QStringLiteral("sif /big size 0x7fffffffffffffff")}, true);
             return true;
         },
         IMG_PARTIAL, "more than its block map can hold"},
        {"block count past the image",
         [](const QString &img) {
             // Adding 2^32 to the block count claims far more block groups than the image has room
             // for.
             QByteArray b = readFile(img);
             b[1024 + 0x150] = 1; // the high half of the block count (64bit)
             return writeFile(img, b);
         },
         IMG_E_FORMAT, "block groups do not fit"},
        {"image cut short",
         [](const QString &img) {
             QFile f(img);
             // A third of the image is kept, so metadata and data near the end are missing.
             return f.resize(f.size() / 3);
         },
         -100, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString image = ws.file(QStringLiteral("crafted.img"));
        QFile::remove(image);
        // Each case starts from a fresh copy of the clean image, so one case's damage never
        // carries into the next.
        ASSERT_TRUE(QFile::copy(clean, image));
        ASSERT_TRUE(c.damage(image));
        const QString box = ws.file(QStringLiteral("box"));
        QDir(box).removeRecursively();
        // The destination is two folders deep, so a write that escaped upward would show as an
        // entry outside a/b/out.
        const QString out = box + QStringLiteral("/a/b/out");
        const int status = extractImage(image, out);
        if (c.expected != -100) {
            EXPECT_EQ(status, c.expected);
        }
        const QByteArray log = readFile(ws.file(QStringLiteral("ext2explorelog.log")));
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.right(1500).toStdString();
        }
        for (const QString &entry : allEntries(box))
            EXPECT_TRUE(entry == QStringLiteral("a") || entry == QStringLiteral("a/b") || entry.startsWith(QStringLiteral("a/b/out")))
                << entry.toStdString();
    }
}

TEST(ExtReader, PartitionTablesAreWalkedNotExtracted)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/f"), "f");
    const QString fs = ws.file(QStringLiteral("fs.img"));
    Mke2fsOptions small;
    small.sizeKiB = 1024;
    // A 1 MiB filesystem, so fsSectors is 2048.
    ASSERT_EQ(makeExtImage(fs, tree, small), QString());
    const QByteArray fsBytes = readFile(fs);

    // Disk: MBR; sector 2048 an ext4 partition; then an LVM physical volume;
    // then an extended partition whose second boot record points back to the first.
    const quint32 fsStart = 2048, fsSectors = quint32(fsBytes.size() / 512);
    const quint32 pvStart = fsStart + fsSectors, pvSectors = 2048;
    // The extended partition holds its boot record, a 2048-sector gap, then a logical copy of the
    // filesystem.
    const quint32 extStart = pvStart + pvSectors, extSectors = 2048 + fsSectors;
    QByteArray disk(int(extStart + extSectors) * 512, '\0');
    // A 16-byte table entry: type at +4, first sector at +8, sector count at +12, both
    // little-endian.
    auto entry = [&](int at, quint8 type, quint32 start, quint32 count) {
        disk[at + 4] = char(type);
        disk.replace(at + 8, 4, le32(start));
        disk.replace(at + 12, 4, le32(count));
    };
    // Type 0x83 is a Linux partition, 0x8E an LVM volume and 0x05 an extended partition.
    entry(446, 0x83, fsStart, fsSectors);
    entry(446 + 16, 0x8E, pvStart, pvSectors);
    entry(446 + 32, 0x05, extStart, extSectors);
    disk[510] = char(0x55);
    disk[511] = char(0xAA);
    disk.replace(int(fsStart) * 512, fsBytes.size(), fsBytes);
    // The extended boot record: a logical ext4 partition 2048 sectors after
    // it, and a "next" record pointing back at itself.
    const int ebr = int(extStart) * 512;
    // In an extended boot record, start sectors count from the extended partition's start, so the
    // logical filesystem begins 2048 sectors after it.
    entry(ebr + 446, 0x83, 2048, fsSectors);
    // A "next" entry at offset 0 names this same record again; walking it must end instead of
    // looping.
    entry(ebr + 462, 0x05, 0, 1);
    disk[ebr + 510] = char(0x55);
    disk[ebr + 511] = char(0xAA);
    disk.replace(int(extStart + 2048) * 512, fsBytes.size(), fsBytes);
    // LVM2 label in sector 1, metadata area at 4096 with its text at 4096 + 512.
    const int pv = int(pvStart) * 512;
    const QByteArray uuid = "abcdefghijklmnopqrstuvwxyz012345";
    // Label header fields: sector number 1, CRC 0 and header offset 32, then the type "LVM2 001".
    // The PV header that follows holds the 32-byte uuid and an 8-byte device size.
    QByteArray label = "LABELONE" + le32(1) + le32(0) + le32(0) + le32(32) + QByteArray("LVM2 001") + uuid
                       + le32(0) + le32(0) /* device size */;
    // Each area list ends with a 16-byte zero entry.
    label += le32(1 << 20) + le32(0) + le32(0) + le32(0); // one data area
    label += QByteArray(16, '\0');
    label += le32(4096) + le32(0) + le32(65536) + le32(0); // one metadata area
    label += QByteArray(16, '\0');
    // The label is written to sector 1 of the physical volume.
    disk.replace(pv + 512, label.size(), label);
    const QByteArray text = "vg0 {\nid = \"x\"\nseqno = 3\nextent_size = 8192\n"
                            "physical_volumes {\npv0 {\nid = \"y\"\ndev_size = 1048576\npe_start = 2048\npe_count = 127\n}\n}\n"
                            "logical_volumes {\nroot {\nflags = []\nsegment_count = 1\n"
                            "segment1 {\nstart_extent = 0\nextent_count = 100\ntype = \"striped\"\nstripes = [\n\"pv0\", 0\n]\n}\n}\n}\n}\n"
                            "# Generated\ncontents = \"Text Format Volume Group\"\n";
    // The metadata header is followed by its fields: version 1, area start 4096, area size 65536,
    // and one raw location at offset 512 with the text's length, then a zero terminator.
    QByteArray mda = le32(0) + QByteArray(" LVM2 x[5A%r0N*>") + le32(1) + le32(4096) + le32(0) + le32(65536) + le32(0)
                     + le32(512) + le32(0) + le32(quint32(text.size())) + le32(0) + le32(0) + le32(0);
    disk.replace(pv + 4096, mda.size(), mda);
    disk.replace(pv + 4096 + 512, text.size(), text);
    const QString image = ws.file(QStringLiteral("disk.img"));
    ASSERT_TRUE(writeFile(image, disk));

    ExtImageReader reader;
    const QString out = ws.file(QStringLiteral("out"));
    // A partition table is only walked and reported: the status is IMG_E_FORMAT and out is never
    // created.
    EXPECT_EQ(extractImage(image, out, &reader), IMG_E_FORMAT);
    EXPECT_FALSE(QFileInfo::exists(out));
    const std::vector<std::string> names = reader.volumeNames();
    // Logical partitions are numbered from 5, so the partition found through the extended boot
    // record is sdb5; the LVM volume is not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"/dev/sdb1", "/dev/sdb5"}));
    ASSERT_EQ(reader.volumeGroups().size(), 1u);
    const LvmVolumeGroup &vg = reader.volumeGroups().front();
    EXPECT_EQ(vg.name, "vg0");
    EXPECT_EQ(vg.pvUuid, uuid.toStdString());
    ASSERT_EQ(vg.physicalVolumes.size(), 1u);
    // The physical volume's pe_count 127 comes from the metadata text.
    EXPECT_EQ(vg.physicalVolumes[0].peCount, 127u);
    ASSERT_EQ(vg.logicalVolumes.size(), 1u);
    ASSERT_EQ(vg.logicalVolumes[0].segments.size(), 1u);
    EXPECT_EQ(vg.logicalVolumes[0].segments[0].stripes, (std::vector<std::string>{"pv0"}));
    const QByteArray log = readFile(ws.file(QStringLiteral("ext2explorelog.log")));
    for (const char *expected :
         {"index 0 ID 83 size ", "Linux Partition found on disk 1 partition 0\n",
          "LVM Physical Volume found disk 1 partition 1\n", "PV Metadata: LVM2 001 UUID=abcdefghijklmnopqrstuvwxyz012345",
          "Volgroup found seq 3, extent_size 8192\n", "Physical Volume found. start 2048, count 127, size 1048576\n",
          "Segment found. start 0, count 100\n", "Logical Volume found. Name root, segments 1\n", "Volgroup added \n",
          "Linux Partition found on disk 1 partition 4\n"}) {
        EXPECT_TRUE(log.contains(expected)) << expected << "\n" << log.toStdString();
    }
    // Since nothing is extracted, the last log line says that no ext2 partition was found.
    EXPECT_TRUE(log.endsWith("No valid Ext2 Partitions found in the disk image.\n"));
}

TEST(ExtReader, MissingArgumentsAndFiles)
{
    TempWorkspace ws;
    ExtractLog::open();
    ExtImageReader reader;
    // An empty source path is refused before any file is opened.
    EXPECT_EQ(reader.extract("", "x"), IMG_E_ARGUMENT);
    EXPECT_EQ(reader.extract(local(ws.file(QStringLiteral("none.img"))), local(ws.file(QStringLiteral("out")))),
              IMG_E_READ);
    // Five bytes is less than the boot record, so reading it fails with IMG_E_FORMAT.
    writeFile(ws.file(QStringLiteral("tiny.img")), "short");
    EXPECT_EQ(reader.extract(local(ws.file(QStringLiteral("tiny.img"))), local(ws.file(QStringLiteral("out")))),
              IMG_E_FORMAT);
    ExtractLog::close();
    const QByteArray log = readFile(ws.file(QStringLiteral("ext2explorelog.log")));
    // All three calls share the one log opened above; the argument error is its first line.
    EXPECT_TRUE(log.startsWith("source file name or destination dir is NULL\n"));
    EXPECT_TRUE(log.contains("Error Reading the MBR on " + QFile::encodeName(ws.file(QStringLiteral("tiny.img")))));
}

TEST(ExtReader, CommandLineConvertsAndExtracts)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeSampleTree(tree);
    const QString raw = ws.file(QStringLiteral("fs.raw"));
    ASSERT_EQ(makeExtImage(raw, tree, {}), QString());
    const QString simg = ws.file(QStringLiteral("fs.simg"));
    ASSERT_TRUE(runTool(QStringLiteral("img2simg"), {raw, simg}).ok());
    // --workdir is the workspace, and the log is expected there once the run ends.
    const QString workdir = QStringLiteral("--workdir=") + ws.path();

    const QString back = ws.file(QStringLiteral("back.raw"));
    ProcessResult r = runTool(QStringLiteral("imagewright-cli"), {workdir, QStringLiteral("sparse2raw"), simg, back});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // sparse2raw must give back the raw image byte for byte.
    EXPECT_EQ(readFile(back), readFile(raw));
    const QString out = ws.file(QStringLiteral("out"));
    r = runTool(QStringLiteral("imagewright-cli"), {workdir, QStringLiteral("ext-extract"), back, out});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(diffExtracted(tree, out), QString());
    EXPECT_TRUE(QFileInfo::exists(ws.file(QStringLiteral("ext2explorelog.log"))));

    // A raw image is not a sparse one, and a sparse one is not a filesystem.
    r = runTool(QStringLiteral("imagewright-cli"), {workdir, QStringLiteral("sparse2raw"), raw, ws.file(QStringLiteral("x"))});
    // Exit code 1 with the converter's message marks an input of the wrong kind.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("image Convert to ext4 form failed!"));
    r = runTool(QStringLiteral("imagewright-cli"), {workdir, QStringLiteral("ext-extract"), simg, ws.file(QStringLiteral("y"))});
    EXPECT_EQ(r.exitCode, 1);
    r = runTool(QStringLiteral("imagewright-cli"), {workdir, QStringLiteral("ext-extract"), raw});
    // Exit code 2: ext-extract was given no destination.
    EXPECT_EQ(r.exitCode, 2);
}
