// The Product Info and Default Set pages and the bookmark and hotseat tables
// on a sample system whose apks were decoded as the unpack decodes them.

#include "pagetesting.h"

#include "../android/androidtestsupport.h"

#include "android/apkpipeline.h"
#include "android/apkresources.h"
#include "android/buildprop.h"
#include "core/dirhelpers.h"

#include <QComboBox>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tests for the Product Info and Default Set pages and the bookmark and hotseat tables, run
// against a sample system built and decoded once in a shared temporary directory and copied into
// each test's workspace. The DefaultSetPage fixture copies that tree, fills the pages the way an
// unpack does, and offers helpers that drive fields and combo boxes through the signals their
// handlers listen to. Each test then reads the values back through the same build.prop, resource
// and layout accessors the pages use, and checks the run log and message boxes. The value helpers
// resolve relative paths, so they assume the current directory is the workspace that holds
// tmp/level2.
const QString kBuildProp = QStringLiteral("tmp/level2/system/build.prop");
const QString kIntegers = QStringLiteral("tmp/level2/apk/SettingsProvider/res/values/integers.xml");
const QString kArrays = QStringLiteral("tmp/level2/apk/Browser/res/values/arrays.xml");

// The 4.4 sample system with its four apks decoded, made once per test run.
QString decodedSample()
{
    // Static, so every test in the run shares one decoded tree; it lives until the program exits.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        // Set before the attempt, so the sample is built at most once per run.
        made = true;
        const QString previous = QDir::currentPath();
        // makeSampleSystem and decodeAllApks work on relative paths, so the sample is laid out
        // inside the temporary directory rather than the test's workspace.
        QDir::setCurrent(dir.path());
        SampleSystemOptions options;
        options.layout = SampleLayout::Android44;
        const bool laidOut = makeSampleSystem(options);
        // -1 stands for a failed layout, so the single check below covers both a failed layout and
        // a failed decode.
        const int decoded = laidOut ? decodeAllApks() : -1;
        // The working directory is restored before the failure check, so an early return still
        // leaves the test in its own workspace.
        QDir::setCurrent(previous);
        if (decoded != 0) {
            ADD_FAILURE() << "sample system could not be decoded";
            return QString();
        }
    }
    // The tree was made under tmp relative to the temporary directory, the same relative root the
    // k-paths above use, so copying this directory to tmp reproduces those paths.
    return dir.path() + QStringLiteral("/tmp");
}

// Modification times of every file below tmp/level2.
QMap<QString, QDateTime> fileTimes()
{
    QMap<QString, QDateTime> times;
    // The path is relative, so this lists the workspace copy; keys are relative file paths, so
    // comparing two maps catches added, removed and rewritten files alike.
    QDirIterator it(QStringLiteral("tmp/level2"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        times.insert(it.filePath(), it.fileInfo().lastModified());
    }
    return times;
}

int countOf(const QString &text, const QString &part)
{
    // Cast because QString::count returns a size type wider than int; used to prove a handler
    // wrote a log line exactly once.
    return int(text.count(part));
}

class DefaultSetPage : public PageWindowTest
{
protected:
    // Copies the decoded sample into the workspace (on layout 5.1 with that
    // layout's system tree) and loads both pages as an unpack does.
    bool unpack(SampleLayout layout = SampleLayout::Android44, bool load = true)
    {
        const QString sample = decodedSample();
        if (sample.isEmpty() || !copyDirTree(sample, QStringLiteral("tmp"), true))
            return false;
        // Only the system tree is swapped; the apks decoded for 4.4 stay, so a 5.1 test pairs the
        // 5.1 system layout with the same decoded resources.
        if (layout != SampleLayout::Android44) {
            QDir(QStringLiteral("tmp/level2/system")).removeRecursively();
            SampleSystemOptions options;
            options.layout = layout;
            if (!makeSampleSystem(options))
                return false;
        }
        // Runs before any page is filled, so the accessors see the copied apks.
        initApkInfo();
        // Files copied in the same millisecond as the load would hide a write.
        QTest::qWait(20);
        // Passing false lets a test change files on disk first and then call loadPages itself.
        if (load)
            loadPages();
        return true;
    }
    void loadPages()
    {
        // The system level is shown before the default settings are filled; tests call this again
        // to make the pages re-read the files.
        window->handleSystemImgValue(300);
        window->handleShowWidgets(int(ShowLevel::System), 0);
        window->handleDefaultValue();
        window->handleShowWidgets(int(ShowLevel::DefaultSettings), 0);
        tabs()->setCurrentWidget(child<QWidget>(*window, QStringLiteral("tab_Default")));
        window->show();
        // Lets queued events from showing the window run before the test inspects widgets.
        QCoreApplication::processEvents();
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(*window, QLatin1String(name)); }
    QComboBox *combo(const char *name) { return child<QComboBox>(*window, QLatin1String(name)); }
    QPushButton *button(const char *name) { return child<QPushButton>(*window, QLatin1String(name)); }
    QTableView *table(const char *name) { return child<QTableView>(*window, QLatin1String(name)); }
    QAbstractItemModel *model(const char *name) { return table(name)->model(); }
    // Types text into a field and finishes the edit, as leaving it does.
    void type(QLineEdit *field, const QString &text)
    {
        field->setText(text);
        // setText alone does not emit editingFinished, so without this the field's save handler
        // would never run.
        emit field->editingFinished();
    }
    void choose(QComboBox *box, const QString &startsWith)
    {
        // Picks the first entry whose text starts with the prefix; setCurrentIndex only emits a
        // change when the index differs, so choosing the entry already shown stores nothing.
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).startsWith(startsWith)) {
                box->setCurrentIndex(i);
                return;
            }
        // Records a failure but lets the test go on, so later checks still report.
        ADD_FAILURE() << "no entry " << startsWith.toStdString();
    }
    QStringList rows(const char *view)
    {
        QStringList list;
        QAbstractItemModel *m = model(view);
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            list << cells.join(QLatin1Char('|'));
        }
        return list;
    }
    // The placeholder makes a missing key compare differently from a key present with an empty
    // value.
    QByteArray prop(const char *key) { return getBuildProp(key).value_or("<absent>"); }
};

} // namespace

TEST_F(DefaultSetPage, LoadShowsTheTreeAndWritesNothingBack)
{
    ASSERT_TRUE(unpack(SampleLayout::Android44, false));
    // Times are taken before the pages are filled, so any write made during the load changes the
    // map.
    const auto before = fileTimes();
    loadPages();
    EXPECT_EQ(fileTimes(), before) << "filling the pages wrote into the tree";

    EXPECT_EQ(edit("versionEdit")->text(), QStringLiteral("4.4.2"));
    EXPECT_FALSE(edit("versionEdit")->isEnabled());
    EXPECT_EQ(edit("modelEdit")->text(), QStringLiteral("Imagewright Sample"));
    EXPECT_EQ(edit("diskEdit")->text(), QStringLiteral("SAMPLE"));
    EXPECT_EQ(edit("vendorEdit")->text(), QStringLiteral("Sample"));
    EXPECT_EQ(edit("productEdit")->text(), QStringLiteral("iwsample"));
    EXPECT_TRUE(combo("comboBox_TimeZone")->currentText().startsWith(QStringLiteral("Europe/Berlin GMT+1:00")));
    EXPECT_TRUE(combo("comboBox_Language")->currentText().endsWith(QStringLiteral("(en_US)")));
    EXPECT_EQ(combo("comboBox_ScreenTimeout")->currentText(), QStringLiteral("1 min"));
    EXPECT_EQ(combo("comboBox_FontSize")->currentIndex(), 1);
    EXPECT_EQ(combo("comboBox_TimeFormat")->currentText(), QStringLiteral("12"));
    EXPECT_EQ(edit("lineEdit_Brightness")->text(), QStringLiteral("102"));
    EXPECT_EQ(edit("lineEdit_HomePage")->text(), QLatin1String(kSampleHomePage));
    // LatinIME.apk of a 4.x layout lies directly in system/app.
    EXPECT_EQ(combo("comboBox_InputMethod")->currentText(), QStringLiteral("com.android.inputmethod.latin/.LatinIME"));
    EXPECT_EQ(combo("comboBox_InputMethod")->count(), 1);
    QList<BookMark> marks;
    ASSERT_EQ(getBookMarks(marks), 0);
    EXPECT_EQ(rows("tableViewBrower").size(), marks.size());
    EXPECT_EQ(model("tableViewDesktop")->rowCount(), kSampleHotseatCounts[0]);
    EXPECT_TRUE(button("DestopAddBtn")->isEnabled());

    // Loading again (as an import does) keeps one connection per field: one
    // change writes once.
    loadPages();
    EXPECT_EQ(fileTimes(), before);
    type(edit("modelEdit"), QStringLiteral("Box 2"));
    EXPECT_EQ(countOf(runLogText(), QStringLiteral("setModel Box 2 success")), 1);
    EXPECT_EQ(prop(kPropModel), "Box 2");
}

TEST_F(DefaultSetPage, EveryHandlerWritesItsValue)
{
    ASSERT_TRUE(unpack());
    // Each case pairs a UI change with a reader of the stored value, the bytes expected there, and
    // a fragment the run log must contain.
    struct Case
    {
        const char *what;
        std::function<void()> change;
        std::function<QByteArray()> stored;
        QByteArray expected;
        QString log;
    };
    // The cases run in order on one workspace, so later checks in this test see the values these
    // leave behind.
    const Case cases[] = {
        {"model", [&] { type(edit("modelEdit"), QStringLiteral("  Joe's \"Box\" \\ 盒子 ")); },
         [&] { return prop(kPropModel); }, QStringLiteral("Joe's \"Box\" \\ 盒子").toUtf8(), QStringLiteral("setModel Joe's")},
        {"disk", [&] { type(edit("diskEdit"), QStringLiteral("MYDISK")); }, [&] { return prop(kPropDiskName); },
         "MYDISK", QStringLiteral("setDiskName MYDISK success")},
        {"vendor", [&] { type(edit("vendorEdit"), QStringLiteral("Acme")); }, [&] { return prop(kPropVendor); }, "Acme",
         QStringLiteral("setVendor Acme success")},
        {"product", [&] { type(edit("productEdit"), QStringLiteral("acmebox")); }, [&] { return prop(kPropProduct); },
         "acmebox", QStringLiteral("setProduct acmebox success")},
        {"time zone", [&] { choose(combo("comboBox_TimeZone"), QStringLiteral("Asia/Shanghai ")); },
         [&] { return prop(kPropTimeZone); }, "Asia/Shanghai", QStringLiteral("setTimeZone Asia/Shanghai GMT+8:00 success")},
        {"language", [&] { choose(combo("comboBox_Language"), QStringLiteral("Chinese Simplified")); },
         [&] { return prop(kPropLanguage) + "_" + prop(kPropRegion); }, "zh_CN", QStringLiteral("(zh_CN) success")},
        {"screen timeout", [&] { choose(combo("comboBox_ScreenTimeout"), QStringLiteral("10 min")); },
         [&] { return QByteArray::number(getScreenOffTimeout()); }, "600000",
         QStringLiteral("setSreenOffTimeOut 10 min success")},
        {"font size", [&] { combo("comboBox_FontSize")->setCurrentIndex(2); },
         [&] { return getResourceItem(QStringLiteral("SettingsProvider"), ResFraction, QStringLiteral("def_font_scale"))->toUtf8(); },
         "115%", QStringLiteral("setFontSize 2 success")},
        {"time format", [&] { choose(combo("comboBox_TimeFormat"), QStringLiteral("24")); },
         [&] { return getTimeFormat().toUtf8(); }, "24", QStringLiteral("setTimeFormat 24 success")},
        {"brightness", [&] { type(edit("lineEdit_Brightness"), QStringLiteral("300")); },
         [&] { return QByteArray::number(getScreenBrightness()); }, "300", QStringLiteral("setScreenBrightness 300 success")},
        {"input method", [&] {
             combo("comboBox_InputMethod")->addItem(QStringLiteral("com.other/.Ime"));
             combo("comboBox_InputMethod")->setCurrentIndex(1);
         },
         [&] { return getDefaultInputMethod().toUtf8(); }, "com.other/.Ime",
         QStringLiteral("setDefaultInputMethod com.other/.Ime success")},
        {"home page", [&] { type(edit("lineEdit_HomePage"), QStringLiteral("http://home.example/?q='a'")); },
         [&] { return getHomePage().toUtf8(); }, "http://home.example/?q='a'", QStringLiteral("setHomePage http://home.example/?q='a' success")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(c.stored(), c.expected);
        EXPECT_TRUE(runLogText().contains(c.log)) << c.log.toStdString();
    }
    // The stored resource string is escaped so the rebuild reads it as typed.
    EXPECT_TRUE(readFile(QStringLiteral("tmp/level2/apk/Browser/res/values/strings.xml")).contains("?q=\\'a\\'"));
    // The model case's value, without its surrounding spaces, must be what the field now displays.
    EXPECT_EQ(edit("modelEdit")->text(), QStringLiteral("Joe's \"Box\" \\ 盒子")) << "the field shows what was stored";

    // Every offered timeout both ways: chosen, its milliseconds are stored;
    // stored, the page shows it.
    const std::pair<const char *, int> timeouts[] = {{"15 s", 15000},   {"30 s", 30000},   {"1 min", 60000},
                                                     {"2 min", 120000}, {"5 min", 300000}, {"10 min", 600000},
                                                     {"30 min", 1800000}};
    QComboBox *timeoutBox = combo("comboBox_ScreenTimeout");
    // The count check makes these seven entries the complete list, so no offered timeout goes
    // untested.
    ASSERT_EQ(timeoutBox->count(), int(std::size(timeouts)));
    for (const auto &[text, milliseconds] : timeouts) {
        SCOPED_TRACE(text);
        // The combo was left on "10 min" by the cases, so choosing "15 s" first is a real change
        // and its handler runs.
        timeoutBox->setCurrentIndex(timeoutBox->findText(QLatin1String(text)));
        EXPECT_EQ(getScreenOffTimeout(), milliseconds);
    }
    for (const auto &[text, milliseconds] : timeouts) {
        SCOPED_TRACE(text);
        // Cleared before each write, so the reload has to select the entry itself; a load that
        // ignored the stored value would leave -1.
        timeoutBox->setCurrentIndex(-1);
        ASSERT_EQ(setScreenOffTimeout(milliseconds), 0);
        loadPages();
        EXPECT_EQ(timeoutBox->currentText(), QLatin1String(text));
    }
    // The same for the font sizes and the time formats.
    auto fontScale = [] {
        return getResourceItem(QStringLiteral("SettingsProvider"), ResFraction, QStringLiteral("def_font_scale"))
            .value_or(QStringLiteral("<absent>"));
    };
    const char *scales[] = {"85%", "100%", "115%", "130%"};
    QComboBox *fontBox = combo("comboBox_FontSize");
    ASSERT_EQ(fontBox->count(), int(std::size(scales)));
    // After the case above the box sits at index 2, so starting at 0 makes each step a real
    // change.
    for (int index = 0; index < int(std::size(scales)); ++index) {
        SCOPED_TRACE(scales[index]);
        fontBox->setCurrentIndex(index);
        EXPECT_EQ(fontScale(), QLatin1String(scales[index]));
    }
    // Each stored scale differs from the one before it, so a reload that left the previous
    // selection would fail the index check.
    for (int index = 0; index < int(std::size(scales)); ++index) {
        SCOPED_TRACE(scales[index]);
        ASSERT_EQ(setResourceItem(QStringLiteral("SettingsProvider"), ResFraction, QStringLiteral("def_font_scale"),
                                  QLatin1String(scales[index])),
                  0);
        loadPages();
        EXPECT_EQ(fontBox->currentIndex(), index);
    }
    QComboBox *formatBox = combo("comboBox_TimeFormat");
    // findText assumes the two formats occupy indices 0 and 1, which the 1 - index below relies
    // on.
    for (const char *format : {"24", "12"}) {
        const int index = formatBox->findText(QLatin1String(format));
        formatBox->setCurrentIndex(index);
        EXPECT_EQ(getTimeFormat(), QLatin1String(format));
        {
            const QSignalBlocker quiet(formatBox); // shows the other entry, stores nothing
            // With signals blocked the box shows the other format without storing it, so the
            // reload must bring back the stored one.
            formatBox->setCurrentIndex(1 - index);
        }
        loadPages();
        EXPECT_EQ(formatBox->currentText(), QLatin1String(format));
    }

    // A stored time zone selects its entry; another zone is written back.
    loadPages();
    EXPECT_TRUE(combo("comboBox_TimeZone")->currentText().startsWith(QStringLiteral("Asia/Shanghai ")));
    choose(combo("comboBox_TimeZone"), QStringLiteral("Europe/Paris "));
    // Only the zone name before the space is stored, not the GMT offset that the entry text shows.
    EXPECT_EQ(prop(kPropTimeZone), "Europe/Paris");
}

TEST_F(DefaultSetPage, MissingValuesDisableOnlyTheirFields)
{
    ASSERT_TRUE(unpack(SampleLayout::Android44, false));
    QByteArray buildProp = readFile(kBuildProp);
    // Commented out rather than deleted, so the model key is absent while the line stays in the
    // file.
    buildProp.replace("ro.product.model=Imagewright Sample\n", "#ro.product.model=commented\n");
    ASSERT_TRUE(writeFile(kBuildProp, buildProp));
    // An empty string is stored as the font scale, which the page is expected to show as Normal
    // and disable.
    ASSERT_EQ(setResourceItem(QStringLiteral("SettingsProvider"), ResFraction, QStringLiteral("def_font_scale"), QString()), 0);
    // The one favorite has container -100, not the -101 that added hotseat items carry, so the
    // layout has no hotseat entry and the table must stay empty with Add and Delete disabled.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/apk/Launcher2/res/xml/default_workspace.xml"),
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<favorites xmlns:launcher=\"x\">\n"
                          "    <favorite launcher:packageName=\"a\" launcher:className=\"a.A\" launcher:container=\"-100\""
                          " launcher:screen=\"0\" launcher:x=\"0\" launcher:y=\"0\" />\n</favorites>\n"));
    // 600000 ms is an offered entry, so the load must select "10 min".
    ASSERT_EQ(setScreenOffTimeout(600000), 0);
    loadPages();

    EXPECT_EQ(edit("modelEdit")->text(), QString());
    // A field disabled for a missing value must stay disabled after the page as a whole is
    // enabled, while the fields whose keys exist stay usable.
    EXPECT_FALSE(edit("modelEdit")->isEnabled()) << "the page enabling must not turn it on";
    for (const char *field : {"diskEdit", "vendorEdit", "productEdit"})
        EXPECT_TRUE(edit(field)->isEnabled()) << field;
    EXPECT_EQ(combo("comboBox_FontSize")->currentText(), QStringLiteral("Normal")) << "4.4.2 without a font scale";
    EXPECT_FALSE(combo("comboBox_FontSize")->isEnabled());
    EXPECT_EQ(combo("comboBox_ScreenTimeout")->currentText(), QStringLiteral("10 min"));
    EXPECT_EQ(model("tableViewDesktop")->rowCount(), 0);
    EXPECT_FALSE(button("DestopAddBtn")->isEnabled());
    EXPECT_FALSE(button("DestopDelBtn")->isEnabled());
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Not have android original HotseatLayout!")));

    // A timeout the list does not offer leaves the selection as it was.
    ASSERT_EQ(setScreenOffTimeout(45000), 0);
    // Cleared first, so the -1 check below shows the load did not pick some other entry.
    combo("comboBox_ScreenTimeout")->setCurrentIndex(-1);
    loadPages();
    EXPECT_EQ(combo("comboBox_ScreenTimeout")->currentIndex(), -1);
    // The unlisted value must also stay stored, so the load did not replace it with an offered
    // one.
    EXPECT_EQ(getScreenOffTimeout(), 45000);
}

TEST_F(DefaultSetPage, InputMethodsOfA5xLayoutAndBrightnessValidator)
{
    // The system tree comes from the 5.1 layout, where each apk sits in a folder of its own.
    ASSERT_TRUE(unpack(SampleLayout::Android51));
    EXPECT_EQ(combo("comboBox_InputMethod")->count(), 0) << "apks in folders of their own offer nothing";
    EXPECT_EQ(combo("comboBox_InputMethod")->currentText(), QStringLiteral("com.android.inputmethod.latin/.LatinIME"))
        << "the stored value stays in view";

    QLineEdit *brightness = edit("lineEdit_Brightness");
    // Keys go through the field's validator: "7" and "4a" must not be acceptable, while "300" and
    // "45" must be.
    for (const auto &[typed, acceptable] : {std::pair{"7", false}, {"300", true}, {"45", true}, {"4a", false}}) {
        brightness->clear();
        brightness->setFocus();
        QTest::keyClicks(brightness, QLatin1String(typed));
        EXPECT_EQ(brightness->hasAcceptableInput(), acceptable) << typed;
    }
}

TEST_F(DefaultSetPage, BookmarksAddDeleteAndInPlaceEdits)
{
    ASSERT_TRUE(unpack());
    // An empty array first.
    ASSERT_EQ(setBookMarks({}), 0);
    loadPages();
    ASSERT_EQ(rows("tableViewBrower"), QStringList());
    auto fillBookmark = [](const QString &name, const QString &url) {
        return [name, url](QWidget *w) {
            w->findChild<QLineEdit *>(QStringLiteral("lineEdit_Name"))->setText(name);
            w->findChild<QLineEdit *>(QStringLiteral("lineEdit_Url"))->setText(url);
            w->findChild<QPushButton *>(QStringLiteral("SaveBtn"))->click();
        };
    };
    {
        // The answers are used in order, one per dialog: two saves that share an address, then a
        // cancel.
        ModalAnswerer answerer({fillBookmark(QStringLiteral("Joe's"), QStringLiteral("http://same/")),
                                fillBookmark(QStringLiteral("Other"), QStringLiteral("http://same/")),
                                [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click(); }});
        button("BookmarkAddBtn")->click();
        const QByteArray file = readFile(kArrays);
        const QByteArray array = file.mid(file.indexOf("name=\"bookmarks\""));
        // Only the bookmarks array is counted; one bookmark is expected as two items, its title
        // and its address.
        EXPECT_EQ(array.left(array.indexOf("</string-array>")).count("<item>"), 2) << file.toStdString();
        // The apostrophe is escaped in the resource file, while the table shows it unescaped.
        EXPECT_TRUE(file.contains("<item>Joe\\'s</item>"));
        EXPECT_EQ(rows("tableViewBrower"), QStringList{QStringLiteral("Joe's|http://same/")});
        // A second bookmark with the same address is still added; row 368 expects two rows.
        button("BookmarkAddBtn")->click();
        button("BookmarkAddBtn")->click(); // cancelled
    }
    ASSERT_EQ(rows("tableViewBrower").size(), 2);
    // The second of two bookmarks with the same address.
    table("tableViewBrower")->setCurrentIndex(model("tableViewBrower")->index(1, 0));
    button("BookmarkDelBtn")->click();
    QList<BookMark> marks;
    ASSERT_EQ(getBookMarks(marks), 0);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].title, "Joe's");
    EXPECT_EQ(rows("tableViewBrower"), QStringList{QStringLiteral("Joe's|http://same/")});

    // No current row.
    table("tableViewBrower")->setCurrentIndex(QModelIndex());
    {
        ModalAnswerer answerer;
        button("BookmarkDelBtn")->click();
        EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Error: please select BookMark to delete!")});
    }

    // An edit in place is written by the pack only after a double click.
    model("tableViewBrower")->setData(model("tableViewBrower")->index(0, 0), QStringLiteral("Renamed"));
    // A cell edit on its own is not saved: the title stays Joe's until the row has been
    // double-clicked.
    EXPECT_TRUE(window->saveTableChanges());
    ASSERT_EQ(getBookMarks(marks), 0);
    EXPECT_EQ(marks[0].title, "Joe's");
    window->handleBookmarkDoubleClicked(model("tableViewBrower")->index(0, 0));
    EXPECT_TRUE(window->saveTableChanges());
    ASSERT_EQ(getBookMarks(marks), 0);
    EXPECT_EQ(marks[0].title, "Renamed");

    // A failed save stops the pack with its boxes, and the run controls
    // come back.
    ASSERT_TRUE(QFile::remove(kArrays));
    {
        ModalAnswerer answerer({chooseFile(ws.file(QStringLiteral("out.img")))});
        window->handleUsbPackBtn();
        // The first box is skipped; after it come the read error and the save error, in that
        // order.
        EXPECT_EQ(boxes(answerer).mid(1), (QStringList{QStringLiteral("error: Reading the bookmarks failed!"),
                                                       QStringLiteral("Error: Saving the changes failed!")}));
    }
    // The pack must stop before producing an image and must turn the pack and unpack buttons back
    // on.
    EXPECT_FALSE(QFileInfo::exists(ws.file(QStringLiteral("out.img"))));
    EXPECT_TRUE(child<QPushButton>(*window, QStringLiteral("usbPackBtn"))->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"))->isEnabled());
}

TEST_F(DefaultSetPage, HotseatAddDeleteAndInPlaceEdits)
{
    ASSERT_TRUE(unpack());
    const QString layout = hotseatLayoutPath();
    QList<HotseatItem> before;
    ASSERT_EQ(getHotseatLayout(before), 0);
    ASSERT_EQ(model("tableViewDesktop")->rowCount(), before.size());
    {
        // The screen field says 7 and Y says "x"; the container field must be hidden.
        ModalAnswerer answerer({[](QWidget *w) {
            const QList<std::pair<const char *, const char *>> fields = {
                {"lineEdit_packagename", "com.example.tv"}, {"lineEdit_classname", "com.example.tv.Main"},
                {"lineEdit_screen", "7"}, {"lineEdit_X", "4"}, {"lineEdit_Y", "x"}};
            for (const auto &[name, text] : fields)
                w->findChild<QLineEdit *>(QLatin1String(name))->setText(QLatin1String(text));
            EXPECT_FALSE(w->findChild<QLineEdit *>(QStringLiteral("lineEdit_container"))->isVisible());
            w->findChild<QPushButton *>(QStringLiteral("SaveBtn"))->click();
        }});
        button("DestopAddBtn")->click();
    }
    QList<HotseatItem> after;
    ASSERT_EQ(getHotseatLayout(after), 0);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.last().packageName, QStringLiteral("com.example.tv"));
    // The item is stored with screen 0 whatever was typed, and the non-numeric Y becomes 0.
    EXPECT_EQ(after.last().screen, 0) << "whatever the screen field said";
    EXPECT_EQ(after.last().x, 4);
    EXPECT_EQ(after.last().y, 0);
    EXPECT_TRUE(readFile(layout).contains("launcher:packageName=\"com.example.tv\" launcher:className=\"com.example.tv.Main\" "
                                          "launcher:container=\"-101\" launcher:screen=\"0\""));
    // Table rows read package|class|x|y, so column 2 is the x coordinate.
    EXPECT_EQ(rows("tableViewDesktop").last(), QStringLiteral("com.example.tv|com.example.tv.Main|4|0"));

    // Deleting the first row removes the first item.
    table("tableViewDesktop")->selectRow(0);
    button("DestopDelBtn")->click();
    ASSERT_EQ(getHotseatLayout(after), 0);
    ASSERT_EQ(after.size(), before.size());
    // The list was the original items plus the new one; removing index 0 leaves the old second
    // item first.
    EXPECT_EQ(after.first().packageName, before.at(1).packageName);

    // An edited cell is written back after a double click, the other items
    // keeping their screens.
    model("tableViewDesktop")->setData(model("tableViewDesktop")->index(0, 2), QStringLiteral("9"));
    window->handleDesktopDoubleClicked(model("tableViewDesktop")->index(0, 2));
    EXPECT_TRUE(window->saveTableChanges());
    QList<HotseatItem> saved;
    ASSERT_EQ(getHotseatLayout(saved), 0);
    ASSERT_EQ(saved.size(), after.size());
    EXPECT_EQ(saved.first().x, 9);
    // Saving an edited row must not change any item's screen.
    for (int i = 0; i < saved.size(); ++i)
        EXPECT_EQ(saved.at(i).screen, after.at(i).screen) << i;

    // No row chosen: nothing is deleted.
    const QStringList shownRows = rows("tableViewDesktop");
    // With no row selected, Delete must only show an error box.
    table("tableViewDesktop")->clearSelection();
    {
        ModalAnswerer answerer;
        button("DestopDelBtn")->click();
        EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Error: Please select a hotseat entry to delete!")});
    }
    EXPECT_EQ(rows("tableViewDesktop"), shownRows);
    QList<HotseatItem> kept;
    ASSERT_EQ(getHotseatLayout(kept), 0);
    EXPECT_EQ(kept.size(), saved.size());

    // A layout file that cannot be read back refuses the new item; neither
    // the table nor a later change carries it.
    const QByteArray good = readFile(layout);
    // A truncated file makes the layout unreadable, so adding an item fails.
    ASSERT_TRUE(writeFile(layout, "<favorites"));
    {
        ModalAnswerer answerer({[](QWidget *w) {
            w->findChild<QLineEdit *>(QStringLiteral("lineEdit_packagename"))->setText(QStringLiteral("com.refused"));
            w->findChild<QLineEdit *>(QStringLiteral("lineEdit_classname"))->setText(QStringLiteral("com.refused.Main"));
            w->findChild<QPushButton *>(QStringLiteral("SaveBtn"))->click();
        }});
        button("DestopAddBtn")->click();
        EXPECT_EQ(boxes(answerer).mid(1), QStringList{QStringLiteral("Error: Adding to the hotseat layout failed!")});
    }
    EXPECT_EQ(rows("tableViewDesktop"), shownRows);
    // The refused add must leave the broken file unchanged.
    EXPECT_EQ(readFile(layout), QByteArray("<favorites"));
    ASSERT_TRUE(writeFile(layout, good));
    table("tableViewDesktop")->selectRow(0);
    // After the good file is restored, deleting row 0 removes only that item, and the refused
    // entry appears in neither the file nor the table.
    button("DestopDelBtn")->click();
    QList<HotseatItem> last;
    ASSERT_EQ(getHotseatLayout(last), 0);
    ASSERT_EQ(last.size(), saved.size() - 1);
    for (const HotseatItem &item : last)
        EXPECT_NE(item.packageName, QStringLiteral("com.refused"));
    EXPECT_EQ(rows("tableViewDesktop"), shownRows.mid(1));
}

// build.prop of Android 5 and later keeps the locale in one property
// ("fr-FR"): the page reads and writes that one; with neither form it says
// so and writes nothing.
TEST_F(DefaultSetPage, LanguageUsesTheFormBuildPropCarries)
{
    ASSERT_TRUE(unpack(SampleLayout::Android44, false));
    QByteArray text = readFile(kBuildProp);
    // Swaps the older two-property form for the single locale property, with the region line
    // dropped.
    text.replace("ro.product.locale.language=en\n", "ro.product.locale=fr-FR\n");
    text.replace("ro.product.locale.region=US\n", "");
    ASSERT_TRUE(writeFile(kBuildProp, text));
    loadPages();
    EXPECT_TRUE(combo("comboBox_Language")->currentText().endsWith(QStringLiteral("(fr_FR)")));
    choose(combo("comboBox_Language"), QStringLiteral("German, Germany"));
    EXPECT_EQ(prop(kPropLocale), "de-DE");
    // Only the form already in the file is written; the older language key stays absent.
    EXPECT_EQ(prop(kPropLanguage), "<absent>") << "the older form is not added";
    EXPECT_TRUE(runLogText().contains(QStringLiteral("(de_DE) success")));

    text = readFile(kBuildProp);
    // With the locale removed as well, build.prop carries neither form.
    text.replace("ro.product.locale=de-DE\n", "");
    ASSERT_TRUE(writeFile(kBuildProp, text));
    {
        ModalAnswerer answerer;
        // One box must appear, and build.prop must stay byte for byte as written.
        choose(combo("comboBox_Language"), QStringLiteral("Japanese"));
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_TRUE(answerer.shown[0].text.startsWith(QStringLiteral("build.prop carries neither ro.product.locale")));
    }
    EXPECT_EQ(readFile(kBuildProp), text);
    EXPECT_TRUE(runLogText().contains(QStringLiteral("(ja_JP) failed")));
}

// A stored value longer than the field's typing limit shows whole, and Enter
// writes it back whole; typing cannot make it longer.
TEST_F(DefaultSetPage, ProductFieldsShowTheWholeStoredValue)
{
    ASSERT_TRUE(unpack(SampleLayout::Android44, false));
    // The stored value is longer than the field's typing limit of 8.
    ASSERT_EQ(setVendor("A vendor name of thirty-one chars"), 0);
    loadPages();
    QLineEdit *vendor = edit("vendorEdit");
    // The field shows the whole value, so loading it must raise the field's limit to the value's
    // length.
    EXPECT_EQ(vendor->text(), QStringLiteral("A vendor name of thirty-one chars"));
    vendor->setFocus();
    QTest::keyClick(vendor, Qt::Key_End);
    // Typing at the end adds nothing, since the limit now equals the value's length.
    QTest::keyClick(vendor, Qt::Key_X);
    EXPECT_EQ(vendor->text(), QStringLiteral("A vendor name of thirty-one chars")) << "no typing beyond the value";
    // Return finishes the edit, and the whole value is written back.
    QTest::keyClick(vendor, Qt::Key_Return);
    EXPECT_EQ(prop(kPropVendor), "A vendor name of thirty-one chars");
    // Shortened below the form's limit (8), typing stops there again.
    vendor->selectAll();
    QTest::keyClicks(vendor, QStringLiteral("Acme Corporation"));
    // With all the text selected, the typed 16 characters are cut to the first 8, "Acme Cor".
    EXPECT_EQ(vendor->text(), QStringLiteral("Acme Cor"));
}

// An empty layout element takes hotseat items: Add writes the first one.
TEST_F(DefaultSetPage, HotseatAddWorksOnAnEmptyLayout)
{
    ASSERT_TRUE(unpack(SampleLayout::Android44, false));
    // A self-closing favorites element with no children.
    ASSERT_TRUE(writeFile(hotseatLayoutPath(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<favorites/>\n"));
    loadPages();
    EXPECT_EQ(model("tableViewDesktop")->rowCount(), 0);
    ASSERT_TRUE(button("DestopAddBtn")->isEnabled());
    {
        ModalAnswerer answerer({[](QWidget *w) {
            w->findChild<QLineEdit *>(QStringLiteral("lineEdit_packagename"))->setText(QStringLiteral("com.example.tv"));
            w->findChild<QLineEdit *>(QStringLiteral("lineEdit_classname"))->setText(QStringLiteral("com.example.tv.Main"));
            w->findChild<QPushButton *>(QStringLiteral("SaveBtn"))->click();
        }});
        button("DestopAddBtn")->click();
        // The one box counted is the add dialog itself, so no error box was shown.
        EXPECT_EQ(answerer.shown.size(), 1) << "no error box";
    }
    QList<HotseatItem> items;
    ASSERT_EQ(getHotseatLayout(items), 0);
    ASSERT_EQ(items.size(), 1);
    // Nothing is typed for x and y, so both are stored as 0.
    EXPECT_EQ(rows("tableViewDesktop"), QStringList{QStringLiteral("com.example.tv|com.example.tv.Main|0|0")});
    table("tableViewDesktop")->selectRow(0);
    button("DestopDelBtn")->click();
    EXPECT_EQ(getHotseatLayout(items), 0);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(model("tableViewDesktop")->rowCount(), 0);
}

// A second load whose build.prop lacks the time zone and the language shows
// neither, not the previous package's.
TEST_F(DefaultSetPage, ASecondLoadShowsNothingOfThePreviousPackage)
{
    ASSERT_TRUE(unpack());
    ASSERT_GE(combo("comboBox_TimeZone")->currentIndex(), 0);
    ASSERT_GE(combo("comboBox_Language")->currentIndex(), 0);
    QByteArray text = readFile(kBuildProp);
    for (const QByteArray key : {QByteArray(kPropTimeZone), QByteArray(kPropLanguage), QByteArray(kPropRegion)}) {
        // Searching for a newline before the key only matches the key at the start of a line, not
        // as the end of a longer key.
        const qsizetype at = text.indexOf("\n" + key);
        ASSERT_GE(at, 0) << key.constData();
        // Removes from the key through its line's newline: for "x\nK=1\ny", at is 1, the next
        // newline is at 5, so remove(2, 4) drops "K=1\n".
        text.remove(at + 1, text.indexOf('\n', at + 1) - at);
    }
    ASSERT_TRUE(writeFile(kBuildProp, text));
    loadPages();
    // Entries selected by the first load must be cleared; the time zone box is also disabled.
    EXPECT_EQ(combo("comboBox_TimeZone")->currentIndex(), -1);
    EXPECT_FALSE(combo("comboBox_TimeZone")->isEnabled());
    EXPECT_EQ(combo("comboBox_Language")->currentIndex(), -1);
    // Compared with the text just written, so any write during the load would show.
    EXPECT_EQ(readFile(kBuildProp), text) << "loading wrote nothing";
}
