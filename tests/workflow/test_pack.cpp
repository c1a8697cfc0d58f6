// The pack worker on small unpacked packages: a round trip that keeps
// everything but the edits, and the failures that must leave the old images
// and the old output package as they were.

#include "workflow_fixtures.h"

#include "../imageformats/extimage_fixtures.h"
#include "testsupport.h"

#include "outside/orvimagepack/orvimagepack.h"
#include "pipeline/depth.h"
#include "pipeline/worktree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <functional>

namespace {

const int kSecondLevel = DEPTH_DATA | DEPTH_KERNEL | DEPTH_PRODUCT_INFO;

// The fixture's data partition, MiB.
const int kDataSizeMb = 8;

// The one name among an unpack's field files that ends in "-" + name.
QString field(const QStringList &files, const char *name)
{
    for (const QString &f : files) {
        if (f.endsWith(QLatin1Char('-') + QLatin1String(name)))
            return f;
    }
    return QString();
}

QString sha(const QString &path)
{
    return QString::fromLatin1(QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex());
}

// Unpacks a fresh fixture for a pack test; false (with a test failure) when
// the unpack did not work.
bool unpackFixture(const TempWorkspace &ws, int depth = kSecondLevel)
{
    const QString package = ws.file(QStringLiteral("fixture.img"));
    writeFixturePackage(package);
    const WorkerRecord run = runUnpack(package, depth);
    EXPECT_TRUE(run.succeeded) << run.errorTexts.join(' ').toStdString();
    return run.succeeded;
}

} // namespace

TEST(PackThread, RoundTripKeepsEverythingButTheEdits)
{
    ASSERT_TOOL(maker, "orv_make_ext4fs");
    TempWorkspace first;
    ASSERT_TRUE(unpackFixture(first));
    // The edits a user makes: an init script, a build property, a data file,
    // and a system patch.
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/kernel/initrd/init.rc"), "on init\n    start edited\n"));
    QByteArray prop = readFile(QStringLiteral("./tmp/level2/system/build.prop"));
    prop.replace("ro.product.model=Fixture Box", "ro.product.model=Edited Box");
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/system/build.prop"), prop));
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/data/added/new file.txt"), "added\n"));
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/patch/system/etc/patched.conf"), "patched\n"));

    const QString output = first.file(QStringLiteral("out/new.img"));
    ASSERT_TRUE(QDir().mkpath(first.file(QStringLiteral("out"))));
    PackOptions settings;
    settings.systemSizeMb = 16;
    settings.dataEnabled = true;
    settings.dataSizeMb = kDataSizeMb;
    settings.patchFolder = QStringLiteral("./tmp/level2/patch");
    const WorkerRecord pack = runPack(output, kSecondLevel, settings);
    ASSERT_TRUE(pack.succeeded) << pack.errorTexts.join(' ').toStdString();
    // The recovery image was not edited: it stays as the package carried it.
    EXPECT_EQ(pack.statusTexts, (QStringList{"Pack system image...", "Pack Data image ...", "Pack boot image ...",
                                             "Pack images to " + output + " ...", "Pack success"}));
    EXPECT_EQ(QDir(first.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{"new.img"});
    COrvImagePack library;
    EXPECT_GE(library.OrvImg_check(QFile::encodeName(output).constData()), 0) << library.lastError();
    const QString log = runLogText();
    for (const char *line : {"Pack Sytem size: 16m", "pack system return true", "Pack data.partition return true",
                             "Copy ./tmp/level2/patch/system complete", "recovery.PARTITION unchanged, kept as is",
                             "]:Pack success!"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;

    const QString before = first.file(QStringLiteral("tmp/level2/"));
    {
        TempWorkspace second;
        const WorkerRecord again = runUnpack(output, kSecondLevel);
        ASSERT_TRUE(again.succeeded) << again.errorTexts.join(' ').toStdString();
        EXPECT_TRUE(again.signalLines.contains(QStringLiteral("loadSystemimgValue(16)")));
        const QString after = QStringLiteral("./tmp/level2/");
        // The edits came through...
        EXPECT_EQ(readFile(after + QStringLiteral("kernel/initrd/init.rc")), QByteArray("on init\n    start edited\n"));
        EXPECT_TRUE(readFile(after + QStringLiteral("system/build.prop")).contains("ro.product.model=Edited Box"));
        EXPECT_EQ(readFile(after + QStringLiteral("system/etc/patched.conf")), QByteArray("patched\n"));
        EXPECT_EQ(readFile(after + QStringLiteral("data/added/new file.txt")), QByteArray("added\n"));
        // ...and everything else is as it was: trees with their link lists,
        // owners, modes and labels, and the boot images' kernels and trees.
        // The system's records gained the entries of the patch and kept the
        // rest; the boot animation the unpack extracted to show its frames
        // stays out of the system.
        QStringList added;
        EXPECT_EQ(compareExtractedTrees(before + QStringLiteral("system"), after + QStringLiteral("system"), &added),
                  QString());
        EXPECT_EQ(added, (QStringList{"etc 0 0 040755 0 -", "etc/patched.conf 0 0 100644 0 -"}));
        EXPECT_EQ(diffTrees(before + QStringLiteral("kernel/initrd"), after + QStringLiteral("kernel/initrd")), QString());
        EXPECT_EQ(diffTrees(before + QStringLiteral("recovery/initrd"), after + QStringLiteral("recovery/initrd")),
                  QString());
        for (const char *part : {"kernel/uImage", "kernel/kernel.dtb", "recovery/uImage", "recovery/kernel.dtb"})
            EXPECT_EQ(sha(before + QLatin1String(part)), sha(after + QLatin1String(part))) << part;
        added.clear();
        EXPECT_EQ(compareExtractedTrees(before + QStringLiteral("data"), after + QStringLiteral("data"), &added),
                  QString());
        EXPECT_EQ(added.size(), 2) << added.join(QLatin1Char('\n')).toStdString();
        // Files the pack does not rebuild are carried over byte for byte.
        for (const char *f : {"bootloader.PARTITION", "tarvo.dtb"})
            EXPECT_EQ(sha(first.file(QStringLiteral("tmp/level1/")) + QLatin1String(f)),
                      sha(QStringLiteral("./tmp/level1/") + QLatin1String(f)))
                << f;
    }
}

// Pack runs that must fail (or keep something) without harming what exists.
TEST(PackThread, FailuresKeepTheOldImagesAndTheOldOutput)
{
    struct Case
    {
        const char *name;
        std::function<void()> prepare; // breaks something in the unpacked tree
        int depth;
        PackOptions settings;
        QStringList errors;
        QStringList unchanged; // first-level files that must keep their bytes
        QStringList logHas;
    };
    PackOptions replacedBoot;
    replacedBoot.bootPartitionReplaced = true;
    PackOptions tinyData;
    tinyData.dataEnabled = true;
    tinyData.dataSizeMb = 0; // no filesystem fits
    PackOptions emptyPatch;
    emptyPatch.patchFolder = QStringLiteral("./tmp/level2/patch");
    const QList<Case> cases = {
        {"boot image replaced by the user", [] {}, DEPTH_KERNEL, replacedBoot, {}, {"boot.PARTITION"},
         {"recovery.PARTITION unchanged, kept as is"}},
        {"recovery image cannot be built", [] { QFile::remove(QStringLiteral("./tmp/level2/recovery/uImage")); },
         DEPTH_KERNEL, {}, {"Fail to pack recovery.partition"}, {"boot.PARTITION", "recovery.PARTITION"},
         {"Can not generate new recovery.img!"}},
        // The system image (a gigabyte) is built beside the recovery image:
        // recovery's failure ends the run with its own text, whether the
        // system build was stopped or had already finished, and no build
        // leaves a half-made file.
        {"recovery fails while the system image is built",
         [] { QFile::remove(QStringLiteral("./tmp/level2/recovery/uImage")); }, DEPTH_PRODUCT_INFO | DEPTH_KERNEL, {},
         {"Fail to pack recovery.partition"}, {"recovery.PARTITION"}, {"Can not generate new recovery.img!"}},
        {"patch without a system folder", [] { QDir().mkpath(QStringLiteral("./tmp/level2/patch/other")); },
         DEPTH_PRODUCT_INFO, emptyPatch, {"Fail to copy file ./tmp/level2/patch"}, {"system.PARTITION"}, {}},
        {"image maker fails", [] {}, DEPTH_DATA, tinyData, {"Fail to pack Data.partition "}, {"data.PARTITION"},
         {"Pack data.partition return true", "orv_make_ext4fs failed (exit status"}},
        {"final pack fails on a listed file that is gone",
         [] { QFile::remove(QStringLiteral("./tmp/level1/tarvo.dtb")); }, DEPTH_KERNEL, replacedBoot,
         {"Fail to pack images to complete image"}, {"boot.PARTITION"}, {"Fail to image_pack,return: "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkspace ws;
        ASSERT_TRUE(unpackFixture(ws));
        c.prepare();
        QMap<QString, QString> hashes;
        for (const QString &f : c.unchanged)
            hashes[f] = sha(QStringLiteral("./tmp/level1/") + f);
        const QString output = ws.file(QStringLiteral("out/package.img"));
        ASSERT_TRUE(writeFile(output, "the previous package"));
        const WorkerRecord run = runPack(output, c.depth, c.settings);
        EXPECT_EQ(run.errorTexts, c.errors);
        EXPECT_EQ(run.succeeded, c.errors.isEmpty());
        for (const QString &f : c.unchanged)
            EXPECT_EQ(sha(QStringLiteral("./tmp/level1/") + f), hashes[f]) << f.toStdString();
        if (!c.errors.isEmpty()) {
            EXPECT_EQ(readFile(output), QByteArray("the previous package"));
        }
        // Nothing half-built stays behind, beside the output or in the tree.
        EXPECT_EQ(QDir(ws.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{"package.img"});
        for (const QString &f : treeListing(QStringLiteral("./tmp/level1")))
            EXPECT_FALSE(f.contains(QLatin1String(".iwtmp-"))) << f.toStdString();
        const QString log = runLogText();
        for (const QString &fragment : c.logHas)
            EXPECT_TRUE(log.contains(fragment)) << fragment.toStdString();
    }
}

TEST(PackThread, SystemSizeZeroMakesAGigabyteImage)
{
    ASSERT_TOOL(maker, "orv_make_ext4fs");
    TempWorkspace ws;
    ASSERT_TRUE(unpackFixture(ws, DEPTH_PRODUCT_INFO));
    const WorkerRecord run = runPack(ws.file(QStringLiteral("out.img")), DEPTH_PRODUCT_INFO);
    ASSERT_TRUE(run.succeeded) << run.errorTexts.join(' ').toStdString();
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Pack Sytem size: 1024m")));
    EXPECT_EQ(declaredImageSize(level1File(QStringLiteral("system.PARTITION"))), qint64(1024) * 1024 * 1024);
}

// A media size of 1.5 gigabytes makes a 1536 MiB FAT image and lists the new
// partition; the package itself is not written here (a listed file is taken
// away so the final pack stops before it copies 1.5 GiB).
TEST(PackThread, MediaSizeInGigabytesBecomesMegabytes)
{
    TempWorkspace ws;
    ASSERT_TRUE(unpackFixture(ws, DEPTH_MEDIA | DEPTH_PARTITION_TABLE));
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/media/Movies/clip.txt"), "a clip\n"));
    QFile::remove(QStringLiteral("./tmp/level1/tarvo.dtb"));
    PackOptions settings;
    settings.mediaEnabled = true;
    settings.mediaSizeMb = 1536;
    const WorkerRecord run = runPack(ws.file(QStringLiteral("out.img")), 0x24, settings);
    EXPECT_EQ(run.errorTexts, QStringList{QStringLiteral("Fail to pack images to complete image")});
    const QString log = runLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Pack media.img size: 1536m")));
    EXPECT_TRUE(log.contains(QStringLiteral("Current Path:") + QDir::currentPath()));
    EXPECT_EQ(QFileInfo(QStringLiteral("./tmp/level1/media.PARTITION")).size(), qint64(1536) * 1024 * 1024);
    EXPECT_TRUE(readFile(QStringLiteral("./tmp/level1/image.cfg")).contains("file=\"media.PARTITION\""));
    QFile::remove(QStringLiteral("./tmp/level1/media.PARTITION"));
}

// Boot and recovery images of header versions 1 to 4 pack back in their own
// version with their header fields and payloads. The device tree the pack
// chooses (the image's own, one the device-tree page generated, the combined
// one) is a version 1 image's second stage and goes into a version 2 image's
// dtb field, which keeps it apart from the second stage; versions 3 and 4
// have no place for one.
TEST(PackThread, LaterHeaderVersionsKeepTheirVersionFieldsAndPayloads)
{
    enum Tree { Own, Generated, Combined };
    const struct
    {
        int version;
        Tree tree;
    } cases[] = {{1, Own}, {1, Generated}, {2, Own}, {2, Generated}, {2, Combined}, {3, Generated}, {4, Own}};
    const QByteArray generated = patternBytes(1200, 77), combined = patternBytes(2500, 78);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " tree " << c.tree);
        TempWorkspace first;
        FixtureOptions fixture;
        fixture.system = false;
        fixture.data = false;
        fixture.bootHeaderVersion = c.version;
        const QString package = first.file(QStringLiteral("fixture.img"));
        writeFixturePackage(package, fixture);
        const WorkerRecord unpack = runUnpack(package, DEPTH_KERNEL);
        ASSERT_TRUE(unpack.succeeded) << unpack.errorTexts.join(' ').toStdString();
        const QByteArray initRc = "on init\n    start edited\n";
        ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/kernel/initrd/init.rc"), initRc));
        PackOptions settings;
        if (c.tree == Generated) {
            // Where the device-tree page puts a generated tree.
            ASSERT_TRUE(writeFile(QStringLiteral("./tmp/tarvo.dtb"), generated));
            ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level1/tarvo.dtb"), generated));
        } else if (c.tree == Combined) {
            ASSERT_TRUE(writeFile(QStringLiteral("./tmp/dt.img"), combined));
            settings.useCombinedDeviceTree = true;
        }
        const QString output = first.file(QStringLiteral("packed.img"));
        const WorkerRecord pack = runPack(output, DEPTH_KERNEL, settings);
        ASSERT_TRUE(pack.succeeded) << pack.errorTexts.join(' ').toStdString();
        // A generated tree that a version 3 image cannot carry is said in the log.
        EXPECT_EQ(runLogText().contains(QLatin1String("tmp/tarvo.dtb is not in the new boot.img: a boot image of "
                                                      "header version 3 has no device tree")),
                  c.version == 3 && c.tree == Generated);

        const QString before = first.file(QStringLiteral("tmp/level2/"));
        TempWorkspace second;
        const WorkerRecord again = runUnpack(output, DEPTH_KERNEL);
        ASSERT_TRUE(again.succeeded) << again.errorTexts.join(' ').toStdString();
        const QString after = QStringLiteral("./tmp/level2/");
        EXPECT_EQ(readFile(after + QStringLiteral("kernel/initrd/init.rc")), initRc);
        for (const char *folder : {"kernel", "recovery"}) {
            SCOPED_TRACE(folder);
            const QString a = before + QLatin1String(folder) + QLatin1Char('/');
            const QString b = after + QLatin1String(folder) + QLatin1Char('/');
            // Every header field the unpack wrote reads back the same.
            const QStringList fields = QDir(a).entryList({QStringLiteral("*.PARTITION-*")}, QDir::Files);
            EXPECT_TRUE(fields.contains(QLatin1String(folder) == QLatin1String("kernel")
                                            ? QStringLiteral("boot.PARTITION-os_patch_level")
                                            : QStringLiteral("recovery.PARTITION-os_patch_level")));
            EXPECT_EQ(QDir(b).entryList({QStringLiteral("*.PARTITION-*")}, QDir::Files), fields);
            for (const QString &field : fields)
                EXPECT_EQ(readFile(b + field), readFile(a + field)) << field.toStdString();
            EXPECT_EQ(readFile(b + field(fields, "header_version")), QByteArray::number(c.version) + '\n');
            // The payloads the pack does not choose are kept.
            for (const char *payload : {"uImage", "recovery_dtbo", "boot_signature"}) {
                EXPECT_EQ(QFileInfo::exists(b + QLatin1String(payload)), QFileInfo::exists(a + QLatin1String(payload)))
                    << payload;
                if (QFileInfo::exists(a + QLatin1String(payload))) {
                    EXPECT_EQ(readFile(b + QLatin1String(payload)), readFile(a + QLatin1String(payload))) << payload;
                }
            }
            EXPECT_EQ(QFileInfo::exists(b + QStringLiteral("recovery_dtbo")),
                      c.version < 3 && QLatin1String(folder) == QLatin1String("recovery"));
            EXPECT_EQ(QFileInfo::exists(b + QStringLiteral("boot_signature")), c.version == 4);
            // The device tree: where it goes and which one.
            const QByteArray chosen = c.tree == Generated  ? generated
                                      : c.tree == Combined ? combined
                                                           : readFile(a + (c.version == 1 ? QStringLiteral("kernel.dtb")
                                                                                          : QStringLiteral("dtb")));
            const QString wanted = c.version == 1 ? QStringLiteral("kernel.dtb") : QStringLiteral("dtb");
            if (c.version >= 3) {
                EXPECT_FALSE(QFileInfo::exists(b + QStringLiteral("kernel.dtb")));
                EXPECT_FALSE(QFileInfo::exists(b + QStringLiteral("dtb")));
            } else {
                EXPECT_EQ(readFile(b + wanted), chosen);
                EXPECT_FALSE(chosen.isEmpty());
                // A version 2 image keeps its own (absent) second stage.
                if (c.version == 2) {
                    EXPECT_FALSE(QFileInfo::exists(b + QStringLiteral("kernel.dtb")));
                }
            }
        }
    }
}
