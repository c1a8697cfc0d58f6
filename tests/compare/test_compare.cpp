// imagewright-cli diff: packages built from the sample with one change per
// layer, made with the container tools and the reference tools (dtc,
// ImageMagick), so each expected line comes from an edit we made by hand.

#include "testsupport.h"

#include "core/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Allows five minutes per call, since whole packages are packed and unpacked through it. Logging
// is turned off for every tool run.
ProcessResult run(const QString &program, const QStringList &args, const QString &folder = QString())
{
    ProcessOptions options;
    options.timeoutMs = 300000;
    options.log = false;
    options.workingDirectory = folder;
    return runProcess(program, args, options);
}

// Absolute path inside buildDir(), so the tests run the binary just built rather than one found on
// PATH.
QString cli() { return buildDir() + QStringLiteral("/imagewright-cli"); }

// The sample package, made once for the whole program.
const QString &samplePackage()
{
    // These are function-local statics: the folder lives until the program exits, so every test in
    // the program shares one sample package.
    static QTemporaryDir dir;
    static QString path;
    // path is set before the build runs. If the build fails, later calls still return the path
    // without trying again, and the failure is reported once, by the EXPECT below.
    if (path.isEmpty()) {
        path = dir.path() + QStringLiteral("/sample.img");
        // --workdir keeps the CLI's workspace inside the same temporary folder; the sample command
        // writes its package to path.
        const ProcessResult r = run(cli(), {QStringLiteral("--workdir"), dir.path() + QStringLiteral("/ws"),
                                            QStringLiteral("sample"), path});
        EXPECT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    }
    return path;
}

// exitCode stays -1 until a run fills it in. text is standard output (the report), errors is
// standard error.
struct DiffRun
{
    int exitCode = -1;
    QString text;
    QString errors;
};

// Runs "diff a b" plus any extra flags. The tests read exit 0 as no differences, 1 as differences
// found and 2 as an error. The EXPECT on finished reports a timeout without stopping the test.
DiffRun diff(const QString &a, const QString &b, const QStringList &extra = {})
{
    const ProcessResult r = run(cli(), QStringList{QStringLiteral("diff"), a, b} + extra);
    EXPECT_TRUE(r.finished);
    return {r.exitCode, QString::fromUtf8(r.output), QString::fromUtf8(r.errorOutput)};
}

// Nothing of a comparison is left in the temporary folder.
QStringList leftovers()
{
    // Matches files and folders alike directly in the system temp folder. An empty list means
    // every diff run removed its scratch space.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("imagewright-diff-*")}, QDir::AllEntries);
}

} // namespace

TEST(PackageDiff, APackageAgainstItselfHasNoDifferences)
{
    const QString &sample = samplePackage();
    const DiffRun text = diff(sample, sample);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.text.contains(QStringLiteral("no differences"))) << text.text.toStdString();
    const DiffRun json = diff(sample, sample, {QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0);
    // fromJson on invalid text gives a null document whose object() is empty, so broken output
    // fails the status check instead of crashing.
    const QJsonObject root = QJsonDocument::fromJson(json.text.toUtf8()).object();
    EXPECT_EQ(root.value(QStringLiteral("status")).toString(), QStringLiteral("same"));
    EXPECT_TRUE(root.value(QStringLiteral("changes")).toArray().isEmpty());
}

// One edit in each of several layers, made on the first level with the
// container tools: every edit is named, nothing else is.
TEST(PackageDiff, NamesEachEditOfEachLayerAndNothingElse)
{
    ASSERT_TOOL(dtc, "dtc");
    ASSERT_TOOL(convert, "convert");
    QTemporaryDir dir;
    const QString level1 = dir.path() + QStringLiteral("/level1");
    // package unpack splits the sample into its first-level entries (partitions, dtb, dtd,
    // image.cfg) in level1. The edits below change those files, and package pack rebuilds a
    // package from them.
    ASSERT_EQ(run(cli(), {QStringLiteral("package"), QStringLiteral("unpack"), samplePackage(), level1}).exitCode, 0);

    // The device tree: one property's value.
    const QString dts = dir.path() + QStringLiteral("/tarvo.dts");
    ASSERT_EQ(run(dtc, {QStringLiteral("-I"), QStringLiteral("dtb"), QStringLiteral("-O"), QStringLiteral("dts"),
                        QStringLiteral("-o"), dts, level1 + QStringLiteral("/tarvo.dtb")})
                  .exitCode,
              0);
    QByteArray source = readFile(dts);
    // Checks the sample still holds this exact text. Otherwise replace would do nothing, and the
    // expected diff line would be missing for the wrong reason.
    ASSERT_TRUE(source.contains("clock-frequency = <0x5a1f4a00>;"));
    source.replace("clock-frequency = <0x5a1f4a00>;", "clock-frequency = <0x3b9aca00>;");
    source.replace("model = \"Orvanix Tarvo TV-S905\";", "model = \"Diff Board\";");
    ASSERT_TRUE(writeFile(dts, source));
    ASSERT_EQ(run(dtc, {QStringLiteral("-I"), QStringLiteral("dts"), QStringLiteral("-O"), QStringLiteral("dtb"),
                        QStringLiteral("-o"), level1 + QStringLiteral("/tarvo.dtb"), dts})
                  .exitCode,
              0);

    // The logo: the power-on picture replaced by one of another size.
    const QString logo = dir.path() + QStringLiteral("/logo");
    // logo unpack writes the partition's pictures as files in the logo folder, poweron among them.
    // convert then overwrites poweron with a 64x32 red picture; the BMP3: prefix makes ImageMagick
    // write a version-3 BMP.
    ASSERT_EQ(run(cli(), {QStringLiteral("logo"), QStringLiteral("unpack"), level1 + QStringLiteral("/logo.PARTITION"),
                          logo})
                  .exitCode,
              0);
    ASSERT_EQ(run(convert, {QStringLiteral("-size"), QStringLiteral("64x32"), QStringLiteral("xc:red"),
                            QStringLiteral("BMP3:") + logo + QStringLiteral("/poweron")})
                  .exitCode,
              0);
    // The old partition file is removed before logo pack writes the new one in its place.
    QFile::remove(level1 + QStringLiteral("/logo.PARTITION"));
    ASSERT_EQ(run(cli(), {QStringLiteral("logo"), QStringLiteral("pack"), logo,
                          level1 + QStringLiteral("/logo.PARTITION")})
                  .exitCode,
              0);

    // A text entry: one line of the device-tree description; and a new entry.
    QByteArray dtd = readFile(level1 + QStringLiteral("/tarvo_target.dtd"));
    // ASSERT_GT rules out both a missing newline (-1) and an empty first line (0), so oldFirst has
    // text to look for in the report.
    const qsizetype firstLineEnd = dtd.indexOf('\n');
    ASSERT_GT(firstLineEnd, 0);
    const QByteArray oldFirst = dtd.left(firstLineEnd);
    dtd.replace(0, firstLineEnd, "/* edited */");
    ASSERT_TRUE(writeFile(level1 + QStringLiteral("/tarvo_target.dtd"), dtd));
    ASSERT_TRUE(writeFile(level1 + QStringLiteral("/extra.bin"), "new entry\n"));
    QByteArray list = readFile(level1 + QStringLiteral("/image.cfg"));
    // The new entry is registered by inserting a file= line just before [LIST_VERIFY]. That
    // insertion also shows up in the report as an added image.cfg line.
    list.replace("[LIST_VERIFY]", "file=\"extra.bin\" main_type=\"bin\" sub_type=\"extra\"\n\n[LIST_VERIFY]");
    ASSERT_TRUE(writeFile(level1 + QStringLiteral("/image.cfg"), list));

    // The bootloader's partition table: the system row's size, changed in
    // the bytes (the settings pointer at 512, the table offset in the block
    // it points to, 40-byte rows of name, size, offset, flags).
    QByteArray loader = readFile(level1 + QStringLiteral("/bootloader.PARTITION"));
    ASSERT_GT(loader.size(), 4096);
    // le32At reads a little-endian 32-bit value. Example: a settings pointer of 0x800 means the
    // table offset is read at 0x83C, and only its low 16 bits are kept.
    const quint32 settings = le32At(loader, 512);
    const quint32 table = le32At(loader, settings + 60) & 0xFFFF;
    bool systemRow = false;
    // Scans at most 16 rows. The name check includes the trailing NUL, so a longer name that
    // merely starts with "system" does not match. Bytes 16 to 19 of the row, the size after a
    // 16-byte name field, become 0x50000000 in little-endian order.
    for (int row = 0; row < 16 && !systemRow; ++row) {
        const qsizetype at = table + 40 * row;
        if (loader.mid(at, 7) == QByteArray("system\0", 7)) {
            loader.replace(at + 16, 4, le32(0x50000000));
            systemRow = true;
        }
    }
    // Without a system row the test stops, since the expected partition line could never appear.
    ASSERT_TRUE(systemRow);
    ASSERT_TRUE(writeFile(level1 + QStringLiteral("/bootloader.PARTITION"), loader));

    // The system filesystem, edited with debugfs: one file's mode, owner
    // and security label, and a file added.
    ASSERT_TOOL(simg2img, "simg2img");
    ASSERT_TOOL(img2simg, "img2simg");
    ASSERT_TOOL(debugfs, "debugfs");
    const QString raw = dir.path() + QStringLiteral("/system.raw");
    // simg2img expands the sparse system image into a raw filesystem that debugfs can edit;
    // img2simg turns it back into a sparse image afterwards.
    ASSERT_EQ(run(simg2img, {level1 + QStringLiteral("/system.PARTITION"), raw}).exitCode, 0);
    ASSERT_TRUE(writeFile(dir.path() + QStringLiteral("/added.txt"), "added by the test\n"));
    // Each debugfs -w -R call applies one command to the raw image; a failure prints the command.
    // Mode 0100600 is a regular file with read and write for the owner only. write copies the host
    // file into the image root as /added.txt, 18 bytes, matching the expected report line.
    for (const QString &command :
         {QStringLiteral("set_inode_field /build.prop mode 0100600"),
          QStringLiteral("set_inode_field /build.prop uid 1000"),
          QStringLiteral("ea_set /build.prop security.selinux u:object_r:test_file:s0"),
          QStringLiteral("write %1 added.txt").arg(dir.path() + QStringLiteral("/added.txt"))})
        ASSERT_EQ(run(debugfs, {QStringLiteral("-w"), QStringLiteral("-R"), command, raw}).exitCode, 0) << command.toStdString();
    ASSERT_EQ(run(img2simg, {raw, level1 + QStringLiteral("/system.PARTITION")}).exitCode, 0);

    const QString edited = dir.path() + QStringLiteral("/edited.img");
    // package pack rebuilds a package from image.cfg's entry list and the files in level1.
    ASSERT_EQ(run(cli(), {QStringLiteral("package"), QStringLiteral("pack"), level1 + QStringLiteral("/image.cfg"),
                          level1, edited})
                  .exitCode,
              0);

    const DiffRun text = diff(samplePackage(), edited);
    // Exit 1 means differences were found. Standard error is printed on a mismatch, to explain an
    // exit of 2.
    EXPECT_EQ(text.exitCode, 1) << text.errors.toStdString();
    for (const char *line : {
             "~ /cpus/cpu@0/clock-frequency: <0x5a1f4a00> \u2192 <0x3b9aca00>",
             "~ /model: \"Orvanix Tarvo TV-S905\" \u2192 \"Diff Board\"",
             "~ picture poweron: 1280x720, 1843266 bytes \u2192 64x32, ",
             "- line 1: ",
             "+ line 1: /* edited */",
             "+ extra.bin: 10 bytes",
             "+ image.cfg: line ",
             "~ /build.prop mode: 100644 \u2192 100600",
             "~ /build.prop owner: 0 \u2192 1000",
             "\u2192 u:object_r:test_file:s0",
             "+ file /added.txt: 18 bytes",
             "~ partition system: size 0x40000000, offset 0x6c00000, flags 0x",
             "\u2192 size 0x50000000, offset 0x6c00000",
         })
        EXPECT_TRUE(text.text.contains(QString::fromUtf8(line))) << line << "\n" << text.text.toStdString();
    // The original first line of the dtd must also appear, as the removed side of the line-1
    // change.
    EXPECT_TRUE(text.text.contains(QString::fromUtf8(oldFirst))) << text.text.toStdString();
    // Untouched layers are not mentioned.
    for (const char *area : {"boot.PARTITION", "picture bootup", "/build.prop: "})
        EXPECT_FALSE(text.text.contains(QLatin1String(area))) << area << "\n" << text.text.toStdString();

    // In the JSON form, each change carries area (the entry), item (the node path), kind, and old
    // and new values, with strings quoted as in dts source.
    const DiffRun json = diff(samplePackage(), edited, {QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject root = QJsonDocument::fromJson(json.text.toUtf8()).object();
    EXPECT_EQ(root.value(QStringLiteral("status")).toString(), QStringLiteral("different"));
    // found catches a /model change that is missing altogether, which the EXPECTs inside the loop
    // alone would not.
    bool found = false;
    for (const QJsonValue &v : root.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject c = v.toObject();
        if (c.value(QStringLiteral("area")).toString() == QLatin1String("tarvo.dtb")
            && c.value(QStringLiteral("item")).toString() == QLatin1String("/model")) {
            found = true;
            EXPECT_EQ(c.value(QStringLiteral("kind")).toString(), QStringLiteral("changed"));
            EXPECT_EQ(c.value(QStringLiteral("old")).toString(), QStringLiteral("\"Orvanix Tarvo TV-S905\""));
            EXPECT_EQ(c.value(QStringLiteral("new")).toString(), QStringLiteral("\"Diff Board\""));
        }
    }
    EXPECT_TRUE(found) << json.text.toStdString();

    // The page for the person who signs the package off: the same lines, and
    // the changed picture old and new, inline.
    const QString page = dir.path() + QStringLiteral("/changes.html");
    // --html writes the page to the given path and still exits 1.
    EXPECT_EQ(diff(samplePackage(), edited, {QStringLiteral("--html"), page}).exitCode, 1);
    const QByteArray html = readFile(page);
    EXPECT_TRUE(html.contains("<td>/model</td>")) << html.left(4000).toStdString();
    // Exactly two inline BMP data URIs: the old and the new poweron picture, the only picture
    // changed here.
    EXPECT_EQ(html.count("<img src=\"data:image/bmp;base64,"), 2);
    EXPECT_FALSE(html.contains("src=\"http")) << "the page must be self-contained";
    // Checked after all three diff runs, so a scratch folder left by any of them fails here.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

// Broken inputs end with exit 2 and a message, never a crash or a hang.
TEST(PackageDiff, BrokenPackagesEndWithAnError)
{
    QTemporaryDir dir;
    const QByteArray whole = readFile(samplePackage());
    ASSERT_FALSE(whole.isEmpty());
    const QString truncated = dir.path() + QStringLiteral("/truncated.img");
    // Cuts the package to half its bytes, so the container itself cannot be read.
    ASSERT_TRUE(writeFile(truncated, whole.left(whole.size() / 2)));

    // A package whose system image is a damaged filesystem, its checksums
    // right: the container is sound, the layer below it is not.
    const QString level1 = dir.path() + QStringLiteral("/level1");
    ASSERT_EQ(run(cli(), {QStringLiteral("package"), QStringLiteral("unpack"), samplePackage(), level1}).exitCode, 0);
    QByteArray system = readFile(level1 + QStringLiteral("/system.PARTITION"));
    ASSERT_GT(system.size(), 4096);
    // Overwrites bytes 28 to 4095 with a fixed pattern and leaves the first 28 bytes as they were.
    // The package is then repacked normally.
    for (qsizetype i = 28; i < 4096; ++i)
        system[i] = char(0xA5);
    ASSERT_TRUE(writeFile(level1 + QStringLiteral("/system.PARTITION"), system));
    const QString damaged = dir.path() + QStringLiteral("/damaged.img");
    ASSERT_EQ(run(cli(), {QStringLiteral("package"), QStringLiteral("pack"), level1 + QStringLiteral("/image.cfg"),
                          level1, damaged})
                  .exitCode,
              0);

    // says is a substring the error output must contain. For the damaged package it is the entry
    // name, so the message has to point at the layer that failed.
    const struct
    {
        QString other;
        const char *says;
    } cases[] = {
        {truncated, "is not a valid package"},
        {dir.path() + QStringLiteral("/missing.img"), "cannot open"},
        {damaged, "system.PARTITION"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.other.toStdString());
        // The good sample is always the first argument, so each failure has to come from the
        // broken second one.
        const DiffRun r = diff(samplePackage(), c.other);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errors.contains(QLatin1String(c.says))) << r.errors.toStdString();
    }
    // Failed runs must remove their scratch folders too.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
}

// The report a maker reads before shipping: the sample against its pack
// after four edits (the model, an added apk, the boot logo, one device-tree
// value) names those and the images that hold them, nothing else.
TEST(PackageDiff, APackAfterFourEditsShowsExactlyThose)
{
    ASSERT_TOOL(convert, "convert");
    QTemporaryDir dir;
    const QString ws = dir.path() + QStringLiteral("/ws");
    const QString level2 = ws + QStringLiteral("/tmp/level2");
    // unpack --depth all unpacks every layer under ws/tmp. level1 holds the container entries,
    // level2 what is inside the images (system files, logo pictures).
    ASSERT_EQ(run(cli(), {QStringLiteral("--workdir"), ws, QStringLiteral("unpack"), samplePackage(),
                          QStringLiteral("--depth"), QStringLiteral("all")})
                  .exitCode,
              0);

    QByteArray prop = readFile(level2 + QStringLiteral("/system/build.prop"));
    // Checks the sample still holds this exact line. Otherwise replace would do nothing and the
    // model line would be missing for the wrong reason.
    ASSERT_TRUE(prop.contains("ro.product.model=Imagewright Sample"));
    prop.replace("ro.product.model=Imagewright Sample", "ro.product.model=Checked Box");
    ASSERT_TRUE(writeFile(level2 + QStringLiteral("/system/build.prop"), prop));
    // Copying an existing apk adds a file without building one. The report names it under /app
    // because paths are relative to the system image.
    ASSERT_TRUE(QFile::copy(level2 + QStringLiteral("/system/app/Browser.apk"),
                            level2 + QStringLiteral("/system/app/Extra.apk")));
    QFile::remove(level2 + QStringLiteral("/logo_res/bootup"));
    ASSERT_EQ(run(convert, {QStringLiteral("-size"), QStringLiteral("320x180"), QStringLiteral("xc:blue"),
                            QStringLiteral("BMP3:") + level2 + QStringLiteral("/logo_res/bootup")})
                  .exitCode,
              0);
    // The dtd is edited in level1 because it is itself a container entry, not something unpacked
    // from an image.
    const QString dtd = ws + QStringLiteral("/tmp/level1/tarvo_target.dtd");
    QByteArray description = readFile(dtd);
    ASSERT_TRUE(description.contains("current-speed = <115200>;"));
    description.replace("current-speed = <115200>;", "current-speed = <921600>;");
    ASSERT_TRUE(writeFile(dtd, description));

    const QString packed = dir.path() + QStringLiteral("/packed.img");
    // pack --depth all rebuilds every layer from the workspace into packed.
    const ProcessResult pack = run(cli(), {QStringLiteral("--workdir"), ws, QStringLiteral("pack"), packed,
                                           QStringLiteral("--depth"), QStringLiteral("all")});
    ASSERT_EQ(pack.exitCode, 0) << pack.errorOutput.toStdString();

    const DiffRun text = diff(samplePackage(), packed);
    EXPECT_EQ(text.exitCode, 1) << text.errors.toStdString();
    for (const char *line : {
             "~ /build.prop: ro.product.model: \"Imagewright Sample\" \u2192 \"Checked Box\"",
             "+ file /app/Extra.apk",
             "~ picture bootup: 1280x720, 1843266 bytes \u2192 320x180, ",
             "current-speed: <115200> \u2192 <921600>",
         })
        EXPECT_TRUE(text.text.contains(QString::fromUtf8(line))) << line << "\n" << text.text.toStdString();
    // Only the images that hold the edits changed in the container.
    QStringList changedEntries;
    // Changes with area "package" are the container's own entries. Sorting makes the comparison
    // independent of report order.
    const QJsonObject root =
        QJsonDocument::fromJson(diff(samplePackage(), packed, {QStringLiteral("--json")}).text.toUtf8()).object();
    for (const QJsonValue &v : root.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject c = v.toObject();
        if (c.value(QStringLiteral("area")).toString() == QLatin1String("package"))
            changedEntries.append(c.value(QStringLiteral("item")).toString());
    }
    changedEntries.sort();
    // Exactly these six entries may change in the container; any entry missing from this list, or
    // any extra one, fails the test.
    EXPECT_EQ(changedEntries, (QStringList{QStringLiteral("boot.PARTITION"), QStringLiteral("logo.PARTITION"),
                                           QStringLiteral("recovery.PARTITION"), QStringLiteral("system.PARTITION"),
                                           QStringLiteral("tarvo.dtb"), QStringLiteral("tarvo_target.dtd")}))
        << text.text.toStdString();
    // These entries must not be named anywhere in the text report.
    for (const char *untouched : {"data.PARTITION", "media.PARTITION", "DDR.USB", "bootloader.PARTITION"})
        EXPECT_FALSE(text.text.contains(QLatin1String(untouched))) << untouched;

    const QString page = dir.path() + QStringLiteral("/changes.html");
    EXPECT_EQ(diff(samplePackage(), packed, {QStringLiteral("--html"), page}).exitCode, 1);
    const QByteArray html = readFile(page);
    EXPECT_TRUE(html.contains("ro.product.model")) << html.left(2000).toStdString();
    EXPECT_TRUE(html.contains("current-speed"));
    // A lower bound: at least the old and new bootup pictures must be inline.
    EXPECT_GE(html.count("<img src=\"data:image/bmp;base64,"), 2);
}
