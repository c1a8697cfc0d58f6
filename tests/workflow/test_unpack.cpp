// The unpack worker on small packages: what each depth unpacks and reports,
// in which order, and how each kind of failure ends the run.

#include "workflow_fixtures.h"

#include "../imageformats/extimage_fixtures.h"
#include "testsupport.h"

#include "pipeline/depth.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

TEST(UnpackThread, UnpacksEveryAreaOfTheDepthInOrder)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("fixture.img"));
    writeFixturePackage(package);
    // Every area but the system apks (they need the real apks and Java).
    const WorkerRecord run = runUnpack(package, DEPTH_ALL & ~DEPTH_DEFAULT_SET);
    ASSERT_TRUE(run.errorTexts.isEmpty()) << run.errorTexts.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(run.succeeded);

    EXPECT_EQ(run.signalLines,
              (QStringList{"loadDtd()", "ShowWidgets(1,0)", "loadDDR()", "ShowWidgets(2,0)", "loadKeyUI()",
                           "ShowWidgets(3,0)", "loadPartTable()", "ShowWidgets(4,0)", "ShowWidgets(5,1)",
                           "loadMedia(1)", "ShowWidgets(6,0)", "loadData(0)", "ShowWidgets(6,1)", "loadLogo()",
                           "ShowWidgets(7,1)", "ShowWidgets(8,0)", "loadSystemimgValue(16)", "LoadAnimation()",
                           "LoadApks()", "ShowWidgets(9,0)", "UnpackSuccess()"}));
    // The package is checked whole before the work tree is touched.
    ASSERT_GE(run.statusTexts.size(), 2);
    EXPECT_EQ(run.statusTexts.at(0), QStringLiteral("Check %1 ...").arg(package));
    EXPECT_EQ(run.statusTexts.at(1), QStringLiteral("Delete former image file"));
    EXPECT_EQ(run.statusTexts.last(), QStringLiteral("Unpack success!"));
    for (const char *status : {"Unpack images ...", "Unpack Data image ...", "Unpack recovery image ...",
                               "Unpack boot image ...", "Unpack system image ...", "Unpack bootanimation ..."})
        EXPECT_TRUE(run.statusTexts.contains(QLatin1String(status))) << status;

    // First level as the package library wrote it.
    for (const char *f : {"image.cfg", "boot.PARTITION", "recovery.PARTITION", "system.PARTITION", "data.PARTITION",
                          "bootloader.PARTITION", "tarvo.dtb"})
        EXPECT_TRUE(exists(QStringLiteral("./tmp/level1/") + QLatin1String(f))) << f;
    // Boot and recovery: the image's parts, the decompressed ramdisk and its tree.
    for (const char *folder : {"kernel", "recovery"}) {
        const QString dir = QStringLiteral("./tmp/level2/") + QLatin1String(folder);
        for (const char *f : {"uImage", "ramdisk.img", "kernel.dtb", "ramdisk", "initrd/init.rc", "initrd/default.prop"})
            EXPECT_TRUE(exists(dir + QLatin1Char('/') + QLatin1String(f))) << folder << "/" << f;
        EXPECT_FALSE(exists(dir + QStringLiteral("/ramdisk.gz"))) << folder;
        EXPECT_EQ(QFileInfo(dir + QStringLiteral("/initrd/sbin/ueventd")).symLinkTarget(),
                  QFileInfo(dir + QStringLiteral("/initrd/init")).absoluteFilePath());
    }
    EXPECT_EQ(readFile(QStringLiteral("./tmp/level2/kernel/initrd/init.rc")),
              QByteArray("on init\n    export PATH /sbin\n"));
    // System: the tree, its link list; the boot animation extracted beside
    // it, not inside; no raw image left.
    EXPECT_TRUE(readFile(QStringLiteral("./tmp/level2/system/build.prop")).contains("ro.product.model=Fixture Box"));
    EXPECT_TRUE(readFile(QStringLiteral("./tmp/level2/system/orv_link_list")).contains("toolbox bin/ ls"));
    EXPECT_TRUE(exists(QStringLiteral("./tmp/level2/bootanimation/desc.txt")));
    EXPECT_FALSE(exists(QStringLiteral("./tmp/level2/system/media/bootanimation")));
    EXPECT_TRUE(exists(QStringLiteral("./tmp/level2/system/usr/keylayout/Generic.kl")));
    EXPECT_EQ(readFile(QStringLiteral("./tmp/level2/data/app/preload.txt")), QByteArray("preloaded\n"));
    EXPECT_EQ(readFile(QStringLiteral("./tmp/level2/data/.hidden")), QByteArray("hidden\n"));
    for (const char *gone : {"ext4", "Dataext4"})
        EXPECT_FALSE(exists(QStringLiteral("./tmp/level2/") + QLatin1String(gone))) << gone;

    const QString log = runLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Unpack first level of %1 success").arg(package)));
    EXPECT_TRUE(log.contains(QStringLiteral("]:Unpack success!")));
    EXPECT_TRUE(log.contains(QStringLiteral("Current Path:") + QDir::currentPath()));
}

// The edge cases that end differently: each row names the package, the depth,
// and what the run must show.
TEST(UnpackThread, EdgeCasesEndAsExpected)
{
    struct Case
    {
        const char *name;
        FixtureOptions package;
        int depth;
        QStringList errors;       // the error texts, in order
        bool succeeded;
        QStringList signalsHave;  // signals that must be there
        QStringList logHas;       // run-log fragments
        QStringList logLacks;
        QStringList absent;       // work-tree paths that must not exist
    };
    FixtureOptions noMedia; // fixtures never carry a media partition
    FixtureOptions noRecovery;
    noRecovery.recovery = false;
    FixtureOptions noAnimation;
    noAnimation.bootAnimation = false;
    FixtureOptions brokenSystem;
    brokenSystem.systemPartition = QByteArray(8192, 'x');
    FixtureOptions brokenData;
    brokenData.dataPartition = QByteArray(8192, 'x');
    FixtureOptions emptyData; // a sound sparse image of zeros: no filesystem in it
    SparseBuilder zeros;
    zeros.dontCare(8);
    emptyData.dataPartition = zeros.image();
    const QList<Case> cases = {
        {"media only, package without media", noMedia, 0x24, {}, true,
         {"loadPartTable()", "ShowWidgets(4,0)", "loadMedia(1)", "ShowWidgets(6,0)", "UnpackSuccess()"},
         {"./tmp/level1/media.PARTITION is not exists, not unpack", "Current Path:"}, {}, {"./tmp/level2/system"}},
        // Boot runs beside recovery (the system image is extracted while the
        // first level is written): whether it began before recovery failed
        // is the scheduler's choice, and the failed run keeps none of it.
        {"missing recovery", noRecovery, DEPTH_KERNEL | DEPTH_PRODUCT_INFO, {"Unpack recovery.partition failed!"},
         false, {}, {"./tmp/level1/recovery.partition is not exist!"}, {},
         {"./tmp/level2/kernel", "./tmp/level2/system"}},
        {"no boot animation", noAnimation, DEPTH_PRODUCT_INFO, {}, true, {"LoadAnimation()", "UnpackSuccess()"},
         {"./tmp/level2/system/media/bootanimation.zip wasn't found"}, {}, {"./tmp/level2/bootanimation"}},
        {"system image that is not sparse", brokenSystem, DEPTH_PRODUCT_INFO,
         {"image Convert to ext4 form failed!", "Unpack system.partition failed"}, false, {}, {}, {},
         {"./tmp/level2/ext4"}},
        {"data conversion error, run goes on", brokenData, DEPTH_DATA | DEPTH_KERNEL,
         {"image Convert to ext4 form failed!"}, true, {"loadData(2)", "ShowWidgets(8,0)", "UnpackSuccess()"}, {}, {},
         {"./tmp/level2/Dataext4"}},
        // Said, not passed over: a pack from the empty tree would write the
        // partition back empty.
        {"data image without a filesystem, run goes on", emptyData, DEPTH_DATA, {"Unpack data.partition failed"}, true,
         {"loadData(2)", "UnpackSuccess()"},
         {"No ext4 filesystem could be read"}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkspace ws;
        const QString package = ws.file(QStringLiteral("edge.img"));
        writeFixturePackage(package, c.package);
        const WorkerRecord run = runUnpack(package, c.depth);
        EXPECT_EQ(run.errorTexts, c.errors);
        EXPECT_EQ(run.succeeded, c.succeeded);
        for (const QString &s : c.signalsHave)
            EXPECT_TRUE(run.signalLines.contains(s)) << s.toStdString() << " in " << run.signalLines.join(' ').toStdString();
        const QString log = runLogText();
        for (const QString &fragment : c.logHas)
            EXPECT_TRUE(log.contains(fragment)) << fragment.toStdString();
        for (const QString &fragment : c.logLacks)
            EXPECT_FALSE(log.contains(fragment)) << fragment.toStdString();
        for (const QString &path : c.absent)
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST(UnpackThread, FirstLevelOnlyRunsStepsOneToNine)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("fixture.img"));
    writeFixturePackage(package);
    const WorkerRecord run = runUnpack(package, 0x1f);
    EXPECT_EQ(run.signalLines, (QStringList{"loadDtd()", "ShowWidgets(1,0)", "loadDDR()", "ShowWidgets(2,0)",
                                            "loadKeyUI()", "ShowWidgets(3,0)", "loadPartTable()", "ShowWidgets(4,0)",
                                            "ShowWidgets(5,1)", "UnpackSuccess()"}));
    EXPECT_EQ(run.statusTexts.last(), QStringLiteral("Unpack success!"));
    EXPECT_EQ(treeListing(QStringLiteral("./tmp/level2")), QStringList());
    // Step 17's log line belongs to the second-level run only.
    EXPECT_FALSE(runLogText().contains(QStringLiteral("]:Unpack success!")));
}

TEST(UnpackThread, PackageThatCannotBeOpenedKeepsNothing)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("not a package.img"));
    ASSERT_TRUE(writeFile(package, "certainly not a package"));
    const WorkerRecord run = runUnpack(package, DEPTH_ALL);
    // Refused in the user's words before anything was cleared or created.
    EXPECT_EQ(run.errorTexts, QStringList{QStringLiteral("%1 is not an upgrade package.\nThe current work tree was "
                                                         "kept as it was; the run log has the details.")
                                              .arg(package)});
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.signalLines, QStringList{QStringLiteral("SendErrorMessage(%1)").arg(run.errorTexts.value(0))});
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Fail to check %1").arg(package)));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("./tmp")));
}

TEST(UnpackThread, SecondUnpackLeavesNothingOfTheFirst)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("first.img"));
    writeFixturePackage(package);
    ASSERT_TRUE(runUnpack(package, DEPTH_DATA | DEPTH_KERNEL).succeeded);
    // Leftovers of every kind: a read-only file in level1, a read-only
    // folder, hidden files, a link out of the tree.
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level1/readonly.bin"), "x"));
    QFile::setPermissions(QStringLiteral("./tmp/level1/readonly.bin"), QFileDevice::ReadOwner);
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/locked/inner.txt"), "x"));
    QFile::setPermissions(QStringLiteral("./tmp/level2/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/.hidden"), "x"));
    ASSERT_TRUE(QFile::link(ws.path(), QStringLiteral("./tmp/level2/outside")));
    ASSERT_TRUE(exists(QStringLiteral("./tmp/level2/data/.hidden")));

    FixtureOptions second;
    second.data = false;
    const QString other = ws.file(QStringLiteral("second.img"));
    writeFixturePackage(other, second);
    const WorkerRecord run = runUnpack(other, DEPTH_KERNEL);
    ASSERT_TRUE(run.succeeded) << run.errorTexts.join(' ').toStdString();
    const QStringList level1 = treeListing(QStringLiteral("./tmp/level1"));
    EXPECT_EQ(level1, (QStringList{"boot.PARTITION", "bootloader.PARTITION", "image.cfg", "recovery.PARTITION",
                                   "system.PARTITION", "tarvo.dtb"}));
    EXPECT_EQ(QDir(QStringLiteral("./tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"level1", "level2", "partition-inputs.txt"}));
    EXPECT_EQ(QDir(QStringLiteral("./tmp/level2")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"kernel", "recovery"}));
    // The link was removed, not followed.
    EXPECT_TRUE(exists(package));
}

TEST(UnpackThread, AFailedUnpackPutsThePreviousTreeBack)
{
    TempWorkspace ws;
    const QString good = ws.file(QStringLiteral("good.img"));
    writeFixturePackage(good);
    ASSERT_TRUE(runUnpack(good, DEPTH_KERNEL).succeeded);
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/kernel/initrd/init.rc"), "my edit\n"));
    const QStringList before = treeListing(QStringLiteral("./tmp"));

    // A whole package whose recovery image is missing: the unpack fails
    // half-way, after the first level was written.
    FixtureOptions noRecovery;
    noRecovery.recovery = false;
    const QString broken = ws.file(QStringLiteral("broken.img"));
    writeFixturePackage(broken, noRecovery);
    const WorkerRecord run = runUnpack(broken, DEPTH_KERNEL | DEPTH_DTD);
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.errorTexts, QStringList{QStringLiteral("Unpack recovery.partition failed!")});
    // No page was reset or loaded, and the tree is the one before.
    EXPECT_EQ(run.signalLines, QStringList{QStringLiteral("SendErrorMessage(Unpack recovery.partition failed!)")});
    EXPECT_EQ(treeListing(QStringLiteral("./tmp")), before);
    EXPECT_EQ(readFile(QStringLiteral("./tmp/level2/kernel/initrd/init.rc")), QByteArray("my edit\n"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(kPreviousWorkTree)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(kUnpackingMarker)));
}
