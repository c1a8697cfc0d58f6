// The boot animation's desc.txt: what is read from it and what is refused.

#include "imageformats/bootanimdesc.h"
#include "imageformats/bmpfile.h"
#include "imageformats/byteorder.h"

#include <gtest/gtest.h>

#include <string>

// Table-driven: each case gives the text, the expected return value, the fps and the (loop count,
// folder) parts. A positive return is the number of parts read, for example 2 for the first case.
// Negative returns are refusals.
TEST(BootAnimationDesc, PartsFpsAndRefusals)
{
    struct Case
    {
        const char *name;
        std::string text;
        int result;
        int fps;
        std::vector<std::pair<int, std::string>> parts;
    };
    // This is one byte more than kBootAnimationDescMaxBytes. Appended to an otherwise valid text,
    // it pushes the total over the limit whatever its content.
    const std::string big(kBootAnimationDescMaxBytes + 1, ' ');
    // The NUL case passes an explicit length of 24 to std::string, so the embedded NUL is kept
    // instead of ending the literal there.
    const Case cases[] = {
        {"two parts, third line ignored", "640 360 30\np 1 0 part0\np 0 0 part1\np 2 0 part2\n", 2, 30,
         {{1, "part0"}, {0, "part1"}}},
        {"blank lines, tabs, CR LF, no final line feed", "\r\n  1280\t720  10 \r\n\r\n\tp 3\t5 intro\r\n", 1, 10,
         {{3, "intro"}}},
        {"second line of other width ends the parts", "1 1 5\np 1 0 a\nbroken line\n", 1, 5, {{1, "a"}}},
        {"count that is not a number plays forever", "1 1 5\np x 0 a\n", 1, 5, {{0, "a"}}},
        {"0 frames per second", "640 360 0\np 1 0 part0\n", kDescZeroFps, 0, {}},
        {"fps not a number counts as 0", "640 360 fast\np 1 0 part0\n", kDescZeroFps, 0, {}},
        {"first part of type c", "640 360 30\nc 1 0 part0\n", kDescMalformed, 30, {}},
        {"second part of type c", "640 360 30\np 1 0 part0\nc 1 0 part1\n", kDescMalformed, 30, {}},
        {"first line of two fields", "640 360\np 1 0 part0\n", kDescMalformed, 0, {}},
        {"no part line", "640 360 30\n\n", kDescMalformed, 30, {}},
        {"first part of three fields", "640 360 30\np 1 part0\n", kDescMalformed, 30, {}},
        {"empty text", "", kDescMalformed, 0, {}},
        {"negative fps", "640 360 -5\np 1 0 part0\n", kDescMalformed, -5, {}},
        {"fps past 1000", "640 360 1001\np 1 0 part0\n", kDescMalformed, 1001, {}},
        {"negative count", "640 360 30\np -1 0 part0\n", kDescMalformed, 30, {}},
        {"folder leaving the animation", "640 360 30\np 1 0 ..\n", kDescMalformed, 30, {}},
        {"folder with a backslash", "640 360 30\np 1 0 ..\\etc\n", kDescMalformed, 30, {}},
        {"folder path", "640 360 30\np 1 0 a/b\n", kDescMalformed, 30, {}},
        {"oversized text", "640 360 30\np 1 0 part0\n" + big, kDescMalformed, 0, {}},
        {"NUL in the folder", std::string("640 360 30\np 1 0 pa\0rt\n", 24), kDescMalformed, 30, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BootAnimationDesc desc;
        std::string why;
        const int result = parseBootAnimationDesc(c.text, desc, &why);
        EXPECT_EQ(result, c.result);
        // A reason must be written exactly when the result is negative, and never for an accepted
        // text.
        EXPECT_EQ(result < 0, !why.empty());
        // The fps is checked only for positive results and for kDescZeroFps, because malformed
        // cases make no promise about desc.fps.
        if (result > 0 || result == kDescZeroFps)
            EXPECT_EQ(desc.fps, c.fps);
        if (result < 0)
            continue;
        // ASSERT stops this case on a count mismatch, before the loop indexes desc.parts out of
        // range.
        ASSERT_EQ(desc.parts.size(), c.parts.size());
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(desc.parts[i].loopCount, c.parts[i].first);
            EXPECT_EQ(desc.parts[i].folder, c.parts[i].second);
        }
    }
}

// The two logo layouts, byte for byte, against headers worked out by hand.
TEST(LogoBmp, HeadersAndRowsAsWorkedOutByHand)
{
    // RGB565, 3 by 2: rows of 6 pixel bytes padded to 8, stored bottom first.
    const std::uint16_t pixels565[2][4] = {{0xF800, 0x07E0, 0x001F, 0}, {0x1234, 0xABCD, 0xFFFF, 0}};
    // 3 pixels of 2 bytes make 6 bytes per row, padded to a stride of 8, the next multiple of 4.
    // The vertical density is left at 0, and the expected header shows 2834 written in its place.
    BmpRows rows;
    rows.width = 3;
    rows.height = 2;
    rows.bits = reinterpret_cast<const unsigned char *>(pixels565);
    rows.bytesPerLine = 8;
    rows.dotsPerMetreX = 3780;
    const std::vector<unsigned char> b565 = encodeRgb565Bmp(rows);
    // The file size is 86 = 70 + 2 * 8. The pixel offset 70 is 14 bytes of file header, 40 of info
    // header and 16 of masks. Compression 3 selects the bit-field masks that follow.
    const std::vector<unsigned char> expected565 = {
        'B', 'M', 86, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0,       // file header: 70 + 2 * 8
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 16, 0,     // info size, 3 by 2, 1 plane, 16 bits
        3, 0, 0, 0, 16, 0, 0, 0,                              // bit fields, 16 bytes of rows
        0xC4, 0x0E, 0, 0, 0x12, 0x0B, 0, 0,                   // 3780 given, 2834 for the missing 0
        0, 0, 0, 0, 0, 0, 0, 0,                               // colours
        0, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0, // masks
        0x34, 0x12, 0xCD, 0xAB, 0xFF, 0xFF, 0, 0,             // bottom row first
        0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0};
    EXPECT_EQ(b565, expected565);

    // RGB24, 3 by 2: 9 bytes of blue, green, red padded to 12.
    const std::uint32_t pixels32[2][3] = {{0xFF102030, 0xFF405060, 0xFF708090}, {0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203}};
    rows.bits = reinterpret_cast<const unsigned char *>(pixels32);
    rows.bytesPerLine = 12;
    rows.dotsPerMetreX = 0;
    const std::vector<unsigned char> b24 = encodeRgb24Bmp(rows);
    // 54 bytes of headers plus 2 rows of 9 bytes padded to 12 gives 78. The checked fields are
    // file size, pixel offset, 24 bits per pixel, compression 0, 24 bytes of rows, and 2834 for
    // the density given as 0.
    ASSERT_EQ(b24.size(), 54u + 2 * 12);
    EXPECT_EQ(getLe32(b24.data() + 2), 78u);
    EXPECT_EQ(getLe32(b24.data() + 10), 54u);
    EXPECT_EQ(getLe16(b24.data() + 28), 24u);
    EXPECT_EQ(getLe32(b24.data() + 30), 0u);
    EXPECT_EQ(getLe32(b24.data() + 34), 24u);
    EXPECT_EQ(getLe32(b24.data() + 38), 2834u);
    const std::vector<unsigned char> rowsExpected = {0xC0, 0xB0, 0xA0, 0xF0, 0xE0, 0xD0, 0x03, 0x02, 0x01, 0, 0, 0,
                                                     0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0};
    EXPECT_EQ(std::vector<unsigned char>(b24.begin() + 54, b24.end()), rowsExpected);

    // Rows that do not hold the pixels, or no pixels at all, give nothing.
    rows.bytesPerLine = 6; // not a multiple of 4 for RGB565, too short for 32-bit
    EXPECT_TRUE(encodeRgb565Bmp(rows).empty());
    EXPECT_TRUE(encodeRgb24Bmp(rows).empty());
    rows.width = 0;
    rows.bytesPerLine = 12;
    EXPECT_TRUE(encodeRgb24Bmp(rows).empty());

    // Only a 56-byte info header is turned into a 40-byte one.
    std::vector<unsigned char> v3(b24);
    // The info-header size at offset 14 is set to 56. Downgrading gives back exactly b24, so only
    // that field changes. A second call on the now 40-byte header returns false.
    putLe32(v3.data() + 14, 56);
    EXPECT_TRUE(downgradeBmpInfoHeader56(v3));
    EXPECT_EQ(v3, b24);
    EXPECT_FALSE(downgradeBmpInfoHeader56(v3));
    // 17 bytes end before the 4-byte size field at 14 is complete, so the file is refused.
    std::vector<unsigned char> shortFile(b24.begin(), b24.begin() + 17);
    EXPECT_FALSE(downgradeBmpInfoHeader56(shortFile));
}
