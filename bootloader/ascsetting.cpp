#include "bootloader/ascsetting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// The one open settings file and the block read from it.
struct OpenSettingFile
{
    std::FILE *fp = nullptr;
    AscSetting block{};
};

OpenSettingFile g_setting;

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t le64(const uint8_t *p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void put64(uint8_t *p, uint64_t v)
{
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}

void decodeEntry(const uint8_t *bytes, PartitionEntry &e)
{
    std::memcpy(e.name, bytes, sizeof e.name);
    e.size = le64(bytes + 16);
    e.offset = le64(bytes + 24);
    e.mask_flags = le32(bytes + 32);
    e.padding = le32(bytes + 36);
}

void encodeEntry(const PartitionEntry &e, uint8_t *bytes)
{
    std::memcpy(bytes, e.name, sizeof e.name);
    put64(bytes + 16, e.size);
    put64(bytes + 24, e.offset);
    put32(bytes + 32, e.mask_flags);
    put32(bytes + 36, e.padding);
}

// Text for a failed or short read/write: the system's error, or the end of
// the file when the stream simply ran out.
const char *ioError(std::FILE *fp, int savedErrno)
{
    if (fp && std::feof(fp) && !std::ferror(fp))
        return "unexpected end of file";
    return std::strerror(savedErrno ? savedErrno : EIO);
}

// Reads exactly length bytes at offset of the open file.
bool readAt(uint64_t offset, void *buffer, size_t length, int *err)
{
    errno = 0;
    if (fseeko(g_setting.fp, off_t(offset), SEEK_SET) != 0) {
        *err = errno;
        return false;
    }
    const size_t got = std::fread(buffer, 1, length, g_setting.fp);
    *err = errno;
    return got == length;
}

// Writes exactly length bytes at offset of the open file, refusing to write
// past its end: the images have fixed sizes and must not grow.
bool writeAt(uint64_t offset, const void *data, size_t length, int *err)
{
    struct stat st;
    if (fstat(fileno(g_setting.fp), &st) != 0) {
        *err = errno;
        return false;
    }
    if (offset + length > uint64_t(st.st_size)) {
        *err = ENOSPC;
        return false;
    }
    errno = 0;
    if (fseeko(g_setting.fp, off_t(offset), SEEK_SET) != 0) {
        *err = errno;
        return false;
    }
    const size_t put = std::fwrite(data, 1, length, g_setting.fp);
    const bool flushed = std::fflush(g_setting.fp) == 0;
    *err = errno;
    return put == length && flushed;
}

void saveParameterCopy(const void *data, size_t length)
{
    std::FILE *out = std::fopen(kDdrParaPath, "wb");
    if (!out) {
        std::fprintf(stderr, "create usbDdrSet.para failed.\n");
        return;
    }
    uint8_t head[32] = {};
    put32(head, 0x3412CDAB);
    put32(head + 4, 256);
    put32(head + 8, 61416);
    put32(head + 12, 255);
    if (std::fwrite(head, 1, sizeof head, out) != sizeof head) {
        std::fprintf(stderr, "fail to save para head.\n");
        std::fclose(out);
        return;
    }
    const size_t written = std::fwrite(data, 1, length, out);
    if (std::fclose(out) != 0 || written != length)
        std::fprintf(stderr, "fail to save ddr para, want size=%d, but wrlen=%d\n", int(length), int(written));
}

} // namespace

std::string partition_name(const PartitionEntry &entry)
{
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

uint32_t AscSetting::word(size_t offset) const
{
    return offset + 4 <= kAscSettingSize ? le32(raw + offset) : 0;
}

int read_asc_setting(const char *path, uint32_t *chip_type, uint32_t *word8, uint32_t *ddr_version,
                     uint32_t *word36, uint32_t *word52)
{
    close_asc_setting();
    g_setting.fp = path ? std::fopen(path, "rb+") : nullptr;
    if (!g_setting.fp) {
        std::fprintf(stderr, "read_asc_setting: open u-boot.bin failed [%s] \n", std::strerror(errno ? errno : ENOENT));
        return -1;
    }
    int err = 0;
    uint8_t pointer[4];
    if (!readAt(kSettingsPointerOffset, pointer, sizeof pointer, &err)) {
        std::fprintf(stderr, "read asc_addr failed [%s]\n", ioError(g_setting.fp, err));
        close_asc_setting();
        return -1;
    }
    const uint32_t blockOffset = le32(pointer) & 0xFFFF;
    if (!readAt(blockOffset, g_setting.block.raw, kAscSettingSize, &err)) {
        std::fprintf(stderr, "read asc_setting failed [%s]\n", ioError(g_setting.fp, err));
        close_asc_setting();
        return -1;
    }
    const AscSetting &b = g_setting.block;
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

int read_settings_pointer(const char *path, uint32_t *pointer)
{
    std::FILE *fp = path ? std::fopen(path, "rb+") : nullptr;
    if (!fp) {
        std::fprintf(stderr, "read_asc_setting: open bootloader.PARTITION failed [%s] \n",
                     std::strerror(errno ? errno : ENOENT));
        return -1;
    }
    uint8_t bytes[4];
    const bool ok = fseeko(fp, kSettingsPointerOffset, SEEK_SET) == 0 && std::fread(bytes, 1, 4, fp) == 4;
    std::fclose(fp);
    if (!ok)
        return -1;
    if (pointer)
        *pointer = le32(bytes);
    return 0;
}

void close_asc_setting()
{
    if (g_setting.fp)
        std::fclose(g_setting.fp);
    g_setting = OpenSettingFile{};
}

bool asc_setting_is_open() { return g_setting.fp != nullptr; }

const AscSetting *current_asc_setting() { return g_setting.fp ? &g_setting.block : nullptr; }

int read_partitions(PartitionEntry *entries, size_t entry_size)
{
    if (!g_setting.fp || !entries || entry_size != kPartitionEntrySize) {
        std::fprintf(stderr, "[0]read partitions failed [%s]\n", std::strerror(EINVAL));
        return -1;
    }
    const uint64_t table = g_setting.block.partitionTableOffset();
    for (int i = 0; i < kMaxPartitions; ++i) {
        uint8_t bytes[kPartitionEntrySize];
        int err = 0;
        if (!readAt(table + uint64_t(i) * kPartitionEntrySize, bytes, sizeof bytes, &err)) {
            std::fprintf(stderr, "[%d]read partitions failed [%s]\n", i, ioError(g_setting.fp, err));
            return -1;
        }
        decodeEntry(bytes, entries[i]);
        if (is_last_partition(entries[i]))
            break;
    }
    return 0;
}

int write_partitions(const PartitionEntry *entries, size_t entry_size)
{
    if (!g_setting.fp || !entries || entry_size != kPartitionEntrySize) {
        std::fprintf(stderr, "[0]write partitions failed [%s]\n", std::strerror(EINVAL));
        return -1;
    }
    const uint64_t table = g_setting.block.partitionTableOffset();
    for (int i = 0; i < kMaxPartitions; ++i) {
        uint8_t bytes[kPartitionEntrySize];
        encodeEntry(entries[i], bytes);
        int err = 0;
        if (!writeAt(table + uint64_t(i) * kPartitionEntrySize, bytes, sizeof bytes, &err)) {
            std::fprintf(stderr, "[%d]write partitions failed [%s]\n", i, std::strerror(err ? err : EIO));
            return -1;
        }
        if (is_last_partition(entries[i]))
            break;
    }
    return 0;
}

int read_ddr_set(void *buffer, size_t length)
{
    int err = 0;
    if (!g_setting.fp || !buffer || !readAt(g_setting.block.ddrOffset(), buffer, length, &err)) {
        std::fprintf(stderr, "read ddr_set failed \n");
        return -1;
    }
    return 0;
}

int write_ddr_set(const void *data, size_t length)
{
    int err = 0;
    if (!g_setting.fp || !data || !writeAt(g_setting.block.ddrOffset(), data, length, &err)) {
        std::fprintf(stderr, "write ddr_set failed \n");
        return -1;
    }
    saveParameterCopy(data, length);
    return 0;
}
