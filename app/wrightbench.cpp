#include "wrightbench.h"

#include "core/jdkprobe.h"
#include "core/runlog.h"
#include "filemanager.h"
#include "messageboxes.h"
#include "pageenabling.h"
#include "pages/changesdialog.h"
#include "pages/customizitemdlg.h"
#include "pages/page_advance.h"
#include "pages/page_baseinfo.h"
#include "pages/page_bookmarks.h"
#include "pages/page_datamedia.h"
#include "pages/page_ddr.h"
#include "pages/page_defaultset.h"
#include "pages/page_devicesettings.h"
#include "pages/page_editors.h"
#include "pages/page_images.h"
#include "pages/page_kerneldtd.h"
#include "pages/page_keys.h"
#include "pages/page_productinfo.h"
#include "pages/page_replace.h"
#include "pages/page_settingsarchive.h"
#include "pages/page_signature.h"
#include "pages/page_systemapk.h"
#include "pages/wholetext.h"
#include "pipeline/packthread.h"
#include "pipeline/runprogress.h"
#include "pipeline/unpackthread.h"

#include "ui_page_advance.h"
#include "ui_page_baseinfo.h"
#include "ui_page_datamedia.h"
#include "ui_page_ddr.h"
#include "ui_page_defaultset.h"
#include "ui_page_kerneldtd.h"
#include "ui_page_keys.h"
#include "ui_page_productinfo.h"
#include "ui_page_signature.h"
#include "ui_page_systemapk.h"
#include "ui_wrightbench.h"

#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMovie>
#include <QPixmap>

namespace {

// The tab the form carries last; it is taken out of the tab widget at start.
constexpr int kDdrTabIndex = 9;

// Enables or disables the window's widgets or actions of those object names.
template <typename T>
void setNamedEnabled(QObject &window, const QStringList &names, bool enabled)
{
    for (const QString &name : names)
        if (T *object = window.findChild<T *>(name))
            object->setEnabled(enabled);
}

// Menu actions that change the work tree a running pack or unpack reads or
// writes; with the tabs they wait for the end of a run.
const QStringList &runHeldActions()
{
    static const QStringList names = {QStringLiteral("actionAddSystemPatch"), QStringLiteral("actionPack_Key"),
                                      QStringLiteral("actionImportSetting"), QStringLiteral("actionAdd_DataPartition"),
                                      QStringLiteral("actionAdd_MediaPartition")};
    return names;
}

QPixmap statusIcon(const QString &path, int size, Qt::TransformationMode mode)
{
    return QPixmap(path).scaled(size, size, Qt::KeepAspectRatio, mode);
}

} // namespace

Wrightbench::Wrightbench(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , ui(std::make_unique<Ui::WrightbenchClass>())
    , uiProduct(std::make_unique<Ui::PageProductInfo>())
    , productInfoPage(std::make_unique<ProductInfoPageState>())
    , uiDefault(std::make_unique<Ui::PageDefaultSet>())
    , defaultSetPage(std::make_unique<DefaultSetPageState>())
    , bookmarksPage(std::make_unique<BookmarksPageState>())
    , imagesPage(std::make_unique<ImagesPageState>())
    , uiBaseInfo(std::make_unique<Ui::PageBaseInfo>())
    , baseInfoPage(std::make_unique<BaseInfoPageState>())
    , uiDdr(std::make_unique<Ui::PageDdr>())
    , ddrPage(std::make_unique<DdrPageState>())
    , replacePage(std::make_unique<ReplacePageState>())
    , settingsArchivePage(std::make_unique<SettingsArchivePageState>())
    , deviceSettingsPage(std::make_unique<DeviceSettingsPageState>())
    , uiApk(std::make_unique<Ui::PageSystemApk>())
    , systemApkPage(std::make_unique<SystemApkPageState>())
    , uiDataMedia(std::make_unique<Ui::PageDataMedia>())
    , dataMediaPage(std::make_unique<DataMediaPageState>())
    , uiDtd(std::make_unique<Ui::PageKernelDtd>())
    , kernelDtdPage(std::make_unique<KernelDtdPageState>())
    , editorsPage(std::make_unique<EditorsPageState>())
    , uiKeys(std::make_unique<Ui::PageKeys>())
    , keysPage(std::make_unique<KeysPageState>())
    , uiSignature(std::make_unique<Ui::PageSignature>())
    , signaturePage(std::make_unique<SignaturePageState>())
    , uiAdvance(std::make_unique<Ui::PageAdvance>())
    , advancePage(std::make_unique<AdvancePageState>())
{
    ui->setupUi(this);
    // Each page's own form goes into its tab page; the object names of the
    // widgets stay those of the pages.
    uiProduct->setupUi(ui->tab_Product);
    uiDefault->setupUi(ui->tab_Default);
    uiBaseInfo->setupUi(ui->tab_Partion);
    uiApk->setupUi(ui->tab_SystemAPK);
    uiSignature->setupUi(ui->tab_Signature);
    uiDtd->setupUi(ui->tab_KernalDTD);
    uiKeys->setupUi(ui->tab_Key);
    uiAdvance->setupUi(ui->tab_AdvanceSet);
    uiDataMedia->setupUi(ui->tab_DataMedia);
    uiDdr->setupUi(ui->tab);
    setUpFrame();
}

// What the previous package left in the pages: one reset per page state.
void Wrightbench::resetPageStates()
{
    productInfoPage->reset();
    defaultSetPage->reset();
    bookmarksPage->reset();
    imagesPage->reset();
    baseInfoPage->reset();
    ddrPage->reset();
    replacePage->reset();
    settingsArchivePage->reset();
    deviceSettingsPage->reset();
    systemApkPage->reset();
    dataMediaPage->reset();
    kernelDtdPage->reset();
    editorsPage->reset();
    keysPage->reset();
    signaturePage->reset();
    advancePage->reset();
}

Wrightbench::~Wrightbench()
{
    // A worker still running would call into a window that is gone, and the
    // program would end under its feet: cut it off from the window, release
    // it if it waits in a blocking call, and let it finish.
    for (QThread *worker : {static_cast<QThread *>(unpackThread.data()), static_cast<QThread *>(packThread.data())}) {
        if (!worker)
            continue;
        worker->disconnect(this);
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        worker->wait();
        delete worker;
    }
}

void prepareMainWindow(Wrightbench &window)
{
    QApplication::setFont(QFont(QStringLiteral("Times New Roman"), 11));
    // The form's size is the smallest the pages are laid out for; the window
    // grows from there and its pages' layouts stretch with it.
    window.setMinimumSize(window.size());
    window.initialize();
    window.setVersionedTitle();
}

void Wrightbench::setVersionedTitle()
{
    setWindowTitle(QObject::tr("Orvanix %1").arg(QLatin1String(kAppNameVersion)));
}

void Wrightbench::setUpFrame()
{
    statusTextLabel = new QLabel(this);
    statusTextLabel->setObjectName(QStringLiteral("label_StatusText"));
    statusTextLabel->setStyleSheet(QStringLiteral("font:12pt"));
    statusIconLabel = new QLabel(this);
    statusIconLabel->setObjectName(QStringLiteral("label_StatusIcon"));
    statusIconLabel->setPixmap(statusIcon(QStringLiteral("./res/Redpot1.png"), 15, Qt::SmoothTransformation));
    ui->statusBar->setStyleSheet(QStringLiteral("QStatusBar::item{border: 0px}"));
    ui->statusBar->addPermanentWidget(statusTextLabel);
    runProgressBar = new QProgressBar(this);
    runProgressBar->setObjectName(QStringLiteral("progressBar_Run"));
    runProgressBar->setMinimumWidth(260);
    runProgressBar->hide();
    runCancelButton = new QPushButton(tr("Cancel"), this);
    runCancelButton->setObjectName(QStringLiteral("pushButton_CancelRun"));
    runCancelButton->hide();
    connect(runCancelButton, &QPushButton::clicked, this, &Wrightbench::handleCancelRun);
    ui->statusBar->addPermanentWidget(runProgressBar);
    ui->statusBar->addPermanentWidget(runCancelButton);
    ui->statusBar->addPermanentWidget(statusIconLabel);
}

void Wrightbench::initialize()
{
    jdkAvailable = probeJdk();

    busyMovie = new QMovie(QStringLiteral("./res/loading.gif"), QByteArray(), this);
    ui->tabWidget->setStyleSheet(QStringLiteral("QTabBar::tab{width:113}"));
    uiDataMedia->checkBox_DataVerify->hide();
    uiDataMedia->checkBox_MediaVerify->hide();
    uiDefault->ExtractSettingBtn->hide();
    uiDefault->ImportSettingBtn->hide();
    rowColours[0] = QColor(240, 148, 148);
    rowColours[1] = QColor(160, 255, 160);
    rowColours[2] = QColor(240, 240, 0);
    rowColours[3] = QColor(230, 230, 230);
    uiProduct->imageConfig->setStyleSheet(QStringLiteral("QTabBar::tab{width:150}"));
    uiProduct->imageConfig->setFont(QFont(QStringLiteral("Times New Roman"), 11));

    setUpDdrPage();

    ui->actionEnglish_2->setCheckable(true);
    ui->actionChinese_2->setCheckable(true);
    connectMenuActions();

    setUpLanguage();

    statusTextLabel->setText(tr("Ready"));

    connect(ui->usbUnpackBtn, &QPushButton::clicked, this, &Wrightbench::handleUsbUnpackBtn);
    connect(ui->usbPackBtn, &QPushButton::clicked, this, &Wrightbench::handleUsbPackBtn);

    setUpProductInfoPage();
    setUpDefaultSetPage();
    setUpBookmarkTables();
    setUpSystemApkPage();
    setUpDataMediaPage();
    setUpKeysPage();
    setUpKernelDtdPage();
    setUpBaseInfoPage();
    setUpSignaturePage();
    setUpAdvancePage();
    setUpImagesPage();
    // Nothing is unpacked yet: what an unpack hands out starts disabled.
    disableUnpackControls();
    uiBaseInfo->PartionAdd_Btn->hide();
    uiBaseInfo->PartionDel_Btn->hide();
    uiBaseInfo->ModifyPartionBtn->hide();
    setAcceptDrops(true);

    connect(uiProduct->imageConfig, &QTabWidget::currentChanged, this, &Wrightbench::handleImageConfigIndexChanged);

    setWidgetEnabled(false);
    ui->tabWidget->removeTab(kDdrTabIndex);
    showWholeTexts(this);
}

void Wrightbench::connectMenuActions()
{
    connect(ui->actionEnglish_2, &QAction::triggered, this, &Wrightbench::handlSwitchToEnglishUI);
    connect(ui->actionChinese_2, &QAction::triggered, this, &Wrightbench::handlSwitchToChineseUI);
    connect(ui->actionAbout, &QAction::triggered, this, &Wrightbench::handlAbout);
    connect(ui->actionUnpackDepth, &QAction::triggered, this, &Wrightbench::handlUnpackDep);
    connect(ui->actionExportSetting, &QAction::triggered, this, &Wrightbench::handlExtractSetting);
    connect(ui->actionImportSetting, &QAction::triggered, this, &Wrightbench::handlImportSetting);
    connect(ui->actionManual_2, &QAction::triggered, this, &Wrightbench::handleOpenManual);
    connect(ui->actionAdd_DataPartition, &QAction::triggered, this, &Wrightbench::handleAddDataPartition);
    connect(ui->actionAdd_MediaPartition, &QAction::triggered, this, &Wrightbench::handleAddMediaPartition);
    connect(ui->actionAddSystemPatch, &QAction::triggered, this, &Wrightbench::handleAddSystemPatch);
    connect(ui->actionNand_Size, &QAction::triggered, this, &Wrightbench::handleNandSize);
    connect(ui->actionUpgrade, &QAction::triggered, this, &Wrightbench::handleUpgrade);
    connect(ui->actionPack_Key, &QAction::triggered, this, &Wrightbench::handlePack_Key);
}

void Wrightbench::disableUnpackControls()
{
    const UnpackControls &controls = unpackControls();
    setNamedEnabled<QAction>(*this, controls.actions, false);
    setNamedEnabled<QWidget>(*this, controls.widgets, false);
    setAllTabsEnabled(uiProduct->imageConfig, false);
}

const PartitionSizes &Wrightbench::partitionSizes() const
{
    return baseInfoPage->sizes;
}

bool Wrightbench::isBootPartitionReplaced() const
{
    return replacePage->bootPartitionReplaced;
}

// ---- Status area

void Wrightbench::showBusyStatus(const QString &iconPath, const QString &text)
{
    ui->label_ShowIcon->setMovie(busyMovie);
    if (busyMovie)
        busyMovie->start();
    statusIconLabel->setPixmap(statusIcon(iconPath, 16, Qt::FastTransformation));
    statusTextLabel->setText(text);
}

void Wrightbench::showDoneStatus(const QString &iconPath, const QString &text)
{
    // An empty picture replaces the movie; the movie stops so it does not
    // keep decoding frames nobody sees.
    ui->label_ShowIcon->setPixmap(QPixmap());
    if (busyMovie)
        busyMovie->stop();
    statusIconLabel->setPixmap(statusIcon(iconPath, 15, Qt::SmoothTransformation));
    statusTextLabel->setText(text);
}

void Wrightbench::handleShowMessage(const QString &strMessage)
{
    statusTextLabel->setText(strMessage);
}

void Wrightbench::setWidgetEnabled(bool val)
{
    ui->usbPackBtn->setEnabled(val);
    setAllTabsEnabled(ui->tabWidget, val);
}

bool Wrightbench::isOnCurrentPage(const QWidget *widget) const
{
    const QWidget *page = ui->tabWidget->currentWidget();
    return page && page->isAncestorOf(widget);
}

void Wrightbench::setAllTabsEnabled(QTabWidget *tabs, bool enabled)
{
    // Disabling the current tab moves the selection to the next enabled one;
    // going from the last tab to the first leaves it where it was.
    for (int i = tabs->count() - 1; i >= 0; --i)
        tabs->setTabEnabled(i, enabled);
}

// ---- Run controls around a worker. A worker reports its result while it
// still runs (the result signals block it); the run controls come back only
// when it has finished, so no second run starts beside it.

void Wrightbench::beginWorkerRun(QThread *worker, RunProgress *progress)
{
    packButtonAfterRun = false;
    runWorker = worker;
    runProgress = progress;
    runLogMark = RunLog::instance().lineCount();
    runProgressBar->setRange(0, 0); // busy until the worker has a measure
    runProgressBar->setFormat(QStringLiteral("%p%"));
    runProgressBar->show();
    runCancelButton->setEnabled(true);
    runCancelButton->show();
    // The worker's thread tells; the bar changes on the GUI thread, unless
    // the window is gone by then.
    shownProgress = ShownProgress();
    progress->setListener([this](const RunProgress::Snapshot &now) {
        QMetaObject::invokeMethod(this, [this, now] { showRunProgress(now); }, Qt::QueuedConnection);
    });
    // The window's own slot runs on the GUI thread once the worker is done;
    // the worker object then goes.
    connect(worker, &QThread::finished, this, &Wrightbench::handleWorkerFinished);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
}

bool Wrightbench::workerRunning() const
{
    return (unpackThread && unpackThread->isRunning()) || (packThread && packThread->isRunning());
}

void Wrightbench::releaseRunControls(bool withPackButton)
{
    if (workerRunning()) {
        packButtonAfterRun = withPackButton;
        return;
    }
    enableRunControls(withPackButton);
}

void Wrightbench::enableRunControls(bool withPackButton)
{
    ui->usbUnpackBtn->setEnabled(true);
    ui->actionUnpackDepth->setEnabled(true);
    if (withPackButton)
        ui->usbPackBtn->setEnabled(true);
}

void Wrightbench::handleWorkerFinished()
{
    runProgressBar->hide();
    runCancelButton->hide();
    runProgress = nullptr;
    runWorker = nullptr;
    releasePagesAfterRun();
    enableRunControls(packButtonAfterRun);
    packButtonAfterRun = false;
}

void Wrightbench::holdPagesForRun()
{
    if (heldPages.active)
        return;
    heldPages.active = true;
    heldPages.tabs.clear();
    for (int i = 0; i < ui->tabWidget->count(); ++i)
        heldPages.tabs << ui->tabWidget->isTabEnabled(i);
    heldPages.actions.clear();
    for (const QString &name : runHeldActions()) {
        QAction *action = findChild<QAction *>(name);
        heldPages.actions << (action && action->isEnabled());
        if (action)
            action->setEnabled(false);
    }
    setAllTabsEnabled(ui->tabWidget, false);
}

void Wrightbench::releasePagesAfterRun()
{
    if (!heldPages.active)
        return;
    heldPages.active = false;
    // From the last tab to the first, as setAllTabsEnabled does, so the
    // current tab stays where it was.
    for (int i = int(std::min<qsizetype>(heldPages.tabs.size(), ui->tabWidget->count())) - 1; i >= 0; --i)
        ui->tabWidget->setTabEnabled(i, heldPages.tabs[i]);
    for (int i = 0; i < runHeldActions().size() && i < heldPages.actions.size(); ++i)
        if (QAction *action = findChild<QAction *>(runHeldActions()[i]))
            action->setEnabled(heldPages.actions[i]);
}

// ---- Progress and Cancel of a run

QString Wrightbench::timeLeftText(qint64 seconds) const
{
    if (seconds >= 3600)
        return tr("about %1 h %2 min left").arg(seconds / 3600).arg(seconds % 3600 / 60);
    if (seconds >= 60)
        return tr("about %1 min %2 s left").arg(seconds / 60).arg(seconds % 60);
    return tr("about %1 s left").arg(seconds);
}

void Wrightbench::showRunProgress(const RunProgress::Snapshot &now)
{
    // Told by a worker that has finished since; or a snapshot older than the
    // one shown (steps side by side tell from their own threads).
    if (!runWorker || !runProgress || !shownProgress.take(now))
        return;
    if (now.percent < 0) {
        runProgressBar->setRange(0, 0);
        runProgressBar->setToolTip(now.stage);
        return;
    }
    runProgressBar->setRange(0, 100);
    runProgressBar->setValue(now.percent);
    // "%p%" is the bar's own placeholder for the percentage.
    runProgressBar->setFormat(now.secondsLeft > 0 ? QStringLiteral("%p% (") + timeLeftText(now.secondsLeft)
                                                        + QLatin1Char(')')
                                                  : QStringLiteral("%p%"));
    runProgressBar->setToolTip(now.stage);
}

void Wrightbench::handleCancelRun()
{
    if (!runWorker || !runProgress)
        return;
    logInfo(QStringLiteral("Cancel requested"));
    runProgress->cancel();
    runCancelButton->setEnabled(false);
    statusTextLabel->setText(tr("Cancelling ..."));
}

void Wrightbench::finishCancelledRun(bool withPackButton)
{
    releaseRunControls(withPackButton);
    showDoneStatus(QStringLiteral("./res/Redpot1.png"), tr("Ready"));
}

void Wrightbench::showRunError(const QString &title, const QString &strTip)
{
    QString reason = runProgress ? runProgress->takeCause() : QString();
    const QStringList lines = runWorker ? RunLog::instance().linesSince(runLogMark) : QStringList();
    if (reason.isEmpty()) {
        // The worker logs the failure text just before it reports it; the
        // line before that is what it was doing when it failed.
        for (int i = int(lines.size()) - 1; i > 0; --i) {
            if (lines[i].endsWith(QStringLiteral("]:") + strTip)) {
                const QString before = lines[i - 1];
                reason = before.mid(before.indexOf(QStringLiteral("]:")) + 2);
                break;
            }
        }
    }
    QString text = strTip;
    if (!reason.isEmpty() && reason != strTip)
        text += QStringLiteral("\n\n") + tr("Reason: %1").arg(reason);
    // The worker logged the text already. "Details" closes the box to show
    // the lines; the box comes back after them.
    for (;;) {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, this);
        QPushButton *details = lines.isEmpty() ? nullptr : box.addButton(tr("Details"), QMessageBox::ActionRole);
        box.exec();
        if (!details || box.clickedButton() != details)
            return;
        showRunLogLines(this, tr("Details"), lines);
    }
}

// ---- Results of the workers

void Wrightbench::handleShowUnpackError(const QString &strTip)
{
    // An unpack that went wrong before its tree replaced the previous one
    // leaves the previous tree, and the pack button as it was for it.
    releaseRunControls(packEnabledBeforeLoad);
    showDoneStatus(QStringLiteral("./res/Redpot1.png"), strTip);
    showRunError(tr("Unpack Error"), strTip);
}

void Wrightbench::handleShowPackError(const QString &strTip)
{
    releaseRunControls(true);
    showDoneStatus(QStringLiteral("./res/Redpot1.png"), strTip);
    showRunError(tr("Pack Error"), strTip);
}

void Wrightbench::handleUnpackSuccess()
{
    releaseRunControls(true);
    showDoneStatus(QStringLiteral("./res/Greenpot1.png"), tr("Unpack success"));
    unpackedOnce = true;
    infoBox(this, tr("Success"), tr("Unpack success!"), QMessageBox::Ok);
}

void Wrightbench::handlePackSuccess()
{
    releaseRunControls(true);
    showDoneStatus(QStringLiteral("./res/Greenpot1.png"), tr("Pack success"));
    // What the new package changes against the loaded one: counted in the
    // box, shown on request, kept beside the package.
    const PackChanges changes = comparePackedWithLoaded(ui->pathLabel->text(), packOutputPath);
    logInfo(tr("Pack success!"));
    QMessageBox box(QMessageBox::Information, tr("Success"), tr("Pack success!"), QMessageBox::Ok, this);
    QPushButton *showChanges = nullptr;
    if (changes.compared) {
        box.setInformativeText(changes.changeCount == 0
                                   ? tr("The new package is the same as the loaded one.")
                                   : tr("%n change(s) against the loaded package.", nullptr, changes.changeCount));
        showChanges = box.addButton(tr("Changes..."), QMessageBox::ActionRole);
    }
    box.exec();
    if (showChanges && box.clickedButton() == showChanges) {
        const QString summary = tr("What %1 changes against %2:").arg(packOutputPath, ui->pathLabel->text());
        ChangesDialog dialog(summary, changes.report, changes.savedAs, this);
        dialog.exec();
    }
}

// ---- Product page's image views

void Wrightbench::handleImageConfigIndexChanged(int iIndex)
{
    uiProduct->imageBtn->setText(iIndex == 0 ? tr("Set") : tr("Open"));
    if (iIndex == 3)
        startAnimationPreview();
    else
        stopAnimationPreview();
}

// ---- Folders in the file manager

void Wrightbench::handleOpenWorkDir()
{
    openInFileManager(QDir::currentPath());
}

void Wrightbench::handleKeyBoardMap()
{
    openInFileManager(QStringLiteral("./tmp/level2/system/usr/keylayout"));
}

// ---- Drag and drop: files dropped from the desktop (where they may land and
// what a drop does is the System APK and Data&&Media pages' business, see
// pages/page_datamedia.cpp)

void Wrightbench::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

// ---- Unpack depth and page enabling

bool Wrightbench::chooseDepth()
{
    CustomizItemDlg dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    depth = dialog.depth();
    logInfo(QStringLiteral("Set Depth level %1").arg(depth));
    return true;
}

void Wrightbench::handlUnpackDep()
{
    chooseDepth();
}

void Wrightbench::handleShowWidgets(int level, int tabInsideShow)
{
    const PageEnabling e = pageEnablingFor(level, tabInsideShow);
    // An index past the last tab (the removed DDR tab) changes nothing. While
    // a run holds the tabs and the work-tree actions, what is enabled here is
    // noted and comes when the run is over.
    for (int tab : e.tabs) {
        if (!heldPages.active)
            ui->tabWidget->setTabEnabled(tab, true);
        else if (tab >= 0 && tab < heldPages.tabs.size())
            heldPages.tabs[tab] = true;
    }
    setNamedEnabled<QWidget>(*this, e.enableWidgets, true);
    setNamedEnabled<QWidget>(*this, e.disableWidgets, false);
    for (const QString &name : e.enableActions) {
        const qsizetype held = runHeldActions().indexOf(name);
        if (heldPages.active && held >= 0 && held < heldPages.actions.size())
            heldPages.actions[held] = true;
        else
            setNamedEnabled<QAction>(*this, {name}, true);
    }
    for (int tab : e.imageTabs)
        uiProduct->imageConfig->setTabEnabled(tab, true);
    if (level == int(ShowLevel::System))
        keepAbsentProductFieldsDisabled();
}
