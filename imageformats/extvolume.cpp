/*
 * Gives read-only access to one ext2/3/4 filesystem inside an image, reached either directly
 * through a file descriptor or through a sparse-image map. mount() must succeed before anything
 * else is called: it checks the superblock and records where each group's inode table starts, and
 * every later call depends on the geometry it stores. readInode() looks inodes up in those tables
 * and keeps a 64 KiB window of the table so that neighbouring inodes are served from memory.
 * forEachRun() turns an extent tree or a classic block map into merged runs, which both
 * linkTarget() and DirCursor consume. Metadata block reads in the walkers, attribute, link and
 * directory code draw on a shared work budget that charge() spends.
 */
#include "imageformats/extvolume.h"

#include "imageformats/byteorder.h"
#include "imageformats/rangecopy.h"
#include "imageformats/sparseimage.h"
#include "imageformats/treemetadata.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ext {

namespace {

constexpr std::uint16_t kSuperMagic = 0xEF53;
constexpr std::uint16_t kExtentMagic = 0xF30A;
constexpr std::uint32_t kXattrMagic = 0xEA020000;
// Depth ceiling for extent nodes; walkExtents rejects deeper nodes, which bounds its recursion.
constexpr int kMaxExtentDepth = 5;

// Feature bits the reader looks at.
constexpr std::uint32_t kCompatSparseSuper2 = 0x200;
constexpr std::uint32_t kIncompatFiletype = 0x2;
constexpr std::uint32_t kIncompatMetaBg = 0x10;
constexpr std::uint32_t kIncompat64Bit = 0x80;
constexpr std::uint32_t kRoCompatSparseSuper = 0x1;

// Size of the inode-table slice that readInode caches; it must be a power of two because it is
// used as an alignment mask.
constexpr std::size_t kItableWindow = 64 * 1024;
// Directories with more blocks than this are refused rather than listed.
constexpr std::size_t kMaxDirRuns = 1u << 20;

// Divides out base for as long as it divides n, so n is a power only if 1 remains. For 25 with
// base 5: 25 becomes 5, then 1, giving true. For 15: 15 becomes 3, and 3 is not 1, giving false. 1
// itself counts as a power.
bool isPowerOf(std::uint32_t n, std::uint32_t base)
{
    if (n == 0)
        return false;
    while (n % base == 0)
        n /= base;
    return n == 1;
}

// Clearing the lowest set bit leaves zero only for values with a single bit set, for example 64 &
// 63 == 0. Zero is excluded explicitly.
bool isPowerOfTwo(std::uint64_t n) { return n && !(n & (n - 1)); }

} // namespace

// When the partition starts past the image end, imageSize becomes 0 rather than wrapping, so the
// size checks in mount fail.
Volume::Volume(int imageFd, std::uint64_t firstSector, std::uint64_t size)
    : fd(imageFd)
    , base(firstSector * 512)
    , imageSize(size > firstSector * 512 ? size - firstSector * 512 : 0)
{
}

bool Volume::readBlocks(std::uint64_t b, std::uint32_t count, unsigned char *out)
{
    // Written as count > blocks - b so that b + count cannot overflow. Before mount, blocks is 0,
    // so every read is refused.
    if (b >= blocks || count > blocks - b)
        return false;
    return readAt(base + b * bs, out, std::size_t(count) * bs);
}

bool Volume::readAt(std::uint64_t offset, void *buffer, std::size_t length)
{
    // Reads go through the sparse map once readThrough has set one, and straight from fd
    // otherwise.
    return sparse ? sparse->read(offset, buffer, length) : rangecopy::readExact(fd, offset, buffer, length);
}

int Volume::copyBlocks(std::uint64_t b, std::uint64_t outOffset, std::uint64_t length, int outFd, std::string *error,
                       std::uint64_t *writtenEnd)
{
    // The sparse path reports writtenEnd itself, because runs of zeros may be left as holes.
    if (sparse)
        return sparse->copy(base + b * bs, outFd, outOffset, length, error, writtenEnd);
    const int r = rangecopy::copyRange(fd, base + b * bs, outFd, outOffset, length, error);
    if (writtenEnd)
        *writtenEnd = r == IMG_OK ? outOffset + length : outOffset;
    return r;
}

// An overdraft zeroes the budget, so every later charge of one block or more also fails.
bool Volume::charge(std::uint64_t n)
{
    if (n > budget) {
        budget = 0;
        return false;
    }
    budget -= n;
    return true;
}

// Decides whether a group holds a superblock copy. sparse_super2 allows only the two groups named
// in the superblock. Without sparse_super every group has one. Otherwise only groups 0 and 1 and
// odd powers of 3, 5 or 7 do. For example, 9 (3²) has a copy and 15 does not.
bool Volume::groupHasSuper(std::uint32_t group) const
{
    if (group == 0)
        return true;
    if (compat & kCompatSparseSuper2)
        return group == backupGroups[0] || group == backupGroups[1];
    if (group <= 1 || !(rocompat & kRoCompatSparseSuper))
        return true;
    // Powers of 3, 5 and 7 are odd, so even groups are rejected early.
    if (!(group & 1))
        return false;
    return isPowerOf(group, 3) || isPowerOf(group, 5) || isPowerOf(group, 7);
}

bool Volume::descriptorBlock(std::uint32_t index, std::uint64_t &block) const
{
    // The descriptors follow the block that holds the superblock: block 1
    // with 1 KiB blocks, block 0 otherwise. The first data block says the
    // same except with clusters of several blocks, where it is 0 whatever the
    // block size.
    const std::uint64_t superBlock = bs == 1024 ? 1 : 0;
    // Without meta_bg, or for descriptor blocks before firstMetaBg, the descriptors are
    // contiguous. With 4 KiB blocks, index 2 lies in block 3.
    if (!(incompat & kIncompatMetaBg) || index < firstMetaBg) {
        block = superBlock + 1 + index;
        return true;
    }
    // With meta_bg, each group of descriptors lives in the first block group
    // it describes, after that group's superblock copy if it has one.
    const std::uint64_t group = std::uint64_t(index) * (bs / descSize);
    if (group >= groups)
        return false;
    // The max keeps the result from landing on or before the superblock's block when
    // firstDataBlock is 0 with 1 KiB blocks. For example, with bpg 32768 and group 192, which is
    // even and so has no copy, the descriptor block is 6291456.
    block = std::max<std::uint64_t>(firstDataBlock + group * bpg, superBlock)
            + (groupHasSuper(std::uint32_t(group)) ? 1 : 0);
    return true;
}

bool Volume::mount()
{
    unsigned char sb[1024];
    // The superblock always sits 1024 bytes into the filesystem, whatever the block size. magicBad
    // is set only here and for a wrong magic, which lets the caller tell an image that is not ext
    // from a damaged one.
    if (!readAt(base + 1024, sb, sizeof sb)) {
        err = "the superblock cannot be read";
        magicBad = true;
        return false;
    }
    if (getLe16(sb + 56) != kSuperMagic) {
        err = "bad superblock magic";
        magicBad = true;
        return false;
    }
    // Only the little-endian superblock fields used later are picked out, each from its fixed
    // offset.
    inodesCount = getLe32(sb + 0);
    firstDataBlock = getLe32(sb + 20);
    const std::uint32_t logBlockSize = getLe32(sb + 24);
    bpg = getLe32(sb + 32);
    ipg = getLe32(sb + 40);
    const std::uint32_t revision = getLe32(sb + 76);
    compat = getLe32(sb + 92);
    incompat = getLe32(sb + 96);
    rocompat = getLe32(sb + 100);
    firstMetaBg = getLe32(sb + 260);
    backupGroups[0] = getLe32(sb + 0x24C);
    backupGroups[1] = getLe32(sb + 0x250);

    // 1024 << 6 is 64 KiB, the largest block size accepted; the limit also keeps the shift in
    // range.
    if (logBlockSize > 6) {
        err = "block size field " + std::to_string(logBlockSize) + " is out of range";
        return false;
    }
    bs = 1024u << logBlockSize;
    // Revision 0 has fixed 128-byte inodes; later revisions store the inode size.
    isz = revision == 0 ? 128 : getLe16(sb + 88);
    // The low 32 bits of the block count. The 64bit feature supplies the high half.
    blocks = getLe32(sb + 4);
    descSize = 32;
    if (incompat & kIncompat64Bit) {
        blocks |= std::uint64_t(getLe32(sb + 0x150)) << 32;
        descSize = getLe16(sb + 0xFE);
        // A power of two between 64 and 1024 divides any block size of at least 1024, so perBlock
        // is whole and at least 1.
        if (descSize < 64 || descSize > 1024 || !isPowerOfTwo(descSize)) {
            err = "group descriptor size " + std::to_string(descSize) + " is not valid for a 64bit filesystem";
            return false;
        }
    }
    // At least 128 bytes keeps readInode's fixed-offset reads, which run up to byte 124, and the
    // start of extra at 128 inside the inode. isz ≤ bs keeps an inode within one block.
    if (isz < 128 || !isPowerOfTwo(isz) || isz > bs) {
        err = "inode size " + std::to_string(isz) + " is not valid";
        return false;
    }
    // Zero values would divide by zero later. ipg is capped at one inode bitmap block, which is 8
    // bits per byte.
    if (bpg == 0 || ipg == 0 || ipg > 8 * bs) {
        err = "blocks per group " + std::to_string(bpg) + " or inodes per group " + std::to_string(ipg)
              + " is not valid";
        return false;
    }
    // firstDataBlock is 0 or 1, and blocks must exceed it so that there is at least one group.
    if (firstDataBlock > 1 || blocks <= firstDataBlock) {
        err = "block count " + std::to_string(blocks) + " or first data block " + std::to_string(firstDataBlock)
              + " is not valid";
        return false;
    }
    // Ceiling division counts the last partial group. For example, 100000 blocks with bpg 32768
    // gives (100000 + 32767) / 32768 = 4 groups.
    const std::uint64_t groupCount = (blocks - firstDataBlock + bpg - 1) / bpg;
    // The descriptors of every group must fit in the image before we
    // allocate room for them.
    if (groupCount > 0xFFFFFFFFull || groupCount * descSize > imageSize) {
        err = std::to_string(groupCount) + " block groups do not fit in an image of " + std::to_string(imageSize)
              + " bytes";
        return false;
    }
    groups = std::uint32_t(groupCount);
    // firstMetaBg counts descriptor blocks, so it may not exceed the blocks that all descriptors
    // fill. For example, 4 groups × 32 bytes fit in one 1 KiB block, so at most 1 is allowed.
    if ((incompat & kIncompatMetaBg) && firstMetaBg > (groupCount * descSize + bs - 1) / bs) {
        err = "first meta block group " + std::to_string(firstMetaBg) + " is out of range";
        return false;
    }

    // Data copied plus metadata read can never exceed twice the blocks the
    // image really holds; a little more covers the inode tables.
    budget = 2 * std::min<std::uint64_t>(blocks, imageSize / bs + 1) + 4096;

    // An entry left at 0 marks a table that readInode refuses.
    inodeTables.assign(groups, 0);
    std::vector<unsigned char> block(bs);
    const std::uint32_t perBlock = bs / descSize;
    // Blocks one group's inode table spans, rounded up. For example, 8192 inodes × 256 bytes /
    // 4096 gives 512 blocks.
    const std::uint64_t tableBlocks = (std::uint64_t(ipg) * isz + bs - 1) / bs;
    // Iterates over descriptor blocks while the first group each one describes still exists. The
    // product is computed in 64 bits so it cannot wrap.
    for (std::uint32_t d = 0; std::uint64_t(d) * perBlock < groups; ++d) {
        std::uint64_t where = 0;
        if (!descriptorBlock(d, where) || !readBlocks(where, 1, block.data())) {
            err = "group descriptor block " + std::to_string(d) + " cannot be read";
            return false;
        }
        // Stops at groups so that the unused slots of the last descriptor block are ignored.
        for (std::uint32_t i = 0; i < perBlock && std::uint64_t(d) * perBlock + i < groups; ++i) {
            const unsigned char *desc = block.data() + std::size_t(i) * descSize;
            // The low half is at offset 8; 64-byte descriptors carry the high half at 0x28.
            std::uint64_t table = getLe32(desc + 8);
            if (descSize >= 64)
                table |= std::uint64_t(getLe32(desc + 0x28)) << 32;
            // A table outside the filesystem is left as 0: its inodes cannot be read.
            if (table != 0 && table < blocks && tableBlocks <= blocks - table)
                inodeTables[std::size_t(d) * perBlock + i] = table;
        }
    }
    return true;
}

bool Volume::readInode(std::uint32_t n, Inode &inode)
{
    // Inode numbers start at 1. An inodesCount of 0 skips the upper check, leaving only the group
    // bound.
    if (n == 0 || (n - 1) / ipg >= groups || (inodesCount != 0 && n > inodesCount)) {
        err = "inode number " + std::to_string(n) + " is out of range";
        return false;
    }
    // For example, with ipg 8192 and isz 256, inode 8195 is in group 1 at byte 512 of its table.
    const std::uint32_t group = (n - 1) / ipg;
    const std::uint64_t table = inodeTables[group];
    if (table == 0) {
        err = "the inode table of group " + std::to_string(group) + " lies outside the filesystem";
        return false;
    }
    const std::uint64_t tableStart = base + table * bs;
    const std::uint64_t tableBytes = std::uint64_t(ipg) * isz;
    const std::uint64_t rel = std::uint64_t((n - 1) % ipg) * isz;
    // Aligns down to a window boundary. For example, rel 70000 gives windowRel 65536.
    const std::uint64_t windowRel = rel & ~std::uint64_t(kItableWindow - 1);
    const unsigned char *raw = nullptr;
    // Reuses the cached window only when the whole inode lies inside it; a start of all ones means
    // the cache is empty.
    if (itableWindowStart != ~std::uint64_t(0) && tableStart + rel >= itableWindowStart
        && tableStart + rel + isz <= itableWindowStart + itableWindow.size()) {
        raw = itableWindow.data() + (tableStart + rel - itableWindowStart);
    } else {
        // Clipped at the end of this group's table; the result is positive because rel <
        // tableBytes.
        const std::size_t length = std::size_t(std::min<std::uint64_t>(kItableWindow, tableBytes - windowRel));
        itableWindow.resize(length);
        if (readAt(tableStart + windowRel, itableWindow.data(), length)) {
            // Recording the start lets later inodes in this window be served without reading.
            itableWindowStart = tableStart + windowRel;
            raw = itableWindow.data() + (rel - windowRel);
        } else {
            // The image may end inside the window: read just this inode.
            itableWindowStart = ~std::uint64_t(0);
            itableWindow.resize(isz);
            if (!readAt(tableStart + rel, itableWindow.data(), isz)) {
                err = "inode " + std::to_string(n) + " cannot be read";
                return false;
            }
            raw = itableWindow.data();
        }
    }
    // Clears every field first, so that values from a previous inode cannot survive.
    inode = Inode();
    inode.number = n;
    inode.mode = getLe16(raw + 0);
    // uid, gid, size, blocks512 and fileAcl each join a low half with a high half kept further
    // into the inode.
    inode.uid = getLe16(raw + 2) | (std::uint32_t(getLe16(raw + 120)) << 16);
    inode.size = getLe32(raw + 4) | (std::uint64_t(getLe32(raw + 108)) << 32);
    inode.gid = getLe16(raw + 24) | (std::uint32_t(getLe16(raw + 122)) << 16);
    inode.linksCount = getLe16(raw + 26);
    inode.blocks512 = getLe32(raw + 28) | (std::uint64_t(getLe16(raw + 116)) << 32);
    inode.flags = getLe32(raw + 32);
    std::memcpy(inode.block, raw + 40, sizeof inode.block);
    inode.fileAcl = getLe32(raw + 104) | (std::uint64_t(getLe16(raw + 118)) << 32);
    // Empty when isz is 128; otherwise holds the in-inode attribute area that forEachXattr parses.
    inode.extra.assign(raw + 128, raw + isz);
    return true;
}

std::uint64_t Volume::maxFileSize(const Inode &inode) const
{
    // Extents address 32-bit logical block numbers.
    if (inode.flags & kFlagExtents)
        return (std::uint64_t(1) << 32) * bs;
    const std::uint64_t p = bs / 4;
    // 12 direct blocks, plus p, p² and p³ through the indirect levels. For example, with 1 KiB
    // blocks p is 256, giving 16843020 blocks, or 17247252480 bytes.
    return (12 + p + p * p + p * p * p) * bs;
}

Status Volume::forEachRun(const Inode &inode, std::uint64_t blockLimit, const std::function<bool(const Run &)> &visit)
{
    // Inline data has no blocks, so nothing is visited.
    if (inode.flags & kFlagInlineData)
        return IMG_OK;
    // Adjacent pieces are joined so the caller copies in as few calls as possible.
    Run pending;
    bool stop = false;
    // Hands the pending run to visit and clears it. A false answer from visit sets stop, which the
    // callers use to return OK rather than an error.
    auto flush = [&]() -> bool {
        if (pending.count == 0)
            return true;
        const Run r = pending;
        pending = Run();
        if (!visit(r)) {
            stop = true;
            return false;
        }
        return true;
    };
    // Drops pieces at or past blockLimit and clips the rest to it. A false return with stop unset
    // means err has been set for a damaged block number.
    std::function<bool(const Run &)> emit = [&](const Run &piece) -> bool {
        if (piece.logical >= blockLimit || piece.count == 0)
            return true;
        Run r = piece;
        r.count = std::min<std::uint64_t>(r.count, blockLimit - r.logical);
        if (!r.uninitialised && (r.physical >= blocks || r.count > blocks - r.physical)) {
            err = "block " + std::to_string(r.physical) + " of inode " + std::to_string(inode.number)
                  + " lies outside the filesystem";
            return false;
        }
        // Merges only runs that are logically adjacent with the same state and, when stored,
        // physically adjacent. For example, pending {10, 500, 2} plus {12, 502, 3} becomes {10,
        // 500, 5}, while {12, 600, 1} flushes the pending run.
        if (pending.count && pending.uninitialised == r.uninitialised && pending.logical + pending.count == r.logical
            && (r.uninitialised || pending.physical + pending.count == r.physical)) {
            pending.count += r.count;
            return true;
        }
        if (!flush())
            return false;
        pending = r;
        return true;
    };

    Status st = IMG_OK;
    if (inode.flags & kFlagExtents) {
        // The root node is the 60-byte i_block; -1 accepts whatever depth the root declares.
        st = walkExtents(inode.block, sizeof inode.block, -1, blockLimit, emit, stop);
    } else {
        // Classic map: 12 direct blocks, then single, double and triple indirect.
        const std::uint64_t p = bs / 4;
        for (std::uint32_t i = 0; i < 12 && st == IMG_OK && !stop; ++i) {
            const std::uint32_t b = getLe32(inode.block + 4 * i);
            // A zero pointer is a hole. A direct block's logical number is its slot.
            if (b != 0 && !emit(Run{i, b, 1, false}))
                st = stop ? IMG_OK : IMG_E_FORMAT;
        }
        std::uint64_t start = 12;
        std::uint64_t span = p;
        // The single, double and triple levels start at logical 12 and span p, p² and p³ blocks.
        // With p 1024, the double level starts at 1036. Levels that start past blockLimit are not
        // read.
        for (int level = 1; level <= 3 && st == IMG_OK && !stop && start < blockLimit; ++level) {
            const std::uint32_t b = getLe32(inode.block + 4 * (11 + level));
            if (b != 0)
                st = walkIndirect(b, level, start, blockLimit, emit, stop);
            start += span;
            span *= p;
        }
    }
    // Emits the run still pending after the walk.
    if (st == IMG_OK && !stop && !flush())
        st = stop ? IMG_OK : IMG_E_FORMAT;
    return st;
}

Status Volume::walkExtents(const unsigned char *node, std::size_t nodeSize, int expectedDepth,
                           std::uint64_t blockLimit, const std::function<bool(const Run &)> &emit, bool &stop)
{
    // Each node has a 12-byte header (magic, entries, capacity, depth) followed by 12-byte
    // entries.
    if (getLe16(node) != kExtentMagic) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", unsigned(getLe16(node)));
        err = std::string("Invalid magic in Extent Header: ") + hex;
        return IMG_E_FORMAT;
    }
    const std::uint16_t entries = getLe16(node + 2);
    const std::uint16_t capacity = getLe16(node + 4);
    const std::uint16_t depth = getLe16(node + 6);
    // The capacity must fit nodeSize, so all entries stay in the buffer; a 60-byte root allows at
    // most 4. Requiring exactly the parent's depth minus one stops a node that points back up the
    // tree.
    if (entries > capacity || 12 + std::size_t(capacity) * 12 > nodeSize || depth > kMaxExtentDepth
        || (expectedDepth >= 0 && depth != expectedDepth)) {
        err = "damaged extent node (entries " + std::to_string(entries) + ", capacity " + std::to_string(capacity)
              + ", depth " + std::to_string(depth) + ")";
        return IMG_E_FORMAT;
    }
    const unsigned char *e = node + 12;
    if (depth == 0) {
        for (std::uint16_t i = 0; i < entries && !stop; ++i, e += 12) {
            Run r;
            r.logical = getLe32(e);
            std::uint32_t length = getLe16(e + 4);
            // Lengths above 32768 mark extents allocated but never written.
            if (length > 32768) {
                // For example, a length of 32770 becomes 2 uninitialised blocks; 32768 itself
                // stays initialised.
                length -= 32768;
                r.uninitialised = true;
            }
            r.count = length;
            // The high 16 bits are at +6 and the low 32 at +8.
            r.physical = (std::uint64_t(getLe16(e + 6)) << 32) | getLe32(e + 8);
            if (!emit(r))
                return stop ? IMG_OK : IMG_E_FORMAT;
        }
        return IMG_OK;
    }
    // One child buffer per level, reused for each sibling after its subtree is finished.
    std::vector<unsigned char> child(bs);
    for (std::uint16_t i = 0; i < entries && !stop; ++i, e += 12) {
        // Assumes index entries ascend by first logical block, so once one reaches the limit the
        // rest are skipped.
        if (getLe32(e) >= blockLimit)
            break;
        const std::uint64_t b = getLe32(e + 4) | (std::uint64_t(getLe16(e + 8)) << 32);
        // Each node read costs one block of budget.
        if (!charge(1)) {
            err = "the image asks for more reading than its size allows";
            return IMG_E_DAMAGED;
        }
        if (!readBlocks(b, 1, child.data())) {
            err = "extent node block " + std::to_string(b) + " cannot be read";
            return IMG_E_READ;
        }
        const Status st = walkExtents(child.data(), bs, depth - 1, blockLimit, emit, stop);
        if (st != IMG_OK)
            return st;
    }
    return IMG_OK;
}

// Each pointer at this level covers p^(level-1) logical blocks; for example, level 2 with 1 KiB
// blocks covers 256.
Status Volume::walkIndirect(std::uint64_t block, int level, std::uint64_t logical, std::uint64_t blockLimit,
                            const std::function<bool(const Run &)> &emit, bool &stop)
{
    if (!charge(1)) {
        err = "the image asks for more reading than its size allows";
        return IMG_E_DAMAGED;
    }
    std::vector<unsigned char> pointers(bs);
    if (!readBlocks(block, 1, pointers.data())) {
        err = "indirect block " + std::to_string(block) + " cannot be read";
        // A block number outside the filesystem is reported as damage, and any other failure as a
        // read error.
        return block >= blocks ? IMG_E_FORMAT : IMG_E_READ;
    }
    const std::uint64_t p = bs / 4;
    std::uint64_t span = 1;
    for (int i = 1; i < level; ++i)
        span *= p;
    for (std::uint64_t i = 0; i < p && !stop; ++i) {
        const std::uint64_t at = logical + i * span;
        if (at >= blockLimit)
            break;
        const std::uint32_t b = getLe32(pointers.data() + 4 * i);
        // A zero pointer is a hole covering span logical blocks.
        if (b == 0)
            continue;
        if (level == 1) {
            if (!emit(Run{at, b, 1, false}))
                return stop ? IMG_OK : IMG_E_FORMAT;
        } else {
            const Status st = walkIndirect(b, level - 1, at, blockLimit, emit, stop);
            if (st != IMG_OK)
                return st;
        }
    }
    return IMG_OK;
}

Status Volume::forEachXattr(const Inode &inode,
                            const std::function<void(int, const std::string &, const std::string &)> &visit)
{
    // Entries: name length, name index, value offset (u16), value inode
    // (u32), value size (u32), hash (u32), then the name; 4-byte aligned.
    auto parse = [&](const unsigned char *region, std::size_t length, std::size_t first,
                     std::size_t valueBase) -> Status {
        // Entries end at four zero bytes or when fewer than 16 bytes remain. Value offsets count
        // from valueBase.
        std::size_t off = first;
        while (off + 16 <= length) {
            if (getLe32(region + off) == 0)
                break;
            const std::size_t nameLength = region[off];
            const int index = region[off + 1];
            const std::size_t valueOffset = getLe16(region + off + 2);
            const std::uint32_t valueInode = getLe32(region + off + 4);
            const std::size_t valueSize = getLe32(region + off + 8);
            if (off + 16 + nameLength > length) {
                err = "damaged extended attribute of inode " + std::to_string(inode.number);
                return IMG_E_FORMAT;
            }
            const std::string name(reinterpret_cast<const char *>(region + off + 16), nameLength);
            // Values stored in another inode are not visited.
            if (valueInode == 0) {
                // Bounds are checked by subtraction, so large offsets cannot wrap.
                if (valueBase + valueOffset > length || valueSize > length - valueBase - valueOffset) {
                    err = "damaged extended attribute value of inode " + std::to_string(inode.number);
                    return IMG_E_FORMAT;
                }
                visit(index, name, std::string(reinterpret_cast<const char *>(region + valueBase + valueOffset),
                                               valueSize));
            }
            // Entries are padded to 4 bytes. For example, a 7-byte name gives 16 + 7 = 23, rounded
            // up to 24.
            off += (16 + nameLength + 3) & ~std::size_t(3);
        }
        return IMG_OK;
    };

    Status result = IMG_OK;
    if (inode.extra.size() >= 4) {
        // extra begins with a 2-byte size field, and the attribute magic must follow at that
        // offset.
        const std::size_t extraSize = getLe16(inode.extra.data());
        if (extraSize % 4 == 0 && extraSize + 4 <= inode.extra.size()
            && getLe32(inode.extra.data() + extraSize) == kXattrMagic) {
            const std::size_t first = extraSize + 4;
            // In-inode value offsets count from the first entry.
            result = parse(inode.extra.data(), inode.extra.size(), first, first);
        }
    }
    if (inode.fileAcl != 0) {
        if (!charge(1)) {
            err = "the image asks for more reading than its size allows";
            return IMG_E_DAMAGED;
        }
        std::vector<unsigned char> block(bs);
        if (!readBlocks(inode.fileAcl, 1, block.data())) {
            err = "extended attribute block " + std::to_string(inode.fileAcl) + " cannot be read";
            return IMG_E_READ;
        }
        // Requires the magic and a value of 1 at offset 8. Entries start after the 32-byte header,
        // and values count from the block start.
        if (getLe32(block.data()) != kXattrMagic || getLe32(block.data() + 8) != 1) {
            err = "damaged extended attribute block " + std::to_string(inode.fileAcl);
            return IMG_E_FORMAT;
        }
        // The block is still parsed after an in-inode failure; an error from the block replaces
        // the earlier result.
        const Status st = parse(block.data(), bs, 32, 0);
        if (st != IMG_OK)
            result = st;
    }
    return result;
}

Status Volume::securityAttributes(const Inode &inode, std::string &label, std::uint64_t &capabilities)
{
    // Outputs are reset so that an inode without the attributes yields an empty label and 0. A
    // repeated name keeps the last value.
    label.clear();
    capabilities = 0;
    return forEachXattr(inode, [&](int index, const std::string &name, const std::string &value) {
        if (index != kXattrSecurity)
            return;
        if (name == "selinux")
            label = labelFromXattr(value);
        else if (name == "capability")
            capabilities = capabilitiesFromXattr(value);
    });
}

Status Volume::inlineData(const Inode &inode, std::vector<unsigned char> &out)
{
    // The first 60 bytes always come from i_block. The system.data attribute is looked up only for
    // larger sizes.
    out.assign(inode.block, inode.block + sizeof inode.block);
    if (inode.size > sizeof inode.block) {
        std::string more;
        const Status st = forEachXattr(inode, [&](int index, const std::string &name, const std::string &value) {
            if (index == kXattrSystem && name == "data")
                more = value;
        });
        if (st != IMG_OK)
            return st;
        out.insert(out.end(), more.begin(), more.end());
    }
    if (out.size() < inode.size) {
        err = "inline data of inode " + std::to_string(inode.number) + " is shorter than its size";
        return IMG_E_FORMAT;
    }
    // Truncated to size. For example, a size of 100 keeps 60 bytes of i_block and the first 40 of
    // the attribute.
    out.resize(std::size_t(inode.size));
    return IMG_OK;
}

// Keeps a copy of the inode and a reference to the volume; nothing is read until the first next().
DirCursor::DirCursor(Volume &volume, const Inode &directory)
    : vol(volume)
    , dir(directory)
{
}

// The first call collects runs or inline regions and loads the first region or block; later calls
// advance by one.
bool DirCursor::loadNext()
{
    if (!started) {
        started = true;
        if (dir.flags & kFlagInlineData) {
            // Inline folder: the parent's inode number, then records in the
            // rest of i_block, then more records in the system.data attribute.
            inlineDir = true;
            std::vector<unsigned char> data;
            Inode whole = dir;
            // Raising size to at least 60 makes inlineData return the whole i_block, which leaves
            // at least 56 bytes after the parent number.
            whole.size = std::max<std::uint64_t>(dir.size, sizeof dir.block);
            st = vol.inlineData(whole, data);
            if (st != IMG_OK) {
                err = vol.err;
                return false;
            }
            // Skips the 4-byte parent inode number.
            buffer.assign(data.begin() + 4, data.end());
            // The first region is the 56 bytes left in i_block; records never
            // cross into the attribute part, so each region is its own block.
            runs.push_back(Run{0, 0, 1, false});
            if (buffer.size() > 56)
                runs.push_back(Run{1, 0, 1, false});
            runIndex = 0;
            offset = 0;
            length = std::min<std::size_t>(56, buffer.size());
            return true;
        }
        // Blocks covering size, rounded up; for example, 10000 bytes with 4 KiB blocks gives 3.
        const std::uint64_t limit = (dir.size + vol.blockSize() - 1) / vol.blockSize();
        st = vol.forEachRun(dir, limit, [&](const Run &r) {
            // Uninitialised runs hold no records.
            if (r.uninitialised)
                return true;
            // Caps how many runs a directory may contribute.
            if (runs.size() >= kMaxDirRuns) {
                vol.err = "folder " + std::to_string(dir.number) + " is too fragmented to list";
                st = IMG_E_FORMAT;
                return false;
            }
            runs.push_back(r);
            return true;
        });
        if (st != IMG_OK) {
            err = vol.err;
            return false;
        }
        buffer.resize(vol.blockSize());
        runIndex = 0;
        inRun = 0;
    } else if (inlineDir) {
        if (++runIndex >= runs.size())
            return false;
        // The second region: the records kept in the attribute.
        buffer.erase(buffer.begin(), buffer.begin() + 56);
        offset = 0;
        length = buffer.size();
        return true;
    } else {
        ++inRun;
    }
    // Moves past exhausted runs. The emit step never passes empty runs, so the first call uses run
    // 0's first block.
    while (runIndex < runs.size() && inRun >= runs[runIndex].count) {
        ++runIndex;
        inRun = 0;
    }
    if (runIndex >= runs.size())
        return false;
    // Each directory block read costs one block of budget.
    if (!vol.charge(1)) {
        err = "the image asks for more reading than its size allows";
        st = IMG_E_DAMAGED;
        return false;
    }
    const std::uint64_t b = runs[runIndex].physical + inRun;
    if (!vol.readBlocks(b, 1, buffer.data())) {
        err = "folder block " + std::to_string(b) + " of inode " + std::to_string(dir.number) + " cannot be read";
        st = IMG_E_READ;
        return false;
    }
    offset = 0;
    length = buffer.size();
    return true;
}

bool DirCursor::next(DirEntry &entry)
{
    for (;;) {
        // A failed status ends the listing for good instead of loading more.
        if (!started || offset >= length) {
            if (st != IMG_OK || !loadNext())
                return false;
            continue;
        }
        if (length - offset < 8) {
            err = "folder " + std::to_string(dir.number) + ": a record starts too close to the block end";
            st = IMG_E_FORMAT;
            return false;
        }
        const unsigned char *p = buffer.data() + offset;
        const std::uint32_t inode = getLe32(p);
        std::size_t recordLength = getLe16(p + 4);
        const std::size_t nameLength = p[6];
        // With 64 KiB blocks the 16-bit length field cannot hold 65536, so 65535 or 0 stands for a
        // whole-block record.
        if (vol.blockSize() >= 65536 && (recordLength == 65535 || recordLength == 0))
            recordLength = 65536;
        // For example, a record at offset 4080 of a 4096-byte block may be 16 bytes long but not
        // 20.
        if (recordLength < 8 || recordLength % 4 != 0 || recordLength > length - offset
            || nameLength + 8 > recordLength) {
            err = "folder " + std::to_string(dir.number) + ": record length " + std::to_string(recordLength)
                  + " at offset " + std::to_string(offset) + " is not valid; the rest of the folder is not listed";
            st = IMG_E_FORMAT;
            return false;
        }
        // Advances before skipping inode 0, so empty slots are passed over.
        offset += recordLength;
        if (inode == 0)
            continue;
        entry.inode = inode;
        // Without the filetype feature, byte 7 is not a type, so 0 is reported.
        entry.fileType = (vol.incompatFeatures() & kIncompatFiletype) ? p[7] : 0;
        entry.name.assign(reinterpret_cast<const char *>(p + 8), nameLength);
        return true;
    }
}

bool Volume::linkTarget(const Inode &link, std::string &target)
{
    if (link.flags & kFlagInlineData) {
        std::vector<unsigned char> data;
        if (inlineData(link, data) != IMG_OK)
            return false;
        target.assign(data.begin(), data.end());
        return true;
    }
    // An attribute block counts bs / 512 units in blocks512, so a link whose only allocation is
    // that block still qualifies as fast.
    const std::uint64_t attrBlocks = link.fileAcl ? bs / 512 : 0;
    const bool fast = link.size < sizeof link.block && !(link.flags & kFlagExtents)
                      && link.blocks512 <= attrBlocks;
    if (fast) {
        target.assign(reinterpret_cast<const char *>(link.block), std::size_t(link.size));
        return true;
    }
    // Longer targets live in the link's first data block.
    if (link.size > bs) {
        err = "link target of " + std::to_string(link.size) + " bytes is longer than a block";
        return false;
    }
    std::uint64_t physical = 0;
    // With a limit of 1 and visit returning false, the walk stops after the first run with OK. A
    // hole or an uninitialised block leaves physical at 0.
    const Status st = forEachRun(link, 1, [&](const Run &r) {
        if (r.logical == 0 && !r.uninitialised)
            physical = r.physical;
        return false;
    });
    if (st != IMG_OK)
        return false;
    if (physical == 0) {
        err = "link target block is missing";
        return false;
    }
    std::vector<unsigned char> block(bs);
    if (!charge(1) || !readBlocks(physical, 1, block.data())) {
        err = "link target block " + std::to_string(physical) + " cannot be read";
        return false;
    }
    // size ≤ bs was checked above, so the copy stays inside the block.
    target.assign(reinterpret_cast<const char *>(block.data()), std::size_t(link.size));
    return true;
}

} // namespace ext
