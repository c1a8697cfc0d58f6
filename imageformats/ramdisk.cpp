#include "imageformats/ramdisk.h"

#include "imageformats/filecopy.h"
#include "imageformats/fs_config.h"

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
constexpr unsigned kInitLinkMode = 0xA1E8; // link, 0750
constexpr char kInitLinkTarget[] = "../init";
constexpr char kTrailerName[] = "TRAILER!!!";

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
            const bool isDefault = !line.empty() && (line[0] == ' ' || line[0] == '\t');
            char name[361] = "";
            Entry e{};
            const int fields = isDefault ? std::sscanf(line.c_str(), "%u %u %o", &e.uid, &e.gid, &e.mode) + 1
                                         : std::sscanf(line.c_str(), "%360s %u %u %o", name, &e.uid, &e.gid, &e.mode);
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
        const auto it = byName.find(path);
        if (it != byName.end())
            return it->second.mode;
        if (hasDefault)
            return fallback.mode;
        unsigned mode = 0;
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
    ~ArchiveWriter()
    {
        if (out_)
            std::fclose(out_);
    }

    // Creates the output; -1 when it cannot be created.
    bool create()
    {
        out_ = std::fopen(outputPath_, "wb");
        if (!out_)
            return false;
        setvbuf(out_, nullptr, _IOFBF, 1 << 20);
        struct stat st;
        if (fstat(fileno(out_), &st) == 0) {
            outDev_ = st.st_dev;
            outIno_ = st.st_ino;
        }
        return true;
    }

    // Archives the contents of the host folder `hostPath` (opened as dirFd,
    // which this call takes over) under the archive prefix `name`.
    bool _archive_dir(int dirFd, const std::string &hostPath, const std::string &name)
    {
        DIR *dir = fdopendir(dirFd);
        if (!dir) {
            close(dirFd);
            return fail("cannot open directory '%s'", hostPath.c_str());
        }
        std::vector<std::string> names;
        errno = 0;
        while (const dirent *e = readdir(dir)) {
            if (e->d_name[0] != '.' && std::strcmp(e->d_name, "root") != 0)
                names.emplace_back(e->d_name);
        }
        if (errno != 0) {
            closedir(dir);
            return fail("cannot read directory '%s'", hostPath.c_str());
        }
        std::sort(names.begin(), names.end());
        bool ok = true;
        for (const std::string &n : names) {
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
            return fail("could not stat '%s'", hostPath.c_str());
        if (st.st_dev == outDev_ && st.st_ino == outIno_)
            return true; // the archive being written inside the tree it archives

        if (S_ISDIR(st.st_mode)) {
            const int fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return fail("cannot open directory '%s'", hostPath.c_str());
            if (!write_entry(name, st.st_mode, 0, 0)) {
                close(fd);
                return false;
            }
            return _archive_dir(fd, hostPath, name);
        }
        // The two init links, whatever the tree holds there.
        for (const char *fixed : {"sbin/ueventd", "sbin/watchdogd"}) {
            if (starts_with(name, fixed))
                return write_entry(fixed, S_IFREG, sizeof kInitLinkTarget - 1, 0)
                       && write_data(kInitLinkTarget, sizeof kInitLinkTarget - 1);
        }
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 256);
            const ssize_t n = readlinkat(dirFd, leaf.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<size_t>(n) >= target.size())
                return fail("cannot read link '%s'", hostPath.c_str());
            return write_entry(name, st.st_mode, static_cast<uint64_t>(n), 0) && write_data(target.data(), size_t(n))
                  ;
        }
        if (!S_ISREG(st.st_mode)) // fifo, socket, device node: no data
            return write_entry(name, st.st_mode, 0, st.st_rdev);
        return archive_file(dirFd, leaf, hostPath, name, st);
    }

    // The trailer, then zero bytes to a multiple of 256.
    bool finish()
    {
        if (!write_entry(kTrailerName, 0, 0, 0) || !pad(256))
            return false;
        const bool ok = std::fflush(out_) == 0 && !std::ferror(out_);
        const int err = errno;
        const int closed = std::fclose(out_);
        out_ = nullptr;
        if (!ok || closed != 0) {
            errno = ok ? errno : err;
            return write_failed();
        }
        return true;
    }

    void discard()
    {
        if (out_) {
            std::fclose(out_);
            out_ = nullptr;
        }
        std::remove(outputPath_);
    }

    bool fail(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        std::fputs("error: ", stderr);
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(stderr, fmt, ap);
        va_end(ap);
        std::fputc('\n', stderr);
        return false;
    }

private:
    bool archive_file(int dirFd, const std::string &leaf, const std::string &hostPath, const std::string &name,
                      const struct stat &st)
    {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        if (size > 0xFFFFFFFFu)
            return fail("'%s' is too large for the archive (%llu bytes)", hostPath.c_str(),
                        static_cast<unsigned long long>(size));
        const int fd = openat(dirFd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        FILE *in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
        if (!in) {
            if (fd >= 0)
                close(fd);
            return fail("cannot open '%s' for read", hostPath.c_str());
        }
        bool ok = write_entry(name, st.st_mode, size, 0);
        if (ok) {
            const CopyResult r = copy_file_bytes(in, out_, size);
            length_ += r.copied;
            if (r.writeFailed) {
                ok = write_failed();
            } else if (r.readFailed) {
                // The file shrank while it was read: the entry keeps the size
                // its header announced, the missing tail reads as zeros.
                std::fprintf(stderr, "cannot read %llu bytes of '%s'\n",
                             static_cast<unsigned long long>(size), hostPath.c_str());
                ok = write_zeros(size - r.copied);
            }
        }
        std::fclose(in);
        return ok;
    }

    // Padding, header, name and its NUL, padding. The data follows.
    bool write_entry(const std::string &name, unsigned hostMode, uint64_t dataSize, dev_t rdev)
    {
        if (!pad(4))
            return false;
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
        std::snprintf(header, sizeof header,
                      "%06x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x", 0x070701, g_next_inode++, mode,
                      0, 0, 1, 0, static_cast<unsigned>(dataSize), 0, 0, major(rdev), minor(rdev),
                      static_cast<unsigned>(name.size() + 1), 0);
        if (std::fwrite(header, 1, 110, out_) != 110 || std::fwrite(name.c_str(), 1, name.size() + 1, out_) != name.size() + 1)
            return write_failed();
        length_ += 111 + name.size();
        return pad(4);
    }

    bool write_data(const char *data, size_t n)
    {
        if (std::fwrite(data, 1, n, out_) != n)
            return write_failed();
        length_ += n;
        return true;
    }

    bool write_zeros(uint64_t n)
    {
        if (!write_zero_bytes(out_, n))
            return write_failed();
        length_ += n;
        return true;
    }

    bool pad(unsigned align) { return write_zeros(padding_to(length_, align)); }

    bool write_failed() { return fail("failed writing '%s': %s", outputPath_, std::strerror(errno)); }

    const char *outputPath_;
    const PermissionList *list_;
    FILE *out_ = nullptr;
    uint64_t length_ = 0;
    dev_t outDev_ = 0;
    ino_t outIno_ = 0;
};

int run(int argc, const char *const *argv)
{
    PermissionList list;
    const PermissionList *listUsed = nullptr;
    if (argc >= 2 && std::strcmp(argv[0], "-f") == 0) {
        if (!list.load(argv[1])) {
            std::fprintf(stderr, "error: failed to open canned file\n");
            return -1;
        }
        listUsed = &list;
        argc -= 2;
        argv += 2;
    }
    if (argc < 1) {
        std::fprintf(stderr, "error: no directories to process?!\n");
        return -1;
    }
    ArchiveWriter writer(argv[0], listUsed);
    if (argc < 2) {
        std::fprintf(stderr, "error: no directories to process?!\n");
        return -1;
    }
    const char *root = argv[1];
    const int rootFd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        std::fprintf(stderr, "error: cannot open directory '%s'\n", root);
        return -1;
    }
    if (!writer.create()) {
        close(rootFd);
        std::fprintf(stderr, "ERRPR:cannot open for write\n");
        return -1;
    }
    if (!writer._archive_dir(rootFd, root, std::string()) || !writer.finish()) {
        writer.discard();
        return -1;
    }
    return 0;
}

} // namespace

int make_ramdisk_archive(int argc, const char *const *argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "error: out of memory\n");
        return -1;
    }
}

unsigned ramdisk_next_inode() { return g_next_inode.load(); }
