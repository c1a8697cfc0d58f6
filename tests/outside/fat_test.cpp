// libmkfatimg through the program's loader: real FAT images checked with
// dosfstools and mtools, and extracted back.

#include "pipeline/outsidelibs.h"

#include "core/process.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Environment for the mtools runs: LC_ALL makes their output UTF-8 under the C locale,
// MTOOLS_SKIP_CHECK lets them accept an image whose geometry fails their sanity check, and
// MTOOLSRC set to /dev/null keeps any user configuration out of the results.
ProcessOptions mtoolsEnv()
{
    ProcessOptions o;
    o.environment.insert("LC_ALL", "C.UTF-8");
    o.environment.insert("MTOOLS_SKIP_CHECK", "1");
    o.environment.insert("MTOOLSRC", "/dev/null");
    return o;
}

// The media folder of a device, with what tends to go wrong.
void fillMediaFolder(const QString &root)
{
    // At 200000 bytes this track spans several clusters, and its long name with spaces and mixed
    // case needs long-name entries. The lines after it each test one more case of the image
    // writer: names in Cyrillic, accented Latin and CJK, dot files (which must become hidden),
    // empty files, an upper-case short name, a lower-case one and a folder with nothing in it.
    writeFile(root + "/Music/Album One/01 - A rather long track title.mp3", QByteArray(200000, 'm'));
    writeFile(root + QString::fromUtf8("/Фото/Ünïcödé_目录/café naïve.jpg"), "jpeg bytes");
    writeFile(root + "/.hidden", "secret");
    writeFile(root + "/Movies/.thumbnails/.nomedia", "");
    writeFile(root + "/empty.bin", "");
    writeFile(root + "/README.TXT", "upper");
    writeFile(root + "/lower.txt", "lower");
    QDir().mkpath(root + "/Empty Folder");
}

} // namespace

TEST(FatImage, FolderMakesACheckedFat32ImageThatExtractsBackIdentical)
{
    ASSERT_TOOL(fsck, "fsck.fat");
    ASSERT_TOOL(mlabel, "mlabel");
    ASSERT_TOOL(mattrib, "mattrib");
    ASSERT_TOOL(diff, "diff");
    QTemporaryDir dir;
    const QString src = dir.filePath("media");
    fillMediaFolder(src);
    const QString image = dir.filePath("media.PARTITION");
    qint64 size = 0;
    QString why;
    ASSERT_EQ(makeFatImage(src, "64m", image, "MediaDisk", &size, &why), 0) << why.toStdString();
    // The size "64m" is read in mebibytes, 64 × 1024 × 1024 = 67108864 bytes. That number comes
    // back through the size pointer and must equal the length of the file on disk.
    EXPECT_EQ(size, 64 * 1024 * 1024);
    EXPECT_EQ(QFileInfo(image).size(), size);
    // No hidden ".iwtmp-" file may be left beside the image once it is made.
    EXPECT_TRUE(QDir(dir.path()).entryList({".iwtmp-*"}, QDir::Files | QDir::Hidden).isEmpty());

    // With -n, fsck.fat only checks the image and changes nothing. On failure both of its outputs
    // are printed.
    const ProcessResult check = runProcess(fsck, {"-n", image});
    EXPECT_TRUE(check.ok()) << check.output.toStdString() << check.errorOutput.toStdString();
    // A FAT32 boot sector keeps its eight-byte type label at offset 82, padded with spaces, so
    // this shows the 64 MiB image was made as FAT32.
    EXPECT_EQ(readFile(image).mid(82, 8), QByteArray("FAT32   "));
    const ProcessResult label = runProcess(mlabel, {"-s", "-i", image, "::"}, mtoolsEnv());
    EXPECT_TRUE(label.output.contains("MediaDisk")) << label.output.toStdString();
    // mattrib prints one line per named file, in argument order, with the attribute letters in the
    // first eight characters. An H there is the hidden attribute, expected only for the dot file.
    const ProcessResult attrs = runProcess(mattrib, {"-i", image, "::/.hidden", "::/lower.txt"}, mtoolsEnv());
    const QList<QByteArray> lines = attrs.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << attrs.output.toStdString();
    EXPECT_TRUE(lines[0].left(8).contains('H')) << "dot files are hidden: " << lines[0].toStdString();
    EXPECT_FALSE(lines[1].left(8).contains('H')) << lines[1].toStdString();

    const QString out = dir.filePath("extracted");
    ASSERT_EQ(extractFatImage(image, out, &why), 0) << why.toStdString();
    // diff -r exits 0 only when both trees hold the same names with the same bytes. That covers
    // the long, Unicode, dot and empty files together.
    const ProcessResult same = runProcess(diff, {"-r", src, out});
    EXPECT_TRUE(same.ok()) << same.output.toStdString();
    EXPECT_TRUE(QFileInfo(out + "/Empty Folder").isDir());
    // No ".fatextract-" work entry may remain in the output folder after a successful extraction.
    EXPECT_EQ(QDir(out).entryList({".fatextract-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
}

TEST(FatImage, SmallImagesSizesAndFailures)
{
    ASSERT_TOOL(fsck, "fsck.fat");
    QTemporaryDir dir;
    writeFile(dir.filePath("small/a.txt"), "a");
    const QString image = dir.filePath("small.img");

    // Too small for FAT32: the FAT size that fits; the letter m is optional.
    ASSERT_EQ(makeFatImage(dir.filePath("small"), "8", image, "", nullptr), 0);
    // "8" without the letter still means mebibytes: 8 × 1024 × 1024 = 8388608 bytes.
    EXPECT_EQ(QFileInfo(image).size(), 8 * 1024 * 1024);
    EXPECT_TRUE(runProcess(fsck, {"-n", image}).ok());

    // Bad sizes and content that does not fit fail and keep the old image.
    const QByteArray before = readFile(image);
    QString why;
    // An empty size, zero, letters, a negative number and a fraction are each refused. These calls
    // pass no size or reason pointer.
    for (const char *bad : {"", "0m", "abc", "-5m", "1.5m"})
        EXPECT_NE(makeFatImage(dir.filePath("small"), bad, image, "X"), 0) << bad;
    // 3 MiB of content cannot fit in a 2 MiB image, so the call fails with a reason. The 8 MiB
    // image made before stays byte for byte.
    writeFile(dir.filePath("big/big.bin"), QByteArray(3 * 1024 * 1024, 'b'));
    EXPECT_NE(makeFatImage(dir.filePath("big"), "2m", image, "X", nullptr, &why), 0);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(readFile(image), before);
    EXPECT_TRUE(QDir(dir.path()).entryList({".iwtmp-*"}, QDir::Files | QDir::Hidden).isEmpty());

    // A missing folder makes an empty file system, which extracts to nothing.
    ASSERT_EQ(makeFatImage(dir.filePath("none"), "40m", image, "EMPTY"), 0);
    ASSERT_EQ(extractFatImage(image, dir.filePath("none-out")), 0);
    EXPECT_TRUE(QDir(dir.filePath("none-out")).isEmpty());

    // Not a FAT image: nothing is written into the folder.
    writeFile(dir.filePath("garbage.img"), QByteArray(100000, 'g'));
    writeFile(dir.filePath("keep/old.txt"), "old");
    EXPECT_NE(extractFatImage(dir.filePath("garbage.img"), dir.filePath("keep"), &why), 0);
    EXPECT_EQ(QDir(dir.filePath("keep")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"old.txt"});
}

TEST(FatImage, ExtractionReplacesFilesAndLinksWithoutFollowingThem)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("src/a.txt"), "new a");
    writeFile(dir.filePath("src/sub/b.txt"), "new b");
    const QString image = dir.filePath("f.img");
    ASSERT_EQ(makeFatImage(dir.filePath("src"), "40m", image, "L"), 0);

    const QString out = dir.filePath("out");
    writeFile(dir.filePath("outside/victim"), "keep me");
    writeFile(out + "/a.txt", "old a");
    writeFile(out + "/sub/other.txt", "stays");
    QDir().mkpath(out);
    // sub2 becomes a link to a folder outside out, and b-link.txt a link to a file there. The
    // repacked image then holds a real folder and a real file under those same two names.
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), out + "/sub2"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/victim"), out + "/b-link.txt"));
    writeFile(dir.filePath("src/sub2/victim"), "overwritten?");
    writeFile(dir.filePath("src/b-link.txt"), "replaced link");
    ASSERT_EQ(makeFatImage(dir.filePath("src"), "40m", image, "L"), 0);
    ASSERT_EQ(extractFatImage(image, out), 0);

    EXPECT_EQ(readFile(out + "/a.txt"), QByteArray("new a"));
    EXPECT_EQ(readFile(out + "/sub/b.txt"), QByteArray("new b"));
    // a.txt is replaced, while sub/other.txt, which the image does not hold, is left in place
    // beside the new sub/b.txt.
    EXPECT_EQ(readFile(out + "/sub/other.txt"), QByteArray("stays")) << "folders are merged";
    // The extraction puts a real folder and a real file where the links were, so the linked file
    // outside keeps its bytes.
    EXPECT_EQ(readFile(dir.filePath("outside/victim")), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(out + "/sub2").isSymLink());
    EXPECT_FALSE(QFileInfo(out + "/b-link.txt").isSymLink());
    EXPECT_EQ(readFile(out + "/b-link.txt"), QByteArray("replaced link"));
}
