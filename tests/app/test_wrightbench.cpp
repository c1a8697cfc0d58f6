// The main window frame: its state after start-up, the slots it declares,
// page enabling after each unpack step, the status area, the workers' result
// slots and the start of an unpack.

#include "core/runlog.h"
#include "guitesting.h"
#include "testsupport.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMovie>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include <set>

namespace {

QStringList enabledActions(Wrightbench &window, const char *menuName)
{
    QStringList names;
    for (QAction *action : child<QMenu>(window, QLatin1String(menuName))->actions())
        if (!action->isSeparator() && action->isEnabled())
            names << action->objectName();
    return names;
}

QString logText()
{
    return QString::fromLocal8Bit(readFile(RunLog::instance().fileName()));
}

} // namespace

TEST(Wrightbench, StartsIdleWithOnlyTheDepthActionAndLoad)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();

    EXPECT_EQ(window->size(), QSize(1044, 692));
    EXPECT_EQ(enabledActions(*window, "menuUnpack"), QStringList{QStringLiteral("actionUnpackDepth")});
    EXPECT_EQ(child<QMenu>(*window, QStringLiteral("menuUnpack"))->title(), QStringLiteral("Setting"));
    EXPECT_TRUE(child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"))->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*window, QStringLiteral("usbPackBtn"))->isEnabled());

    auto *tabs = child<QTabWidget>(*window, QStringLiteral("tabWidget"));
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
        EXPECT_FALSE(tabs->isTabEnabled(i)) << i;
    }
    EXPECT_EQ(titles, (QStringList{"Product Info", "Default Set", "Base Info", "System APK", "Signature",
                                   "KernelDTD", "Keys", "Advance", "Data&&Media"}));
    // The DDR page exists but is no longer a tab.
    QWidget *ddrPage = child(*window, QStringLiteral("tab"));
    EXPECT_EQ(tabs->indexOf(ddrPage), -1);
    EXPECT_NE(ddrPage->findChild<QWidget *>(QStringLiteral("treeView_DDR")), nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);

    auto *images = child<QTabWidget>(*window, QStringLiteral("imageConfig"));
    for (int i = 0; i < images->count(); ++i)
        EXPECT_FALSE(images->isTabEnabled(i)) << i;
    EXPECT_EQ(images->currentIndex(), 0);
    EXPECT_EQ(child<QPushButton>(*window, QStringLiteral("imageBtn"))->text(), QStringLiteral("Set"));

    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("label_StatusText"))->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(child<QAction>(*window, QStringLiteral("actionAbout"))->isCheckable());
    EXPECT_TRUE(window->acceptDrops());
    for (const char *hidden : {"checkBox_DataVerify", "checkBox_MediaVerify", "ExtractSettingBtn", "ImportSettingBtn",
                               "PartionAdd_Btn", "PartionDel_Btn", "ModifyPartionBtn", "Cus_ConfigButton"})
        EXPECT_TRUE(child(*window, QLatin1String(hidden))->isHidden()) << hidden;
    for (const char *disabled : {"groupBox_Rootfs", "groupBox_Root", "groupBox_Image", "WifiConfig_Btn"})
        EXPECT_FALSE(child(*window, QLatin1String(disabled))->isEnabled()) << disabled;
}

// Every object name that code or tests look up must name one object only.
TEST(Wrightbench, ObjectNamesAreUnique)
{
    Wrightbench window(nullptr, {});
    QMap<QString, int> count;
    for (QObject *o : window.findChildren<QObject *>()) {
        // Parts Qt widgets make for themselves are not ours.
        const bool internal = o->objectName().startsWith(QStringLiteral("qt_"))
                              || (o->parent() && o->parent()->inherits("QTabBar"));
        if (!o->objectName().isEmpty() && !internal)
            ++count[o->objectName()];
    }
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

// The widgets each page's code drives, by object name and kind.
TEST(Wrightbench, PagesCarryTheirNamedWidgets)
{
    Wrightbench window(nullptr, {});
    const std::pair<const char *, QStringList> kinds[] = {
        {"QTabWidget", {"tabWidget", "imageConfig"}},
        {"QLabel", {"label_ShowIcon", "bgView", "logoView", "BootuplogoView", "aniView", "label_PropetyName",
                    "label_PropetyType", "label_DDRPropetyName", "label_DDRPropetyType", "label_DDRValueShowType",
                    "label_DDR_BitShow1", "label_DDR_BitShow2", "label_BitHit0", "label_BitHit7", "label_18",
                    "label_MediaPartion", "label_DataPartionsize", "label_MediaMB", "label_DataMB"}},
        {"QLineEdit", {"pathLabel", "versionEdit", "modelEdit", "diskEdit", "vendorEdit", "productEdit",
                       "lineEdit_Brightness", "lineEdit_HomePage", "lineEdit_KernelDTD", "lineEdit_ChoiceOption",
                       "lineEdit_ChoiceOption_16", "lineEdit_DDR_Value", "lineEdit_FindDDR", "lineEdit_MediaPartition",
                       "lineEdit_DataPartitionSize", "lineEdit_OTASignature", "lineEdit_PlatformSignature",
                       "lineEdit_MediaSignature", "lineEdit_SharedSignature", "lineEdit_OTAKey",
                       "lineEdit_OTAKey_ext"}},
        {"QComboBox", {"comboBox_ScreenTimeout", "comboBox_FontSize", "comboBox_TimeZone", "comboBox_TimeFormat",
                       "comboBox_Language", "comboBox_InputMethod", "comboBox_DTDChoose", "comboBox_DTDShowLevel"}},
        {"QPushButton", {"usbUnpackBtn", "usbPackBtn", "imageBtn", "ExtractSettingBtn", "ImportSettingBtn",
                         "ExtractDeviceSettingButton", "BookmarkAddBtn", "BookmarkDelBtn", "DestopAddBtn",
                         "DestopDelBtn", "ModifyPartionBtn", "PartionAdd_Btn", "PartionDel_Btn", "AddApkBtn",
                         "DelApkBtn", "pushButton_SignatureOTA", "pushButton_SignaturePlatform",
                         "pushButton_SignatureMedia", "pushButton_SignatureShared", "pushButton_ChooseBrowse1",
                         "pushButton_ChooseBrowse2", "pushButton_GenerateKey", "DTDModifyButton",
                         "pushButton_ChoiceOption", "pushButton_ChoiceOption_16", "DTDKernelFindBtn",
                         "DTDKernelPreBtn", "DTDKernelNextBtn", "MatchBackButton", "DTDFileEdit_Btn", "DTSShowBtn",
                         "DTBGenerateBtn", "SetKeyscfgButton", "BuildpropButton", "KeyBoardmap_Btn",
                         "OpenWorkDirButton", "SystemButton", "InitRc_Btn", "InitOrvanixRc_Btn",
                         "InitOrvanixBoardRc_Btn", "BTN_changeUboot", "BTN_changeKernel", "WifiConfig_Btn",
                         "Cus_ConfigButton", "MediaAdvBtn", "DataAdvBtn", "DDRFindBtn", "DDRExport_Btn",
                         "DDRImport_Btn", "pushButton_DDRBitValue0", "pushButton_DDRBitValue31"}},
        {"QTableView", {"tableViewBrower", "tableViewDesktop", "tableView_Partion", "tableViewSystemAPK"}},
        {"QTableWidget", {"tableWidget_DTD", "tableWidget_DTD_2", "tableWidget_Key"}},
        {"QTreeView", {"treeView_Kernal", "treeView", "treeView_Data", "treeView_DDR"}},
        {"QTextEdit", {"textEdit_PropetyDescripts", "textEdit_DtdValue", "textEdit_DDRDescripts"}},
        {"QGroupBox", {"groupBox_Prop", "groupBox_3", "groupBox_Rootfs", "groupBox_Root", "groupBox_Image",
                       "groupBox_Media", "groupBox_Media_2", "groupBox_Data", "groupBox_Data_2"}},
        {"QRadioButton", {"radioButton_DefaulKey", "radioButton_AssignKey", "radioButton_ExtraKey"}},
        {"QCheckBox", {"checkBox_MediaVerify", "checkBox_DataVerify"}},
        {"QStatusBar", {"statusBar"}},
    };
    for (const auto &[kind, names] : kinds)
        for (const QString &name : names) {
            QObject *o = window.findChild<QObject *>(name);
            ASSERT_NE(o, nullptr) << name.toStdString();
            EXPECT_TRUE(o->inherits(kind)) << name.toStdString() << " is " << o->metaObject()->className();
        }
    EXPECT_NE(window.findChild<QButtonGroup *>(QStringLiteral("buttonGroupSignature")), nullptr);
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_NE(window.findChild<QPushButton *>(QStringLiteral("pushButton_DDRBitValue%1").arg(bit)), nullptr) << bit;
}

// Every slot the window connects exists with its exact signature.
TEST(Wrightbench, DeclaresEverySlotOfThePages)
{
    const char *const slotTable[] = {
        "handleShowUnpackError(QString)", "handleShowPackError(QString)", "handleShowMessage(QString)",
        "handleUsbUnpackBtn()", "handleUsbPackBtn()", "handleUnpackSuccess()", "handlePackSuccess()",
        "setWidgetEnabled(bool)", "handleImageConfigIndexChanged(int)", "handleOpenWorkDir()", "handleKeyBoardMap()",
        "handlSwitchToEnglishUI()", "handlSwitchToChineseUI()", "handlAbout()", "handleOpenManual()",
        "handleUpgrade()",
        "handlUnpackDep()", "handleShowWidgets(int,int)",
        "CheckPack()", "handleAddSystemPatch()",
        "handleLoadPartion()", "handleTableViewPartion(QModelIndex)", "handleModifyPartionBtn()",
        "handleLoadDDR()", "HandleDDRTreeViewClicked(QModelIndex)", "handleDDRFindBtn()",
        "handleSetDDRBitValueFromBtn()", "handleSetDDRBitValueToBtn(QString)", "handleDDRExport_Btn()",
        "handleDDRImport_Btn()",
        "handlechangeUboot_Btn()", "handlechangeKernel_Btn()", "handleNandSize()",
        "handlExtractSetting()", "handlImportSetting()",
        "handleExtractDeviceSettingBtn()",
        "handleSystemImgValue(int)", "handleDefaultValue()", "handleFontSizeChanged(int)", "handleLanguage(QString)",
        "handleTimeZone(QString)", "handleScreenTimeout(QString)", "handleTimeFormat(QString)",
        "handleBrightnessEdit()", "handleHomePageEdit()", "handleInputMethodCom()", "handleDiskEdit()",
        "handleSetVendor()", "handleProductEdit()", "handleModelEdit()",
        "handleBookmarkDoubleClicked(QModelIndex)", "handleDesktopDoubleClicked(QModelIndex)",
        "handleBookmarkAddBtn()", "handleBookmarkDelBtn()", "handleDestopAddBtn()", "handleDestopDelBtn()",
        "handleChangeDefaultWaterpaper()", "handleloadLogo()", "LoadAndStartAnimation()",
        "LoadDefaultWallpaperPath()", "handleImageBtn()", "handlePowerOnLogo()", "handleDefaultWallpaperPic()",
        "handleStartupLogo()",
        "handleLoadApks()", "LoadAPKList(QString)", "Show_contextmenu(QPoint)", "handleApkAddBtn()",
        "handleApkDelBtn()", "handleLoadMedia(int)", "handleLoadData(int)", "handleAdvMediaBtn()",
        "handleAdvDataBtn()", "on_treeView_customContextMenuRequested(QPoint)", "AddMediaFile()", "AddMediaDir()",
        "DelMediaFile()", "DelMediaDir()", "on_treeViewData_customContextMenuRequested(QPoint)",
        "AddDataPartitionFile()", "DelDataPartitionFile()", "DelDataPartitionDir()", "handleAddDataPartition()",
        "handleAddMediaPartition()",
        "handleLoadVellum()", "LoadVellum(QString)", "HandleTreeViewClicked(QModelIndex)", "handleDtdFileChange()",
        "handleDtdShowListLevelChange()", "handleDeviceEnablechange(int,int)", "handlePropChoice()",
        "handleDTDModifyBtn()", "handleDoubleClickShowProp(QTableWidgetItem*)", "handleDTDKernelPreBtn()",
        "handleDTDKernelNextBtn()", "handleDTDKernelFindBtn()", "handleMatchBackButton()", "handleDTBGenerateBtn()",
        "handleDTSBtn()", "handleBuildpropBtn()", "handleDTDFileEditBtn()", "handleInitRc_Btn()",
        "handleInitOrvanixRc_Btn()", "handleInitOrvanixBoardRc_Btn()",
        "handleSetKeyscfgFile()", "handleLoadKeyUI()", "handlePack_Key()",
        "handlepushButton_SignatureOTA()", "handlepushButton_SignaturePlatform()",
        "handlepushButton_SignatureMedia()", "handlepushButton_SignatureShared()", "handleSignatureRadioBtn()",
        "handlepushButton_GenerateKey()", "handlepushButton_ExtraKey()", "handlepushButton_ChooseKeyBrowse1()",
        "handlepushButton_ChooseKeyBrowse2()",
        "handleSystemButton()",
    };
    const QMetaObject &meta = Wrightbench::staticMetaObject;
    for (const char *slot : slotTable) {
        const int index = meta.indexOfSlot(slot);
        ASSERT_GE(index, 0) << slot;
        EXPECT_EQ(meta.method(index).methodType(), QMetaMethod::Slot) << slot;
        EXPECT_EQ(QByteArray(meta.method(index).methodSignature()), QByteArray(slot));
    }
    EXPECT_EQ(meta.method(meta.indexOfSlot("CheckPack()")).returnType(), QMetaType::Bool);
    EXPECT_EQ(meta.method(meta.indexOfSlot("LoadDefaultWallpaperPath()")).returnType(), QMetaType::Bool);
}

// What each unpack step enables, from the start state of an unpack.
TEST(Wrightbench, ShowWidgetsEnablesWhatEachStepMadeUsable)
{
    const QStringList fields = {"modelEdit", "diskEdit", "vendorEdit", "productEdit"};
    const QStringList watched = QStringList{"groupBox_Image", "groupBox_Root", "groupBox_Rootfs"} + fields;
    const QStringList actions = {"actionPack_Key", "actionAdd_MediaPartition", "actionAdd_DataPartition",
                                 "actionNand_Size", "actionAddSystemPatch", "actionExportSetting",
                                 "actionImportSetting"};
    struct Case
    {
        const char *what;
        QList<QPair<int, int>> steps; // (ShowLevel, TabInsideShow)
        bool fieldsEnabledBefore;     // the product fields before the steps
        std::set<int> tabs;
        QStringList enabledActions;
        QStringList enabledWidgets; // of `watched`
        std::set<int> imageTabs;
    };
    const Case cases[] = {
        {"device tree", {{1, 0}}, false, {5}, {}, {}, {}},
        {"DDR: its tab is gone", {{2, 0}}, false, {}, {}, {}, {}},
        {"keys", {{3, 0}}, false, {6}, {"actionPack_Key"}, {}, {}},
        {"partition table", {{4, 0}}, false, {2}, {}, {}, {}},
        {"image replacement", {{5, 1}}, false, {7}, {}, {"groupBox_Image"}, {}},
        {"image replacement, no group", {{5, 0}}, false, {7}, {}, {}, {}},
        {"media", {{6, 0}}, false, {8}, {"actionAdd_MediaPartition", "actionAdd_DataPartition", "actionNand_Size"},
         {}, {}},
        {"data", {{6, 1}}, false, {8}, {"actionAdd_MediaPartition", "actionAdd_DataPartition", "actionNand_Size"},
         {}, {}},
        {"logo disables the product fields", {{7, 1}}, true, {0}, {}, {}, {1, 2}},
        {"logo without images", {{7, 0}}, true, {0}, {}, fields, {}},
        {"kernel", {{8, 0}}, false, {7}, {}, {"groupBox_Root"}, {}},
        {"system", {{9, 0}}, false, {3, 0, 7}, {"actionAddSystemPatch"}, QStringList{"groupBox_Rootfs"} + fields, {3}},
        {"system, no fields", {{9, 1}}, false, {3, 0, 7}, {"actionAddSystemPatch"}, {}, {}},
        {"default settings", {{10, 0}}, false, {1, 4}, {"actionExportSetting", "actionImportSetting"}, {}, {0}},
        {"logo then system leaves the fields enabled", {{7, 1}, {9, 0}}, true, {0, 3, 7}, {"actionAddSystemPatch"},
         QStringList{"groupBox_Rootfs"} + fields, {1, 2, 3}},
        {"unknown levels", {{0, 0}, {11, 1}, {-1, 0}}, false, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto window = makeInitializedWindow();
        for (const QString &name : fields)
            child(*window, name)->setEnabled(c.fieldsEnabledBefore);
        for (const auto &[level, inside] : c.steps)
            window->handleShowWidgets(level, inside);

        auto *tabs = child<QTabWidget>(*window, QStringLiteral("tabWidget"));
        ASSERT_EQ(tabs->count(), 9);
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_EQ(tabs->isTabEnabled(i), c.tabs.count(i) == 1) << "tab " << i;
        for (const QString &name : actions)
            EXPECT_EQ(child<QAction>(*window, name)->isEnabled(), c.enabledActions.contains(name))
                << name.toStdString();
        for (const QString &name : watched)
            EXPECT_EQ(child(*window, name)->isEnabled(), c.enabledWidgets.contains(name)) << name.toStdString();
        auto *images = child<QTabWidget>(*window, QStringLiteral("imageConfig"));
        for (int i = 0; i < images->count(); ++i)
            EXPECT_EQ(images->isTabEnabled(i), c.imageTabs.count(i) == 1) << "image tab " << i;
        EXPECT_FALSE(child(*window, QStringLiteral("usbPackBtn"))->isEnabled());
    }
}

TEST(Wrightbench, ImageButtonReadsSetOnWallpaperAndOpenElsewhere)
{
    auto window = makeInitializedWindow();
    window->handleShowWidgets(7, 1);
    window->handleShowWidgets(9, 0);
    window->handleShowWidgets(10, 0);
    auto *images = child<QTabWidget>(*window, QStringLiteral("imageConfig"));
    auto *button = child<QPushButton>(*window, QStringLiteral("imageBtn"));
    for (int index : {1, 2, 3, 0, 3}) {
        images->setCurrentIndex(index);
        EXPECT_EQ(button->text(), index == 0 ? QStringLiteral("Set") : QStringLiteral("Open")) << index;
    }
}

TEST(Wrightbench, BusyStatusRunsTheMovieUntilDone)
{
    auto window = makeInitializedWindow();
    auto *busy = child<QLabel>(*window, QStringLiteral("label_ShowIcon"));
    auto *text = child<QLabel>(*window, QStringLiteral("label_StatusText"));
    auto *icon = child<QLabel>(*window, QStringLiteral("label_StatusIcon"));

    window->showBusyStatus(QStringLiteral("./res/Unpacking.png"), QStringLiteral("Unpack images ..."));
    ASSERT_NE(busy->movie(), nullptr);
    EXPECT_TRUE(busy->movie()->isValid()) << "res/loading.gif must load";
    EXPECT_EQ(busy->movie()->state(), QMovie::Running);
    EXPECT_EQ(text->text(), QStringLiteral("Unpack images ..."));
    EXPECT_EQ(icon->pixmap().size(), QSize(16, 16));

    window->handleShowMessage(QStringLiteral("Unpack logo image ..."));
    EXPECT_EQ(text->text(), QStringLiteral("Unpack logo image ..."));

    window->showDoneStatus(QStringLiteral("./res/Greenpot1.png"), QStringLiteral("Unpack success"));
    EXPECT_EQ(busy->movie(), nullptr);
    EXPECT_TRUE(busy->pixmap().isNull());
    EXPECT_EQ(text->text(), QStringLiteral("Unpack success"));
    EXPECT_EQ(icon->pixmap().size(), QSize(15, 15));
}

TEST(Wrightbench, WorkerResultsEnableTheRunControlsAndTellTheUser)
{
    struct Case
    {
        const char *what;
        std::function<void(Wrightbench &)> call;
        bool packEnabled; // the unpack button and the depth action always come back
        QString status;
        QString boxTitle;
        QString boxText;
        bool logged; // the box text reaches the run log
    };
    const QString tip = QStringLiteral("Unpack logo.partition failed");
    const Case cases[] = {
        {"unpack error", [&](Wrightbench &w) { w.handleShowUnpackError(tip); }, false, tip, "Unpack Error", tip,
         false},
        {"pack error", [&](Wrightbench &w) { w.handleShowPackError(tip); }, true, tip, "Pack Error", tip, false},
        {"unpack success", [](Wrightbench &w) { w.handleUnpackSuccess(); }, true, "Unpack success", "Success",
         "Unpack success!", true},
        {"pack success", [](Wrightbench &w) { w.handlePackSuccess(); }, true, "Pack success", "Success",
         "Pack success!", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        auto window = makeInitializedWindow();
        // As while a worker runs.
        for (const char *name : {"usbUnpackBtn", "usbPackBtn"})
            child(*window, QLatin1String(name))->setEnabled(false);
        child<QAction>(*window, QStringLiteral("actionUnpackDepth"))->setEnabled(false);

        ModalAnswerer answerer;
        c.call(*window);

        EXPECT_TRUE(child(*window, QStringLiteral("usbUnpackBtn"))->isEnabled());
        EXPECT_TRUE(child<QAction>(*window, QStringLiteral("actionUnpackDepth"))->isEnabled());
        EXPECT_EQ(child(*window, QStringLiteral("usbPackBtn"))->isEnabled(), c.packEnabled);
        EXPECT_EQ(child<QLabel>(*window, QStringLiteral("label_StatusText"))->text(), c.status);
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].title, c.boxTitle);
        EXPECT_EQ(answerer.shown[0].text, c.boxText);
        EXPECT_EQ(logText().contains(c.boxText), c.logged);
    }
}

TEST(Wrightbench, AcceptsDragsOfFilesOnly)
{
    auto window = makeInitializedWindow();
    for (const auto &[format, accepted] : {std::pair{"text/uri-list", true}, std::pair{"text/plain", false}}) {
        QMimeData mime;
        mime.setData(QLatin1String(format), "file:///tmp/a.apk\r\n");
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(window.get(), &event);
        EXPECT_EQ(event.isAccepted(), accepted) << format;
    }
}

TEST(Wrightbench, DepthMenuKeepsTheDepthWhenCancelled)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    auto *depthAction = child<QAction>(*window, QStringLiteral("actionUnpackDepth"));
    {
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Media")})});
        depthAction->trigger();
    }
    EXPECT_EQ(window->unpackDepth(), 0x24);
    EXPECT_TRUE(logText().contains(QStringLiteral("Set Depth level 36")));
    {
        ModalAnswerer answerer({tickDepth({})}); // OK with nothing ticked
        depthAction->trigger();
    }
    EXPECT_EQ(window->unpackDepth(), 0x24);
}

TEST(Wrightbench, LoadAsksForDepthThenPackage)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("upgrade.img"));
    ASSERT_TRUE(writeFile(package, "not a package"));
    auto window = makeInitializedWindow();
    ASSERT_FALSE(window->jdkAvailable);
    auto *load = child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"));

    // Cancelling the depth dialog leaves everything as it was.
    {
        ModalAnswerer answerer({[](QWidget *w) { ModalAnswerer::close(w); }});
        load->click();
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].className, QStringLiteral("CustomizItemDlg"));
    }
    EXPECT_EQ(window->unpackDepth(), 0);

    // Cancelling the file dialog keeps the new depth.
    {
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Logo")})});
        load->click();
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown[1].title, QStringLiteral("Open USB package"));
    }
    EXPECT_EQ(window->unpackDepth(), 0x80);
    EXPECT_TRUE(load->isEnabled());

    // Default settings need Java: refused, nothing started.
    {
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Default")}), chooseFile(package)});
        load->click();
        ASSERT_EQ(answerer.shown.size(), 3);
        EXPECT_EQ(answerer.shown[2].title, QStringLiteral("error"));
        EXPECT_EQ(answerer.shown[2].text, QStringLiteral("Do not Detect JDK environment! please instant JDK first"));
    }
    EXPECT_EQ(window->unpackDepth(), 0x61f);
    EXPECT_TRUE(load->isEnabled());
    EXPECT_FALSE(logText().contains(QStringLiteral("handleUsbUnpackBtn Unpack")));

    // Media needs no Java: the unpack starts, and ends with the error of a
    // file that is no package; the Load button comes back when it has ended.
    {
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Media")}), chooseFile(package)});
        load->click();
        EXPECT_FALSE(load->isEnabled());
        QElapsedTimer timer;
        timer.start();
        while (!load->isEnabled() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(answerer.shown.size(), 3);
        EXPECT_EQ(answerer.shown[2].title, QStringLiteral("Unpack Error"));
        EXPECT_EQ(answerer.shown[2].text, QStringLiteral("Unpack %1 failed").arg(package));
    }
    EXPECT_TRUE(load->isEnabled());
    EXPECT_EQ(window->unpackDepth(), 0x24);
    EXPECT_TRUE(logText().contains(QStringLiteral("handleUsbUnpackBtn Unpack ") + package));
    EXPECT_EQ(child<QLineEdit>(*window, QStringLiteral("pathLabel"))->text(), package);
}
