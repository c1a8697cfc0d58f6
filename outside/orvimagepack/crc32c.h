#pragma once
// CRC-32C (Castagnoli polynomial 0x1EDC6F41, reflected 0x82F63B78, initial
// value and final XOR 0xFFFFFFFF): the checksum of every package and logo
// image structure. crc32c(0, "123456789", 9) == 0xE3069283.
//
// Calls chain: crc32c(crc32c(0, a), b) equals the checksum of a followed by b,
// so data can be checksummed as it streams past in pieces.

#include <cstddef>
#include <cstdint>

namespace orvpkg {

uint32_t crc32c(uint32_t crc, const void *data, size_t length);

// The checksum of a followed by b, from a's checksum (crc32c(0, a), or any
// chained value) and b's own (crc32c(0, b)) and length: pieces checksummed
// apart, say on two threads, join up.
// crc32cCombine(crc32c(0, a), crc32c(0, b), len(b)) == crc32c(crc32c(0, a), b).
uint32_t crc32cCombine(uint32_t first, uint32_t second, uint64_t secondLength);

// The table-driven form used where the CPU lacks the CRC32 instruction; the
// result is the same (kept callable so the two can be compared).
uint32_t crc32cPortable(uint32_t crc, const void *data, size_t length);

} // namespace orvpkg
