#pragma once
// The one rule for names that come from an image, an archive, a package or a
// FAT tree: whether an entry may be created under a folder.
//
// A single name (one path component) is safe when it is not empty, not "."
// or "..", and holds no NUL and no "/". Formats born on Windows (packages,
// FAT trees, zip archives made there) also treat "\\" as a separator, so for
// them a backslash is refused as well.
//
// A relative path is safe when it is not absolute and every component between
// its "/" separators is a safe name. A leading "./" and a trailing "/" are
// the archivers' habit and are tolerated; empty components ("a//b") are not.

#include <string_view>

enum class NameOrigin {
    Posix,       // ext images, ramdisks, tar and cpio archives
    WindowsBorn, // packages, logo images, FAT trees, zip archives
};

bool isSafeEntryName(std::string_view name, NameOrigin origin = NameOrigin::Posix);
bool isSafeRelativePath(std::string_view path, NameOrigin origin = NameOrigin::Posix);
