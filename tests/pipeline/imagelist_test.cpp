// Image list edits: the keys.conf insertion and the media/data appends, byte
// for byte.

#include "pipeline/imagelist.h"
#include "pipeline/keysconfigured.h"

#include "core/process.h"
#include "core/runlog.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

namespace {

const QString kList = QStringLiteral("tmp/level1/image.cfg");
const QString kKeys = QStringLiteral("tmp/level1/keys.conf");

const QByteArray kSystem = "file=\"system.PARTITION\" main_type=\"PARTITION\" sub_type=\"system\"\r\n";
const QByteArray kVerify = "[LIST_VERIFY]\r\nfile=\"system.VERIFY\" main_type=\"VERIFY\" sub_type=\"system\"\r\n";
const QByteArray kKeysEntry = "file=\"keys.conf\" main_type=\"conf\" sub_type=\"keys\"\r\n";

QByteArray runLog() { return readFile(RunLog::instance().fileName()); }

class ImageListTest : public ::testing::Test
{
protected:
    void SetUp() override { setKeysConfigured(true); }
    void TearDown() override { setKeysConfigured(false); }
    TempWorkspace ws;
};

} // namespace

TEST_F(ImageListTest, KeysEntryGoesRightAfterACrLfHeaderOnce)
{
    writeFile(kList, "[LIST_NORMAL]\r\n" + kSystem + kVerify);
    writeFile(kKeys, "key1=1\n");
    ASSERT_TRUE(insertKeysConfEntry());
    // The header and its CR, the inserted line feed, the entry and its CR LF,
    // the header's own line feed (an empty line), then the rest unchanged.
    const QByteArray want = "[LIST_NORMAL]\r" "\n" + kKeysEntry + "\n" + kSystem + kVerify;
    EXPECT_EQ(readFile(kList), want);
    EXPECT_TRUE(runLog().contains("add keys.conf to image.cfg"));

    ASSERT_TRUE(insertKeysConfEntry());
    EXPECT_EQ(readFile(kList), want) << "a second run adds nothing";
}

TEST_F(ImageListTest, KeysEntryFailuresAndNoOps)
{
    const QByteArray list = "[LIST_NORMAL]\n" + kSystem;
    writeFile(kList, list);

    setKeysConfigured(false);
    EXPECT_TRUE(insertKeysConfEntry()) << "nothing configured: nothing to do";
    setKeysConfigured(true);

    EXPECT_FALSE(insertKeysConfEntry()) << "keys.conf missing";
    EXPECT_TRUE(runLog().contains("open ./tmp/level1/keys.conf failed"));
    EXPECT_FALSE(QFile::exists(kKeys)) << "not created by the check";

    writeFile(kKeys, "");
    EXPECT_TRUE(insertKeysConfEntry());
    EXPECT_FALSE(QFile::exists(kKeys)) << "an empty keys.conf is deleted";
    EXPECT_EQ(readFile(kList), list);

    writeFile(kKeys, "k=1");
    writeFile(kList, "[LIST_OTHER]\n" + kSystem);
    EXPECT_FALSE(insertKeysConfEntry()) << "no [LIST_NORMAL]";
    EXPECT_EQ(readFile(kList), "[LIST_OTHER]\n" + kSystem);

    writeFile(kList, "[LIST_NORMAL]");
    EXPECT_FALSE(insertKeysConfEntry());
    EXPECT_TRUE(runLog().contains("Cannot find \\n"));

    QFile::remove(kList);
    EXPECT_FALSE(insertKeysConfEntry());
    EXPECT_TRUE(runLog().contains("open ./tmp/level1/image.cfg failed"));
    EXPECT_FALSE(QFile::exists(kList));

    // An LF header: the entry's CR LF, then the header's line feed.
    writeFile(kList, list);
    ASSERT_TRUE(insertKeysConfEntry());
    EXPECT_EQ(readFile(kList), "[LIST_NORMAL]\n" + kKeysEntry + "\n" + kSystem);
}

TEST_F(ImageListTest, ListsLongerThan64KiBAreEdited)
{
    // Far more than the 65536 bytes a fixed buffer would hold, with the
    // header beyond that point.
    QByteArray head;
    for (int i = 0; head.size() < 100000; ++i)
        head += "; padding comment line " + QByteArray::number(i) + "\r\n";
    writeFile(kList, head + "[LIST_NORMAL]\r\n" + kSystem + kVerify);
    writeFile(kKeys, "k=1");
    ASSERT_TRUE(insertKeysConfEntry());
    EXPECT_EQ(readFile(kList), head + "[LIST_NORMAL]\r\n" + kKeysEntry + "\n" + kSystem + kVerify);
}

TEST_F(ImageListTest, MediaAndDataGoAtTheEndOfTheNormalSectionOnce)
{
    const QByteArray normal = "[LIST_NORMAL]\r\n" + kSystem;
    const QByteArray list = normal + kVerify;
    writeFile(kList, list);
    listMediaPartition();
    listDataPartition();
    EXPECT_EQ(readFile(kList), list) << "no partition images, nothing listed";

    writeFile("tmp/level1/media.PARTITION", "m");
    writeFile("tmp/level1/data.PARTITION", "d");
    listMediaPartition();
    listDataPartition();
    listMediaPartition();
    const QByteArray entries = "file=\"media.PARTITION\"  main_type=\"PARTITION\"  sub_type=\"media\"\r\n"
                               "file=\"data.PARTITION\"  main_type=\"PARTITION\"  sub_type=\"data\"\r\n";
    EXPECT_EQ(readFile(kList), normal + entries + kVerify) << "before [LIST_VERIFY], once each";
    EXPECT_TRUE(runLog().contains("add ./tmp/level1/media.PARTITION to image.cfg"));

    // Blank lines that set the next header apart stay before it.
    writeFile(kList, normal + "\r\n" + kVerify);
    listMediaPartition();
    EXPECT_EQ(readFile(kList), normal + entries.left(entries.indexOf('\n') + 1) + "\r\n" + kVerify);

    // Without a later section the entries end the file.
    writeFile(kList, normal);
    listMediaPartition();
    listDataPartition();
    EXPECT_EQ(readFile(kList), normal + entries);
}

TEST_F(ImageListTest, PartitionSpelledInAnotherCaseIsListedOnceUnderItsOwnName)
{
    const QByteArray normal = "[LIST_NORMAL]\r\n" + kSystem;
    writeFile("tmp/level1/Media.partition", "m");
    writeFile(kList, normal + "file=\"MEDIA.partition\" main_type=\"PARTITION\" sub_type=\"media\"\r\n" + kVerify);
    const QByteArray before = readFile(kList);
    listMediaPartition();
    EXPECT_EQ(readFile(kList), before) << "already listed in another case";

    writeFile(kList, normal + kVerify);
    listMediaPartition();
    EXPECT_EQ(readFile(kList),
              normal + "file=\"Media.partition\"  main_type=\"PARTITION\"  sub_type=\"media\"\r\n" + kVerify);
}

TEST_F(ImageListTest, AppendNeverJoinsAnUnterminatedLastLine)
{
    writeFile(kList, "[LIST_NORMAL]\r\n" + kSystem.chopped(2));
    appendImageListEntry("a.b", "b", "a");
    EXPECT_EQ(readFile(kList), "[LIST_NORMAL]\r\n" + kSystem + "file=\"a.b\"  main_type=\"b\"  sub_type=\"a\"\r\n");

    QFile::remove(kList);
    QDir().mkpath(kList); // a folder where the list should be
    appendImageListEntry("a.b", "b", "a");
    EXPECT_TRUE(runLog().contains("Fail to open image.cfg"));
}

TEST_F(ImageListTest, AnEmptyConfigurationTakesItsEntryOutAndANewOnePutsItBack)
{
    // Listed by an earlier save, then saved again with nothing ticked.
    writeFile(kList, "[LIST_NORMAL]\r\n" + kSystem + kVerify);
    writeFile(kKeys, "usid\n");
    ASSERT_TRUE(insertKeysConfEntry());
    ASSERT_TRUE(readFile(kList).contains(kKeysEntry));
    writeFile(kKeys, "");
    EXPECT_TRUE(insertKeysConfEntry());
    EXPECT_FALSE(QFile::exists(kKeys));
    // Only the entry's line goes; the empty line its insertion made stays.
    EXPECT_EQ(readFile(kList), "[LIST_NORMAL]\r\n\n" + kSystem + kVerify);

    // Ticked again: listed again, once.
    writeFile(kKeys, "mac\n");
    ASSERT_TRUE(insertKeysConfEntry());
    EXPECT_EQ(readFile(kList).count(kKeysEntry), 1);

    // removeKeysConfEntry alone (the Keys page on an empty save) leaves the
    // file to the pack and takes every naming line out.
    EXPECT_TRUE(removeKeysConfEntry());
    EXPECT_FALSE(readFile(kList).contains("keys.conf"));
    EXPECT_TRUE(QFile::exists(kKeys));
    QFile::remove(kList);
    EXPECT_TRUE(removeKeysConfEntry()) << "no list, nothing to take out";
    EXPECT_FALSE(QFile::exists(kList));
}

TEST_F(ImageListTest, VerifyDigestFollowsTheBootloaderImage)
{
    ASSERT_TOOL(sha1sum, "sha1sum");
    const QString image = QStringLiteral("tmp/level1/bootloader.PARTITION");
    const QString verify = QStringLiteral("tmp/level1/bootloader.VERIFY");
    const auto digestLine = [&] {
        const ProcessResult r = runProcess(sha1sum, {image});
        EXPECT_TRUE(r.ok());
        return "sha1sum " + r.output.left(40) + "\n";
    };
    writeFile(kList, "[LIST_NORMAL]\r\nfile=\"bootloader.PARTITION\" main_type=\"PARTITION\" sub_type=\"bootloader\"\r\n\r\n"
                     "[LIST_VERIFY]\r\nfile=\"bootloader.VERIFY\" main_type=\"VERIFY\" sub_type=\"bootloader\"\r\n");
    writeFile(image, patternBytes(300000, 1));
    writeFile(verify, digestLine());
    EXPECT_EQ(refreshVerifyEntries(), 0) << "the digest is right: nothing rewritten";

    // The partition table changed: the verify file follows.
    writeFile(image, patternBytes(300000, 2));
    const QByteArray want = digestLine();
    EXPECT_EQ(refreshVerifyEntries(), 1);
    EXPECT_EQ(readFile(verify), want);

    // A verify file of a form this program does not write is left alone.
    writeFile(verify, "md5 0123\n");
    EXPECT_EQ(refreshVerifyEntries(), 0);
    EXPECT_EQ(readFile(verify), "md5 0123\n");
}
