// DDR settings: the three layouts against their descriptors, loading, writing
// back, export and import.

#include "bootfixtures.h"
#include "bootloader/ascsetting.h"
#include "bootloader/ddrsettings.h"
#include "testsupport.h"

#include <QFile>

namespace {

// Every helper and test below reads and writes this one image path inside the TempWorkspace, so a
// later makeDdrImage replaces the image that an earlier DdrSettings was loaded from.
const QString kDdr = QStringLiteral("tmp/level1/DDR.USB");

// A DDR image of the given chip and version in the workspace, with the
// sample settings; returns its bytes.
QByteArray makeDdrImage(uint32_t chip, uint32_t version, std::vector<uint8_t> settings = {})
{
    // Chip and DDR version choose the layout the loader looks up; the settings vector, empty by
    // default, is moved into the plan as it is.
    BootImagePlan imagePlan;
    imagePlan.chip_type = chip;
    imagePlan.ddr_version = version;
    imagePlan.partitions = threeRowTable();
    imagePlan.ddr_settings = std::move(settings);
    // These are EXPECT and not ASSERT because a fatal gtest assertion cannot be used in a function
    // that returns a value; a failure is recorded and the bytes are still returned.
    const QByteArray bytes = bootImageBytes(imagePlan);
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(writeFile(kDdr, bytes));
    return bytes;
}

// Loads kDdr into a fresh DdrSettings and prints message() on failure; the object is returned
// either way, so callers check items and layout themselves.
DdrSettings loaded()
{
    DdrSettings settings;
    EXPECT_EQ(settings.load(kDdr.toStdString()), BL_OK) << settings.message();
    return settings;
}

} // namespace

// Each layout covers its bytes without gap or overlap, and its descriptor has
// one item per field with a type text of the field's width.
TEST(DdrLayouts, FieldsTileTheBlockAndMatchTheirDescriptors)
{
    // The descriptor paths are relative, so each parse below resolves inside this workspace, whose
    // res/DDR holds the descriptor files.
    TempWorkspace ws;
    // Each case gives chip and version to look up, the block size in bytes, the number of fields
    // (and so of descriptor items), and the descriptor path the layout must name.
    const struct
    {
        uint32_t chip, version;
        size_t size, items;
        const char *descriptor;
    } cases[] = {
        {34, 1, 128, 48, "./res/DDR/Version1.xml"},
        {36, 1, 212, 72, "./res/DDR/Version1_1.xml"},
        {36, 2, 216, 74, "./res/DDR/Version1_2.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.descriptor);
        const DdrLayout *layout = find_ddr_layout(c.chip, c.version);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->size, c.size);
        EXPECT_STREQ(layout->descriptor, c.descriptor);
        ASSERT_EQ(layout->fields.size(), c.items);
        // Checks that the fields tile the block: next is where the following field must start. A
        // u32 at 0 moves it to 4, and a four-element u16 array moves it by 8. The last field must
        // end exactly at 128, 212 or 216.
        uint32_t next = 0;
        for (const DdrField &f : layout->fields) {
            EXPECT_EQ(f.offset, next);
            next = f.offset + f.width * f.count;
        }
        EXPECT_EQ(next, c.size);

        // The descriptor is parsed on its own, without an image, and must give one item per layout
        // field in the same order, so item k describes field k.
        DdrSettings parsed;
        ASSERT_EQ(parsed.parse(c.descriptor, false), BL_OK) << parsed.message();
        const std::vector<DdrItem> &items = parsed.items;
        ASSERT_EQ(items.size(), c.items);
        for (size_t k = 0; k < items.size(); ++k) {
            SCOPED_TRACE(items[k].name);
            const DdrField &f = layout->fields[k];
            // Ties the descriptor's type text to the field's width: a field with count > 1 must be
            // "unsigned short[4]", a 4-byte field "unsigned int", and anything else "unsigned
            // short".
            const std::string expectedType = f.count > 1 ? "unsigned short[4]"
                                             : f.width == 4 ? "unsigned int"
                                                            : "unsigned short";
            EXPECT_EQ(items[k].type, expectedType);
            // Show modes run from 1 to 3, and every description keeps the trailing newline that
            // ddr_description_text produces.
            EXPECT_TRUE(items[k].showMode >= 1 && items[k].showMode <= 3);
            EXPECT_FALSE(items[k].description.empty());
            EXPECT_EQ(items[k].description.back(), '\n');
        }
    }
    // Chip and version must both match: chip 34 has only version 1, and chip 35 has no layout at
    // all.
    EXPECT_EQ(find_ddr_layout(34, 2), nullptr);
    EXPECT_EQ(find_ddr_layout(35, 1), nullptr);
}

TEST(DdrLayouts, WidthCodesAndDescriptionText)
{
    // The width code comes from the exact type text: 1 for the 32-bit type, 2 for both 16-bit
    // forms (the array too), and 0 for anything else. The leading-space case shows the text is not
    // trimmed first.
    EXPECT_EQ(ddr_width_code("unsigned int"), 1);
    EXPECT_EQ(ddr_width_code("unsigned short"), 2);
    EXPECT_EQ(ddr_width_code("unsigned short[4]"), 2);
    EXPECT_EQ(ddr_width_code("unsigned char"), 0);
    EXPECT_EQ(ddr_width_code(" unsigned int"), 0);
    // Each line is trimmed of spaces, tabs and \r, blank lines are dropped, and each kept line
    // ends in '\n'; empty input gives empty output, not a lone newline.
    EXPECT_EQ(ddr_description_text("\n   first line\n\n \t second\r\n   \n"), "first line\nsecond\n");
    EXPECT_EQ(ddr_description_text(""), "");
}

TEST(DdrSettings, Chip36Version2LoadsSeventyFourItemsFromTheirFields)
{
    TempWorkspace ws;
    // Values are little-endian: 0x34,0x12 at 212 reads as 0x1234 for item 72, and 0x90,0x01,0,0 at
    // 0 reads as 0x190 = 400 for item 0.
    std::vector<uint8_t> bytes = sample_ddr_settings(36, 2);
    bytes[212] = 0x34, bytes[213] = 0x12; // item 72
    bytes[214] = 0xcd, bytes[215] = 0xab; // item 73
    bytes[0] = 0x90, bytes[1] = 0x01, bytes[2] = 0, bytes[3] = 0; // item 0: 400
    makeDdrImage(36, 2, bytes);

    const DdrSettings settings = loaded();
    const DdrLayout *layout = settings.layout();
    const std::vector<DdrItem> &items = settings.items;
    ASSERT_EQ(items.size(), 74u);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->size, 216u);
    EXPECT_EQ(items[0].value, 400u);
    EXPECT_EQ(items[72].value, 0x1234u);
    EXPECT_EQ(items[73].value, 0xabcdu);
    // Item 7 is a u16 at offset 28; sample_ddr_settings left 5 + 3 * 7 = 26 there, and the loader
    // must read it unchanged.
    EXPECT_EQ(items[7].value, 5u + 3 * 7); // a u16 at 28, as the sample wrote it

    // Loading again gives the same list, never a doubled one.
    DdrSettings again = settings;
    ASSERT_EQ(again.load(kDdr.toStdString()), BL_OK);
    EXPECT_EQ(again.items.size(), 74u);
}

TEST(DdrSettings, Chip34LoadsItsArrayItemAsOneValueButIsNeverWritten)
{
    TempWorkspace ws;
    // 128 bytes is chip 34's whole block; the eight lane bytes are four little-endian u16 values
    // 1, 2, 3, 4 placed at offset 84, item 38's array.
    std::vector<uint8_t> bytes(128, 0);
    const uint8_t lanes[8] = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00};
    std::copy(lanes, lanes + 8, bytes.begin() + 84);
    const QByteArray before = makeDdrImage(34, 1, bytes);

    DdrSettings settings = loaded();
    std::vector<DdrItem> &items = settings.items;
    ASSERT_EQ(items.size(), 48u);
    EXPECT_EQ(items[38].type, "unsigned short[4]");
    // The array loads as one 64-bit value with its first element in the lowest 16 bits: 1 | 2<<16
    // | 3<<32 | 4<<48 = 0x0004000300020001.
    EXPECT_EQ(items[38].value, 0x0004000300020001u);

    // Any change on chip 34 is refused with BL_E_LAYOUT before any output: the image stays byte
    // for byte as written, and no para file is created.
    items[5].value = 1;
    EXPECT_EQ(settings.write(kDdr.toStdString()), BL_E_LAYOUT);
    EXPECT_EQ(readFile(kDdr), before);
    EXPECT_FALSE(QFile::exists(QStringLiteral("tmp/usbDDrSet.para")));
}

TEST(DdrSettings, OtherChipsAndVersionsHaveNoItems)
{
    TempWorkspace ws;
    // A chip without a layout still loads with BL_OK (loaded() expects it), but it gives no items
    // and a null layout.
    makeDdrImage(35, 2);
    const DdrSettings settings = loaded();
    EXPECT_TRUE(settings.items.empty());
    EXPECT_EQ(settings.layout(), nullptr);
    DdrSettings missing;
    // A missing image gives BL_E_OPEN. The message is a fixed text that names u-boot.bin, not the
    // path passed in, and carries the system error text and a trailing " \n".
    EXPECT_EQ(missing.load("tmp/level1/missing.usb"), BL_E_OPEN);
    EXPECT_EQ(missing.message(), "read_asc_setting: open u-boot.bin failed [No such file or directory] \n");
}

// A changed item rewrites the whole block; only that field's bytes differ.
TEST(DdrSettings, WritingAChangedItemRewritesOnlyItsField)
{
    TempWorkspace ws;
    // Both chip-36 layouts have item 4 as a u32 at offset 16, so the same patch and check serve
    // versions 1 and 2.
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> bytes = sample_ddr_settings(36, version);
        bytes[16] = 0x10, bytes[17] = 0, bytes[18] = 0, bytes[19] = 0; // item 4, a u32
        const QByteArray before = makeDdrImage(36, version, bytes);
        DdrSettings settings = loaded();
        ASSERT_EQ(settings.items[4].value, 0x10u);
        // 0x10 to 0x18 changes only the lowest byte, so exactly one byte of the file differs: the
        // block sits at 0x600, giving 0x600 + 16.
        settings.items[4].value = 0x18;
        ASSERT_EQ(settings.write(kDdr.toStdString()), BL_OK);
        const QByteArray after = readFile(kDdr);
        EXPECT_EQ(differingBytes(before, after), std::vector<qsizetype>{0x600 + 16});
        EXPECT_EQ(leAt(after, 0x600 + 16, 4), 0x18u);
        // Write also leaves tmp/usbDDrSet.para: a 32-byte header followed by the whole block (212
        // or 216 bytes), equal to the image's block after the write.
        const QByteArray para = readFile(QStringLiteral("tmp/usbDDrSet.para"));
        EXPECT_EQ(para.size(), 32 + qsizetype(find_ddr_layout(36, version)->size));
        EXPECT_EQ(para.mid(32), after.mid(0x600, para.size() - 32));
    }
}

// A list that does not fit the image's layout (for example loaded before the
// image was replaced by one of another version) is not written.
TEST(DdrSettings, ItemsOfAnotherLayoutAreNotWritten)
{
    TempWorkspace ws;
    // The list is loaded from version 2 (74 items), then the image is replaced by version 1 (72
    // items); write checks the list against the image's current layout, refuses it, and leaves the
    // version-1 bytes alone.
    makeDdrImage(36, 2);
    DdrSettings settings = loaded();
    const QByteArray version1 = makeDdrImage(36, 1);
    EXPECT_EQ(settings.write(kDdr.toStdString()), BL_E_LAYOUT);
    EXPECT_EQ(readFile(kDdr), version1);
}

TEST(DdrSettings, DescriptorErrors)
{
    TempWorkspace ws;
    makeDdrImage(36, 2);
    DdrSettings settings;
    // Three leftover items show that a failed load clears the list instead of keeping what was
    // there.
    settings.items.resize(3);

    // Without its descriptor, load gives BL_E_MISSING and no items, but the layout still comes
    // from the image, so a caller can name the missing file.
    ASSERT_TRUE(QFile::remove(QStringLiteral("res/DDR/Version1_2.xml")));
    EXPECT_EQ(settings.load(kDdr.toStdString()), BL_E_MISSING);
    EXPECT_TRUE(settings.items.empty());
    ASSERT_NE(settings.layout(), nullptr); // the page names its descriptor
    EXPECT_STREQ(settings.layout()->descriptor, "./res/DDR/Version1_2.xml");

    // An <Item> left unclosed makes the document malformed: BL_E_XML with a message, and again no
    // items.
    ASSERT_TRUE(writeFile(QStringLiteral("res/DDR/Version1_2.xml"), "<Version1><Item><Name>a</Name></Version1>"));
    EXPECT_EQ(settings.load(kDdr.toStdString()), BL_E_XML);
    EXPECT_FALSE(settings.message().empty());
    EXPECT_TRUE(settings.items.empty());

    // Only <Item> children of a <Version1> document count; other elements are ignored.
    ASSERT_TRUE(writeFile(QStringLiteral("other.xml"),
                          "<Version1><Note/><Item><Name>a</Name><Type>unsigned short</Type><Show>3</Show>"
                          "<Extra/></Item></Version1>"));
    // Parsing a file directly: <Note/> and <Extra/> are skipped; "unsigned short" gives width code
    // 2 and <Show>3</Show> gives show mode 3.
    ASSERT_EQ(settings.parse("other.xml", false), BL_OK);
    ASSERT_EQ(settings.items.size(), 1u);
    EXPECT_EQ(settings.items[0].widthCode, 2);
    EXPECT_EQ(settings.items[0].showMode, 3);
    // A root other than <Version1> is not an error: parse returns BL_OK with an empty list.
    ASSERT_TRUE(writeFile(QStringLiteral("other.xml"), "<Version2><Item><Name>a</Name></Item></Version2>"));
    ASSERT_EQ(settings.parse("other.xml", false), BL_OK);
    EXPECT_TRUE(settings.items.empty());
}

TEST(DdrSettings, ExportNeverReplacesAFileAndImportWritesTheSameBytesBack)
{
    TempWorkspace ws;
    const QByteArray original = makeDdrImage(36, 2);
    DdrSettings settings = loaded();
    const std::vector<DdrItem> items = settings.items;
    const std::string image = kDdr.toStdString();

    // An existing target file makes export fail with BL_E_EXISTS and leaves its contents
    // untouched.
    ASSERT_TRUE(writeFile(QStringLiteral("taken.xml"), "keep me"));
    EXPECT_EQ(settings.exportTo(image, "taken.xml"), BL_E_EXISTS);
    EXPECT_EQ(readFile(QStringLiteral("taken.xml")), QByteArray("keep me"));

    ASSERT_EQ(settings.exportTo(image, "export.xml"), BL_OK);
    const QByteArray exported = readFile(QStringLiteral("export.xml"));
    // In the export, <Item> is indented three spaces and <Name> six, and each value is written in
    // decimal.
    EXPECT_TRUE(exported.contains("\n   <Item>\n      <Name>ddr_clk</Name>"));
    EXPECT_TRUE(exported.contains("<Value>" + QByteArray::number(qulonglong(items[0].value)) + "</Value>"));

    // Wipe the settings, then import: the image gets its old bytes back.
    for (DdrItem &i : settings.items)
        i.value = 0;
    // Zeroing every item and writing must change the image, or the restore checked below would
    // prove nothing.
    ASSERT_EQ(settings.write(image), BL_OK);
    ASSERT_NE(readFile(kDdr), original);

    // Import fills the items from the exported values, and a write then gives the original file
    // back byte for byte, so export and import round-trip every field.
    ASSERT_EQ(settings.import(image, "export.xml"), BL_OK) << settings.message();
    EXPECT_EQ(settings.items[0].value, items[0].value);
    ASSERT_EQ(settings.write(image), BL_OK);
    EXPECT_EQ(readFile(kDdr), original);

    // No layout, no export; nothing is left behind.
    makeDdrImage(35, 1);
    // With the image replaced by a chip-35 one (no layout), export gives the same BL_E_EXISTS code
    // and creates no file.
    EXPECT_EQ(settings.exportTo(image, "none.xml"), BL_E_EXISTS);
    EXPECT_FALSE(QFile::exists(QStringLiteral("none.xml")));
}

// A settings file that does not belong to the current list is refused as a
// whole and the image is not touched.
TEST(DdrSettings, ImportRefusesFilesOfAnotherType)
{
    TempWorkspace ws;
    makeDdrImage(36, 2);
    DdrSettings settings = loaded();
    const std::vector<DdrItem> items = settings.items;
    const std::string image = kDdr.toStdString();
    ASSERT_EQ(settings.exportTo(image, "good.xml"), BL_OK);
    const QByteArray good = readFile(QStringLiteral("good.xml"));
    // lastItem runs from the last "<Item>" to the end of the last "</Item>" (7 characters), so
    // removing it drops exactly one item.
    const QByteArray thirdName = "<Name>" + QByteArray::fromStdString(items[2].name) + "</Name>";
    const QByteArray lastItem = good.mid(good.lastIndexOf("<Item>"), good.lastIndexOf("</Item>") + 7 - good.lastIndexOf("<Item>"));
    // firstValue is item 0's value element in decimal, as export writes it; two cases replace it
    // with hexadecimal and with 2^32.
    const QByteArray firstValue = "<Value>" + QByteArray::number(qulonglong(items[0].value)) + "</Value>";

    const struct
    {
        const char *what;
        QByteArray content;
        int expected;
    } cases[] = {
        {"third item renamed", QByteArray(good).replace(thirdName, "<Name>renamed</Name>"), BL_E_MISMATCH},
        {"one item fewer", QByteArray(good).replace(lastItem, ""), BL_E_MISMATCH},
        {"value not decimal", QByteArray(good).replace(firstValue, "<Value>0x10</Value>"), BL_E_MISMATCH},
        {"value too wide", QByteArray(good).replace(firstValue, "<Value>4294967296</Value>"), BL_E_MISMATCH},
        {"not well-formed", good.left(good.size() / 2), BL_E_XML},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Guards each case against a replace that matched nothing, which would silently test the
        // good file.
        ASSERT_NE(c.content, good);
        ASSERT_TRUE(writeFile(QStringLiteral("bad.xml"), c.content));
        EXPECT_EQ(settings.import(image, "bad.xml"), c.expected);
        EXPECT_FALSE(settings.message().empty());
        // A file that does not fit leaves the current items as they were.
        ASSERT_EQ(settings.items.size(), items.size());
        EXPECT_EQ(settings.items[2].name, items[2].name);
    }
    // A file that does not exist gives BL_E_MISSING, not an XML error.
    EXPECT_EQ(settings.import(image, "absent.xml"), BL_E_MISSING);
}

// The largest value a field holds is imported; one more is refused and leaves
// the items as they were.
TEST(DdrSettings, ImportTakesTheLargestValueOfAFieldAndRefusesOneMore)
{
    TempWorkspace ws;
    makeDdrImage(36, 2);
    DdrSettings settings = loaded();
    const std::vector<DdrItem> items = settings.items;
    const std::string image = kDdr.toStdString();
    ASSERT_EQ(settings.exportTo(image, "good.xml"), BL_OK);
    const QByteArray good = readFile(QStringLiteral("good.xml"));
    const DdrLayout *layout = settings.layout();
    ASSERT_NE(layout, nullptr);

    // A 32-bit and a 16-bit field.
    for (size_t k : {size_t(0), size_t(49)}) {
        // mask() is the field's largest value: 0xFFFFFFFF for item 0 (u32) and 0xFFFF for item 49
        // (u16).
        const uint64_t largest = layout->fields[k].mask();
        ASSERT_TRUE(largest == 0xFFFFFFFFu || largest == 0xFFFFu) << items[k].name;
        const QByteArray item = "<Name>" + QByteArray::fromStdString(items[k].name) + "</Name>";
        // at is the first <Value> after this item's <Name>, and end is just past its "</Value>" (8
        // characters), so only this item's value is replaced.
        const qsizetype at = good.indexOf("<Value>", good.indexOf(item));
        const qsizetype end = good.indexOf("</Value>", at) + 8;
        const struct
        {
            uint64_t value;
            int expected;
        } cases[] = {{largest, BL_OK}, {largest + 1, BL_E_MISMATCH}};
        for (const auto &c : cases) {
            SCOPED_TRACE(items[k].name + " = " + std::to_string(c.value));
            // Items are reset before each case, so the refused case is compared against the loaded
            // values, not against the largest value imported just before.
            settings.items = items;
            QByteArray xml = good;
            xml.replace(at, end - at, "<Value>" + QByteArray::number(qulonglong(c.value)) + "</Value>");
            ASSERT_TRUE(writeFile(QStringLiteral("edge.xml"), xml));
            EXPECT_EQ(settings.import(image, "edge.xml"), c.expected) << settings.message();
            // An accepted value is taken as is; a refused one leaves the item at its loaded value.
            EXPECT_EQ(settings.items[k].value, c.expected == BL_OK ? c.value : items[k].value);
        }
    }
}
