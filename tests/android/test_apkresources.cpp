// Default settings in decoded apk resources, on hand-written decoded trees
// laid out as apktool writes them.

#include "android/apkresources.h"
#include "android/buildprop.h"
#include "androidtestsupport.h"
#include "testsupport.h"

namespace {

// Values files the getters and setters below read and write, relative to the workspace each test
// creates.
const QString kIntegers = QStringLiteral("tmp/level2/apk/SettingsProvider/res/values/integers.xml");
const QString kStrings = QStringLiteral("tmp/level2/apk/SettingsProvider/res/values/strings.xml");
const QString kFractions = QStringLiteral("tmp/level2/apk/SettingsProvider/res/values/fractions.xml");
const QString kArrays = QStringLiteral("tmp/level2/apk/Browser/res/values/arrays.xml");

// Holds an XML comment and elements around the timeout, so the edit test can prove that everything
// but the one value keeps its bytes.
const QByteArray kIntegersXml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<resources>\n"
                                "    <integer name=\"def_screen_brightness\">102</integer>\n"
                                "    <!-- ten minutes is too long for a box -->\n"
                                "    <integer name=\"def_screen_off_timeout\">60000</integer>\n"
                                "    <integer name=\"def_sleep_timeout\">-1</integer>\n"
                                "</resources>\n";

// A Browser arrays file with another array before the bookmarks. bookmarkItems is inserted as is,
// with items alternating title and address.
QByteArray arraysXml(const QByteArray &bookmarkItems)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<resources>\n"
           "    <string-array name=\"geolocation_settings_choices\">\n"
           "        <item>Deny forever</item>\n"
           "    </string-array>\n"
           "    <string-array name=\"bookmarks\">\n" + bookmarkItems +
           "    </string-array>\n"
           "</resources>\n";
}

// A launcher layout with one desktop favorite, then hotseat favorites in container -101 whose
// screen and x equal their index, a comment after the first, and a widget in container -100 last.
// For example, workspaceXml(3) gives h0, h1 and h2.
QByteArray workspaceXml(int hotseat)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<favorites xmlns:launcher=\"http://schemas.android.com/apk/res/com.android.launcher\">\n"
                   "    <favorite launcher:className=\"a.Settings\" launcher:packageName=\"a\" launcher:screen=\"0\" launcher:x=\"1\" launcher:y=\"3\" />\n";
    for (int i = 0; i < hotseat; ++i) {
        x += "    <favorite launcher:className=\"h" + QByteArray::number(i) + ".Main\" launcher:packageName=\"h" +
             QByteArray::number(i) + "\" launcher:container=\"-101\" launcher:screen=\"" + QByteArray::number(i) +
             "\" launcher:x=\"" + QByteArray::number(i) + "\" launcher:y=\"0\" />\n";
        if (i == 0)
            x += "    <!-- the rest of the hotseat -->\n";
    }
    x += "    <appwidget launcher:className=\"c.Clock\" launcher:packageName=\"c\" launcher:container=\"-100\" launcher:screen=\"1\" launcher:x=\"1\" launcher:y=\"0\" launcher:spanX=\"2\" launcher:spanY=\"2\" />\n"
         "</favorites>\n";
    return x;
}

// Three layout files with 3, 4 and 5 hotseat items, so the file read tells
// which one was chosen.
void writeLayouts(const QStringList &folders = {QStringLiteral("xml"), QStringLiteral("xml-sw600dp"),
                                                 QStringLiteral("xml-sw720dp")})
{
    // n starts at 3 and grows per folder, so the default list gets 3, 4 and 5 items. A single
    // folder always gets 3, whatever its name.
    int n = 3;
    for (const QString &f : folders)
        ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/apk/Launcher2/res/%1/default_workspace.xml").arg(f), workspaceXml(n++)));
}

void setDisplay(const QByteArray &release, const QByteArray &dtdCells)
{
    // The release is always written. The display cells file is written only when cells are given,
    // so an empty value means no display file.
    writeBuildProp("ro.build.version.release=" + release + "\n");
    if (!dtdCells.isEmpty()) {
        ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/tarvo_target.dtd"),
                              "tarvofb{ display_size_default = <" + dtdCells + ">; };"));
    }
}

} // namespace

TEST(ApkResources, TimeoutChangeLeavesTheRestOfTheDocument)
{
    TempWorkspace ws;
    writeBuildProp("ro.build.version.release=4.4.2\n");
    ASSERT_TRUE(writeFile(kIntegers, kIntegersXml));
    EXPECT_EQ(getScreenOffTimeout(), 60000);
    EXPECT_EQ(getScreenBrightness(), 102);
    EXPECT_EQ(setScreenOffTimeout(600000), 0);
    EXPECT_EQ(getScreenOffTimeout(), 600000);
    EXPECT_EQ(readFile(kIntegers), QByteArray(kIntegersXml).replace(">60000<", ">600000<"))
        << "order, comments and the other elements stay";
    // Brightness lives in the same integers file and reads back its new value after the timeout
    // edit.
    EXPECT_EQ(setScreenBrightness(255), 0);
    EXPECT_EQ(getScreenBrightness(), 255);
}

TEST(ApkResources, MissingFileTypeOrItem)
{
    TempWorkspace ws;
    initApkInfo();
    // With no file there is no value at all, unlike a parsed file that lacks the item, which gives
    // an empty string further down.
    EXPECT_FALSE(getResourceItem(QStringLiteral("SettingsProvider"), ResInteger, QStringLiteral("x")).has_value());
    EXPECT_EQ(getScreenBrightness(), -1) << "-1 when the file is missing";
    // The timeout getter reads a missing file as 0 rather than -1, yet its setter still fails with
    // -1.
    EXPECT_EQ(getScreenOffTimeout(), 0);
    EXPECT_EQ(setScreenOffTimeout(1), -1);

    ASSERT_TRUE(writeFile(kStrings, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                                    "    <string name=\"config_defaultIME\">com.a/.Ime</string>\n</resources>\n"));
    const QByteArray before = readFile(kStrings);
    // -3: the strings file parses but has no def_time_12_24 item. The log names the item and
    // value, and the file stays byte for byte.
    EXPECT_EQ(setTimeFormat(QStringLiteral("24")), -3);
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Unable to set item def_time_12_24=24 \n")));
    EXPECT_EQ(readFile(kStrings), before);
    EXPECT_FALSE(hasTimeFormat());
    EXPECT_EQ(getDefaultInputMethod(), QStringLiteral("com.a/.Ime"));
    EXPECT_EQ(setDefaultInputMethod(QStringLiteral("com.b/.LatinIME")), 0);
    EXPECT_EQ(getDefaultInputMethod(), QStringLiteral("com.b/.LatinIME"));

    // A file without an element of the type.
    ASSERT_TRUE(writeFile(kIntegers, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                                     "    <bool name=\"x\">true</bool>\n</resources>\n"));
    const QByteArray noIntegers = readFile(kIntegers);
    // -2: the file has no integer element at all, and nothing is written.
    EXPECT_EQ(setScreenOffTimeout(1), -2);
    EXPECT_EQ(readFile(kIntegers), noIntegers);
    // A parsed file without the item gives an empty string, which counts as present, unlike the
    // missing file above.
    EXPECT_EQ(getResourceItem(QStringLiteral("SettingsProvider"), ResInteger, QStringLiteral("x")), QString());

    // An unclosed root element, so the document does not parse.
    ASSERT_TRUE(writeFile(kIntegers, "<resources><integer name=\"a\">1</integer>"));
    EXPECT_FALSE(getResourceItem(QStringLiteral("SettingsProvider"), ResInteger, QStringLiteral("a")).has_value());
    EXPECT_EQ(setScreenOffTimeout(1), -1) << "a document that does not parse";
    EXPECT_EQ(readFile(kIntegers), QByteArray("<resources><integer name=\"a\">1</integer>"));
    EXPECT_TRUE(runLogText().contains(QStringLiteral("load xml file failed!")));
}

TEST(ApkResources, FontScaleMapping)
{
    TempWorkspace ws;
    initApkInfo();
    struct Case
    {
        const char *text;
        int index;
    };
    // Percent text maps by range: below 100 gives 0, 100 to 114 gives 1, 115 to 129 gives 2, and
    // 130 or more gives 3. Text without %, empty, negative or non-numeric text gives -1. 0100%
    // reads as 100, giving index 1, and 0x90% is not read as hex, giving index 0.
    const Case cases[] = {{"100.0%", 1}, {"120%", 2},  {"84%", 0},   {"130.0%", 3}, {"115%", 2},
                          {"100", -1},   {"", -1},     {"-5%", -1},  {"abc%", -1},
                          // each step's last value and the next one
                          {"0%", 0},     {"99%", 0},   {"114%", 1},  {"129%", 2},   {"999%", 3},
                          {"0100%", 1}, // decimal, not octal
                          {"0x90%", 0}};
    for (const Case &c : cases) {
        ASSERT_TRUE(writeFile(kFractions, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                                          "    <fraction name=\"def_font_scale\">" + QByteArray(c.text) +
                                              "</fraction>\n</resources>\n"));
        EXPECT_EQ(getFontSize(), c.index) << c.text;
        // hasFontSize only asks whether the element has text, so it is true even for text that
        // maps to -1.
        EXPECT_EQ(hasFontSize(), c.text[0] != 0) << c.text;
    }
    // An index past either end writes the normal size.
    const char *written[] = {"85%", "100%", "115%", "130%", "100%", "100%", "100%"};
    const int indexes[] = {0, 1, 2, 3, 4, 9, -1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(setFontSize(indexes[i]), 0);
        EXPECT_EQ(getResourceItem(QStringLiteral("SettingsProvider"), ResFraction, QStringLiteral("def_font_scale")),
                  QLatin1String(written[i]));
    }
}

TEST(ApkResources, LongTextsAreCutBetweenCharacters)
{
    TempWorkspace ws;
    initApkInfo();
    const QString chinese = QString(300, QChar(0x4E2D)); // three bytes each in UTF-8
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/apk/Browser/res/values/strings.xml"),
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                          "    <string name=\"homepage_base\">http://x/</string>\n</resources>\n"));
    // 300 characters of three bytes are 900 bytes. The value read back keeps 170 whole characters
    // (510 bytes), since 171 would need 513.
    EXPECT_EQ(setHomePage(chinese), 0);
    const QString back = getHomePage();
    EXPECT_EQ(back, QString(170, QChar(0x4E2D))) << "511 bytes hold 170 whole characters";
}

TEST(BrowserBookmarks, Utf8TitlesRoundTrip)
{
    TempWorkspace ws;
    initApkInfo();
    const QByteArray items = "        <item>Example</item>\n"
                             "        <item>http://www.example.com/</item>\n"
                             "        <item>\xe6\x96\xb0\xe6\xb5\xaa\xe7\xbd\x91</item>\n"
                             "        <item>http://www.sina.com.cn/</item>\n";
    ASSERT_TRUE(writeFile(kArrays, arraysXml(items)));
    QList<BookMark> marks;
    // Items pair up as title then address, so four items give two bookmarks.
    ASSERT_EQ(getBookMarks(marks), 0);
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].title, "Example");
    EXPECT_EQ(marks[0].url, "http://www.example.com/");
    EXPECT_EQ(QString::fromLocal8Bit(marks[1].title), QString::fromUtf8("\xe6\x96\xb0\xe6\xb5\xaa\xe7\xbd\x91"));
    EXPECT_EQ(marks[1].url, "http://www.sina.com.cn/");

    EXPECT_EQ(setBookMarks(marks), 0);
    EXPECT_EQ(readFile(kArrays), arraysXml(items)) << "the same UTF-8 bytes, the rest of the file as it was";

    // One record replaces the list; an empty list empties the array.
    EXPECT_EQ(setBookMarks({BookMark{"A", "http://a/"}}), 0);
    ASSERT_EQ(getBookMarks(marks), 0);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].url, "http://a/");
    EXPECT_EQ(setBookMarks({}), 0);
    ASSERT_EQ(getBookMarks(marks), 0);
    EXPECT_TRUE(marks.isEmpty());
}

TEST(BrowserBookmarks, TitlesAreCutBetweenWholeCharacters)
{
    TempWorkspace ws;
    initApkInfo();
    // The title is cut to 42 whole characters, 126 bytes; one more character would make 129.
    const QByteArray longTitle = QString(60, QChar(0x4E2D)).toUtf8(); // 180 bytes
    ASSERT_TRUE(writeFile(kArrays, arraysXml("        <item>" + longTitle + "</item>\n        <item>http://x/</item>\n"
                                             "        <item>odd</item>\n")));
    QList<BookMark> marks;
    ASSERT_EQ(getBookMarks(marks), 0);
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].title, QString(42, QChar(0x4E2D)).toUtf8()) << "126 bytes: 42 whole characters";
    // An odd item count leaves the last title without an address, yet it still becomes a bookmark,
    // with an empty url.
    EXPECT_EQ(marks[1].title, "odd");
    EXPECT_EQ(marks[1].url, "") << "a title without an address";
}

TEST(BrowserBookmarks, MissingPieces)
{
    TempWorkspace ws;
    initApkInfo();
    QList<BookMark> marks{BookMark{"stale", "x"}};
    EXPECT_EQ(getBookMarks(marks), -1);
    // A failed read clears the list, so stale entries never survive it.
    EXPECT_TRUE(marks.isEmpty());
    // A missing file fails the write with -1 as well.
    EXPECT_EQ(setBookMarks({}), -1);

    ASSERT_TRUE(writeFile(kArrays, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                                   "    <string name=\"a\">b</string>\n</resources>\n"));
    // A file without any string-array: the read gives -1 and the write gives -2.
    EXPECT_EQ(getBookMarks(marks), -1);
    EXPECT_EQ(setBookMarks({}), -2);

    ASSERT_TRUE(writeFile(kArrays, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                                   "    <string-array name=\"other\">\n        <item>x</item>\n    </string-array>\n"
                                   "</resources>\n"));
    const QByteArray otherArray = readFile(kArrays);
    // With a string-array present but none named bookmarks, both an empty write and a one-item
    // write give -3.
    EXPECT_EQ(getBookMarks(marks), -1);
    EXPECT_EQ(setBookMarks({}), -3);
    EXPECT_EQ(setBookMarks({BookMark{"T", "http://t/"}}), -3);
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Unable to set item bookmarks")));
    EXPECT_EQ(readFile(kArrays), otherArray) << "the other array is left alone";

    ASSERT_TRUE(writeFile(kArrays, arraysXml("")));
    // An empty bookmarks array reads as an empty list and takes new items at the file's
    // indentation.
    EXPECT_EQ(getBookMarks(marks), 0);
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_EQ(setBookMarks({BookMark{"T", "http://t/"}}), 0);
    EXPECT_TRUE(readFile(kArrays).contains("<string-array name=\"bookmarks\">\n        <item>T</item>\n"
                                           "        <item>http://t/</item>\n    </string-array>"));
}

TEST(LauncherHotseat, LayoutFileChosenByDisplaySize)
{
    struct Case
    {
        const char *release;
        QByteArray cells;
        int count; // 3 xml, 4 sw600dp, 5 sw720dp
    };
    // Under 5.1.1 each display size picks the sw720dp, sw600dp or plain folder, and 1920 1080
    // gives sw720dp in either order. Under 4.4.2 without a display file the plain xml folder is
    // used.
    const Case cases[] = {
        {"5.1.1", "1920 1080", 5}, {"5.1.1", "1080 1920", 5}, {"5.1.1", "1024 600", 4},
        {"5.1.1", "800 480", 3},   {"4.4.2", "", 3},
    };
    for (const Case &c : cases) {
        TempWorkspace ws;
        setDisplay(c.release, c.cells);
        writeLayouts();
        QList<HotseatItem> items;
        EXPECT_EQ(getHotseatLayout(items), 0);
        EXPECT_EQ(items.size(), c.count) << c.cells.constData();
    }
}

TEST(LauncherHotseat, SmallestWidthFolderOfNewerPackagingTools)
{
    TempWorkspace ws;
    setDisplay("5.1.1", "1280 720");
    writeLayouts({QStringLiteral("xml"), QStringLiteral("xml-sw600dp-v13"), QStringLiteral("xml-sw720dp-v13")});
    // With only -v13 sw folders present these are found, and 1280 by 720 picks the sw720dp one.
    EXPECT_TRUE(hotseatLayoutPath().endsWith(QStringLiteral("/Launcher2/res/xml-sw720dp-v13/default_workspace.xml")));
    QList<HotseatItem> items;
    EXPECT_EQ(getHotseatLayout(items), 0);
    EXPECT_EQ(items.size(), 5);
    // writeLayouts gives this single folder 3 items, but only the chosen path is checked here.
    writeLayouts({QStringLiteral("xml-sw720dp")});
    EXPECT_TRUE(hotseatLayoutPath().endsWith(QStringLiteral("/Launcher2/res/xml-sw720dp/default_workspace.xml")))
        << "the plain folder wins when it has the file";
}

TEST(LauncherHotseat, TwoRecordsReplaceThree)
{
    TempWorkspace ws;
    setDisplay("4.4.2", "");
    writeLayouts({QStringLiteral("xml")});
    const QString path = hotseatLayoutPath();
    QList<HotseatItem> items;
    ASSERT_EQ(getHotseatLayout(items), 0);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1].packageName, QStringLiteral("h1"));
    EXPECT_EQ(items[1].className, QStringLiteral("h1.Main"));
    // Screen and x come from the item's own attributes, both equal to its index 1 in workspaceXml.
    EXPECT_EQ(items[1].screen, 1);
    EXPECT_EQ(items[1].x, 1);
    EXPECT_EQ(items[1].y, 0);

    const QList<HotseatItem> two{{QStringLiteral("p.one"), QStringLiteral("p.one.A"), 0, 0, 0},
                                 {QStringLiteral("p.two"), QStringLiteral("p.two.B"), 0, 4, 1}};
    ASSERT_EQ(setHotseatLayout(two), 0);
    const QByteArray text = readFile(path);
    EXPECT_EQ(text.count("launcher:container=\"-101\""), 2);
    EXPECT_TRUE(text.contains("xmlns:launcher=\"http://schemas.android.com/apk/res/com.android.launcher\""));
    EXPECT_TRUE(text.contains("<!-- the rest of the hotseat -->"));
    // The new items follow every other child, their attributes in a fixed order.
    const qsizetype widget = text.indexOf("<appwidget");
    const qsizetype first = text.indexOf("<favorite launcher:packageName=\"p.one\" launcher:className=\"p.one.A\" "
                                         "launcher:container=\"-101\" launcher:screen=\"0\" launcher:x=\"0\" launcher:y=\"0\"/>");
    ASSERT_GT(widget, 0);
    EXPECT_GT(first, widget);
    EXPECT_LT(text.indexOf("launcher:className=\"a.Settings\""), widget) << "the other favorite stays in place";

    ASSERT_EQ(getHotseatLayout(items), 0);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].packageName, QStringLiteral("p.two"));
    EXPECT_EQ(items[1].x, 4);
    EXPECT_EQ(items[1].y, 1);

    // An empty list removes every hotseat favorite. Reading then gives -2 and an empty list,
    // although the desktop favorite and widget remain.
    ASSERT_EQ(setHotseatLayout({}), 0);
    EXPECT_EQ(getHotseatLayout(items), -2) << "a layout without hotseat items";
    EXPECT_TRUE(items.isEmpty());
}

TEST(LauncherHotseat, MissingOrEmptyLayout)
{
    TempWorkspace ws;
    setDisplay("4.4.2", "");
    QList<HotseatItem> items;
    // With no layout file both reading and writing fail with -1.
    EXPECT_EQ(getHotseatLayout(items), -1);
    EXPECT_EQ(setHotseatLayout({}), -1);
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/apk/Launcher2/res/xml/default_workspace.xml"),
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<favorites />\n"));
    EXPECT_EQ(getHotseatLayout(items), 0);
    EXPECT_TRUE(items.isEmpty());
    // An empty layout takes a first item.
    ASSERT_EQ(setHotseatLayout({{QStringLiteral("p"), QStringLiteral("p.Main"), 0, 2, 0}}), 0);
    ASSERT_EQ(getHotseatLayout(items), 0);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].className, QStringLiteral("p.Main"));
    EXPECT_EQ(items[0].x, 2);
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/apk/Launcher2/res/xml/default_workspace.xml"),
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<workspace />\n"));
    EXPECT_EQ(setHotseatLayout({}), -2) << "no layout element";
}

// The writer replaces only the hotseat favorites the table lists: a
// shortcut and a folder in the hotseat, and attributes the table has no
// column for, stay as they were.
TEST(LauncherHotseat, OnlyTheListedFavoritesAreReplacedWithTheirOtherAttributes)
{
    TempWorkspace ws;
    setDisplay("4.4.2", "");
    const QString path = QStringLiteral("tmp/level2/apk/Launcher2/res/xml/default_workspace.xml");
    ASSERT_TRUE(writeFile(
        path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<favorites xmlns:launcher=\"http://schemas.android.com/apk/res/com.android.launcher\">\n"
              "    <favorite launcher:packageName=\"a\" launcher:className=\"a.Main\" launcher:container=\"-101\" "
              "launcher:screen=\"2\" launcher:x=\"2\" launcher:y=\"0\" launcher:spanX=\"1\" launcher:icon=\"@drawable/a\" />\n"
              "    <shortcut launcher:uri=\"#Intent;action=x;end\" launcher:container=\"-101\" launcher:screen=\"0\" "
              "launcher:x=\"0\" launcher:y=\"0\" />\n"
              "    <folder launcher:title=\"@string/apps\" launcher:container=\"-101\" launcher:screen=\"1\" "
              "launcher:x=\"1\" launcher:y=\"0\">\n"
              "        <favorite launcher:packageName=\"f\" launcher:className=\"f.Main\" />\n"
              "    </folder>\n"
              "    <favorite launcher:packageName=\"b\" launcher:className=\"b.Main\" launcher:container=\"-101\" "
              "launcher:screen=\"3\" launcher:x=\"3\" launcher:y=\"0\" />\n"
              "</favorites>\n"));
    QList<HotseatItem> items;
    ASSERT_EQ(getHotseatLayout(items), 0);
    // The shortcut and the folder sit in the hotseat container but are not favorites, so only a
    // and b are read.
    ASSERT_EQ(items.size(), 2);
    // Attributes without an item field are kept in document order.
    EXPECT_EQ(items[0].otherAttributes,
              (QList<std::pair<QByteArray, QByteArray>>{{"launcher:spanX", "1"}, {"launcher:icon", "@drawable/a"}}));
    EXPECT_TRUE(items[1].otherAttributes.isEmpty());

    // Del of the second row, as the page does it.
    items.removeAt(1);
    ASSERT_EQ(setHotseatLayout(items), 0);
    const QByteArray text = readFile(path);
    EXPECT_TRUE(text.contains("<shortcut launcher:uri=\"#Intent;action=x;end\" launcher:container=\"-101\""));
    EXPECT_TRUE(text.contains("<folder launcher:title=\"@string/apps\" launcher:container=\"-101\""));
    // The favorite inside the folder has no container, so it stays as it was.
    EXPECT_TRUE(text.contains("<favorite launcher:packageName=\"f\" launcher:className=\"f.Main\"/>"));
    // a is rewritten with the fixed attributes first and its other attributes after them.
    EXPECT_TRUE(text.contains("<favorite launcher:packageName=\"a\" launcher:className=\"a.Main\" launcher:container=\"-101\" "
                              "launcher:screen=\"2\" launcher:x=\"2\" launcher:y=\"0\" launcher:spanX=\"1\" "
                              "launcher:icon=\"@drawable/a\"/>"))
        << text.constData();
    EXPECT_FALSE(text.contains("b.Main"));
    ASSERT_EQ(getHotseatLayout(items), 0);
    EXPECT_EQ(items.size(), 1);
}

TEST(DefaultWallpaper, PathByDisplayAndVersion)
{
    struct Case
    {
        const char *release;
        QByteArray cells;
        QStringList existing;
        const char *expected;
    };
    // 4.4.2 uses drawable-nodpi unless a -v4 file exists. 5.1.1 picks the sw600dp or sw720dp
    // folder by display size. An existing -v13 file wins, and for 6.0 a png is found as well as a
    // jpg.
    const Case cases[] = {
        {"4.4.2", "", {}, "drawable-nodpi/default_wallpaper.jpg"},
        {"4.4.2", "", {"drawable-nodpi-v4/default_wallpaper.jpg"}, "drawable-nodpi-v4/default_wallpaper.jpg"},
        {"5.1.1", "1024 600", {}, "drawable-sw600dp-nodpi/default_wallpaper.jpg"},
        {"5.1.1", "1920 1080", {}, "drawable-sw720dp-nodpi/default_wallpaper.jpg"},
        {"5.1.1", "1920 1080", {"drawable-sw720dp-nodpi-v13/default_wallpaper.jpg"},
         "drawable-sw720dp-nodpi-v13/default_wallpaper.jpg"},
        {"6.0", "1920 1080", {"drawable-sw720dp-nodpi-v13/default_wallpaper.png"},
         "drawable-sw720dp-nodpi-v13/default_wallpaper.png"},
        {"6.0.1", "1920 1080", {"drawable-sw720dp-nodpi-v13/default_wallpaper.jpg"},
         "drawable-sw720dp-nodpi-v13/default_wallpaper.jpg"},
    };
    for (const Case &c : cases) {
        TempWorkspace ws;
        setDisplay(c.release, c.cells);
        for (const QString &f : c.existing)
            ASSERT_TRUE(writeFile(apkRoot() + QStringLiteral("framework-res/res/") + f, "img"));
        EXPECT_EQ(getDefaultWallpaperPath(), apkRoot() + QStringLiteral("framework-res/res/") + QLatin1String(c.expected))
            << c.release << " " << c.cells.constData();
    }
}

// Typed strings are stored in the escaped form the resource compiler reads
// back as typed, both as single strings and as bookmark items.
TEST(ResourceStrings, TypedValuesReadBackAsTyped)
{
    struct Case
    {
        QString typed;
        QString stored; // empty: not checked
    };
    // Apostrophes, quotes and backslashes get a backslash, and so does a leading @ or ?. Text with
    // leading, trailing or doubled spaces is quoted whole, while a single inner space is left
    // alone.
    const Case cases[] = {
        {QStringLiteral("Joe's page"), QStringLiteral("Joe\\'s page")},
        {QStringLiteral("say \"hi\""), QStringLiteral("say \\\"hi\\\"")},
        {QStringLiteral("C:\\dir\\"), QStringLiteral("C:\\\\dir\\\\")},
        {QStringLiteral("@home"), QStringLiteral("\\@home")},
        {QStringLiteral("?query"), QStringLiteral("\\?query")},
        {QStringLiteral("  padded  "), QStringLiteral("\"  padded  \"")},
        {QStringLiteral(" leading"), QStringLiteral("\" leading\"")},
        {QStringLiteral("trailing "), QStringLiteral("\"trailing \"")},
        {QStringLiteral(" "), QStringLiteral("\" \"")},
        {QStringLiteral("a  b"), QStringLiteral("\"a  b\"")},
        {QStringLiteral("a b"), QStringLiteral("a b")},
        {QStringLiteral("http://x/?a=1&b=<2>"), QString()},
        {QString::fromUtf8("\xe6\x96\xb0\xe6\xb5\xaa 'it' @"), QString()},
        {QStringLiteral(" @x "), QString()},
        {QString(), QString()},
    };
    TempWorkspace ws;
    initApkInfo();
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/apk/Browser/res/values/strings.xml"),
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                          "    <string name=\"homepage_base\">http://x/</string>\n</resources>\n"));
    ASSERT_TRUE(writeFile(kArrays, arraysXml("")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        if (!c.stored.isEmpty())
            EXPECT_EQ(escapeResourceString(c.typed), c.stored);
        EXPECT_EQ(unescapeResourceString(escapeResourceString(c.typed)), c.typed);
        // Each value also goes through the home page and one bookmark, whose title is local 8-bit
        // and address UTF-8, and must read back unchanged.
        EXPECT_EQ(setHomePage(c.typed), 0);
        EXPECT_EQ(getHomePage(), c.typed);
        ASSERT_EQ(setBookMarks({BookMark{c.typed.toLocal8Bit(), c.typed.toUtf8()}}), 0);
        QList<BookMark> marks;
        ASSERT_EQ(getBookMarks(marks), 0);
        ASSERT_EQ(marks.size(), 1);
        EXPECT_EQ(QString::fromLocal8Bit(marks[0].title), c.typed);
        EXPECT_EQ(QString::fromUtf8(marks[0].url), c.typed);
    }
    // Strings as a decoder writes them: blanks outside quotes collapse and
    // drop at the ends, escapes resolve.
    EXPECT_EQ(unescapeResourceString(QStringLiteral("  a \n  b  ")), QStringLiteral("a b"));
    EXPECT_EQ(unescapeResourceString(QStringLiteral("x\" 1  2 \"y")), QStringLiteral("x 1  2 y"));
    EXPECT_EQ(unescapeResourceString(QStringLiteral("tab\\tnl\\n\\u4e2d")),
              QStringLiteral("tab\tnl\n") + QChar(0x4E2D));
    const QByteArray stored = readFile(QStringLiteral("tmp/level2/apk/Browser/res/values/strings.xml"));
    // The last case stored the empty string, which may be written as an empty or a self-closing
    // element.
    EXPECT_TRUE(stored.contains("<string name=\"homepage_base\"/>") || stored.contains("<string name=\"homepage_base\"></string>"))
        << stored.toStdString();
}
