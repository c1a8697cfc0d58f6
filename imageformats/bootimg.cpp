#include "imageformats/bootimg.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"
#include "imageformats/rangecopy.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using rangecopy::paddingTo;

namespace {

const char kBootMagic[kBootMagicSize + 1] = "ANDROID!";

// Prints a kept message the way the tools always have: "error: ..." on
// standard error. An empty message prints nothing.
void printError(const ImageStatus &status)
{
    if (!status.message().empty())
        std::fprintf(stderr, "error: %s\n", status.message().c_str());
}

// An input file opened for reading; its size when it is a regular file.
struct InputFile
{
    int fd = -1;
    uint64_t size = 0;

    ~InputFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool open(const char *path)
    {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        size = uint64_t(st.st_size);
        return true;
    }
    bool same(const struct stat &other) const
    {
        struct stat st;
        return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
    }
};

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

class BootImageUnpacker
{
public:
    BootImageUnpacker(const char *imagePath, const char *outputDir)
        : image_path(imagePath)
        , output_dir(outputDir)
    {
    }

    int run();
    const ImageStatus &status() const { return state; }

private:
    bool checkHeader(const BootImageHeader &h, uint64_t fileSize);
    AtomicOutput *create(const std::string &name);
    bool writeText(const std::string &name, const std::string &text);
    bool writePayload(const std::string &name, uint64_t offset, uint64_t size);
    bool commitAll();
    bool fail(int code, const std::string &message) { return state.fail(code, message); }

    const char *image_path;
    const char *output_dir;
    InputFile image;
    std::vector<std::unique_ptr<AtomicOutput>> outputs;
    ImageStatus state;
};

// Checks the header against the real file size. Every sum is taken in 64 bits
// from 32-bit fields, so nothing can wrap.
bool BootImageUnpacker::checkHeader(const BootImageHeader &h, uint64_t fileSize)
{
    if (std::memcmp(h.magic, kBootMagic, kBootMagicSize) != 0)
        return fail(IMG_E_FORMAT, formatMessage("'%s' is not a boot image (no ANDROID! magic)", image_path));
    const uint32_t p = h.page_size;
    if (p < 2048 || p > 65536 || (p & (p - 1)) != 0)
        return fail(IMG_E_FORMAT, formatMessage("'%s' has an invalid page size %u", image_path, p));
    uint64_t need = kBootImageHeaderSize + paddingTo(kBootImageHeaderSize, p);
    need += h.kernel_size + paddingTo(h.kernel_size, p);
    need += h.ramdisk_size;
    if (h.second_size != 0)
        need += paddingTo(h.ramdisk_size, p) + h.second_size;
    if (need > fileSize)
        return fail(IMG_E_TRUNCATED, formatMessage("'%s' is truncated: its payloads need %llu bytes, the file has %llu",
                                                   image_path, static_cast<unsigned long long>(need),
                                                   static_cast<unsigned long long>(fileSize)));
    return true;
}

AtomicOutput *BootImageUnpacker::create(const std::string &name)
{
    const std::string path = std::string(output_dir) + "/" + name;
    auto out = std::make_unique<AtomicOutput>();
    std::string why;
    if (!out->open(path, why)) {
        fail(IMG_E_WRITE, formatMessage("could not create '%s': %s", path.c_str(), std::strerror(errno)));
        return nullptr;
    }
    outputs.push_back(std::move(out));
    return outputs.back().get();
}

bool BootImageUnpacker::writeText(const std::string &name, const std::string &text)
{
    AtomicOutput *out = create(name);
    if (!out)
        return false;
    if (!out->write(text))
        return fail(IMG_E_WRITE,
                    formatMessage("failed writing '%s/%s': %s", output_dir, name.c_str(), std::strerror(errno)));
    return true;
}

bool BootImageUnpacker::writePayload(const std::string &name, uint64_t offset, uint64_t size)
{
    AtomicOutput *out = create(name);
    if (!out)
        return false;
    std::string why;
    const int r = rangecopy::copyRange(image.fd, offset, out->descriptor(), 0, size, &why);
    if (r == IMG_E_WRITE)
        return fail(IMG_E_WRITE, formatMessage("failed writing '%s/%s': %s", output_dir, name.c_str(), why.c_str()));
    if (r != IMG_OK)
        return fail(IMG_E_READ, formatMessage("could not read '%s'", image_path));
    out->advanced(size);
    return true;
}

// Every file is complete: now they replace the old ones.
bool BootImageUnpacker::commitAll()
{
    for (const auto &out : outputs) {
        std::string why;
        if (!out->commit(why))
            return fail(IMG_E_WRITE, why);
    }
    return true;
}

int BootImageUnpacker::run()
{
    if (!image_path || !output_dir) {
        fail(IMG_E_ARGUMENT, "no image or output folder given");
        return state.code();
    }
    if (!image.open(image_path)) {
        if (image.fd < 0)
            fail(IMG_E_READ, formatMessage("could not open '%s': %s", image_path, std::strerror(errno)));
        else
            fail(IMG_E_READ, formatMessage("'%s' is not a regular file", image_path));
        return state.code();
    }
    struct stat dirStat;
    if (::stat(output_dir, &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) {
        fail(IMG_E_WRITE, formatMessage("output folder '%s' does not exist", output_dir));
        return state.code();
    }
    uint8_t raw[kBootImageHeaderSize];
    if (!rangecopy::readExact(image.fd, 0, raw, sizeof raw)) {
        fail(IMG_E_FORMAT, formatMessage("'%s' is not a boot image (shorter than a header)", image_path));
        return state.code();
    }
    BootImageHeader h;
    bootimg_decode_header(raw, &h);
    if (!checkHeader(h, image.size))
        return state.code();

    // The command line field need not hold a NUL in a damaged image.
    const int cmdlineLen = static_cast<int>(strnlen(reinterpret_cast<const char *>(h.cmdline), kBootArgsSize));
    const char *cmdline = reinterpret_cast<const char *>(h.cmdline);
    const uint32_t base = h.kernel_addr - 0x00008000u;
    const uint32_t p = h.page_size;
    std::printf("BOARD_KERNEL_CMDLINE %.*s\n", cmdlineLen, cmdline);
    std::printf("BOARD_KERNEL_BASE %08x\n", base);
    std::printf("BOARD_PAGE_SIZE %u\n", p);
    std::fflush(stdout);

    const std::string name = base_name(image_path);
    const uint64_t kernelAt = kBootImageHeaderSize + paddingTo(kBootImageHeaderSize, p);
    const uint64_t ramdiskAt = kernelAt + h.kernel_size + paddingTo(h.kernel_size, p);
    const uint64_t secondAt = ramdiskAt + h.ramdisk_size + paddingTo(h.ramdisk_size, p);
    const bool ok = writeText(name + "-cmdline", std::string(cmdline, size_t(cmdlineLen)) + "\n")
                    && writeText(name + "-base", formatMessage("%08x\n", base))
                    && writeText(name + "-pagesize", formatMessage("%u\n", p))
                    && writePayload("uImage", kernelAt, h.kernel_size)
                    && writePayload("ramdisk.img", ramdiskAt, h.ramdisk_size)
                    && (h.second_size == 0 || writePayload("kernel.dtb", secondAt, h.second_size)) && commitAll();
    return ok ? IMG_OK : state.code();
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
    const char *what; // "kernel", "ramdisk", "secondstage" as in the messages
    const char *path; // null: absent
    InputFile file;
};

class BootImageBuilder
{
public:
    // Reads the arguments; false with the status set (and unsupportedPageSize
    // for the one failure that has a result of its own).
    bool parse(int argc, const char *const *argv);
    bool build();
    const ImageStatus &status() const { return state; }
    bool unsupportedPageSize = false;

private:
    bool writeImage(AtomicOutput &out, Payload *payloads, size_t count);
    bool fail(int code, const std::string &message) { return state.fail(code, message); }

    BuildSettings s;
    ImageStatus state;
};

bool BootImageBuilder::parse(int argc, const char *const *argv)
{
    if (argc > 0) {
        --argc;
        ++argv;
    }
    while (argc > 0) {
        if (argc < 2)
            return fail(IMG_E_ARGUMENT, std::string()); // an option without its value: no message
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
                unsupportedPageSize = true;
                return fail(IMG_E_ARGUMENT, formatMessage("unsupported page size %d", static_cast<int>(ps)));
            }
            s.page_size = static_cast<uint32_t>(ps);
        }
        // Any other option, the empty string included, is skipped with its value.
    }

    if (!s.output)
        return fail(IMG_E_ARGUMENT, "no output filename specified");
    if (!s.kernel)
        return fail(IMG_E_ARGUMENT, "no kernel image specified");
    if (!s.ramdisk)
        return fail(IMG_E_ARGUMENT, "no ramdisk image specified");
    if (std::strlen(s.board) >= kBootNameSize)
        return fail(IMG_E_ARGUMENT, "board name too large");
    if (std::strlen(s.cmdline) >= kBootArgsSize)
        return fail(IMG_E_ARGUMENT, "kernel commandline too large");
    return true;
}

// Writes the image through out.
bool BootImageBuilder::writeImage(AtomicOutput &out, Payload *payloads, size_t count)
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

    auto writeFailed = [&](int err) {
        return fail(IMG_E_WRITE, formatMessage("failed writing '%s': %s", s.output, std::strerror(err)));
    };

    // The header's place is filled with zeros first; the sizes and the digest
    // are known only once every payload has been streamed through.
    if (!out.writeZeros(kBootImageHeaderSize + paddingTo(kBootImageHeaderSize, p)))
        return writeFailed(errno);

    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha1(), nullptr) != 1)
        return fail(IMG_E_MEMORY, "SHA-1 is not available");
    const auto digest = [&](const unsigned char *data, size_t n) { EVP_DigestUpdate(sha.get(), data, n); };
    uint32_t *sizes[] = {&h.kernel_size, &h.ramdisk_size, &h.second_size};
    for (size_t i = 0; i < count; ++i) {
        Payload &pl = payloads[i];
        if (pl.path) {
            std::string why;
            const int r = rangecopy::copyRange(pl.file.fd, 0, out.descriptor(), out.position(), pl.file.size, &why,
                                               digest);
            if (r == IMG_E_WRITE)
                return fail(IMG_E_WRITE, formatMessage("failed writing '%s': %s", s.output, why.c_str()));
            if (r != IMG_OK)
                return fail(IMG_E_READ, formatMessage("could not load %s '%s'", pl.what, pl.path));
            out.advanced(pl.file.size);
            if (!out.writeZeros(paddingTo(pl.file.size, p)))
                return writeFailed(errno);
        }
        *sizes[i] = static_cast<uint32_t>(pl.file.size);
        uint8_t le[4];
        putLe32(le, *sizes[i]);
        EVP_DigestUpdate(sha.get(), le, sizeof le);
    }
    unsigned int len = 0;
    EVP_DigestFinal_ex(sha.get(), h.id, &len);

    uint8_t raw[kBootImageHeaderSize];
    bootimg_encode_header(h, raw);
    if (!out.writeAt(0, raw, sizeof raw))
        return writeFailed(errno);
    return true;
}

bool BootImageBuilder::build()
{
    // Every input is opened before the output exists; the payloads are then
    // streamed into the image instead of being held in memory.
    Payload payloads[3] = {{"kernel", s.kernel, {}},
                           {"ramdisk", std::strcmp(s.ramdisk, "NONE") ? s.ramdisk : nullptr, {}},
                           {"secondstage", s.second, {}}};
    for (Payload &pl : payloads) {
        if (pl.path && (!pl.file.open(pl.path) || pl.file.size > UINT32_MAX))
            return fail(IMG_E_READ, formatMessage("could not load %s '%s'", pl.what, pl.path));
    }
    // The output replaces its file at the end: an input of the same name
    // would be lost.
    struct stat outStat;
    if (::stat(s.output, &outStat) == 0) {
        for (const Payload &pl : payloads) {
            if (pl.file.same(outStat))
                return fail(IMG_E_ARGUMENT,
                            formatMessage("could not create '%s': it is the %s input", s.output, pl.what));
        }
    }
    AtomicOutput out;
    std::string why;
    if (!out.open(s.output, why))
        return fail(IMG_E_WRITE, formatMessage("could not create '%s'", s.output));
    if (!writeImage(out, payloads, 3))
        return false;
    if (!out.commit(why))
        return fail(IMG_E_WRITE, formatMessage("failed writing '%s': %s", s.output, why.c_str()));
    return true;
}

} // namespace

void bootimg_encode_header(const BootImageHeader &h, uint8_t out[kBootImageHeaderSize])
{
    std::memcpy(out, h.magic, kBootMagicSize);
    const uint32_t words[] = {h.kernel_size, h.kernel_addr, h.ramdisk_size, h.ramdisk_addr, h.second_size,
                              h.second_addr, h.tags_addr,   h.page_size,    h.unused[0],    h.unused[1]};
    for (size_t i = 0; i < 10; ++i)
        putLe32(out + 8 + 4 * i, words[i]);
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
        *words[i] = getLe32(in + 8 + 4 * i);
    std::memcpy(h->name, in + 48, kBootNameSize);
    std::memcpy(h->cmdline, in + 64, kBootArgsSize);
    std::memcpy(h->id, in + 576, kBootIdSize);
}

int unpackbootimg(const char *image_path, const char *output_dir)
{
    BootImageUnpacker unpacker(image_path, output_dir);
    const int rc = unpacker.run();
    printError(unpacker.status());
    return rc;
}

int mkbootimg(int argc, const char *const *argv)
{
    BootImageBuilder builder;
    const bool ok = builder.parse(argc, argv) && builder.build();
    printError(builder.status());
    if (ok)
        return 0;
    return builder.unsupportedPageSize ? -1 : 1;
}
