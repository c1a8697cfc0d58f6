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
// Results. Every operation of this library (this header, ddrsettings.h and
// bootimagewriter.h) answers with one of the BootloaderResult codes below,
// and keeps the explanation of a failure on the object it worked on
// (SettingsFile::message(), PartitionTable::message, DdrSettings::message()).
// The library prints nothing, with one exception: the C-style functions at
// the end of this header (read_asc_setting and its companions, whose callers
// expect it) write that same text to the error stream.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The one table of result codes of the bootloader library; 0 is success.
enum BootloaderResult : int {
    BL_OK = 0,
    BL_E_OPEN = -1,       // the image cannot be opened for reading and writing
    BL_E_POINTER = -2,    // the image is too short to hold the settings pointer at 512
    BL_E_NO_TABLE = -3,   // (read_partition_table) the settings pointer is 0: no partition table
    BL_E_SETTINGS = -4,   // the settings block the pointer names cannot be read
    BL_E_READ = -5,       // a partition entry or the DDR settings cannot be read
    BL_E_WRITE = -6,      // a partition entry, the DDR settings or an output file cannot be
                          // written (an image is never made longer)
    BL_E_ARGUMENT = -7,   // no settings file is open, an entry size other than 40, a null
                          // buffer, or an image plan that does not fit its image
    BL_E_MISSING = -8,    // a DDR descriptor or settings file cannot be opened
    BL_E_XML = -9,        // a DDR descriptor or settings file is not well-formed XML
    BL_E_LAYOUT = -10,    // the image's chip type and version are not written back, or the
                          // items do not match its layout
    BL_E_EXISTS = -11,    // (DDR export) the target exists already, or the image has no
                          // layout to export
    BL_E_MISMATCH = -12,  // (DDR import) the file's items are not the current ones: other
                          // names, another count, or values that do not fit their fields
};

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

// One open settings file: a bootloader-format image opened for reading and
// writing, its settings block read. The partition and DDR operations work on
// it. Closed by close() or when the object goes. Each failure leaves its
// explanation in message(): the program's diagnostic line for it, ending in
// "\n" ("read_asc_setting: open u-boot.bin failed [...] \n" whatever the
// image, "read asc_addr failed [...]\n", "read asc_setting failed [...]\n",
// "[i]read partitions failed [...]\n", "read ddr_set failed \n", ...).
class SettingsFile
{
public:
    SettingsFile() = default;
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    // Opens path (no truncation), follows the settings pointer and reads the
    // block. A file already open is closed first; on failure the file is
    // closed. BL_E_OPEN, BL_E_POINTER or BL_E_SETTINGS.
    BootloaderResult open(const std::string &path);
    void close();
    bool isOpen() const { return fp != nullptr; }
    const AscSetting &block() const { return settings; }
    // The whole u32 at 512 as read by open().
    uint32_t settingsPointer() const { return pointer; }

    // Reads up to 16 entries from P into entries (which must hold 16),
    // stopping after the first entry whose size is all ones. entry_size must
    // be 40. BL_E_READ names the entry that could not be read.
    BootloaderResult readPartitions(PartitionEntry *entries, size_t entry_size);
    // Writes entries to P, stopping after the first entry whose size is all
    // ones (at most 16). Bytes beyond the last entry written stay as they
    // were; an entry that would reach past the end of the file is not
    // written (BL_E_WRITE): a table never grows the image.
    BootloaderResult writePartitions(const PartitionEntry *entries, size_t entry_size);

    // Reads length bytes of DDR settings from the block's DDR offset.
    BootloaderResult readDdr(void *buffer, size_t length);
    // Writes length bytes of DDR settings at the block's DDR offset (never
    // past the end of the file). On success also rewrites the parameter copy
    // file kDdrParaPath: a 32-byte header (0x3412CDAB, 256, 0xEFE8, 255, 16
    // zero bytes) and the settings. When the copy cannot be written the
    // result is still BL_OK and message() says what went wrong with it.
    BootloaderResult writeDdr(const void *data, size_t length);

    // Why the last operation failed; empty after one that went well.
    const std::string &message() const { return why; }

private:
    BootloaderResult fail(BootloaderResult result, std::string text);
    bool readAt(uint64_t offset, void *buffer, size_t length, int *err);
    bool writeAt(uint64_t offset, const void *data, size_t length, int *err);
    const char *ioError(int err) const;
    void saveParameterCopy(const void *data, size_t length);

    std::FILE *fp = nullptr;
    uint32_t pointer = 0;
    AscSetting settings{};
    std::string why;
};

// A partition table as read_partition_table hands it back.
struct PartitionTable
{
    BootloaderResult result = BL_E_OPEN;
    std::string message; // why the read failed, as the error stream shows it
    // The entries up to and including the last partition; 16 when the table
    // has no last partition.
    std::vector<PartitionEntry> entries;

    bool ok() const { return result == BL_OK; }
    // The first entry named name, letter case ignored; null when none is.
    const PartitionEntry *find(std::string_view name) const;
};

// Reads the partition table of a bootloader-format image in one call: opens
// the file, follows the settings pointer, reads the entries and closes it.
// The settings file of read_asc_setting is not touched. Results: BL_OK;
// BL_E_OPEN ("read_asc_setting: open NAME failed [...] \n", NAME the file's
// name); BL_E_POINTER; BL_E_NO_TABLE when the pointer is 0 ("NAME not have
// partition table! \n"); BL_E_SETTINGS; BL_E_READ.
PartitionTable read_partition_table(const std::string &path);

// ---- The process-wide settings file, for callers written against the
// C-style interface. One settings file is open at a time: read_asc_setting
// opens it, the partition and DDR functions work on it, close_asc_setting
// closes it. Not thread-safe; the callers run on one thread. Each writes the
// message of a failure to the error stream and returns 0 on success, -1 on
// failure.

// Opens path and reads its settings block (SettingsFile::open); hands back
// the words at offsets 4, 8, 20, 36 and 52 (any pointer may be null). The
// file stays open on success.
int read_asc_setting(const char *path, uint32_t *chip_type, uint32_t *word8, uint32_t *ddr_version,
                     uint32_t *word36, uint32_t *word52);

// Closes the open settings file (nothing happens when none is open).
void close_asc_setting();

// Whether a settings file is open, and its block (null when none is).
bool asc_setting_is_open();
const AscSetting *current_asc_setting();

// SettingsFile::readPartitions, writePartitions, readDdr and writeDdr on the
// open settings file. write_ddr_set also writes a note about a parameter
// copy that could not be written, and still returns 0.
int read_partitions(PartitionEntry *entries, size_t entry_size);
int write_partitions(const PartitionEntry *entries, size_t entry_size);
int read_ddr_set(void *buffer, size_t length);
int write_ddr_set(const void *data, size_t length);

constexpr const char *kDdrParaPath = "./tmp/usbDDrSet.para";
