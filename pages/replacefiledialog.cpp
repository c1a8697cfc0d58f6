/*
 * Lists the first-level files that one mode may replace, with each file's modification time and
 * size, and replaces one of them with a file the user picks. The constructor builds the
 * three-column table and calls fillTable. fillTable asks rowsForMode for the candidate rows, keeps
 * them in rows and shows each one. The button and a double click both pass a table row number to
 * replaceRow, which also uses that number to index rows, so the table and rows must stay in the
 * same order. Each successful replacement records the name, sets bootReplaced in kernel mode and
 * refills the table.
 */
#include "replacefiledialog.h"

#include "pipeline/worktree.h"
#include "core/runlog.h"
#include "messageboxes.h"

#include "ui_replacefiledialog.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>

ReplaceFileDialog::ReplaceFileDialog(int mode, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ReplaceFileDialog>())
    , mode(mode)
{
    ui->setupUi(this);
    QTableWidget *table = ui->ReplacetableWidget;
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({tr("file name"), tr("modified date"), tr("file size(bytes)")});
    table->setColumnWidth(0, 200);
    table->setColumnWidth(1, 140);
    table->setColumnWidth(2, 140);
    table->verticalHeader()->hide();
    connect(ui->ReplaceFileButton, &QPushButton::clicked, this, &ReplaceFileDialog::handleReplaceFileBtn);
    connect(table, &QTableWidget::itemDoubleClicked, this, &ReplaceFileDialog::handleReplaceDoubleClickUboot);
    fillTable();
}

ReplaceFileDialog::~ReplaceFileDialog() = default;

QList<ReplaceFileDialog::Row> ReplaceFileDialog::rowsForMode() const
{
    // Bootloader mode offers all three files or none. It needs bootloader.partition, DDR.usb and
    // at least one of the two uboot names; if any of these is missing, the list is empty.
    if (mode == BootloaderMode) {
        const bool uboot = level1FileExists(QStringLiteral("Uboot.usb"));
        if (!level1FileExists(QStringLiteral("bootloader.partition")) || !level1FileExists(QStringLiteral("DDR.usb"))
            || (!uboot && !level1FileExists(QStringLiteral("UBOOT_COMP.USB"))))
            return {};
        // The third row uses whichever uboot name exists, and Uboot.usb wins when both exist.
        const QString third = uboot ? QStringLiteral("Uboot.usb") : QStringLiteral("UBOOT_COMP.USB");
        return {
            {QStringLiteral("bootloader.partition"), QStringLiteral("bootloader"),
             tr("bootloader file (bootloader.partition u-boot.bin uboot.usb)")},
            {QStringLiteral("DDR.usb"), QStringLiteral("DDR.usb"), tr("DDR file (DDR.usb ddr_init.bin)")},
            {third, third, tr("Uboot.usb file (Uboot.usb u-boot-orig.bin Uboot_comp.usb u-boot-comp.bin)")},
        };
    }
    // Kernel mode offers boot.partition only when tarvo.dtb or tarvo1.dtb is also present. Any
    // other mode, or any missing file, gives no rows.
    if (mode == KernelMode && level1FileExists(QStringLiteral("boot.partition"))
        && (level1FileExists(QStringLiteral("tarvo.dtb")) || level1FileExists(QStringLiteral("tarvo1.dtb"))))
        return {{QStringLiteral("boot.partition"), QStringLiteral("boot.partition"),
                 tr("boot.partition file (boot.partition boot.img)")}};
    return {};
}

void ReplaceFileDialog::fillTable()
{
    QTableWidget *table = ui->ReplacetableWidget;
    // clearContents keeps the row count, so the count is also set to zero before the rows are
    // rebuilt.
    table->clearContents();
    table->setRowCount(0);
    rows = rowsForMode();
    for (const Row &row : rows) {
        QString date;
        qint64 size = 0;
        // A file that cannot be found here is skipped after an error box. The table then holds
        // fewer rows than rows does.
        if (!GetFileLastModifiedDateAndSize(level1File(row.file), date, size))
            continue;
        const int r = table->rowCount();
        table->insertRow(r);
        table->setItem(r, 0, new QTableWidgetItem(row.file));
        table->setItem(r, 1, new QTableWidgetItem(date));
        table->setItem(r, 2, new QTableWidgetItem(QString::number(size)));
    }
}

bool ReplaceFileDialog::GetFileLastModifiedDateAndSize(const QString &path, QString &date, qint64 &size)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        errorBox(this, tr("Error"), tr("the file %1 doesn't exist in GetFileLastModifiedDateAndSize().").arg(path));
        return false;
    }
    // The time is shown down to the minute, with seconds dropped, and the size is in bytes.
    date = info.lastModified().toString(QStringLiteral("yyyy/MM/dd,hh:mm"));
    size = info.size();
    return true;
}

void ReplaceFileDialog::handleReplaceFileBtn()
{
    const QList<QTableWidgetItem *> selected = ui->ReplacetableWidget->selectedItems();
    // With nothing selected, -1 is passed and replaceRow asks the user to select a row. With
    // several cells selected, the row of the first one is used.
    replaceRow(selected.isEmpty() ? -1 : selected.first()->row());
}

void ReplaceFileDialog::handleReplaceDoubleClickUboot(QTableWidgetItem *item)
{
    replaceRow(item ? item->row() : -1);
}

void ReplaceFileDialog::replaceRow(int index)
{
    // The index must fit both rows and the table, because the table's row number is what picks the
    // Row.
    if (index < 0 || index >= rows.size() || index >= ui->ReplacetableWidget->rowCount()) {
        infoBox(this, tr("Information"), tr("Please select an item in the file list."));
        return;
    }
    const Row row = rows.at(index);
    const QString target = level1File(row.file);
    const QString chosen =
        QFileDialog::getOpenFileName(this, tr("Replace %1").arg(row.shown), QStringLiteral("./"), row.filter);
    if (chosen.isEmpty()) {
        qDebug() << "file name is empty";
        return;
    }
    const QFileInfo chosenInfo(chosen), targetInfo(target);
    // Picking the target itself does nothing. This covers paths that match without regard to case
    // and paths that resolve to the same file through links.
    if (chosenInfo.absoluteFilePath().compare(targetInfo.absoluteFilePath(), Qt::CaseInsensitive) == 0
        || chosenInfo.canonicalFilePath() == targetInfo.canonicalFilePath())
        return;
    // Kernel mode warns that packing will not regenerate boot.partition. No is the default button,
    // and any answer but Yes cancels.
    if (mode == KernelMode
        && infoBox(this, tr("Information"),
                   tr("after replace, Pack image do not generate new boot.partition! do you want continue?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;

    // The copy is written beside the target and renamed over it only when
    // complete, so a failed copy never leaves the work tree without the file.
    QString why;
    // On failure, the reason goes only to the log and the user sees only the chosen path.
    if (!replaceFileWithCopy(chosen, target, &why)) {
        logWarning(why);
        errorBox(this, tr("Error"), tr("Unable to copy %1!").arg(chosen));
        return;
    }
    // A file replaced twice appears twice in replaced.
    replaced.append(row.file);
    if (mode == KernelMode)
        bootReplaced = true;
    // Refilling the table shows the new file's date and size.
    fillTable();
}
