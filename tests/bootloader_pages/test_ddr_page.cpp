// DDR page: loading DDR.USB, showing an item, changing it by bit and by
// text, find, export and import.

#include "bootpagefixture.h"
#include "bootloader/ddrsettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace {

// Items of the 212/216-byte layouts used below.
constexpr int kDdrClk = 0;     // u32 at 0, decimal
constexpr int kPctlMcfg = 23;  // u32 at 72, hexadecimal
constexpr int kMr0 = 49;       // u16 at 150, hexadecimal
constexpr int kTrfc = 13;      // "t_rfc"

// Keeps only message-box texts, in the order shown, so file dialogs do not appear in the compared
// list.
QStringList texts(const ModalAnswerer &answers)
{
    QStringList out;
    for (const ModalAnswerer::Shown &s : answers.shown)
        if (s.className == QLatin1String("QMessageBox"))
            out << s.text;
    return out;
}

// Every test starts from a fresh workspace and window; writeDdr then provides the DDR.USB that
// handleLoadDDR reads.
class DdrPageTest : public BootPageTest
{
protected:
    // The window keeps the DDR page out of its tabs, disabled; enabled here so
    // that its buttons take clicks.
    void SetUp() override { window->findChild<QWidget *>(QStringLiteral("tab"))->setEnabled(true); }

    // A DDR image of chip and version whose settings are the sample's with
    // item kPctlMcfg at 0x10; returns its bytes.
    QByteArray writeDdr(uint32_t chip = 36, uint32_t version = 2)
    {
        // The chip and version override bootPlan's; for chip 36, item kPctlMcfg is stored as 0x10.
        // filler_seed 2 matches the DDR image of writeBootImages.
        BootImagePlan imagePlan = bootPlan();
        imagePlan.chip_type = chip;
        imagePlan.ddr_version = version;
        imagePlan.ddr_settings = sample_ddr_settings(chip, version);
        if (chip == 36)
            ddr_store_field(find_ddr_layout(chip, version)->fields[kPctlMcfg], imagePlan.ddr_settings.data(), 0x10);
        imagePlan.filler_seed = 2;
        const QByteArray bytes = bootImageBytes(imagePlan);
        EXPECT_TRUE(writeFile(kDdrUsb, bytes));
        return bytes;
    }

    QTreeView *tree() { return window->findChild<QTreeView *>(QStringLiteral("treeView_DDR")); }
    QLineEdit *valueEdit() { return window->findChild<QLineEdit *>(QStringLiteral("lineEdit_DDR_Value")); }
    QString label(const char *name) { return window->findChild<QLabel *>(QLatin1String(name))->text(); }
    QPushButton *bit(int i)
    {
        // The bit buttons are the tab's QPushButtons named "0" to "31", bit index = object name.
        return window->findChild<QWidget *>(QStringLiteral("tab"))->findChild<QPushButton *>(QString::number(i));
    }

    // Sets the current index and then calls the click handler directly, as a real click on the row
    // would.
    void select(int row)
    {
        const QModelIndex index = tree()->model()->index(row, 0);
        tree()->setCurrentIndex(index);
        window->HandleDDRTreeViewClicked(index);
    }

    void type(const QString &text)
    {
        valueEdit()->setText(text);
        // setText does not emit textEdited, so the signal is emitted by hand to run the page's
        // typing handler.
        Q_EMIT valueEdit()->textEdited(text);
    }

    int visibleBits()
    {
        int n = 0;
        for (int i = 0; i < 32; ++i)
            n += bit(i)->isVisibleTo(bit(i)->parentWidget()) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(DdrPageTest, LoadsTheItemsOfTheImageOnceEachTime)
{
    BootImagePlan imagePlan = bootPlan();
    imagePlan.ddr_settings = sample_ddr_settings(36, 2);
    imagePlan.ddr_settings[212] = 0x34, imagePlan.ddr_settings[213] = 0x12;
    ASSERT_TRUE(writeFile(kDdrUsb, bootImageBytes(imagePlan)));

    // Loading twice must still give 74 rows, one per item, not 148.
    window->handleLoadDDR();
    window->handleLoadDDR();
    ASSERT_EQ(tree()->model()->rowCount(), 74);
    EXPECT_EQ(tree()->model()->index(72, 0).data().toString(), QStringLiteral("dram_2t_mode"));
    select(72);
    // 0x1234 = 4660, shown in decimal for this item, with no bit buttons.
    EXPECT_EQ(valueEdit()->text(), QStringLiteral("4660")); // 0x1234, shown in decimal
    EXPECT_EQ(label("label_DDRValueShowType"), QStringLiteral("Dec"));
    EXPECT_EQ(visibleBits(), 0);
}

TEST_F(DdrPageTest, ABitButtonSetsItsBitAndRewritesTheBlock)
{
    const QByteArray before = writeDdr();
    window->handleLoadDDR();
    select(kPctlMcfg);
    EXPECT_EQ(label("label_DDRPropetyName"), QStringLiteral("pctl_mcfg"));
    EXPECT_EQ(label("label_DDRPropetyType"), QStringLiteral("unsigned int"));
    // 0x10 is shown as hexadecimal "10", and bit 4 is the set one.
    EXPECT_EQ(valueEdit()->text(), QStringLiteral("10"));
    EXPECT_EQ(label("label_DDRValueShowType"), QStringLiteral("Hex"));
    EXPECT_EQ(visibleBits(), 32);
    EXPECT_EQ(bit(4)->text(), QStringLiteral("1"));

    ModalAnswerer answers;
    // Setting bit 3 gives 0x18; the block is rewritten with no message, and only byte 0x600 + 72
    // differs. The para file holds the 216-byte block after its 32-byte header.
    bit(3)->click();
    EXPECT_TRUE(texts(answers).isEmpty());
    EXPECT_EQ(valueEdit()->text(), QStringLiteral("18"));
    const QByteArray after = readFile(kDdrUsb);
    EXPECT_EQ(differingBytes(before, after), std::vector<qsizetype>{kDdrAt + 72});
    EXPECT_EQ(leAt(after, kDdrAt + 72, 4), 0x18u);
    EXPECT_EQ(readFile(QStringLiteral("tmp/usbDDrSet.para")).mid(32), after.mid(kDdrAt, 216));

    // A 16-bit item shows 16 buttons; typing hexadecimal sets them.
    select(kMr0);
    EXPECT_EQ(visibleBits(), 16);
    // 0xA5 is 1010 0101: bits 0 and 7 are set and bit 1 is clear; typing writes the value at once
    // as two bytes at offset 150.
    type(QStringLiteral("A5"));
    EXPECT_EQ(bit(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(bit(1)->text(), QStringLiteral("0"));
    EXPECT_EQ(bit(7)->text(), QStringLiteral("1"));
    EXPECT_EQ(leAt(readFile(kDdrUsb), kDdrAt + 150, 2), 0xA5u);
}

TEST_F(DdrPageTest, ADecimalItemReadsTypedTextAsDecimal)
{
    writeDdr();
    window->handleLoadDDR();
    select(kDdrClk);
    EXPECT_EQ(label("label_DDRValueShowType"), QStringLiteral("Dec"));
    type(QStringLiteral("800"));
    EXPECT_EQ(leAt(readFile(kDdrUsb), kDdrAt, 4), 800u);
    const QByteArray written = readFile(kDdrUsb);

    // Text that is not a value of the field is refused with a message naming
    // the item and nothing is written; the largest value that fits is taken.
    ModalAnswerer answers;
    // "1F" is not decimal and 4294967296 is 2^32, one more than the u32 holds; each gives a
    // message. Empty text gives no message, and none of the three writes.
    type(QStringLiteral("1F"));
    type(QStringLiteral("4294967296"));
    type(QString());
    EXPECT_EQ(texts(answers),
              QStringList({QStringLiteral("1F is not a decimal value of ddr_clk (at most 4294967295): nothing was written."),
                           QStringLiteral("4294967296 is not a decimal value of ddr_clk (at most 4294967295): nothing was written.")}));
    EXPECT_EQ(readFile(kDdrUsb), written);
    type(QStringLiteral("4294967295"));
    EXPECT_EQ(leAt(readFile(kDdrUsb), kDdrAt, 4), 4294967295u);

    // The field itself takes only decimal digits for this item, hexadecimal
    // ones for a hexadecimal item.
    int pos = 0;
    QString text = QStringLiteral("1F");
    // The edit's validator follows the selected item: "1F" is invalid for the decimal ddr_clk and
    // acceptable once the hexadecimal pctl_mcfg is selected.
    EXPECT_EQ(valueEdit()->validator()->validate(text, pos), QValidator::Invalid);
    select(kPctlMcfg);
    EXPECT_EQ(valueEdit()->validator()->validate(text, pos), QValidator::Acceptable);
}

TEST_F(DdrPageTest, Chip34IsShownButNeverWritten)
{
    const QByteArray before = writeDdr(34, 1);
    window->handleLoadDDR();
    ASSERT_EQ(tree()->model()->rowCount(), 48);
    select(1); // ddr_type, hexadecimal
    ModalAnswerer answers;
    // For chip 34 a bit click gives two messages in order, and DDR.USB stays byte for byte as
    // written.
    bit(0)->click();
    EXPECT_EQ(texts(answers),
              (QStringList{"DDR Version or chip type is wrong!", "Modify DDR setting failed!"}));
    EXPECT_EQ(readFile(kDdrUsb), before);
}

TEST_F(DdrPageTest, FindSelectsTheFirstMatchIgnoringCase)
{
    writeDdr();
    window->handleLoadDDR();
    auto *find = window->findChild<QLineEdit *>(QStringLiteral("lineEdit_FindDDR"));
    // "T_RF" matches "t_rfc" ignoring case, and that row becomes current with its labels shown.
    find->setText(QStringLiteral("T_RF"));
    window->handleDDRFindBtn();
    EXPECT_EQ(tree()->currentIndex().row(), kTrfc);
    EXPECT_EQ(label("label_DDRPropetyName"), QStringLiteral("t_rfc"));

    find->setText(QStringLiteral("no such item"));
    ModalAnswerer answers;
    window->handleDDRFindBtn();
    EXPECT_EQ(texts(answers), QStringList{"Not found!"});
}

TEST_F(DdrPageTest, ExportNeverReplacesAFileAndImportRestoresTheBytes)
{
    const QByteArray original = writeDdr();
    window->handleLoadDDR();
    const QString taken = ws.file(QStringLiteral("taken.xml"));
    ASSERT_TRUE(writeFile(taken, "mine"));
    {
        // Exporting over an existing file fails with a message naming it, and the file keeps its
        // contents.
        ModalAnswerer answers({chooseFile(taken)});
        window->handleDDRExport_Btn();
        EXPECT_EQ(texts(answers), QStringList{QStringLiteral("save %1 failed!").arg(taken)});
        EXPECT_EQ(readFile(taken), QByteArray("mine"));
    }
    const QString exported = ws.file(QStringLiteral("ddr.xml"));
    {
        ModalAnswerer answers({chooseFile(exported)});
        window->handleDDRExport_Btn();
        EXPECT_EQ(texts(answers), QStringList{QStringLiteral("Export to %1 success!").arg(exported)});
    }
    select(kPctlMcfg);
    // Changing bit 0 makes the image differ, so the import below must really restore it.
    bit(0)->click();
    ASSERT_NE(readFile(kDdrUsb), original);
    {
        ModalAnswerer answers({chooseFile(exported)});
        window->handleDDRImport_Btn();
        EXPECT_EQ(texts(answers), QStringList{"Import DDR setting success!"});
    }
    // After import the image equals the original, and the item shows "10" again.
    EXPECT_EQ(readFile(kDdrUsb), original);
    select(kPctlMcfg);
    EXPECT_EQ(valueEdit()->text(), QStringLiteral("10"));
}

TEST_F(DdrPageTest, ImportOfAnotherTypeOfFileWritesNothing)
{
    writeDdr();
    window->handleLoadDDR();
    const QString exported = ws.file(QStringLiteral("ddr.xml"));
    {
        ModalAnswerer answers({chooseFile(exported)});
        window->handleDDRExport_Btn();
    }
    QByteArray xml = readFile(exported);
    ASSERT_TRUE(xml.contains("<Name>ddr_type</Name>"));
    // Renaming ddr_size makes the file's item names differ from the loaded list.
    ASSERT_TRUE(writeFile(exported, xml.replace("<Name>ddr_size</Name>", "<Name>ddr_capacity</Name>")));
    select(kPctlMcfg);
    bit(0)->click();
    const QByteArray changed = readFile(kDdrUsb);

    ModalAnswerer answers({chooseFile(exported)});
    window->handleDDRImport_Btn();
    // The import is refused with a message naming the file, and the image keeps the bit changed
    // above.
    EXPECT_EQ(texts(answers), QStringList{QStringLiteral("%1 is not the version1 type file!").arg(exported)});
    EXPECT_EQ(readFile(kDdrUsb), changed);
}

TEST_F(DdrPageTest, ExportWithNoItemsAndLoadFailures)
{
    ModalAnswerer answers;
    // The messages are gathered across three failures: an export with no items loaded, a load with
    // no DDR.USB, and a load whose descriptor has been removed.
    window->handleDDRExport_Btn();
    CapturedStream errors(CapturedStream::Stderr);
    window->handleLoadDDR(); // no DDR.USB at all
    writeDdr();
    ASSERT_TRUE(QFile::remove(QStringLiteral("res/DDR/Version1_2.xml")));
    window->handleLoadDDR();
    // take() collects and discards what the loads printed to stderr.
    errors.take();
    EXPECT_EQ(texts(answers), (QStringList{"there is no ddr parameter", "Open DDR failed!",
                                           "Unable to find ./res/DDR/Version1_2.xml!"}));
    EXPECT_EQ(tree()->model()->rowCount(), 0);
}
