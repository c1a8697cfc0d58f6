#pragma once
// Builds bootloader and DDR initialisation images that carry a settings
// block, a partition table and DDR settings (layout in ascsetting.h). Used by
// the sample package and by the tests; the rest of each image is a
// deterministic filler pattern, so a stray write shows.
//
// Typical use:
//
//   BootImagePlan imagePlan;                         // chip 36, DDR version 2
//   imagePlan.partitions = sample_partition_table();
//   write_boot_image("tmp/level1/bootloader.PARTITION", imagePlan);
//   imagePlan.filler_seed = 2;                       // same block, other filler
//   write_boot_image("tmp/level1/DDR.USB", imagePlan);

#include "bootloader/ascsetting.h"

#include <cstdint>
#include <string>
#include <vector>

struct BootImagePlan
{
    uint32_t chip_type = 36;
    uint32_t ddr_version = 2;
    // The full u32 stored at offset 512; its low 16 bits place the block.
    uint32_t settings_pointer = 0x400;
    uint16_t ddr_offset = 0x600;       // stored at block + 28
    uint16_t partition_offset = 0x800; // stored at block + 60
    uint32_t word8 = 0, word36 = 0, word52 = 0;
    // Table entries written in order (at most 16). Usually the last one's size
    // is kLastPartitionSize.
    std::vector<PartitionEntry> partitions;
    // DDR settings placed at ddr_offset; empty means sample_ddr_settings() of
    // the chip type and version (nothing when they have no layout).
    std::vector<uint8_t> ddr_settings;
    uint64_t image_size = 0x2000;
    uint8_t filler_seed = 1;
};

// A table entry; the name is cut to 15 characters.
PartitionEntry make_partition_entry(const std::string &name, uint64_t size, uint64_t offset = 0,
                                    uint32_t mask_flags = 0);

// A plausible table: logo, boot, recovery, misc, system (512 MiB), cache,
// media (1 GiB), then data taking the rest. Offsets follow one another.
std::vector<PartitionEntry> sample_partition_table();

// Plausible DDR settings for a layout (every field non-zero); empty when the
// chip type and version have no layout.
std::vector<uint8_t> sample_ddr_settings(uint32_t chip_type, uint32_t version);

// The image bytes; empty when the imagePlan does not fit (a region past the end
// of the image, regions overlapping each other or the settings pointer, more
// than 16 partitions).
std::vector<uint8_t> build_boot_image(const BootImagePlan &imagePlan);

// Writes build_boot_image(imagePlan) to path, whole or not at all: BL_OK,
// BL_E_ARGUMENT for a plan that does not fit, BL_E_WRITE.
BootloaderResult write_boot_image(const std::string &path, const BootImagePlan &imagePlan);
