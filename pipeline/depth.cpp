#include "depth.h"

#include <algorithm>

const QList<DepthArea> &depthAreas()
{
    static const QList<DepthArea> areas = {
        {DEPTH_DTD, "DEPTH_DTD"},
        {DEPTH_DDR, "DEPTH_DDR"},
        {DEPTH_PARTITION_TABLE, "DEPTH_PARTITION_TABLE"},
        {DEPTH_KEY, "DEPTH_KEY"},
        {DEPTH_REPLACE_UBOOT, "DEPTH_REPLACE_UBOOT"},
        {DEPTH_MEDIA, "DEPTH_MEDIA"},
        {DEPTH_DATA, "DEPTH_DATA"},
        {DEPTH_LOGO, "DEPTH_LOGO"},
        {DEPTH_KERNEL, "DEPTH_KERNEL"},
        {DEPTH_PRODUCT_INFO, "DEPTH_PRODUCT_INFO"},
        {DEPTH_DEFAULT_SET, "DEPTH_DEFAULT_SET"},
    };
    return areas;
}

int depthFromChosenAreas(int chosen)
{
    int depth = 0;
    for (const DepthArea &area : depthAreas()) {
        if (!(chosen & area.flag))
            continue;
        depth |= area.flag;
        if (area.flag == DEPTH_MEDIA || area.flag == DEPTH_DATA)
            depth |= DEPTH_PARTITION_TABLE;
        if (area.flag == DEPTH_DEFAULT_SET)
            depth |= DEPTH_PRODUCT_INFO;
    }
    return depth;
}

int depthFromText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return -1;
    bool ok = false;
    int number = -1;
    if (t.startsWith(QLatin1String("0x")))
        number = t.mid(2).toInt(&ok, 16);
    else if (t.at(0).isDigit())
        number = t.toInt(&ok, 10);
    if (t.at(0).isDigit())
        return ok && number >= 0 && (number & ~DEPTH_ALL) == 0 ? number : -1;

    static const QList<QPair<QString, int>> names = {
        {QStringLiteral("dtd"), DEPTH_DTD},         {QStringLiteral("ddr"), DEPTH_DDR},
        {QStringLiteral("partition"), DEPTH_PARTITION_TABLE},
        {QStringLiteral("key"), DEPTH_KEY},         {QStringLiteral("replace"), DEPTH_REPLACE_UBOOT},
        {QStringLiteral("media"), DEPTH_MEDIA},     {QStringLiteral("data"), DEPTH_DATA},
        {QStringLiteral("logo"), DEPTH_LOGO},       {QStringLiteral("kernel"), DEPTH_KERNEL},
        {QStringLiteral("product"), DEPTH_PRODUCT_INFO},
        {QStringLiteral("default"), DEPTH_DEFAULT_SET},
        {QStringLiteral("all"), DEPTH_ALL}};
    int chosen = 0;
    for (const QString &word : t.split(QLatin1Char(','))) {
        const QString name = word.trimmed();
        auto it = std::find_if(names.begin(), names.end(), [&](const auto &n) { return n.first == name; });
        if (it == names.end())
            return -1;
        chosen |= it->second;
    }
    return depthFromChosenAreas(chosen);
}

namespace {
const QStringList kProductFields = {QStringLiteral("modelEdit"), QStringLiteral("diskEdit"),
                                    QStringLiteral("vendorEdit"), QStringLiteral("productEdit")};
} // namespace

PageEnabling pageEnablingForLevel(int showLevel, int tabInsideShow)
{
    PageEnabling e;
    switch (showLevel) {
    case 1: // device tree
        e.tabs = {5};
        break;
    case 2: // DDR: its tab is no longer in the tab widget, so nothing shows
        e.tabs = {9};
        break;
    case 3: // burn keys
        e.tabs = {6};
        e.enableActions = {QStringLiteral("actionPack_Key")};
        break;
    case 4: // partition table
        e.tabs = {2};
        break;
    case 5: // bootloader and kernel replacement
        e.tabs = {7};
        if (tabInsideShow == 1)
            e.enableWidgets = {QStringLiteral("groupBox_Image")};
        break;
    case 6: // media or data partition
        e.tabs = {8};
        e.enableActions = {QStringLiteral("actionAdd_DataPartition"), QStringLiteral("actionAdd_MediaPartition"),
                           QStringLiteral("actionNand_Size")};
        break;
    case 7: // logo
        e.tabs = {0};
        if (tabInsideShow == 1) {
            e.disableWidgets = kProductFields;
            e.imageTabs = {1, 2};
        }
        break;
    case 8: // kernel and recovery
        e.tabs = {7};
        e.enableWidgets = {QStringLiteral("groupBox_Root")};
        break;
    case 9: // system partition
        e.tabs = {3, 0, 7};
        if (tabInsideShow == 0) {
            e.enableWidgets = QStringList{QStringLiteral("groupBox_Rootfs")} + kProductFields;
            e.imageTabs = {3};
        }
        e.enableActions = {QStringLiteral("actionAddSystemPatch")};
        break;
    case 10: // default settings (system apks)
        e.tabs = {1, 4};
        e.enableActions = {QStringLiteral("actionExportSetting"), QStringLiteral("actionImportSetting")};
        e.imageTabs = {0};
        break;
    default:
        break;
    }
    return e;
}
