// The Keys page: the key table, keys.conf as the ticks and typed names make
// it, and the key image from the Setting menu.

#include "pagetesting.h"

#include "pipeline/keysconfigured.h"

#include <QAction>
#include <QDir>
#include <QTableWidget>

namespace {

// Each test starts on the Keys page with its tab_Key tab current, and TearDown clears the
// keys-configured flag so a configuration saved in one test does not carry into the next.
class KeysPage : public PageWindowTest
{
protected:
    void SetUp() override { showPage(ShowLevel::Keys, 0, QStringLiteral("tab_Key")); }
    void TearDown() override { setKeysConfigured(false); }
    QTableWidget *table() { return child<QTableWidget>(*window, QStringLiteral("tableWidget_Key")); }
    // Column 2 is the status column, which the first test shows is checkable but not editable, so
    // ticking goes through the check state.
    void tick(int row) { table()->item(row, 2)->setCheckState(Qt::Checked); }
    // The ModalAnswerer is created before the click so that every message box the save button
    // opens is answered and recorded, and the texts of those boxes are what the caller compares.
    QStringList save()
    {
        ModalAnswerer answerer;
        child<QPushButton>(*window, QStringLiteral("SetKeyscfgButton"))->click();
        return boxes(answerer);
    }
};

} // namespace

TEST_F(KeysPage, TableHoldsTheCatalogueAndSpareRows)
{
    // Rows 16 onward start with empty names, so the catalogue fills rows 0 to 15 and rows 16 to 25
    // are spare rows the user can type into.
    ASSERT_EQ(table()->rowCount(), 26);
    ASSERT_EQ(table()->columnCount(), 3);
    EXPECT_EQ(table()->horizontalHeaderItem(1)->text(), "File Name");
    EXPECT_EQ(table()->item(3, 0)->text(), "usid");
    EXPECT_EQ(table()->item(5, 1)->text(), "HDCP2_LIENCE");
    EXPECT_EQ(table()->item(4, 0)->toolTip(), "KeyLength= 4+N*308 (HDMI tx Hdcp1.4)");
    EXPECT_EQ(table()->item(15, 0)->text(), "prprivkeybox");
    EXPECT_EQ(table()->item(16, 0)->text(), QString());
    const QTableWidgetItem *status = table()->item(0, 2);
    EXPECT_TRUE(status->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(status->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(status->checkState(), Qt::Unchecked);
}

TEST_F(KeysPage, SavedConfigurationListsTheTickedNamesInTableOrder)
{
    ASSERT_TRUE(QDir().mkpath("tmp/level1"));
    // Row 5 is ticked before row 3, yet the file below lists usid first, so keys.conf follows row
    // order, not tick order.
    tick(5); // hdcp2
    tick(3); // usid
    EXPECT_EQ(save(), QStringList{"Info: Key configuration set!"});
    // Each name ends with its own newline, the last one included.
    EXPECT_EQ(readFile("tmp/level1/keys.conf"), "usid\nhdcp2\n");
    EXPECT_TRUE(keysConfigured());

    // A typed spare row and a renamed catalogue row.
    table()->item(20, 0)->setText("customer_key");
    tick(20);
    // Row 3 is still ticked from the first save, so the typed name replaces the catalogue name in
    // the file.
    table()->item(3, 0)->setText("usid_v2");
    // The last spare row counts like any other.
    table()->item(25, 0)->setText("last_key");
    tick(25);
    save();
    // The names appear in the order of rows 3, 5, 20 and 25.
    EXPECT_EQ(readFile("tmp/level1/keys.conf"), "usid_v2\nhdcp2\ncustomer_key\nlast_key\n");

    // The next key step of an unpack starts again from the catalogue.
    window->handleLoadKeyUI();
    // handleLoadKeyUI restores the catalogue names, clears the typed spare rows and unticks every
    // row.
    EXPECT_EQ(table()->item(3, 0)->text(), "usid");
    EXPECT_EQ(table()->item(20, 0)->text(), QString());
    EXPECT_EQ(table()->item(5, 2)->checkState(), Qt::Unchecked);
}

// No mkpath here, unlike the other save tests.
TEST_F(KeysPage, ConfigurationThatCannotBeWrittenIsNotReportedSaved)
{
    // tmp/level1 is missing: nothing can be written there.
    tick(0);
    const QStringList shown = save();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Error: Cannot write keys.conf")) << shown[0].toStdString();
    EXPECT_FALSE(keysConfigured());
}

TEST_F(KeysPage, NamesKeysConfCannotHoldAreRefusedAndNothingSaved)
{
    ASSERT_TRUE(QDir().mkpath("tmp/level1"));
    ASSERT_TRUE(writeFile("tmp/level1/keys.conf", "mac\n"));
    // One name has characters outside Latin-1 and the other has an embedded newline, which would
    // split it across two lines of keys.conf.
    for (const QString &name : {QStringLiteral("密钥"), QStringLiteral("two\nlines")}) {
        SCOPED_TRACE(name.toStdString());
        table()->item(20, 0)->setText(name);
        tick(20);
        const QStringList shown = save();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("Error: The key name \"" + name + "\" cannot be stored")) << shown[0].toStdString();
        // The file keeps its earlier contents, so the name is refused before anything is written.
        EXPECT_EQ(readFile("tmp/level1/keys.conf"), "mac\n");
        EXPECT_FALSE(keysConfigured());
    }
    // Latin-1 beyond ASCII is stored as its one byte.
    table()->item(20, 0)->setText(QStringLiteral("schlüssel"));
    EXPECT_EQ(save(), QStringList{"Info: Key configuration set!"});
    EXPECT_EQ(readFile("tmp/level1/keys.conf"), "schl\xfc" "ssel\n");
}

TEST_F(KeysPage, KeyImageIsPackedFromTheMenu)
{
    auto *pack = child<QAction>(*window, QStringLiteral("actionPack_Key"));
    ASSERT_TRUE(pack->isEnabled());
    {
        ModalAnswerer answerer;
        pack->trigger();
        // Packing is refused until keys.conf exists, even though the action is enabled.
        EXPECT_EQ(boxes(answerer), QStringList{"Error: keys.conf was not found. Please set the key configuration first!"});
    }
    // image.cfg uses CRLF line endings, one file entry per line.
    writeFile("tmp/level1/image.cfg", "[LIST_NORMAL]\r\nfile=\"DDR.USB\"  main_type=\"USB\"  sub_type=\"DDR\"\r\n"
                                      "file=\"boot.PARTITION\"  main_type=\"PARTITION\"  sub_type=\"boot\"\r\n");
    writeFile("tmp/level1/DDR.USB", "ddr");
    tick(0);
    save();
    const QString output = QDir::current().filePath("keys.img");
    // chooseFile answers the save dialog with the output path, so the success box comes second and
    // value(1) compares an empty string if it never appears.
    ModalAnswerer answerer({chooseFile(output)});
    pack->trigger();
    EXPECT_EQ(boxes(answerer).value(1), "Info: Pack " + output + " success!");
    EXPECT_TRUE(QFile::exists(output));
    // Packing writes imageKey.cfg next to image.cfg, and that file names keys.conf.
    EXPECT_TRUE(readFile("tmp/level1/imageKey.cfg").contains("keys.conf"));
}
