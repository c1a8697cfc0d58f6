#pragma once
// The upgrade package container: reader, checker and writer.
//
//   offset 0            +-----------------------------+
//                       | header (128 bytes)          |  magic, version, layout, CRCs
//   table_offset = 128  +-----------------------------+
//                       | entry records (48 bytes)    |  one per stored file
//                       | string pool                 |  names and types
//   list_offset         +-----------------------------+
//                       | image list (image.cfg)      |  byte for byte
//                       | zero padding to 4 KiB       |
//   data_offset         +-----------------------------+
//                       | entry 0 data | zero padding |  each entry starts on a
//                       | entry 1 data | ...          |  4 KiB boundary
//   total_size          +-----------------------------+
//
// Every byte is covered: the header, the table and the list by their CRC-32C,
// each entry's data by its own CRC-32C, and the padding must be zero. The
// layout is fully determined by the sizes, so a reader recomputes it and
// refuses any package that differs. docs/formats/package.md describes the
// bytes in full.

#include "binfile.h"
#include "imagelistparse.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvpkg {

// Results of the package operations; zero is success. Each operation keeps a
// message with the file, entry or offset concerned.
enum PackageResult : int {
    PKG_OK = 0,
    PKG_E_ARGUMENT = -1,     // a null or empty argument, or an unknown mode
    PKG_E_IO = -2,           // a file could not be opened, read, written or renamed
    PKG_E_NOT_PACKAGE = -3,  // the file does not begin with the package magic
    PKG_E_VERSION = -4,      // a format version this reader does not know
    PKG_E_HEADER = -5,       // header checksum wrong, or its fields inconsistent
    PKG_E_TABLE = -6,        // entry table checksum wrong, or a record out of place
    PKG_E_LIST = -7,         // stored image list damaged or disagreeing with the table
    PKG_E_DATA = -8,         // entry data checksum wrong, or padding not zero
    PKG_E_SIZE = -9,         // the file is shorter or longer than its header says
    PKG_E_LIST_SYNTAX = -10, // (pack) the image list cannot be read as a list
    PKG_E_MISSING = -11,     // (pack) a listed file is missing or not a regular file
    PKG_E_LIMIT = -12,       // list or table beyond the format's limits
    PKG_E_CHANGED = -13,     // (pack) a listed file changed size while it was packed
    PKG_E_CANCELLED = -14,   // the progress observer asked to stop
};

// Told, after each piece of entry data, how many bytes of entry data are done
// out of the total; answering false stops the operation with PKG_E_CANCELLED
// (a pack then leaves no output, an extraction no file of the unfinished entry).
using PackageProgress = std::function<bool(uint64_t done, uint64_t total)>;

inline constexpr unsigned char kPackageMagic[8] = {'I', 'W', 'P', 'K', '\r', '\n', 0x1a, '\n'};
inline constexpr uint16_t kPackageVersionMajor = 1;
inline constexpr uint16_t kPackageVersionMinor = 0;
inline constexpr uint32_t kHeaderSize = 128;
inline constexpr uint32_t kRecordSize = 48;
inline constexpr uint32_t kDataAlignment = 4096;
inline constexpr uint64_t kMaxListSize = 16u << 20;
inline constexpr uint64_t kMaxTableSize = 16u << 20;

// Header field offsets (see docs/formats/package.md).
namespace hdr {
constexpr size_t magic = 0, versionMajor = 8, versionMinor = 10, headerSize = 12, entryCount = 16,
                 recordSize = 20, alignment = 24, flags = 28, tableOffset = 32, tableSize = 40,
                 listOffset = 48, listSize = 56, dataOffset = 64, totalSize = 72, tableCrc = 80,
                 listCrc = 84, headerCrc = 124;
}
// Entry record field offsets.
namespace rec {
constexpr size_t dataOffset = 0, dataSize = 8, dataCrc = 16, flags = 20, nameOffset = 24, nameLength = 28,
                 mainOffset = 32, mainLength = 36, subOffset = 40, subLength = 44;
}

struct PackageHeader
{
    uint16_t versionMajor = kPackageVersionMajor;
    uint16_t versionMinor = kPackageVersionMinor;
    uint32_t headerSize = kHeaderSize;
    uint32_t entryCount = 0;
    uint32_t recordSize = kRecordSize;
    uint32_t alignment = kDataAlignment;
    uint32_t flags = 0;
    uint64_t tableOffset = kHeaderSize;
    uint64_t tableSize = 0;
    uint64_t listOffset = 0;
    uint64_t listSize = 0;
    uint64_t dataOffset = 0;
    uint64_t totalSize = 0;
    uint32_t tableCrc = 0;
    uint32_t listCrc = 0;
    uint32_t headerCrc = 0;
};

struct PackageEntry
{
    std::string name;
    std::string mainType;
    std::string subType;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
};

struct ReadOptions
{
    // Off only for the fuzzer, so it can reach the structures behind the
    // checksums; every structural check still runs.
    bool verifyChecksums = true;
};

class PackageReader
{
public:
    // Reads and checks the header, the table and the image list against the
    // source (whose size must equal the recorded total size). Entry data is
    // not read. The source must outlive the reader.
    int open(ByteSource &source, const ReadOptions &options = {});

    const PackageHeader &header() const { return head; }
    const std::vector<PackageEntry> &entries() const { return items; }
    const std::string &imageList() const { return list; }
    const std::string &error() const { return message; }

    // Observes verifyData and extractAll (the bytes of all entries).
    void setProgress(PackageProgress observer) { progress = std::move(observer); }

    // Reads every entry and all padding: checksums and zero padding.
    int verifyData();
    // Streams one entry into sink (may be null), checking its checksum.
    int streamEntry(size_t index, ByteSink *sink);
    // Writes every entry, then the list as image.cfg, into folder (created
    // when missing). Each file is written beside its name and renamed into
    // place once its checksum is right.
    int extractAll(const std::string &folder);

private:
    int fail(int code, const std::string &text);
    void startProgress();
    int checkZeros(uint64_t offset, uint64_t length, const char *what);

    ByteSource *src = nullptr;
    ReadOptions opts;
    PackageHeader head;
    std::vector<PackageEntry> items;
    std::string list;
    std::string message;
    StreamBuffers buffers;
    PackageProgress progress;
    uint64_t progressDone = 0;
    uint64_t progressTotal = 0;
};

// Encodes and decodes the fixed structures (exposed for the tests).
void encodeHeader(const PackageHeader &h, unsigned char out[kHeaderSize]);
PackageHeader decodeHeader(const unsigned char in[kHeaderSize]);

struct PackOptions
{
    // When a listed name is not in the folder, take the one file whose name
    // matches it without regard to ASCII case.
    bool matchNameCase = true;
    // Observes the bytes of the listed files as they are written.
    PackageProgress progress;
};

// Packs the files an image list names, read from folder, into output:
// written beside output and renamed into place on success. On failure error
// says what failed (the listed file, the list line, the system error).
int writePackage(const std::string &listPath, const std::string &folder, const std::string &output,
                 const PackOptions &options, std::string &error);

// Checks a whole package file; 0 when every checksum and the layout are right.
int checkPackageFile(const std::string &path, std::string &error, const PackageProgress &progress = {});

} // namespace orvpkg
