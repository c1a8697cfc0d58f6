/*
 * Unpacks and builds Android boot and vendor_boot images. BootImageUnpacker reads the header,
 * tells version 0, versions 1 to 4 and vendor_boot apart, and works out each payload's offset from
 * page-rounded sizes. It checks every range against the file before it prints the board settings
 * and writes text files and payloads, and it commits all outputs together at the end.
 * BootImageBuilder reads option pairs, opens every input, streams zeros for the header and then
 * each page-padded payload into the output, and finally writes the header at offset 0, with a
 * SHA-1 id over payloads and sizes for versions 0 to 2.
 */
#include "imageformats/bootimg.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"
#include "imageformats/rangecopy.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using rangecopy::paddingTo;

namespace {

// Only the first kBootMagicSize bytes are compared; the extra array byte holds the literal's NUL.
const char kBootMagic[kBootMagicSize + 1] = "ANDROID!";
const char kVendorMagic[kBootMagicSize + 1] = "VNDRBOOT";

// Header sizes beyond version 0 and the largest header read.
constexpr unsigned kV1HeaderSize = 1648;
constexpr unsigned kV2HeaderSize = 1660;
constexpr unsigned kV3HeaderSize = 1580;
constexpr unsigned kV4HeaderSize = 1584;
constexpr unsigned kVendorV3HeaderSize = 2112;
constexpr unsigned kVendorV4HeaderSize = 2128;
// Bounds the zero-filled buffer run() reads, so every vendor_boot header word up to the bootconfig
// size at 2124 lies inside it.
constexpr unsigned kMaxHeaderSize = kVendorV4HeaderSize;
constexpr unsigned kV3PageSize = 4096;
constexpr unsigned kExtraArgsSize = 1024;
constexpr unsigned kV3ArgsSize = 1536;
constexpr unsigned kVendorArgsSize = 2048;
constexpr unsigned kRamdiskEntrySize = 108;
// The header sizes the reference builder records for version 3 images;
// layouts do not depend on them.
constexpr unsigned kV3RecordedHeaderSize = 1596;
constexpr unsigned kVendorV3RecordedHeaderSize = 2108;

// Accepts a power of two from 2048 to 65536. p & (p - 1) clears the lowest set bit, so it is zero
// only for a power of two: 4096 & 4095 is 0, while 6144 & 6143 is 4096.
bool validPageSize(uint32_t p)
{
    return p >= 2048 && p <= 65536 && (p & (p - 1)) == 0;
}

// A text field of at most n bytes, which need not end in a NUL.
std::string fieldText(const uint8_t *at, size_t n)
{
    // strnlen stops at the first NUL or at n, so a field filled to its last byte yields all n
    // bytes and never reads past it.
    return std::string(reinterpret_cast<const char *>(at), strnlen(reinterpret_cast<const char *>(at), n));
}

// The packed OS version "A.B.C" and patch level "YYYY-MM" of a header word.
std::string osVersionText(uint32_t word)
{
    // The low 11 bits hold the patch level; the 21 bits above hold three 7-bit parts. Version
    // 11.0.0 with patch 2021-03 is ((11 << 14) << 11) | 339, which prints "11.0.0".
    const uint32_t v = word >> 11;
    return formatMessage("%u.%u.%u\n", (v >> 14) & 0x7f, (v >> 7) & 0x7f, v & 0x7f);
}

std::string osPatchText(uint32_t word)
{
    const uint32_t p = word & 0x7ff;
    // The year is stored minus 2000 above a 4-bit month: 339 is (21 << 4) | 3, which prints
    // "2021-03".
    return formatMessage("%04u-%02u\n", (p >> 4) + 2000, p & 0xf);
}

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
        // On a non-regular file the descriptor stays open and false is returned, so run() can tell
        // "could not open" (fd below 0) from "not a regular file". The destructor closes it either
        // way.
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        size = uint64_t(st.st_size);
        return true;
    }
    // Compares device and inode, so the same file reached by another path or link is caught. An
    // input that was never opened never matches.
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
    // For example, "/tmp/boot.img" gives "boot.img", and a path made only of separators gives "".
    std::string p(path);
    while (!p.empty() && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

// ---------------------------------------------------------------- unpacking

// The header version of a boot image of version 1 to 4, 0 for anything else.
// Only the first n bytes of raw are the file's.
unsigned versionOf(const uint8_t *raw, size_t n)
{
    // Versions 3 and 4 must fit their header in one fixed 4096-byte page, so the size word at 20
    // must lie between 1580 (1584 for version 4) and 4096. Versions 1 and 2 need the size word at
    // 1644 to equal their own size exactly, and enough bytes read. A version word of 2 with 1648
    // at 1644 gives 0, so that image is read as version 0.
    if (n < kBootImageHeaderSize || std::memcmp(raw, kBootMagic, kBootMagicSize) != 0)
        return 0;
    const uint32_t version = getLe32(raw + 40);
    if (version == 3 || version == 4) {
        const uint32_t size = getLe32(raw + 20);
        return size >= kV3HeaderSize + (version == 4 ? 4 : 0) && size <= kV3PageSize ? version : 0;
    }
    if ((version == 1 && n >= kV1HeaderSize && getLe32(raw + 1644) == kV1HeaderSize)
        || (version == 2 && n >= kV2HeaderSize && getLe32(raw + 1644) == kV2HeaderSize))
        return version;
    return 0;
}

// Unpacks one image into output_dir. Every error goes into state through fail, and outputs owns
// each file opened so far, so none is committed until every one is written.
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
    // A payload of the image: its file name, where it is and how long.
    struct Section
    {
        std::string file;
        uint64_t offset;
        uint64_t size;
        // Set for the kernel and ramdisk of boot images and for the vendor ramdisk, so those files
        // appear even at size 0.
        bool always; // written even when empty
    };
    // Everything one image gives: payloads, text files, what is printed.
    struct Plan
    {
        std::vector<Section> sections;
        std::vector<std::pair<std::string, std::string>> texts;
        std::string printed;
        // The header's recorded size, used by checkPlan as the least length the file must have.
        uint64_t headerSize = 0;
    };
    int runVersioned(const uint8_t *raw, size_t rawSize);
    bool planV1V2(const uint8_t *raw, Plan &plan);
    bool planV3V4(const uint8_t *raw, Plan &plan);
    bool planVendor(const uint8_t *raw, Plan &plan);
    bool checkPlan(const Plan &plan);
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
    // The same rule as validPageSize: a power of two from 2048 to 65536.
    const uint32_t p = h.page_size;
    if (p < 2048 || p > 65536 || (p & (p - 1)) != 0)
        return fail(IMG_E_FORMAT, formatMessage("'%s' has an invalid page size %u", image_path, p));
    // With 2048-byte pages, a 5000-byte kernel, a 3000-byte ramdisk and no second stage, the
    // header page 2048, the padded kernel 6144 and the ramdisk 3000 need 11192 bytes. The last
    // payload need not be padded.
    uint64_t need = kBootImageHeaderSize + paddingTo(kBootImageHeaderSize, p);
    need += h.kernel_size + paddingTo(h.kernel_size, p);
    need += h.ramdisk_size;
    // The ramdisk's padding counts only when a second stage follows it.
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
    // The output is owned through a unique_ptr in outputs, so the pointer returned stays valid as
    // the vector grows, until the unpacker is destroyed.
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
    // Copies size bytes from offset in the image to the start of the new file. IMG_E_WRITE means
    // the output side failed; any other result except IMG_OK is reported as a read failure.
    const int r = rangecopy::copyRange(image.fd, offset, out->descriptor(), 0, size, &why);
    if (r == IMG_E_WRITE)
        return fail(IMG_E_WRITE, formatMessage("failed writing '%s/%s': %s", output_dir, name.c_str(), why.c_str()));
    if (r != IMG_OK)
        return fail(IMG_E_READ, formatMessage("could not read '%s'", image_path));
    // The bytes went to the descriptor directly rather than through write(), so the output is told
    // of them with advanced().
    out->advanced(size);
    return true;
}

// Every file is complete: now they replace the old ones.
bool BootImageUnpacker::commitAll()
{
    // Commits in creation order and stops at the first failure; files committed before it stay
    // committed.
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
    // The folder must already exist; it is never created.
    if (::stat(output_dir, &dirStat) != 0 || !S_ISDIR(dirStat.st_mode)) {
        fail(IMG_E_WRITE, formatMessage("output folder '%s' does not exist", output_dir));
        return state.code();
    }
    uint8_t raw[kBootImageHeaderSize];
    // A file shorter than a version 0 header is refused before anything else is read.
    if (!rangecopy::readExact(image.fd, 0, raw, sizeof raw)) {
        fail(IMG_E_FORMAT, formatMessage("'%s' is not a boot image (shorter than a header)", image_path));
        return state.code();
    }
    // Versions 1 to 4 and vendor_boot images are told apart by their
    // version word together with a matching header size; anything else is
    // read as version 0, whatever its unused words hold.
    uint8_t full[kMaxHeaderSize] = {};
    // full starts zeroed and takes at most the file's size, so bytes past the end of a short file
    // read as 0. versionOf is given fullSize so that it can tell which bytes are real.
    const size_t fullSize = size_t(std::min<uint64_t>(image.size, kMaxHeaderSize));
    if (!rangecopy::readExact(image.fd, 0, full, fullSize)) {
        fail(IMG_E_READ, formatMessage("could not read '%s'", image_path));
        return state.code();
    }
    // The vendor magic alone chooses the vendor path; planVendor then refuses versions other than
    // 3 and 4.
    if (std::memcmp(full, kVendorMagic, kBootMagicSize) == 0 || versionOf(full, fullSize) > 0)
        return runVersioned(full, fullSize);

    BootImageHeader h;
    bootimg_decode_header(raw, &h);
    if (!checkHeader(h, image.size))
        return state.code();

    // The command line field need not hold a NUL in a damaged image.
    const int cmdlineLen = static_cast<int>(strnlen(reinterpret_cast<const char *>(h.cmdline), kBootArgsSize));
    const char *cmdline = reinterpret_cast<const char *>(h.cmdline);
    // The kernel address minus the usual 0x8000 kernel offset: 0x10008000 gives base 0x10000000.
    const uint32_t base = h.kernel_addr - 0x00008000u;
    const uint32_t p = h.page_size;
    // The precision argument keeps the print within the field even when it holds no NUL.
    std::printf("BOARD_KERNEL_CMDLINE %.*s\n", cmdlineLen, cmdline);
    std::printf("BOARD_KERNEL_BASE %08x\n", base);
    std::printf("BOARD_PAGE_SIZE %u\n", p);
    std::fflush(stdout);

    const std::string name = base_name(image_path);
    // Offsets follow the header and each padded payload: with 2048-byte pages and a 5000-byte
    // kernel, the kernel is at 2048 and the ramdisk at 8192.
    const uint64_t kernelAt = kBootImageHeaderSize + paddingTo(kBootImageHeaderSize, p);
    const uint64_t ramdiskAt = kernelAt + h.kernel_size + paddingTo(h.kernel_size, p);
    const uint64_t secondAt = ramdiskAt + h.ramdisk_size + paddingTo(h.ramdisk_size, p);
    // The && chain stops at the first failure, so commitAll runs only when every file is written.
    // Text files take the image's base name as prefix, and payloads have fixed names. uImage and
    // ramdisk.img are written even when empty, but kernel.dtb only with a second stage.
    const bool ok = writeText(name + "-cmdline", std::string(cmdline, size_t(cmdlineLen)) + "\n")
                    && writeText(name + "-base", formatMessage("%08x\n", base))
                    && writeText(name + "-pagesize", formatMessage("%u\n", p))
                    && writePayload("uImage", kernelAt, h.kernel_size)
                    && writePayload("ramdisk.img", ramdiskAt, h.ramdisk_size)
                    && (h.second_size == 0 || writePayload("kernel.dtb", secondAt, h.second_size)) && commitAll();
    return ok ? IMG_OK : state.code();
}

// Payloads and fields of versions 1 and 2: version 0's layout followed by
// the recovery DTBO and the device tree.
bool BootImageUnpacker::planV1V2(const uint8_t *raw, Plan &plan)
{
    // Version is the word at 40 and the page size the word at 36, as in version 0's layout.
    const uint32_t version = getLe32(raw + 40);
    const uint32_t p = getLe32(raw + 36);
    if (!validPageSize(p))
        return fail(IMG_E_FORMAT, formatMessage("'%s' has an invalid page size %u", image_path, p));
    const uint32_t headerSize = getLe32(raw + 1644);
    const uint32_t kernelAddr = getLe32(raw + 12);
    const uint32_t base = kernelAddr - 0x00008000u;
    // Sizes of kernel, ramdisk, second stage, recovery DTBO (word 1632) and, from version 2 on,
    // the device tree (word 1648). For version 1 the device tree size is 0, so its section is
    // never written.
    const uint32_t sizes[] = {getLe32(raw + 8), getLe32(raw + 16), getLe32(raw + 24), getLe32(raw + 1632),
                              version >= 2 ? getLe32(raw + 1648) : 0u};
    const char *files[] = {"uImage", "ramdisk.img", "kernel.dtb", "recovery_dtbo", "dtb"};
    // With 2048-byte pages, a 1660-byte header and a 5000-byte kernel, the kernel starts at 2048
    // and the ramdisk at 8192. Each later payload starts where the previous one's padding ends.
    uint64_t at = headerSize + paddingTo(headerSize, p);
    for (size_t i = 0; i < 5; ++i) {
        plan.sections.push_back({files[i], at, sizes[i], i < 2});
        at += uint64_t(sizes[i]) + paddingTo(sizes[i], p);
    }
    plan.headerSize = headerSize;
    // Joins the 512-byte field at 64 and the 1024-byte extra field at 608, each cut at its first
    // NUL.
    const std::string cmdline = fieldText(raw + 64, kBootArgsSize) + fieldText(raw + 608, kExtraArgsSize);
    plan.texts = {{"cmdline", cmdline + "\n"},
                  {"base", formatMessage("%08x\n", base)},
                  {"pagesize", formatMessage("%u\n", p)},
                  {"header_version", formatMessage("%u\n", version)},
                  {"header_size", formatMessage("%u\n", headerSize)},
                  {"os_version", osVersionText(getLe32(raw + 44))},
                  {"os_patch_level", osPatchText(getLe32(raw + 44))},
                  {"board", fieldText(raw + 48, kBootNameSize) + "\n"},
                  {"kernel_offset", formatMessage("%08x\n", kernelAddr - base)},
                  {"ramdisk_offset", formatMessage("%08x\n", getLe32(raw + 20) - base)},
                  {"second_offset", formatMessage("%08x\n", getLe32(raw + 28) - base)},
                  {"tags_offset", formatMessage("%08x\n", getLe32(raw + 32) - base)}};
    // The device tree address is 64 bits wide, so its offset is printed in hex without zero
    // padding.
    if (version >= 2)
        plan.texts.push_back({"dtb_offset", formatMessage("%llx\n", static_cast<unsigned long long>(
                                                                          getLe64(raw + 1652) - uint64_t(base)))});
    // Kept in the plan and printed only after checkPlan, so a refused image prints nothing.
    plan.printed = formatMessage("BOARD_KERNEL_CMDLINE %s\nBOARD_KERNEL_BASE %08x\nBOARD_PAGE_SIZE %u\n"
                                 "BOARD_HEADER_VERSION %u\n",
                                 cmdline.c_str(), base, p, version);
    return true;
}

// Versions 3 and 4: fixed pages, no addresses.
bool BootImageUnpacker::planV3V4(const uint8_t *raw, Plan &plan)
{
    // Version 3 and 4 headers hold the kernel and ramdisk sizes at 8 and 12, the OS word at 16,
    // the header size at 20, the version at 40 and a 1536-byte command line at 44.
    const uint32_t version = getLe32(raw + 40);
    const uint32_t headerSize = getLe32(raw + 20);
    const uint32_t p = kV3PageSize;
    // The boot signature size at 1580 exists only in version 4; versionOf already required a
    // header size of at least 1584 there.
    const uint32_t sizes[] = {getLe32(raw + 8), getLe32(raw + 12), version >= 4 ? getLe32(raw + kV3HeaderSize) : 0u};
    const char *files[] = {"uImage", "ramdisk.img", "boot_signature"};
    // The header fills exactly one 4096-byte page. A 5000-byte kernel at 4096 puts the ramdisk at
    // 4096 + 5000 + 3192 = 12288.
    uint64_t at = p;
    for (size_t i = 0; i < 3; ++i) {
        plan.sections.push_back({files[i], at, sizes[i], i < 2});
        at += uint64_t(sizes[i]) + paddingTo(sizes[i], p);
    }
    plan.headerSize = headerSize;
    const std::string cmdline = fieldText(raw + 44, kV3ArgsSize);
    plan.texts = {{"cmdline", cmdline + "\n"},
                  {"pagesize", formatMessage("%u\n", p)},
                  {"header_version", formatMessage("%u\n", version)},
                  {"header_size", formatMessage("%u\n", headerSize)},
                  {"os_version", osVersionText(getLe32(raw + 16))},
                  {"os_patch_level", osPatchText(getLe32(raw + 16))}};
    plan.printed = formatMessage("BOARD_KERNEL_CMDLINE %s\nBOARD_PAGE_SIZE %u\nBOARD_HEADER_VERSION %u\n",
                                 cmdline.c_str(), p, version);
    return true;
}

// vendor_boot: vendor ramdisk, device tree, and in version 4 the ramdisk
// table (each entry within the vendor ramdisk) and the bootconfig text.
bool BootImageUnpacker::planVendor(const uint8_t *raw, Plan &plan)
{
    const uint32_t version = getLe32(raw + 8);
    if (version != 3 && version != 4)
        return fail(IMG_E_FORMAT, formatMessage("'%s' is a vendor_boot image of unknown version %u", image_path,
                                                version));
    const uint32_t p = getLe32(raw + 12);
    if (!validPageSize(p))
        return fail(IMG_E_FORMAT, formatMessage("'%s' has an invalid page size %u", image_path, p));
    // The recorded header size lies at 2096. For version 3 the least accepted is 2108, the size
    // the reference builder records, although the layout takes 2112.
    const uint32_t headerSize = getLe32(raw + 2096);
    const uint32_t least = version == 4 ? kVendorV4HeaderSize : kVendorV3RecordedHeaderSize;
    if (headerSize < least || headerSize > 65536)
        return fail(IMG_E_FORMAT, formatMessage("'%s' has an invalid header size %u", image_path, headerSize));
    const uint32_t ramdiskSize = getLe32(raw + 24);
    const uint32_t sizes[] = {ramdiskSize, getLe32(raw + 2100), version >= 4 ? getLe32(raw + 2112) : 0u,
                              version >= 4 ? getLe32(raw + 2124) : 0u};
    const char *files[] = {"vendor_ramdisk", "dtb", "vendor_ramdisk_table", "bootconfig"};
    // The header takes its pages even where its recorded size is short of it.
    const uint64_t taken = std::max<uint64_t>(headerSize, version == 4 ? kVendorV4HeaderSize : kVendorV3HeaderSize);
    // A version 3 header recording 2108 still takes 2112 bytes, so with 4096-byte pages the vendor
    // ramdisk starts at 4096.
    uint64_t at = taken + paddingTo(taken, p);
    for (size_t i = 0; i < 4; ++i) {
        plan.sections.push_back({files[i], at, sizes[i], i == 0});
        at += uint64_t(sizes[i]) + paddingTo(sizes[i], p);
    }
    plan.headerSize = headerSize;
    if (version >= 4) {
        // Both words are widened to 64 bits before multiplying, so the product cannot wrap. The
        // table must be exactly count entries of 108 bytes.
        const uint64_t count = getLe32(raw + 2116), entrySize = getLe32(raw + 2120);
        if (entrySize != kRamdiskEntrySize || count * entrySize != sizes[2])
            return fail(IMG_E_FORMAT, formatMessage("'%s' has an invalid vendor ramdisk table", image_path));
    }
    const uint32_t kernelAddr = getLe32(raw + 16);
    const uint32_t base = kernelAddr - 0x00008000u;
    // The vendor command line is the 2048-byte field at 28.
    const std::string cmdline = fieldText(raw + 28, kVendorArgsSize);
    plan.texts = {{"cmdline", cmdline + "\n"},
                  {"base", formatMessage("%08x\n", base)},
                  {"pagesize", formatMessage("%u\n", p)},
                  {"header_version", formatMessage("%u\n", version)},
                  {"header_size", formatMessage("%u\n", headerSize)},
                  {"board", fieldText(raw + 2080, kBootNameSize) + "\n"},
                  {"kernel_offset", formatMessage("%08x\n", kernelAddr - base)},
                  {"ramdisk_offset", formatMessage("%08x\n", getLe32(raw + 20) - base)},
                  {"tags_offset", formatMessage("%08x\n", getLe32(raw + 2076) - base)},
                  {"dtb_offset", formatMessage("%llx\n", static_cast<unsigned long long>(getLe64(raw + 2104)
                                                                                         - uint64_t(base)))}};
    plan.printed = formatMessage("BOARD_KERNEL_CMDLINE %s\nBOARD_KERNEL_BASE %08x\nBOARD_PAGE_SIZE %u\n"
                                 "BOARD_HEADER_VERSION %u\n",
                                 cmdline.c_str(), base, p, version);
    return true;
}

// Every payload, the header and the vendor ramdisk table entries lie within
// the file. Sums are taken in 64 bits from 32-bit fields, so nothing wraps.
bool BootImageUnpacker::checkPlan(const Plan &plan)
{
    // Starts at the header size; empty payloads are left out, so their offsets may lie past the
    // end. A 10000-byte file with a 1000-byte payload at 9500 needs 10500 and is refused as
    // truncated.
    uint64_t need = plan.headerSize;
    for (const Section &s : plan.sections) {
        if (s.size)
            need = std::max(need, s.offset + s.size);
    }
    if (need > image.size)
        return fail(IMG_E_TRUNCATED, formatMessage("'%s' is truncated: its payloads need %llu bytes, the file has %llu",
                                                   image_path, static_cast<unsigned long long>(need),
                                                   static_cast<unsigned long long>(image.size)));
    return true;
}

int BootImageUnpacker::runVersioned(const uint8_t *raw, size_t rawSize)
{
    Plan plan;
    const bool vendor = std::memcmp(raw, kVendorMagic, kBootMagicSize) == 0;
    const unsigned version = vendor ? 0 : versionOf(raw, rawSize);
    // The least bytes each kind needs: a vendor image shorter than 2112 bytes is refused, as is a
    // version 3 or 4 image shorter than 1580.
    const uint64_t headerBytes = vendor ? kVendorV3HeaderSize : version >= 3 ? kV3HeaderSize : kV1HeaderSize;
    if (rawSize < headerBytes) {
        fail(IMG_E_FORMAT, formatMessage("'%s' is not a boot image (shorter than a header)", image_path));
        return state.code();
    }
    // A vendor_boot version 4 header reaches 2128 bytes, so it needs more than version 3.
    if (vendor && getLe32(raw + 8) == 4 && rawSize < kVendorV4HeaderSize) {
        fail(IMG_E_FORMAT, formatMessage("'%s' is not a boot image (shorter than a header)", image_path));
        return state.code();
    }
    const bool planned = vendor ? planVendor(raw, plan) : version >= 3 ? planV3V4(raw, plan) : planV1V2(raw, plan);
    if (!planned || !checkPlan(plan))
        return state.code();
    if (vendor) {
        // Each ramdisk table entry names a part of the vendor ramdisk.
        const Section &table = plan.sections[2];
        std::vector<uint8_t> entries(table.size);
        if (table.size && !rangecopy::readExact(image.fd, table.offset, entries.data(), entries.size())) {
            fail(IMG_E_READ, formatMessage("could not read '%s'", image_path));
            return state.code();
        }
        for (size_t at = 0; at + kRamdiskEntrySize <= entries.size(); at += kRamdiskEntrySize) {
            // The sum of each entry's first two words must not exceed the vendor ramdisk size;
            // both are widened first so the sum cannot wrap. For a 1000-byte ramdisk, words 600
            // and 500 give 1100 and are refused. The builder's default entry holds the whole
            // ramdisk size and 0.
            if (uint64_t(getLe32(&entries[at])) + getLe32(&entries[at + 4]) > plan.sections[0].size) {
                fail(IMG_E_FORMAT, formatMessage("'%s' has an invalid vendor ramdisk table", image_path));
                return state.code();
            }
        }
    }

    // Reached only after every check, so a refused image prints nothing and creates no file.
    std::fputs(plan.printed.c_str(), stdout);
    std::fflush(stdout);
    const std::string name = base_name(image_path);
    // Text files come before payloads, and all are committed together at the end.
    for (const auto &text : plan.texts) {
        if (!writeText(name + "-" + text.first, text.second))
            return state.code();
    }
    for (const Section &s : plan.sections) {
        if ((s.size || s.always) && !writePayload(s.file, s.offset, s.size))
            return state.code();
    }
    return commitAll() ? IMG_OK : state.code();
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
    // With the default offsets the kernel address is 0x10000000 + 0x8000 = 0x10008000 and the
    // ramdisk address 0x11000000.
    uint32_t base = 0x10000000u;
    uint32_t kernel_offset = 0x00008000u;
    uint32_t ramdisk_offset = 0x01000000u;
    uint32_t second_offset = 0x00f00000u;
    uint32_t tags_offset = 0x00000100u;
    uint64_t dtb_offset = 0x01f00000u; // 64-bit, as the device tree address
    uint32_t page_size = 2048;
    uint32_t header_version = 0;
    uint32_t header_size = 0; // 0: the usual size of the version
    uint32_t os_version = 0;  // packed, 21 bits
    uint32_t os_patch_level = 0;
    const char *dtb = nullptr;
    const char *recovery_dtbo = nullptr;
    const char *boot_signature = nullptr;
    const char *vendor_boot = nullptr;
    const char *vendor_ramdisk = nullptr;
    const char *vendor_cmdline = "";
    const char *vendor_ramdisk_table = nullptr;
    const char *vendor_bootconfig = nullptr;
};

uint32_t parse_hex(const char *s)
{
    // strtoul in base 16 also accepts a "0x" prefix; text that is not hex reads as 0, and the
    // result is cut to 32 bits.
    return static_cast<uint32_t>(std::strtoul(s, nullptr, 16));
}

// "A", "A.B" or "A.B.C", each part below 128, packed 7 bits a part; text of
// another form reads as 0. False for a part out of range.
bool parse_os_version(const char *text, uint32_t *out)
{
    unsigned part[3] = {0, 0, 0};
    int used = 0;
    // Each part takes at most three digits, and parts not given stay 0. "11.2" gives (11 << 14) |
    // (2 << 7) = 180480. Text that does not start with a number makes n 0 or below, and it reads
    // as 0 with success.
    const int n = std::sscanf(text, "%3u%n.%3u%n.%3u%n", &part[0], &used, &part[1], &used, &part[2], &used);
    *out = 0;
    if (n <= 0)
        return true;
    if (part[0] > 127 || part[1] > 127 || part[2] > 127)
        return false;
    *out = (part[0] << 14) | (part[1] << 7) | part[2];
    return true;
}

// "YYYY-MM" or "YYYY-MM-DD", year 2000 to 2127, month 1 to 12 (0 for none,
// as an unpacked image without a patch level reads); text of another form
// reads as 0.
bool parse_os_patch_level(const char *text, uint32_t *out)
{
    unsigned y = 0, m = 0;
    *out = 0;
    char dash = 0;
    // Needs a year and a month, at least seven characters and a dash at index 4, otherwise it
    // reads as 0. "2023-07" gives (23 << 4) | 7 = 375, while "2023-7" is too short and reads as 0.
    if (std::sscanf(text, "%4u-%2u%c", &y, &m, &dash) < 2 || std::strlen(text) < 7 || text[4] != '-')
        return true;
    // The year is stored in 7 bits above the month, so 2127 (127) is the last that fits.
    if (y < 2000 || y > 2127 || m > 12)
        return false;
    *out = ((y - 2000) << 4) | m;
    return true;
}

// One payload of the image: its open file and its size; or, for a payload
// made here, its bytes.
struct Payload
{
    const char *what; // "kernel", "ramdisk", "secondstage" as in the messages
    const char *path; // null: absent
    InputFile file;
    std::string made; // used when path is null and this is not empty
    // An absent payload with no made bytes has size 0.
    uint64_t size() const { return path ? file.size : made.size(); }
};

// Parses the options into s and builds a boot image, a vendor_boot image or both. Errors are kept
// in state; unsupportedPageSize marks the one failure mkbootimg reports as -1.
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
    bool streamPayloads(AtomicOutput &out, const char *output, uint32_t p, uint64_t headerSize, Payload *payloads,
                        size_t count, EVP_MD_CTX *sha);
    bool openPayloads(Payload *payloads, size_t count);
    bool writeFile(const char *output, uint32_t p, uint64_t headerSize, Payload *payloads, size_t count,
                   const std::function<std::vector<uint8_t>(EVP_MD_CTX *)> &header, bool withId);
    bool buildBoot();
    bool buildVendorBoot();
    bool fail(int code, const std::string &message) { return state.fail(code, message); }

    BuildSettings s;
    ImageStatus state;
};

bool BootImageBuilder::parse(int argc, const char *const *argv)
{
    // argv[0] is the program name and is skipped.
    if (argc > 0) {
        --argc;
        ++argv;
    }
    // Version 0 images keep to 2048 and 4096-byte pages; later versions and
    // vendor_boot images also take 8192 and 16384. The version may come
    // after the page size, so it is looked up first.
    bool largePages = false;
    // Uses the same pairing as the main loop. Any header version that parses as nonzero, 1 and 2
    // included, allows 8192 and 16384-byte pages; a value that does not parse reads as 0.
    for (int i = 0; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--header_version"))
            largePages = std::strtoul(argv[i + 1], nullptr, 10) != 0;
    }
    while (argc > 0) {
        // An odd count leaves an option without its value; the empty message makes printError
        // print nothing.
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
        } else if (!std::strcmp(arg, "--dtb_offset")) {
            s.dtb_offset = std::strtoull(val, nullptr, 16);
        } else if (!std::strcmp(arg, "--board")) {
            s.board = val;
        } else if (!std::strcmp(arg, "--pagesize")) {
            const unsigned long ps = std::strtoul(val, nullptr, 10);
            // For example, 8192 with header version 0, or 3000 with any version, is refused, and
            // mkbootimg then returns -1.
            if (ps != 2048 && ps != 4096 && !(largePages && (ps == 8192 || ps == 16384))) {
                unsupportedPageSize = true;
                return fail(IMG_E_ARGUMENT, formatMessage("unsupported page size %d", static_cast<int>(ps)));
            }
            s.page_size = static_cast<uint32_t>(ps);
        } else if (!std::strcmp(arg, "--header_version")) {
            char *end = nullptr;
            const unsigned long v = std::strtoul(val, &end, 10);
            // Only 0 to 4 with nothing after the digits are accepted: "3x" and "" are refused.
            if (!*val || *end || v > 4)
                return fail(IMG_E_ARGUMENT, formatMessage("unsupported header version '%s'", val));
            s.header_version = static_cast<uint32_t>(v);
        } else if (!std::strcmp(arg, "--header_size")) {
            char *end = nullptr;
            const unsigned long v = std::strtoul(val, &end, 10);
            // 1 to 65536, again with nothing after the digits.
            if (!*val || *end || v == 0 || v > 65536)
                return fail(IMG_E_ARGUMENT, formatMessage("invalid header size '%s'", val));
            s.header_size = static_cast<uint32_t>(v);
        } else if (!std::strcmp(arg, "--os_version")) {
            if (!parse_os_version(val, &s.os_version))
                return fail(IMG_E_ARGUMENT, formatMessage("invalid OS version '%s'", val));
        } else if (!std::strcmp(arg, "--os_patch_level")) {
            if (!parse_os_patch_level(val, &s.os_patch_level))
                return fail(IMG_E_ARGUMENT, formatMessage("invalid OS patch level '%s'", val));
        } else if (!std::strcmp(arg, "--dtb")) {
            s.dtb = val;
        } else if (!std::strcmp(arg, "--recovery_dtbo")) {
            s.recovery_dtbo = val;
        } else if (!std::strcmp(arg, "--boot_signature")) {
            s.boot_signature = val;
        } else if (!std::strcmp(arg, "--vendor_boot")) {
            s.vendor_boot = val;
        } else if (!std::strcmp(arg, "--vendor_ramdisk")) {
            s.vendor_ramdisk = val;
        } else if (!std::strcmp(arg, "--vendor_cmdline")) {
            s.vendor_cmdline = val;
        } else if (!std::strcmp(arg, "--vendor_ramdisk_table")) {
            s.vendor_ramdisk_table = val;
        } else if (!std::strcmp(arg, "--vendor_bootconfig")) {
            s.vendor_bootconfig = val;
        }
        // Any other option, the empty string included, is skipped with its value.
    }

    const uint32_t v = s.header_version;
    // The vendor_boot checks come first. Without --output they are all that is checked, and
    // build() then makes only the vendor_boot image.
    if (s.vendor_boot) {
        if (v < 3)
            return fail(IMG_E_ARGUMENT, "a vendor_boot image needs header version 3 or 4");
        if (!s.vendor_ramdisk)
            return fail(IMG_E_ARGUMENT, "no vendor ramdisk image specified");
        if (std::strlen(s.vendor_cmdline) > kVendorArgsSize)
            return fail(IMG_E_ARGUMENT, "vendor commandline too large");
        // The board name needs room for its NUL, so it must be shorter than the field.
        if (std::strlen(s.board) >= kBootNameSize)
            return fail(IMG_E_ARGUMENT, "board name too large");
        if (!s.output)
            return true;
    }
    if (!s.output)
        return fail(IMG_E_ARGUMENT, "no output filename specified");
    if (!s.kernel)
        return fail(IMG_E_ARGUMENT, "no kernel image specified");
    if (!s.ramdisk)
        return fail(IMG_E_ARGUMENT, "no ramdisk image specified");
    if (std::strlen(s.board) >= kBootNameSize)
        return fail(IMG_E_ARGUMENT, "board name too large");
    // Version 0 keeps its one 512-byte field with its NUL; versions 1 and 2
    // go on in the 1024-byte field after the id, versions 3 and 4 have 1536
    // bytes; these fields may be filled to the last byte.
    if (v == 0 ? std::strlen(s.cmdline) >= kBootArgsSize : std::strlen(s.cmdline) > kBootArgsSize + kExtraArgsSize)
        return fail(IMG_E_ARGUMENT, "kernel commandline too large");
    // The device tree check does not apply to vendor_boot, which carries its own device tree.
    if (v < 1 && s.recovery_dtbo)
        return fail(IMG_E_ARGUMENT, "a recovery DTBO needs header version 1 or 2");
    if (v < 2 && s.dtb && !s.vendor_boot)
        return fail(IMG_E_ARGUMENT, "a device tree needs header version 2");
    if (v >= 3 && (s.second || s.recovery_dtbo))
        return fail(IMG_E_ARGUMENT, "header versions 3 and 4 have no second stage or recovery DTBO");
    if (v != 4 && s.boot_signature)
        return fail(IMG_E_ARGUMENT, "a boot signature needs header version 4");
    return true;
}

// Opens every present input before any output exists.
bool BootImageBuilder::openPayloads(Payload *payloads, size_t count)
{
    // Only the first count slots are opened, and absent payloads are skipped. A payload larger
    // than UINT32_MAX is refused because the header records each size in 32 bits.
    for (size_t i = 0; i < count; ++i) {
        Payload &pl = payloads[i];
        if (pl.path && (!pl.file.open(pl.path) || pl.file.size > UINT32_MAX))
            return fail(IMG_E_READ, formatMessage("could not load %s '%s'", pl.what, pl.path));
    }
    return true;
}

// Zeros in the header's place, then each payload padded to a page. The
// digest, when given, takes each payload and its size as a 32-bit
// little-endian word, an absent payload as size 0.
bool BootImageBuilder::streamPayloads(AtomicOutput &out, const char *output, uint32_t p, uint64_t headerSize,
                                      Payload *payloads, size_t count, EVP_MD_CTX *sha)
{
    auto writeFailed = [&](int err) {
        return fail(IMG_E_WRITE, formatMessage("failed writing '%s': %s", output, std::strerror(err)));
    };
    // The header's place, padded to a page, is held with zeros: a 1660-byte header with 2048-byte
    // pages writes 2048 zeros.
    if (!out.writeZeros(headerSize + paddingTo(headerSize, p)))
        return writeFailed(errno);
    const auto digest = [&](const unsigned char *data, size_t n) {
        if (sha)
            EVP_DigestUpdate(sha, data, n);
    };
    for (size_t i = 0; i < count; ++i) {
        Payload &pl = payloads[i];
        if (pl.path) {
            std::string why;
            // The payload is copied to the output's current position, and the digest callback sees
            // the copied bytes.
            const int r = rangecopy::copyRange(pl.file.fd, 0, out.descriptor(), out.position(), pl.file.size, &why,
                                               digest);
            if (r == IMG_E_WRITE)
                return fail(IMG_E_WRITE, formatMessage("failed writing '%s': %s", output, why.c_str()));
            if (r != IMG_OK)
                return fail(IMG_E_READ, formatMessage("could not load %s '%s'", pl.what, pl.path));
            out.advanced(pl.file.size);
        } else if (!pl.made.empty()) {
            if (!out.write(pl.made))
                return writeFailed(errno);
            digest(reinterpret_cast<const unsigned char *>(pl.made.data()), pl.made.size());
        }
        if (!out.writeZeros(paddingTo(pl.size(), p)))
            return writeFailed(errno);
        uint8_t le[4];
        // A 3-byte kernel adds its bytes and then 03 00 00 00 to the digest.
        putLe32(le, static_cast<uint32_t>(pl.size()));
        digest(le, sizeof le);
    }
    return true;
}

// Writes one image: the payloads, then the header the callback makes from
// the final digest (null without an id), put in place when complete.
bool BootImageBuilder::writeFile(const char *output, uint32_t p, uint64_t headerSize, Payload *payloads,
                                 size_t count, const std::function<std::vector<uint8_t>(EVP_MD_CTX *)> &header,
                                 bool withId)
{
    // The output replaces its file at the end: an input of the same name
    // would be lost.
    struct stat outStat;
    // Only inputs that were actually opened can match, since an absent payload has no descriptor.
    if (::stat(output, &outStat) == 0) {
        for (size_t i = 0; i < count; ++i) {
            if (payloads[i].file.same(outStat))
                return fail(IMG_E_ARGUMENT,
                            formatMessage("could not create '%s': it is the %s input", output, payloads[i].what));
        }
    }
    AtomicOutput out;
    std::string why;
    if (!out.open(output, why))
        return fail(IMG_E_WRITE, formatMessage("could not create '%s'", output));
    // The context is allocated in every case, but it is required and initialised only when an id
    // is wanted.
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (withId && (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha1(), nullptr) != 1))
        return fail(IMG_E_MEMORY, "SHA-1 is not available");
    if (!streamPayloads(out, output, p, headerSize, payloads, count, withId ? sha.get() : nullptr))
        return false;
    // The header is made only after streaming, because the id needs the final digest. It then
    // overwrites the zeros at offset 0.
    const std::vector<uint8_t> raw = header(withId ? sha.get() : nullptr);
    if (!out.writeAt(0, raw.data(), raw.size()))
        return fail(IMG_E_WRITE, formatMessage("failed writing '%s': %s", output, std::strerror(errno)));
    if (!out.commit(why))
        return fail(IMG_E_WRITE, formatMessage("failed writing '%s': %s", output, why.c_str()));
    return true;
}

bool BootImageBuilder::buildBoot()
{
    const uint32_t v = s.header_version;
    // Every input is opened before the output exists; the payloads are then
    // streamed into the image instead of being held in memory.
    Payload payloads[5] = {{"kernel", s.kernel, {}, {}},
                           {"ramdisk", std::strcmp(s.ramdisk, "NONE") ? s.ramdisk : nullptr, {}, {}},
                           {"secondstage", s.second, {}, {}},
                           {"recovery dtbo", s.recovery_dtbo, {}, {}},
                           {"dtb", s.dtb, {}, {}}};
    // Versions 3 and 4 have no second stage; slot 2 carries the boot signature.
    if (v >= 3)
        payloads[2] = {"boot signature", s.boot_signature, {}, {}};
    // The number of payloads written: 3 for version 0, 4 for version 1, 5 for version 2, 2 for
    // version 3 and 3 for version 4.
    const size_t count = v >= 3 ? (v == 4 ? 3 : 2) : 3 + std::min<uint32_t>(v, 2);
    if (!openPayloads(payloads, count))
        return false;
    // Version 11.0.0 with patch 2021-03 gives ((11 << 14) << 11) | 339.
    const uint32_t osWord = (s.os_version << 11) | s.os_patch_level;

    if (v >= 3) {
        // The default recorded size for version 3 is 1596. writeFile is still given 1580 for the
        // layout, and the page is fixed at 4096.
        const uint32_t headerSize = s.header_size ? s.header_size : v == 3 ? kV3RecordedHeaderSize : kV4HeaderSize;
        const auto header = [&](EVP_MD_CTX *) {
            // Both versions build 1584 bytes; in version 3 the last four bytes stay zero.
            std::vector<uint8_t> raw(kV4HeaderSize, 0);
            std::memcpy(raw.data(), kBootMagic, kBootMagicSize);
            putLe32(&raw[8], static_cast<uint32_t>(payloads[0].size()));
            putLe32(&raw[12], static_cast<uint32_t>(payloads[1].size()));
            putLe32(&raw[16], osWord);
            putLe32(&raw[20], headerSize);
            putLe32(&raw[40], v);
            // parse allowed at most 1536 bytes, so the copy ends at most at 1580.
            std::memcpy(&raw[44], s.cmdline, std::strlen(s.cmdline));
            if (v == 4)
                putLe32(&raw[kV3HeaderSize], static_cast<uint32_t>(payloads[2].size()));
            return raw;
        };
        return writeFile(s.output, kV3PageSize, kV3HeaderSize, payloads, count, header, false);
    }

    const uint32_t p = s.page_size;
    const uint64_t headerSize = v == 0 ? kBootImageHeaderSize : v == 1 ? kV1HeaderSize : kV2HeaderSize;
    const auto header = [&](EVP_MD_CTX *sha) {
        BootImageHeader h = {};
        std::memcpy(h.magic, kBootMagic, kBootMagicSize);
        h.kernel_size = static_cast<uint32_t>(payloads[0].size());
        h.ramdisk_size = static_cast<uint32_t>(payloads[1].size());
        h.second_size = static_cast<uint32_t>(payloads[2].size());
        h.kernel_addr = s.base + s.kernel_offset;
        h.ramdisk_addr = s.base + s.ramdisk_offset;
        h.second_addr = s.base + s.second_offset;
        // From version 1 on, an absent payload has load address 0, as in
        // the images of the reference builder.
        if (v >= 1 && !payloads[1].path)
            h.ramdisk_addr = 0;
        if (v >= 1 && !payloads[2].path)
            h.second_addr = 0;
        h.tags_addr = s.base + s.tags_offset;
        h.page_size = p;
        // The version and OS word go into the words at 40 and 44, where the unpacker reads them.
        h.unused[0] = v;
        h.unused[1] = osWord;
        std::memcpy(h.name, s.board, std::strlen(s.board));
        const size_t cmdlineLen = std::strlen(s.cmdline);
        // Version 0 keeps at most 511 bytes so that the NUL stays in the field. In version 1 a
        // 600-byte line puts 512 bytes here and the other 88 in the extra field.
        const size_t first = std::min<size_t>(cmdlineLen, v == 0 ? kBootArgsSize - 1 : kBootArgsSize);
        std::memcpy(h.cmdline, s.cmdline, first);
        unsigned int len = 0;
        // sha is never null here, since buildBoot passes withId true; the id is the SHA-1 of every
        // payload and its size word.
        EVP_DigestFinal_ex(sha, h.id, &len);
        // Built at the version 2 size, then cut to the version's own size.
        std::vector<uint8_t> raw(kV2HeaderSize, 0);
        bootimg_encode_header(h, raw.data());
        if (v == 0) {
            raw.resize(kBootImageHeaderSize);
            return raw;
        }
        std::memcpy(&raw[kBootImageHeaderSize], s.cmdline + first, cmdlineLen - first);
        if (payloads[3].path) {
            putLe32(&raw[1632], static_cast<uint32_t>(payloads[3].size()));
            // The recovery DTBO follows the header and the first three padded payloads. With
            // 2048-byte pages and a 5000-byte kernel, no ramdisk and no second stage, it is at
            // 2048 + 6144 = 8192.
            uint64_t at = headerSize + paddingTo(headerSize, p);
            for (size_t i = 0; i < 3; ++i)
                at += payloads[i].size() + paddingTo(payloads[i].size(), p);
            putLe64(&raw[1636], at);
        }
        // --header_size overrides only the recorded word; the layout still uses the version's own
        // size.
        putLe32(&raw[1644], s.header_size ? s.header_size : static_cast<uint32_t>(headerSize));
        if (v == 1) {
            raw.resize(kV1HeaderSize);
            return raw;
        }
        putLe32(&raw[1648], static_cast<uint32_t>(payloads[4].size()));
        // With the defaults the device tree address is 0x10000000 + 0x01f00000 = 0x11f00000.
        putLe64(&raw[1652], uint64_t(s.base) + s.dtb_offset);
        return raw;
    };
    return writeFile(s.output, p, headerSize, payloads, count, header, true);
}

bool BootImageBuilder::buildVendorBoot()
{
    const uint32_t v = s.header_version;
    const uint32_t p = s.page_size;
    Payload payloads[4] = {{"vendor ramdisk", s.vendor_ramdisk, {}, {}},
                           {"dtb", s.dtb, {}, {}},
                           {"vendor ramdisk table", s.vendor_ramdisk_table, {}, {}},
                           {"bootconfig", s.vendor_bootconfig, {}, {}}};
    // Version 3 has only the vendor ramdisk and the device tree; version 4 adds the ramdisk table
    // and bootconfig.
    const size_t count = v == 4 ? 4 : 2;
    if (!openPayloads(payloads, count))
        return false;
    // The default entry holds the vendor ramdisk's size in its first word and 1 in the word at 8.
    if (v == 4 && !payloads[2].path) {
        // One table entry for the whole vendor ramdisk, of the platform type.
        std::string entry(kRamdiskEntrySize, '\0');
        putLe32(reinterpret_cast<uint8_t *>(entry.data()), static_cast<uint32_t>(payloads[0].size()));
        putLe32(reinterpret_cast<uint8_t *>(entry.data()) + 8, 1);
        payloads[2].made = entry;
    }
    // A 216-byte table holds two entries; a 200-byte one is refused.
    if (v == 4 && payloads[2].size() % kRamdiskEntrySize != 0)
        return fail(IMG_E_ARGUMENT, formatMessage("vendor ramdisk table '%s' is not a whole number of entries",
                                                  s.vendor_ramdisk_table));
    const uint32_t headerSize = s.header_size ? s.header_size : v == 3 ? kVendorV3RecordedHeaderSize
                                                                       : kVendorV4HeaderSize;
    const auto header = [&](EVP_MD_CTX *) {
        std::vector<uint8_t> raw(kVendorV4HeaderSize, 0);
        std::memcpy(raw.data(), kVendorMagic, kBootMagicSize);
        putLe32(&raw[8], v);
        putLe32(&raw[12], p);
        putLe32(&raw[16], s.base + s.kernel_offset);
        putLe32(&raw[20], s.base + s.ramdisk_offset);
        putLe32(&raw[24], static_cast<uint32_t>(payloads[0].size()));
        std::memcpy(&raw[28], s.vendor_cmdline, std::strlen(s.vendor_cmdline));
        putLe32(&raw[2076], s.base + s.tags_offset);
        std::memcpy(&raw[2080], s.board, std::strlen(s.board));
        putLe32(&raw[2096], headerSize);
        putLe32(&raw[2100], static_cast<uint32_t>(payloads[1].size()));
        putLe64(&raw[2104], uint64_t(s.base) + s.dtb_offset);
        if (v == 4) {
            putLe32(&raw[2112], static_cast<uint32_t>(payloads[2].size()));
            putLe32(&raw[2116], static_cast<uint32_t>(payloads[2].size() / kRamdiskEntrySize));
            putLe32(&raw[2120], kRamdiskEntrySize);
            putLe32(&raw[2124], static_cast<uint32_t>(payloads[3].size()));
        } else {
            // Version 3 stops at 2112 bytes, so the table and bootconfig words are not written.
            raw.resize(kVendorV3HeaderSize);
        }
        return raw;
    };
    // A version 3 image recording 2108 still lays its payloads out after 2112 header bytes.
    const uint64_t layoutHeader = std::max<uint64_t>(headerSize, v == 4 ? kVendorV4HeaderSize : kVendorV3HeaderSize);
    return writeFile(s.vendor_boot, p, layoutHeader, payloads, count, header, false);
}

bool BootImageBuilder::build()
{
    // The boot image is made first, and the vendor_boot image is not attempted if that fails.
    if (s.output && !buildBoot())
        return false;
    return !s.vendor_boot || buildVendorBoot();
}

} // namespace

// The layout is the 8-byte magic, ten little-endian words from 8 to 47, the name at 48, the
// command line at 64 and the id at 576. decode reads the same positions.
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
    // The message is printed after run() returns, whatever the result.
    const int rc = unpacker.run();
    printError(unpacker.status());
    return rc;
}

int mkbootimg(int argc, const char *const *argv)
{
    BootImageBuilder builder;
    const bool ok = builder.parse(argc, argv) && builder.build();
    printError(builder.status());
    // 0 on success, -1 for an unsupported page size, and 1 for any other failure.
    if (ok)
        return 0;
    return builder.unsupportedPageSize ? -1 : 1;
}
