#pragma once
// The dynamic-partition ("super") metadata layout: where the logical
// partitions of a super partition live. All integers are little-endian;
// sizes and sectors count 512-byte sectors unless named bytes.
//
//   super partition
//   +----------+-------------------+-------------------+---------------------+---------------------+-------------
//   | 4096     | geometry          | geometry (backup) | metadata, slot 0..n | metadata backup,    | logical
//   | reserved | 4096 bytes        | 4096 bytes        | max_size bytes each | slot 0..n           | partitions
//   +----------+-------------------+-------------------+---------------------+---------------------+-------------
//   0          4096                8192                12288                 12288 + n*max_size    first_logical_sector*512
//
//   geometry (52 bytes, zero-padded to 4096)
//   | magic u32 | struct_size u32 | sha256[32] (of the struct, this field zero) |
//   | metadata_max_size u32 | metadata_slot_count u32 | logical_block_size u32 |
//
//   metadata copy = header, then the tables (tables_size bytes, contiguous)
//   header (128 bytes for 10.0 and 10.1, 256 for 10.2)
//   | magic u32 | major u16 (10) | minor u16 (0..2) | header_size u32 |
//   | header sha256[32] (of header_size bytes, this field zero) | tables_size u32 | tables sha256[32] |
//   | partitions, extents, groups, block_devices: each { offset u32 (after the header), count u32, entry_size u32 } |
//   | 10.2 only: flags u32 | reserved[124] |
//
//   partition (52)     | name[36] | attributes u32 | first_extent u32 | extent_count u32 | group u32 |
//   extent (24)        | sectors u64 | target_type u32 (0 linear, 1 zero) | target_data u64 (sector) | target_source u32 (device) |
//   group (48)         | name[36] | flags u32 | maximum_size u64 (bytes, 0 = no maximum) |
//   block device (64)  | first_logical_sector u64 | alignment u32 | alignment_offset u32 | size u64 (bytes) |
//                      | partition_name[36] | flags u32 |
//
// Names are ASCII letters, digits and "_", NUL-padded, at least one
// character. Every slot's metadata is kept twice (primary and backup).
//
// Result codes (the ImageResult table): IMG_E_FORMAT for a field out of
// range or a structure that is not of the format, IMG_E_TRUNCATED for a
// table or copy that runs past the bytes given, IMG_E_DAMAGED for a
// checksum mismatch or a layout that contradicts itself (extents outside
// the device or overlapping, groups over their maximum).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dynpart {

inline constexpr std::uint32_t kGeometryMagic = 0x616c4467u;
inline constexpr std::uint32_t kHeaderMagic = 0x414C5030u;
inline constexpr std::uint32_t kGeometrySize = 4096;       // each geometry copy's space
inline constexpr std::uint32_t kGeometryStructSize = 52;
inline constexpr std::uint32_t kReservedBytes = 4096;      // zero bytes before the first geometry
inline constexpr std::uint32_t kSectorSize = 512;
inline constexpr std::uint16_t kMajorVersion = 10;
inline constexpr std::uint16_t kMinorVersionMax = 2;
inline constexpr std::uint32_t kHeaderSizeV0 = 128;        // minor versions 0 and 1
inline constexpr std::uint32_t kHeaderSizeV2 = 256;        // minor version 2
inline constexpr std::uint32_t kPartitionEntrySize = 52;
inline constexpr std::uint32_t kExtentEntrySize = 24;
inline constexpr std::uint32_t kGroupEntrySize = 48;
inline constexpr std::uint32_t kBlockDeviceEntrySize = 64;
inline constexpr std::size_t kNameSize = 36;

// Partition attributes.
inline constexpr std::uint32_t kAttrReadOnly = 1u << 0;
inline constexpr std::uint32_t kAttrSlotSuffixed = 1u << 1;
inline constexpr std::uint32_t kAttrUpdated = 1u << 2;   // from minor version 1
inline constexpr std::uint32_t kAttrDisabled = 1u << 3;  // from minor version 1
// Group and block-device flags.
inline constexpr std::uint32_t kGroupSlotSuffixed = 1u << 0;
inline constexpr std::uint32_t kDeviceSlotSuffixed = 1u << 0;
// Header flags (10.2).
inline constexpr std::uint32_t kHeaderFlagVirtualAb = 1u << 0;

inline constexpr std::uint32_t kTargetLinear = 0;
inline constexpr std::uint32_t kTargetZero = 1;

// Limits this reader puts on what it accepts, so that a damaged geometry
// cannot ask for unbounded memory.
inline constexpr std::uint32_t kMaxMetadataSize = 16u << 20;
inline constexpr std::uint32_t kMaxSlots = 8;

struct Geometry
{
    std::uint32_t metadataMaxSize = 65536;
    std::uint32_t slotCount = 1;
    std::uint32_t logicalBlockSize = 4096;
};

struct Partition
{
    std::string name;
    std::uint32_t attributes = 0;
    std::uint32_t firstExtent = 0;
    std::uint32_t extentCount = 0;
    std::uint32_t group = 0;
};

struct Extent
{
    std::uint64_t sectors = 0;
    std::uint32_t targetType = kTargetLinear;
    std::uint64_t targetData = 0;   // first sector on the block device (linear)
    std::uint32_t targetSource = 0; // index of the block device (linear)
};

struct Group
{
    std::string name;
    std::uint32_t flags = 0;
    std::uint64_t maximumSize = 0; // bytes; 0: no maximum
};

struct BlockDevice
{
    std::uint64_t firstLogicalSector = 0;
    std::uint32_t alignment = 0;
    std::uint32_t alignmentOffset = 0;
    std::uint64_t size = 0; // bytes
    std::string name;
    std::uint32_t flags = 0;
};

// One copy of the metadata, decoded.
struct Metadata
{
    std::uint16_t minorVersion = 0;
    std::uint32_t headerFlags = 0; // 10.2 only
    std::vector<Partition> partitions;
    std::vector<Extent> extents;
    std::vector<Group> groups;
    std::vector<BlockDevice> blockDevices;

    // The partition's size in bytes (the sum of its extents).
    std::uint64_t partitionSize(const Partition &p) const;
    // The partition of that name, or null.
    const Partition *find(const std::string &name) const;
};

// Offsets of the copies inside the super partition, in bytes.
inline constexpr std::uint64_t primaryGeometryOffset() { return kReservedBytes; }
inline constexpr std::uint64_t backupGeometryOffset() { return kReservedBytes + kGeometrySize; }
std::uint64_t primaryMetadataOffset(const Geometry &g, std::uint32_t slot);
std::uint64_t backupMetadataOffset(const Geometry &g, std::uint32_t slot);
// The end of the last backup metadata copy: nothing of a partition may lie below it.
std::uint64_t metadataAreaEnd(const Geometry &g);

// Whether a name is usable as a partition or group name (1 to 35 letters,
// digits or "_").
bool isValidName(const std::string &name);

// Decodes and checks one geometry copy (the first 52 bytes of length are
// used; the rest of the 4096-byte block is not looked at).
int decodeGeometry(const unsigned char *data, std::size_t length, Geometry &geometry, std::string &error);
// The 4096-byte block of a geometry copy, checksum included.
std::vector<unsigned char> encodeGeometry(const Geometry &geometry);

// Decodes one metadata copy from the bytes of its slot (at most
// geometry.metadataMaxSize are looked at): header and tables checksums,
// table sizes, every entry's fields and indexes. Then checks the layout with
// checkLayout().
int decodeMetadata(const unsigned char *data, std::size_t length, const Geometry &geometry, Metadata &metadata,
                   std::string &error);
// The layout as a whole: block devices (the first one holds the metadata
// below its first logical sector), every linear extent inside its device
// and past the metadata, no two extents overlapping, every group within
// its maximum, names valid and unique.
int checkLayout(const Metadata &metadata, const Geometry &geometry, std::string &error);
// Header and tables with both checksums; fails (empty result, error set)
// when the metadata does not fit geometry.metadataMaxSize.
std::vector<unsigned char> encodeMetadata(const Metadata &metadata, const Geometry &geometry, std::string &error);

} // namespace dynpart
