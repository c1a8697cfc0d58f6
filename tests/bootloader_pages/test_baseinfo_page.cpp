// Base Info page: the partition table loaded from bootloader.PARTITION, the
// edit rule, Modify writing both images, and the derived sizes.

#include "bootpagefixture.h"
#include "pages/page_baseinfo.h"

#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The table is found by its object name, spelled as the page spells it; findChild gives null if
// there is no such widget.
QTableView *partitionView(Wrightbench &w) { return w.findChild<QTableView *>(QStringLiteral("tableView_Partion")); }

// Collects the display text of column c, row by row, from the table's current model.
QStringList column(Wrightbench &w, int c)
{
    QStringList out;
    QAbstractItemModel *m = partitionView(w)->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}

// Puts text into column 2 (partition size) through the model, as an edit would; nothing reaches
// the images until Modify.
void setSize(Wrightbench &w, int row, const QString &text)
{
    QAbstractItemModel *m = partitionView(w)->model();
    m->setData(m->index(row, 2), text);
}

// Handler for ModalAnswerer that clicks the given button; it expects the shown widget to be a
// QMessageBox.
ModalAnswerer::Handler answer(QMessageBox::StandardButton button)
{
    return [button](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(button)->click(); };
}

} // namespace

TEST_F(BootPageTest, LoadShowsTheTableImageSizesAndColours)
{
    // Both images get the fixture's three-row table: system 0x20000000, cache 0x10000000, and data
    // as the last row.
    writeBootImages();
    // A sparse 0x1F400000-byte system image; the lower-case suffix of the
    // cache image does not count.
    makeSparseFile(QStringLiteral("tmp/level1/system.PARTITION"), 0x1F400000);
    // Only the system row gets an image size (0x1f400000, the sparse file's length), because the
    // cache file's lower-case ".partition" is not matched.
    makeSparseFile(QStringLiteral("tmp/level1/cache.partition"), 0x1000);

    window->handleLoadPartion();

    QAbstractItemModel *m = partitionView(*window)->model();
    ASSERT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("image size(Hex)"));
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("partition size(Hex)"));
    EXPECT_EQ(column(*window, 0), (QStringList{"system", "cache", "data"}));
    EXPECT_EQ(column(*window, 1), (QStringList{"1f400000", "", ""}));
    EXPECT_EQ(column(*window, 2), (QStringList{"20000000", "10000000", ""}));
    // Background colours: the name cell red, a size cell grey, and the empty image-size cell of
    // the last row yellow.
    EXPECT_EQ(m->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(240, 148, 148));
    EXPECT_EQ(m->index(1, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(230, 230, 230));
    EXPECT_EQ(m->index(2, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(240, 240, 0));

    const PartitionSizes &sizes = window->partitionSizes();
    // 0x20000000 bytes / 0x100000 = 512 MB. The data row exists but is last and shows no size, so
    // its derived size and the line edit are 0.
    EXPECT_EQ(sizes.systemSizeMB, 512);
    EXPECT_TRUE(sizes.hasDataPartition);
    EXPECT_FALSE(sizes.hasMediaPartition);
    EXPECT_EQ(sizes.dataSizeGB, 0.0f);
    EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_DataPartitionSize"))->text(), QStringLiteral("0"));

    // Loading again gives the same rows, not a doubled table.
    window->handleLoadPartion();
    // A second load must replace the model's rows; three rows, not six.
    EXPECT_EQ(m->rowCount(), 3);
}

// Only a partition size may be typed in, and never the last partition's.
TEST_F(BootPageTest, OnlySizesOtherThanTheLastAreEditable)
{
    writeBootImages();
    window->handleLoadPartion();
    QTableView *view = partitionView(*window);
    QAbstractItemModel *m = view->model();
    const struct
    {
        int row, column;
        bool editable;
    } cases[] = {{0, 2, true}, {1, 2, true}, {2, 2, false}, {0, 0, false}, {1, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        // Clicking a cell decides the view's edit triggers: only the size column of a row other
        // than the last gets DoubleClicked, and the item flags must agree.
        window->handleTableViewPartion(m->index(c.row, c.column));
        EXPECT_EQ(view->editTriggers() == QAbstractItemView::DoubleClicked, c.editable);
        EXPECT_EQ(bool(m->flags(m->index(c.row, c.column)) & Qt::ItemIsEditable), c.editable);
    }
}

TEST_F(BootPageTest, ModifyWritesTheNewSizeIntoBothImages)
{
    const auto [boot, ddr] = writeBootImages();
    window->handleLoadPartion();
    // The size is given with an "0x" prefix; Modify accepts it, and exactly one message follows.
    setSize(*window, 0, QStringLiteral("0x10000000"));
    ModalAnswerer answers;
    window->handleModifyPartionBtn();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].text, QStringLiteral("Modify partition size Success!"));

    // Both images hold the table at 0x800; the only bytes that change are 16 to 23 of the first
    // entry, its 64-bit little-endian size: 0x10000000 is 00 00 00 10 00 00 00 00.
    for (const auto &[path, before] : {std::pair{kBoot, boot}, std::pair{kDdrUsb, ddr}}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray after = readFile(path);
        const std::vector<qsizetype> diff = differingBytes(before, after);
        ASSERT_FALSE(diff.empty());
        for (qsizetype at : diff) // only bytes 16-23 of the system entry
            EXPECT_TRUE(at >= kTable + 16 && at < kTable + 24) << at;
        EXPECT_EQ(after.mid(kTable + 16, 8), QByteArray::fromHex("0000001000000000"));
        // Entries are 40 bytes apart; the third entry's size at 0x800 + 80 + 16 keeps
        // kLastPartitionSize.
        EXPECT_EQ(leAt(after, kTable + 2 * 40 + 16, 8), kLastPartitionSize);
    }
    // 0x10000000 / 0x100000 = 256 MB, so the derived sizes are recomputed after Modify.
    EXPECT_EQ(window->partitionSizes().systemSizeMB, 256);
}

// A size of 0, or one that runs into the next partition (system at 0x3000000
// ends at 0x23000000 where cache starts; cache ends at 0x33000000 where data
// starts), is refused whole, naming the row.
TEST_F(BootPageTest, ModifyRefusesZeroAndSizesThatOverlapTheNextPartition)
{
    const auto [boot, ddr] = writeBootImages();
    window->handleLoadPartion();
    struct Case
    {
        int row;
        const char *size;
        const char *says;
    };
    const Case cases[] = {
        {0, "0", "The size \"0\" in row 1 (system) must be greater than zero."},
        {0, "0x20000001", "The size \"0x20000001\" in row 1 (system) reaches past the start of cache at 0x23000000."},
        {1, "10000001", "The size \"10000001\" in row 2 (cache) reaches past the start of data at 0x33000000."},
        {1, "ffffffffffffffff", "in row 2 (cache) reaches past the start of data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Both rows are reset to their valid sizes before each case, so only c.row is out of
        // range.
        setSize(*window, 0, QStringLiteral("20000000"));
        setSize(*window, 1, QStringLiteral("10000000"));
        // Sizes without a prefix are read as hexadecimal too: "10000001" makes cache end at
        // 0x33000001. The all-ones size is refused with the same message; only its start is
        // checked.
        setSize(*window, c.row, QLatin1String(c.size));
        ModalAnswerer answers;
        window->handleModifyPartionBtn();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_TRUE(answers.shown[0].text.contains(QLatin1String(c.says))) << answers.shown[0].text.toStdString();
        // A refusal writes nothing to either image and leaves systemSizeMB at 512.
        EXPECT_EQ(readFile(kBoot), boot);
        EXPECT_EQ(readFile(kDdrUsb), ddr);
        EXPECT_EQ(window->partitionSizes().systemSizeMB, 512);
    }
    // Exactly up to the next partition is allowed.
    setSize(*window, 1, QStringLiteral("10000000"));
    // System 0x3000000 + 0x20000000 ends exactly at 0x23000000, where cache starts, and is
    // accepted.
    setSize(*window, 0, QStringLiteral("20000000"));
    ModalAnswerer answers;
    window->handleModifyPartionBtn();
    EXPECT_EQ(answers.shown.value(0).text, QStringLiteral("Modify partition size Success!"));
}

// A size typed but not applied with Modify is named when Pack is pressed:
// Cancel stops before anything (the file dialog does not open), No packs the
// table as it is, Yes writes it into both images first.
TEST_F(BootPageTest, PackAsksAboutSizesTypedButNotApplied)
{
    const auto [boot, ddr] = writeBootImages();
    window->handleLoadPartion();
    // 0x8000000 is typed into the cache row but not applied with Modify.
    setSize(*window, 1, QStringLiteral("8000000"));
    struct Case
    {
        QMessageBox::StandardButton answer;
        bool fileDialog;
    };
    // Cancel shows only the warning; No shows the warning and then the file dialog. Neither writes
    // the typed size to the images.
    for (const Case &c : {Case{QMessageBox::Cancel, false}, Case{QMessageBox::No, true}}) {
        ModalAnswerer answers({answer(c.answer)});
        window->handleUsbPackBtn();
        ASSERT_GE(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0].title, QStringLiteral("Warning"));
        EXPECT_TRUE(answers.shown[0].text.contains(QStringLiteral("row 2 (cache)"))) << answers.shown[0].text.toStdString();
        EXPECT_EQ(answers.shown.size() == 2 && answers.shown[1].className == QStringLiteral("QFileDialog"), c.fileDialog);
        EXPECT_EQ(readFile(kBoot), boot);
        EXPECT_EQ(readFile(kDdrUsb), ddr);
    }
    {
        // Yes writes the typed size first and then opens the file dialog; both images then hold
        // 0x8000000 in entry 1 (0x800 + 40 + 16).
        ModalAnswerer answers({answer(QMessageBox::Yes)});
        window->handleUsbPackBtn();
        ASSERT_EQ(answers.shown.size(), 2);
        EXPECT_EQ(answers.shown[1].className, QStringLiteral("QFileDialog"));
    }
    EXPECT_EQ(leAt(readFile(kBoot), kTable + 40 + 16, 8), 0x8000000u);
    EXPECT_EQ(leAt(readFile(kDdrUsb), kTable + 40 + 16, 8), 0x8000000u);
    // Applied: the next pack asks nothing.
    ModalAnswerer answers;
    // With nothing pending, Pack goes straight to the file dialog.
    window->handleUsbPackBtn();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].className, QStringLiteral("QFileDialog"));
}

// A load starts from nothing: a table that cannot be read leaves no row and
// no size of the package loaded before.
TEST_F(BootPageTest, ALoadThatCannotReadTheTableKeepsNothingOfThePreviousOne)
{
    writeBootImages();
    window->handleLoadPartion();
    ASSERT_EQ(window->partitionSizes().systemSizeMB, 512);
    ASSERT_TRUE(QFile::remove(kBoot));
    // The failed load prints to stderr; capturing it keeps the test output quiet and discards the
    // text.
    CaptureStderr();
    window->handleLoadPartion();
    GetCapturedStderr();
    // The failed load clears the rows and every derived size, not just the ones it could not read.
    EXPECT_EQ(partitionView(*window)->model()->rowCount(), 0);
    EXPECT_EQ(window->partitionSizes().systemSizeMB, 0);
    EXPECT_FALSE(window->partitionSizes().hasDataPartition);
}

// A size that is not hexadecimal would be written as 0 and destroy the
// partition: the whole Modify is refused, naming the row and the text.
TEST_F(BootPageTest, ModifyRefusesASizeThatIsNotHexadecimal)
{
    const auto [boot, ddr] = writeBootImages();
    window->handleLoadPartion();
    // "12G" is not hexadecimal, "" is empty and "0x" is a prefix without digits; each is refused
    // with the text quoted and the row named.
    for (const QString &bad : {QStringLiteral("12G"), QStringLiteral(""), QStringLiteral("0x")}) {
        SCOPED_TRACE(bad.toStdString());
        setSize(*window, 0, QStringLiteral("20000000"));
        setSize(*window, 1, bad);
        ModalAnswerer answers;
        window->handleModifyPartionBtn();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_TRUE(answers.shown[0].text.contains(QStringLiteral("\"%1\"").arg(bad)));
        EXPECT_TRUE(answers.shown[0].text.contains(QStringLiteral("row 2 (cache)")));
        EXPECT_EQ(readFile(kBoot), boot);
        EXPECT_EQ(readFile(kDdrUsb), ddr);
    }
}

TEST_F(BootPageTest, ModifyStopsAtTheFirstImageThatFails)
{
    const auto [boot, ddr] = writeBootImages();
    window->handleLoadPartion();
    // With DDR.USB gone, Modify writes bootloader.PARTITION first and then fails on the second
    // image, so the boot image keeps the new cache size.
    ASSERT_TRUE(QFile::remove(kDdrUsb));
    setSize(*window, 1, QStringLiteral("8000000"));
    {
        ModalAnswerer answers;
        CaptureStderr();
        window->handleModifyPartionBtn();
        GetCapturedStderr();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0].text, QStringLiteral("modify partition step2 failed!"));
    }
    EXPECT_EQ(leAt(readFile(kBoot), kTable + 40 + 16, 8), 0x8000000u);

    // With the boot image gone too, Modify fails on the first image, with a different message.
    ASSERT_TRUE(QFile::remove(kBoot));
    ModalAnswerer again;
    CaptureStderr();
    window->handleModifyPartionBtn();
    GetCapturedStderr();
    ASSERT_EQ(again.shown.size(), 1);
    EXPECT_EQ(again.shown[0].text, QStringLiteral("Open Uboot file failed!"));
}

TEST_F(BootPageTest, APointerOfZeroGivesAnEmptyTable)
{
    BootImagePlan imagePlan = bootPlan();
    // A settings pointer of 0 makes load print that message to stderr and show no rows.
    imagePlan.settings_pointer = 0;
    ASSERT_TRUE(writeFile(kBoot, bootImageBytes(imagePlan)));
    CaptureStderr();
    window->handleLoadPartion();
    EXPECT_EQ(GetCapturedStderr(), "bootloader.PARTITION not have partition table! \n");
    EXPECT_EQ(partitionView(*window)->model()->rowCount(), 0);
    EXPECT_EQ(window->partitionSizes().systemSizeMB, 0);

    // With no rows there is nothing to write: the image stays as it was.
    const QByteArray before = readFile(kBoot);
    ModalAnswerer answers;
    window->handleModifyPartionBtn();
    EXPECT_EQ(readFile(kBoot), before);
}

TEST_F(BootPageTest, DerivedSizesOfAMediaAndDataTable)
{
    // "SYSTEM" in upper case still counts as system: 0x30000000 / 2^20 = 768 MB. Media 0x1C0000000
    // / 2^30 = 7 GB; data 0x48000000 / 2^30 = 1.125 GB, shown as "1.125".
    BootImagePlan imagePlan = bootPlan();
    imagePlan.partitions = {make_partition_entry("SYSTEM", 0x30000000), make_partition_entry("media", 0x1C0000000),
                       make_partition_entry("data", 0x48000000), make_partition_entry("rest", kLastPartitionSize)};
    ASSERT_TRUE(writeFile(kBoot, bootImageBytes(imagePlan)));
    window->handleLoadPartion();
    const PartitionSizes &sizes = window->partitionSizes();
    EXPECT_EQ(sizes.systemSizeMB, 768);
    EXPECT_TRUE(sizes.hasMediaPartition);
    EXPECT_FLOAT_EQ(sizes.mediaSizeGB, 7.0f);
    EXPECT_FLOAT_EQ(sizes.dataSizeGB, 1.125f);
    EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_DataPartitionSize"))->text(),
              QStringLiteral("1.125"));
}
