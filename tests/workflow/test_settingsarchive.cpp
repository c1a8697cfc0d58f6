// A factory applying one product's settings to another package with the
// command-line companion: the settings of one unpacked sample changed and
// exported, imported into a second unpacked sample, that one packed, and the
// result unpacked again to see the imported values.

#include "workflow_fixtures.h"

#include "testsupport.h"

#include "android/apkresources.h"
#include "android/buildprop.h"
#include "bootloader/ascsetting.h"
#include "pipeline/samplepackage.h"

#include <QDir>
#include <QFile>

namespace {

// Runs body with folder as the current folder and its work-tree roots recorded.
template <typename F>
void inWorkTree(const QString &folder, F body)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    initApkInfo();
    body();
    QDir::setCurrent(previous);
    initApkInfo();
}

uint32_t firstPartitionFlags()
{
    const PartitionTable table = read_partition_table("tmp/level1/bootloader.PARTITION");
    return table.entries.empty() ? 0 : table.entries.front().mask_flags;
}

} // namespace

TEST(SettingsArchiveCli, OneProductsSettingsReachAnotherPackage)
{
    TempWorkspace ws;
    const QString sample = ws.file(QStringLiteral("sample.img"));
    QString error;
    ASSERT_EQ(makeSamplePackage(sample, {}, &error), 0) << error.toStdString();
    const QString archive = ws.file(QStringLiteral("product settings.zip"));
    const QString all = QStringLiteral("all");
    const QList<BookMark> marks = {BookMark{"Joe's \"page\"", "http://joe.example/?q='1'"}, BookMark{"中文书签", "http://z.example/"}};

    // The first package, changed as a customer wants it, then exported.
    const QString first = ws.file(QStringLiteral("first"));
    ProcessResult r = runCli(first, {QStringLiteral("unpack"), sample, QStringLiteral("--depth"), all});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    uint32_t flags = 0;
    inWorkTree(first, [&] {
        ASSERT_EQ(setModel("Joe's Box"), 0);
        ASSERT_EQ(setTimeZone("Europe/Berlin"), 0);
        ASSERT_EQ(setScreenOffTimeout(600000), 0);
        ASSERT_EQ(setBookMarks(marks), 0);
        SettingsFile file;
        ASSERT_EQ(file.open("tmp/level1/bootloader.PARTITION"), BL_OK);
        PartitionEntry entries[kMaxPartitions]{};
        ASSERT_EQ(file.readPartitions(entries, sizeof(PartitionEntry)), BL_OK);
        flags = entries[0].mask_flags ^ 0x100;
        entries[0].mask_flags = flags;
        ASSERT_EQ(file.writePartitions(entries, sizeof(PartitionEntry)), BL_OK);
    });
    r = runCli(first, {QStringLiteral("settings"), QStringLiteral("export"), archive});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();

    // The second package takes them and is packed.
    const QString second = ws.file(QStringLiteral("second"));
    r = runCli(second, {QStringLiteral("unpack"), sample, QStringLiteral("--depth"), all});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(second, {QStringLiteral("settings"), QStringLiteral("import"), archive});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString output = ws.file(QStringLiteral("customised.img"));
    r = runCli(second, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), QStringLiteral("0.03"),
                        QStringLiteral("--data-size"), QStringLiteral("0.05")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();

    // What the customised package holds.
    const QString third = ws.file(QStringLiteral("third"));
    r = runCli(third, {QStringLiteral("unpack"), output, QStringLiteral("--depth"), all});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    inWorkTree(third, [&] {
        EXPECT_EQ(getModel(), QByteArray("Joe's Box"));
        EXPECT_EQ(getTimeZone(), QByteArray("Europe/Berlin"));
        EXPECT_EQ(getScreenOffTimeout(), 600000);
        QList<BookMark> got;
        ASSERT_EQ(getBookMarks(got), 0);
        ASSERT_EQ(got.size(), marks.size());
        for (int i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(got[i].title, marks[i].title);
            EXPECT_EQ(got[i].url, marks[i].url);
        }
        EXPECT_EQ(firstPartitionFlags(), flags);
    });

    // An archive that holds none of the settings changes nothing and says so.
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("empty.zip")), QByteArray()));
    r = runCli(second, {QStringLiteral("settings"), QStringLiteral("import"), ws.file(QStringLiteral("empty.zip"))});
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
}
