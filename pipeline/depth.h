#pragma once
// The unpack depth: the customisation areas the user chose before an unpack.
// It decides which partitions are unpacked to the second level (and so which
// steps report a ShowLevel, pipeline/showlevel.h) and which partitions the
// pack rebuilds.

#include <QList>
#include <QString>

enum DepthFlag : int {
    DEPTH_DTD = 0x1,
    DEPTH_DDR = 0x2,
    DEPTH_PARTITION_TABLE = 0x4,
    DEPTH_KEY = 0x8,
    DEPTH_REPLACE_UBOOT = 0x10,
    DEPTH_MEDIA = 0x20,
    DEPTH_DATA = 0x40,
    DEPTH_LOGO = 0x80,
    DEPTH_KERNEL = 0x100,
    DEPTH_PRODUCT_INFO = 0x200,
    DEPTH_DEFAULT_SET = 0x400,
};

// Every flag, from DEPTH_DTD up, with the name the run log uses for it.
struct DepthArea
{
    int flag;
    const char *name; // "DEPTH_DTD", ...
};
const QList<DepthArea> &depthAreas();

// The depth for a set of chosen areas (an OR of the flags whose boxes are
// checked). Media and data partitions are sized from the partition table, so
// they bring DEPTH_PARTITION_TABLE; default settings live in the system apks,
// so they bring DEPTH_PRODUCT_INFO.
int depthFromChosenAreas(int chosen);

// Every flag at once.
inline constexpr int DEPTH_ALL = 0x7ff;

// A depth written as text: a number (decimal, or hexadecimal after "0x"), or a
// comma list of the area names dtd, ddr, partition, key, replace, media,
// data, logo, kernel, product, default, or "all". Names bring the flags they
// need, as the depth dialog does (media brings partition, default brings
// product). -1 for text that is none of these.
int depthFromText(const QString &text);
