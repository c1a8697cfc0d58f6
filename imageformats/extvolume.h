#pragma once
// Read-only access to one ext2/ext3/ext4 filesystem inside an image file: the
// superblock and group descriptors, inodes, the map from a file's logical
// blocks to the image (extent trees and classic block maps), directory
// entries, extended attributes and inline data.
//
// Everything read from the image is checked before it is used: superblock
// fields against each other and against the image size, descriptor and node
// sizes, every block number against the block count, every directory record
// against its block. A work budget proportional to the filesystem size bounds
// what any image, however crafted, can make the reader read or copy.

#include "imageformats/imageresult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SparseMap;

namespace ext {

inline constexpr std::uint32_t kRootInode = 2;

// Inode mode types.
inline constexpr std::uint16_t kTypeMask = 0xF000;
inline constexpr std::uint16_t kTypeDir = 0x4000;
inline constexpr std::uint16_t kTypeFile = 0x8000;
inline constexpr std::uint16_t kTypeLink = 0xA000;

// Inode flags.
inline constexpr std::uint32_t kFlagEncrypted = 0x800;
inline constexpr std::uint32_t kFlagExtents = 0x80000;
inline constexpr std::uint32_t kFlagInlineData = 0x10000000;

// Extended attribute name indexes.
inline constexpr int kXattrUser = 1;
inline constexpr int kXattrSecurity = 6;
inline constexpr int kXattrSystem = 7;

struct Inode
{
    std::uint32_t number = 0;
    std::uint16_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t size = 0;
    std::uint16_t linksCount = 0;
    std::uint64_t blocks512 = 0;    // i_blocks: 512-byte units allocated, attribute block included
    std::uint32_t flags = 0;
    std::uint64_t fileAcl = 0;      // block of the extended attributes, 0 for none
    unsigned char block[60] = {};   // block map, extent root, short link target or inline data
    std::vector<unsigned char> extra; // the bytes after the first 128 (in-inode attributes)

    std::uint16_t type() const { return mode & kTypeMask; }
    bool isDir() const { return type() == kTypeDir; }
    bool isFile() const { return type() == kTypeFile; }
    bool isLink() const { return type() == kTypeLink; }
};

// A run of a file's blocks: count logical blocks from `logical`, stored from
// `physical` on (image blocks), or not stored at all when `uninitialised`
// (they read as zeros).
struct Run
{
    std::uint64_t logical = 0;
    std::uint64_t physical = 0;
    std::uint64_t count = 0;
    bool uninitialised = false;
};

struct DirEntry
{
    std::uint32_t inode = 0;
    std::uint8_t fileType = 0;
    std::string name; // raw bytes, not checked here
};

// Results are the format layer's (imageresult.h): IMG_OK; IMG_E_READ, the
// image could not be read where the filesystem points; IMG_E_FORMAT, a
// structure is damaged or uses a feature the reader cannot follow (the text
// says which); IMG_E_DAMAGED, the image asks for more work than its size
// allows.
using Status = int;

class Volume
{
public:
    // imageFd stays owned by the caller; firstSector counts 512-byte sectors.
    Volume(int imageFd, std::uint64_t firstSector, std::uint64_t imageSize);
    // Reads the image through the chunk map of a sparse image (imageSize
    // then is the raw length it describes); the map must outlive the volume.
    void readThrough(const SparseMap *map) { sparse = map; }

    // Reads and checks the superblock and the group descriptors. On failure
    // error() says what is wrong. The lines of the extraction log are
    // produced by the caller from the values below.
    bool mount();
    bool badMagic() const { return magicBad; }

    std::uint32_t blockSize() const { return bs; }
    std::uint32_t inodesPerGroup() const { return ipg; }
    std::uint32_t inodeSize() const { return isz; }
    std::uint64_t blocksCount() const { return blocks; }
    std::uint32_t groupCount() const { return groups; }
    std::uint32_t incompatFeatures() const { return incompat; }
    std::uint64_t offset() const { return base; }
    const std::string &error() const { return err; }

    // Reads inode n; false (error() set) when n is out of range or unreadable.
    bool readInode(std::uint32_t n, Inode &inode);

    // Calls visit with the stored runs of the inode's first blockLimit
    // logical blocks, in ascending logical order where the image keeps them
    // so; adjacent runs are joined. Holes are simply not visited. visit
    // returns false to stop early (then Ok is returned).
    Status forEachRun(const Inode &inode, std::uint64_t blockLimit, const std::function<bool(const Run &)> &visit);

    // The file's bytes for inline data (i_block followed by the system.data
    // attribute), at most size bytes.
    Status inlineData(const Inode &inode, std::vector<unsigned char> &out);

    // Extended attributes of an inode: (name index, name, value) each.
    Status forEachXattr(const Inode &inode,
                        const std::function<void(int index, const std::string &name, const std::string &value)> &visit);

    // The SELinux label and capabilities an inode's security attributes
    // hold (empty and 0 when it has none).
    Status securityAttributes(const Inode &inode, std::string &label, std::uint64_t &capabilities);

    // The target of a symbolic link: kept in the inode when short, else in
    // its first data block (or inline data). False with err set.
    bool linkTarget(const Inode &link, std::string &target);

    // Reads count blocks from block b on into out (count * blockSize bytes).
    bool readBlocks(std::uint64_t b, std::uint32_t count, unsigned char *out);

    // Copies length bytes from block b on to outFd at outOffset, a new
    // file (a rangecopy::copyRange result, error set on failure). Zeros of
    // a sparse image stay holes: writtenEnd, when given, is set to the end of
    // the last bytes written.
    int copyBlocks(std::uint64_t b, std::uint64_t outOffset, std::uint64_t length, int outFd, std::string *error,
                   std::uint64_t *writtenEnd = nullptr);

    // Charges n blocks of work; false once the budget is spent.
    bool charge(std::uint64_t n);

    // The largest file size the inode's mapping can address.
    std::uint64_t maxFileSize(const Inode &inode) const;

    std::string err;

private:
    Status walkExtents(const unsigned char *node, std::size_t nodeSize, int expectedDepth, std::uint64_t blockLimit,
                       const std::function<bool(const Run &)> &emit, bool &stop);
    Status walkIndirect(std::uint64_t block, int level, std::uint64_t logical, std::uint64_t blockLimit,
                        const std::function<bool(const Run &)> &emit, bool &stop);
    bool descriptorBlock(std::uint32_t metaGroup, std::uint64_t &block) const;
    bool groupHasSuper(std::uint32_t group) const;

    bool readAt(std::uint64_t offset, void *buffer, std::size_t length);

    int fd;
    const SparseMap *sparse = nullptr;
    std::uint64_t base;      // byte offset of the filesystem in the image
    std::uint64_t imageSize; // bytes of the image after base
    bool magicBad = false;
    std::uint32_t bs = 0;
    std::uint32_t ipg = 0;
    std::uint32_t isz = 128;
    std::uint32_t bpg = 0;
    std::uint32_t firstDataBlock = 0;
    std::uint64_t blocks = 0;
    std::uint32_t groups = 0;
    std::uint32_t inodesCount = 0;
    std::uint32_t incompat = 0;
    std::uint32_t rocompat = 0;
    std::uint32_t compat = 0;
    std::uint32_t descSize = 32;
    std::uint32_t firstMetaBg = 0;
    std::uint32_t backupGroups[2] = {0, 0};
    std::vector<std::uint64_t> inodeTables; // first block of each group's inode table
    std::uint64_t budget = 0;

    // A window of the inode table, read in one go.
    std::vector<unsigned char> itableWindow;
    std::uint64_t itableWindowStart = ~std::uint64_t(0); // byte offset in the image
};

// Directory listing: walks a directory's blocks (or inline data) and returns
// its records one by one. Records of inode 0 are skipped; "." and ".." are
// returned like any other (the caller decides). A record whose length is 0,
// below 8, not a multiple of 4, past the block end, or too short for its name
// ends the listing, with error() saying so.
class DirCursor
{
public:
    DirCursor(Volume &volume, const Inode &dir);
    // false at the end of the listing or on damage (then error() is set).
    bool next(DirEntry &entry);
    const std::string &error() const { return err; }
    Status status() const { return st; }

private:
    bool loadNext();

    Volume &vol;
    Inode dir;
    std::vector<Run> runs;
    std::size_t runIndex = 0;
    std::uint64_t inRun = 0;
    std::vector<unsigned char> buffer;
    std::size_t offset = 0;
    std::size_t length = 0; // valid bytes in buffer
    bool started = false;
    bool inlineDir = false;
    std::string err;
    Status st = IMG_OK;
};

} // namespace ext
