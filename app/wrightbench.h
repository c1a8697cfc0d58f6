#pragma once
// The main window: the frame that hosts every page of the program. The frame's
// form (WrightbenchClass) holds the menus, the tab widget, the path field, the
// run buttons and the status bar; each tab's content is its own form from
// pages/, set up into its tab page. Every page slot is a member of this class;
// the definitions live in that page's file (named beside each group below).

#include <QColor>
#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "bootloader/ascsetting.h"
#include "bootloader/ddrsettings.h"

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMovie;
class QPushButton;
class QStandardItemModel;
class QTableWidgetItem;
class QTabWidget;
class QThread;
class QTranslator;
class UnpackThread;
class PackThread;

namespace Ui {
class WrightbenchClass;
class PageProductInfo;
class PageDefaultSet;
class PageBaseInfo;
class PageSystemApk;
class PageSignature;
class PageKernelDtd;
class PageKeys;
class PageAdvance;
class PageDataMedia;
class PageDdr;
} // namespace Ui

class Wrightbench : public QMainWindow
{
    Q_OBJECT

public:
    explicit Wrightbench(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~Wrightbench() override;

    // Runs once after construction: the Java probe first, then every page's
    // set-up. Always succeeds.
    void initialize();

    // Whether the start-up probe found a Java runtime (apk decoding needs one).
    bool jdkAvailable = false;

    // The unpack depth chosen last (an OR of the DEPTH_ flags), 0 at start.
    int unpackDepth() const { return depth; }

    // Status area: the busy movie runs beside the path field while a worker
    // runs; the icon and the text go to the status bar.
    void showBusyStatus(const QString &iconPath, const QString &text);
    void showDoneStatus(const QString &iconPath, const QString &text);

    // Sizes derived from the partition table of bootloader.PARTITION (Base
    // Info page), refreshed at each load and after each change of the table.
    struct PartitionSizes
    {
        int systemSizeMB = 0; // the system partition, MiB
        bool hasDataPartition = false;
        bool hasMediaPartition = false;
        float dataSizeGB = 0;  // GiB; 0 when data takes the rest of the storage
        float mediaSizeGB = 0; // GiB
    };
    const PartitionSizes &partitionSizes() const { return partSizes; }

    // Whether boot.partition was replaced by hand: the pack keeps it.
    bool isBootPartitionReplaced() const { return bootPartitionReplaced; }

    // "en_US" or "zh_CN": checks that language's menu action, loads its
    // translations (the program's and Qt's own), sets every text of the
    // frame and its pages again, and with save stores the choice as the
    // configuration item "UILanguage". Any other value changes nothing.
    void applyLanguage(const QString &language, bool save);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

public slots:
    // Frame (app/wrightbench.cpp, app/wrightbench_unpack.cpp, app/wrightbench_pack.cpp)
    void handleShowUnpackError(const QString &strTip);
    void handleShowPackError(const QString &strTip);
    void handleShowMessage(const QString &strMessage);
    void handleUsbUnpackBtn();
    void handleUsbPackBtn();
    void handleUnpackSuccess();
    void handlePackSuccess();
    void setWidgetEnabled(bool val);
    void handleImageConfigIndexChanged(int iIndex);
    void handleOpenWorkDir();
    void handleKeyBoardMap();

    // Language, help, about and upgrade (app/wrightbench_language.cpp)
    void handlSwitchToEnglishUI();
    void handlSwitchToChineseUI();
    void handlAbout();
    void handleOpenManual();
    void handleUpgrade();

    // Unpack depth and page enabling (app/wrightbench.cpp)
    void handlUnpackDep();
    void handleShowWidgets(int ShowLevel, int TabInsideShow);

    // Pack checks and system patch (app/wrightbench_pack.cpp)
    bool CheckPack();
    void handleAddSystemPatch();

    // Base Info: partition table (pages/page_baseinfo.cpp)
    void handleLoadPartion();
    void handleTableViewPartion(const QModelIndex &index);
    void handleModifyPartionBtn();

    // DDR page (pages/page_ddr.cpp)
    void handleLoadDDR();
    void HandleDDRTreeViewClicked(const QModelIndex &index);
    void handleDDRFindBtn();
    void handleSetDDRBitValueFromBtn();
    void handleSetDDRBitValueToBtn(const QString &text);
    void handleDDRExport_Btn();
    void handleDDRImport_Btn();

    // Bootloader and kernel replacement, storage size (pages/page_replace.cpp)
    void handlechangeUboot_Btn();
    void handlechangeKernel_Btn();
    void handleNandSize();

    // Settings archive export and import (pages/page_settingsarchive.cpp)
    void handlExtractSetting();
    void handlImportSetting();

    // Device settings over adb (pages/page_devicesettings.cpp)
    void handleExtractDeviceSettingBtn();

    // Product Info fields (pages/page_productinfo.cpp)
    void handleSystemImgValue(int iSystemSize);
    void handleDiskEdit();
    void handleSetVendor();
    void handleProductEdit();
    void handleModelEdit();

    // Default Set fields (pages/page_defaultset.cpp)
    void handleDefaultValue();
    void handleFontSizeChanged(int index);
    void handleLanguage(const QString &text);
    void handleTimeZone(const QString &text);
    void handleScreenTimeout(const QString &text);
    void handleTimeFormat(const QString &text);
    void handleBrightnessEdit();
    void handleHomePageEdit();
    void handleInputMethodCom();

    // Bookmarks and hotseat tables (pages/page_bookmarks.cpp)
    void handleBookmarkDoubleClicked(const QModelIndex &index);
    void handleDesktopDoubleClicked(const QModelIndex &index);
    void handleBookmarkAddBtn();
    void handleBookmarkDelBtn();
    void handleDestopAddBtn();
    void handleDestopDelBtn();

    // Logos, wallpapers and boot animation (pages/page_images.cpp)
    void handleChangeDefaultWaterpaper();
    void handleloadLogo();
    void LoadAndStartAnimation();
    bool LoadDefaultWallpaperPath();
    void handleImageBtn();
    void handlePowerOnLogo();
    void handleDefaultWallpaperPic();
    void handleStartupLogo();

    // System APK (pages/page_systemapk.cpp)
    void handleLoadApks();
    void LoadAPKList(const QString &strdir);
    void Show_contextmenu(const QPoint &pos);
    void handleApkAddBtn();
    void handleApkDelBtn();

    // Data&&Media (pages/page_datamedia.cpp)
    void handleLoadMedia(int result);
    void handleLoadData(int result);
    void handleAdvMediaBtn();
    void handleAdvDataBtn();
    void on_treeView_customContextMenuRequested(const QPoint &pos);
    void AddMediaFile();
    void AddMediaDir();
    void DelMediaFile();
    void DelMediaDir();
    void on_treeViewData_customContextMenuRequested(const QPoint &pos);
    void AddDataPartitionFile();
    void DelDataPartitionFile();
    void DelDataPartitionDir();
    void handleAddDataPartition();
    void handleAddMediaPartition();

    // KernelDTD: device tree (pages/page_kerneldtd.cpp)
    void handleLoadVellum();
    void LoadVellum(const QString &path);
    void HandleTreeViewClicked(const QModelIndex &index);
    void handleDtdFileChange();
    void handleDtdShowListLevelChange();
    void handleDeviceEnablechange(int row, int column);
    void handlePropChoice();
    void handleDTDModifyBtn();
    void handleDoubleClickShowProp(QTableWidgetItem *item);
    void handleDTDKernelPreBtn();
    void handleDTDKernelNextBtn();
    void handleDTDKernelFindBtn();
    void handleMatchBackButton();
    void handleDTBGenerateBtn();

    // Text editors (pages/page_editors.cpp)
    void handleDTSBtn();
    void handleBuildpropBtn();
    void handleDTDFileEditBtn();
    void handleInitRc_Btn();
    void handleInitOrvanixRc_Btn();
    void handleInitOrvanixBoardRc_Btn();

    // Keys (pages/page_keys.cpp)
    void handleSetKeyscfgFile();
    void handleLoadKeyUI();
    void handlePack_Key();

    // Signature (pages/page_signature.cpp)
    void handlepushButton_SignatureOTA();
    void handlepushButton_SignaturePlatform();
    void handlepushButton_SignatureMedia();
    void handlepushButton_SignatureShared();
    void handleSignatureRadioBtn();
    void handlepushButton_GenerateKey();
    void handlepushButton_ExtraKey();
    void handlepushButton_ChooseKeyBrowse1();
    void handlepushButton_ChooseKeyBrowse2();

    // Advance (pages/page_advance.cpp)
    void handleSystemButton();

private:
    // ---- Frame (app/wrightbench.cpp)
    bool chooseDepth();
    void setUpFrame();
    void connectMenuActions();
    // The menu actions an unpack enables; disabled at start and at each unpack.
    QList<QAction *> unpackEnabledActions() const;
    // Enables or disables every tab; the current tab stays where it is.
    static void setAllTabsEnabled(QTabWidget *tabs, bool enabled);
    // A run's worker: the run controls stay disabled until it has finished,
    // then it is released.
    void beginWorkerRun(QThread *worker);
    bool workerRunning() const;
    // The result slots give back the unpack button and the depth action, and
    // the pack button when asked; while the worker runs, once it has finished.
    void releaseRunControls(bool withPackButton);
    void enableRunControls(bool withPackButton);
    void handleWorkerFinished();
    bool packButtonAfterRun = false;

    std::unique_ptr<Ui::WrightbenchClass> ui;
    QLabel *statusTextLabel = nullptr;
    QLabel *statusIconLabel = nullptr;
    QMovie *busyMovie = nullptr;
    int depth = 0;
    QColor rowColours[4];

    // ---- Unpack run (app/wrightbench_unpack.cpp)
    void resetForUnpack();
    void disconnectDefaultSettingEditors();
    void startUnpackThread(const QString &path);

    bool unpackedOnce = false;
    QPointer<UnpackThread> unpackThread; // the latest unpack worker, until it is released
    int systemSize = 0;                   // MiB, from the unpack; handed to each pack

    // ---- Pack run (app/wrightbench_pack.cpp)
    void startPackThread(const QString &path);

    QPointer<PackThread> packThread; // the latest pack worker, until it is released
    QString packOutputPath;
    QString mediaSizeText; // gigabytes, as CheckPack took them from the page
    QString dataSizeText;
    bool mediaEnabled = false;
    bool dataEnabled = false;
    bool applySystemPatch = false;

    // ---- Language (app/wrightbench_language.cpp)
    void setUpLanguage();
    void retranslate();
    QTranslator *translator = nullptr;   // the program's texts
    QTranslator *qtTranslator = nullptr; // Qt's own dialogs and buttons

    // ---- Product Info fields (pages/page_productinfo.cpp)
    std::unique_ptr<Ui::PageProductInfo> uiProduct;

    // ---- Default Set fields (pages/page_defaultset.cpp)
    void setUpDefaultSetPage();
    std::unique_ptr<Ui::PageDefaultSet> uiDefault;

    // ---- Bookmarks and hotseat tables (pages/page_bookmarks.cpp)
    void setUpBookmarkTables();
    // Writes in-place table edits back before a pack; false stops the pack.
    bool saveTableChanges();

    // ---- Logos, wallpapers and boot animation (pages/page_images.cpp)
    void setUpImagesPage();
    void startAnimationPreview();
    void stopAnimationPreview();

    // ---- Base Info: partition table (pages/page_baseinfo.cpp)
    void setUpBaseInfoPage();
    void setPartitionHeaderLabels();
    bool partitionTableFromModel(std::vector<PartitionEntry> &table);
    void refreshPartitionSizes();
    std::unique_ptr<Ui::PageBaseInfo> uiBaseInfo;
    QStandardItemModel *partitionModel = nullptr;
    QList<PartitionEntry> partitionRecords; // the raw entries as loaded, in table order
    PartitionSizes partSizes;

    // ---- DDR page (pages/page_ddr.cpp)
    void setUpDdrPage();
    void hideDdrBits();
    void clearDdrDetails();
    void rebuildDdrTree();
    void showDdrItem(int index);
    int selectedDdrItem() const;
    bool writeDdrSettings();
    std::unique_ptr<Ui::PageDdr> uiDdr;
    std::vector<DdrItem> ddrItems;         // in descriptor order
    QHash<QString, int> ddrNameIndex;      // item name -> index
    const DdrLayout *ddrLayout = nullptr;  // of the image loaded last
    QStandardItemModel *ddrModel = nullptr;
    QPushButton *ddrBitButtons[32] = {};   // button i stands for bit i
    QLabel *ddrBitCaptions[8] = {};

    // ---- Bootloader and kernel replacement (pages/page_replace.cpp)
    bool bootPartitionReplaced = false; // the pack keeps the replaced boot image

    // ---- System APK (pages/page_systemapk.cpp)
    void setUpSystemApkPage();
    std::unique_ptr<Ui::PageSystemApk> uiApk;

    // ---- Data&&Media (pages/page_datamedia.cpp)
    void setUpDataMediaPage();
    std::unique_ptr<Ui::PageDataMedia> uiDataMedia;

    // ---- KernelDTD (pages/page_kerneldtd.cpp)
    void setUpKernelDtdPage();
    std::unique_ptr<Ui::PageKernelDtd> uiDtd;
    QStringList deviceTreeFiles; // two or more: the pack uses the multi-DTB image

    // ---- Keys (pages/page_keys.cpp)
    void setUpKeysPage();
    std::unique_ptr<Ui::PageKeys> uiKeys;
    bool keysConfigured = false; // keys.conf is listed in the image list

    // ---- Signature (pages/page_signature.cpp)
    void setUpSignaturePage();
    std::unique_ptr<Ui::PageSignature> uiSignature;

    // ---- Advance (pages/page_advance.cpp)
    void setUpAdvancePage();
    std::unique_ptr<Ui::PageAdvance> uiAdvance;
};

// The start-up steps after construction, as the program takes them: the
// application font, a fixed size without the maximise button, the
// initialisation and the versioned title.
void prepareMainWindow(Wrightbench &window);

// Loads the translations of language ("en_US" or "zh_CN": ./translations/en
// or ./translations/ch, and Qt's own) into the two translators and installs
// them on the application. A file that is missing leaves its translator
// empty, so the English source texts show. Returns whether the program's
// translation loaded; false for any other language. Logs nothing.
bool loadLanguage(const QString &language, QTranslator &program, QTranslator &qt);
