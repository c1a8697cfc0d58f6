/*
 * Checks names and relative paths from images before entries are created under a folder.
 */
#include "safename.h"

bool isSafeEntryName(std::string_view name, NameOrigin origin)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        if (c == '\0' || c == '/')
            return false;
        if (c == '\\' && origin == NameOrigin::WindowsBorn)
            return false;
    }
    return true;
}

bool isSafeRelativePath(std::string_view path, NameOrigin origin)
{
    // Repeated "./" prefixes are removed, so "././a" checks as "a".
    while (path.size() >= 2 && path.substr(0, 2) == "./")
        path.remove_prefix(2);
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    // An empty result, like "./" alone, or an absolute path is refused.
    if (path.empty() || path.front() == '/')
        return false;
    for (;;) {
        // Each component up to a slash is checked; "a//b" fails on its empty middle.
        const std::size_t slash = path.find('/');
        if (!isSafeEntryName(path.substr(0, slash), origin))
            return false;
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}
