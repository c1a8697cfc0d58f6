/*
 * Builds a whole boot image in memory from a BootImagePlan and writes it to a file in one step.
 * build_boot_image first checks that the settings pointer, settings block, partition table and DDR
 * settings lie inside the image and do not overlap. It then fills every byte with a seed-dependent
 * pattern and writes the four regions over it in little-endian. The sample helpers supply a
 * partition table and DDR settings with distinct field values.
 */
#include "bootloader/bootimagewriter.h"

#include "bootloader/ddrsettings.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"

#include <algorithm>
#include <cstring>

namespace {

void put32(std::vector<uint8_t> &b, uint64_t at, uint32_t v)
{
    putLe32(b.data() + at, v);
}

void put64(std::vector<uint8_t> &b, uint64_t at, uint64_t v)
{
    putLe64(b.data() + at, v);
}

struct Region
{
    uint64_t begin, end;
};

// Ranges are half-open [begin, end), so ranges that only touch, such as [0,4) and [4,8), do not
// overlap.
bool overlaps(const Region &a, const Region &b) { return a.begin < b.end && b.begin < a.end; }

} // namespace

PartitionEntry make_partition_entry(const std::string &name, uint64_t size, uint64_t offset, uint32_t mask_flags)
{
    // Value-initialised, and at most sizeof e.name - 1 bytes are copied, so the name always ends
    // in a zero byte.
    PartitionEntry e{};
    std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name - 1));
    e.size = size;
    e.offset = offset;
    e.mask_flags = mask_flags;
    return e;
}

std::vector<PartitionEntry> sample_partition_table()
{
    constexpr uint64_t MiB = 1024 * 1024;
    const struct
    {
        const char *name;
        uint64_t size;
        uint32_t flags;
    } rows[] = {
        {"logo", 32 * MiB, 1},   {"boot", 16 * MiB, 1},  {"recovery", 16 * MiB, 1},
        {"misc", 8 * MiB, 1},    {"system", 512 * MiB, 2}, {"cache", 256 * MiB, 2},
        {"media", 1024 * MiB, 4}, {"data", kLastPartitionSize, 4},
    };
    std::vector<PartitionEntry> table;
    uint64_t offset = 48 * MiB; // room for the bootloader and its environment
    for (const auto &r : rows) {
        table.push_back(make_partition_entry(r.name, r.size, offset, r.flags));
        // The open-ended last partition does not advance the offset. The running sums place system
        // at 120 MiB, media at 888 MiB and data at 1912 MiB.
        if (r.size != kLastPartitionSize)
            offset += r.size;
    }
    return table;
}

std::vector<uint8_t> sample_ddr_settings(uint32_t chip_type, uint32_t version)
{
    const DdrLayout *layout = find_ddr_layout(chip_type, version);
    if (!layout)
        return {};
    std::vector<uint8_t> settings(layout->size, 0);
    for (size_t k = 0; k < layout->fields.size(); ++k) {
        const DdrField &f = layout->fields[k];
        // Small distinct numbers in the low bits, a marker in the high ones
        // of the 32-bit registers, so each field is told apart.
        uint64_t v = 3 * k + 5;
        // Example: a 4-byte field 0 gets 5 | 0x10 << 20 = 0x01000005, while 2-byte fields keep
        // only 3k+5.
        if (f.width == 4)
            v |= uint64_t(0x10 + k) << 20;
        if (f.count > 1)
            v = 0x0004000300020001ull * (k + 1);
        ddr_store_field(f, settings.data(), v);
    }
    return settings;
}

std::vector<uint8_t> build_boot_image(const BootImagePlan &imagePlan)
{
    if (imagePlan.partitions.size() > size_t(kMaxPartitions))
        return {};
    const std::vector<uint8_t> ddr =
        imagePlan.ddr_settings.empty() ? sample_ddr_settings(imagePlan.chip_type, imagePlan.ddr_version) : imagePlan.ddr_settings;
    // Only the low 16 bits place the block, so a pointer of 0x00010400 puts it at 0x400 while the
    // whole word is still stored.
    const uint64_t block = imagePlan.settings_pointer & 0xFFFF;
    const Region pointer{kSettingsPointerOffset, kSettingsPointerOffset + 4};
    const Region blockRegion{block, block + kAscSettingSize};
    const Region table{imagePlan.partition_offset, imagePlan.partition_offset + imagePlan.partitions.size() * kPartitionEntrySize};
    const Region ddrRegion{imagePlan.ddr_offset, imagePlan.ddr_offset + ddr.size()};
    const Region regions[] = {pointer, blockRegion, table, ddrRegion};
    // Checking each end against image_size keeps every write below inside the image. Zero-length
    // regions, such as an empty partition list, are left out of the overlap test.
    for (size_t i = 0; i < 4; ++i) {
        if (regions[i].end > imagePlan.image_size)
            return {};
        for (size_t j = i + 1; j < 4; ++j)
            if (regions[i].begin != regions[i].end && regions[j].begin != regions[j].end
                && overlaps(regions[i], regions[j]))
                return {};
    }

    std::vector<uint8_t> image(imagePlan.image_size);
    // Example with seed 1: byte 0 is 29, byte 1 is 160, and byte 256 is 30, because i >> 8 shifts
    // the pattern once per 256 bytes.
    for (uint64_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t((i * 131 + imagePlan.filler_seed * 29 + (i >> 8)) & 0xFF);

    put32(image, kSettingsPointerOffset, imagePlan.settings_pointer);
    // The block is zeroed so that its unset words read as zero rather than filler.
    std::fill(image.begin() + block, image.begin() + block + kAscSettingSize, 0);
    put32(image, block + 0, 0x5A5AA5A5); // a header word the tool does not interpret
    put32(image, block + 4, imagePlan.chip_type);
    put32(image, block + 8, imagePlan.word8);
    put32(image, block + 20, imagePlan.ddr_version);
    put32(image, block + 28, imagePlan.ddr_offset);
    put32(image, block + 36, imagePlan.word36);
    put32(image, block + 52, imagePlan.word52);
    put32(image, block + 60, imagePlan.partition_offset);

    for (size_t i = 0; i < imagePlan.partitions.size(); ++i) {
        const PartitionEntry &e = imagePlan.partitions[i];
        // Entries lie back to back, each with the name at 0, size at 16, offset at 24, mask flags
        // at 32 and padding at 36.
        const uint64_t at = imagePlan.partition_offset + i * kPartitionEntrySize;
        std::memcpy(image.data() + at, e.name, sizeof e.name);
        put64(image, at + 16, e.size);
        put64(image, at + 24, e.offset);
        put32(image, at + 32, e.mask_flags);
        put32(image, at + 36, e.padding);
    }
    std::copy(ddr.begin(), ddr.end(), image.begin() + imagePlan.ddr_offset);
    return image;
}

BootloaderResult write_boot_image(const std::string &path, const BootImagePlan &imagePlan)
{
    const std::vector<uint8_t> image = build_boot_image(imagePlan);
    // Every rejected plan yields an empty vector, so no file is touched for it.
    if (image.empty())
        return BL_E_ARGUMENT;
    std::string error;
    if (!writeFileAtomically(path, std::string_view(reinterpret_cast<const char *>(image.data()), image.size()), error))
        return BL_E_WRITE;
    return BL_OK;
}
