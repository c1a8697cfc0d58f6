/*
 * Writes and reads a logo resource image: a 64-byte header, then a directory of variable-length
 * records sorted by name, then each file's data on a 16-byte boundary with zero padding between.
 * readDirectory checks the header and directory against each other and the file size.
 * walkLogoImage adds the padding and data-checksum checks and can write the entries to a folder;
 * res_img_unpack and checkLogoImage are the two ways into it. res_img_pack sorts the folder's
 * files, streams them in and writes the directory and header last. Every failure returns a
 * negative code and leaves its text in the thread-local lastError, which res_img_last_error
 * returns.
 */
#include "respack.h"
#include "logoimage.h"

#include "outside/orvimagepack/binfile.h"
#include "outside/orvimagepack/crc32c.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace orvpkg;
namespace fs = std::filesystem;

namespace {

//   0  header (64 bytes)
//  64  directory: one record per entry, 24 bytes + the name padded to 8
//      data, each entry on a 16-byte boundary, zero padding between
constexpr unsigned char kMagic[8] = {'I', 'W', 'L', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32_t kLogoHeaderSize = 64;
constexpr uint32_t kLogoAlignment = 16;
constexpr uint32_t kMaxNameLength = 255;
constexpr uint32_t kMaxEntries = 65535;

namespace lhdr {
// Byte offsets inside the header; res_img_pack leaves the bytes from 44 up to headerCrc zero.
constexpr size_t versionMajor = 8, versionMinor = 10, headerSize = 12, entryCount = 16, directorySize = 20,
                 dataOffset = 24, totalSize = 32, directoryCrc = 40, headerCrc = 60;
}
namespace lrec {
// Byte offsets inside a directory record: 24 fixed bytes, then the name.
constexpr size_t dataOffset = 0, dataSize = 8, dataCrc = 16, nameLength = 20, flags = 22, name = 24;
}

// Each thread keeps its own last error.
thread_local std::string lastError;

int fail(int code, const std::string &text)
{
    lastError = text;
    return code;
}

struct LogoEntry
{
    std::string name;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
};

// The name is padded to 8 bytes; for example, a length of 5 gives 24 + 8 = 32, a length of 8 also
// gives 32, and a length of 0 gives 24.
size_t recordLength(size_t nameLength)
{
    return lrec::name + size_t(alignUp(nameLength, 8));
}

// Reads and checks header and directory; entries get their place and size.
int readDirectory(ByteSource &src, bool verify, std::vector<LogoEntry> &entries, uint64_t &dataOffset)
{
    unsigned char head[kLogoHeaderSize];
    // A short file and a wrong magic are both reported as not a logo image.
    if (src.size() < kLogoHeaderSize || !src.readAt(0, head, sizeof head) || std::memcmp(head, kMagic, 8) != 0)
        return fail(RES_E_NOT_LOGO, "not a logo resource image");
    if (getLe16(head + lhdr::versionMajor) != 1)
        return fail(RES_E_VERSION, "logo image format version " + std::to_string(getLe16(head + lhdr::versionMajor))
                                       + " is not supported");
    if (verify && crc32c(0, head, lhdr::headerCrc) != getLe32(head + lhdr::headerCrc))
        return fail(RES_E_HEADER, "header checksum mismatch");
    const uint32_t count = getLe32(head + lhdr::entryCount);
    const uint32_t dirSize = getLe32(head + lhdr::directorySize);
    dataOffset = getLe64(head + lhdr::dataOffset);
    const uint64_t total = getLe64(head + lhdr::totalSize);
    // dirSize is capped at count times the largest record (280 bytes each), which bounds the
    // directory buffer. The data must start at the 16-byte-aligned end of the directory.
    if (getLe32(head + lhdr::headerSize) != kLogoHeaderSize || count > kMaxEntries
        || dirSize > count * recordLength(kMaxNameLength)
        || dataOffset != alignUp(kLogoHeaderSize + uint64_t(dirSize), kLogoAlignment) || total < dataOffset)
        return fail(RES_E_HEADER, "header fields do not describe a version 1 layout");
    if (src.size() != total)
        return fail(RES_E_SIZE, "the file has " + std::to_string(src.size()) + " bytes, the header records "
                                    + std::to_string(total));

    std::vector<unsigned char> dir(dirSize);
    if (!src.readAt(kLogoHeaderSize, dir.data(), dir.size()))
        return fail(RES_E_IO, "cannot read the directory");
    if (verify && crc32c(0, dir.data(), dir.size()) != getLe32(head + lhdr::directoryCrc))
        return fail(RES_E_DIRECTORY, "directory checksum mismatch");

    entries.clear();
    size_t pos = 0;
    uint64_t end = dataOffset;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string where = "directory record " + std::to_string(i);
        // The 24 fixed bytes must fit before they are read, and the whole record, name padding
        // included, after the name length is known.
        if (dir.size() - pos < lrec::name)
            return fail(RES_E_DIRECTORY, where + " runs past the directory");
        const unsigned char *r = dir.data() + pos;
        LogoEntry e;
        e.offset = getLe64(r + lrec::dataOffset);
        e.size = getLe64(r + lrec::dataSize);
        e.crc = getLe32(r + lrec::dataCrc);
        const size_t nameLength = getLe16(r + lrec::nameLength);
        if (getLe16(r + lrec::flags) != 0 || nameLength > kMaxNameLength
            || dir.size() - pos < recordLength(nameLength))
            return fail(RES_E_DIRECTORY, where + " is malformed");
        e.name.assign(reinterpret_cast<const char *>(r + lrec::name), nameLength);
        for (size_t k = lrec::name + nameLength; k < recordLength(nameLength); ++k)
            if (r[k] != 0)
                return fail(RES_E_DIRECTORY, where + ": name padding is not zero");
        // Names must rise strictly, which also rules out duplicates; res_img_pack sorts with the
        // same std::string order.
        if (!isSafeEntryName(e.name, NameOrigin::WindowsBorn) || (!entries.empty() && !(entries.back().name < e.name)))
            return fail(RES_E_DIRECTORY, where + ": bad or out-of-order name \"" + e.name + "\"");
        // This uses the same placement rule as packing; for example, a previous entry ending at
        // 100 puts the next one at 112.
        if (e.offset != alignUp(end, kLogoAlignment) || e.offset > total || e.size > total - e.offset)
            return fail(RES_E_DIRECTORY, where + " (" + e.name + "): data out of place");
        end = e.offset + e.size;
        pos += recordLength(nameLength);
        entries.push_back(std::move(e));
    }
    // Every directory byte must be used by a record, and the last entry must end at the file's
    // end.
    if (pos != dir.size() || end != total)
        return fail(RES_E_DIRECTORY, "the directory or the data does not end where the header says");
    return RES_OK;
}

// Reads the directory, then every entry in order: the padding before it must
// be zero and its checksum right; with an output folder each entry is also
// written there (mode 0: only when none of the names exists yet).
int walkLogoImage(ByteSource &src, bool verify, const char *outputFolder, int mode)
{
    std::vector<LogoEntry> entries;
    uint64_t dataOffset = 0;
    if (const int rc = readDirectory(src, verify, entries, dataOffset); rc != RES_OK)
        return rc;
    std::string why;
    // In mode 0, every target is checked before any file is written; symlink_status counts even a
    // dangling link as existing. Mode 1 skips this check.
    if (outputFolder && mode == 0) {
        for (const LogoEntry &e : entries) {
            std::error_code ec;
            if (fs::symlink_status(joinPath(outputFolder, e.name), ec).type() != fs::file_type::not_found)
                return fail(RES_E_ARGUMENT, joinPath(outputFolder, e.name) + " exists already");
        }
    }
    if (outputFolder && !makeFolders(outputFolder, why))
        return fail(RES_E_IO, why);

    StreamBuffers buffers;
    uint64_t end = dataOffset;
    for (const LogoEntry &e : entries) {
        unsigned char pad[kLogoAlignment];
        // The placement check in readDirectory keeps each gap under 16 bytes, so it fits in pad.
        if (!src.readAt(end, pad, size_t(e.offset - end)))
            return fail(RES_E_IO, "cannot read padding before " + e.name);
        if (std::any_of(pad, pad + (e.offset - end), [](unsigned char c) { return c != 0; }))
            return fail(RES_E_DATA, "non-zero padding before " + e.name);

        AtomicOutput out;
        OutputSink sink(out);
        if (outputFolder && !out.open(joinPath(outputFolder, e.name), why))
            return fail(RES_E_IO, why);
        uint32_t crc = 0;
        // Without an output folder the sink is null and the data is only checksummed.
        if (!streamRange(src, e.offset, e.size, outputFolder ? &sink : nullptr, crc, buffers, why))
            return fail(RES_E_IO, e.name + ": " + why);
        if (verify && crc != e.crc)
            return fail(RES_E_DATA, e.name + ": data checksum mismatch");
        if (outputFolder && !out.commit(why))
            return fail(RES_E_IO, why);
        end = e.offset + e.size;
    }
    return RES_OK;
}

} // namespace

const char *res_img_last_error()
{
    return lastError.c_str();
}

int res_img_unpack(const char *imagePath, const char *outputFolder, int mode)
{
    lastError.clear();
    // Only modes 0 and 1 are accepted, and both strings must be non-empty.
    if (!imagePath || !*imagePath || !outputFolder || !*outputFolder || (mode != 0 && mode != 1))
        return fail(RES_E_ARGUMENT, "an image path, an output folder and mode 0 or 1 are needed");
    FileSource src;
    std::string why;
    if (!src.open(imagePath, why))
        return fail(RES_E_IO, why);
    // Unpacking always verifies checksums; on failure the image path is put in front of the
    // reason.
    const int rc = walkLogoImage(src, true, outputFolder, mode);
    if (rc != RES_OK)
        lastError = std::string(imagePath) + ": " + lastError;
    return rc;
}

int checkLogoImage(ByteSource &source, bool verifyChecksums)
{
    lastError.clear();
    // With no output folder the mode has no effect.
    return walkLogoImage(source, verifyChecksums, nullptr, 0);
}

int res_img_pack(const char *inputFolder, const char *imagePath)
{
    lastError.clear();
    if (!inputFolder || !*inputFolder || !imagePath || !*imagePath)
        return fail(RES_E_ARGUMENT, "an input folder and an image path are needed");

    struct Source
    {
        std::string name, path;
        uint64_t size = 0;
    };
    std::vector<Source> sources;
    std::error_code ec;
    for (fs::directory_iterator it(inputFolder, ec), endIt; !ec && it != endIt; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names are compared as whole bytes, with no change of case.
        if (name.rfind(".iwtmp-", 0) == 0)
            continue; // an image being written into the folder itself
        const fs::path path = it->path();
        // is_regular_file follows links, so a link to a file is packed; any other kind of entry
        // aborts the whole pack.
        if (!fs::is_regular_file(path, ec))
            return fail(RES_E_NOT_FILE, path.string() + " is not a regular file; a logo image holds files only");
        if (name.size() > kMaxNameLength)
            return fail(RES_E_LIMIT, path.string() + ": the name is longer than 255 bytes");
        sources.push_back({name, path.string(), 0});
    }
    if (ec)
        return fail(RES_E_IO, "cannot list " + std::string(inputFolder) + ": " + ec.message());
    if (sources.size() > kMaxEntries)
        return fail(RES_E_LIMIT, "more than 65535 files in " + std::string(inputFolder));
    // Sorting gives the strictly rising name order that readDirectory requires.
    std::sort(sources.begin(), sources.end(), [](const Source &a, const Source &b) { return a.name < b.name; });

    // Directory with sizes now; offsets follow from them.
    std::vector<unsigned char> dir;
    for (Source &s : sources) {
        FileSource probe;
        std::string why;
        if (!probe.open(s.path, why))
            return fail(RES_E_IO, why);
        s.size = probe.size();
        // Sizes are taken here, and the directory is grown zero-filled, which leaves every name's
        // padding zero.
        dir.resize(dir.size() + recordLength(s.name.size()), 0);
    }
    const uint64_t dataOffset = alignUp(kLogoHeaderSize + dir.size(), kLogoAlignment);

    AtomicOutput out;
    OutputSink sink(out);
    std::string why;
    if (!out.open(imagePath, why))
        return fail(RES_E_IO, why);
    // Zeros hold the place of the header and directory until their checksums are known.
    if (!out.writeZeros(dataOffset))
        return fail(RES_E_IO, textWithErrno(std::string("cannot write ") + imagePath, errno));
    StreamBuffers buffers;
    size_t pos = 0;
    for (const Source &s : sources) {
        // For the first file the position is already dataOffset; for later ones it is the aligned
        // end of the previous file.
        const uint64_t offset = alignUp(out.position(), kLogoAlignment);
        FileSource in;
        uint32_t crc = 0;
        if (!out.writeZeros(offset - out.position()) || !in.open(s.path, why)
            || !streamRange(in, 0, s.size, &sink, crc, buffers, why))
            return fail(RES_E_IO, s.path + ": " + why);
        // A size that changed after it was probed would no longer match the directory, so the pack
        // is refused.
        if (in.currentSize() != s.size)
            return fail(RES_E_CHANGED, s.path + " changed size while the image was written");
        unsigned char *r = dir.data() + pos;
        putLe64(r + lrec::dataOffset, offset);
        putLe64(r + lrec::dataSize, s.size);
        putLe32(r + lrec::dataCrc, crc);
        putLe16(r + lrec::nameLength, uint16_t(s.name.size()));
        std::memcpy(r + lrec::name, s.name.data(), s.name.size());
        pos += recordLength(s.name.size());
    }

    unsigned char head[kLogoHeaderSize] = {};
    std::memcpy(head, kMagic, sizeof kMagic);
    putLe16(head + lhdr::versionMajor, 1);
    putLe16(head + lhdr::versionMinor, 0);
    putLe32(head + lhdr::headerSize, kLogoHeaderSize);
    putLe32(head + lhdr::entryCount, uint32_t(sources.size()));
    putLe32(head + lhdr::directorySize, uint32_t(dir.size()));
    putLe64(head + lhdr::dataOffset, dataOffset);
    // The total is wherever the last file ended.
    putLe64(head + lhdr::totalSize, out.position());
    putLe32(head + lhdr::directoryCrc, crc32c(0, dir.data(), dir.size()));
    // The header checksum covers bytes 0 to 59, the directory checksum included, so it is computed
    // last.
    putLe32(head + lhdr::headerCrc, crc32c(0, head, lhdr::headerCrc));
    // The directory goes in first and the header last, and the image appears under its name only
    // at commit.
    if (!out.writeAt(kLogoHeaderSize, dir.data(), dir.size()) || !out.writeAt(0, head, sizeof head))
        return fail(RES_E_IO, textWithErrno(std::string("cannot write ") + imagePath, errno));
    if (!out.commit(why))
        return fail(RES_E_IO, why);
    return RES_OK;
}
