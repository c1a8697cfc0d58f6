// The settings archive menu actions and the device-settings button of the
// Default Set page, on a sample system whose apks were decoded as the unpack
// decodes them.

#include "pagetesting.h"

#include "../android/androidtestsupport.h"
#include "../android/devicefixture.h"

#include "android/apkpipeline.h"
#include "android/apkresources.h"
#include "android/buildprop.h"
#include "android/settingsarchive.h"
#include "bootloader/bootimagewriter.h"
#include "core/dirhelpers.h"
#include "pipeline/depth.h"
#include "pages/exportsettingfile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The 4.4 sample system with its apks decoded, made once per test run.
QString decodedSample()
{
    // Both statics live for the whole test binary, so the sample is laid out and decoded only on
    // the first call. The current directory is switched because makeSampleSystem and decodeAllApks
    // work relative to it, and it is restored before the result is checked so that a failure does
    // not leave later code in the temporary directory.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        SampleSystemOptions options;
        options.layout = SampleLayout::Android44;
        const bool laidOut = makeSampleSystem(options);
        // -1 stands for a layout failure, so the single check below covers a failed layout as well
        // as a failed decode.
        const int decoded = laidOut ? decodeAllApks() : -1;
        QDir::setCurrent(previous);
        if (decoded != 0) {
            ADD_FAILURE() << "sample system could not be decoded";
            return QString();
        }
    }
    return dir.path() + QStringLiteral("/tmp");
}

PartitionEntry partition(const char *name, uint64_t size)
{
    // The zeroed entry, together with strncpy padding the rest of the field, leaves the name
    // NUL-filled after its characters.
    PartitionEntry e{};
    std::strncpy(e.name, name, sizeof(e.name));
    e.size = size;
    return e;
}

// The same three-partition plan is written to both images, and they differ only by filler_seed.
// The system partition is entry 1, which is the entry the tests later read back with
// entries.at(1). The ASSERTs return only from this helper, not from the calling test.
void writeBootloaderImages(uint64_t systemSize)
{
    BootImagePlan plan;
    plan.partitions = {partition("logo", 0x2000000), partition("system", systemSize), partition("data", kLastPartitionSize)};
    ASSERT_EQ(write_boot_image("tmp/level1/bootloader.PARTITION", plan), BL_OK);
    plan.filler_seed = 2;
    ASSERT_EQ(write_boot_image("tmp/level1/DDR.USB", plan), BL_OK);
}

// Ticks the named boxes of the group dialog, then presses OK.
ModalAnswerer::Handler tickGroups(const QStringList &boxes)
{
    // The list is captured by value because the handler runs later, when the group dialog is open.
    return [boxes](QWidget *w) {
        for (const QString &name : boxes)
            w->findChild<QCheckBox *>(name)->setChecked(true);
        w->findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->click();
    };
}

class SettingsPages : public PageWindowTest
{
protected:
    // The decoded sample is copied into tmp, and the window is then driven through the same
    // handlers an unpack uses: the system image value, the System widgets, the default values and
    // the DefaultSettings widgets. Finally the Default Set tab is made current. The method returns
    // false when the sample could not be made or copied, so callers assert on it.
    bool unpack()
    {
        const QString sample = decodedSample();
        if (sample.isEmpty() || !copyDirTree(sample, QStringLiteral("tmp"), true))
            return false;
        QDir().mkpath(QStringLiteral("tmp/level1"));
        initApkInfo();
        QTest::qWait(20);
        window->handleSystemImgValue(300);
        window->handleShowWidgets(int(ShowLevel::System), 0);
        window->handleDefaultValue();
        window->handleShowWidgets(int(ShowLevel::DefaultSettings), 0);
        tabs()->setCurrentWidget(child<QWidget>(*window, QStringLiteral("tab_Default")));
        window->show();
        QCoreApplication::processEvents();
        return true;
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(*window, QLatin1String(name)); }
    QComboBox *combo(const char *name) { return child<QComboBox>(*window, QLatin1String(name)); }
    // Each row becomes "title|url", built from columns 0 and 1 of the bookmark table's model.
    QStringList bookmarkRows()
    {
        QAbstractItemModel *m = child<QTableView>(*window, QStringLiteral("tableViewBrower"))->model();
        QStringList list;
        for (int r = 0; r < m->rowCount(); ++r)
            list << m->index(r, 0).data().toString() + QLatin1Char('|') + m->index(r, 1).data().toString();
        return list;
    }
    // Entries with empty text are dropped, such as the file and group dialogs answered by
    // handlers, so only message texts are compared.
    QStringList texts(const ModalAnswerer &answerer)
    {
        QStringList list;
        for (const auto &s : answerer.shown)
            if (!s.text.isEmpty())
                list << s.text;
        return list;
    }
    void trigger(const char *action) { child<QAction>(*window, QLatin1String(action))->trigger(); }
};

} // namespace

TEST_F(SettingsPages, ExportAndImportEachGroupThroughTheMenu)
{
    ASSERT_TRUE(unpack());
    writeBootloaderImages(0x40000000);
    // The quotes, apostrophes and non-ASCII title check that these characters survive the export
    // and import unchanged.
    const QList<BookMark> marks = {BookMark{"Joe's \"page\"", "http://joe/?a='1'"}, BookMark{"书签", "http://z/"}};
    ASSERT_EQ(setModel("Joe's Box"), 0);
    ASSERT_EQ(setTimeZone("Europe/Berlin"), 0);
    ASSERT_EQ(setHomePage(QStringLiteral("http://home/?q='x'")), 0);
    ASSERT_EQ(setBookMarks(marks), 0);
    const QString archive = ws.file(QStringLiteral("all.zip"));
    {
        // Export asks for the groups first and then the file, while import below asks in the
        // reverse order, so the handler lists are ordered differently.
        ModalAnswerer answerer({tickGroups({QStringLiteral("checkBox_Product"), QStringLiteral("checkBox_Default"),
                                            QStringLiteral("checkBox__Partition")}),
                                chooseFile(archive)});
        trigger("actionExportSetting");
        ASSERT_FALSE(answerer.shown.isEmpty());
        EXPECT_EQ(texts(answerer).value(0), QStringLiteral("Export Setting success!"));
    }

    // Other values on disk and on the page, then the archive brought back.
    ASSERT_EQ(setModel("Other"), 0);
    ASSERT_EQ(setTimeZone("Asia/Tokyo"), 0);
    ASSERT_EQ(setHomePage(QStringLiteral("http://other/")), 0);
    ASSERT_EQ(setBookMarks({BookMark{"x", "http://x/"}}), 0);
    // The system partition is halved on disk, and handleDefaultValue reloads the page, so both the
    // files and the widgets show the other values before the import.
    writeBootloaderImages(0x20000000);
    window->handleDefaultValue();
    {
        ModalAnswerer answerer({chooseFile(archive),
                                tickGroups({QStringLiteral("checkBox_Product"), QStringLiteral("checkBox_Default"),
                                            QStringLiteral("checkBox__Partition")})});
        trigger("actionImportSetting");
        EXPECT_EQ(texts(answerer), QStringList{QStringLiteral("Import Setting success!")});
    }
    EXPECT_EQ(getModel(), QByteArray("Joe's Box"));
    EXPECT_EQ(edit("modelEdit")->text(), QStringLiteral("Joe's Box"));
    EXPECT_EQ(getTimeZone(), QByteArray("Europe/Berlin"));
    EXPECT_TRUE(combo("comboBox_TimeZone")->currentText().contains(QStringLiteral("Europe/Berlin")));
    EXPECT_EQ(edit("lineEdit_HomePage")->text(), QStringLiteral("http://home/?q='x'"));
    EXPECT_EQ(bookmarkRows(), (QStringList{QStringLiteral("Joe's \"page\"|http://joe/?a='1'"), QStringLiteral("书签|http://z/")}));
    // The import restores the 0x40000000 system size in both images, not just in
    // bootloader.PARTITION.
    EXPECT_EQ(read_partition_table("tmp/level1/bootloader.PARTITION").entries.at(1).size, 0x40000000u);
    EXPECT_EQ(read_partition_table("tmp/level1/DDR.USB").entries.at(1).size, 0x40000000u);
}

TEST_F(SettingsPages, RefusalsOfExportAndImport)
{
    ASSERT_TRUE(unpack());
    // Without the browser's bookmark list nothing is exported.
    QFile::remove(QStringLiteral("tmp/level2/apk/Browser/res/values/arrays.xml"));
    // The database is removed so that the check after the failed export shows the export did not
    // leave a new one behind.
    QFile::remove(settingDbPath(SettingDefault));
    {
        ModalAnswerer answerer({tickGroups({QStringLiteral("checkBox_Default")}), chooseFile(ws.file("d.zip"))});
        trigger("actionExportSetting");
        EXPECT_EQ(texts(answerer),
                  (QStringList{QStringLiteral("Reading the bookmarks failed!"), QStringLiteral("Export Default Setting failed!")}));
    }
    EXPECT_FALSE(QFile::exists(settingDbPath(SettingDefault)));
    EXPECT_FALSE(QFile::exists(ws.file("d.zip")));

    // An archive that is no settings archive is refused before anything is asked.
    ASSERT_TRUE(writeFile(ws.file("junk.zip"), "junk"));
    {
        ModalAnswerer answerer({chooseFile(ws.file("junk.zip"))});
        trigger("actionImportSetting");
        // Only the file chooser and the error box appear, so the group dialog is never opened for
        // an archive that is refused.
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_TRUE(answerer.shown[1].text.startsWith(QStringLiteral("Cannot use the settings archive")));
    }

    // A default-settings database without bookmarks goes in whole: an empty
    // bookmark list is a list like any other.
    ASSERT_TRUE(QFile::copy(decodedSample() + QStringLiteral("/level2/apk/Browser/res/values/arrays.xml"),
                            QStringLiteral("tmp/level2/apk/Browser/res/values/arrays.xml")));
    // Only the time zone is set, so the database carries no bookmarks.
    DefaultSettings s;
    s.timeZone = QStringLiteral("Asia/Tokyo");
    ASSERT_TRUE(makeSettingFolder());
    ASSERT_EQ(writeDefaultSettingDb(s, settingDbPath(SettingDefault)), 0);
    QString error;
    ASSERT_TRUE(createSettingArchive(ws.file("nomarks.zip"), SettingDefault, &error));
    // The zone is captured so the EXPECT_NE below proves the import changed it rather than finding
    // Asia/Tokyo already there.
    const QByteArray zoneBefore = getTimeZone().value_or("");
    {
        // Ticking Product as well makes the whole import fail, because this archive holds only the
        // default database.
        ModalAnswerer answerer({chooseFile(ws.file("nomarks.zip")), tickGroups({QStringLiteral("checkBox_Default"),
                                                                                 QStringLiteral("checkBox_Product")})});
        trigger("actionImportSetting");
        // The product database is not in this archive.
        EXPECT_EQ(texts(answerer).value(0), QStringLiteral("the ProductInfo Setting is not exist!"));
    }
    {
        ModalAnswerer answerer({chooseFile(ws.file("nomarks.zip")), tickGroups({QStringLiteral("checkBox_Default")})});
        trigger("actionImportSetting");
        EXPECT_EQ(texts(answerer), QStringList{QStringLiteral("Import Setting success!")});
    }
    EXPECT_NE(zoneBefore, QByteArray("Asia/Tokyo"));
    EXPECT_EQ(getTimeZone().value_or(""), QByteArray("Asia/Tokyo"));
    // The list starts non-empty so that an empty result shows getBookMarks replaced it.
    QList<BookMark> marks{BookMark{"x", "y"}};
    EXPECT_EQ(getBookMarks(marks), 0);
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_TRUE(bookmarkRows().isEmpty());
}

TEST_F(SettingsPages, OnlyPartitionsWithTheBootloaderDepth)
{
    // DTD alone disables the Product and Default boxes, any depth with DEFAULT_SET enables them,
    // and the Partition box is enabled at all three depths.
    for (int depth : {int(DEPTH_DTD), int(DEPTH_DTD | DEPTH_DEFAULT_SET), int(DEPTH_DEFAULT_SET)}) {
        ExportSettingFile dialog(window.get(), 1, depth);
        EXPECT_EQ(dialog.findChild<QCheckBox *>(QStringLiteral("checkBox_Product"))->isEnabled(), depth != DEPTH_DTD);
        EXPECT_EQ(dialog.findChild<QCheckBox *>(QStringLiteral("checkBox_Default"))->isEnabled(), depth != DEPTH_DTD);
        EXPECT_TRUE(dialog.findChild<QCheckBox *>(QStringLiteral("checkBox__Partition"))->isEnabled());
    }
}

TEST_F(SettingsPages, DeviceSettingsOverAdb)
{
    ASSERT_TRUE(unpack());
    StandInAdb adb(ws.file(QStringLiteral("device")));
    QPushButton *button = child<QPushButton>(*window, QStringLiteral("ExtractDeviceSettingButton"));
    ASSERT_TRUE(button->isEnabled());
    const QString zone = combo("comboBox_TimeZone")->currentText();
    const QStringList rowsBefore = bookmarkRows();
    {
        // No device attached.
        ModalAnswerer answerer;
        button->click();
        EXPECT_EQ(texts(answerer),
                  QStringList{QStringLiteral("Cannot connect to the device. Please check that USB debugging is on!")});
        // A failed connection leaves the time zone and the bookmark table as they were.
        EXPECT_EQ(combo("comboBox_TimeZone")->currentText(), zone);
        EXPECT_EQ(bookmarkRows(), rowsBefore);
    }

    DeviceLayout device;
    device.fontScale = "1.1";
    device.browserPreferences = false;
    // The only bookmark is a folder named Bookmarks with an empty url, which produces no table
    // row.
    device.bookmarks = {{"Bookmarks", ""}};
    device.write(adb.root());
    const int fontIndex = combo("comboBox_FontSize")->currentIndex();
    {
        ModalAnswerer answerer;
        button->click();
        // The font size and home page reads fail and are reported, yet the time zone, brightness
        // and input method from the device are still applied to the page and the disk.
        EXPECT_EQ(texts(answerer), (QStringList{QStringLiteral("Reading the font size failed!"), QStringLiteral("Reading the home page failed!")}));
    }
    EXPECT_EQ(combo("comboBox_FontSize")->currentIndex(), fontIndex);
    EXPECT_TRUE(combo("comboBox_TimeZone")->currentText().contains(QStringLiteral("Europe/Berlin")));
    EXPECT_EQ(getTimeZone(), QByteArray("Europe/Berlin"));
    EXPECT_EQ(edit("lineEdit_Brightness")->text(), QStringLiteral("150"));
    EXPECT_EQ(combo("comboBox_InputMethod")->currentText(), QStringLiteral("com.a/.Ime"));
    EXPECT_TRUE(bookmarkRows().isEmpty());
    // The empty table counts as a change: saving writes it.
    ASSERT_TRUE(window->saveTableChanges());
    // The list starts non-empty, so the check below shows the saved empty table replaced the
    // package's bookmarks.
    QList<BookMark> saved{BookMark{"x", "y"}};
    ASSERT_EQ(getBookMarks(saved), 0);
    EXPECT_TRUE(saved.isEmpty());

    device.fontScale = "1.3";
    device.browserPreferences = true;
    device.bookmarks = {{"Bookmarks", ""}, {"Joe's", "http://joe/"}};
    device.write(adb.root());
    {
        ModalAnswerer answerer;
        button->click();
        EXPECT_TRUE(texts(answerer).isEmpty()) << texts(answerer).join(QLatin1Char('\n')).toStdString();
    }
    // With fontScale 1.3 the font size combo moves to index 3, and with browserPreferences on, the
    // home page now comes from the device.
    EXPECT_EQ(combo("comboBox_FontSize")->currentIndex(), 3);
    EXPECT_EQ(edit("lineEdit_HomePage")->text(), QStringLiteral("http://home/?a=1&b='2'"));
    // The folder entry is skipped again, and only the real bookmark becomes a row.
    EXPECT_EQ(bookmarkRows(), QStringList{QStringLiteral("Joe's|http://joe/")});

    // A device without a readable browser database leaves the package's
    // bookmarks as they are, table and file, and says so.
    ASSERT_TRUE(window->saveTableChanges());
    ASSERT_TRUE(QFile::remove(adb.root() + QStringLiteral("/data/data/com.android.browser/databases/browser2.db")));
    {
        ModalAnswerer answerer;
        button->click();
        EXPECT_EQ(texts(answerer), QStringList{QStringLiteral("getBookMarks failed! The bookmarks of the package are kept.")});
    }
    EXPECT_EQ(bookmarkRows(), QStringList{QStringLiteral("Joe's|http://joe/")});
    // Saving after the failed read still writes Joe's, so the kept table also matches the file.
    ASSERT_TRUE(window->saveTableChanges());
    ASSERT_EQ(getBookMarks(saved), 0);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].title, QByteArray("Joe's"));
}
