// Configuration items in ./res/ConfigItem.xml: which item counts when read,
// where a write goes, and what a failed write leaves.

#include "core/configitem.h"
#include "testsupport.h"

#include <QFile>

namespace {

// A relative path, so each test reaches the file of the TempWorkspace it creates.
const QString kFile = QStringLiteral("res/ConfigItem.xml");

// Builds one Item with no whitespace; for example, item("A", "1") gives
// <Item><ItemName>A</ItemName><ItemValue>1</ItemValue></Item>.
QByteArray item(const char *name, const char *value)
{
    return QByteArray("<Item><ItemName>") + name + "</ItemName><ItemValue>" + value + "</ItemValue></Item>";
}

QByteArray configuration(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>" + items + "</Configuration>\n";
}

} // namespace

TEST(ConfigItem, ReadsTheFirstItemThatCounts)
{
    struct Case
    {
        const char *what;
        QByteArray file; // empty: no file
        QString name;
        QString expected;
    };
    // In the empty-name case, the item with the empty name is skipped and no other item has that
    // name, so the read gives an empty string.
    const Case cases[] = {
        {"plain", configuration(item("UILanguage", "zh_CN")), "UILanguage", "zh_CN"},
        {"first of two wins", configuration(item("UILanguage", "zh_CN") + item("UILanguage", "en_US")), "UILanguage",
         "zh_CN"},
        {"empty value is skipped", configuration(item("UILanguage", "") + item("UILanguage", "en_US")), "UILanguage",
         "en_US"},
        {"empty name is skipped", configuration(item("", "x") + item("A", "y")), "", ""},
        {"names are case-sensitive", configuration(item("uilanguage", "zh_CN")), "UILanguage", ""},
        {"a repeated value counts with its later copy",
         configuration("<Item><ItemName>A</ItemName><ItemValue>1</ItemValue><ItemValue>2</ItemValue></Item>"), "A",
         "2"},
        {"items outside Configuration do not count", "<Other>" + item("A", "1") + "</Other>", "A", ""},
        {"no such item", configuration(item("A", "1")), "B", ""},
        {"not XML", "<Configuration><Item>", "A", ""},
        {"no file", QByteArray(), "A", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        // TempWorkspace starts with the shipped file, as ShippedConfiguration shows. Removing it
        // lets the no-file case see none, and lets the other cases write their own file.
        QFile::remove(kFile);
        // An empty file value stands for "no file", so an existing but empty file is not among
        // these cases.
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(writeFile(kFile, c.file));
        }
        // Every failure (missing file, bad XML, no matching item) reads as an empty string.
        EXPECT_EQ(getConfigItem(c.name), c.expected);
    }
}

TEST(ConfigItem, WritesInPlaceOrAppendsWithIndentFour)
{
    TempWorkspace ws;
    // Starting from a compact one-line file, the write reformats it: a single-quoted XML
    // declaration, a four-space indent, the changed value in place and UpdateUrl appended last.
    ASSERT_TRUE(writeFile(kFile, configuration(item("UILanguage", "en_US") + item("Android_SWDP", "720"))));
    ASSERT_TRUE(setConfigItem(QStringLiteral("UILanguage"), QStringLiteral("zh_CN")));
    ASSERT_TRUE(setConfigItem(QStringLiteral("UpdateUrl"), QStringLiteral("http://example.test/m.json")));
    EXPECT_EQ(readFile(kFile), QByteArray("<?xml version='1.0' encoding='UTF-8'?>\n"
                                          "<Configuration>\n"
                                          "    <Item>\n"
                                          "        <ItemName>UILanguage</ItemName>\n"
                                          "        <ItemValue>zh_CN</ItemValue>\n"
                                          "    </Item>\n"
                                          "    <Item>\n"
                                          "        <ItemName>Android_SWDP</ItemName>\n"
                                          "        <ItemValue>720</ItemValue>\n"
                                          "    </Item>\n"
                                          "    <Item>\n"
                                          "        <ItemName>UpdateUrl</ItemName>\n"
                                          "        <ItemValue>http://example.test/m.json</ItemValue>\n"
                                          "    </Item>\n"
                                          "</Configuration>\n"));
}

// An item with an empty value does not count: a write appends a second item
// of that name, which later reads find.
TEST(ConfigItem, EmptyValueGetsASecondItemThatLaterReadsFind)
{
    TempWorkspace ws;
    // The comment after </Configuration> must stop neither the read nor the rewrite.
    ASSERT_TRUE(writeFile(kFile, configuration(item("UILanguage", "") + item("Other", "1"))
                                     + "<!-- a comment after the document element -->\n"));
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QString());
    ASSERT_TRUE(setConfigItem(QStringLiteral("UILanguage"), QStringLiteral("zh_CN")));
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QStringLiteral("zh_CN"));
    const QByteArray written = readFile(kFile);
    EXPECT_EQ(written.count("<ItemName>UILanguage</ItemName>"), 2);
    // The rewrite stores the empty value as <ItemValue/>. It stays ahead of the appended zh_CN
    // item, which lands inside Configuration.
    EXPECT_LT(written.indexOf("<ItemValue/>"), written.indexOf("zh_CN"));
    EXPECT_LT(written.indexOf("zh_CN"), written.indexOf("</Configuration>"));
    // The second write finds the appended item and changes it in place, so there are still exactly
    // two UILanguage items.
    ASSERT_TRUE(setConfigItem(QStringLiteral("UILanguage"), QStringLiteral("en_US")));
    EXPECT_EQ(readFile(kFile).count("<ItemName>UILanguage</ItemName>"), 2);
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QStringLiteral("en_US"));
}

TEST(ConfigItem, RefusedWritesLeaveTheFileAsItWas)
{
    struct Case
    {
        const char *what;
        QByteArray file; // empty: no file
        QString name, value;
        QString error;
    };
    // error stays empty for an empty name or value; a missing file and bad XML each give a
    // message. In every case the file's bytes must be unchanged, and a missing file must stay
    // missing.
    const Case cases[] = {
        {"empty name", configuration(item("A", "1")), "", "x", ""},
        {"empty value", configuration(item("A", "1")), "A", "", ""},
        {"no file", QByteArray(), "A", "x", "Unable to find ./res/ConfigItem.xml!"},
        {"not XML", "<Configuration>", "A", "x", "Failed to parse ./res/ConfigItem.xml!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        QFile::remove(kFile);
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(writeFile(kFile, c.file));
        }
        // Preset to "unset", so the test sees that setConfigItem overwrites error on every
        // refusal, even with an empty string.
        QString error = QStringLiteral("unset");
        EXPECT_FALSE(setConfigItem(c.name, c.value, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(readFile(kFile), c.file);
    }
}

// The file the program ships: English, the launcher's wallpaper widths, and
// no update source until the maker names one.
TEST(ConfigItem, ShippedConfiguration)
{
    // No file is written, so the workspace's shipped ConfigItem.xml is read. A comma-separated
    // value such as 720,600 comes back as one string.
    TempWorkspace ws;
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QStringLiteral("en_US"));
    EXPECT_EQ(getConfigItem(QStringLiteral("Android_SWDP")), QStringLiteral("720,600"));
    EXPECT_EQ(getConfigItem(QStringLiteral("UpdateUrl")), QString());
}
