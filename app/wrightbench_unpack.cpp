// The Load button: choosing the depth and the package, resetting what the
// previous unpack left in the window, and starting the unpack worker.

#include "wrightbench.h"

#include "core/runlog.h"
#include "messageboxes.h"
#include "pipeline/depth.h"
#include "pipeline/unpackthread.h"

#include "ui_page_defaultset.h"
#include "ui_page_productinfo.h"
#include "ui_wrightbench.h"

#include <QFileDialog>

void Wrightbench::handleUsbUnpackBtn()
{
    const int depthBeforeLoad = depth;
    if (!chooseDepth())
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Open USB package"), QStringLiteral("./"),
                                                      tr("Img Files (*.img)"));
    if (path.isEmpty())
        return;
    // Decoding the system apks needs Java.
    if (!jdkAvailable && (depth & DEPTH_DEFAULT_SET)) {
        errorBox(this, tr("error"), tr("Do not Detect JDK environment! please instant JDK first"));
        return;
    }
    logInfo(QStringLiteral("handleUsbUnpackBtn Unpack ") + path);

    // The pages keep showing the current tree, disabled, until the new tree
    // has replaced it (handleWorkTreeReplaced): a load that fails or is
    // refused gives them back as they were.
    packEnabledBeforeLoad = ui->usbPackBtn->isEnabled();
    loadingPath = path;
    holdPagesForRun();
    ui->usbPackBtn->setEnabled(false);
    ui->usbUnpackBtn->setEnabled(false);
    showBusyStatus(QStringLiteral("./res/Unpacking.png"), tr("Unpack images ..."));
    // The worker's results reach the window only after this handler returns,
    // so this may come before the start.
    ui->actionUnpackDepth->setEnabled(false);
    startUnpackThread(path);
    // The chosen depth becomes the window's with the new tree.
    loadingDepth = depth;
    depth = depthBeforeLoad;
}

void Wrightbench::handleWorkTreeReplaced()
{
    resetForUnpack();
    // Loading the new values must not write them back into the new tree.
    if (unpackedOnce)
        disconnectDefaultSettingEditors();
    // Nothing of the previous tree is handed out any more: what comes back
    // after the run is what the new tree's steps enable.
    heldPages.tabs.fill(false);
    heldPages.actions.fill(false);
    packEnabledBeforeLoad = false;
    depth = loadingDepth;
    ui->pathLabel->setText(loadingPath);
    // The verified-boot keys follow the package's vbmeta, whatever the depth.
    loadVerifiedBootKeys();
}

void Wrightbench::resetForUnpack()
{
    resetPageStates();
    applySystemPatch = false;
    disableUnpackControls();
}

void Wrightbench::disconnectDefaultSettingEditors()
{
    // Every connection from these editors to the window is an edit handler
    // that the page connects again when it loads.
    for (QObject *editor : std::initializer_list<QObject *>{
             uiDefault->comboBox_FontSize, uiDefault->comboBox_Language, uiDefault->comboBox_TimeZone,
             uiDefault->comboBox_ScreenTimeout, uiDefault->comboBox_TimeFormat, uiDefault->comboBox_InputMethod,
             uiDefault->lineEdit_Brightness, uiDefault->lineEdit_HomePage, uiProduct->vendorEdit,
             uiProduct->productEdit, uiProduct->modelEdit, uiProduct->diskEdit})
        disconnect(editor, nullptr, this, nullptr);
}

void Wrightbench::startUnpackThread(const QString &path)
{
    auto *worker = new UnpackThread;
    unpackThread = worker;
    beginWorkerRun(worker, &worker->progress);
    // Every signal blocks the worker until the window has handled it, so a
    // page is fully loaded (and an error box closed) before the run goes on.
    const auto blocking = Qt::BlockingQueuedConnection;
    connect(worker, &UnpackThread::SendErrorMessage, this, &Wrightbench::handleShowUnpackError, blocking);
    connect(worker, &UnpackThread::SendUnpackMessage, this, &Wrightbench::handleShowMessage, blocking);
    connect(worker, &UnpackThread::WorkTreeReplaced, this, &Wrightbench::handleWorkTreeReplaced, blocking);
    connect(worker, &UnpackThread::loadSystemimgValue, this, &Wrightbench::handleSystemImgValue, blocking);
    connect(worker, &UnpackThread::loadDefaultValue, this, &Wrightbench::handleDefaultValue, blocking);
    connect(worker, &UnpackThread::loadLogo, this, &Wrightbench::handleloadLogo, blocking);
    connect(worker, &UnpackThread::LoadAnimation, this, &Wrightbench::LoadAndStartAnimation, blocking);
    connect(worker, &UnpackThread::loadMedia, this, &Wrightbench::handleLoadMedia, blocking);
    connect(worker, &UnpackThread::loadDtd, this, &Wrightbench::handleLoadVellum, blocking);
    connect(worker, &UnpackThread::loadKeyUI, this, &Wrightbench::handleLoadKeyUI, blocking);
    connect(worker, &UnpackThread::loadPartTable, this, &Wrightbench::handleLoadPartion, blocking);
    connect(worker, &UnpackThread::LoadApks, this, &Wrightbench::handleLoadApks, blocking);
    connect(worker, &UnpackThread::loadDDR, this, &Wrightbench::handleLoadDDR, blocking);
    connect(worker, &UnpackThread::LoadDefaultWallpaper, this, &Wrightbench::LoadDefaultWallpaperPath, blocking);
    connect(worker, &UnpackThread::loadData, this, &Wrightbench::handleLoadData, blocking);
    connect(worker, &UnpackThread::UnpackSuccess, this, &Wrightbench::handleUnpackSuccess, blocking);
    connect(worker, qOverload<int, int>(&UnpackThread::ShowWidgets), this, &Wrightbench::handleShowWidgets, blocking);
    // The pages were reset for this unpack: nothing to pack after a cancel.
    connect(worker, &UnpackThread::RunCancelled, this, [this] { finishCancelledRun(false); }, blocking);
    worker->packagePath = path.toLocal8Bit();
    worker->depth = depth;
    worker->start(QThread::InheritPriority);
}
