// Depths written as text, as the command-line companion takes them.

#include "pipeline/depth.h"

#include <gtest/gtest.h>

TEST(DepthFromText, NumbersNamesAndMistakes)
{
    const struct
    {
        const char *text;
        int depth;
    } cases[] = {
        {"all", 0x7ff},
        {"0x24", 0x24},
        {"36", 36},
        {"010", 10}, // decimal, not octal
        {"0X61F", 0x61f},
        {"media", 0x24}, // the partition table comes with the media partition
        {"data", 0x44},
        {"default", 0x600}, // the system apks live in the system partition
        {"logo, kernel", 0x180},
        {"DTD,ddr,partition,key,replace", 0x1f},
        {"all,media", 0x7ff},
        {"0", 0},
        {"", -1},
        {"0x800", -1}, // no such area
        {"-1", -1},
        {"media,", -1},
        {"medias", -1},
        {"12abc", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(depthFromText(QString::fromLatin1(c.text)), c.depth) << c.text;
}
