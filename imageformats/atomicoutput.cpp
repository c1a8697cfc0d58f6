/*
 * Writes an output into a temporary file beside its destination and puts it in place only at
 * commit; a destination that exists and is neither a regular file nor a folder is written directly
 * instead. open and openAt check the destination, then create picks an unused random name with
 * O_EXCL. write, writeZeros and writeAt put bytes at positions counted by written, and stream
 * wraps the same descriptor in a FILE*. commit flushes, optionally fsyncs and closes, then
 * exchanges names with an existing regular file or renames, and syncs the folder when asked.
 * discard, also run by the destructor and after every failed commit, closes the descriptors and
 * removes the temporary file.
 */
#include "atomicoutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "a/b/c" gives "a/b", "/x" gives "/", and a bare "x" gives ".".
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Some file systems refuse fsync on a folder; the rename has happened all
// the same, so that is not a failure of the write.
void syncFolder(int dfd)
{
    if (dfd >= 0)
        ::fsync(dfd);
}

// The folder is opened read-only only to fsync it; when it cannot be opened the sync is skipped.
void syncFolder(const std::string &dir)
{
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        syncFolder(dfd);
        ::close(dfd);
    }
}

} // namespace

// The generator is seeded once per thread (a pack opens many outputs).
std::string temporaryEntryName()
{
    thread_local std::mt19937_64 rng = [] {
        std::random_device seed;
        // Two 32-bit draws make the 64-bit seed; thread_local keeps each thread's generator state
        // apart.
        return std::mt19937_64((std::uint64_t(seed()) << 32) ^ seed());
    }();
    char name[32];
    // Zero-padded to 16 digits: a draw of 0xab gives ".iwtmp-00000000000000ab", 23 characters,
    // well within the buffer.
    std::snprintf(name, sizeof name, ".iwtmp-%016llx", static_cast<unsigned long long>(rng()));
    return name;
}

namespace {

// Writes all of length bytes at offset, or at the file position for -1;
// false with errno set.
bool writeAll(int fd, const void *data, std::size_t length, std::int64_t offset)
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    const auto *p = static_cast<const unsigned char *>(data);
    while (length > 0) {
        // pwrite leaves the descriptor's file offset alone; write at the current position serves
        // descriptors without positions, such as pipes.
        const ssize_t put = offset < 0 ? ::write(fd, p, length) : ::pwrite(fd, p, length, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write of zero bytes would loop forever, so it ends the loop and is reported as out
            // of space.
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        p += put;
        length -= std::size_t(put);
        if (offset >= 0)
            offset += put;
    }
    return true;
}

// Puts the new file in place of an existing regular file by exchanging the
// two names in one step, then removes the old file under the temporary name.
// A plain rename over an existing file makes some file systems (ext4) write
// the whole new file out before the rename returns, their guard against empty
// files after a crash; that is what the sync option is for, and an image of
// gigabytes without it should not wait for the disk. False when there is no
// such file or the file system cannot exchange names: then rename.
bool exchangeWithOld(int at, const std::string &temp, const std::string &destination)
{
    struct stat st;
    if (::fstatat(at, destination.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    // After the exchange the old file carries the temporary name, so it is unlinked under that
    // name.
    if (::renameat2(at, temp.c_str(), at, destination.c_str(), RENAME_EXCHANGE) != 0)
        return false;
    ::unlinkat(at, temp.c_str(), 0);
    return true;
}

} // namespace

std::string textWithErrno(const std::string &text, int err)
{
    return text + ": " + std::strerror(err);
}

AtomicOutput::~AtomicOutput()
{
    discard();
}

void AtomicOutput::discard()
{
    // The stream was made by fdopen on fd, so fclose closes fd too and fd must not be closed
    // again.
    if (file) {
        std::fclose(file); // closes fd as well
        file = nullptr;
        fd = -1;
    }
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    // In the direct case tempName holds the destination itself, which must not be unlinked.
    if (!tempName.empty() && !direct)
        ::unlinkat(dirFd >= 0 ? dirFd : AT_FDCWD, tempName.c_str(), 0);
    tempName.clear();
    tempPath.clear();
    if (dirFd >= 0)
        ::close(dirFd);
    dirFd = -1;
    written = 0;
    direct = false;
}

bool AtomicOutput::open(const std::string &destination, std::string &error)
{
    return open(destination, Options(), error);
}

bool AtomicOutput::open(const std::string &destination, const Options &options, std::string &error)
{
    discard();
    finalName = destination;
    // A trailing slash leaves no file name to replace.
    if (destination.empty() || destination.back() == '/') {
        error = "no file name given for the output";
        errno = EINVAL;
        return false;
    }
    struct stat st;
    // stat follows links, so a link to a device or pipe is written through directly; a missing
    // destination goes on to create.
    if (::stat(destination.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = destination + " is a folder";
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // No O_CREAT or O_TRUNC: the entry exists and is written as it is.
            fd = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) {
                const int err = errno;
                error = textWithErrno("cannot open " + destination, err);
                errno = err;
                return false;
            }
            direct = true;
            // Nothing is renamed in the direct case, so there is no sync on commit.
            syncOnCommit = false;
            tempName = tempPath = destination;
            return true;
        }
    }
    return create(folderOf(destination), options, error);
}

bool AtomicOutput::openAt(int folder, const std::string &name, const Options &options, std::string &error)
{
    discard();
    finalName = name;
    if (name.empty() || name.find('/') != std::string::npos) {
        error = "\"" + name + "\" is not a file name";
        errno = EINVAL;
        return false;
    }
    struct stat st;
    // A link named name is not taken for a folder here; the rename at commit replaces the link,
    // not its target.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        error = name + " is a folder";
        errno = EISDIR;
        return false;
    }
    // The object owns this duplicate and closes it itself; the caller's folder descriptor is left
    // alone.
    dirFd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (dirFd < 0) {
        const int err = errno;
        error = textWithErrno("cannot use the folder of " + name, err);
        errno = err;
        return false;
    }
    return create(std::string(), options, error);
}

bool AtomicOutput::create(const std::string &folder, const Options &options, std::string &error)
{
    syncOnCommit = options.sync;
    int lastErrno = 0;
    // Only a name already taken (EEXIST) retries with a new name, at most 100 times; any other
    // error ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporaryEntryName();
        // Avoids "//name" when the folder is the root.
        const std::string candidate = dirFd >= 0 ? name : (folder == "/" ? "/" : folder + "/") + name;
        fd = ::openat(dirFd >= 0 ? dirFd : AT_FDCWD, candidate.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode & 07777);
        if (fd >= 0) {
            tempName = candidate;
            // For openAt the path goes through /proc/self/fd, so a tool that needs a path reaches
            // the file without looking up the folder again.
            tempPath = dirFd >= 0 ? "/proc/self/fd/" + std::to_string(dirFd) + "/" + name : candidate;
            return true;
        }
        lastErrno = errno;
        if (errno != EEXIST)
            break;
    }
    error = textWithErrno("cannot create a file in " + (dirFd >= 0 ? "the folder of " + finalName : folder),
                          lastErrno);
    if (dirFd >= 0)
        ::close(dirFd);
    dirFd = -1;
    errno = lastErrno;
    return false;
}

bool AtomicOutput::write(const void *data, std::size_t length)
{
    // A pipe has no positions: one write after the other.
    if (!writeAll(fd, data, length, direct ? -1 : std::int64_t(written)))
        return false;
    written += length;
    return true;
}

bool AtomicOutput::writeZeros(std::uint64_t count)
{
    static const unsigned char zeros[65536] = {};
    while (count > 0) {
        // Chunks of at most 65536 bytes: a count of 100000 is written as 65536 and then 34464.
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(count, sizeof zeros));
        if (!write(zeros, chunk))
            return false;
        count -= chunk;
    }
    return true;
}

bool AtomicOutput::writeAt(std::uint64_t offset, const void *data, std::size_t length)
{
    // A positioned write that leaves written, and with it position(), unchanged.
    return writeAll(fd, data, length, std::int64_t(offset));
}

std::FILE *AtomicOutput::stream()
{
    // Writes went through pwrite and never moved the file offset, so it is set to written first;
    // "w+b" matches the O_RDWR temporary file and "wb" the write-only direct one.
    if (!file && fd >= 0 && (direct || ::lseek(fd, off_t(written), SEEK_SET) >= 0))
        file = ::fdopen(fd, direct ? "wb" : "w+b");
    return file;
}

bool AtomicOutput::commit(std::string &error)
{
    if (fd < 0) {
        error = "nothing was written to " + finalName;
        return false;
    }
    int failedErrno = 0;
    if (file) {
        if (std::fflush(file) != 0 || std::ferror(file))
            failedErrno = errno ? errno : EIO;
    }
    if (!failedErrno && syncOnCommit && ::fsync(fd) != 0)
        failedErrno = errno;
    int closed;
    if (file) {
        closed = std::fclose(file);
        file = nullptr;
    } else {
        closed = ::close(fd);
    }
    fd = -1;
    // A failure from close counts only when nothing failed before it, so the first reason is
    // reported.
    if (!failedErrno && closed != 0)
        failedErrno = errno;
    if (failedErrno) {
        error = textWithErrno("cannot write " + finalName, failedErrno);
        discard();
        return false;
    }
    if (direct) {
        tempName.clear();
        tempPath.clear();
        direct = false;
        return true;
    }
    const int at = dirFd >= 0 ? dirFd : AT_FDCWD;
    // The exchange is used only without sync; with sync the plain rename runs after the fsync.
    if (!syncOnCommit && exchangeWithOld(at, tempName, finalName)) {
        tempName.clear();
        tempPath.clear();
        if (dirFd >= 0)
            ::close(dirFd);
        dirFd = -1;
        return true;
    }
    if (::renameat(at, tempName.c_str(), at, finalName.c_str()) != 0) {
        error = textWithErrno("cannot replace " + finalName, errno);
        discard();
        return false;
    }
    tempName.clear();
    tempPath.clear();
    // Syncing the folder after the rename is what makes the new name itself survive a crash.
    if (syncOnCommit) {
        if (dirFd >= 0)
            syncFolder(dirFd);
        else
            syncFolder(folderOf(finalName));
    }
    if (dirFd >= 0)
        ::close(dirFd);
    dirFd = -1;
    return true;
}

bool writeFileAtomically(const std::string &path, std::string_view contents, std::string &error, unsigned mode,
                         bool sync)
{
    AtomicOutput out;
    AtomicOutput::Options options;
    options.mode = mode;
    options.sync = sync;
    if (!out.open(path, options, error))
        return false;
    // On a failed write out's destructor runs discard and removes the temporary file.
    if (!out.write(contents)) {
        error = textWithErrno("cannot write " + path, errno);
        return false;
    }
    return out.commit(error);
}
