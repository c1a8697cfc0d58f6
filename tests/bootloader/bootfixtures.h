#pragma once
// Bootloader and DDR images for the tests, built with the image writer.

#include "bootloader/bootimagewriter.h"

#include <QByteArray>
#include <QString>

// system 0x20000000, cache 0x10000000, data all ones.
inline std::vector<PartitionEntry> threeRowTable()
{
    return {make_partition_entry("system", 0x20000000, 0x3000000, 2),
            make_partition_entry("cache", 0x10000000, 0x23000000, 2),
            make_partition_entry("data", kLastPartitionSize, 0x33000000, 4)};
}

inline QByteArray bootImageBytes(const BootImagePlan &imagePlan)
{
    const std::vector<uint8_t> b = build_boot_image(imagePlan);
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

// Little-endian reads out of an image held in memory.
inline uint64_t leAt(const QByteArray &b, qsizetype at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

// Offsets of the bytes in which two equally long byte arrays differ.
inline std::vector<qsizetype> differingBytes(const QByteArray &a, const QByteArray &b)
{
    std::vector<qsizetype> out;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            out.push_back(i);
    return out;
}
