// The key image: its derived image list byte for byte, and a key image packed
// from a work tree and read back with the package library.

#include "pipeline/keyimage.h"
#include "pipeline/keysconfigured.h"

#include "outside/orvimagepack/orvimagepack.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

namespace {

// Builds one list line as the tests expect the image list to hold it: file, main_type and sub_type
// quoted, two spaces apart, ended by CRLF. For example, entry("DDR.USB", "USB", "DDR") gives
// file="DDR.USB"  main_type="USB"  sub_type="DDR" and then \r\n.
QByteArray entry(const char *file, const char *main, const char *sub)
{
    return QByteArray("file=\"") + file + "\"  main_type=\"" + main + "\"  sub_type=\"" + sub + "\"\r\n";
}

const QByteArray kHeader = "[LIST_NORMAL]\r\n";
const QByteArray kDdr = entry("DDR.USB", "USB", "DDR");
const QByteArray kUboot = entry("UBOOT.USB", "USB", "UBOOT");
const QByteArray kKeys = entry("keys.conf", "conf", "keys");
const QByteArray kBoot = entry("boot.PARTITION", "PARTITION", "boot");
const QByteArray kSystem = entry("system.PARTITION", "PARTITION", "system");
// kVerify brings its own [LIST_VERIFY] header, so a case that appends it has a normal section
// followed by a verify section.
const QByteArray kVerify = "[LIST_VERIFY]\r\n" + entry("system.VERIFY", "VERIFY", "system");

} // namespace

// In each case, keyImageListText must keep the header and the USB and conf entries in their order.
// It must drop every PARTITION entry and the verify section. The LF case still expects CRLF back,
// so the output's line ends do not follow the input's. The chopped case drops the final CRLF and
// is still removed.
TEST(KeyImage, ListKeepsTheBurnFilesAndDropsPartitionsAndVerify)
{
    struct Case
    {
        const char *what;
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {"verify section", kHeader + kDdr + kUboot + kKeys + kBoot + kSystem + kVerify, kHeader + kDdr + kUboot + kKeys},
        {"no verify section, LF ends", QByteArray(kHeader + kDdr + kBoot + kKeys).replace("\r\n", "\n"),
         kHeader + kDdr + kKeys},
        {"no partition named", kHeader + kDdr + kUboot, kHeader + kDdr + kUboot},
        // A name in another form takes its whole line.
        {"name in another form", kHeader + "file =  \"boot.PARTITION\" main_type=\"PARTITION\"\r\n" + kDdr,
         kHeader + kDdr},
        {"last entry without line end", kHeader + kDdr + kSystem.chopped(2), kHeader + kDdr},
        {"every partition", kHeader + entry("logo.PARTITION", "PARTITION", "logo") + kBoot + kSystem
             + entry("recovery.PARTITION", "PARTITION", "recovery")
             + entry("bootloader.PARTITION", "PARTITION", "bootloader") + entry("data.PARTITION", "PARTITION", "data")
             + entry("media.PARTITION", "PARTITION", "media")
             + entry("cus_config.PARTITION", "PARTITION", "cus_config") + kDdr,
         kHeader + kDdr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keyImageListText(c.in), c.out) << c.what;
}

// One name per line, each ended by LF. An empty name gives an empty line, and no names give empty
// output. The é comes out as the single byte 0xE9, its Latin-1 code, not its two UTF-8 bytes.
TEST(KeyImage, KeysConfHoldsOneLinePerName)
{
    EXPECT_EQ(keysConfText({"usid", "hdcp2"}), QByteArray("usid\nhdcp2\n"));
    EXPECT_EQ(keysConfText({"", "ké"}), QByteArray("\nk\xe9\n"));
    EXPECT_EQ(keysConfText({}), QByteArray());
}

TEST(KeyImage, PacksAndChecksWithThePackageLibrary)
{
    TempWorkspace ws;
    // The destructor clears the global keys-configured flag when the test leaves, even through a
    // failed ASSERT, so the flag set below does not reach later tests.
    struct Reset
    {
        ~Reset() { setKeysConfigured(false); }
    } reset;
    const QString output = QDir::current().filePath("key.img");
    // Before any keys.conf exists, the pack stops with NoKeysConf.
    EXPECT_EQ(packKeyImage(output), KeyImageResult::NoKeysConf);

    writeFile("tmp/level1/image.cfg", kHeader + kDdr + kUboot + kBoot + kSystem + kVerify);
    writeFile("tmp/level1/DDR.USB", "ddr bytes");
    writeFile("tmp/level1/UBOOT.USB", QByteArray(5000, 'u'));
    // The partitions are left out, so they need not even be there.
    ASSERT_TRUE(writeKeysConf({"usid", "mac"}));
    setKeysConfigured(true);
    ASSERT_EQ(packKeyImage(output), KeyImageResult::Ok);
    // The pack writes its derived list beside image.cfg as imageKey.cfg. It must keep the header
    // and the three burn files and hold no partition or verify entry.
    const QByteArray list = readFile("tmp/level1/imageKey.cfg");
    EXPECT_TRUE(list.startsWith(kHeader)) << list.toStdString();
    for (const char *kept : {"file=\"keys.conf\"", "file=\"DDR.USB\"", "file=\"UBOOT.USB\""})
        EXPECT_TRUE(list.contains(kept)) << kept;
    EXPECT_FALSE(list.contains("PARTITION") || list.contains("VERIFY")) << list.toStdString();
    // Every LF belongs to a CRLF, so the written list has no bare LF line ends.
    EXPECT_EQ(list.count('\n'), list.count("\r\n"));

    // The package is read back with the library itself: it opens, unpacks into out/ and closes,
    // and only the burn files and keys.conf appear there.
    COrvImagePack pack;
    void *handle = pack.OrvImg_open(QFile::encodeName(output).constData());
    ASSERT_NE(handle, nullptr) << pack.lastError();
    ASSERT_GE(pack.OrvImg_unpack(QFile::encodeName(output).constData(), "out/"), 0) << pack.lastError();
    pack.OrvImg_close(handle);
    EXPECT_EQ(readFile("out/DDR.USB"), "ddr bytes");
    EXPECT_EQ(readFile("out/UBOOT.USB"), QByteArray(5000, 'u'));
    EXPECT_EQ(readFile("out/keys.conf"), "usid\nmac\n");
    EXPECT_FALSE(QFile::exists("out/boot.PARTITION"));
    EXPECT_GE(pack.OrvImg_check(QFile::encodeName(output).constData()), 0);

    // A listed burn file that is missing: the pack fails and says why.
    QFile::remove("tmp/level1/UBOOT.USB");
    QString detail;
    // With a detail string given, the failure fills it, and no key2.img is left behind.
    EXPECT_EQ(packKeyImage(QDir::current().filePath("key2.img"), &detail), KeyImageResult::PackFailed);
    EXPECT_FALSE(detail.isEmpty());
    EXPECT_FALSE(QFile::exists("key2.img"));
}
