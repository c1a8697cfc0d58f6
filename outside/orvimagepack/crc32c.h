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

// The table-driven form used where the CPU lacks the CRC32 instruction; the
// result is the same (kept callable so the two can be compared).
uint32_t crc32cPortable(uint32_t crc, const void *data, size_t length);

} // namespace orvpkg
