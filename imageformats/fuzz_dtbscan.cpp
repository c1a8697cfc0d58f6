// libFuzzer target: the identifier scan of device-tree sources on arbitrary
// text. Besides crashes it checks what the combiner relies on: identifiers
// only come from a text that holds the tag, and no part holds a double quote,
// a "_" or a NUL (parts are space-padded).

#include "imageformats/dtbcombine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!f)
        return 0;
    const std::vector<DtbIdentifier> ids = dtb_scan_ids(f);
    std::fclose(f);
    if (!ids.empty() && !memmem(data, size, kDtbIdTag, std::strlen(kDtbIdTag)))
        std::abort();
    for (const DtbIdentifier &id : ids) {
        for (const char *part : id.part) {
            for (unsigned i = 0; i < kDtbIdPartSize; ++i) {
                if (part[i] == '"' || part[i] == '_' || part[i] == '\0')
                    std::abort();
            }
        }
    }
    return 0;
}
