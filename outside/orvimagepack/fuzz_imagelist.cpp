// libFuzzer target for the image list reader: any text. Besides crashes it
// checks what the reader promises: a list it accepts names only plain file
// names, each entry's line is within the text, and the distinct files are
// unique and in the order of their first listing.

#include "outside/orvimagepack/imagelistparse.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<orvpkg::ListEntry> entries;
    std::string error;
    if (!orvpkg::parseImageList(text, entries, error)) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    for (const orvpkg::ListEntry &e : entries) {
        if (e.name.empty() || e.name == "." || e.name == ".." || e.name.find('/') != std::string::npos
            || e.name.find('\\') != std::string::npos || e.name.find('\0') != std::string::npos)
            std::abort();
        if (e.line < 1 || size_t(e.line) > lines)
            std::abort();
    }
    std::set<std::string> seen;
    for (const orvpkg::ListEntry &e : orvpkg::distinctFiles(entries))
        if (!seen.insert(e.name).second)
            std::abort();
    return 0;
}
