// Unpack and pack through imagewright-cli on the sample package: a pack
// changes only the images whose inputs were edited, a changed device-tree
// description reaches the package's DTB and the boot images, and a load of
// something that is not a package leaves the work tree as it was.

#include "workflow_fixtures.h"
#include "testsupport.h"

#include "core/process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

// imagewright-cli in the workspace ws; a test failure when it does not end
// with exit status 0.
QByteArray cli(const TempWorkspace &ws, const QStringList &args)
{
    const ProcessResult r = runCli(ws.path(), args);
    EXPECT_TRUE(r.finished && r.exitCode == 0) << args.join(QLatin1Char(' ')).toStdString() << "\n"
                                               << r.output.toStdString();
    return r.output;
}

// The files of a package, as the container command lists them out, by name
// and content digest.
QMap<QString, QByteArray> packageEntries(const TempWorkspace &ws, const QString &package)
{
    const QString folder = package + QStringLiteral(".entries");
    cli(ws, {QStringLiteral("package"), QStringLiteral("unpack"), package, folder});
    QMap<QString, QByteArray> entries;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names)
        entries[name] = QCryptographicHash::hash(readFile(folder + QLatin1Char('/') + name), QCryptographicHash::Sha256);
    return entries;
}

// The names whose contents differ between two listings (or that only one has).
QStringList differingEntries(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b)
{
    QStringList names;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (b.value(it.key()) != it.value())
            names << it.key();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            names << it.key();
    return names;
}

// Everything imagewright-cli wrote to the run log of the workspace ws.
QString cliLogText(const TempWorkspace &ws)
{
    QString text;
    QDirIterator it(ws.file(QStringLiteral("log")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += QString::fromUtf8(readFile(it.next()));
    return text;
}

// simg2img and debugfs take a sparse ext4 image apart into folder.
void extractWithTools(const QString &sparse, const QString &folder)
{
    ASSERT_TOOL(simg2img, "simg2img");
    ASSERT_TOOL(debugfs, "debugfs");
    const QString raw = folder + QStringLiteral(".raw");
    ASSERT_TRUE(QDir().mkpath(folder));
    ProcessResult r = runProcess(simg2img, {sparse, raw});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    r = runProcess(debugfs, {QStringLiteral("-R"), QStringLiteral("rdump / ") + folder, raw});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
}

// The sample package, unpacked whole into ws's work tree.
void unpackSample(const TempWorkspace &ws, const QString &package, const QStringList &sampleOptions = {})
{
    cli(ws, QStringList{QStringLiteral("sample"), package} + sampleOptions);
    cli(ws, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), QStringLiteral("all")});
}

// The partition images of the sample.
const QStringList kImages = {"boot.PARTITION",   "data.PARTITION", "logo.PARTITION",      "media.PARTITION",
                             "recovery.PARTITION", "system.PARTITION", "bootloader.PARTITION", "tarvo.dtb"};

} // namespace

TEST(RoundTrip, APackWithoutEditsKeepsEveryImageByteForByte)
{
    for (const QStringList &sampleOptions :
         {QStringList{}, QStringList{QStringLiteral("--boot-header-version"), QStringLiteral("2")}}) {
        SCOPED_TRACE(sampleOptions.join(QLatin1Char(' ')).toStdString());
        TempWorkspace ws;
        const QString original = ws.file(QStringLiteral("sample.img"));
        const QString packed = ws.file(QStringLiteral("packed.img"));
        unpackSample(ws, original, sampleOptions);
        const QByteArray log = cli(ws, {QStringLiteral("pack"), packed, QStringLiteral("--depth"), QStringLiteral("all")});
        const QMap<QString, QByteArray> before = packageEntries(ws, original);
        const QMap<QString, QByteArray> after = packageEntries(ws, packed);
        for (const QString &image : kImages)
            EXPECT_TRUE(before.contains(image)) << image.toStdString();
        EXPECT_EQ(differingEntries(before, after), QStringList());
        // Nothing was built again: the small media image was not blown up
        // to the size of its partition.
        EXPECT_FALSE(log.contains("Pack system image...")) << log.toStdString();
        EXPECT_LE(QFileInfo(packed).size(), QFileInfo(original).size());
        const QString runLog = cliLogText(ws);
        for (const char *kept : {"system.PARTITION", "data.PARTITION", "media.PARTITION", "logo.PARTITION",
                                 "boot.PARTITION", "recovery.PARTITION"})
            EXPECT_TRUE(runLog.contains(QLatin1String(kept) + QStringLiteral(" unchanged, kept as is"))) << kept;
    }
}

TEST(RoundTrip, OneEditInBuildPropChangesOnlyTheSystemImage)
{
    TempWorkspace ws;
    const QString original = ws.file(QStringLiteral("sample.img"));
    const QString packed = ws.file(QStringLiteral("packed.img"));
    unpackSample(ws, original);
    const QString prop = ws.file(QStringLiteral("tmp/level2/system/build.prop"));
    const QByteArray text = readFile(prop);
    ASSERT_FALSE(text.isEmpty());
    ASSERT_TRUE(writeFile(prop, text + "ro.edited.by.test=1\n"));
    cli(ws, {QStringLiteral("pack"), packed});

    const QMap<QString, QByteArray> before = packageEntries(ws, original);
    const QMap<QString, QByteArray> after = packageEntries(ws, packed);
    EXPECT_EQ(differingEntries(before, after), QStringList{QStringLiteral("system.PARTITION")});

    const QString oldTree = ws.file(QStringLiteral("old-system"));
    const QString newTree = ws.file(QStringLiteral("new-system"));
    extractWithTools(original + QStringLiteral(".entries/system.PARTITION"), oldTree);
    extractWithTools(packed + QStringLiteral(".entries/system.PARTITION"), newTree);
    const QMap<QString, QByteArray> oldState = treeContents(oldTree);
    const QMap<QString, QByteArray> newState = treeContents(newTree);
    ASSERT_FALSE(oldState.isEmpty());
    QStringList changed = differingEntries(oldState, newState);
    // debugfs dumps the filesystem's own lost+found as well.
    changed.removeAll(QStringLiteral("lost+found"));
    EXPECT_EQ(changed, QStringList{QStringLiteral("build.prop")});
    EXPECT_TRUE(readFile(newTree + QStringLiteral("/build.prop")).endsWith("ro.edited.by.test=1\n"));
}

TEST(RoundTrip, AChangedDeviceTreeDescriptionReachesTheDtbAndTheBootImages)
{
    ASSERT_TOOL(dtc, "dtc");
    TempWorkspace ws;
    const QString original = ws.file(QStringLiteral("sample.img"));
    const QString packed = ws.file(QStringLiteral("packed.img"));
    unpackSample(ws, original);
    const QString dtd = ws.file(QStringLiteral("tmp/level1/tarvo_target.dtd"));
    QByteArray text = readFile(dtd);
    const QByteArray was = "display_size_default = <1280 720 1280 1440 32>;";
    ASSERT_TRUE(text.contains(was));
    text.replace(was, "display_size_default = <1920 1080 1920 2160 32>;");
    ASSERT_TRUE(writeFile(dtd, text));
    cli(ws, {QStringLiteral("pack"), packed});

    const QMap<QString, QByteArray> before = packageEntries(ws, original);
    const QMap<QString, QByteArray> after = packageEntries(ws, packed);
    EXPECT_EQ(differingEntries(before, after),
              (QStringList{"boot.PARTITION", "recovery.PARTITION", "tarvo.dtb", "tarvo_target.dtd"}));

    // The compiler reads the blobs back: the package's DTB and the device
    // tree of each boot image (a version 0 image: the second stage, after
    // the header page, the kernel and the ramdisk, each in whole pages).
    const QByteArray expected = "display_size_default = <0x780 0x438 0x780 0x870 0x20>;";
    auto decompiled = [&](const QString &blob) {
        const ProcessResult r = runProcess(dtc, {QStringLiteral("-I"), QStringLiteral("dtb"), QStringLiteral("-O"),
                                                 QStringLiteral("dts"), blob});
        EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
        return r.output;
    };
    EXPECT_TRUE(decompiled(packed + QStringLiteral(".entries/tarvo.dtb")).contains(expected));
    for (const char *image : {"boot.PARTITION", "recovery.PARTITION"}) {
        SCOPED_TRACE(image);
        const QByteArray bytes = readFile(packed + QStringLiteral(".entries/") + QLatin1String(image));
        ASSERT_GE(bytes.size(), 48);
        ASSERT_EQ(bytes.left(8), QByteArray("ANDROID!"));
        const quint32 page = le32At(bytes, 36);
        const quint32 kernel = le32At(bytes, 8), ramdisk = le32At(bytes, 16), second = le32At(bytes, 24);
        ASSERT_GT(page, 0u);
        auto pages = [page](quint32 n) { return (qint64(n) + page - 1) / page * page; };
        const qint64 at = page + pages(kernel) + pages(ramdisk);
        ASSERT_GT(second, 0u);
        ASSERT_LE(at + second, bytes.size());
        const QString blob = ws.file(QStringLiteral("second.dtb"));
        ASSERT_TRUE(writeFile(blob, bytes.mid(at, second)));
        EXPECT_TRUE(decompiled(blob).contains(expected));
    }
}

TEST(RoundTrip, ALoadOfANonPackageLeavesTheWorkTreeAsItWas)
{
    TempWorkspace ws;
    unpackSample(ws, ws.file(QStringLiteral("sample.img")));
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("tmp/level2/system/edited.txt")), "my work\n"));
    const QMap<QString, QByteArray> before = treeContents(ws.file(QStringLiteral("tmp")));
    const QString notAPackage = ws.file(QStringLiteral("notes.img"));
    ASSERT_TRUE(writeFile(notAPackage, "just some text, renamed\n"));

    const ProcessResult r = runCli(ws.path(), {QStringLiteral("unpack"), notAPackage});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("is not an upgrade package")) << r.output.toStdString();
    EXPECT_EQ(treeContents(ws.file(QStringLiteral("tmp"))), before);
    EXPECT_TRUE(QDir(ws.path()).entryList({QStringLiteral("tmp?*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(RoundTrip, ASizeOtherThanTheLoadedOneRebuildsOnlyThatPartition)
{
    TempWorkspace ws;
    const QString original = ws.file(QStringLiteral("sample.img"));
    const QString packed = ws.file(QStringLiteral("packed.img"));
    unpackSample(ws, original);
    cli(ws, {QStringLiteral("pack"), packed, QStringLiteral("--media-size"), QStringLiteral("0.5")});
    EXPECT_EQ(differingEntries(packageEntries(ws, original), packageEntries(ws, packed)),
              QStringList{QStringLiteral("media.PARTITION")});
    EXPECT_TRUE(cliLogText(ws).contains(QStringLiteral("Pack media.img size: 512m")));
}

TEST(RoundTrip, ABootloaderImageChangedBeforeACommandLinePackCarriesItsNewDigest)
{
    ASSERT_TOOL(sha1sum, "sha1sum");
    TempWorkspace ws;
    const QString original = ws.file(QStringLiteral("sample.img"));
    const QString packed = ws.file(QStringLiteral("packed.img"));
    unpackSample(ws, original);
    // The bootloader image changed in the work tree (its last byte), as a
    // settings import or an edit by hand changes it.
    const QString image = ws.file(QStringLiteral("tmp/level1/bootloader.PARTITION"));
    QByteArray bytes = readFile(image);
    ASSERT_FALSE(bytes.isEmpty());
    bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5a);
    ASSERT_TRUE(writeFile(image, bytes));
    cli(ws, {QStringLiteral("pack"), packed});

    const QMap<QString, QByteArray> before = packageEntries(ws, original);
    const QMap<QString, QByteArray> after = packageEntries(ws, packed);
    const QStringList changed = differingEntries(before, after);
    EXPECT_TRUE(changed.contains(QStringLiteral("bootloader.PARTITION")));
    EXPECT_TRUE(changed.contains(QStringLiteral("bootloader.VERIFY")));
    const ProcessResult digest = runProcess(sha1sum, {packed + QStringLiteral(".entries/bootloader.PARTITION")});
    ASSERT_TRUE(digest.ok());
    EXPECT_EQ(readFile(packed + QStringLiteral(".entries/bootloader.VERIFY")), "sha1sum " + digest.output.left(40) + "\n");
}
