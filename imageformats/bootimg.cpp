#include "imageformats/bootimg.h"

#include "imageformats/filecopy.h"

#include <openssl/evp.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kBootMagic[kBootMagicSize + 1] = "ANDROID!";

void put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Size of a regular file opened as `f`; false for anything else.
bool regular_file_size(FILE *f, uint64_t *size)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::string join_path(const char *dir, const std::string &name)
{
    return std::string(dir) + "/" + name;
}

// The last component of a path; "/" and "\" both separate, trailing
// separators are ignored ("a\b\" gives "b").
std::string base_name(const char *path)
{
    std::string p(path);
    while (!p.empty() && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

// ---------------------------------------------------------------- unpacking

// The files one unpack run has written, removed again when the run fails.
class OutputSet
{
public:
    explicit OutputSet(const char *dir) : dir_(dir) {}
    ~OutputSet()
    {
        if (!keep_)
            for (const std::string &p : written_)
                std::remove(p.c_str());
    }
    FILE *create(const std::string &name, const char *fopenMode)
    {
        const std::string path = join_path(dir_, name);
        FILE *f = std::fopen(path.c_str(), fopenMode);
        if (f)
            written_.push_back(path);
        else
            std::fprintf(stderr, "error: could not create '%s': %s\n", path.c_str(), std::strerror(errno));
        return f;
    }
    bool finish(FILE *f, const std::string &name)
    {
        const bool ok = std::fflush(f) == 0 && !std::ferror(f);
        const int err = errno;
        if (std::fclose(f) != 0 || !ok) {
            std::fprintf(stderr, "error: failed writing '%s': %s\n", join_path(dir_, name).c_str(),
                         std::strerror(ok ? errno : err));
            return false;
        }
        return true;
    }
    void keep() { keep_ = true; }
    const char *dir() const { return dir_; }

private:
    const char *dir_;
    std::vector<std::string> written_;
    bool keep_ = false;
};

bool write_text_file(OutputSet &out, const std::string &name, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

bool write_text_file(OutputSet &out, const std::string &name, const char *fmt, ...)
{
    FILE *f = out.create(name, "w");
    if (!f)
        return false;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
    return out.finish(f, name);
}

// Copies `size` bytes of the image into the payload file `name`.
int write_payload(FILE *image, const char *image_path, OutputSet &out, const std::string &name, uint64_t size)
{
    FILE *f = out.create(name, "wb");
    if (!f)
        return BOOTIMG_ERR_WRITE;
    const CopyResult r = copy_file_bytes(image, f, size);
    if (r.writeFailed) {
        std::fprintf(stderr, "error: failed writing '%s': %s\n", join_path(out.dir(), name).c_str(),
                     std::strerror(errno));
        std::fclose(f);
        return BOOTIMG_ERR_WRITE;
    }
    if (r.readFailed) {
        std::fprintf(stderr, "error: could not read '%s'\n", image_path);
        std::fclose(f);
        return BOOTIMG_ERR_OPEN;
    }
    return out.finish(f, name) ? BOOTIMG_OK : BOOTIMG_ERR_WRITE;
}

int skip_bytes(FILE *image, const char *image_path, uint64_t n)
{
    if (copy_file_bytes(image, nullptr, n).readFailed) {
        std::fprintf(stderr, "error: could not read '%s'\n", image_path);
        return BOOTIMG_ERR_OPEN;
    }
    return BOOTIMG_OK;
}

// Checks the header against the real file size. Every sum is taken in 64 bits
// from 32-bit fields, so nothing can wrap.
int check_header(const BootImageHeader &h, uint64_t file_size, const char *image_path)
{
    if (std::memcmp(h.magic, kBootMagic, kBootMagicSize) != 0) {
        std::fprintf(stderr, "error: '%s' is not a boot image (no ANDROID! magic)\n", image_path);
        return BOOTIMG_ERR_MAGIC;
    }
    const uint32_t p = h.page_size;
    if (p < 2048 || p > 65536 || (p & (p - 1)) != 0) {
        std::fprintf(stderr, "error: '%s' has an invalid page size %u\n", image_path, p);
        return BOOTIMG_ERR_PAGESIZE;
    }
    uint64_t need = kBootImageHeaderSize + padding_to(kBootImageHeaderSize, p);
    need += h.kernel_size + padding_to(h.kernel_size, p);
    need += h.ramdisk_size;
    if (h.second_size != 0)
        need += padding_to(h.ramdisk_size, p) + h.second_size;
    if (need > file_size) {
        std::fprintf(stderr,
                     "error: '%s' is truncated: its payloads need %llu bytes, the file has %llu\n",
                     image_path, static_cast<unsigned long long>(need),
                     static_cast<unsigned long long>(file_size));
        return BOOTIMG_ERR_TRUNCATED;
    }
    return BOOTIMG_OK;
}

int unpack_open_image(FILE *image, const char *image_path, const char *output_dir)
{
    struct stat dirStat;
    if (stat(output_dir, &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) {
        std::fprintf(stderr, "error: output folder '%s' does not exist\n", output_dir);
        return BOOTIMG_ERR_WRITE;
    }
    uint64_t file_size = 0;
    if (!regular_file_size(image, &file_size)) {
        std::fprintf(stderr, "error: '%s' is not a regular file\n", image_path);
        return BOOTIMG_ERR_OPEN;
    }
    uint8_t raw[kBootImageHeaderSize];
    if (std::fread(raw, 1, sizeof raw, image) != sizeof raw) {
        std::fprintf(stderr, "error: '%s' is not a boot image (shorter than a header)\n", image_path);
        return BOOTIMG_ERR_MAGIC;
    }
    BootImageHeader h;
    bootimg_decode_header(raw, &h);
    if (int rc = check_header(h, file_size, image_path))
        return rc;

    // The command line field need not hold a NUL in a damaged image.
    const int cmdlineLen = static_cast<int>(strnlen(reinterpret_cast<const char *>(h.cmdline), kBootArgsSize));
    const char *cmdline = reinterpret_cast<const char *>(h.cmdline);
    const uint32_t base = h.kernel_addr - 0x00008000u;
    const uint32_t p = h.page_size;
    std::printf("BOARD_KERNEL_CMDLINE %.*s\n", cmdlineLen, cmdline);
    std::printf("BOARD_KERNEL_BASE %08x\n", base);
    std::printf("BOARD_PAGE_SIZE %u\n", p);
    std::fflush(stdout);

    OutputSet out(output_dir);
    const std::string name = base_name(image_path);
    if (!write_text_file(out, name + "-cmdline", "%.*s\n", cmdlineLen, cmdline)
        || !write_text_file(out, name + "-base", "%08x\n", base)
        || !write_text_file(out, name + "-pagesize", "%u\n", p))
        return BOOTIMG_ERR_WRITE;

    int rc = skip_bytes(image, image_path, padding_to(kBootImageHeaderSize, p));
    if (!rc)
        rc = write_payload(image, image_path, out, "uImage", h.kernel_size);
    if (!rc)
        rc = skip_bytes(image, image_path, padding_to(h.kernel_size, p));
    if (!rc)
        rc = write_payload(image, image_path, out, "ramdisk.img", h.ramdisk_size);
    if (!rc && h.second_size != 0) {
        rc = skip_bytes(image, image_path, padding_to(h.ramdisk_size, p));
        if (!rc)
            rc = write_payload(image, image_path, out, "kernel.dtb", h.second_size);
    }
    if (!rc)
        out.keep();
    return rc;
}

// ----------------------------------------------------------------- building

struct BuildSettings
{
    const char *output = nullptr;
    const char *kernel = nullptr;
    const char *ramdisk = nullptr;
    const char *second = nullptr;
    const char *cmdline = "";
    const char *board = "";
    uint32_t base = 0x10000000u;
    uint32_t kernel_offset = 0x00008000u;
    uint32_t ramdisk_offset = 0x01000000u;
    uint32_t second_offset = 0x00f00000u;
    uint32_t tags_offset = 0x00000100u;
    uint32_t page_size = 2048;
};

uint32_t parse_hex(const char *s)
{
    return static_cast<uint32_t>(std::strtoul(s, nullptr, 16));
}

// One payload of the image: its open file and its size.
struct Payload
{
    const char *what;  // "kernel", "ramdisk", "secondstage" as in the messages
    const char *path;  // null: absent
    FILE *file = nullptr;
    uint64_t size = 0;

    ~Payload()
    {
        if (file)
            std::fclose(file);
    }
    bool open()
    {
        if (!path)
            return true;
        file = std::fopen(path, "rb");
        if (file && regular_file_size(file, &size) && size <= UINT32_MAX)
            return true;
        std::fprintf(stderr, "error: could not load %s '%s'\n", what, path);
        return false;
    }
};

// Writes the image through `out`. Returns 0, or 1 after a message.
int write_image(FILE *out, const BuildSettings &s, Payload *payloads, size_t count)
{
    const uint32_t p = s.page_size;
    BootImageHeader h = {};
    std::memcpy(h.magic, kBootMagic, kBootMagicSize);
    h.kernel_addr = s.base + s.kernel_offset;
    h.ramdisk_addr = s.base + s.ramdisk_offset;
    h.second_addr = s.base + s.second_offset;
    h.tags_addr = s.base + s.tags_offset;
    h.page_size = p;
    std::memcpy(h.name, s.board, std::strlen(s.board));
    std::memcpy(h.cmdline, s.cmdline, std::strlen(s.cmdline));

    auto writeFailed = [&]() {
        std::fprintf(stderr, "error: failed writing '%s': %s\n", s.output, std::strerror(errno));
        return 1;
    };

    // The header's place is filled with zeros first; the sizes and the digest
    // are known only once every payload has been streamed through.
    if (!write_zero_bytes(out, kBootImageHeaderSize + padding_to(kBootImageHeaderSize, p)))
        return writeFailed();

    EVP_MD_CTX *sha = EVP_MD_CTX_new();
    if (!sha || EVP_DigestInit_ex(sha, EVP_sha1(), nullptr) != 1) {
        EVP_MD_CTX_free(sha);
        std::fprintf(stderr, "error: SHA-1 is not available\n");
        return 1;
    }
    uint32_t *sizes[] = {&h.kernel_size, &h.ramdisk_size, &h.second_size};
    for (size_t i = 0; i < count; ++i) {
        Payload &pl = payloads[i];
        if (pl.file) {
            const CopyResult r = copy_file_bytes(pl.file, out, pl.size, sha);
            if (r.writeFailed) {
                EVP_MD_CTX_free(sha);
                return writeFailed();
            }
            if (r.readFailed) {
                EVP_MD_CTX_free(sha);
                std::fprintf(stderr, "error: could not load %s '%s'\n", pl.what, pl.path);
                return 1;
            }
            if (!write_zero_bytes(out, padding_to(pl.size, p))) {
                EVP_MD_CTX_free(sha);
                return writeFailed();
            }
        }
        *sizes[i] = static_cast<uint32_t>(pl.size);
        uint8_t le[4];
        put32(le, *sizes[i]);
        EVP_DigestUpdate(sha, le, sizeof le);
    }
    unsigned int len = 0;
    EVP_DigestFinal_ex(sha, h.id, &len);
    EVP_MD_CTX_free(sha);

    uint8_t raw[kBootImageHeaderSize];
    bootimg_encode_header(h, raw);
    if (std::fflush(out) != 0 || std::fseek(out, 0, SEEK_SET) != 0
        || std::fwrite(raw, 1, sizeof raw, out) != sizeof raw || std::fflush(out) != 0)
        return writeFailed();
    return 0;
}

} // namespace

void bootimg_encode_header(const BootImageHeader &h, uint8_t out[kBootImageHeaderSize])
{
    std::memcpy(out, h.magic, kBootMagicSize);
    const uint32_t words[] = {h.kernel_size, h.kernel_addr, h.ramdisk_size, h.ramdisk_addr, h.second_size,
                              h.second_addr, h.tags_addr,   h.page_size,    h.unused[0],    h.unused[1]};
    for (size_t i = 0; i < 10; ++i)
        put32(out + 8 + 4 * i, words[i]);
    std::memcpy(out + 48, h.name, kBootNameSize);
    std::memcpy(out + 64, h.cmdline, kBootArgsSize);
    std::memcpy(out + 576, h.id, kBootIdSize);
}

void bootimg_decode_header(const uint8_t in[kBootImageHeaderSize], BootImageHeader *h)
{
    std::memcpy(h->magic, in, kBootMagicSize);
    uint32_t *words[] = {&h->kernel_size, &h->kernel_addr, &h->ramdisk_size, &h->ramdisk_addr, &h->second_size,
                         &h->second_addr, &h->tags_addr,   &h->page_size,    &h->unused[0],    &h->unused[1]};
    for (size_t i = 0; i < 10; ++i)
        *words[i] = get32(in + 8 + 4 * i);
    std::memcpy(h->name, in + 48, kBootNameSize);
    std::memcpy(h->cmdline, in + 64, kBootArgsSize);
    std::memcpy(h->id, in + 576, kBootIdSize);
}

int unpackbootimg(const char *image_path, const char *output_dir)
{
    if (!image_path || !output_dir)
        return BOOTIMG_ERR_OPEN;
    FILE *image = std::fopen(image_path, "rb");
    if (!image) {
        std::fprintf(stderr, "error: could not open '%s': %s\n", image_path, std::strerror(errno));
        return BOOTIMG_ERR_OPEN;
    }
    const int rc = unpack_open_image(image, image_path, output_dir);
    std::fclose(image);
    return rc;
}

int mkbootimg(int argc, const char *const *argv)
{
    BuildSettings s;
    if (argc > 0) {
        --argc;
        ++argv;
    }
    while (argc > 0) {
        if (argc < 2)
            return 1;
        const char *arg = argv[0];
        const char *val = argv[1];
        argc -= 2;
        argv += 2;
        if (!std::strcmp(arg, "--output") || !std::strcmp(arg, "-o")) {
            s.output = val;
        } else if (!std::strcmp(arg, "--kernel")) {
            s.kernel = val;
        } else if (!std::strcmp(arg, "--ramdisk")) {
            s.ramdisk = val;
        } else if (!std::strcmp(arg, "--second")) {
            s.second = val;
        } else if (!std::strcmp(arg, "--cmdline")) {
            s.cmdline = val;
        } else if (!std::strcmp(arg, "--base")) {
            s.base = parse_hex(val);
        } else if (!std::strcmp(arg, "--kernel_offset")) {
            s.kernel_offset = parse_hex(val);
        } else if (!std::strcmp(arg, "--ramdisk_offset")) {
            s.ramdisk_offset = parse_hex(val);
        } else if (!std::strcmp(arg, "--second_offset")) {
            s.second_offset = parse_hex(val);
        } else if (!std::strcmp(arg, "--tags_offset")) {
            s.tags_offset = parse_hex(val);
        } else if (!std::strcmp(arg, "--board")) {
            s.board = val;
        } else if (!std::strcmp(arg, "--pagesize")) {
            const unsigned long ps = std::strtoul(val, nullptr, 10);
            if (ps != 2048 && ps != 4096) {
                std::fprintf(stderr, "error: unsupported page size %d\n", static_cast<int>(ps));
                return -1;
            }
            s.page_size = static_cast<uint32_t>(ps);
        }
        // Any other option, the empty string included, is skipped with its value.
    }

    if (!s.output) {
        std::fprintf(stderr, "error: no output filename specified\n");
        return 1;
    }
    if (!s.kernel) {
        std::fprintf(stderr, "error: no kernel image specified\n");
        return 1;
    }
    if (!s.ramdisk) {
        std::fprintf(stderr, "error: no ramdisk image specified\n");
        return 1;
    }
    if (std::strlen(s.board) >= kBootNameSize) {
        std::fprintf(stderr, "error: board name too large\n");
        return 1;
    }
    if (std::strlen(s.cmdline) >= kBootArgsSize) {
        std::fprintf(stderr, "error: kernel commandline too large\n");
        return 1;
    }

    // Every input is opened before the output exists; the payloads are then
    // streamed into the image instead of being held in memory.
    Payload payloads[3] = {{"kernel", s.kernel},
                           {"ramdisk", std::strcmp(s.ramdisk, "NONE") ? s.ramdisk : nullptr},
                           {"secondstage", s.second}};
    for (Payload &pl : payloads)
        if (!pl.open())
            return 1;
    // Creating the output truncates it: it must not be one of the inputs.
    struct stat outStat;
    if (stat(s.output, &outStat) == 0) {
        for (const Payload &pl : payloads) {
            struct stat inStat;
            if (pl.file && fstat(fileno(pl.file), &inStat) == 0 && inStat.st_dev == outStat.st_dev
                && inStat.st_ino == outStat.st_ino) {
                std::fprintf(stderr, "error: could not create '%s': it is the %s input\n", s.output, pl.what);
                return 1;
            }
        }
    }

    FILE *out = std::fopen(s.output, "w+b");
    if (!out) {
        std::fprintf(stderr, "error: could not create '%s'\n", s.output);
        return 1;
    }
    int rc = write_image(out, s, payloads, 3);
    if (std::fclose(out) != 0 && rc == 0) {
        std::fprintf(stderr, "error: failed writing '%s': %s\n", s.output, std::strerror(errno));
        rc = 1;
    }
    if (rc != 0)
        std::remove(s.output);
    return rc;
}
