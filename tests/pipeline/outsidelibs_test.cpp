// The pipeline's calls of the outside image libraries, with their run-log
// lines, in a workspace of their own.

#include "pipeline/outsidelibs.h"

#include "core/runlog.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Returns the whole run log so far. The checks look for substrings, so lines from earlier steps
// are still present.
QByteArray runLog() { return readFile(RunLog::instance().fileName()); }

const QByteArray kList = "[LIST_NORMAL]\r\n"
                         "file=\"boot.PARTITION\" main_type=\"PARTITION\" sub_type=\"boot\"\r\n"
                         "file=\"DDR.USB\" main_type=\"USB\" sub_type=\"DDR\"\r\n";

// Fills tmp/level1 with both files kList names and with kList itself as image.cfg.
void writeLevel1()
{
    writeFile("tmp/level1/boot.PARTITION", QByteArray(10000, 'k'));
    writeFile("tmp/level1/DDR.USB", "ddr");
    writeFile("tmp/level1/image.cfg", kList);
}

} // namespace

TEST(OutsideLibraryCalls, PackageUnpackAndPackWithTheirLogLines)
{
    TempWorkspace ws;
    writeLevel1();
    const QString pkg = ws.file("out/new.img");
    QDir().mkpath(ws.file("out"));
    QString detail;
    // packFirstLevel takes the list path and the package path. A successful pack logs a line that
    // names the checked package.
    ASSERT_TRUE(packFirstLevel("./tmp/level1/image.cfg", pkg, &detail)) << detail.toStdString();
    EXPECT_TRUE(runLog().contains(QStringLiteral("Check %1 image").arg(pkg).toUtf8()));

    // Deleting tmp first means the files read after the unpack can only have come from the
    // package.
    QDir("tmp").removeRecursively();
    ASSERT_TRUE(unpackFirstLevel(pkg, &detail)) << detail.toStdString();
    EXPECT_TRUE(runLog().contains(QStringLiteral("Unpack first level of %1 success").arg(pkg).toUtf8()));
    // The list and the 10000-byte partition come back byte for byte.
    EXPECT_EQ(readFile("tmp/level1/image.cfg"), kList);
    EXPECT_EQ(readFile("tmp/level1/boot.PARTITION"), QByteArray(10000, 'k'));

    // A missing listed file: the return value is logged and the file named.
    QFile::remove("tmp/level1/DDR.USB");
    // With a listed file missing, the pack fails. The library's return value, -11, is written to
    // the log, and the detail names the missing file.
    EXPECT_FALSE(packFirstLevel("./tmp/level1/image.cfg", pkg, &detail));
    EXPECT_TRUE(runLog().contains("Fail to image_pack,return: -11"));
    EXPECT_TRUE(detail.contains("DDR.USB")) << detail.toStdString();

    // A package that does not open, and one whose data is damaged.
    EXPECT_FALSE(unpackFirstLevel(ws.file("none.img")));
    EXPECT_TRUE(runLog().contains(QStringLiteral("Open %1 failed!").arg(ws.file("none.img")).toUtf8()));
    QByteArray bytes = readFile(pkg);
    // Flips the lowest bit of the last byte. The unpack then fails, and its detail mentions the
    // checksum.
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
    writeFile(pkg, bytes);
    EXPECT_FALSE(unpackFirstLevel(pkg, &detail));
    EXPECT_TRUE(runLog().contains("Fail to image_unpack"));
    EXPECT_TRUE(detail.contains("checksum")) << detail.toStdString();
}

// Packs tmp/level2/logo_res and returns 0 on success. The files are then deleted and the folder
// recreated empty, so the unpack must restore both of them.
TEST(OutsideLibraryCalls, LogoImageBothWays)
{
    TempWorkspace ws;
    writeFile("tmp/level2/logo_res/poweron", "BM power");
    writeFile("tmp/level2/logo_res/bootup", "BM boot");
    QDir().mkpath("tmp/level1");
    QString detail;
    ASSERT_EQ(packLogoImage(&detail), 0) << detail.toStdString();
    QDir("tmp/level2/logo_res").removeRecursively();
    QDir().mkpath("tmp/level2/logo_res");
    ASSERT_EQ(unpackLogoImage(), 0);
    EXPECT_EQ(readFile("tmp/level2/logo_res/poweron"), QByteArray("BM power"));
    EXPECT_EQ(readFile("tmp/level2/logo_res/bootup"), QByteArray("BM boot"));

    // Junk in tmp/level1/logo.PARTITION makes the unpack return nonzero, log its failure and fill
    // the detail.
    writeFile("tmp/level1/logo.PARTITION", "not a logo image");
    EXPECT_NE(unpackLogoImage(&detail), 0);
    EXPECT_TRUE(runLog().contains("unpack logo.partition failed!"));
    EXPECT_FALSE(detail.isEmpty());
    // A subfolder inside logo_res makes the pack fail with its own log line.
    QDir().mkpath("tmp/level2/logo_res/folder");
    EXPECT_NE(packLogoImage(), 0);
    EXPECT_TRUE(runLog().contains("Failed to pack logo.partition!"));
}

// makeMediaImage takes a size in MiB and a disk name. The partition it writes is exactly that
// size: 51 * 1024 * 1024 = 53477376 bytes, both in the log and on disk.
TEST(OutsideLibraryCalls, MediaImageBothWaysKeepsTheCurrentDirectory)
{
    TempWorkspace ws;
    const QString cwd = QDir::currentPath();
    writeFile("tmp/level2/media/Music/song.mp3", QByteArray(5000, 's'));
    // A non-ASCII path checks that names survive the pack and the unpack.
    writeFile(QString::fromUtf8("tmp/level2/media/Bilder/Grüße.txt"), "hallo");
    QDir().mkpath("tmp/level1");
    QString detail;
    ASSERT_TRUE(makeMediaImage(51, "MEDIA", &detail)) << detail.toStdString();
    EXPECT_EQ(QDir::currentPath(), cwd);
    const QByteArray log = runLog();
    EXPECT_TRUE(log.contains("Pack media.img size: 51m"));
    EXPECT_TRUE(log.contains("Pack Disk name MEDIA"));
    EXPECT_TRUE(log.contains("media.partition size, " + QByteArray::number(51 * 1024 * 1024)));
    EXPECT_EQ(QFileInfo("tmp/level1/media.PARTITION").size(), 51 * 1024 * 1024);

    QDir("tmp/level2/media").removeRecursively();
    QDir().mkpath("tmp/level2/media");
    ASSERT_TRUE(extractMediaImage());
    EXPECT_EQ(QDir::currentPath(), cwd);
    // The unpack log gives the relative source and the target as an absolute path under the
    // unchanged current directory.
    EXPECT_TRUE(runLog().contains(
        QStringLiteral("Unpack ./tmp/level1/media.PARTITION to directory %1/tmp/level2/media").arg(cwd).toUtf8()));
    EXPECT_EQ(readFile("tmp/level2/media/Music/song.mp3"), QByteArray(5000, 's'));
    EXPECT_EQ(readFile(QString::fromUtf8("tmp/level2/media/Bilder/Grüße.txt")), QByteArray("hallo"));

    // Failures keep their own lines.
    QFile::remove("tmp/level1/media.PARTITION");
    EXPECT_FALSE(extractMediaImage());
    EXPECT_TRUE(runLog().contains("Unpack media.img failed!"));
    // A size of 0 fails the pack, and the current directory is still restored afterwards.
    EXPECT_FALSE(makeMediaImage(0, "MEDIA"));
    EXPECT_TRUE(runLog().contains("Pack media.partition failed!"));
    EXPECT_EQ(QDir::currentPath(), cwd);
}
