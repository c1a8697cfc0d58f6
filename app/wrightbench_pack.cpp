// The Pack button: choosing the output, the checks before a pack, and
// starting the pack worker; the system patch import.

#include "wrightbench.h"

#include "core/archivehelper.h"
#include "core/dirhelpers.h"
#include "core/runlog.h"
#include "messageboxes.h"
#include "pages/page_kerneldtd.h"
#include "pages/page_productinfo.h"
#include "pages/page_replace.h"
#include "pages/page_signature.h"
#include "android/signingcheck.h"
#include "pipeline/depth.h"
#include "pipeline/imagelist.h"
#include "pipeline/opensslthread.h"
#include "pipeline/packthread.h"
#include "pipeline/vbmetakeys.h"

#include "ui_page_datamedia.h"
#include "ui_page_defaultset.h"
#include "ui_page_signature.h"
#include "ui_wrightbench.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <climits>
#include <memory>

void Wrightbench::handleUsbPackBtn()
{
    // Partition sizes typed on Base Info but not applied are settled first.
    if (!confirmUnappliedPartitionSizes())
        return;
    const QString path = QFileDialog::getSaveFileName(this, tr("Pack package"), QDir::currentPath(),
                                                      tr("img Files (*.img)"));
    if (path.isEmpty())
        return;
    logInfo(QStringLiteral("handleUsbPackBtn Pack ") + path);
    if (!CheckPack())
        return;
    if (!confirmKeyChanges(packOptions.depth))
        return;
    // Lists keys.conf when a key configuration was saved; a failure shows in
    // the final pack.
    insertKeysConfEntry();
    // A bootloader image changed by any page carries its new digest.
    refreshVerifyEntries();

    ui->usbPackBtn->setEnabled(false);
    ui->usbUnpackBtn->setEnabled(false);
    ui->actionUnpackDepth->setEnabled(false);
    // The pages and the work-tree actions wait for the pack: a patch
    // imported or a partition added now would change files the pack copies.
    holdPagesForRun();
    showBusyStatus(QStringLiteral("./res/Unpacking.png"), tr("Pack images ..."));

    if (!saveTableChanges()) {
        errorBox(this, tr("Error"), tr("Save Infomation changes failed!"));
        showDoneStatus(QStringLiteral("./res/Redpot1.png"), tr("Save Infomation changes failed!"));
        // Nothing was started: the user can fix the tables and try again.
        releasePagesAfterRun();
        enableRunControls(true);
        return;
    }

    packOutputPath = path;
    startPackThread(path);
}

bool Wrightbench::confirmKeyChanges(int packDepth)
{
    if (!(packDepth & DEPTH_DEFAULT_SET))
        return true;
    const QList<KeyChange> changes = findKeyChanges();
    if (changes.isEmpty())
        return true;
    logWarning(QStringLiteral("The pack re-signs system apks with another key:\n") + keyChangeText(changes));
    QStringList lines;
    for (const KeyChange &c : changes)
        lines << tr("%1 (%2 key)\n  signed now by: %3\n  the pack signs with: %4").arg(c.apk, c.keyType, c.current, c.next);
    QMessageBox box(QMessageBox::Warning, tr("Warning"),
                    tr("The pack would sign these apks with a key other than the one that signs them now; "
                       "the device refuses such apks at boot unless its whole system is signed with the same key:")
                        + QStringLiteral("\n\n") + lines.join(QStringLiteral("\n\n")),
                    QMessageBox::NoButton, this);
    QPushButton *goOn = box.addButton(tr("Pack anyway"), QMessageBox::AcceptRole);
    QPushButton *assign = box.addButton(tr("Assign keys first"), QMessageBox::RejectRole);
    box.setDefaultButton(assign);
    box.exec();
    if (box.clickedButton() == goOn) {
        logInfo(QStringLiteral("Pack goes on with the key change"));
        return true;
    }
    logInfo(QStringLiteral("Pack stopped: keys to be assigned first"));
    ui->tabWidget->setCurrentWidget(ui->tab_Signature);
    return false;
}

void Wrightbench::startPackThread(const QString &path)
{
    auto *worker = new PackThread(path, packOptions);
    packThread = worker;
    beginWorkerRun(worker, &worker->progress);
    const auto blocking = Qt::BlockingQueuedConnection;
    connect(worker, &PackThread::SendPackMessage, this, &Wrightbench::handleShowMessage, blocking);
    connect(worker, &PackThread::SendErrorMessage, this, &Wrightbench::reportPackError, blocking);
    connect(worker, &PackThread::PackSuccess, this, &Wrightbench::handlePackSuccess, blocking);
    connect(worker, &PackThread::RunCancelled, this, [this] { finishCancelledRun(true); }, blocking);
    worker->start(QThread::InheritPriority);
}

bool Wrightbench::readPartitionSize(const QString &text, bool media, std::optional<int> *megabytes)
{
    int mib = 0;
    const QString field = media ? QStringLiteral("MediaPartition") : QStringLiteral("DataPartition");
    switch (megabytesFromGigabytes(text, &mib)) {
    case SizeProblem::None:
        *megabytes = mib;
        return true;
    case SizeProblem::ZeroOrNotANumber:
        errorBox(this, tr("Error"), media ? tr("MediaPartition size is no!") : tr("DataPartition size is 0!"));
        return false;
    case SizeProblem::Negative:
        errorBox(this, tr("Error"), tr("%1 size %2 is negative!").arg(field, text));
        return false;
    case SizeProblem::NotFinite:
        errorBox(this, tr("Error"), tr("%1 size %2 is not a number!").arg(field, text));
        return false;
    case SizeProblem::TooLarge:
        errorBox(this, tr("Error"), tr("%1 size %2 is too large: at most %3 GB!").arg(field, text).arg(INT_MAX / 1024));
        return false;
    }
    return false;
}

bool Wrightbench::CheckPack()
{
    bool isNumber = false;
    const int brightness = uiDefault->lineEdit_Brightness->text().toInt(&isNumber, 10);
    if (isNumber && brightness >= 256) {
        errorBox(this, tr("Error"), tr("Brighntess value exceed range!"));
        return false;
    }
    PackRequest request;
    request.depth = depth;
    request.systemSizeMb = productInfoPage->systemSizeMb;
    // A partition is built only while its size field is enabled.
    if (uiDataMedia->lineEdit_MediaPartition->isEnabled()
        && !readPartitionSize(uiDataMedia->lineEdit_MediaPartition->text(), true, &request.mediaSizeMb))
        return false;
    if (uiDataMedia->lineEdit_DataPartitionSize->isEnabled()
        && !readPartitionSize(uiDataMedia->lineEdit_DataPartitionSize->text(), false, &request.dataSizeMb))
        return false;
    request.bootPartitionReplaced = replacePage->bootPartitionReplaced;
    request.systemPatchImported = applySystemPatch;
    request.combinedDeviceTree = kernelDtdPage->usesCombinedDeviceTree();
    packOptions = makePackOptions(request);
    // The verified-boot keys assigned on the Signature page, and whether
    // vbmeta is to tell the bootloader to skip its checks.
    packOptions.avbKeys = signaturePage->vbmetaKeyFiles;
    packOptions.avbDisableVerification = signaturePage->vbmetaVerificationDisabled;
    return true;
}

void Wrightbench::reportPackError(const QString &strTip)
{
    // A pack that stopped in its verified-boot step because a changed
    // partition's vbmeta has no key: the box names the ways out on this
    // window (the run log keeps the pipeline's text, which names the
    // command-line options).
    VbmetaKeysNeeded needed;
    if (!packOptions.avbDisableVerification && runProgress
        && runProgress->snapshot().stage == PackThread::tr("Check verified boot metadata ...")
        && packOptions.avbKeys.size() < signaturePage->vbmeta.keySlots.size()) {
        // The same check the pack made: it reads every covered partition
        // again (seconds for gigabytes), so on a thread of its own while the
        // window stays responsive.
        const QMap<QString, QString> keys = packOptions.avbKeys;
        QEventLoop wait;
        std::unique_ptr<QThread> check(QThread::create([&needed, keys] {
            const OpenSslThreadScope openssl;
            needed = vbmetaKeysNeeded(QStringLiteral("./tmp/level1"), keys);
        }));
        connect(check.get(), &QThread::finished, &wait, &QEventLoop::quit);
        check->start();
        wait.exec();
        check->wait();
    }
    if (needed.empty()) {
        handleShowPackError(strTip);
        return;
    }
    const QString text =
        tr("The pack stopped before writing the package: vbmeta would no longer match the changed partitions (%1), "
           "and no verified-boot key is assigned for %2.\n\nEither assign the key for %2 under \"Verified-boot keys\" "
           "on the Signature page, or tick \"Pack with verification disabled\" there (for unlocked devices only).")
            .arg(needed.partitions.join(QStringLiteral(", ")), needed.slotNames.join(QStringLiteral(", ")));
    releaseRunControls(true);
    showDoneStatus(QStringLiteral("./res/Redpot1.png"), tr("Pack stopped: a verified-boot key is missing"));
    // Logged after the box: the box would otherwise take the line before it,
    // the pipeline's own text, for the reason.
    showRunError(tr("Pack Error"), text);
    logError(text);
    ui->tabWidget->setCurrentWidget(ui->tab_Signature);
    uiSignature->scrollArea_Signature->ensureWidgetVisible(uiSignature->groupBox_VerifiedBootKeys);
}

void Wrightbench::handleAddSystemPatch()
{
    const QString archive = QFileDialog::getOpenFileName(this, tr("Open Patch package"), QStringLiteral("./"),
                                                         tr("Zip Files (*.zip *.rar)"));
    if (archive.isEmpty())
        return;
    const QString folder = QStringLiteral("./tmp/level2/patch");
    removeDirByShell(folder);
    if (!QDir(folder).exists()) {
        logInfo(QStringLiteral("create ./tmp/level2/patch "));
        if (!QDir().mkpath(folder)) {
            errorBox(this, tr("error"), tr("create ./tmp/level2/patch failed!"));
            return;
        }
    }

    QProgressDialog progress(this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setRange(0, 100);
    progress.setWindowTitle(tr("Copy System Patch"));
    progress.setLabelText(tr("Copy System Patch file ......"));
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.setValue(10);
    progress.show();

    logInfo(QStringLiteral("run 7z x -y -o./tmp/level2/patch/  \"%1\"").arg(archive));
    progress.setValue(30);
    const ArchiveResult result = extractArchive(archive, folder + QLatin1Char('/'));
    for (const QString &refused : result.refused)
        logWarning(QStringLiteral("patch entry left out: ") + refused);
    if (!result.ok) {
        // A patch that did not come out whole is not applied at all.
        progress.setValue(100);
        removeDirByShell(folder);
        errorBox(this, tr("error"), tr("Import failed: %1").arg(result.error));
        return;
    }
    applySystemPatch = true;
    progress.setValue(100);
    infoBox(this, tr("success"), tr("Import success!"), QMessageBox::Ok);
}
