// libFuzzer target: the boot animation's desc.txt parser on arbitrary text.
// Besides crashes it checks what the animation page relies on: an accepted
// text gives one or two parts with plain folder names, a usable frame rate
// and no negative count.

#include "imageformats/bootanimdesc.h"
#include "imageformats/safename.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BootAnimationDesc desc;
    const int parts = parseBootAnimationDesc(std::string_view(reinterpret_cast<const char *>(data), size), desc);
    if (parts == kDescMalformed || parts == kDescZeroFps)
        return 0;
    if (parts < 1 || parts > 2 || std::size_t(parts) != desc.parts.size())
        std::abort();
    if (desc.fps < 1 || desc.fps > kBootAnimationMaxFps)
        std::abort();
    for (const BootAnimationPart &part : desc.parts)
        if (part.loopCount < 0 || !isSafeEntryName(part.folder, NameOrigin::WindowsBorn))
            std::abort();
    return 0;
}
