/*
 * Encodes and decodes sparse image file and chunk headers as little-endian fields, and computes
 * the CRC-32 the format carries. makeTables builds the CRC tables and the powers of x at compile
 * time. crc32Update runs bytes through the tables eight at a time, and crc32Zeros extends a CRC
 * over a run of zero bytes without reading them, by multiplying with powers of x.
 */
#include "imageformats/sparseformat.h"

#include "imageformats/byteorder.h"

#include <array>

namespace sparse {

namespace {

constexpr std::uint32_t kPoly = 0xEDB88320u;

// Slicing-by-8 tables: table[k][b] is the CRC of byte b followed by k zero bytes.
struct CrcTables
{
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    // x2n[k] = x^(2^k) modulo the polynomial, in the reflected representation.
    std::array<std::uint32_t, 32> x2n{};
};

// a * b modulo the polynomial (reflected: bit 31 is x^0).
constexpr std::uint32_t multModP(std::uint32_t a, std::uint32_t b)
{
    // Walks a from its x^0 bit downward, adding b for each set bit while b is multiplied by x at
    // each step; a must not be zero, since the loop ends only after a set bit.
    std::uint32_t m = 1u << 31;
    std::uint32_t p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0)
                break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ kPoly : b >> 1;
    }
    return p;
}

constexpr CrcTables makeTables()
{
    CrcTables tables;
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
        tables.t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
        // Each later table moves the previous entry through one more zero byte.
        for (int k = 1; k < 8; ++k)
            tables.t[k][n] = (tables.t[k - 1][n] >> 8) ^ tables.t[0][tables.t[k - 1][n] & 0xFF];
    }
    std::uint32_t p = 1u << 30; // x^1
    tables.x2n[0] = p;
    // Squaring x^(2^(k-1)) gives x^(2^k), e.g. x2n[3] is x^8, one zero byte.
    for (int k = 1; k < 32; ++k)
        tables.x2n[k] = p = multModP(p, p);
    return tables;
}

constexpr CrcTables kTables = makeTables();

} // namespace

void encodeFileHeader(const FileHeader &h, unsigned char out[kFileHeaderSize])
{
    putLe32(out + 0, h.magic);
    putLe16(out + 4, h.majorVersion);
    putLe16(out + 6, h.minorVersion);
    putLe16(out + 8, h.fileHeaderSize);
    putLe16(out + 10, h.chunkHeaderSize);
    putLe32(out + 12, h.blockSize);
    putLe32(out + 16, h.totalBlocks);
    putLe32(out + 20, h.totalChunks);
    putLe32(out + 24, h.imageChecksum);
}

FileHeader decodeFileHeader(const unsigned char in[kFileHeaderSize])
{
    FileHeader h;
    h.magic = getLe32(in + 0);
    h.majorVersion = getLe16(in + 4);
    h.minorVersion = getLe16(in + 6);
    h.fileHeaderSize = getLe16(in + 8);
    h.chunkHeaderSize = getLe16(in + 10);
    h.blockSize = getLe32(in + 12);
    h.totalBlocks = getLe32(in + 16);
    h.totalChunks = getLe32(in + 20);
    h.imageChecksum = getLe32(in + 24);
    return h;
}

void encodeChunkHeader(const ChunkHeader &h, unsigned char out[kChunkHeaderSize])
{
    putLe16(out + 0, h.type);
    putLe16(out + 2, h.reserved);
    putLe32(out + 4, h.blocks);
    putLe32(out + 8, h.totalSize);
}

ChunkHeader decodeChunkHeader(const unsigned char in[kChunkHeaderSize])
{
    ChunkHeader h;
    h.type = getLe16(in + 0);
    h.reserved = getLe16(in + 2);
    h.blocks = getLe32(in + 4);
    h.totalSize = getLe32(in + 8);
    return h;
}

std::int64_t expectedPayload(std::uint16_t type, std::uint32_t blocks, std::uint32_t blockSize)
{
    switch (type) {
    case kChunkRaw:
        // The product is taken in 64 bits, so 0xFFFFFFFF blocks of 4096 bytes do not overflow; -1
        // marks an unknown chunk type.
        return std::int64_t(blocks) * blockSize;
    case kChunkFill:
    case kChunkCrc32:
        return 4;
    case kChunkDontCare:
        return 0;
    default:
        return -1;
    }
}

std::uint32_t crc32Update(std::uint32_t crc, const void *data, std::size_t length)
{
    const auto &t = kTables.t;
    const auto *p = static_cast<const unsigned char *>(data);
    // The register is inverted on entry and exit, so a crc of 0 starts a fresh CRC-32; the ASCII
    // bytes "123456789" give 0xCBF43926.
    std::uint32_t c = ~crc;
    while (length >= 8) {
        // The first four bytes are folded into the register, then each of the eight bytes is
        // looked up in the table for its distance from the end of the group.
        const std::uint32_t lo = c ^ getLe32(p);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]]
            ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        length -= 8;
    }
    while (length--)
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return ~c;
}

std::uint32_t crc32Zeros(std::uint32_t crc, std::uint64_t length)
{
    // Appending n zero bytes multiplies the CRC register by x^(8n).
    std::uint32_t factor = 1u << 31; // x^0
    // Bit j of length adds x^(2^(j+3)), eight bits per byte; e.g. length 1 multiplies by x2n[3].
    for (int k = 3; length; length >>= 1, ++k) {
        if (length & 1)
            factor = multModP(kTables.x2n[k & 31], factor);
    }
    return ~multModP(factor, ~crc);
}

} // namespace sparse
