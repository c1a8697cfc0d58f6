// libFuzzer target for the logo image reader: each input is checked as a
// logo image held in memory, with and without the checksum comparisons (so
// the fuzzer reaches the directory behind them).

#include "outside/respack/logoimage.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    orvpkg::MemorySource source(data, size);
    checkLogoImage(source, true);
    checkLogoImage(source, false);
    return 0;
}
