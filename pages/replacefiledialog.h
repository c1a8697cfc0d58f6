#pragma once
// Replaces first-level files with files the user picks: the bootloader files
// (bootloader.partition, DDR.usb and Uboot.usb or UBOOT_COMP.USB) or the boot
// image (boot.partition). Names in the work tree are matched without regard
// to case. Run modally; the caller reloads what the replacement changed.

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <memory>

class QTableWidgetItem;

namespace Ui {
class ReplaceFileDialog;
}

class ReplaceFileDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { BootloaderMode = 1, KernelMode = 2 };

    explicit ReplaceFileDialog(int mode, QWidget *parent = nullptr);
    ~ReplaceFileDialog() override;

    // Set once boot.partition was replaced while this dialog ran.
    bool bootPartitionReplaced() const { return bootReplaced; }
    // The first-level names (as this dialog spells them) replaced so far.
    QStringList replacedFiles() const { return replaced; }

    // The modification time ("yyyy/MM/dd,hh:mm") and size of a file; false,
    // after an error box, when it does not exist.
    bool GetFileLastModifiedDateAndSize(const QString &path, QString &date, qint64 &size);

public slots:
    void handleReplaceFileBtn();
    void handleReplaceDoubleClickUboot(QTableWidgetItem *item);

private:
    struct Row
    {
        QString file;     // the name as this dialog spells it
        QString shown;    // for the open dialog's title
        QString filter;   // for the open dialog
    };
    QList<Row> rowsForMode() const;
    void fillTable();
    void replaceRow(int row);

    std::unique_ptr<Ui::ReplaceFileDialog> ui;
    int mode;
    QList<Row> rows;
    bool bootReplaced = false;
    QStringList replaced;
};
