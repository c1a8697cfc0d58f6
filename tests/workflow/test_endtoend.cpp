// End to end through the command-line companion: the sample package is
// unpacked whole, edited the way the pages edit it, packed, and unpacked
// again into a second workspace, which must show every edit and otherwise
// the same bytes, owners, modes and labels.

#include "workflow_fixtures.h"

#include "../imageformats/extimage_fixtures.h"
#include "testsupport.h"

#include "android/apkresources.h"
#include "android/buildprop.h"
#include "android/defaultkeys.h"
#include "android/otakeys.h"
#include "core/archivehelper.h"
#include "core/process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString sha(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(EndToEnd, SampleUnpackEditPackUnpackKeepsEverythingButTheEdits)
{
    TempWorkspace first;
    const ProcessResult sample = runCli(first.path(), {QStringLiteral("sample"), first.file(QStringLiteral("sample.img"))});
    ASSERT_TRUE(sample.ok()) << sample.output.toStdString();
    const ProcessResult unpack =
        runCli(first.path(), {QStringLiteral("unpack"), first.file(QStringLiteral("sample.img")), QStringLiteral("--depth"),
                           QStringLiteral("all")});
    ASSERT_TRUE(unpack.ok()) << unpack.output.toStdString();

    // The work tree that an unpack of every area leaves.
    for (const char *path :
         {"tmp/level1/image.cfg", "tmp/level1/system.PARTITION", "tmp/level1/DDR.USB", "tmp/level1/tarvo_target.dtd",
          "tmp/level1/cus_config.PARTITION", "tmp/level2/system/build.prop", "tmp/level2/system/media/bootanimation.zip",
          "tmp/level2/bootanimation/desc.txt", "tmp/level2/system/usr/keylayout",
          "tmp/level2/kernel/initrd/init.rc", "tmp/level2/kernel/initrd/init.orvanix.rc",
          "tmp/level2/kernel/initrd/init.orvanix.board.rc", "tmp/level2/recovery/initrd/default.prop",
          "tmp/level2/logo_res/poweron", "tmp/level2/logo_res/bootup", "tmp/level2/media/Pictures",
          "tmp/level2/data/local/welcome.txt", "tmp/level2/apk/framework-res", "tmp/level2/apk/SettingsProvider",
          "tmp/level2/apk/Browser", "tmp/level2/apk/Launcher2"})
        EXPECT_TRUE(QFileInfo::exists(first.file(QLatin1String(path)))) << path;

    // The edits, made with the backend the pages use.
    ASSERT_EQ(initApkInfo(), 0);
    ASSERT_EQ(setModel("E2E Box 9"), 0);
    const int timeout = getScreenOffTimeout() == 120000 ? 300000 : 120000;
    ASSERT_EQ(setScreenOffTimeout(timeout), 0);
    QList<BookMark> bookmarks;
    ASSERT_EQ(getBookMarks(bookmarks), 0);
    bookmarks.append({QByteArray("End to end"), QByteArray("http://e2e.example/")});
    ASSERT_EQ(setBookMarks(bookmarks), 0);
    QByteArray initRc = readFile(QStringLiteral("./tmp/level2/kernel/initrd/init.rc"));
    initRc += "\non property:sys.e2e=1\n    start e2e\n";
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/kernel/initrd/init.rc"), initRc));
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/data/e2e/added.txt"), "added to data\n"));
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/media/Added file.txt"), "added to media\n"));
    const QByteArray newLogo = readFile(QStringLiteral("./tmp/level2/logo_res/bootup"));
    ASSERT_NE(newLogo, readFile(QStringLiteral("./tmp/level2/logo_res/poweron")));
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/logo_res/poweron"), newLogo));

    // The product's own OTA key, installed as the Signature page does.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("ota keys")));
    std::string keyError;
    ASSERT_TRUE(generateKeyPair("ota keys", "releasekey", &keyError)) << keyError;
    const QString otaCert = QDir::current().filePath(QStringLiteral("ota keys/releasekey.x509.pem"));
    QString otaDetail;
    ASSERT_EQ(installOtaKeys({otaCert}, &otaDetail), OtaKeysResult::Ok) << otaDetail.toStdString();
    const QByteArray keyList = readFile(recoveryKeyListPath());
    ASSERT_TRUE(keyList.startsWith("v4 {64,0x")) << keyList.toStdString();

    const QString packed = first.file(QStringLiteral("packed.img"));
    const ProcessResult pack = runCli(first.path(), {QStringLiteral("pack"), packed, QStringLiteral("--media-size"),
                                                  QStringLiteral("0.0625")});
    ASSERT_TRUE(pack.ok()) << pack.output.toStdString();

    QTemporaryDir second;
    const ProcessResult again = runCli(second.path(), {QStringLiteral("unpack"), packed});
    ASSERT_TRUE(again.ok()) << again.output.toStdString();
    const QString a = first.file(QStringLiteral("tmp/"));
    const QString b = second.filePath(QStringLiteral("tmp/"));

    // Every edit is there.
    EXPECT_TRUE(readFile(b + QStringLiteral("level2/system/build.prop")).contains("ro.product.model=E2E Box 9"));
    EXPECT_EQ(readFile(b + QStringLiteral("level2/kernel/initrd/init.rc")), initRc);
    EXPECT_EQ(readFile(b + QStringLiteral("level2/data/e2e/added.txt")), QByteArray("added to data\n"));
    EXPECT_EQ(readFile(b + QStringLiteral("level2/media/Added file.txt")), QByteArray("added to media\n"));
    EXPECT_EQ(readFile(b + QStringLiteral("level2/logo_res/poweron")), newLogo);
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(second.path());
        ASSERT_EQ(initApkInfo(), 0);
        EXPECT_EQ(getScreenOffTimeout(), timeout);
        QList<BookMark> unpacked;
        EXPECT_EQ(getBookMarks(unpacked), 0);
        ASSERT_FALSE(unpacked.isEmpty());
        EXPECT_EQ(unpacked.last().url, QByteArray("http://e2e.example/"));
        EXPECT_EQ(unpacked.size(), bookmarks.size());
        QDir::setCurrent(previous);
        initApkInfo();
    }

    // The recovery and the system carry the product's OTA key.
    EXPECT_EQ(readFile(b + QStringLiteral("level2/recovery/initrd/res/keys")), keyList);
    {
        QTemporaryDir certs;
        const ArchiveResult unzipped =
            extractArchive(b + QStringLiteral("level2/system/etc/security/otacerts.zip"), certs.path());
        ASSERT_TRUE(unzipped.ok) << unzipped.error.toStdString();
        EXPECT_EQ(unzipped.extracted, QStringList{QStringLiteral("releasekey.x509.pem")});
        EXPECT_EQ(readFile(certs.filePath(QStringLiteral("releasekey.x509.pem"))), readFile(otaCert));
    }

    // Everything else is the same: trees (with their link lists and their
    // owner, mode, capability and label records), payloads, and the files
    // the pack carries over.
    for (const char *tree : {"level2/kernel/initrd", "level2/recovery/initrd", "level2/logo_res", "level2/media"})
        EXPECT_EQ(diffTrees(a + QLatin1String(tree), b + QLatin1String(tree)), QString()) << tree;
    // The system's records are unchanged but for the OTA keys the pack
    // installs under etc/security (the boot animation the unpack extracts to
    // show it stays out of the system); the data's gained only the added file.
    QStringList added;
    EXPECT_EQ(compareExtractedTrees(a + QStringLiteral("level2/system"), b + QStringLiteral("level2/system"), &added),
              QString());
    for (const QString &record : added)
        EXPECT_TRUE(record.startsWith(QLatin1String("etc/security"))) << record.toStdString();
    EXPECT_FALSE(QFileInfo::exists(b + QStringLiteral("level2/system/media/bootanimation")));
    added.clear();
    EXPECT_EQ(compareExtractedTrees(a + QStringLiteral("level2/data"), b + QStringLiteral("level2/data"), &added),
              QString());
    EXPECT_EQ(added.size(), 2) << added.join(QLatin1Char('\n')).toStdString();
    for (const char *file : {"level2/kernel/uImage", "level2/kernel/kernel.dtb", "level2/recovery/uImage",
                             "level2/recovery/kernel.dtb", "level1/DDR.USB", "level1/bootloader.PARTITION",
                             "level1/bootloader.VERIFY", "level1/tarvo.dtb", "level1/tarvo_target.dtd",
                             "level1/cus_config.PARTITION", "level1/image.cfg"})
        EXPECT_EQ(sha(a + QLatin1String(file)), sha(b + QLatin1String(file))) << file;
    for (const char *header : {"boot.PARTITION-cmdline", "boot.PARTITION-base", "boot.PARTITION-pagesize"})
        EXPECT_EQ(readFile(a + QStringLiteral("level2/kernel/") + QLatin1String(header)),
                  readFile(b + QStringLiteral("level2/kernel/") + QLatin1String(header)))
            << header;
}

// A sample whose boot and recovery images have header version 2 goes the same
// way: the init.rc edit is there, and each image keeps its version, its
// header fields (OS version and patch level, board, command line, addresses),
// its recovery DTBO and its device tree, which stays in the dtb field.
TEST(EndToEnd, HeaderVersion2SampleKeepsItsBootImages)
{
    TempWorkspace first;
    const ProcessResult sample =
        runCli(first.path(), {QStringLiteral("sample"), first.file(QStringLiteral("sample.img")),
                              QStringLiteral("--boot-header-version"), QStringLiteral("2")});
    ASSERT_TRUE(sample.ok()) << sample.output.toStdString();
    const ProcessResult unpack =
        runCli(first.path(), {QStringLiteral("unpack"), first.file(QStringLiteral("sample.img")), QStringLiteral("--depth"),
                              QStringLiteral("all")});
    ASSERT_TRUE(unpack.ok()) << unpack.output.toStdString();
    const QString initRcPath = first.file(QStringLiteral("tmp/level2/kernel/initrd/init.rc"));
    QByteArray initRc = readFile(initRcPath);
    ASSERT_FALSE(initRc.isEmpty());
    initRc += "\non property:sys.v2=1\n    start v2\n";
    ASSERT_TRUE(writeFile(initRcPath, initRc));
    const QString packed = first.file(QStringLiteral("packed.img"));
    const ProcessResult pack = runCli(first.path(), {QStringLiteral("pack"), packed, QStringLiteral("--media-size"),
                                                     QStringLiteral("0.0625")});
    ASSERT_TRUE(pack.ok()) << pack.output.toStdString();

    QTemporaryDir second;
    const ProcessResult again = runCli(second.path(), {QStringLiteral("unpack"), packed, QStringLiteral("--depth"),
                                                       QStringLiteral("kernel")});
    ASSERT_TRUE(again.ok()) << again.output.toStdString();
    const QString a = first.file(QStringLiteral("tmp/"));
    const QString b = second.filePath(QStringLiteral("tmp/"));
    EXPECT_EQ(readFile(b + QStringLiteral("level2/kernel/initrd/init.rc")), initRc);
    EXPECT_EQ(diffTrees(a + QStringLiteral("level2/recovery/initrd"), b + QStringLiteral("level2/recovery/initrd")),
              QString());
    const QByteArray board = readFile(a + QStringLiteral("level1/tarvo.dtb"));
    ASSERT_FALSE(board.isEmpty());
    for (const char *image : {"kernel/boot", "recovery/recovery"}) {
        SCOPED_TRACE(image);
        const QString folder = QLatin1String(image).left(QLatin1String(image).indexOf(QLatin1Char('/')) + 1);
        const QString name = QLatin1String(image).mid(folder.size()) + QStringLiteral(".PARTITION-");
        const QString before = a + QStringLiteral("level2/") + folder, after = b + QStringLiteral("level2/") + folder;
        EXPECT_EQ(readFile(after + name + QStringLiteral("header_version")), QByteArray("2\n"));
        const QStringList fields = QDir(before).entryList({name + QLatin1Char('*')}, QDir::Files);
        EXPECT_EQ(QDir(after).entryList({name + QLatin1Char('*')}, QDir::Files), fields);
        for (const char *kept : {"os_version", "os_patch_level", "board", "cmdline", "dtb_offset", "pagesize"})
            EXPECT_TRUE(fields.contains(name + QLatin1String(kept))) << kept;
        for (const QString &field : fields)
            EXPECT_EQ(readFile(after + field), readFile(before + field)) << field.toStdString();
        EXPECT_EQ(readFile(after + name + QStringLiteral("os_version")), QByteArray("10.0.0\n"));
        EXPECT_EQ(readFile(after + QStringLiteral("dtb")), board);
        EXPECT_FALSE(QFileInfo::exists(after + QStringLiteral("kernel.dtb")));
        EXPECT_EQ(sha(after + QStringLiteral("uImage")), sha(before + QStringLiteral("uImage")));
    }
    // The recovery keeps its DTBO (a table of device-tree overlays); the boot
    // image has none.
    const QByteArray dtbo = readFile(b + QStringLiteral("level2/recovery/recovery_dtbo"));
    EXPECT_TRUE(dtbo.startsWith(QByteArray::fromHex("d7b7ab1e")));
    EXPECT_EQ(dtbo, readFile(a + QStringLiteral("level2/recovery/recovery_dtbo")));
    EXPECT_FALSE(QFileInfo::exists(b + QStringLiteral("level2/kernel/recovery_dtbo")));
}

// The modern sample, plain with vendor_boot v4 and A/B with vendor_boot v3:
// unpacked whole, the model changed in build.prop, an apk added to system
// and init.rc changed in the board's vendor ramdisk, packed, unpacked again.
// The edits are there (system read by debugfs from the logical partition
// simg2img gives back), vendor and product are the same bytes, every
// metadata copy of every slot verifies, and the other vendor ramdisk, the
// device tree and bootconfig are as they were.
TEST(EndToEnd, DynamicPartitionsSampleRoundTrip)
{
    for (const char *count : {"1", "2"}) {
        SCOPED_TRACE(count);
        TempWorkspace first;
        const ProcessResult sample =
            runCli(first.path(), {QStringLiteral("sample"), first.file(QStringLiteral("sample.img")),
                                  QStringLiteral("--dynamic-partitions"), QStringLiteral("--slots"), QLatin1String(count),
                                  QStringLiteral("--boot-header-version"), QLatin1String(count[0] == '1' ? "4" : "3")});
        ASSERT_TRUE(sample.ok()) << sample.output.toStdString();
        const ProcessResult unpack = runCli(first.path(), {QStringLiteral("unpack"), first.file(QStringLiteral("sample.img")),
                                                           QStringLiteral("--depth"), QStringLiteral("all")});
        ASSERT_TRUE(unpack.ok()) << unpack.output.toStdString();
        const QString system = first.file(QStringLiteral("tmp/level2/system/"));
        QByteArray prop = readFile(system + QStringLiteral("build.prop"));
        ASSERT_TRUE(prop.contains("ro.product.model=Imagewright Sample\n"));
        prop.replace("ro.product.model=Imagewright Sample\n", "ro.product.model=Round Trip Box\n");
        ASSERT_TRUE(writeFile(system + QStringLiteral("build.prop"), prop));
        ASSERT_TRUE(QDir().mkpath(system + QStringLiteral("app/Extra")));
        const QByteArray apk = readFile(system + QStringLiteral("app/LatinIME/LatinIME.apk"));
        ASSERT_FALSE(apk.isEmpty());
        ASSERT_TRUE(writeFile(system + QStringLiteral("app/Extra/Extra.apk"), apk));
        const QString vendorBoot = first.file(QStringLiteral("tmp/level2/vendor_boot/"));
        const QString board = vendorBoot + (count[0] == '1' ? QStringLiteral("ramdisk_platform/") : QStringLiteral("ramdisk_vendor/"));
        QByteArray initRc = readFile(board + QStringLiteral("initrd/init.rc"));
        ASSERT_TRUE(initRc.contains("import /init.orvanix.rc"));
        initRc += "\non property:sys.vendor_boot=1\n    start vb\n";
        ASSERT_TRUE(writeFile(board + QStringLiteral("initrd/init.rc"), initRc));
        const QString packed = first.file(QStringLiteral("packed.img"));
        // system's hash tree no longer matches: only with verification disabled.
        const ProcessResult pack = runCli(first.path(), {QStringLiteral("pack"), packed, QStringLiteral("--media-size"),
                                                         QStringLiteral("0.0625"), QStringLiteral("--avb-disable-verification")});
        ASSERT_TRUE(pack.ok()) << pack.output.toStdString();

        QTemporaryDir second;
        const QString l1a = first.file(QStringLiteral("orig/")), l1b = second.filePath(QStringLiteral("new/"));
        for (const auto &[package, to] : {std::pair{first.file(QStringLiteral("sample.img")), l1a}, std::pair{packed, l1b}}) {
            const ProcessResult r = runCli(second.path(), {QStringLiteral("package"), QStringLiteral("unpack"), package, to});
            ASSERT_TRUE(r.ok()) << r.output.toStdString();
            ASSERT_TRUE(runTool(QStringLiteral("simg2img"), {to + QStringLiteral("super.PARTITION"), to + QStringLiteral("super.raw")}).ok());
            const ProcessResult list = runCli(second.path(), {QStringLiteral("super"), QStringLiteral("unpack"),
                                                              to + QStringLiteral("super.raw"), to + QStringLiteral("parts")});
            ASSERT_TRUE(list.ok()) << list.output.toStdString(); // every copy of every slot verified
        }
        const QString suffix = QLatin1String(count) == QLatin1String("2") ? QStringLiteral("_a") : QString();
        for (const QString &name : {QStringLiteral("vendor"), QStringLiteral("product")}) {
            const QString file = QStringLiteral("parts/") + name + suffix + QStringLiteral(".img");
            EXPECT_EQ(sha(l1a + file), sha(l1b + file)) << name.toStdString();
        }
        const QString newSystem = l1b + QStringLiteral("parts/system") + suffix + QStringLiteral(".img");
        EXPECT_TRUE(runTool(QStringLiteral("e2fsck"), {QStringLiteral("-fn"), newSystem}).ok());
        const ProcessResult cat =
            runTool(QStringLiteral("debugfs"), {QStringLiteral("-R"), QStringLiteral("cat /build.prop"), newSystem});
        EXPECT_TRUE(cat.output.contains("ro.product.model=Round Trip Box\n")) << cat.output.toStdString();
        const ProcessResult extra = runTool(QStringLiteral("debugfs"),
                                            {QStringLiteral("-R"), QStringLiteral("dump /app/Extra/Extra.apk ") + second.filePath(QStringLiteral("Extra.apk")), newSystem});
        EXPECT_TRUE(extra.ok());
        EXPECT_TRUE(readFile(second.filePath(QStringLiteral("Extra.apk"))) == apk);
        // The layout is kept: the same metadata version, groups and partitions in order.
        EXPECT_EQ(readFile(l1a + QStringLiteral("parts/super.layout")), readFile(l1b + QStringLiteral("parts/super.layout")));

        const ProcessResult kernel = runCli(second.path(), {QStringLiteral("unpack"), packed, QStringLiteral("--depth"),
                                                            QStringLiteral("kernel")});
        ASSERT_TRUE(kernel.ok()) << kernel.output.toStdString();
        const QString again = second.filePath(QStringLiteral("tmp/level2/vendor_boot/"));
        EXPECT_EQ(readFile(again + QStringLiteral("ramdisks.txt")), readFile(vendorBoot + QStringLiteral("ramdisks.txt")));
        EXPECT_TRUE(readFile(again + board.mid(vendorBoot.size()) + QStringLiteral("initrd/init.rc")) == initRc);
        for (const char *same : {"dtb", "bootconfig", "ramdisk_dlkm/ramdisk.img", "vendor_boot.PARTITION-cmdline",
                                 "vendor_boot.PARTITION-header_version", "vendor_boot.PARTITION-board"})
            EXPECT_EQ(sha(again + QLatin1String(same)), sha(vendorBoot + QLatin1String(same))) << same;
    }
}

// A package whose super metadata is damaged is refused by the unpack with
// what is wrong, not unpacked to an empty system.
TEST(EndToEnd, DamagedSuperIsRefused)
{
    TempWorkspace ws;
    const ProcessResult sample = runCli(ws.path(), {QStringLiteral("sample"), ws.file(QStringLiteral("sample.img")),
                                                    QStringLiteral("--dynamic-partitions")});
    ASSERT_TRUE(sample.ok()) << sample.output.toStdString();
    const QString l1 = ws.file(QStringLiteral("l1/"));
    ProcessResult r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"),
                                         ws.file(QStringLiteral("sample.img")), l1});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    // The first metadata header in the sparse file is slot 0's primary copy
    // (the chunks keep the device's order); its tables follow the 128-byte
    // header of version 10.0.
    QByteArray super = readFile(l1 + QStringLiteral("super.PARTITION"));
    const qsizetype header = super.indexOf(QByteArray("0PLA"));
    ASSERT_GT(header, 0);
    ASSERT_EQ(le32At(super, header + 8), 128u);
    const qsizetype tables = header + 128;
    super[tables + 40] = char(super[tables + 40] ^ 0x20);
    ASSERT_TRUE(writeFile(l1 + QStringLiteral("super.PARTITION"), super));
    const QString damaged = ws.file(QStringLiteral("damaged.img"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("pack"), l1 + QStringLiteral("image.cfg"), l1, damaged});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("unpack"), damaged, QStringLiteral("--depth"), QStringLiteral("product")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("slot 0 primary metadata: metadata tables: checksum mismatch")) << r.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ws.file(QStringLiteral("tmp/level2/system/build.prop"))));
}
