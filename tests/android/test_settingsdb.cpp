// The settings databases and the settings archive: values that would break a
// statement built from text, the partition records through both bootloader
// images, and archives that cannot serve an import.

#include "android/buildprop.h"
#include "android/settingsarchive.h"
#include "android/settingsdb.h"
#include "androidtestsupport.h"
#include "bootloader/bootimagewriter.h"
#include "core/archivehelper.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <cstring>

#include <sqlite3.h>

namespace {

PartitionEntry entry(const char *name, uint64_t size, uint64_t offset, uint32_t flags)
{
    PartitionEntry e{};
    std::strncpy(e.name, name, sizeof(e.name));
    e.size = size;
    e.offset = offset;
    e.mask_flags = flags;
    return e;
}

std::vector<PartitionEntry> sampleTable()
{
    return {entry("logo", 0x2000000, 0x2400000, 1), entry("recovery", 0x2000000, 0x4c00000, 1),
            entry("system", 0x40000000, 0x7400000, 2), entry("data", kLastPartitionSize, 0x47400000, 4)};
}

bool writeImages(const std::vector<PartitionEntry> &table)
{
    QDir().mkpath(QStringLiteral("tmp/level1"));
    BootImagePlan plan;
    plan.partitions = table;
    if (write_boot_image("tmp/level1/bootloader.PARTITION", plan) != BL_OK)
        return false;
    plan.filler_seed = 2;
    return write_boot_image("tmp/level1/DDR.USB", plan) == BL_OK;
}

std::vector<std::string> namesIn(const char *path)
{
    std::vector<std::string> names;
    for (const PartitionEntry &e : read_partition_table(path).entries)
        names.push_back(partition_name(e) + ":" + std::to_string(e.size));
    return names;
}

// Rows of name/value the way another writer may have left them.
void writeSystemRows(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

TEST(SettingsDatabases, TextValuesRoundTripAsTheyStand)
{
    TempWorkspace ws;
    const QByteArray texts[] = {"Joe's \"Box\"", "盒子 ü", "", "'); drop table system; --"};
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const ProductInfo info{text, text + "m", ""};
        ASSERT_EQ(writeProductInfoDb(info, ws.file("p.db")), 0);
        ProductInfo back;
        ASSERT_EQ(readProductInfoDb(back, ws.file("p.db")), 0);
        EXPECT_EQ(back.product, info.product);
        EXPECT_EQ(back.model, info.model);
        EXPECT_EQ(back.vendor, QByteArray());

        DefaultSettings s;
        s.screenOffTimeout = 600000;
        s.screenBrightness = 102;
        s.fontSize = 2;
        s.timeFormat = QStringLiteral("24");
        s.timeZone = QStringLiteral("Europe/Berlin");
        s.language = QString::fromUtf8(text);
        s.defaultInputMethod = QStringLiteral("com.a/.Ime");
        s.homePage = QString::fromUtf8("http://x/?q=" + text);
        s.bookmarks = {BookMark{text, "http://a/'b"}, BookMark{"", ""}, BookMark{"中文", "http://c/"}};
        ASSERT_EQ(writeDefaultSettingDb(s, ws.file("d.db")), 0);
        DefaultSettings r;
        ASSERT_EQ(readDefaultSettingDb(r, ws.file("d.db")), 0);
        EXPECT_EQ(r.screenOffTimeout, 600000);
        EXPECT_EQ(r.screenBrightness, 102);
        EXPECT_EQ(r.fontSize, 2);
        EXPECT_EQ(r.timeFormat, s.timeFormat);
        EXPECT_EQ(r.timeZone, s.timeZone);
        EXPECT_EQ(r.language, s.language);
        EXPECT_EQ(r.defaultInputMethod, s.defaultInputMethod);
        EXPECT_EQ(r.homePage, s.homePage);
        ASSERT_EQ(r.bookmarks.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.bookmarks[i].title, s.bookmarks[i].title);
            EXPECT_EQ(r.bookmarks[i].url, s.bookmarks[i].url);
        }
    }
}

TEST(SettingsDatabases, ReadersTakeRowsByNameAndRefuseWhatCannotServe)
{
    TempWorkspace ws;
    // A system table missing a row (as a broken insert left it): the rows after
    // it keep their own values instead of moving up one place.
    const QString d = ws.file("d.db");
    writeSystemRows(d, "create table system(ID integer primary key autoincrement,name nvarchar(32),value nvarchar(256));"
                       "insert into system values (NULL,'ScreenOffTimeout','60000');"
                       "insert into system values (NULL,'ScreenBrightness',' 0102 ');"
                       "insert into system values (NULL,'TimeZone','Asia/Tokyo');"
                       "insert into system values (NULL,'HomePage','http://h/');"
                       "create table bookmarks(ID integer primary key autoincrement,name nvarchar(256),url nvarchar(256));");
    DefaultSettings s;
    s.bookmarks = {BookMark{"old", "http://old/"}};
    // An empty bookmark table is an empty list, not a failure.
    EXPECT_EQ(readDefaultSettingDb(s, d), 0);
    EXPECT_TRUE(s.bookmarks.isEmpty());
    EXPECT_EQ(s.screenOffTimeout, 60000);
    EXPECT_EQ(s.screenBrightness, 102) << "decimal with a leading zero, blanks around";
    EXPECT_EQ(s.timeZone, QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(s.homePage, QStringLiteral("http://h/"));
    EXPECT_EQ(s.language, QString());
    EXPECT_EQ(s.fontSize, -1) << "no FontSize row: no size, not the first one";

    // Imported into a system whose font scale is 130%: a database without a
    // FontSize row, or with -1 (a scale the export could not read), leaves
    // the scale as it is; one the list does not offer refuses the group; an
    // offered one is written, the boundaries included.
    writeBuildProp("ro.build.version.release=4.4.2\n");
    const QString fractions = QStringLiteral("tmp/level2/apk/SettingsProvider/res/values/fractions.xml");
    const QByteArray scale130 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n"
                                "    <fraction name=\"def_font_scale\">130%</fraction>\n</resources>\n";
    const struct
    {
        const char *row; // the FontSize row, nullptr for none
        const char *scale;
        ImportOutcome outcome;
    } imports[] = {{nullptr, "130%", ImportOutcome::Written}, {"-1", "130%", ImportOutcome::Written},
                   {"4", "130%", ImportOutcome::Refused},     {"0", "85%", ImportOutcome::Written},
                   {"2", "115%", ImportOutcome::Written},     {" 01", "100%", ImportOutcome::Written}};
    ASSERT_TRUE(makeSettingFolder());
    for (const auto &c : imports) {
        SCOPED_TRACE(c.row ? c.row : "no row");
        ASSERT_TRUE(writeFile(fractions, scale130));
        QFile::remove(settingDbPath(SettingDefault));
        QByteArray sql = "create table system(ID integer primary key autoincrement,name nvarchar(32),value nvarchar(256));"
                         "insert into system values (NULL,'ScreenOffTimeout','60000');"
                         "create table bookmarks(ID integer primary key autoincrement,name nvarchar(256),url nvarchar(256));"
                         "insert into bookmarks values (NULL,'a','http://a/');";
        if (c.row)
            sql += "insert into system values (NULL,'FontSize','" + QByteArray(c.row) + "');";
        writeSystemRows(settingDbPath(SettingDefault), sql.constData());
        DefaultSettings imported;
        testing::internal::CaptureStdout();
        // The fixture holds only the font scale file: the other settings'
        // writes may fail; only the refusal is the font size's own.
        const ImportOutcome outcome = importDefaultSettingDb(imported).outcome;
        EXPECT_EQ(outcome == ImportOutcome::Refused, c.outcome == ImportOutcome::Refused);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(readFile(fractions).contains("<fraction name=\"def_font_scale\">" + QByteArray(c.scale) + "</fraction>"))
            << readFile(fractions).toStdString();
    }

    ProductInfo info;
    EXPECT_EQ(readProductInfoDb(info, ws.file("missing.db")), -1);
    EXPECT_TRUE(runLogText().contains(QStringLiteral("is not found!")));
    writeSystemRows(ws.file("empty.db"), "create table system(ID integer primary key,name text,value text);");
    EXPECT_EQ(readProductInfoDb(info, ws.file("empty.db")), -1);
    PartitionRecords records{};
    EXPECT_EQ(readPartitionDb(records, ws.file("empty.db")), -1);

    // An existing file is replaced, not added to.
    ASSERT_EQ(writeProductInfoDb({"a", "b", "c"}, ws.file("empty.db")), 0);
    ASSERT_EQ(readProductInfoDb(info, ws.file("empty.db")), 0);
    EXPECT_EQ(info.product, QByteArray("a"));
}

TEST(SettingsArchive, PartitionsGoIntoBothImagesEvenWhenOneWriteFails)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeImages(sampleTable()));
    ASSERT_TRUE(makeSettingFolder());
    ASSERT_EQ(exportPartitionDb(), PartitionExport::Done);
    PartitionRecords records{};
    ASSERT_EQ(readPartitionDb(records, settingDbPath(SettingPartition)), 0);
    EXPECT_EQ(partition_name(records[2]), "system");
    EXPECT_EQ(records[2].offset, 0x7400000u);
    EXPECT_EQ(records[3].size, kLastPartitionSize);
    EXPECT_EQ(records[4].size, 0u); // beyond the table: zero

    // A name that fills all 16 bytes, no room for an end mark, comes back whole.
    PartitionRecords full{};
    std::memcpy(full[0].name, "0123456789abcdef", sizeof full[0].name);
    full[0].mask_flags = 0xffffffffu;
    ASSERT_EQ(writePartitionDb(full, ws.file("full.db")), 0);
    PartitionRecords back{};
    ASSERT_EQ(readPartitionDb(back, ws.file("full.db")), 0);
    EXPECT_EQ(partition_name(back[0]), "0123456789abcdef");
    EXPECT_EQ(back[0].mask_flags, 0xffffffffu);

    // A partition-only archive holds one database under its own name.
    const QString archive = ws.file("part.zip");
    QString error;
    ASSERT_TRUE(createSettingArchive(archive, SettingPartition, &error)) << error.toStdString();
    const ArchiveResult listing = extractArchive(archive, ws.file("look"));
    EXPECT_EQ(listing.extracted, QStringList{QStringLiteral("PartitionSetting.db")});

    // Another package with other sizes takes the table; DDR.USB is cut short so
    // its write fails, and the bootloader image still gets the table.
    std::vector<PartitionEntry> other = sampleTable();
    other[2].size = 0x20000000;
    ASSERT_TRUE(writeImages(other));
    QFile::resize(QStringLiteral("tmp/level1/DDR.USB"), 0x810);
    ASSERT_EQ(extractSettingArchive(archive, &error), int(SettingPartition)) << error.toStdString();
    const PartitionImport r = importPartitionDb();
    EXPECT_TRUE(r.read && r.opened && r.step1);
    EXPECT_FALSE(r.step2);
    EXPECT_EQ(namesIn("tmp/level1/bootloader.PARTITION")[2], "system:" + std::to_string(0x40000000));

    // Without a bootloader image nothing is written and the open is reported.
    QFile::remove(QStringLiteral("tmp/level1/bootloader.PARTITION"));
    EXPECT_EQ(exportPartitionDb(), PartitionExport::CannotOpen);
    const PartitionImport none = importPartitionDb();
    EXPECT_TRUE(none.read);
    EXPECT_FALSE(none.opened);
}

TEST(SettingsArchive, ArchivesThatCannotServeAreReportedAtOnce)
{
    TempWorkspace ws;
    ASSERT_TRUE(makeSettingFolder());
    // A database an earlier run left behind never passes for the archive's.
    ASSERT_EQ(writeProductInfoDb({"old", "old", "old"}, settingDbPath(SettingProduct)), 0);
    ASSERT_TRUE(writeFile(ws.file("notes.txt"), "hello"));
    ASSERT_TRUE(createZip(ws.file("foreign.zip"), {ws.file("notes.txt")}).ok);
    ASSERT_TRUE(writeFile(ws.file("broken.zip"), "PK\x03\x04 not really"));

    for (const char *name : {"foreign.zip", "broken.zip", "absent.zip"}) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_EQ(extractSettingArchive(ws.file(QLatin1String(name)), &error), 0);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(settingDbPath(SettingProduct)));
    }
    QString error;
    EXPECT_FALSE(createSettingArchive(ws.file("x.zip"), SettingDefault, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("DefaultSetting.db")));
}

TEST(SettingsArchiveImport, ABadValueRefusesItsGroupBeforeAnythingIsWritten)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeImages(sampleTable()));
    ASSERT_TRUE(makeSettingFolder());
    ASSERT_EQ(exportPartitionDb(), PartitionExport::Done);
    const QByteArray bootloader = readFile(QStringLiteral("tmp/level1/bootloader.PARTITION"));
    const QByteArray ddr = readFile(QStringLiteral("tmp/level1/DDR.USB"));
    const QString partitionDb = settingDbPath(SettingPartition);
    struct Case
    {
        const char *sql;
        const char *named;
    };
    const Case partitionCases[] = {
        {"update Partition2 set value='abc' where name='Size'", "Partition2: Size='abc'"},
        {"update Partition1 set value='-1' where name='Offset'", "Partition1: Offset='-1'"},
        {"update Partition0 set value='4294967296' where name='Flag'", "Partition0: Flag='4294967296'"},
        {"update Partition1 set value='a-very-long-partition-name' where name='Name'", "Partition1: Name="},
        {"update Partition0 set value=char(108,10,111) where name='Name'", "Partition0: Name='l\\x0ao'"},
    };
    for (const Case &c : partitionCases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(exportPartitionDb(), PartitionExport::Done);
        writeSystemRows(partitionDb, c.sql);
        const PartitionImport r = importPartitionDb();
        EXPECT_TRUE(r.refused.startsWith(QLatin1String(c.named))) << r.refused.toStdString();
        EXPECT_FALSE(r.step1 || r.step2);
        EXPECT_EQ(readFile(QStringLiteral("tmp/level1/bootloader.PARTITION")), bootloader);
        EXPECT_EQ(readFile(QStringLiteral("tmp/level1/DDR.USB")), ddr);
    }

    // Product information: a line break refuses the group; build.prop stays.
    writeBuildProp("ro.product.model=Old\nro.product.name=old\nro.product.manufacturer=Maker\n");
    const QByteArray prop = readFile(buildPropPath());
    ProductInfo info;
    ASSERT_EQ(writeProductInfoDb({"new", "Model\nro.secure=0", "V"}, settingDbPath(SettingProduct)), 0);
    GroupImport g = importProductInfoDb(info);
    EXPECT_EQ(g.outcome, ImportOutcome::Refused);
    EXPECT_TRUE(g.message.contains(QLatin1String("Model='Model\\x0aro.secure=0'"))) << g.message.toStdString();
    EXPECT_EQ(readFile(buildPropPath()), prop);
    // Nothing at all to write is said, and changes nothing.
    ASSERT_EQ(writeProductInfoDb({"", "", ""}, settingDbPath(SettingProduct)), 0);
    EXPECT_EQ(importProductInfoDb(info).outcome, ImportOutcome::NothingToWrite);
    EXPECT_EQ(readFile(buildPropPath()), prop);
    // Without build.prop the import fails instead of passing for done.
    ASSERT_EQ(writeProductInfoDb({"p", "m", "v"}, settingDbPath(SettingProduct)), 0);
    QFile::remove(buildPropPath());
    EXPECT_EQ(importProductInfoDb(info).outcome, ImportOutcome::Failed);

    // Default settings: each bad value is named; nothing is written (there is
    // no decoded system here, so any write would have failed instead).
    const Case defaultCases[] = {
        {"update system set value='abc' where name='FontSize'", "FontSize='abc'"},
        {"update system set value='300' where name='ScreenBrightness'", "ScreenBrightness='300'"},
        {"update system set value='-5' where name='ScreenOffTimeout'", "ScreenOffTimeout='-5'"},
        {"update system set value='13' where name='TimeFormat'", "TimeFormat='13'"},
        {"update system set value=char(65,13) where name='TimeZone'", "TimeZone='A\\x0d'"},
        {"update bookmarks set url='http://a/'||char(10) where ID=1", "bookmark 1"},
    };
    DefaultSettings s;
    s.screenOffTimeout = 60000;
    s.screenBrightness = 100;
    s.fontSize = 1;
    s.timeFormat = QStringLiteral("24");
    s.timeZone = QStringLiteral("Europe/Berlin");
    s.bookmarks = {BookMark{"a", "http://a/"}};
    for (const Case &c : defaultCases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(writeDefaultSettingDb(s, settingDbPath(SettingDefault)), 0);
        writeSystemRows(settingDbPath(SettingDefault), c.sql);
        DefaultSettings back;
        g = importDefaultSettingDb(back);
        EXPECT_EQ(g.outcome, ImportOutcome::Refused);
        EXPECT_TRUE(g.message.startsWith(QLatin1String(c.named))) << g.message.toStdString();
    }
}
