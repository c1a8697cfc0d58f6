// Replacing bootloader and kernel files (Advance page, "Replace Images"), and
// the media size from a removable drive (menu "Get MediaNand Size").

#include "page_replace.h"

#include "wrightbench.h"

#include "messageboxes.h"
#include "qtotalnandsize.h"
#include "replacefiledialog.h"
#include "storagedrives.h"

#include "ui_page_datamedia.h"

void ReplacePageState::reset()
{
    *this = ReplacePageState();
}

void Wrightbench::handlechangeUboot_Btn()
{
    ReplaceFileDialog dialog(ReplaceFileDialog::BootloaderMode, this);
    dialog.exec();
    handleLoadPartion();
    // The DDR page holds the values of the image it loaded; after a new
    // DDR.usb it would write those into the new file. It loads the new one.
    if (dialog.replacedFiles().contains(QStringLiteral("DDR.usb")))
        reloadDdrAfterReplacement();
}

void Wrightbench::handlechangeKernel_Btn()
{
    ReplaceFileDialog dialog(ReplaceFileDialog::KernelMode, this);
    dialog.exec();
    replacePage->bootPartitionReplaced = dialog.bootPartitionReplaced();
}

void Wrightbench::handleNandSize()
{
    QStringList names;
    for (const StorageDrive &drive : storageDriveLister()())
        if (drive.removable)
            names.append(drive.name);

    QTotalNandSize dialog(names, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString chosen = dialog.chosenDrive();
    if (chosen.isEmpty()) {
        warningBox(this, tr("waring"), tr("the MID device is not find!"));
        return;
    }

    // The capacity is asked for when the choice is made; a drive that went
    // away meanwhile changes nothing.
    qint64 bytes = 0;
    for (const StorageDrive &drive : storageDriveLister()())
        if (drive.name == chosen)
            bytes = drive.bytesTotal;
    if (bytes <= 0)
        return;
    const double gib = double(bytes) / (1024.0 * 1024.0 * 1024.0);
    uiDataMedia->lineEdit_MediaPartition->setText(QString::number(gib * 95 / 100, 'f', 2));
}
