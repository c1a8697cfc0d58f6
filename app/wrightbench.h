#pragma once
// The main window: the frame that hosts every page of the program. The frame's
// form (WrightbenchClass) holds the menus, the tab widget, the path field, the
// run buttons and the status bar; each tab's content is its own form from
// pages/, set up into its tab page.
//
// Every page slot is a member of this class; the definitions live in that
// page's file (named beside each group below). What a page keeps between its
// slots lives in a struct declared in that page's header (pages/page_ddr.h:
// DdrPageState) and held here, so a page's data is touched only from its own
// file. At the start of each unpack the frame calls every page state's
// reset(). Which controls each unpack step makes usable is the table of
// app/pageenabling.h.

#include <QColor>
#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "pipeline/packoptions.h"
#include "pipeline/runprogress.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct AdvancePageState;
struct BaseInfoPageState;
struct BookMark;
struct BookmarksPageState;
struct DataMediaPageState;
struct DdrPageState;
struct DefaultSetPageState;
struct DeviceSettingsPageState;
struct EditorsPageState;
struct ImagesPageState;
struct KernelDtdPageState;
struct KeysPageState;
struct PartitionEntry;
struct PartitionSizes;
struct ProductInfoPageState;
struct ReplacePageState;
struct SettingsArchivePageState;
struct GroupImport;
struct SignaturePageState;
struct SystemApkPageState;
enum class SigningKey;

class QAction;
class QIcon;
class QLabel;
class QLineEdit;
class QMovie;
class QProgressBar;
class QPushButton;
class QTableWidgetItem;
class QTabWidget;
class QThread;
class QTranslator;
class RecordingTranslator;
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
    // Info page, pages/page_baseinfo.h), refreshed at each load and after
    // each change of the table.
    const PartitionSizes &partitionSizes() const;

    // Whether boot.partition was replaced by hand: the pack keeps it.
    bool isBootPartitionReplaced() const;

    // Writes the bookmark and hotseat cells edited in place back into the
    // decoded apks (the pack button calls it before packing); false, after
    // its box, stops the pack.
    bool saveTableChanges();

    // The options the pack started last was given (CheckPack makes them).
    const PackOptions &lastPackOptions() const { return packOptions; }

    // "en_US" or "zh_CN": checks that language's menu action, loads its
    // translations (the program's and Qt's own), sets every text of the
    // frame and its pages again, and with save stores the choice as the
    // configuration item "UILanguage". Any other value changes nothing.
    void applyLanguage(const QString &language, bool save);

    // The title with the program's version, in the interface language.
    void setVersionedTitle();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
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
    // Before a pack that re-signs the system apks: when a key would change,
    // says so and asks whether to go on; false when the user stops. Only a
    // pack whose depth holds DEPTH_DEFAULT_SET re-signs.
    bool confirmKeyChanges(int packDepth);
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
    // Disables every control, besides the tabs, that an unpack can hand out
    // (app/pageenabling.h): at start-up and at the start of each unpack.
    void disableUnpackControls();
    // Whether the page shown in the tab widget holds widget.
    bool isOnCurrentPage(const QWidget *widget) const;
    // Enables or disables every tab; the current tab stays where it is.
    static void setAllTabsEnabled(QTabWidget *tabs, bool enabled);
    // A run's worker: the run controls stay disabled until it has finished,
    // then it is released.
    void beginWorkerRun(QThread *worker, RunProgress *progress);
    bool workerRunning() const;
    // The result slots give back the unpack button and the depth action, and
    // the pack button when asked; while the worker runs, once it has finished.
    void releaseRunControls(bool withPackButton);
    void enableRunControls(bool withPackButton);
    void handleWorkerFinished();
    bool packButtonAfterRun = false;
    // The tabs and the actions that change the work tree stay disabled for
    // the length of a run: holdPagesForRun notes their state and disables
    // them; what the page-enabling table enables meanwhile is noted too, and
    // releasePagesAfterRun puts the noted state back once the worker is done.
    struct HeldPages
    {
        bool active = false;
        QList<bool> tabs;
        QList<bool> actions;
    };
    HeldPages heldPages;
    void holdPagesForRun();
    void releasePagesAfterRun();
    // The run's progress bar and Cancel button in the status area, shown
    // while a worker runs; the worker tells each new stage and each change of
    // its percentage (queued to the GUI thread).
    void showRunProgress(const RunProgress::Snapshot &now);
    ShownProgress shownProgress; // the last snapshot shown by the bar
    void handleCancelRun();
    // A run that stopped at a cancel: the window is ready again.
    void finishCancelledRun(bool withPackButton);
    // A worker's error box: the text, the reason the worker found, and a
    // "Details" button with the run's log lines.
    void showRunError(const QString &title, const QString &strTip);
    QString timeLeftText(qint64 seconds) const;
    QProgressBar *runProgressBar = nullptr;
    QPushButton *runCancelButton = nullptr;
    QPointer<QThread> runWorker;         // the running worker, until it is released
    RunProgress *runProgress = nullptr;  // its progress, valid while runWorker is
    quint64 runLogMark = 0;              // the run log's line count when the run began

    std::unique_ptr<Ui::WrightbenchClass> ui;
    QLabel *statusTextLabel = nullptr;
    QLabel *statusIconLabel = nullptr;
    QMovie *busyMovie = nullptr;
    int depth = 0;
    QColor rowColours[4]; // backgrounds of the partition table's rows

    // ---- Unpack run (app/wrightbench_unpack.cpp)
    void resetForUnpack();
    void resetPageStates();
    void disconnectDefaultSettingEditors();
    void startUnpackThread(const QString &path);
    // The unpack's new tree replaced the previous one: the pages are reset
    // (and then loaded from it); until then they show the previous tree.
    void handleWorkTreeReplaced();
    // The pack button as it was before a load, for a load that fails or is
    // refused to leave it so; the package and the depth of the load, the
    // window's once the new tree replaced the previous one.
    bool packEnabledBeforeLoad = false;
    QString loadingPath;
    int loadingDepth = 0;

    bool unpackedOnce = false;
    QPointer<UnpackThread> unpackThread; // the latest unpack worker, until it is released

    // ---- Pack run (app/wrightbench_pack.cpp)
    void startPackThread(const QString &path);
    // A pack that stopped: the error box; one that stopped for a missing
    // verified-boot key names the window's ways out.
    void reportPackError(const QString &strTip);
    // Reads a partition size field; false (after the box naming the field)
    // when its text is refused.
    bool readPartitionSize(const QString &text, bool media, std::optional<int> *megabytes);

    QPointer<PackThread> packThread; // the latest pack worker, until it is released
    QString packOutputPath;
    PackOptions packOptions;         // made by CheckPack, handed to the pack worker
    bool applySystemPatch = false;   // a system patch was imported since the last unpack

    // ---- Language (app/wrightbench_language.cpp)
    void setUpLanguage();
    void retranslate();
    RecordingTranslator *translator = nullptr; // the program's texts
    QString interfaceLanguage;                  // "en_US", "zh_CN", or empty: the source texts
    QTranslator *qtTranslator = nullptr; // Qt's own dialogs and buttons

    // ---- The pages: each one's form, state and set-up, in its own files
    // (pages/page_*.cpp, pages/page_*.h).

    // Product Info fields (pages/page_productinfo.cpp)
    void setUpProductInfoPage();
    void loadProductFields();
    // The unpack's page enabling turns every product field on; one whose
    // property build.prop lacks stays off.
    void keepAbsentProductFieldsDisabled();
    bool writeProductField(QLineEdit *field, int (*setter)(const QByteArray &), const QString &name,
                           const QString &failure);
    std::unique_ptr<Ui::PageProductInfo> uiProduct;
    std::unique_ptr<ProductInfoPageState> productInfoPage;

    // Default Set fields (pages/page_defaultset.cpp)
    void setUpDefaultSetPage();
    void fillDefaultSetLists();
    void retranslateDefaultSetLists();
    void loadBrowserValues();
    void loadDefaultSettings();
    void rebuildInputMethodList();
    void reportDefaultSetting(int rc, const QString &name, const QString &shown, const QString &failure);
    std::unique_ptr<Ui::PageDefaultSet> uiDefault;
    std::unique_ptr<DefaultSetPageState> defaultSetPage;

    // Bookmarks and hotseat tables (pages/page_bookmarks.cpp)
    void setUpBookmarkTables();
    void setTableHeaderLabels();
    void loadBookmarkTable();
    void loadHotseatTable();
    std::unique_ptr<BookmarksPageState> bookmarksPage;

    // Logos, wallpapers and boot animation (pages/page_images.cpp)
    void setUpImagesPage();
    void startAnimationPreview();
    void stopAnimationPreview();
    bool showPowerOnLogo();
    bool showBootupLogo();
    void replaceBootAnimation();
    std::unique_ptr<ImagesPageState> imagesPage;

    // Base Info: partition table (pages/page_baseinfo.cpp)
    void setUpBaseInfoPage();
    void setPartitionHeaderLabels();
    bool partitionTableFromModel(std::vector<PartitionEntry> &table);
    // Writes the typed sizes into both images (Modify); announce shows the
    // success box. False, after its box, when a size is refused or a write fails.
    bool applyPartitionSizes(bool announce);
    // The rows ("2 (cache)") whose typed size differs from the table on disk.
    QStringList unappliedPartitionSizes() const;
    // Before a pack: names the rows typed but not applied and asks whether to
    // apply them first; false when the user stops or applying failed.
    bool confirmUnappliedPartitionSizes();
    void refreshPartitionSizes();
    std::unique_ptr<Ui::PageBaseInfo> uiBaseInfo;
    std::unique_ptr<BaseInfoPageState> baseInfoPage;

    // DDR page (pages/page_ddr.cpp)
    void setUpDdrPage();
    void hideDdrBits();
    void clearDdrDetails();
    void rebuildDdrTree();
    void showDdrItem(int index);
    int selectedDdrItem() const;
    bool writeDdrSettings();
    // After DDR.usb was replaced: a loaded page loads the new image.
    void reloadDdrAfterReplacement();
    std::unique_ptr<Ui::PageDdr> uiDdr;
    std::unique_ptr<DdrPageState> ddrPage;

    // Bootloader and kernel replacement (pages/page_replace.cpp)
    std::unique_ptr<ReplacePageState> replacePage;

    // Settings archive export and import (pages/page_settingsarchive.cpp)
    bool exportProductInfo();
    bool exportDefaultSetting();
    bool exportPartition();
    bool importProductInfo();
    bool importDefaultSetting();
    bool importPartition();
    bool reportGroupImport(const GroupImport &r, const QString &failed, const QString &nothing);
    std::unique_ptr<SettingsArchivePageState> settingsArchivePage;

    // Device settings over adb (pages/page_devicesettings.cpp)
    void selectLanguageEntry(const QString &tag);
    void selectTimeZoneEntry(const QString &zone);
    void selectScreenTimeoutEntry(int milliseconds);
    void showBookmarkRows(const QList<BookMark> &marks);
    std::unique_ptr<DeviceSettingsPageState> deviceSettingsPage;

    // System APK (pages/page_systemapk.cpp)
    void setUpSystemApkPage();
    void setApkHeaderLabels();
    void appendApkRow(const QIcon &icon, const QString &name, const QString &path);
    // The row whose name is the file name of path, ignoring case: its row and
    // its name.
    std::optional<std::pair<int, QString>> findApkRow(const QString &path) const;
    // Deletes the apk of that row (its folder when it has one of its own) and
    // the row; false, after saying so, when it could not be deleted.
    bool removeApk(const QString &name, int row);
    // Copies the apk at source into system/app as name and lists it; false,
    // after saying so, when the copy failed.
    bool addApk(const QString &source, const QString &name);
    // An apk chosen or dropped: asks before one of the same name is replaced.
    void addOrReplaceApk(const QString &path, bool dropped);
    std::unique_ptr<Ui::PageSystemApk> uiApk;
    std::unique_ptr<SystemApkPageState> systemApkPage;

    // Data&&Media (pages/page_datamedia.cpp)
    enum class PartitionKind { Media, Data };
    enum class DropTarget { None, Apks, Media, Data }; // where a drop on the window lands
    void setUpDataMediaPage();
    void showPartition(PartitionKind kind, bool present);
    void addPartition(PartitionKind kind);
    void showPartitionMenu(PartitionKind kind, const QPoint &pos);
    void addPartitionFiles(PartitionKind kind, bool folder);
    void deletePartitionEntry(PartitionKind kind, bool folder);
    // Copies a file or folder into folder of the partition, asking before an
    // entry of the same name is replaced; a failure is reported.
    void copyIntoPartition(PartitionKind kind, const QString &source, const QString &folder);
    DropTarget dropTargetAt(const QPoint &pos) const;
    std::unique_ptr<Ui::PageDataMedia> uiDataMedia;
    std::unique_ptr<DataMediaPageState> dataMediaPage;

    // KernelDTD (pages/page_kerneldtd.cpp)
    void setUpKernelDtdPage();
    void showDtdTreeItem(const QModelIndex &index);
    void showDtdValue(bool subProperty);
    bool saveDtd();
    bool compileDtsFiles();
    std::unique_ptr<Ui::PageKernelDtd> uiDtd;
    std::unique_ptr<KernelDtdPageState> kernelDtdPage;

    // Text editors (pages/page_editors.cpp)
    std::unique_ptr<EditorsPageState> editorsPage;

    // Keys (pages/page_keys.cpp)
    void setUpKeysPage();
    std::unique_ptr<Ui::PageKeys> uiKeys;
    std::unique_ptr<KeysPageState> keysPage;

    // Signature (pages/page_signature.cpp)
    void setUpSignaturePage();
    void showKeyFingerprints();
    QString chooseKeyFile(const QString &title, const QString &filter);
    bool installKeyPair(const QString &certificate, const QString &privateKey, const QString &keyName);
    void assignKeyPair(SigningKey key, const QString &keyName, QLineEdit *field);
    // The verified-boot keys: one slot per vbmeta of the loaded package,
    // filled again from the workspace's settings after every load.
    void loadVerifiedBootKeys();
    void showVerifiedBootSlots();
    void chooseVerifiedBootKey(const QString &slot);
    void exportVerifiedBootKey(const QString &slot);
    void handleAvbDisableVerification(bool checked);
    std::unique_ptr<Ui::PageSignature> uiSignature;
    std::unique_ptr<SignaturePageState> signaturePage;

    // Advance (pages/page_advance.cpp)
    void setUpAdvancePage();
    std::unique_ptr<Ui::PageAdvance> uiAdvance;
    std::unique_ptr<AdvancePageState> advancePage;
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
