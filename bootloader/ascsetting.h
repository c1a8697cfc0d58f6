#pragma once
// The settings block and partition table that the bootloader image
// (bootloader.PARTITION) and the DDR initialisation image (DDR.USB) both carry.
//
// All integers are little-endian.
//
//   offset 512   u32 settings pointer; its low 16 bits are the offset S of
//                the settings block
//   S + 0   80   settings block:
//                  +4  chip type (34 or 36: selects the DDR layout)
//                  +8  word returned to callers, not interpreted
//                  +20 DDR settings version (1 or 2)
//                  +28 DDR settings offset (low 16 bits used)
//                  +36 word returned to callers, not interpreted
//                  +44 PLL clock settings offset (not used)
//                  +52 word returned to callers, not interpreted
//                  +60 partition table offset P (low 16 bits used)
//   P + 40*i     partition entry i (at most 16); the table ends with the
//                first entry whose size is all ones (the last partition,
//                which takes whatever space is left)
//
// One settings file is open at a time, process-wide: read_asc_setting opens
// it, the partition and DDR operations work on it, close_asc_setting closes
// it. The functions are not thread-safe; the callers run on one thread.
// Diagnostics go to the error stream; results are 0 on success, -1 on failure.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kSettingsPointerOffset = 512;
constexpr size_t kAscSettingSize = 80;
constexpr int kMaxPartitions = 16;
constexpr size_t kPartitionEntrySize = 40;
constexpr uint64_t kLastPartitionSize = ~uint64_t(0);

// One partition table entry, as laid out in the file (40 bytes).
struct PartitionEntry
{
    char name[16];        // NUL-terminated unless all 16 bytes are used
    uint64_t size;        // bytes; all ones for the last partition
    uint64_t offset;      // carried over unchanged
    uint32_t mask_flags;  // carried over unchanged
    uint32_t padding;     // carried over unchanged
};
static_assert(sizeof(PartitionEntry) == kPartitionEntrySize, "PartitionEntry must match the on-disk entry");

// The entry's name as text (at most 16 characters, stops at the first NUL).
std::string partition_name(const PartitionEntry &entry);
// Whether the entry is the last partition of its table.
inline bool is_last_partition(const PartitionEntry &entry) { return entry.size == kLastPartitionSize; }

// The 80-byte settings block as read from the file.
struct AscSetting
{
    uint8_t raw[kAscSettingSize];

    uint32_t word(size_t offset) const; // little-endian u32 at offset (< 77)
    uint32_t chipType() const { return word(4); }
    uint32_t ddrVersion() const { return word(20); }
    uint32_t ddrOffset() const { return word(28) & 0xFFFF; }
    uint32_t partitionTableOffset() const { return word(60) & 0xFFFF; }
};

// Opens path for reading and writing (no truncation), follows the settings
// pointer and reads the block. Hands back the words at offsets 4, 8, 20, 36
// and 52 (any pointer may be null). On success the file stays open; on
// failure it is closed. A file already open is closed first.
int read_asc_setting(const char *path, uint32_t *chip_type, uint32_t *word8, uint32_t *ddr_version,
                     uint32_t *word36, uint32_t *word52);

// Reads only the settings pointer (the u32 at 512) of the bootloader image,
// without keeping the file open. 0 on success; -1 when the file cannot be
// opened ("read_asc_setting: open bootloader.PARTITION failed [...]" on the
// error stream) or is too short to hold the pointer.
int read_settings_pointer(const char *path, uint32_t *pointer);

// Closes the open settings file (nothing happens when none is open).
void close_asc_setting();

// Whether a settings file is open, and its block (null when none is).
bool asc_setting_is_open();
const AscSetting *current_asc_setting();

// Reads up to 16 entries from P into entries (which must hold 16), stopping
// after the first entry whose size is all ones. entry_size must be 40.
int read_partitions(PartitionEntry *entries, size_t entry_size);

// Writes entries to P, stopping after the first entry whose size is all ones
// (at most 16). Bytes beyond the last entry written stay as they were. An
// entry that would reach past the end of the file is not written: a table
// never grows the image. entry_size must be 40.
int write_partitions(const PartitionEntry *entries, size_t entry_size);

// Reads length bytes of DDR settings from the block's DDR offset.
int read_ddr_set(void *buffer, size_t length);

// Writes length bytes of DDR settings at the block's DDR offset (never past
// the end of the file). On success also rewrites the parameter copy file
// kDdrParaPath (relative to the working directory): a 32-byte header
// (0x3412CDAB, 256, 0xEFE8, 255, 16 zero bytes) and then the settings. A
// failure there is reported on the error stream but the write still counts.
int write_ddr_set(const void *data, size_t length);

constexpr const char *kDdrParaPath = "./tmp/usbDDrSet.para";
