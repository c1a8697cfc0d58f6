/*
 * Maps the customisation areas to depth bits. depthAreas lists each flag with its log name in bit
 * order. depthFromChosenAreas ORs the chosen flags together with the flags they need.
 * depthFromText reads either a number, taken as it is, or a list of names, which it passes through
 * depthFromChosenAreas.
 */
#include "depth.h"

#include <algorithm>

const QList<DepthArea> &depthAreas()
{
    // Built once, on the first call.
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
        // Example: chosen 0x20 (media) gives 0x20 | 0x4 = 0x24.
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
    // Any text starting with a digit, "0x" included, is read only as a number. "12abc", a bare
    // "0x" and 0x800 (a bit above DEPTH_ALL) all give -1. A valid number gets no needed flags
    // added.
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
    // Each word must be a known name. An empty word, as in "dtd,,ddr", or an unknown one makes the
    // whole text -1. A repeated name only sets its bit again.
    for (const QString &word : t.split(QLatin1Char(','))) {
        const QString name = word.trimmed();
        auto it = std::find_if(names.begin(), names.end(), [&](const auto &n) { return n.first == name; });
        if (it == names.end())
            return -1;
        chosen |= it->second;
    }
    // Example: "media,default" gives 0x20 | 0x400, plus 0x4 and 0x200, which is 0x624; "all" stays
    // 0x7ff.
    return depthFromChosenAreas(chosen);
}
