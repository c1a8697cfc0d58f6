#pragma once
// The Android sparse image layout, shared by the converter (sparse to raw) and
// the image maker's writer (raw to sparse). All integers are little-endian.
//
//   file header (file_hdr_sz bytes, at least 28)
//   +--------+-------+-------+-------------+--------------+--------+------------+-------------+----------+
//   | magic  | major | minor | file_hdr_sz | chunk_hdr_sz | blk_sz | total_blks | total_chunks| checksum |
//   | u32    | u16   | u16   | u16         | u16          | u32    | u32        | u32         | u32      |
//   +--------+-------+-------+-------------+--------------+--------+------------+-------------+----------+
//   then total_chunks chunks, each:
//   chunk header (chunk_hdr_sz bytes, at least 12)
//   +------------+----------+----------------------+------------------------------------+
//   | chunk_type | reserved | chunk_sz (in blocks) | total_sz (header + payload, bytes) |
//   | u16        | u16      | u32                  | u32                                |
//   +------------+----------+----------------------+------------------------------------+
//   payload: raw      chunk_sz * blk_sz bytes of data
//            fill     one u32 repeated over chunk_sz blocks
//            don't care  nothing (the blocks' contents do not matter; read back as zeros)
//            crc32    one u32: the CRC-32 of all output bytes before this chunk
//
// A reader skips header bytes beyond the 28 and 12 it knows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sparse {

inline constexpr std::uint32_t kMagic = 0xED26FF3Au;
inline constexpr std::uint16_t kMajorVersion = 1;
inline constexpr std::uint16_t kMinorVersion = 0;
inline constexpr std::uint16_t kFileHeaderSize = 28;
inline constexpr std::uint16_t kChunkHeaderSize = 12;

inline constexpr std::uint16_t kChunkRaw = 0xCAC1;
inline constexpr std::uint16_t kChunkFill = 0xCAC2;
inline constexpr std::uint16_t kChunkDontCare = 0xCAC3;
inline constexpr std::uint16_t kChunkCrc32 = 0xCAC4;

struct FileHeader
{
    std::uint32_t magic = kMagic;
    std::uint16_t majorVersion = kMajorVersion;
    std::uint16_t minorVersion = kMinorVersion;
    std::uint16_t fileHeaderSize = kFileHeaderSize;
    std::uint16_t chunkHeaderSize = kChunkHeaderSize;
    std::uint32_t blockSize = 4096;
    std::uint32_t totalBlocks = 0;
    std::uint32_t totalChunks = 0;
    std::uint32_t imageChecksum = 0;
};

struct ChunkHeader
{
    std::uint16_t type = 0;
    std::uint16_t reserved = 0;
    std::uint32_t blocks = 0;    // chunk_sz
    std::uint32_t totalSize = 0; // total_sz
};

// Fixed-size encodings (28 and 12 bytes).
void encodeFileHeader(const FileHeader &h, unsigned char out[kFileHeaderSize]);
FileHeader decodeFileHeader(const unsigned char in[kFileHeaderSize]);
void encodeChunkHeader(const ChunkHeader &h, unsigned char out[kChunkHeaderSize]);
ChunkHeader decodeChunkHeader(const unsigned char in[kChunkHeaderSize]);

// The payload size a chunk of this type and block count must declare after
// its header, or -1 for an unknown type. blockSize * blocks may exceed 32 bits.
std::int64_t expectedPayload(std::uint16_t type, std::uint32_t blocks, std::uint32_t blockSize);

// One chunk as found in an input: its header, where it and its payload
// start in the input, where its first block goes in the output.
struct ChunkAt
{
    unsigned index = 0;
    std::uint64_t offset = 0;
    std::uint64_t payloadOffset = 0;
    std::uint64_t outputOffset = 0;
    ChunkHeader header;
};

// Reads and checks the file header of the sparse image open as fd: magic,
// major version 1, header sizes of at least 28 and 12 bytes, a block size
// that is a non-zero multiple of 4. IMG_OK, or an ImageResult code with
// message set (sourcePath names the file in it); atEnd tells that the input
// ended early.
// base: where the sparse image starts in the file (inside a package, say).
int readFileHeader(int fd, const std::string &sourcePath, FileHeader &header, std::string &message, bool &atEnd,
                   std::uint64_t base = 0);

// Checks every chunk header in order (a known type, a total size that
// matches the type and block count, the whole chunk inside the input, no
// chunk past the declared block count) and hands each sound chunk to visit.
// IMG_OK when all were visited, kWalkStopped when visit returned false, else
// an ImageResult code with message and atEnd as above.
inline constexpr int kWalkStopped = 1;
// With base, inputLength counts from there and offsets in messages too; a
// chunk's payloadOffset is where it lies in the file.
int walkChunks(int fd, std::uint64_t inputLength, const FileHeader &header,
               const std::function<bool(const ChunkAt &)> &visit, std::string &message, bool &atEnd,
               std::uint64_t base = 0);

// CRC-32 (the common reflected 0xEDB88320 polynomial), chained: start with 0,
// pass the previous result back in.
std::uint32_t crc32Update(std::uint32_t crc, const void *data, std::size_t length);
// The CRC after length more zero bytes, in time logarithmic in length.
std::uint32_t crc32Zeros(std::uint32_t crc, std::uint64_t length);

} // namespace sparse
