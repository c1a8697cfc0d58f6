// The sample upgrade package: complete, and readable by every reader of ours.

#include "bootloader/ascsetting.h"
#include "core/process.h"
#include "imageformats/bootimg.h"
#include "imageformats/extimage.h"
#include "imageformats/sparseimage.h"
#include "imageformats/superimage.h"
#include "outside/orvimagepack/orvimagepack.h"
#include "outside/respack/respack.h"
#include "pipeline/outsidelibs.h"
#include "pipeline/samplepackage.h"
#include "pipeline/vbmetacheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

// Builds one sample package for the whole suite, checks it, and unpacks its first level into l1
// once. Every test then reads those files and writes its own outputs under separate names in the
// same workspace.
class SamplePackage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A raw pointer, made here and deleted in TearDownTestSuite. It holds the package, l1 and
        // every test's outputs until the suite ends.
        ws = new TempWorkspace;
        SamplePackageOptions o;
        o.apkCache = buildDir() + QStringLiteral("/testcache");
        QString error;
        // makeSamplePackage returns 0 on success and fills error with the reason otherwise.
        ASSERT_EQ(makeSamplePackage(ws->file("sample.img"), o, &error), 0) << error.toStdString();
        auto pack = std::make_unique<COrvImagePack>();
        // The library reports failure with a negative value. The package must pass its own check
        // before it is unpacked into l1/.
        ASSERT_GE(pack->OrvImg_check(QFile::encodeName(ws->file("sample.img")).constData()), 0);
        ASSERT_GE(pack->OrvImg_unpack(QFile::encodeName(ws->file("sample.img")).constData(),
                                      QFile::encodeName(ws->file("l1/")).constData()), 0);
    }
    static void TearDownTestSuite()
    {
        delete ws;
        ws = nullptr;
    }
    static TempWorkspace *ws;
};
TempWorkspace *SamplePackage::ws = nullptr;

TEST_F(SamplePackage, ListsEveryPartitionInBothSections)
{
    // The list must open with the LIST_NORMAL header and contain a LIST_VERIFY header, with CRLF
    // line ends. The names are looked for anywhere in the file, not per section.
    const QByteArray list = readFile(ws->file("l1/image.cfg"));
    EXPECT_TRUE(list.startsWith("[LIST_NORMAL]\r\n"));
    EXPECT_TRUE(list.contains("\r\n[LIST_VERIFY]\r\n"));
    for (const char *name : {"DDR.USB", "bootloader.PARTITION", "boot.PARTITION", "recovery.PARTITION",
                             "system.PARTITION", "data.PARTITION", "media.PARTITION", "logo.PARTITION",
                             "cus_config.PARTITION", "tarvo.dtb", "tarvo_target.dtd", "bootloader.VERIFY"}) {
        EXPECT_TRUE(list.contains(QByteArray("file=\"") + name + "\"")) << name;
        // Each listed name must also exist as a non-empty file in l1.
        EXPECT_TRUE(QFileInfo(ws->file("l1/") + QLatin1String(name)).size() > 0) << name;
    }
}

TEST_F(SamplePackage, PartitionTableEndsWithData)
{
    // The same partition table is read from the bootloader image and from the DDR image, and both
    // must give the same result.
    for (const char *image : {"bootloader.PARTITION", "DDR.USB"}) {
        const std::string path = QFile::encodeName(ws->file("l1/") + QLatin1String(image)).toStdString();
        uint32_t chip = 0, w8 = 0, ddrVersion = 0, w36 = 0, w52 = 0;
        // read_asc_setting opens the image and returns header words. read_partitions takes no
        // path, so it reads from that open image. close_asc_setting closes it before the loop
        // opens the next one.
        ASSERT_EQ(read_asc_setting(path.c_str(), &chip, &w8, &ddrVersion, &w36, &w52), 0) << image;
        EXPECT_EQ(chip, 36u);
        EXPECT_EQ(ddrVersion, 2u);
        PartitionEntry entries[16] = {};
        ASSERT_EQ(read_partitions(entries, sizeof(PartitionEntry)), 0) << image;
        close_asc_setting();
        int count = 0;
        // Counts the entries before the first one marked last, then adds one for the marked entry
        // itself. A table whose entry at index 8 is marked gives 9. If none of the 16 is marked,
        // the count reaches 17 and the assertion below fails.
        while (count < 16 && !is_last_partition(entries[count]))
            ++count;
        ++count;
        ASSERT_EQ(count, 9) << image;
        // Only the counted entries are copied, so back() is the marked entry. It must be named
        // data, with bootloader first and system at index 5.
        const std::vector<PartitionEntry> table(entries, entries + count);
        EXPECT_EQ(partition_name(table.front()), "bootloader");
        EXPECT_EQ(partition_name(table[5]), "system");
        EXPECT_EQ(partition_name(table.back()), "data");
        EXPECT_TRUE(is_last_partition(table.back()));
    }
}

TEST_F(SamplePackage, BootImagesCarryKernelRamdiskAndTheBoardsTree)
{
    for (const char *image : {"boot.PARTITION", "recovery.PARTITION"}) {
        const QString out = ws->file(QStringLiteral("split-") + image);
        QDir().mkpath(out);
        // unpackbootimg writes each part of the image as its own file in out.
        ASSERT_EQ(unpackbootimg(QFile::encodeName(ws->file("l1/") + QLatin1String(image)).constData(),
                                QFile::encodeName(out).constData()), 0);
        // The tree inside each boot image must equal, byte for byte, the board's tree listed
        // separately in l1.
        EXPECT_EQ(readFile(out + "/kernel.dtb"), readFile(ws->file("l1/tarvo.dtb")));
        EXPECT_TRUE(readFile(out + "/uImage").startsWith("Orvanix sample kernel"));
        // The ramdisk must start with the gzip magic bytes.
        EXPECT_TRUE(readFile(out + "/ramdisk.img").startsWith("\x1f\x8b"));
    }
}

TEST_F(SamplePackage, SystemIsAnAndroid44TreeWithApksAnimationAndLinks)
{
    // The sparse image is first expanded into system.raw, a raw file system, and ExtImageReader
    // then extracts that into the system folder.
    SparseImageConverter converter(QFile::encodeName(ws->file("l1/system.PARTITION")).toStdString(),
                                   QFile::encodeName(ws->file("system.raw")).toStdString());
    ASSERT_TRUE(converter.convert());
    ExtImageReader reader;
    ASSERT_EQ(reader.extract(QFile::encodeName(ws->file("system.raw")).toStdString(),
                             QFile::encodeName(ws->file("system")).toStdString()),
              IMG_OK);
    EXPECT_TRUE(readFile(ws->file("system/build.prop")).contains("ro.build.version.release=4.4"));
    for (const char *file : {"app/LatinIME.apk", "app/PinyinIME.apk", "app/Browser.apk", "framework/framework-res.apk",
                             "media/bootanimation.zip", "usr/keylayout/Generic.kl"})
        EXPECT_TRUE(QFileInfo(ws->file("system/") + QLatin1String(file)).size() > 0) << file;
    // The link list must hold the entry for ls. The whole list is printed on failure so the
    // entry's real form can be seen.
    EXPECT_TRUE(readFile(ws->file("system/orv_link_list")).contains("toolbox bin/ ls ")) << readFile(ws->file("system/orv_link_list")).toStdString();
}

TEST_F(SamplePackage, LogoMediaAndDataHoldTheirFiles)
{
    // Splits the logo image into one file per logo under logo/.
    ASSERT_EQ(res_img_unpack(QFile::encodeName(ws->file("l1/logo.PARTITION")).constData(),
                             QFile::encodeName(ws->file("logo")).constData(), 1), 0);
    for (const char *logo : {"poweron", "bootup", "bootup_720", "bootup_1080"}) {
        const QByteArray bmp = readFile(ws->file("logo/") + QLatin1String(logo));
        // Reading more than the 54 bytes of a BMP file and info header is needed before byte 28
        // can be read.
        ASSERT_GT(bmp.size(), 54) << logo;
        EXPECT_TRUE(bmp.startsWith("BM")) << logo;
        EXPECT_EQ(bmp.at(28), 16) << logo; // 16 bits per pixel
    }
    // The media image is a FAT image and is extracted as one. The picture must start with the PNG
    // signature.
    ASSERT_EQ(extractFatImage(ws->file("l1/media.PARTITION"), ws->file("media/")), 0);
    EXPECT_TRUE(readFile(ws->file("media/Pictures/Sample picture 1.png")).startsWith("\x89PNG"));

    // The data image goes the same way as system: sparse to raw, then extracted as ext.
    SparseImageConverter converter(QFile::encodeName(ws->file("l1/data.PARTITION")).toStdString(),
                                   QFile::encodeName(ws->file("data.raw")).toStdString());
    ASSERT_TRUE(converter.convert());
    ExtImageReader reader;
    ASSERT_EQ(reader.extract(QFile::encodeName(ws->file("data.raw")).toStdString(),
                             QFile::encodeName(ws->file("data")).toStdString()),
              IMG_OK);
    EXPECT_TRUE(readFile(ws->file("data/local/welcome.txt")).startsWith("Preloaded"));
}

TEST_F(SamplePackage, BoardDeclaresItsDisplaySize)
{
    const QByteArray dtd = readFile(ws->file("l1/tarvo_target.dtd"));
    // Takes the node name with or without a space before the brace, and prefers the form without
    // the space when both appear.
    const qsizetype fb = dtd.indexOf("tarvofb{") >= 0 ? dtd.indexOf("tarvofb{") : dtd.indexOf("tarvofb {");
    ASSERT_GE(fb, 0);
    // The search starts at the node, so only a display_size_default that comes after it counts. A
    // missing key gives -1 and fails.
    EXPECT_GT(dtd.indexOf("display_size_default", fb), fb);
}

// With a later boot header version: boot and recovery images of that version,
// the board's tree as second stage (1) or in the dtb field (2), a recovery
// DTBO (one compiled overlay in a table) in the recovery image only. Versions
// outside 0 to 4 are refused before anything is written.
TEST(SamplePackageVersions, BootImagesOfHeaderVersions1And2)
{
    TempWorkspace ws;
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        SamplePackageOptions o;
        o.apkCache = buildDir() + QStringLiteral("/testcache");
        o.bootHeaderVersion = version;
        const QString package = ws.file(QStringLiteral("v%1.img").arg(version));
        QString error;
        ASSERT_EQ(makeSamplePackage(package, o, &error), 0) << error.toStdString();
        const QString l1 = ws.file(QStringLiteral("l1-%1/").arg(version));
        auto pack = std::make_unique<COrvImagePack>();
        ASSERT_GE(pack->OrvImg_unpack(QFile::encodeName(package).constData(), QFile::encodeName(l1).constData()), 0);
        for (const char *image : {"boot.PARTITION", "recovery.PARTITION"}) {
            SCOPED_TRACE(image);
            // Only boot and recovery are in the list, so a leading r picks out recovery.
            const bool recovery = image[0] == 'r';
            const QString out = ws.file(QStringLiteral("split-%1-%2").arg(version).arg(QLatin1String(image)));
            QDir().mkpath(out);
            ASSERT_EQ(unpackbootimg(QFile::encodeName(l1 + QLatin1String(image)).constData(),
                                    QFile::encodeName(out).constData()), 0);
            // unpackbootimg writes each header field to a file named after the image plus a dash
            // and the field name, ending in a newline.
            const QString fields = out + QLatin1Char('/') + QLatin1String(image) + QLatin1Char('-');
            EXPECT_EQ(readFile(fields + "header_version"), QByteArray::number(version) + '\n');
            EXPECT_EQ(readFile(fields + "os_patch_level"), QByteArray("2026-11\n"));
            EXPECT_EQ(readFile(fields + "board"), QByteArray("tarvo\n"));
            // Version 1 yields the tree as kernel.dtb and version 2 as dtb. The line after this
            // checks that the other name is absent, so the tree comes out once.
            EXPECT_EQ(readFile(out + (version == 1 ? "/kernel.dtb" : "/dtb")), readFile(l1 + "tarvo.dtb"));
            EXPECT_FALSE(QFileInfo::exists(out + (version == 1 ? "/dtb" : "/kernel.dtb")));
            EXPECT_TRUE(readFile(out + "/ramdisk.img").startsWith("\x1f\x8b"));
            const QByteArray dtbo = readFile(out + "/recovery_dtbo");
            // The DTBO file must exist for recovery only. Its content is checked only in that
            // case.
            EXPECT_EQ(QFileInfo::exists(out + "/recovery_dtbo"), recovery);
            if (recovery) {
                // Makes sure the table header and the start of the overlay behind it at offset 64
                // are present before those offsets are read.
                ASSERT_GT(dtbo.size(), 64 + 40);
                EXPECT_TRUE(dtbo.startsWith(QByteArray::fromHex("d7b7ab1e")));
                EXPECT_EQ(dtbo.mid(64, 4), QByteArray::fromHex("d00dfeed")); // the overlay's own magic
                // The big-endian word at offset 4 must equal the whole file's length, so the
                // table's recorded size covers the file exactly.
                EXPECT_EQ(qsizetype(qFromBigEndian<quint32>(dtbo.constData() + 4)), dtbo.size());
            }
        }
    }
    // Values just above and below the accepted range. Each must fail with -1, name the range in
    // its error, and leave no file behind.
    for (int version : {5, -1}) {
        SamplePackageOptions o;
        o.bootHeaderVersion = version;
        QString error;
        EXPECT_EQ(makeSamplePackage(ws.file(QStringLiteral("refused.img")), o, &error), -1);
        EXPECT_TRUE(error.contains(QLatin1String("give 0 to 4"))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ws.file(QStringLiteral("refused.img"))));
    }
}

namespace {

// Runs a tool found through findTool. A missing tool or a failed run is recorded as a non-fatal
// expectation, so the caller goes on and gets the output either way. The output is mixed in with
// failure text only when the expectation fails.
QByteArray runOk(const QString &tool, const QStringList &args)
{
    const QString program = findTool(tool);
    EXPECT_FALSE(program.isEmpty()) << "tool " << tool.toStdString() << " is missing: run scripts/setup";
    ProcessOptions o;
    o.timeoutMs = 120000;
    o.log = false;
    const ProcessResult r = runProcess(program, args, o);
    EXPECT_TRUE(r.ok()) << tool.toStdString() << ": " << r.output.toStdString();
    return r.output;
}

} // namespace

// The modern sample: super (sparse, read by simg2img) with system, vendor
// and product in one group per slot, the b partitions of the A/B variant
// empty; the logical partitions are ext4 file systems debugfs reads; boot and
// vendor_boot of header version 4 (two vendor ramdisks in the table,
// bootconfig) or 3; the recovery image stays at version 2.
TEST(SamplePackageVersions, DynamicPartitionsAndVendorBoot)
{
    TempWorkspace ws;
    struct Case
    {
        int slotCount;
        int version;
    };
    // One case has a single slot and header version 4. The other has two slots (A/B) and version
    // 3.
    for (const Case c : {Case{1, 4}, Case{2, 3}}) {
        SCOPED_TRACE(c.slotCount);
        SamplePackageOptions o;
        o.apkCache = buildDir() + QStringLiteral("/testcache");
        o.dynamicPartitions = true;
        o.slotCount = c.slotCount;
        o.bootHeaderVersion = c.version;
        const QString package = ws.file(QStringLiteral("dyn%1.img").arg(c.slotCount));
        QString error;
        ASSERT_EQ(makeSamplePackage(package, o, &error), 0) << error.toStdString();
        const QString l1 = ws.file(QStringLiteral("l1-%1/").arg(c.slotCount));
        auto pack = std::make_unique<COrvImagePack>();
        ASSERT_GE(pack->OrvImg_unpack(QFile::encodeName(package).constData(), QFile::encodeName(l1).constData()), 0);
        const QByteArray list = readFile(l1 + "image.cfg");
        EXPECT_TRUE(list.contains("file=\"super.PARTITION\" main_type=\"PARTITION\" sub_type=\"super\""));
        EXPECT_TRUE(list.contains("file=\"vendor_boot.PARTITION\" main_type=\"PARTITION\" sub_type=\"vendor_boot\""));
        // With dynamic partitions, system lives inside super and is no longer listed as an image
        // of its own.
        EXPECT_FALSE(list.contains("\"system.PARTITION\""));
        EXPECT_TRUE(list.contains("file=\"vbmeta.PARTITION\" main_type=\"PARTITION\" sub_type=\"vbmeta\""));
        EXPECT_TRUE(list.contains("file=\"vbmeta_system.PARTITION\" main_type=\"PARTITION\" sub_type=\"vbmeta_system\""));
        // Signed vbmeta, chained vbmeta_system, hash trees inside super: the
        // whole package verifies; the test keys lie beside it, private.
        const VbmetaCheckResult verified = checkPackageVbmeta(package);
        EXPECT_TRUE(verified.ok()) << verified.error.toStdString() << verified.mismatches.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(verified.passed.filter(QStringLiteral("hash tree ok")).size(), 6); // three in vbmeta, three in footers
        for (const char *key : {"vbmeta.pem", "vbmeta_system.pem"}) {
            const QFileInfo pem(ws.file(QStringLiteral("dyn%1.avb-keys/%2").arg(c.slotCount).arg(QLatin1String(key))));
            EXPECT_TRUE(pem.isFile()) << key;
            // Masking with the group and other read bits must leave nothing, so the private keys
            // can be read only by their owner.
            EXPECT_EQ(pem.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        }

        const QString raw = ws.file(QStringLiteral("super%1.raw").arg(c.slotCount));
        // SuperImage reads the raw form, so the sparse super image is expanded first.
        runOk(QStringLiteral("simg2img"), {l1 + "super.PARTITION", raw});
        SuperImage super;
        ASSERT_TRUE(super.open(QFile::encodeName(raw).toStdString())) << super.status().message();
        ASSERT_EQ(super.geometry().slotCount, quint32(c.slotCount));
        for (int slot = 0; slot < c.slotCount; ++slot) {
            const dynpart::Metadata &m = super.metadata(slot);
            // Partition names get a slot suffix only with two slots. With one slot they are plain
            // system, vendor and product.
            const std::string a = c.slotCount > 1 ? "_a" : "";
            // Three partitions per slot: 3 with one slot, and 6 with two, where the a and b copies
            // are both listed.
            ASSERT_EQ(m.partitions.size(), size_t(3 * c.slotCount));
            for (const char *name : {"system", "vendor", "product"}) {
                const dynpart::Partition *p = m.find(name + a);
                ASSERT_NE(p, nullptr) << name;
                EXPECT_EQ(p->attributes, dynpart::kAttrReadOnly);
                EXPECT_GT(m.partitionSize(*p), 0u);
                if (c.slotCount > 1) {
                    const dynpart::Partition *b = m.find(std::string(name) + "_b");
                    ASSERT_NE(b, nullptr);
                    // The b copies are declared but hold no extents, and they sit in their own
                    // group, main_b.
                    EXPECT_EQ(b->extentCount, 0u);
                    EXPECT_EQ(m.groups[b->group].name, "main_b");
                }
                EXPECT_EQ(m.groups[p->group].name, "main" + a);
            }
        }
        const std::string a = c.slotCount > 1 ? "_a" : "";
        const QString vendor = ws.file(QStringLiteral("vendor%1.img").arg(c.slotCount));
        // Extracts from slot 0's metadata. debugfs then prints build.prop from inside the ext4
        // image with no mount.
        ASSERT_TRUE(super.extractPartition(0, "vendor" + a, QFile::encodeName(vendor).toStdString()));
        EXPECT_TRUE(runOk(QStringLiteral("debugfs"), {QStringLiteral("-R"), QStringLiteral("cat /build.prop"), vendor})
                        .contains("ro.product.vendor.model=Tarvo TV Box"));
        const QString system = ws.file(QStringLiteral("system%1.img").arg(c.slotCount));
        ASSERT_TRUE(super.extractPartition(0, "system" + a, QFile::encodeName(system).toStdString()));
        EXPECT_TRUE(runOk(QStringLiteral("debugfs"), {QStringLiteral("-R"), QStringLiteral("cat /build.prop"), system})
                        .contains("ro.build.version.sdk=22"));

        for (const char *image : {"boot.PARTITION", "vendor_boot.PARTITION", "recovery.PARTITION"}) {
            SCOPED_TRACE(image);
            const QString out = ws.file(QStringLiteral("split-%1-%2").arg(c.slotCount).arg(QLatin1String(image)));
            QDir().mkpath(out);
            ASSERT_EQ(unpackbootimg(QFile::encodeName(l1 + QLatin1String(image)).constData(),
                                    QFile::encodeName(out).constData()), 0);
            const QString fields = out + QLatin1Char('/') + QLatin1String(image) + QLatin1Char('-');
            EXPECT_EQ(readFile(fields + "header_version"),
                      QByteArray::number(image[0] == 'r' ? 2 : c.version) + '\n');
            // Only vendor_boot starts with v, so boot and recovery are checked for their version
            // and nothing more.
            if (image[0] != 'v')
                continue;
            EXPECT_EQ(readFile(out + "/dtb"), readFile(l1 + "tarvo.dtb"));
            EXPECT_TRUE(readFile(fields + "cmdline").startsWith("androidboot.hardware=orvanix"));
            EXPECT_TRUE(readFile(out + "/vendor_ramdisk").startsWith("\x1f\x8b"));
            const QByteArray table = readFile(out + "/vendor_ramdisk_table");
            if (c.version == 4) {
                // With version 4 the table holds two entries of equal size. Names are read at
                // offset 12 of each entry, the second one null-terminated. The word at offset 8 of
                // the second entry must be 3.
                ASSERT_EQ(table.size(), 2 * 108);
                EXPECT_EQ(table.mid(12, 8), QByteArray("platform"));
                EXPECT_EQ(table.mid(108 + 12, 5), QByteArray("dlkm\0", 5));
                EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 108 + 8), 3u);
                EXPECT_TRUE(readFile(out + "/bootconfig").contains("androidboot.hardware=orvanix\n"));
            } else {
                // Version 3 has no ramdisk table, so the file comes out empty.
                EXPECT_TRUE(table.isEmpty());
            }
        }
    }
}
