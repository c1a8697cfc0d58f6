// Partition sizes as the user types them, and the options a pack is given.

#include "pipeline/packoptions.h"

#include <gtest/gtest.h>

// Gigabytes are multiplied by 1024 and truncated to whole MiB: 1.5 gives 1536, 0.05 gives 51.2 and
// so 51, and 0.0005 gives 0.512 and so 0, which counts as zero. 2097151 * 1024 still fits an int,
// but 2097152 reaches 2^31 and is TooLarge. "1e400" and "1,5" count as not a number, while nan and
// inf are NotFinite.
TEST(PackOptions, PartitionSizesInGigabytesBecomeWholeMegabytes)
{
    const struct
    {
        const char *text;
        SizeProblem problem;
        int megabytes;
    } cases[] = {
        {"1.5", SizeProblem::None, 1536},
        {"0.05", SizeProblem::None, 51}, // 51.2, truncated
        {" 2 ", SizeProblem::None, 2048},
        {"2097151", SizeProblem::None, 2097151 * 1024},
        {"2097152", SizeProblem::TooLarge, 0}, // 2^31 MiB
        {"1e400", SizeProblem::ZeroOrNotANumber, 0},
        {"0", SizeProblem::ZeroOrNotANumber, 0},
        {"0.0005", SizeProblem::ZeroOrNotANumber, 0}, // half a MiB
        {"", SizeProblem::ZeroOrNotANumber, 0},
        {"1,5", SizeProblem::ZeroOrNotANumber, 0},
        {"abc", SizeProblem::ZeroOrNotANumber, 0},
        {"-1", SizeProblem::Negative, 0},
        {"nan", SizeProblem::NotFinite, 0},
        {"inf", SizeProblem::NotFinite, 0},
        {"-inf", SizeProblem::NotFinite, 0},
    };
    for (const auto &c : cases) {
        // Starting from 0, the failure cases pass whether the function writes 0 or leaves the
        // output alone.
        int megabytes = 0;
        EXPECT_EQ(megabytesFromGigabytes(QString::fromLatin1(c.text), &megabytes), c.problem) << c.text;
        EXPECT_EQ(megabytes, c.megabytes) << c.text;
    }
}

// Depth and sizes are copied over, and a given data size turns data on while media stays off. An
// imported system patch sets the patch folder, and a default request leaves the folder empty.
TEST(PackOptions, AreMadeFromWhatTheFrontEndKnows)
{
    PackRequest request;
    request.depth = 0x2e4;
    request.systemSizeMb = 300;
    request.dataSizeMb = 2048;
    request.systemPatchImported = true;
    request.combinedDeviceTree = true;
    const PackOptions options = makePackOptions(request);
    EXPECT_EQ(options.depth, 0x2e4);
    EXPECT_EQ(options.systemSizeMb, 300);
    EXPECT_FALSE(options.mediaEnabled);
    EXPECT_TRUE(options.dataEnabled);
    EXPECT_EQ(options.dataSizeMb, 2048);
    EXPECT_FALSE(options.bootPartitionReplaced);
    EXPECT_EQ(options.patchFolder, QStringLiteral("./tmp/level2/patch"));
    EXPECT_TRUE(options.useCombinedDeviceTree);
    EXPECT_TRUE(makePackOptions({}).patchFolder.isEmpty());
}
