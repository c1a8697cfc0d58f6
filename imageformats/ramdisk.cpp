/*
 * Turns a host folder into a newc cpio archive. run takes the optional "-f" permission list and
 * opens the root folder and the output. ArchiveWriter then walks the tree depth-first in sorted
 * name order, writing each entry as header, name and data through one AtomicOutput whose position
 * every step advances. finish adds the trailer and the 256-byte padding, and commits the output
 * only after the whole walk has succeeded. The first failure is kept on the writer's ImageStatus;
 * report prints it and turns it into 0 or -1. The inode counter is shared by every archive the
 * process writes.
 */
#include "imageformats/ramdisk.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/fs_config.h"
#include "imageformats/imageresult.h"
#include "imageformats/rangecopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr unsigned kFirstInode = 300000;
// 0xA000 is the link type 0120000 and 0x1E8 is 0750.
constexpr unsigned kInitLinkMode = 0xA1E8; // link, 0750
constexpr char kInitLinkTarget[] = "../init";
constexpr char kTrailerName[] = "TRAILER!!!";

// Incremented once for every entry written, the trailer included.
std::atomic<unsigned> g_next_inode{kFirstInode};

// Owner, group and mode by exact name, from a permission list.
struct PermissionList
{
    struct Entry
    {
        unsigned uid, gid, mode;
    };
    std::map<std::string, Entry> byName;
    bool hasDefault = false;
    Entry fallback{};

    // Returns false only when the file cannot be opened. A malformed line is reported and skipped,
    // a later line for the same name replaces an earlier one, and a later default line replaces an
    // earlier default.
    bool load(const char *path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (!line.empty() && line[0] == '\0')
                break;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Leading white space marks the default line, which has no name.
            const bool isDefault = !line.empty() && (line[0] == ' ' || line[0] == '\t');
            char name[361] = "";
            Entry e{};
            // The default form scans one field fewer, so 1 is added and both forms count to 4;
            // e.g. " 0 0 755" gives 3 + 1.
            const int fields = isDefault ? std::sscanf(line.c_str(), "%u %u %o", &e.uid, &e.gid, &e.mode) + 1
                                         : std::sscanf(line.c_str(), "%360s %u %u %o", name, &e.uid, &e.gid, &e.mode);
            // Blank and white-space-only lines are skipped quietly, even though they were scanned
            // above.
            if (line.empty() || line.find_first_not_of(" \t") == std::string::npos)
                continue;
            if (fields != 4) {
                std::fprintf(stderr, "skip permission list line %d: needs name, owner, group and mode\n", number);
                continue;
            }
            if (isDefault) {
                hasDefault = true;
                fallback = e;
            } else {
                byName[name] = e;
            }
        }
        return true;
    }

    // The entry for a path: its own line, else the default line, else the
    // built-in rules.
    unsigned modeFor(const std::string &path, bool isDir) const
    {
        // Names are archive paths without a leading slash, such as "system/bin", matched exactly.
        const auto it = byName.find(path);
        if (it != byName.end())
            return it->second.mode;
        if (hasDefault)
            return fallback.mode;
        unsigned mode = 0;
        // Only the mode is asked of fs_config; owner and group are not taken.
        fs_config(path.c_str(), isDir, nullptr, nullptr, &mode);
        return mode;
    }
};

bool starts_with(const std::string &s, const char *prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

class ArchiveWriter
{
public:
    ArchiveWriter(const char *outputPath, const PermissionList *list)
        : outputPath_(outputPath), list_(list)
    {
    }

    // Creates the output beside its name; false when it cannot be created.
    bool create()
    {
        std::string why;
        if (!out_.open(outputPath_, why))
            return false;
        // The device and inode of the open output let _archive skip the output when it is written
        // inside the tree it archives; if fstat fails they stay 0.
        struct stat st;
        if (fstat(out_.descriptor(), &st) == 0) {
            outDev_ = st.st_dev;
            outIno_ = st.st_ino;
        }
        return true;
    }

    // Archives the contents of the host folder `hostPath` (opened as dirFd,
    // which this call takes over) under the archive prefix `name`.
    bool _archive_dir(int dirFd, const std::string &hostPath, const std::string &name)
    {
        // dirFd is owned from here: every path closes it, by close before fdopendir succeeds or by
        // closedir after.
        DIR *dir = fdopendir(dirFd);
        if (!dir) {
            close(dirFd);
            return fail(IMG_E_READ, "cannot open directory '" + hostPath + "'");
        }
        std::vector<std::string> names;
        // errno is cleared so that a null from readdir can be told apart as end of folder or as an
        // error.
        errno = 0;
        while (const dirent *e = readdir(dir)) {
            // Every name starting with a dot, "." and ".." among them, and every name "root" at
            // any depth is left out.
            if (e->d_name[0] != '.' && std::strcmp(e->d_name, "root") != 0)
                names.emplace_back(e->d_name);
        }
        if (errno != 0) {
            closedir(dir);
            return fail(IMG_E_READ, "cannot read directory '" + hostPath + "'");
        }
        // Sorting makes the archive order independent of readdir order, e.g. "bin" before "etc"
        // before "init".
        std::sort(names.begin(), names.end());
        bool ok = true;
        for (const std::string &n : names) {
            // At the top the prefix is empty, so entries have no leading slash: "sbin" and then
            // "sbin/adbd". The walk stops at the first failure.
            ok = _archive(dirfd(dir), n, hostPath + "/" + n, name.empty() ? n : name + "/" + n);
            if (!ok)
                break;
        }
        closedir(dir);
        return ok;
    }

    // Archives one entry `leaf` of the folder dirFd; hostPath is for messages.
    bool _archive(int dirFd, const std::string &leaf, const std::string &hostPath, const std::string &name)
    {
        struct stat st;
        if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(IMG_E_READ, "could not stat '" + hostPath + "'");
        if (st.st_dev == outDev_ && st.st_ino == outIno_)
            return true; // the archive being written inside the tree it archives

        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW refuses a directory replaced by a link after the fstatat above. The
            // directory's own entry is written before its contents.
            const int fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return fail(IMG_E_READ, "cannot open directory '" + hostPath + "'");
            if (!write_entry(name, st.st_mode, 0, 0)) {
                // The descriptor is not yet owned by _archive_dir here, so it is closed before
                // returning.
                close(fd);
                return false;
            }
            return _archive_dir(fd, hostPath, name);
        }
        // The two init links, whatever the tree holds there.
        for (const char *fixed : {"sbin/ueventd", "sbin/watchdogd"}) {
            // The header is written with the regular-file type and 7 bytes of data, "../init"
            // without its NUL; write_entry then replaces the mode by kInitLinkMode.
            if (starts_with(name, fixed))
                return write_entry(fixed, S_IFREG, sizeof kInitLinkTarget - 1, 0)
                       && write_data(kInitLinkTarget, sizeof kInitLinkTarget - 1);
        }
        if (S_ISLNK(st.st_mode)) {
            // st_size is the target length at stat time; 256 extra bytes leave room for a target
            // that grew, and a result filling the whole buffer is refused as possibly cut.
            std::vector<char> target(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 256);
            const ssize_t n = readlinkat(dirFd, leaf.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<size_t>(n) >= target.size())
                return fail(IMG_E_READ, "cannot read link '" + hostPath + "'");
            return write_entry(name, st.st_mode, static_cast<uint64_t>(n), 0) && write_data(target.data(), size_t(n));
        }
        // rdev goes to the header's major and minor fields.
        if (!S_ISREG(st.st_mode)) // fifo, socket, device node: no data
            return write_entry(name, st.st_mode, 0, st.st_rdev);
        return archive_file(dirFd, leaf, hostPath, name, st);
    }

    // The trailer, zero bytes to a multiple of 256, and the archive in place.
    bool finish()
    {
        // The trailer is an entry like any other and takes an inode number; padding to 256 takes
        // an archive of 1000 bytes to 1024.
        if (!write_entry(kTrailerName, 0, 0, 0) || !pad(256))
            return false;
        std::string why;
        // Only now does the finished archive replace OUTPUT.
        if (!out_.commit(why))
            return fail(IMG_E_WRITE, "failed writing '" + std::string(outputPath_) + "': " + why);
        return true;
    }

    // Keeps only the first failure; later ones still return false.
    bool fail(int code, const std::string &message) { return status_.fail(code, message); }
    const ImageStatus &status() const { return status_; }

private:
    bool archive_file(int dirFd, const std::string &leaf, const std::string &hostPath, const std::string &name,
                      const struct stat &st)
    {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        // The newc size field holds 8 hex digits, so 4 GiB minus one byte is the largest file.
        if (size > 0xFFFFFFFFu)
            return fail(IMG_E_ARGUMENT, "'" + hostPath + "' is too large for the archive (" + std::to_string(size)
                                            + " bytes)");
        // O_NOFOLLOW refuses a file replaced by a link since the stat.
        const int fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return fail(IMG_E_READ, "cannot open '" + hostPath + "' for read");
        bool ok = write_entry(name, st.st_mode, size, 0);
        if (ok) {
            std::string why;
            // The copy writes at the output's position without moving it, so the position is
            // advanced afterwards.
            const int r = rangecopy::copyRange(fd, 0, out_.descriptor(), out_.position(), size, &why);
            if (r == IMG_E_WRITE) {
                ok = write_failed(why);
            } else if (r != IMG_OK) {
                // The file shrank while it was read: the entry keeps the size
                // its header announced, the missing tail reads as zeros.
                std::fprintf(stderr, "cannot read %llu bytes of '%s'\n", static_cast<unsigned long long>(size),
                             hostPath.c_str());
                out_.advanced(size); // the bytes that came sit in front of the gap
                std::vector<unsigned char> zeros;
                struct stat now;
                // got is what the file holds now, at most size; e.g. size 100 and a file now of 60
                // bytes gives 40 zero bytes written from data offset 60. If fstat fails, got is 0
                // and the whole data range is zeroed.
                const uint64_t got = fstat(fd, &now) == 0 ? std::min<uint64_t>(uint64_t(now.st_size), size) : 0;
                zeros.assign(size_t(size - got), 0);
                ok = out_.writeAt(out_.position() - (size - got), zeros.data(), zeros.size()) || write_failed();
            } else {
                out_.advanced(size);
            }
        }
        close(fd);
        return ok;
    }

    // Padding, header, name and its NUL, padding. The data follows.
    bool write_entry(const std::string &name, unsigned hostMode, uint64_t dataSize, dev_t rdev)
    {
        // Pads the previous entry's data to 4 bytes before the header.
        if (!pad(4))
            return false;
        // The host's type bits are kept and its permission bits dropped; a list or the path rules
        // supply the permissions.
        unsigned mode = hostMode & ~07777u;
        const bool isDir = S_ISDIR(hostMode);
        if (list_) {
            mode |= list_->modeFor(name, isDir) & 07777u;
        } else {
            unsigned uid = 0, gid = 0, perm = 0;
            const char *prefix = fs_config_match(name.c_str(), isDir, &uid, &gid, &perm);
            mode |= perm & 07777u;
            std::fprintf(stderr, "< '%s' '%s' %u %u %o >\n", name.c_str(), prefix, uid, gid, mode);
        }
        if (starts_with(name, "sbin/ueventd") || starts_with(name, "sbin/watchdogd"))
            mode = kInitLinkMode;

        char header[111];
        // A 6-digit magic and 13 8-digit hex fields make 110 characters; the buffer has one more
        // for the NUL that snprintf adds, which is not copied. Owner, group, time and device are
        // 0, links 1, and the name size counts its NUL. dataSize is cut to 32 bits, which
        // archive_file keeps within range.
        std::snprintf(header, sizeof header,
                      "%06x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x", 0x070701, g_next_inode++, mode,
                      0, 0, 1, 0, static_cast<unsigned>(dataSize), 0, 0, major(rdev), minor(rdev),
                      static_cast<unsigned>(name.size() + 1), 0);
        std::string bytes(header, 110);
        bytes.append(name.c_str(), name.size() + 1);
        // The header and name are padded together to 4: "init" gives 110 + 5 = 115 bytes and 1
        // zero byte.
        return write_data(bytes.data(), bytes.size()) && pad(4);
    }

    bool write_data(const char *data, size_t n) { return out_.write(data, n) || write_failed(); }

    // E.g. position 115 with align 4 writes 1 zero byte; at a multiple of 4, none.
    bool pad(unsigned align) { return out_.writeZeros(rangecopy::paddingTo(out_.position(), align)) || write_failed(); }

    bool write_failed(const std::string &why = std::string())
    {
        // errno text is read here, so this must follow the failing call before anything changes
        // errno; a given reason takes its place.
        return fail(IMG_E_WRITE, "failed writing '" + std::string(outputPath_)
                                     + "': " + (why.empty() ? std::string(std::strerror(errno)) : why));
    }

    const char *outputPath_;
    const PermissionList *list_;
    AtomicOutput out_;
    ImageStatus status_;
    // 0 until create records the output; a tree entry is skipped only when both match.
    dev_t outDev_ = 0;
    ino_t outIno_ = 0;
};

// Prints a kept failure as the writer always has: "error: ..." on standard
// error, except the one message the pack step knows by its own words.
int report(const ImageStatus &status)
{
    if (status.ok())
        return 0;
    // The empty IMG_E_WRITE message comes only from run when the output cannot be created.
    if (status.code() == IMG_E_WRITE && status.message().empty())
        std::fprintf(stderr, "ERRPR:cannot open for write\n");
    else
        std::fprintf(stderr, "error: %s\n", status.message().c_str());
    return -1;
}

int run(int argc, const char *const *argv)
{
    ImageStatus status;
    PermissionList list;
    const PermissionList *listUsed = nullptr;
    // argv holds no program name: argv[0] is "-f" and argv[1] the list, both dropped before OUTPUT
    // is read.
    if (argc >= 2 && std::strcmp(argv[0], "-f") == 0) {
        if (!list.load(argv[1])) {
            status.fail(IMG_E_READ, "failed to open canned file");
            return report(status);
        }
        listUsed = &list;
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        status.fail(IMG_E_ARGUMENT, "no directories to process?!");
        return report(status);
    }
    ArchiveWriter writer(argv[0], listUsed);
    const char *root = argv[1];
    const int rootFd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        status.fail(IMG_E_READ, std::string("cannot open directory '") + root + "'");
        return report(status);
    }
    if (!writer.create()) {
        close(rootFd);
        // The message stays empty so report prints the pack step's fixed text.
        status.fail(IMG_E_WRITE, std::string());
        return report(status);
    }
    // The archive replaces its file only when complete.
    if (writer._archive_dir(rootFd, root, std::string()))
        writer.finish();
    return report(writer.status());
}

} // namespace

int make_ramdisk_archive(int argc, const char *const *argv)
{
    // Any allocation failure in run, in strings, vectors or the map, ends as -1 with an
    // out-of-memory message.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        ImageStatus status;
        status.fail(IMG_E_MEMORY, "out of memory");
        return report(status);
    }
}

unsigned ramdisk_next_inode() { return g_next_inode.load(); }
