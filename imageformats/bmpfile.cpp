/*
 * Encodes image rows into uncompressed BMP files in memory: 16-bit RGB565 with bit-field masks,
 * and 24-bit RGB taken from 32-bit pixels. Both encoders reject unusable sizes or strides by
 * returning an empty vector, fill the shared 14-byte file header and 40-byte info header through
 * putHeaders, then copy the rows last to first, because a positive height means bottom-up storage.
 * A last helper only rewrites an info header size of 56 to 40.
 */
#include "bmpfile.h"

#include "byteorder.h"

#include <cstring>

namespace {

bool sizeUsable(const BmpRows &rows)
{
    // A logo is at most a few thousand pixels a side; the bound keeps the
    // header's 32-bit sizes from wrapping.
    return rows.width > 0 && rows.height > 0 && rows.width <= 32768 && rows.height <= 32768 && rows.bits;
}

void putHeaders(unsigned char *h, const BmpRows &rows, std::uint32_t headerSize, std::uint16_t bitsPerPixel,
                std::uint32_t compression, std::uint32_t rowSize)
{
    // The image size is rows times the padded row size: 100 rows of 200 bytes give 20000.
    const std::uint32_t imageSize = std::uint32_t(rows.height) * rowSize;
    h[0] = 'B';
    h[1] = 'M';
    putLe32(h + 2, headerSize + imageSize);
    putLe16(h + 6, 0);
    putLe16(h + 8, 0);
    putLe32(h + 10, headerSize);
    putLe32(h + 14, 40);
    putLe32(h + 18, std::uint32_t(rows.width));
    putLe32(h + 22, std::uint32_t(rows.height)); // positive: rows stored bottom-up
    putLe16(h + 26, 1);
    putLe16(h + 28, bitsPerPixel);
    // Per the BMP format, compression 3 means bit-field masks follow the headers and 0 means plain
    // RGB.
    putLe32(h + 30, compression);
    putLe32(h + 34, imageSize);
    putLe32(h + 38, std::uint32_t(rows.dotsPerMetreX ? rows.dotsPerMetreX : kBmpDefaultDotsPerMetre));
    putLe32(h + 42, std::uint32_t(rows.dotsPerMetreY ? rows.dotsPerMetreY : kBmpDefaultDotsPerMetre));
    // The same count goes into both the colours-used and the important-colours fields.
    putLe32(h + 46, rows.coloursUsed);
    putLe32(h + 50, rows.coloursUsed);
}

} // namespace

std::vector<unsigned char> encodeRgb565Bmp(const BmpRows &rows)
{
    // The caller's stride becomes the BMP row size unchanged, so it must be a multiple of 4 and
    // hold width * 2 bytes.
    if (!sizeUsable(rows) || rows.bytesPerLine % 4 != 0 || rows.bytesPerLine < std::size_t(rows.width) * 2)
        return {};
    const std::uint32_t rowSize = std::uint32_t(rows.bytesPerLine);
    std::vector<unsigned char> out(kBmpRgb565HeaderSize + std::size_t(rows.height) * rowSize, 0);
    unsigned char *h = out.data();
    putHeaders(h, rows, kBmpRgb565HeaderSize, 16, 3, rowSize);
    // Red, green and blue masks of 5, 6 and 5 bits; the fourth, zero, mask sits where an alpha
    // mask would go.
    putLe32(h + 54, 0xF800);
    putLe32(h + 58, 0x07E0);
    putLe32(h + 62, 0x001F);
    putLe32(h + 66, 0);
    unsigned char *dst = h + kBmpRgb565HeaderSize;
    for (int y = rows.height - 1; y >= 0; --y, dst += rowSize) {
        const unsigned char *src = rows.bits + std::size_t(y) * rows.bytesPerLine;
        for (int x = 0; x < rows.width; ++x) {
            std::uint16_t pixel;
            // memcpy reads the pixel in host byte order without an alignment requirement; putLe16
            // stores it little-endian.
            std::memcpy(&pixel, src + 2 * x, 2);
            putLe16(dst + 2 * x, pixel);
        }
        // The row's padding (bytes past the last pixel) stays zero.
    }
    return out;
}

std::vector<unsigned char> encodeRgb24Bmp(const BmpRows &rows)
{
    if (!sizeUsable(rows) || rows.bytesPerLine < std::size_t(rows.width) * 4)
        return {};
    // Each row is padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and gets (72 + 31) /
    // 32 * 4 = 12.
    const std::uint32_t rowSize = (std::uint32_t(rows.width) * 24 + 31) / 32 * 4;
    std::vector<unsigned char> out(kBmpRgb24HeaderSize + std::size_t(rows.height) * rowSize, 0);
    unsigned char *h = out.data();
    putHeaders(h, rows, kBmpRgb24HeaderSize, 24, 0, rowSize);
    unsigned char *dst = h + kBmpRgb24HeaderSize;
    for (int y = rows.height - 1; y >= 0; --y, dst += rowSize) {
        const unsigned char *src = rows.bits + std::size_t(y) * rows.bytesPerLine;
        for (int x = 0; x < rows.width; ++x) {
            std::uint32_t pixel;
            // The pixel is read as a host-order 32-bit value with red in bits 16 to 23, green in 8
            // to 15 and blue in 0 to 7; the top byte is dropped.
            std::memcpy(&pixel, src + 4 * x, 4);
            dst[3 * x] = static_cast<unsigned char>(pixel);           // blue
            dst[3 * x + 1] = static_cast<unsigned char>(pixel >> 8);  // green
            dst[3 * x + 2] = static_cast<unsigned char>(pixel >> 16); // red
        }
    }
    return out;
}

bool downgradeBmpInfoHeader56(std::vector<unsigned char> &bytes)
{
    // Offset 14 holds the info header's size; only that field changes, and the other bytes stay as
    // they are.
    if (bytes.size() < 18 || getLe32(bytes.data() + 14) != 56)
        return false;
    putLe32(bytes.data() + 14, 40);
    return true;
}
