// The Pack button: choosing the output, the checks before a pack, and
// starting the pack worker; the system patch import.

#include "wrightbench.h"

#include "core/runlog.h"
#include "messageboxes.h"

#include "ui_wrightbench.h"

#include <QDir>
#include <QFileDialog>

void Wrightbench::handleUsbPackBtn()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Pack package"), QDir::currentPath(),
                                                      tr("img Files (*.img)"));
    if (path.isEmpty())
        return;
    logInfo(QStringLiteral("handleUsbPackBtn Pack ") + path);
    if (!CheckPack())
        return;
    // The image list gains its keys.conf entry here (insertKeysConfEntry)
    // once the image list code exists; its result does not matter.

    ui->usbPackBtn->setEnabled(false);
    ui->usbUnpackBtn->setEnabled(false);
    ui->actionUnpackDepth->setEnabled(false);
    showBusyStatus(QStringLiteral("./res/Unpacking.png"), tr("Pack images ..."));

    if (!saveTableChanges()) {
        errorBox(this, tr("Error"), tr("Save Infomation changes failed!"));
        showDoneStatus(QStringLiteral("./res/Redpot1.png"), tr("Save Infomation changes failed!"));
        // Nothing was started: the user can fix the tables and try again.
        ui->usbPackBtn->setEnabled(true);
        ui->usbUnpackBtn->setEnabled(true);
        ui->actionUnpackDepth->setEnabled(true);
        return;
    }

    packOutputPath = path;
    startPackThread(path);
}

void Wrightbench::startPackThread(const QString &path)
{
    // The pack worker is created here with the output path, its signals
    // connected with blocking queued connections, the depth, sizes and patch
    // folder copied in, and started. Until it exists the run ends at once.
    Q_UNUSED(path);
    const QString text = tr("The pack worker is not available.");
    logInfo(text);
    handleShowPackError(text);
}

bool Wrightbench::CheckPack()
{
    // The checks of the brightness and partition sizes come with the pack worker.
    return true;
}

void Wrightbench::handleAddSystemPatch()
{
    // Importing a system patch archive comes with the pack worker.
}
