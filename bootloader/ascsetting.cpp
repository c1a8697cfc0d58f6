/*
 * Reads and writes the settings block, partition table and DDR settings inside a bootloader-format
 * image. SettingsFile opens the image, reads the u32 at 512, and follows its low 16 bits to the
 * 80-byte block. The block's own offsets lead to the partition table and the DDR bytes. Each
 * operation returns a BootloaderResult and leaves failure text in message(). read_partition_table
 * uses a SettingsFile of its own and closes it. The C-style functions share one static
 * SettingsFile: read_asc_setting must open it before the partition and DDR functions can use it,
 * and they print failures to stderr.
 */
#include "bootloader/ascsetting.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

// "<what> failed [<why>]" plus the ending the program's diagnostics have.
std::string failedLine(const std::string &what, const char *why, const char *ending = "\n")
{
    // For example, ("read asc_addr", "Input/output error") gives "read asc_addr failed
    // [Input/output error]\n". open passes " \n", so its line ends with a space before the
    // newline.
    return what + " failed [" + why + "]" + ending;
}

// The name is bytes 0–15, size is at 16, offset at 24, mask_flags at 32 and padding at 36. Each
// field is decoded from little-endian bytes, so the host's byte order does not matter. The name is
// copied raw with no NUL added; partition_name bounds it.
void decodeEntry(const uint8_t *bytes, PartitionEntry &e)
{
    std::memcpy(e.name, bytes, sizeof e.name);
    e.size = getLe64(bytes + 16);
    e.offset = getLe64(bytes + 24);
    e.mask_flags = getLe32(bytes + 32);
    e.padding = getLe32(bytes + 36);
}

// The exact mirror of decodeEntry: the offsets must stay identical, or a read followed by a write
// would shift fields.
void encodeEntry(const PartitionEntry &e, uint8_t *bytes)
{
    std::memcpy(bytes, e.name, sizeof e.name);
    putLe64(bytes + 16, e.size);
    putLe64(bytes + 24, e.offset);
    putLe32(bytes + 32, e.mask_flags);
    putLe32(bytes + 36, e.padding);
}

std::string fileName(const std::string &path)
{
    // Only '/' counts as a separator: "out/u-boot.bin" gives "u-boot.bin", and a path without a
    // slash comes back whole.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    // Bytes are cast to unsigned char before tolower, so bytes above 127 are valid arguments.
    // "BOOT" matches "boot"; names of different lengths never match.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string partition_name(const PartitionEntry &entry)
{
    // strnlen stops at 16, so a name that fills all 16 bytes with no NUL still ends correctly.
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

uint32_t AscSetting::word(size_t offset) const
{
    // Offset 76 reads bytes 76–79, the last full word. Any higher offset answers 0 instead of
    // reading past raw.
    return offset + 4 <= kAscSettingSize ? getLe32(raw + offset) : 0;
}

// ---- SettingsFile

SettingsFile::~SettingsFile()
{
    close();
}

BootloaderResult SettingsFile::fail(BootloaderResult result, std::string text)
{
    // Returns result unchanged so that callers can record the text and return the code in one
    // statement.
    why = std::move(text);
    return result;
}

// Text for a failed or short read/write: the system's error, or the end of
// the file when the stream simply ran out.
const char *SettingsFile::ioError(int err) const
{
    // End of file with no stream error means fread simply ran short, and errno is then usually 0.
    // Otherwise err is named, with EIO standing in when err is 0.
    if (fp && std::feof(fp) && !std::ferror(fp))
        return "unexpected end of file";
    return std::strerror(err ? err : EIO);
}

bool SettingsFile::readAt(uint64_t offset, void *buffer, size_t length, int *err)
{
    // errno is cleared so that an earlier call's value is not reported as this read's cause.
    errno = 0;
    if (fseeko(fp, off_t(offset), SEEK_SET) != 0) {
        *err = errno;
        return false;
    }
    const size_t got = std::fread(buffer, 1, length, fp);
    *err = errno;
    return got == length;
}

// Writes exactly length bytes at offset, refusing to write past the end of
// the file: the images have fixed sizes and must not grow.
bool SettingsFile::writeAt(uint64_t offset, const void *data, size_t length, int *err)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0) {
        *err = errno;
        return false;
    }
    // For example, a 1024-byte image with offset 1000 and length 40 needs 1040 bytes, so the write
    // is refused with ENOSPC and nothing is written.
    if (offset + length > uint64_t(st.st_size)) {
        *err = ENOSPC;
        return false;
    }
    errno = 0;
    if (fseeko(fp, off_t(offset), SEEK_SET) != 0) {
        *err = errno;
        return false;
    }
    const size_t put = std::fwrite(data, 1, length, fp);
    // Flushing here makes a buffered write error surface in this call rather than in a later one.
    const bool flushed = std::fflush(fp) == 0;
    *err = errno;
    return put == length && flushed;
}

BootloaderResult SettingsFile::open(const std::string &path)
{
    close();
    why.clear();
    // "rb+" needs an existing file and does not truncate it; a missing file fails here instead of
    // being created.
    fp = std::fopen(path.c_str(), "rb+");
    if (!fp)
        return fail(BL_E_OPEN, failedLine("read_asc_setting: open u-boot.bin", std::strerror(errno ? errno : ENOENT), " \n"));
    int err = 0;
    uint8_t bytes[4];
    if (!readAt(kSettingsPointerOffset, bytes, sizeof bytes, &err)) {
        // The text is built before close() because ioError consults fp, which close sets to null.
        const std::string text = failedLine("read asc_addr", ioError(err));
        close();
        return fail(BL_E_POINTER, text);
    }
    pointer = getLe32(bytes);
    // Only the low 16 bits are used: a pointer of 0x00120200 reads the block at 0x200. A pointer
    // of 0 reads from offset 0 and succeeds; read_partition_table treats that case itself.
    if (!readAt(pointer & 0xFFFF, settings.raw, kAscSettingSize, &err)) {
        const std::string text = failedLine("read asc_setting", ioError(err));
        close();
        return fail(BL_E_SETTINGS, text);
    }
    return BL_OK;
}

void SettingsFile::close()
{
    if (fp)
        std::fclose(fp);
    fp = nullptr;
    pointer = 0;
    // Zeroing the block means block() after close shows no values left from the previous image.
    settings = AscSetting{};
}

BootloaderResult SettingsFile::readPartitions(PartitionEntry *entries, size_t entry_size)
{
    why.clear();
    // Any entry size other than 40 is refused, so the caller's array layout always matches what
    // decodeEntry fills.
    if (!fp || !entries || entry_size != kPartitionEntrySize)
        return fail(BL_E_ARGUMENT, failedLine("[0]read partitions", std::strerror(EINVAL)));
    const uint64_t table = settings.partitionTableOffset();
    for (int i = 0; i < kMaxPartitions; ++i) {
        uint8_t bytes[kPartitionEntrySize];
        int err = 0;
        // Entry i lies at table + 40*i; for example, a table at 0x400 puts entry 3 at 0x478.
        if (!readAt(table + uint64_t(i) * kPartitionEntrySize, bytes, sizeof bytes, &err))
            return fail(BL_E_READ, failedLine("[" + std::to_string(i) + "]read partitions", ioError(err)));
        // The last partition is stored before the stop, and array slots after it are left as the
        // caller had them.
        decodeEntry(bytes, entries[i]);
        if (is_last_partition(entries[i]))
            break;
    }
    return BL_OK;
}

BootloaderResult SettingsFile::writePartitions(const PartitionEntry *entries, size_t entry_size)
{
    why.clear();
    if (!fp || !entries || entry_size != kPartitionEntrySize)
        return fail(BL_E_ARGUMENT, failedLine("[0]write partitions", std::strerror(EINVAL)));
    const uint64_t table = settings.partitionTableOffset();
    for (int i = 0; i < kMaxPartitions; ++i) {
        uint8_t bytes[kPartitionEntrySize];
        // The entry is written before the last-partition test, so the terminating entry itself
        // reaches the file.
        encodeEntry(entries[i], bytes);
        int err = 0;
        if (!writeAt(table + uint64_t(i) * kPartitionEntrySize, bytes, sizeof bytes, &err))
            return fail(BL_E_WRITE, failedLine("[" + std::to_string(i) + "]write partitions", std::strerror(err ? err : EIO)));
        if (is_last_partition(entries[i]))
            break;
    }
    return BL_OK;
}

BootloaderResult SettingsFile::readDdr(void *buffer, size_t length)
{
    why.clear();
    int err = 0;
    if (!fp || !buffer)
        return fail(BL_E_ARGUMENT, "read ddr_set failed \n");
    if (!readAt(settings.ddrOffset(), buffer, length, &err))
        return fail(BL_E_READ, "read ddr_set failed \n");
    return BL_OK;
}

BootloaderResult SettingsFile::writeDdr(const void *data, size_t length)
{
    why.clear();
    int err = 0;
    if (!fp || !data)
        return fail(BL_E_ARGUMENT, "write ddr_set failed \n");
    if (!writeAt(settings.ddrOffset(), data, length, &err))
        return fail(BL_E_WRITE, "write ddr_set failed \n");
    // The copy is made only after the image write succeeded. Any text it leaves in why stays there
    // alongside BL_OK.
    saveParameterCopy(data, length);
    return BL_OK;
}

// The parameter copy of the DDR settings; a failure is noted in message()
// but does not undo the write of the image.
void SettingsFile::saveParameterCopy(const void *data, size_t length)
{
    AtomicOutput out;
    std::string error;
    if (!out.open(kDdrParaPath, error)) {
        why = "create usbDdrSet.para failed.\n";
        return;
    }
    // The 32-byte header: four words, then 16 zero bytes from the initialiser.
    uint8_t head[32] = {};
    putLe32(head, 0x3412CDAB);
    putLe32(head + 4, 256);
    putLe32(head + 8, 61416);
    putLe32(head + 12, 255);
    if (!out.write(head, sizeof head)) {
        why = "fail to save para head.\n";
        return;
    }
    if (!out.write(data, length) || !out.commit(error))
        why = "fail to save ddr para, want size=" + std::to_string(length) + ", but wrlen=0\n";
}

// ---- One-call partition table read

const PartitionEntry *PartitionTable::find(std::string_view name) const
{
    // A linear scan in table order; the first match wins when names repeat.
    for (const PartitionEntry &e : entries)
        if (sameNameIgnoringCase(partition_name(e), name))
            return &e;
    return nullptr;
}

PartitionTable read_partition_table(const std::string &path)
{
    PartitionTable table;
    SettingsFile file;
    table.result = file.open(path);
    // The basename replaces the fixed name: opening "/x/DDR.USB" reports "read_asc_setting: open
    // DDR.USB failed [...] \n".
    if (table.result == BL_E_OPEN) {
        // The diagnostic names the file that was asked for.
        table.message = file.message();
        const std::string fixedName = "u-boot.bin";
        const size_t at = table.message.find(fixedName);
        if (at != std::string::npos)
            table.message.replace(at, fixedName.size(), fileName(path));
        return table;
    }
    if (table.result == BL_E_POINTER) {
        table.message = file.message();
        return table;
    }
    // A pointer of 0 means there is no settings block at all, whatever the
    // first bytes of the file hold (they are always there to be read).
    if (table.result == BL_OK && file.settingsPointer() == 0) {
        table.result = BL_E_NO_TABLE;
        table.message = fileName(path) + " not have partition table! \n";
        return table;
    }
    if (table.result != BL_OK) {
        table.message = file.message();
        return table;
    }
    // The array is zero-initialised, so slots after the last partition hold zeros. The copy below
    // keeps entries up to the last partition, or all 16 when none is marked.
    PartitionEntry entries[kMaxPartitions] = {};
    table.result = file.readPartitions(entries, sizeof(PartitionEntry));
    if (table.result != BL_OK) {
        table.message = file.message();
        return table;
    }
    for (const PartitionEntry &e : entries) {
        table.entries.push_back(e);
        if (is_last_partition(e))
            break;
    }
    return table;
}

// ---- The process-wide settings file

namespace {

SettingsFile &processSettingsFile()
{
    // A function-local static, created on first use; its destructor closes any file still open at
    // exit.
    static SettingsFile file;
    return file;
}

// 0 or -1 as the C-style functions answer, the message on the error stream.
int reported(BootloaderResult result)
{
    // Prints only on failure; write_ddr_set prints its success-with-note case itself.
    if (result != BL_OK)
        std::fputs(processSettingsFile().message().c_str(), stderr);
    return result == BL_OK ? 0 : -1;
}

} // namespace

int read_asc_setting(const char *path, uint32_t *chip_type, uint32_t *word8, uint32_t *ddr_version,
                     uint32_t *word36, uint32_t *word52)
{
    SettingsFile &file = processSettingsFile();
    // A null path closes any open file and prints the same line as a failed open, with ENOENT.
    if (!path) {
        file.close();
        errno = ENOENT;
        std::fprintf(stderr, "read_asc_setting: open u-boot.bin failed [%s] \n", std::strerror(ENOENT));
        return -1;
    }
    if (reported(file.open(path)) != 0)
        return -1;
    const AscSetting &b = file.block();
    // Each out-pointer is optional; the words come from the block open() just read.
    if (chip_type)
        *chip_type = b.word(4);
    if (word8)
        *word8 = b.word(8);
    if (ddr_version)
        *ddr_version = b.word(20);
    if (word36)
        *word36 = b.word(36);
    if (word52)
        *word52 = b.word(52);
    return 0;
}

void close_asc_setting()
{
    processSettingsFile().close();
}

bool asc_setting_is_open()
{
    return processSettingsFile().isOpen();
}

const AscSetting *current_asc_setting()
{
    // Points into the static object: the next open or close overwrites the data it shows.
    return processSettingsFile().isOpen() ? &processSettingsFile().block() : nullptr;
}

int read_partitions(PartitionEntry *entries, size_t entry_size)
{
    return reported(processSettingsFile().readPartitions(entries, entry_size));
}

int write_partitions(const PartitionEntry *entries, size_t entry_size)
{
    return reported(processSettingsFile().writePartitions(entries, entry_size));
}

int read_ddr_set(void *buffer, size_t length)
{
    return reported(processSettingsFile().readDdr(buffer, length));
}

int write_ddr_set(const void *data, size_t length)
{
    SettingsFile &file = processSettingsFile();
    const BootloaderResult result = file.writeDdr(data, length);
    // A note about the parameter copy goes out even though the write counts.
    if (result == BL_OK && !file.message().empty())
        std::fputs(file.message().c_str(), stderr);
    return reported(result);
}
