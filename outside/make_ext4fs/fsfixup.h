#pragma once
// The second half of the image maker: after mke2fs has built the filesystem
// from the folder, libext2fs gives every entry its Android owner, group,
// mode, capabilities and SELinux label, takes the tree's own record files
// back out, and recreates the symbolic links of the link list.

#include "sparsewriter.h"

#include "imageformats/treemetadata.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FixupInput
{
    std::string mount;                             // "system", "data": prefix for the default rules
    std::map<std::string, FsConfigEntry> config;   // by path, "/" for the root
    std::vector<LinkListEntry> links;
};

struct FixupResult
{
    bool ok = false;
    std::string error;
    int warnings = 0;
    std::uint32_t blockSize = 0;
    std::uint64_t totalBlocks = 0;
    std::vector<BlockRun> usedBlocks;  // every block the filesystem marks in use
    std::uint64_t entries = 0;         // entries given attributes, links included
    std::uint64_t defaulted = 0;       // of which took the default rules
};

FixupResult fixupImage(const std::string &rawPath, const FixupInput &input,
                       const std::function<void(const std::string &)> &warn);
