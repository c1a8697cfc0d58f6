// Settings block and partition table: reading, writing in place, the pointer's
// low 16 bits, and every failure with its message on the error stream.

#include "bootfixtures.h"
#include "bootloader/ascsetting.h"
#include "testsupport.h"

#include <QFile>

#include <cstring>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Keeps the path written on disk together with the exact bytes written there, so a test can
// compare the file after a write against what it held before, byte for byte.
struct Image
{
    QString path;
    QByteArray bytes;
};

// Builds the image from the plan, writes it into the workspace and returns both. EXPECT rather
// than ASSERT is used because gtest's ASSERT macros only work in functions returning void. A plan
// the writer refuses shows up as the empty-bytes failure here.
Image makeImage(const TempWorkspace &ws, const BootImagePlan &imagePlan, const QString &name = QStringLiteral("boot.bin"))
{
    Image img{ws.file(name), bootImageBytes(imagePlan)};
    EXPECT_FALSE(img.bytes.isEmpty());
    EXPECT_TRUE(writeFile(img.path, img.bytes));
    return img;
}

// The tests below find the block at 0x400, the DDR settings at 0x600 and the table at 0x800 of
// images built from this plan, so only the partitions are set and every other field keeps the
// writer's value.
BootImagePlan threeRowPlan()
{
    BootImagePlan imagePlan;
    imagePlan.partitions = threeRowTable();
    return imagePlan;
}

} // namespace

TEST(AscSetting, ReadsTheFiveWordsAndAThreeRowTable)
{
    TempWorkspace ws(false);
    BootImagePlan imagePlan = threeRowPlan();
    imagePlan.word8 = 0x11111111;
    imagePlan.word36 = 0x36363636;
    imagePlan.word52 = 0x52525252;
    const Image img = makeImage(ws, imagePlan);

    uint32_t chip = 0, w8 = 0, version = 0, w36 = 0, w52 = 0;
    // On success the file stays open, as asc_setting_is_open shows, so read_partitions and the
    // other calls need no path. The calls must go in this order: read_asc_setting first, then the
    // table, then close_asc_setting.
    ASSERT_EQ(read_asc_setting(img.path.toLocal8Bit().constData(), &chip, &w8, &version, &w36, &w52), 0);
    EXPECT_EQ(chip, 36u);
    EXPECT_EQ(w8, 0x11111111u);
    EXPECT_EQ(version, 2u);
    EXPECT_EQ(w36, 0x36363636u);
    EXPECT_EQ(w52, 0x52525252u);
    EXPECT_TRUE(asc_setting_is_open());

    PartitionEntry entries[kMaxPartitions] = {};
    // The second argument is the size of one element of the caller's array; other tests pass
    // kPartitionEntrySize.
    ASSERT_EQ(read_partitions(entries, sizeof(PartitionEntry)), 0);
    close_asc_setting();
    EXPECT_FALSE(asc_setting_is_open());

    EXPECT_EQ(partition_name(entries[0]), "system");
    EXPECT_EQ(entries[0].size, 0x20000000u);
    EXPECT_EQ(entries[0].offset, 0x3000000u);
    EXPECT_EQ(entries[0].mask_flags, 2u);
    EXPECT_EQ(partition_name(entries[1]), "cache");
    EXPECT_EQ(partition_name(entries[2]), "data");
    EXPECT_TRUE(is_last_partition(entries[2]));
    // Reading stopped after the last partition: the filler behind it was not read.
    EXPECT_EQ(entries[3].name[0], 0);
    EXPECT_EQ(entries[3].size, 0u);
}

// Only the low 16 bits of the pointer at 512, and of the table offset, count.
TEST(AscSetting, OnlyTheLow16BitsOfThePointersCount)
{
    TempWorkspace ws(false);
    BootImagePlan imagePlan = threeRowPlan();
    // Only the low 16 bits of 0x00120400 count, and they are 0x0400, so the reader must still find
    // the block at 0x400.
    imagePlan.settings_pointer = 0x00120400;
    const Image img = makeImage(ws, imagePlan);
    // The writer stores all 32 bits, little-endian, at offset 512, so the high bits really are in
    // the file.
    ASSERT_EQ(leAt(img.bytes, 512, 4), 0x00120400u);

    // High bits in the block's table offset too.
    QByteArray bytes = img.bytes;
    // Byte 2 of the little-endian table offset at block offset 60 holds bits 16 to 23. Writing
    // 0x7f there turns 0x800 into 0x7f0800, and the check for 0x800 below shows those bits are
    // dropped.
    bytes[0x400 + 60 + 2] = char(0x7f);
    ASSERT_TRUE(writeFile(img.path, bytes));

    uint32_t chip = 0;
    // A null out-pointer skips that word, so a caller asks only for what it needs.
    ASSERT_EQ(read_asc_setting(img.path.toLocal8Bit().constData(), &chip, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(chip, 36u);
    EXPECT_EQ(current_asc_setting()->partitionTableOffset(), 0x800u);
    PartitionEntry entries[kMaxPartitions] = {};
    EXPECT_EQ(read_partitions(entries, kPartitionEntrySize), 0);
    close_asc_setting();
    EXPECT_EQ(partition_name(entries[0]), "system");
}

TEST(AscSetting, WritingOneSizeChangesExactlyItsEightBytes)
{
    TempWorkspace ws(false);
    const Image img = makeImage(ws, threeRowPlan());

    ASSERT_EQ(read_asc_setting(img.path.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    PartitionEntry entries[kMaxPartitions] = {};
    ASSERT_EQ(read_partitions(entries, kPartitionEntrySize), 0);
    entries[0].size = 0x40000000;
    // Entries behind the last partition are never written.
    std::memcpy(entries[5].name, "ghost", 6);
    entries[5].size = 1;
    ASSERT_EQ(write_partitions(entries, kPartitionEntrySize), 0);
    close_asc_setting();

    // Writing never changes the file's length.
    const QByteArray after = readFile(img.path);
    ASSERT_EQ(after.size(), img.bytes.size());
    const std::vector<qsizetype> diff = differingBytes(img.bytes, after);
    // 0x20000000 -> 0x40000000 is one byte: 00 00 00 20 -> 00 00 00 40.
    ASSERT_EQ(diff, std::vector<qsizetype>{0x800 + 16 + 3});
    // The size field is 8 little-endian bytes at offset 16 of each entry, so only byte 3 of entry
    // 0 goes from 0x20 to 0x40.
    EXPECT_EQ(after.mid(0x800 + 16, 8), QByteArray::fromHex("0000004000000000"));
}

// Without an all-ones entry the table has 16 entries, and a write stops there.
TEST(AscSetting, ATableWithoutLastPartitionHasSixteenEntries)
{
    TempWorkspace ws(false);
    BootImagePlan imagePlan;
    for (int i = 0; i < 16; ++i)
        imagePlan.partitions.push_back(make_partition_entry("p" + std::to_string(i), 0x100000 * (i + 1)));
    const Image img = makeImage(ws, imagePlan);

    ASSERT_EQ(read_asc_setting(img.path.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    PartitionEntry entries[kMaxPartitions] = {};
    ASSERT_EQ(read_partitions(entries, kPartitionEntrySize), 0);
    EXPECT_EQ(partition_name(entries[15]), "p15");
    // Writing back exactly what was read leaves the file identical to the original, so a write
    // touches only these 16 entries and adds nothing behind them.
    ASSERT_EQ(write_partitions(entries, kPartitionEntrySize), 0);
    close_asc_setting();
    EXPECT_EQ(readFile(img.path), img.bytes);
}

// One call reads a whole table and closes its file again, without touching
// the settings file the C-style functions keep open; it prints nothing.
TEST(PartitionTable, IsReadInOneCall)
{
    TempWorkspace ws(false);
    // A second file is opened first through the C-style calls so the test can check that
    // read_partition_table leaves that open file as it is.
    const Image other = makeImage(ws, threeRowPlan(), QStringLiteral("DDR.USB"));
    ASSERT_EQ(read_asc_setting(other.path.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const AscSetting *open = current_asc_setting();
    BootImagePlan imagePlan = threeRowPlan();
    // With "Media" inserted in front the table has four rows, which moves "system" to index 1.
    imagePlan.partitions.insert(imagePlan.partitions.begin(), make_partition_entry("Media", 0x40000000, 0x1000000, 4));
    const Image img = makeImage(ws, imagePlan, QStringLiteral("bootloader.PARTITION"));

    CaptureStderr();
    const PartitionTable table = read_partition_table(img.path.toStdString());
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_TRUE(table.ok()) << table.message;
    ASSERT_EQ(table.entries.size(), 4u);
    EXPECT_EQ(partition_name(table.entries[1]), "system");
    ASSERT_NE(table.find("media"), nullptr); // letter case ignored
    EXPECT_EQ(table.find("media")->size, 0x40000000u);
    EXPECT_TRUE(is_last_partition(*table.find("DATA")));
    EXPECT_EQ(table.find("misc"), nullptr);
    EXPECT_TRUE(asc_setting_is_open());
    // The same settings object is still current, so the one-call reader neither replaced nor
    // closed it.
    EXPECT_EQ(current_asc_setting(), open);
    close_asc_setting();
}

TEST(PartitionTable, EachFailureHasItsCodeAndLine)
{
    TempWorkspace ws(false);
    BootImagePlan noPointer = threeRowPlan();
    // A pointer of 0 means the image has no table, which is reported as BL_E_NO_TABLE rather than
    // as a read error.
    noPointer.settings_pointer = 0;
    // The lengths in the cases below are worked from this image. 514 bytes cut the 4-byte pointer
    // at 512 short. 0x400 + 40 ends the file inside the block. 0x800 + 2 * 40 + 10 ends it 10
    // bytes into entry 2, since entries are 40 bytes apart, and so the message names [2].
    const QByteArray good = bootImageBytes(threeRowPlan());
    const struct
    {
        const char *what;
        QByteArray bytes; // empty: no file at all
        BootloaderResult result;
        const char *message;
    } cases[] = {
        {"missing file", QByteArray(), BL_E_OPEN,
         "read_asc_setting: open bootloader.PARTITION failed [No such file or directory] \n"},
        {"shorter than the pointer", good.left(514), BL_E_POINTER, "read asc_addr failed [unexpected end of file]\n"},
        {"pointer 0", bootImageBytes(noPointer), BL_E_NO_TABLE, "bootloader.PARTITION not have partition table! \n"},
        {"block cut short", good.left(0x400 + 40), BL_E_SETTINGS, "read asc_setting failed [unexpected end of file]\n"},
        {"table cut short", good.left(0x800 + 2 * 40 + 10), BL_E_READ,
         "[2]read partitions failed [unexpected end of file]\n"},
    };
    const QString path = ws.file(QStringLiteral("bootloader.PARTITION"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(writeFile(path, c.bytes));
        }
        CaptureStderr();
        const PartitionTable table = read_partition_table(path.toStdString());
        // Unlike the C-style calls, this reader prints nothing; the same line goes into
        // table.message instead.
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(table.result, c.result);
        EXPECT_EQ(table.message, c.message);
        // On any failure no partial table is returned.
        EXPECT_TRUE(table.entries.empty());
    }
}

// Every failure: status -1, its line on the error stream, the file closed.
TEST(AscSetting, FailuresReportOnTheErrorStreamAndCloseTheFile)
{
    TempWorkspace ws(false);
    const QByteArray good = bootImageBytes(threeRowPlan());
    struct Case
    {
        const char *what;
        QByteArray bytes; // empty: no file at all
        const char *expected;
    };
    QByteArray blockCut = good.left(0x400 + 40);
    // The expected text names u-boot.bin although the file here is case.bin.
    const Case cases[] = {
        {"missing file", QByteArray(), "read_asc_setting: open u-boot.bin failed [No such file or directory] \n"},
        {"shorter than the pointer", good.left(514), "read asc_addr failed [unexpected end of file]\n"},
        {"block cut short", blockCut, "read asc_setting failed [unexpected end of file]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = ws.file(QStringLiteral("case.bin"));
        QFile::remove(path);
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(writeFile(path, c.bytes));
        }
        uint32_t chip = 0;
        CaptureStderr();
        EXPECT_EQ(read_asc_setting(path.toLocal8Bit().constData(), &chip, nullptr, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(GetCapturedStderr(), c.expected);
        // Each failing read closes the file again, so no later call finds it still open.
        EXPECT_FALSE(asc_setting_is_open());
    }
}

TEST(AscSetting, ATableCutShortFailsAtItsEntryAndIsNeverGrownByAWrite)
{
    TempWorkspace ws(false);
    const QByteArray good = bootImageBytes(threeRowPlan());
    const QString path = ws.file(QStringLiteral("cut.bin"));
    // The file ends in the middle of entry 2.
    const QByteArray cut = good.left(0x800 + 2 * 40 + 10);
    ASSERT_TRUE(writeFile(path, cut));

    // The block is whole, so opening succeeds; only the table is cut short.
    ASSERT_EQ(read_asc_setting(path.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    PartitionEntry entries[kMaxPartitions] = {};
    CaptureStderr();
    EXPECT_EQ(read_partitions(entries, kPartitionEntrySize), -1);
    EXPECT_EQ(GetCapturedStderr(), "[2]read partitions failed [unexpected end of file]\n");

    const std::vector<PartitionEntry> table = threeRowTable();
    CaptureStderr();
    // A write that would run past the end of the file is refused and reported as "No space left on
    // device", and the length check below shows the file did not grow.
    EXPECT_EQ(write_partitions(table.data(), kPartitionEntrySize), -1);
    EXPECT_EQ(GetCapturedStderr(), "[2]write partitions failed [No space left on device]\n");
    close_asc_setting();
    EXPECT_EQ(readFile(path).size(), cut.size());

    // Without an open file both refuse.
    CaptureStderr();
    EXPECT_EQ(read_partitions(entries, kPartitionEntrySize), -1);
    EXPECT_EQ(write_partitions(entries, kPartitionEntrySize), -1);
    EXPECT_EQ(read_ddr_set(entries, 16), -1);
    GetCapturedStderr();
}

TEST(AscSetting, DdrSettingsAreWrittenInPlaceWithAParameterCopy)
{
    TempWorkspace ws(false);
    BootImagePlan imagePlan = threeRowPlan();
    // The 216 bytes of 0x11 go to 0x600, between the block and the table.
    imagePlan.ddr_settings = std::vector<uint8_t>(216, 0x11);
    // The image sits below tmp/level1, so the workspace has the tmp folder where the parameter
    // copy is expected.
    const Image img = makeImage(ws, imagePlan, QStringLiteral("tmp/level1/DDR.USB"));

    ASSERT_EQ(read_asc_setting(img.path.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    uint8_t settings[216];
    ASSERT_EQ(read_ddr_set(settings, sizeof settings), 0);
    EXPECT_EQ(settings[0], 0x11);
    for (size_t i = 0; i < sizeof settings; ++i)
        settings[i] = uint8_t(i);
    ASSERT_EQ(write_ddr_set(settings, sizeof settings), 0);
    close_asc_setting();

    const QByteArray expected = QByteArray(reinterpret_cast<const char *>(settings), sizeof settings);
    const QByteArray after = readFile(img.path);
    // Only the 216 bytes at 0x600 change; everything before and after stays the same.
    EXPECT_EQ(after.mid(0x600, 216), expected);
    EXPECT_EQ(after.left(0x600), img.bytes.left(0x600));
    EXPECT_EQ(after.mid(0x600 + 216), img.bytes.mid(0x600 + 216));

    const QByteArray para = readFile(ws.file("tmp/usbDDrSet.para"));
    // The parameter copy is a 32-byte header followed by the same 216 settings bytes.
    EXPECT_EQ(para.left(32), QByteArray::fromHex("abcd123400010000e8ef0000ff000000") + QByteArray(16, '\0'));
    EXPECT_EQ(para.mid(32), expected);
}

TEST(AscSetting, DdrWriteFailures)
{
    TempWorkspace ws(false);
    BootImagePlan imagePlan = threeRowPlan();
    // With the table moved to 0x480, the image can end exactly at 0x600 + 216, right after the DDR
    // settings.
    imagePlan.partition_offset = 0x480;
    imagePlan.image_size = 0x600 + 216;
    const Image img = makeImage(ws, imagePlan);

    ASSERT_EQ(read_asc_setting(img.path.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // 220 bytes reach 4 bytes past the end of the image, so both the read and the write fail.
    uint8_t settings[220] = {};
    CaptureStderr();
    EXPECT_EQ(read_ddr_set(settings, sizeof settings), -1);
    EXPECT_EQ(write_ddr_set(settings, sizeof settings), -1); // would grow the image
    EXPECT_EQ(GetCapturedStderr(), "read ddr_set failed \nwrite ddr_set failed \n");

    // No ./tmp folder for the parameter copy: reported, but the write counts.
    std::fill(std::begin(settings), std::end(settings), 0);
    CaptureStderr();
    // 216 bytes fit exactly. A missing tmp folder for the copy is reported, but the in-place write
    // still returns 0.
    EXPECT_EQ(write_ddr_set(settings, 216), 0);
    EXPECT_EQ(GetCapturedStderr(), "create usbDdrSet.para failed.\n");
    close_asc_setting();
    EXPECT_EQ(readFile(img.path).mid(0x600), QByteArray(216, '\0'));
}

TEST(BootImageWriter, RefusesPlansThatDoNotFit)
{
    struct Case
    {
        const char *what;
        void (*change)(BootImagePlan &);
    };
    // Each change makes two regions overlap, shrinks the image below the table at 0x800, or asks
    // for more rows than the sixteen a table holds.
    const Case cases[] = {
        {"block over the pointer", [](BootImagePlan &s) { s.settings_pointer = 0x1e0; }},
        {"table over the block", [](BootImagePlan &s) { s.partition_offset = 0x420; }},
        {"DDR settings over the table", [](BootImagePlan &s) { s.ddr_offset = 0x7f0; }},
        {"image too small", [](BootImagePlan &s) { s.image_size = 0x700; }},
        {"seventeen partitions", [](BootImagePlan &s) { s.partitions.resize(17); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BootImagePlan imagePlan = threeRowPlan();
        c.change(imagePlan);
        EXPECT_TRUE(build_boot_image(imagePlan).empty());
    }
    // The unchanged plan builds an image of 0x2000 bytes.
    EXPECT_EQ(build_boot_image(threeRowPlan()).size(), 0x2000u);
}
