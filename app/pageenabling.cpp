/*
 * Maps each show level to what the main window enables once that step has unpacked: tab indices,
 * widgets and actions to enable or disable, and image tabs. For some levels, tabInsideShow adds
 * extra items. unpackControls derives, once, the union of every widget and action these mappings
 * can name, and adds the controls the Data&&Media page enables itself.
 */
#include "pageenabling.h"

#include "pipeline/showlevel.h"

namespace {

const QStringList kProductFields = {QStringLiteral("modelEdit"), QStringLiteral("diskEdit"),
                                    QStringLiteral("vendorEdit"), QStringLiteral("productEdit")};

// Enabled by the Data&&Media page when its partitions load, not by a step.
const QStringList kDataMediaControls = {
    QStringLiteral("treeView_Data"), QStringLiteral("lineEdit_DataPartitionSize"), QStringLiteral("DataAdvBtn"),
    QStringLiteral("treeView"),      QStringLiteral("lineEdit_MediaPartition"),    QStringLiteral("MediaAdvBtn")};

// Lists each ShowLevel that pageEnablingFor handles, in the order unpackControls visits them.
constexpr ShowLevel kAllLevels[] = {
    ShowLevel::DeviceTree, ShowLevel::Ddr,    ShowLevel::Keys,   ShowLevel::PartitionTable, ShowLevel::ReplaceImages,
    ShowLevel::DataMedia,  ShowLevel::Logo,   ShowLevel::Kernel, ShowLevel::System,         ShowLevel::DefaultSettings};

} // namespace

// A level outside the enum matches no case and gives an empty PageEnabling. tabInsideShow matters
// only for ReplaceImages (1), Logo (1) and System (0).
PageEnabling pageEnablingFor(int level, int tabInsideShow)
{
    PageEnabling e;
    switch (ShowLevel(level)) {
    case ShowLevel::DeviceTree:
        e.tabs = {5};
        break;
    case ShowLevel::Ddr:
        e.tabs = {9};
        break;
    case ShowLevel::Keys:
        e.tabs = {6};
        e.enableActions = {QStringLiteral("actionPack_Key")};
        break;
    case ShowLevel::PartitionTable:
        e.tabs = {2};
        break;
    case ShowLevel::ReplaceImages:
        e.tabs = {7};
        if (tabInsideShow == 1)
            e.enableWidgets = {QStringLiteral("groupBox_Image")};
        break;
    case ShowLevel::DataMedia:
        e.tabs = {8};
        e.enableActions = {QStringLiteral("actionAdd_DataPartition"), QStringLiteral("actionAdd_MediaPartition"),
                           QStringLiteral("actionNand_Size")};
        break;
    case ShowLevel::Logo:
        e.tabs = {0};
        if (tabInsideShow == 1) {
            e.disableWidgets = kProductFields;
            e.imageTabs = {1, 2};
        }
        break;
    case ShowLevel::Kernel:
        e.tabs = {7};
        e.enableWidgets = {QStringLiteral("groupBox_Root")};
        break;
    case ShowLevel::System:
        e.tabs = {3, 0, 7};
        if (tabInsideShow == 0) {
            e.enableWidgets = QStringList{QStringLiteral("groupBox_Rootfs")} + kProductFields;
            e.imageTabs = {3};
        }
        e.enableActions = {QStringLiteral("actionAddSystemPatch")};
        break;
    case ShowLevel::DefaultSettings:
        e.tabs = {1, 4};
        e.enableActions = {QStringLiteral("actionExportSetting"), QStringLiteral("actionImportSetting")};
        e.imageTabs = {0};
        break;
    }
    return e;
}

const UnpackControls &unpackControls()
{
    // Built on the first call from all ten levels, each with inside 0 and 1, keeping first-seen
    // order without duplicates. Widgets come out as groupBox_Image, then the four product fields
    // (first met as Logo's disabled widgets), groupBox_Root, groupBox_Rootfs, the six Data&&Media
    // controls and WifiConfig_Btn: 14 in all. The actions number seven, from actionPack_Key to
    // actionImportSetting.
    static const UnpackControls controls = [] {
        UnpackControls c;
        for (ShowLevel level : kAllLevels) {
            for (int inside : {0, 1}) {
                const PageEnabling e = pageEnablingFor(int(level), inside);
                for (const QString &name : e.enableWidgets + e.disableWidgets)
                    if (!c.widgets.contains(name))
                        c.widgets << name;
                for (const QString &name : e.enableActions)
                    if (!c.actions.contains(name))
                        c.actions << name;
            }
        }
        // Appended without the duplicate check; no level produces any of these names.
        c.widgets << kDataMediaControls << QStringLiteral("WifiConfig_Btn");
        return c;
    }();
    return controls;
}
