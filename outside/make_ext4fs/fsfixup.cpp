/*
 * Adjusts an ext4 image after it has been built, through libext2fs. fixupImage opens the raw image
 * read-write and loads its bitmaps. It then removes two record files from the root folder and sets
 * owners, modes, SELinux labels and capabilities on every entry, taken from the recorded config or
 * from the default fs_config rules. Next it creates the listed symbolic links and collects the
 * runs of used blocks for a sparse writer before closing the filesystem. Fixup shares the open
 * filesystem, the input and the result counters. applyTree must run before createLinks, because a
 * link with no recorded entry takes the label that dirLabels kept for its folder. A libext2fs
 * error stops the run and closes the filesystem with the message in result.error, while
 * recoverable problems go through warn and are counted in result.warnings.
 */
#include "fsfixup.h"

#include "imageformats/fs_config.h"
#include "imageformats/safename.h"

#include <ext2fs/ext2fs.h>

#include <cstring>
#include <ctime>
#include <unordered_map>

namespace {

constexpr const char *kSelinuxKey = "security.selinux";
constexpr const char *kCapabilityKey = "security.capability";

std::string errorText(errcode_t e) { return error_message(e); }

// Wanted state of one inode: perm holds only permission bits, and an empty label removes
// security.selinux.
struct Attributes
{
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t perm = 0;
    std::uint64_t capabilities = 0;
    std::string label;
};

class Fixup
{
public:
    // Only references are kept, so input, warn and result must outlive the Fixup.
    Fixup(ext2_filsys fs, const FixupInput &input, const std::function<void(const std::string &)> &warn,
          FixupResult &result)
        : fs(fs)
        , in(input)
        , warn(warn)
        , result(result)
    {
    }

    errcode_t removeRecordFile(const char *name);
    errcode_t applyTree();
    errcode_t createLinks();

private:
    errcode_t applyDir(ext2_ino_t dir, const std::string &rel, const std::string &label, int depth);
    errcode_t apply(ext2_ino_t ino, const Attributes &a, bool keepMode);
    errcode_t setXattrs(ext2_ino_t ino, const Attributes &a);
    void warning(const std::string &text)
    {
        ++result.warnings;
        warn(text);
    }

    ext2_filsys fs;
    const FixupInput &in;
    const std::function<void(const std::string &)> &warn;
    FixupResult &result;
    // Filled by applyTree and applyDir, read by createLinks for links with no recorded label.
    std::unordered_map<ext2_ino_t, std::string> dirLabels; // the label each folder ended up with
};

// A name absent from the root folder counts as success, and a non-regular entry is only warned
// about. Otherwise the entry is unlinked. If other hard links remain, only the count drops.
// Otherwise the blocks, the attribute block and the inode itself are freed.
errcode_t Fixup::removeRecordFile(const char *name)
{
    ext2_ino_t ino = 0;
    if (ext2fs_lookup(fs, EXT2_ROOT_INO, name, int(std::strlen(name)), nullptr, &ino) != 0)
        return 0; // not in the tree
    ext2_inode_large inode{};
    errcode_t e = ext2fs_read_inode_full(fs, ino, reinterpret_cast<ext2_inode *>(&inode), sizeof inode);
    if (e)
        return e;
    if (!LINUX_S_ISREG(inode.i_mode)) {
        warning(std::string("/") + name + " is not a file; left in the image");
        return 0;
    }
    if ((e = ext2fs_unlink(fs, EXT2_ROOT_INO, name, ino, 0)))
        return e;
    // Other names still use the data, so only the link count is written back.
    if (inode.i_links_count > 1) {
        --inode.i_links_count;
        return ext2fs_write_inode_full(fs, ino, reinterpret_cast<ext2_inode *>(&inode), sizeof inode);
    }
    if (ext2fs_inode_has_valid_blocks2(fs, reinterpret_cast<ext2_inode *>(&inode))) {
        if ((e = ext2fs_punch(fs, ino, reinterpret_cast<ext2_inode *>(&inode), nullptr, 0, ~0ULL)))
            return e;
        // Re-read so the copy written below matches what ext2fs_punch left on disk.
        if ((e = ext2fs_read_inode_full(fs, ino, reinterpret_cast<ext2_inode *>(&inode), sizeof inode)))
            return e;
    }
    if (ext2fs_file_acl_block(fs, reinterpret_cast<ext2_inode *>(&inode))
        && (e = ext2fs_free_ext_attr(fs, ino, &inode)))
        return e;
    // A zero link count and a deletion time mark the inode as deleted.
    inode.i_links_count = 0;
    inode.i_dtime = std::uint32_t(std::time(nullptr));
    if ((e = ext2fs_write_inode_full(fs, ino, reinterpret_cast<ext2_inode *>(&inode), sizeof inode)))
        return e;
    // -1 marks the inode free in the bitmap and group counts; the 0 says it is not a folder.
    ext2fs_inode_alloc_stats2(fs, ino, -1, 0);
    return 0;
}

// With keepMode, owner and mode stay as they are, but entries is still counted and the attributes
// are still set.
errcode_t Fixup::apply(ext2_ino_t ino, const Attributes &a, bool keepMode)
{
    ext2_inode_large inode{};
    errcode_t e = ext2fs_read_inode_full(fs, ino, reinterpret_cast<ext2_inode *>(&inode), sizeof inode);
    if (e)
        return e;
    ext2_inode_large before = inode;
    if (!keepMode) {
        // A 32-bit id is split across two 16-bit fields: uid 70000 stores 4464 in i_uid and 1 in
        // the high field.
        inode.i_uid = std::uint16_t(a.uid);
        inode.osd2.linux2.l_i_uid_high = std::uint16_t(a.uid >> 16);
        inode.i_gid = std::uint16_t(a.gid);
        inode.osd2.linux2.l_i_gid_high = std::uint16_t(a.gid >> 16);
        // The file type bits stay from the inode; only the 07777 bits come from a.
        inode.i_mode = std::uint16_t((inode.i_mode & LINUX_S_IFMT) | (a.perm & 07777));
    }
    // The inode is written only when something changed.
    if (std::memcmp(&before, &inode, sizeof inode) != 0
        && (e = ext2fs_write_inode_full(fs, ino, reinterpret_cast<ext2_inode *>(&inode), sizeof inode)))
        return e;
    ++result.entries;
    return setXattrs(ino, a);
}

errcode_t Fixup::setXattrs(ext2_ino_t ino, const Attributes &a)
{
    ext2_xattr_handle *h = nullptr;
    errcode_t e = ext2fs_xattrs_open(fs, ino, &h);
    if (e)
        return e;
    // Any failure of ext2fs_xattr_get counts as absent. An equal value is left alone, and an empty
    // wanted value removes the attribute if it exists. The fetched copy is freed before either
    // path.
    auto update = [&](const char *key, const std::string &wanted) -> errcode_t {
        void *value = nullptr;
        size_t length = 0;
        const errcode_t got = ext2fs_xattr_get(h, key, &value, &length);
        const bool present = got == 0;
        const bool same = present && length == wanted.size() && std::memcmp(value, wanted.data(), length) == 0;
        if (present)
            ext2fs_free_mem(&value);
        if (wanted.empty())
            return present ? ext2fs_xattr_remove(h, key) : 0;
        return same ? 0 : ext2fs_xattr_set(h, key, wanted.data(), wanted.size());
    };
    // Existing attributes must be loaded into the handle before update can compare them.
    if (!(e = ext2fs_xattrs_read(h))) {
        // Labels are stored with their terminating NUL, as the system reads them.
        e = update(kSelinuxKey, a.label.empty() ? std::string() : a.label + std::string(1, '\0'));
        if (!e)
            e = update(kCapabilityKey, capabilitiesToXattr(a.capabilities));
    }
    // A close error is returned only when nothing failed before it.
    const errcode_t closed = ext2fs_xattrs_close(&h);
    return e ? e : closed;
}

errcode_t Fixup::applyTree()
{
    // The root entry is recorded under "/". Without one, the fs_config rules for the mount point
    // as a folder apply, and the root counts as defaulted.
    Attributes root;
    const auto found = in.config.find("/");
    if (found != in.config.end()) {
        root = {found->second.uid, found->second.gid, found->second.mode & 07777, found->second.capabilities,
                found->second.label};
    } else {
        fs_config(in.mount.c_str(), true, &root.uid, &root.gid, &root.perm);
        ++result.defaulted;
    }
    errcode_t e = apply(EXT2_ROOT_INO, root, false);
    if (e)
        return e;
    dirLabels[EXT2_ROOT_INO] = root.label;
    return applyDir(EXT2_ROOT_INO, "", root.label, 0);
}

// Children are collected before any change, so no inode or attribute is written while
// ext2fs_dir_iterate2 walks the folder.
errcode_t Fixup::applyDir(ext2_ino_t dir, const std::string &rel, const std::string &label, int depth)
{
    struct Child
    {
        std::string name;
        ext2_ino_t ino;
    };
    std::vector<Child> children;
    errcode_t e = ext2fs_dir_iterate2(
        fs, dir, 0, nullptr,
        [](ext2_ino_t, int, ext2_dir_entry *dirent, int, int, char *, void *priv) -> int {
            auto *list = static_cast<std::vector<Child> *>(priv);
            const std::string name(dirent->name, std::size_t(ext2fs_dirent_name_len(dirent)));
            if (name != "." && name != "..")
                list->push_back({name, dirent->inode});
            return 0;
        },
        &children);
    if (e)
        return e;
    for (const Child &c : children) {
        // Config keys below the root carry no leading slash: rel "etc" and name "hosts" give
        // "etc/hosts".
        const std::string path = rel.empty() ? c.name : rel + "/" + c.name;
        ext2_inode inode{};
        if ((e = ext2fs_read_inode(fs, c.ino, &inode)))
            return e;
        const bool isDir = LINUX_S_ISDIR(inode.i_mode);
        Attributes a;
        bool keep = false;
        // A recorded mode with no type bits skips the type comparison below.
        auto found = in.config.find(path);
        // An entry whose type changed since it was recorded (a link the user
        // replaced by a file) is treated as new.
        if (found != in.config.end() && (found->second.mode & LINUX_S_IFMT)
            && (found->second.mode & LINUX_S_IFMT) != (inode.i_mode & LINUX_S_IFMT))
            found = in.config.end();
        if (found != in.config.end()) {
            const FsConfigEntry &f = found->second;
            a = {f.uid, f.gid, f.mode & 07777, f.capabilities, f.label};
        } else if (rel.empty() && c.name == "lost+found") {
            keep = true; // made by mke2fs, not by the user: as mke2fs made it
            a.label = label;
        } else {
            // Added by the user: the default rules for the mount point, and
            // the label of the folder it is in.
            const std::string rulePath = in.mount.empty() ? path : in.mount + "/" + path;
            // With mount "system" and path "bin/sh", the rules are looked up for "system/bin/sh".
            fs_config(rulePath.c_str(), isDir, &a.uid, &a.gid, &a.perm);
            a.label = label;
            ++result.defaulted;
        }
        if ((e = apply(c.ino, a, keep)))
            return e;
        // Past depth 4096 a folder still gets its own attributes, but its contents are not
        // visited.
        if (isDir && depth < 4096) {
            dirLabels[c.ino] = a.label;
            if ((e = applyDir(c.ino, path, a.label, depth + 1)))
                return e;
        }
    }
    return 0;
}

// Each listed link is checked, its folder resolved, and then either an existing link of that name
// is reused or a new one is created. Its owner and mode come from the list; capabilities and label
// come from the config entry for the same path, or else the folder's label.
errcode_t Fixup::createLinks()
{
    for (const LinkListEntry &l : in.links) {
        const std::string dir = linkDirPath(l.dir);
        const std::string shown = (dir.empty() ? "" : dir + "/") + l.name;
        const bool dirSafe = dir.empty() || isSafeRelativePath(dir, NameOrigin::Posix);
        if (!dirSafe || !isSafeEntryName(l.name, NameOrigin::Posix) || l.target.empty()
            || l.target.find('\0') != std::string::npos || l.target.size() >= fs->blocksize) {
            warning("link " + shown + ": unusable folder, name or target; skipped");
            continue;
        }
        ext2_ino_t parent = EXT2_ROOT_INO;
        // dir is resolved from the root; a folder that does not exist only skips this link.
        if (!dir.empty() && ext2fs_namei(fs, EXT2_ROOT_INO, EXT2_ROOT_INO, dir.c_str(), &parent) != 0) {
            warning("link " + shown + ": the folder " + dir + " is not in the tree; skipped");
            continue;
        }
        ext2_inode parentInode{};
        errcode_t e = ext2fs_read_inode(fs, parent, &parentInode);
        if (e)
            return e;
        if (!LINUX_S_ISDIR(parentInode.i_mode)) {
            warning("link " + shown + ": " + dir + " is not a folder; skipped");
            continue;
        }
        ext2_ino_t ino = 0;
        if (ext2fs_lookup(fs, parent, l.name.c_str(), int(l.name.size()), nullptr, &ino) == 0) {
            ext2_inode existing{};
            if ((e = ext2fs_read_inode(fs, ino, &existing)))
                return e;
            if (!LINUX_S_ISLNK(existing.i_mode)) {
                warning("link " + shown + ": the tree has another entry of that name; it is kept");
                continue;
            }
            // Listed twice, or present in the folder as a link: set it as listed.
        } else {
            // Inode 0 asks ext2fs_symlink to allocate one. If the folder is full, it is expanded
            // by a block and creation is tried once more.
            e = ext2fs_symlink(fs, parent, 0, l.name.c_str(), l.target.c_str());
            if (e == EXT2_ET_DIR_NO_SPACE) {
                if ((e = ext2fs_expand_dir(fs, parent)))
                    return e;
                e = ext2fs_symlink(fs, parent, 0, l.name.c_str(), l.target.c_str());
            }
            if (e)
                return e;
            // The new link's inode number is found by name.
            if ((e = ext2fs_lookup(fs, parent, l.name.c_str(), int(l.name.size()), nullptr, &ino)))
                return e;
        }
        Attributes a;
        a.uid = l.uid;
        a.gid = l.gid;
        a.perm = l.mode & 07777;
        const auto found = in.config.find(shown);
        if (found != in.config.end()) {
            a.capabilities = found->second.capabilities;
            a.label = found->second.label;
        } else {
            // A folder missing from dirLabels leaves the label empty, which removes any
            // security.selinux on the link.
            const auto parentLabel = dirLabels.find(parent);
            if (parentLabel != dirLabels.end())
                a.label = parentLabel->second;
        }
        if ((e = apply(ino, a, false)))
            return e;
    }
    return 0;
}

} // namespace

// Runs removal, attributes and links in that order; a failure at any step returns at once with the
// filesystem closed.
FixupResult fixupImage(const std::string &rawPath, const FixupInput &input,
                       const std::function<void(const std::string &)> &warn)
{
    FixupResult result;
    ext2_filsys fs = nullptr;
    errcode_t e = ext2fs_open2(rawPath.c_str(), nullptr, EXT2_FLAG_RW | EXT2_FLAG_64BITS, 0, 0, unix_io_manager, &fs);
    if (e) {
        result.error = "cannot open the new filesystem: " + errorText(e);
        return result;
    }
    auto fail = [&](const std::string &what, errcode_t code) {
        result.error = what + ": " + errorText(code);
        ext2fs_close_free(&fs);
        return result;
    };
    // The bitmaps must be loaded before inodes and blocks are freed or allocated, and before the
    // scan of used blocks.
    if ((e = ext2fs_read_bitmaps(fs)))
        return fail("cannot read the bitmaps", e);
    Fixup fixup(fs, input, warn, result);
    // The record files are removed first, so the tree walk never applies attributes to them and
    // their blocks are already free when the scan runs.
    for (const char *name : {kLinkListName, kFsConfigName}) {
        if ((e = fixup.removeRecordFile(name)))
            return fail(std::string("cannot take ") + name + " out of the image", e);
    }
    if ((e = fixup.applyTree()))
        return fail("cannot set owners, modes and labels", e);
    if ((e = fixup.createLinks()))
        return fail("cannot create the symbolic links", e);

    // The blocks in use, for the sparse writer; everything before the first
    // data block (the boot sector area) counts as used.
    result.blockSize = fs->blocksize;
    // Each loop finds the next set bit and then the next clear bit, giving the run [set, clear);
    // no clear bit before end makes the run reach the last block. A run that touches the previous
    // one extends it: with first data block 1 and blocks 1 to 9 used, {0,1} grows to {0,10}.
    result.totalBlocks = ext2fs_blocks_count(fs->super);
    const blk64_t first = fs->super->s_first_data_block;
    if (first > 0)
        result.usedBlocks.push_back({0, first});
    blk64_t start = first;
    const blk64_t end = result.totalBlocks - 1;
    while (start <= end) {
        blk64_t set = 0, clear = 0;
        if (ext2fs_find_first_set_block_bitmap2(fs->block_map, start, end, &set) != 0)
            break;
        if (ext2fs_find_first_zero_block_bitmap2(fs->block_map, set, end, &clear) != 0)
            clear = end + 1;
        if (!result.usedBlocks.empty() && result.usedBlocks.back().start + result.usedBlocks.back().count == set)
            result.usedBlocks.back().count += clear - set;
        else
            result.usedBlocks.push_back({set, clear - set});
        start = clear;
    }
    // Closing writes the superblock and bitmaps, so a write failure shows up here.
    if ((e = ext2fs_close_free(&fs))) {
        result.error = "cannot write the filesystem: " + errorText(e);
        return result;
    }
    result.ok = true;
    return result;
}
