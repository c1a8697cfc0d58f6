#pragma once
// The two BMP layouts the logo partition holds, and the one header repair the
// logo views need. Plain byte work: the callers hand over pixel rows as their
// image library keeps them (top row first) and write the bytes returned.
//
// Both layouts use the 40-byte info header and store the rows bottom row
// first, each row padded with zero bytes to a multiple of 4:
//   RGB565: 70-byte header (14 file + 40 info + 4 colour masks 0xF800, 0x07E0,
//           0x001F, 0), 16 bits per pixel, compression 3 (bit fields);
//   RGB24:  54-byte header, 24 bits per pixel in the order blue, green, red,
//           no compression.

#include <cstddef>
#include <cstdint>
#include <vector>

struct BmpRows
{
    int width = 0;
    int height = 0;
    const unsigned char *bits = nullptr; // first byte of the top row
    std::size_t bytesPerLine = 0;        // distance between rows in bits
    std::int32_t dotsPerMetreX = 0;      // 0: 2834 (72 dpi) is written
    std::int32_t dotsPerMetreY = 0;
    std::uint32_t coloursUsed = 0; // the colour-table size the image declares
};

inline constexpr std::uint32_t kBmpRgb565HeaderSize = 70;
inline constexpr std::uint32_t kBmpRgb24HeaderSize = 54;
inline constexpr std::int32_t kBmpDefaultDotsPerMetre = 2834;

// Rows of 16-bit RGB565 pixels (host byte order); each stored row is
// bytesPerLine bytes, which must be a multiple of 4 and hold width pixels.
// Empty when the rows do not meet that or the size is not positive.
std::vector<unsigned char> encodeRgb565Bmp(const BmpRows &rows);

// Rows of 32-bit 0xAARRGGBB pixels (host byte order); alpha is dropped.
// Empty when the size is not positive or a row is shorter than width pixels.
std::vector<unsigned char> encodeRgb24Bmp(const BmpRows &rows);

// A BMP whose info header claims 56 bytes (the version-3 header with
// colour masks) is rewritten in place to claim 40, the form common decoders
// accept; returns whether bytes were such a file.
bool downgradeBmpInfoHeader56(std::vector<unsigned char> &bytes);
