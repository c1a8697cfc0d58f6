// The replacement dialog (bootloader files and boot image) and the storage
// size taken from a removable drive.

#include "bootpagefixture.h"
#include "pages/qtotalnandsize.h"
#include "pages/replacefiledialog.h"
#include "pages/storagedrives.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>

namespace {

// Returns a handler that clicks the given standard button on a message box. The test fails if the
// modal that opened is not a QMessageBox.
ModalAnswerer::Handler answer(QMessageBox::StandardButton button)
{
    return [button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        box->button(button)->click();
    };
}

// Finds the dialog's file table by its object name. findChild returns null when no such child
// exists.
QTableWidget *fileTable(QWidget *dialog) { return dialog->findChild<QTableWidget *>(QStringLiteral("ReplacetableWidget")); }

// Collects the column-0 text of each row, top to bottom. A table with no rows gives an empty list.
QStringList firstColumn(QTableWidget *table)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, 0)->text();
    return out;
}

// Works in the running replacement dialog: selects each row given and
// presses Replace (the handlers that follow answer what that opens), then
// closes the dialog. The work runs from the dialog's own event loop, so the
// answerer can answer the dialogs it opens.
ModalAnswerer::Handler replaceRowsThenClose(QList<int> rows)
{
    return [rows](QWidget *w) {
        auto *dialog = qobject_cast<ReplaceFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        QTimer::singleShot(0, dialog, [dialog, rows] {
            // Each Replace click opens its own modals. The answerer hands them the next handlers
            // in order, so the order of rows decides which file dialog gets which chosen file.
            for (int row : rows) {
                fileTable(dialog)->selectRow(row);
                dialog->findChild<QPushButton *>(QStringLiteral("ReplaceFileButton"))->click();
            }
            // Accepting only after every row has been handled keeps the dialog open until all
            // replacements have run.
            dialog->accept();
        });
    };
}

// Puts a drive list in for one test.
struct FakeDrives
{
    explicit FakeDrives(QList<StorageDrive> drives)
    {
        // The lambda holds its own copy of the list, so the caller's list can go away while the
        // fake stays installed.
        setStorageDriveLister([drives] { return drives; });
    }
    // An empty function replaces the fake lister when the object goes, so the fake only lasts for
    // the object's scope.
    ~FakeDrives() { setStorageDriveLister({}); }
};

class ReplaceTest : public BootPageTest
{
protected:
    void writeLevel1(const QString &name, const QByteArray &bytes)
    {
        // A failed ASSERT inside this helper fails the test but returns only from the helper. The
        // test body goes on running.
        ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/") + name, bytes));
    }
};

} // namespace

TEST_F(ReplaceTest, TheTableListsTheFilesOfEachMode)
{
    writeBootImages();
    writeLevel1(QStringLiteral("UBOOT_COMP.USB"), "comp");
    {
        ReplaceFileDialog dialog(ReplaceFileDialog::BootloaderMode);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ReplaceFileDialog"));
        QTableWidget *table = fileTable(&dialog);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("file name"));
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("modified date"));
        EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("file size(bytes)"));
        EXPECT_EQ(table->columnWidth(0), 200);
        EXPECT_EQ(firstColumn(table), (QStringList{"bootloader.partition", "DDR.usb", "UBOOT_COMP.USB"}));
        // The size column holds the byte count of the content: "comp" is 4 bytes.
        EXPECT_EQ(table->item(2, 2)->text(), QStringLiteral("4"));
        EXPECT_EQ(table->item(2, 1)->text(),
                  QFileInfo(QStringLiteral("tmp/level1/UBOOT_COMP.USB")).lastModified().toString("yyyy/MM/dd,hh:mm"));
    }
    writeLevel1(QStringLiteral("Uboot.usb"), "uboot");
    // Once Uboot.usb exists beside UBOOT_COMP.USB, the third row of a dialog built with mode 1 is
    // Uboot.usb instead.
    EXPECT_EQ(firstColumn(fileTable(std::make_unique<ReplaceFileDialog>(1).get())).value(2), QStringLiteral("Uboot.usb"));

    // The kernel mode needs boot.partition and a device tree; without them
    // the table stays empty.
    writeLevel1(QStringLiteral("boot.PARTITION"), "boot");
    EXPECT_EQ(fileTable(std::make_unique<ReplaceFileDialog>(2).get())->rowCount(), 0);
    writeLevel1(QStringLiteral("tarvo1.dtb"), "dtb");
    // The table shows the name as boot.partition, although the file on disk is spelled
    // boot.PARTITION.
    EXPECT_EQ(firstColumn(fileTable(std::make_unique<ReplaceFileDialog>(2).get())), QStringList{"boot.partition"});
}

// With both present, Uboot.usb is the one replaced; the new bootloader's
// table is loaded, and a new DDR.usb is loaded into the DDR page.
TEST_F(ReplaceTest, BootloaderReplacementReloadsThePages)
{
    writeBootImages();
    writeLevel1(QStringLiteral("Uboot.usb"), "old uboot");
    writeLevel1(QStringLiteral("UBOOT_COMP.USB"), "comp");
    // The partition table and DDR page are loaded first, so the row counts checked at the end show
    // a reload rather than a first load.
    window->handleLoadPartion();
    window->handleLoadDDR();

    ASSERT_TRUE(writeFile(ws.file("new/u-boot-orig.bin"), "new uboot"));
    BootImagePlan other = bootPlan();
    // Two partitions in the new image: this is the 2 expected in the partition table view
    // afterwards.
    other.partitions = {make_partition_entry("system", 0x10000000), make_partition_entry("data", kLastPartitionSize)};
    ASSERT_TRUE(writeFile(ws.file("new/bootloader.bin"), bootImageBytes(other)));
    // With this DDR layout the DDR tree is expected to show 72 rows after the reload.
    other.ddr_version = 1; // a DDR image of the 212-byte layout
    ASSERT_TRUE(writeFile(ws.file("new/ddr_init.bin"), bootImageBytes(other)));

    // The first handler drives the replacement dialog through rows 0, 1 and 2
    // (bootloader.partition, DDR.usb, Uboot.usb). The three file handlers that follow answer those
    // rows in that order.
    ModalAnswerer answers({replaceRowsThenClose({0, 1, 2}),
                           chooseFile(ws.file("new/bootloader.bin")), chooseFile(ws.file("new/ddr_init.bin")),
                           chooseFile(ws.file("new/u-boot-orig.bin"))});
    window->handlechangeUboot_Btn();
    // Four modals means the replacement dialog plus three file dialogs, with no error or question
    // box in between.
    EXPECT_EQ(answers.shown.size(), 4);

    EXPECT_EQ(readFile(QStringLiteral("tmp/level1/Uboot.usb")), QByteArray("new uboot"));
    // UBOOT_COMP.USB keeps its content because the third row named Uboot.usb.
    EXPECT_EQ(readFile(QStringLiteral("tmp/level1/UBOOT_COMP.USB")), QByteArray("comp"));
    EXPECT_EQ(readFile(kBoot), readFile(ws.file("new/bootloader.bin")));
    // The work tree keeps its own spelling of the names.
    EXPECT_TRUE(QFileInfo::exists(kDdrUsb));
    EXPECT_EQ(window->findChild<QTableView *>(QStringLiteral("tableView_Partion"))->model()->rowCount(), 2);
    EXPECT_EQ(window->findChild<QTreeView *>(QStringLiteral("treeView_DDR"))->model()->rowCount(), 72);
}

TEST_F(ReplaceTest, ChoosingTheTargetItselfChangesNothing)
{
    writeBootImages();
    writeLevel1(QStringLiteral("Uboot.usb"), "uboot");
    const QByteArray before = readFile(kBoot);
    ReplaceFileDialog dialog(ReplaceFileDialog::BootloaderMode);
    fileTable(&dialog)->selectRow(0);
    // The same file, named as the dialog spells it.
    {
        // The chosen path is the target file itself, so nothing should be copied.
        ModalAnswerer answers({chooseFile(ws.file("tmp/level1/bootloader.PARTITION"))});
        dialog.handleReplaceFileBtn();
        EXPECT_EQ(answers.shown.size(), 1); // only the file dialog
    }
    EXPECT_EQ(readFile(kBoot), before);
    EXPECT_TRUE(dialog.replacedFiles().isEmpty());

    // No row selected.
    fileTable(&dialog)->clearSelection();
    // With no handlers, the message box is closed by its Ok button, and its text is recorded for
    // the check below.
    ModalAnswerer none;
    dialog.handleReplaceFileBtn();
    ASSERT_EQ(none.shown.size(), 1);
    EXPECT_EQ(none.shown[0].text, QStringLiteral("Please select an item in the file list."));
}

TEST_F(ReplaceTest, KernelReplacementSetsTheFlagAndNoKeepsTheBootImage)
{
    writeLevel1(QStringLiteral("boot.PARTITION"), "old boot");
    writeLevel1(QStringLiteral("tarvo.dtb"), "dtb");
    ASSERT_TRUE(writeFile(ws.file("new/boot.img"), "new boot"));
    {
        // Handlers in order: the replacement dialog on row 0, the file dialog, then Yes to the
        // question that the copy is followed by.
        ModalAnswerer answers({replaceRowsThenClose({0}), chooseFile(ws.file("new/boot.img")), answer(QMessageBox::Yes)});
        window->handlechangeKernel_Btn();
        ASSERT_EQ(answers.shown.size(), 3);
        EXPECT_EQ(answers.shown[2].text,
                  QStringLiteral("after replace, Pack image do not generate new boot.partition! do you want continue?"));
    }
    EXPECT_EQ(readFile(QStringLiteral("tmp/level1/boot.PARTITION")), QByteArray("new boot"));
    EXPECT_TRUE(window->isBootPartitionReplaced());

    ASSERT_TRUE(writeFile(ws.file("new/boot.img"), "newer boot"));
    {
        ModalAnswerer answers({replaceRowsThenClose({0}), chooseFile(ws.file("new/boot.img")), answer(QMessageBox::No)});
        window->handlechangeKernel_Btn();
    }
    // After No, the file keeps "new boot" from the first round, not "newer boot".
    EXPECT_EQ(readFile(QStringLiteral("tmp/level1/boot.PARTITION")), QByteArray("new boot"));
    // The No answer clears the flag that the earlier Yes had set.
    EXPECT_FALSE(window->isBootPartitionReplaced());
}

// A copy that fails keeps the file that was there: here the chosen file is
// gone by the time it is copied.
TEST_F(ReplaceTest, AFailedCopyKeepsTheTarget)
{
    writeBootImages();
    writeLevel1(QStringLiteral("Uboot.usb"), "uboot");
    const QString vanishing = ws.file("new/vanishing.bin");
    ASSERT_TRUE(writeFile(vanishing, "x"));
    ReplaceFileDialog dialog(ReplaceFileDialog::BootloaderMode);
    // Row 2 is Uboot.usb here, since UBOOT_COMP.USB was not written.
    fileTable(&dialog)->selectRow(2);
    ModalAnswerer answers({[&](QWidget *w) {
        // The file is removed right after the file dialog accepts, so it is gone before the dialog
        // tries to copy it.
        chooseFile(vanishing)(w);
        QFile::remove(vanishing);
    }});
    dialog.handleReplaceFileBtn();
    // Two modals were shown: the file dialog and then the error box, which the answerer closes
    // with Ok.
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(answers.shown[1].text, QStringLiteral("Unable to copy %1!").arg(vanishing));
    EXPECT_EQ(readFile(QStringLiteral("tmp/level1/Uboot.usb")), QByteArray("uboot"));
    // A failed copy still leaves all three rows in the table.
    EXPECT_EQ(firstColumn(fileTable(&dialog)).size(), 3);
}

TEST_F(ReplaceTest, MediaSizeIsNinetyFivePercentOfTheRemovableDrive)
{
    // A fixed root drive of 500,000,000,000 bytes and a removable card of 8,000,000,000 bytes.
    FakeDrives drives({{QStringLiteral("/"), false, 500000000000}, {QStringLiteral("/media/card"), true, 8000000000}});
    QStringList offered;
    ModalAnswerer answers({[&](QWidget *w) {
        auto *dialog = qobject_cast<QTotalNandSize *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("QTotalNandSize"));
        EXPECT_TRUE(dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_NandSize"))->isHidden());
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("comboBox_DISK"));
        for (int i = 0; i < combo->count(); ++i)
            offered << combo->itemText(i);
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->click();
    }});
    window->handleNandSize();
    // Only the removable drive is offered; the fixed root is left out.
    EXPECT_EQ(offered, QStringList{"/media/card"});
    // 8,000,000,000 × 0.95 = 7,600,000,000 bytes. Divided by 2^30 that is about 7.078, shown with
    // two decimals as 7.08.
    EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("lineEdit_MediaPartition"))->text(), QStringLiteral("7.08"));
}

TEST_F(ReplaceTest, NoRemovableDriveOrCancelLeavesTheMediaSize)
{
    auto *media = window->findChild<QLineEdit *>(QStringLiteral("lineEdit_MediaPartition"));
    media->setText(QStringLiteral("1.00"));
    FakeDrives drives({{QStringLiteral("/"), false, 500000000000}});
    auto pressOk = [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->click(); };
    {
        ModalAnswerer answers({pressOk});
        window->handleNandSize();
        // The size dialog comes first. The not-found box comes second, and the answerer closes it
        // with Ok.
        ASSERT_EQ(answers.shown.size(), 2);
        EXPECT_EQ(answers.shown[1].text, QStringLiteral("the MID device is not find!"));
    }
    {
        // Without handlers the size dialog is rejected by ModalAnswerer::close, which counts as a
        // cancel. That makes it the only modal shown.
        ModalAnswerer answers; // the dialog is closed: cancelled
        window->handleNandSize();
        EXPECT_EQ(answers.shown.size(), 1);
    }
    EXPECT_EQ(media->text(), QStringLiteral("1.00"));
}

// The drive list from the volumes the system reports, against a sysfs tree
// made for the test: the machine's own mounts never decide the outcome.
TEST(StorageDrives, VolumesBecomeDrivesRemovableAsTheirDiskSays)
{
    // No resources are needed here; the workspace only holds the sysfs tree made for the test.
    TempWorkspace ws(false);
    const QString sys = ws.file(QStringLiteral("sys"));
    // sdz is a removable disk with the partition sdz1, sda a fixed one.
    ASSERT_TRUE(writeFile(sys + "/devices/pci0/usb1/block/sdz/sdz1/partition", "1\n"));
    ASSERT_TRUE(writeFile(sys + "/devices/pci0/ata1/block/sda/sda1/partition", "1\n"));
    ASSERT_TRUE(writeFile(sys + "/block/sdz/removable", "1\n"));
    ASSERT_TRUE(writeFile(sys + "/block/sda/removable", "0\n"));
    ASSERT_TRUE(QDir().mkpath(sys + "/class/block"));
    // The class/block entries are links to the device folders, in the form sysfs itself uses. sda
    // has no class/block link for the whole disk, only for its partition.
    ASSERT_TRUE(QFile::link(sys + "/devices/pci0/usb1/block/sdz/sdz1", sys + "/class/block/sdz1"));
    ASSERT_TRUE(QFile::link(sys + "/devices/pci0/ata1/block/sda/sda1", sys + "/class/block/sda1"));
    ASSERT_TRUE(QFile::link(sys + "/devices/pci0/usb1/block/sdz", sys + "/class/block/sdz"));

    // Five volumes go in. The last one, whose final field is false, is expected to be dropped,
    // leaving four drives in input order.
    const QList<StorageDrive> drives = storageDrivesOf(
        {{QStringLiteral("/"), "/dev/sda1", 100LL << 30, true},
         {QStringLiteral("/media/usb"), "/dev/sdz1", 8LL << 30, true},
         {QStringLiteral("/media/whole"), "/dev/sdz", 4LL << 30, true},
         {QStringLiteral("/proc"), "proc", 0, true},
         {QStringLiteral("/media/gone"), "/dev/sdz1", 0, false}},
        sys);
    ASSERT_EQ(drives.size(), 4);
    const QList<std::pair<QString, bool>> want = {
        {QStringLiteral("/"), false}, {QStringLiteral("/media/usb"), true},
        {QStringLiteral("/media/whole"), true}, {QStringLiteral("/proc"), false}};
    for (int i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].name, want[i].first);
        EXPECT_EQ(drives[i].removable, want[i].second) << drives[i].name.toStdString();
    }
    // The size of a volume passes through unchanged: 8 GiB.
    EXPECT_EQ(drives[1].bytesTotal, 8LL << 30);
}
