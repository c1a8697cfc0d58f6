// libFuzzer target for the partition table reader and the settings block it
// follows: the input is the bootloader image. Besides crashes it checks that
// a table read whole holds at most 16 entries and a refused one none.

#include "bootloader/ascsetting.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string imagePath()
{
    static const std::string path = "/tmp/fuzz_partitiontable." + std::to_string(::getpid()) + ".img";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::FILE *f = std::fopen(imagePath().c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    const PartitionTable table = read_partition_table(imagePath());
    if (table.ok() ? table.entries.size() > 16 : !table.entries.empty())
        std::abort();
    if (!table.ok() && table.message.empty())
        std::abort(); // a refusal always says why
    for (const PartitionEntry &e : table.entries)
        (void)table.find(partition_name(e));
    return 0;
}
