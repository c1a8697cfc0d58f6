#include "atomicoutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncFolder(const std::string &dir)
{
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    // Some file systems refuse fsync on a folder; the rename has happened
    // all the same, so that is not a failure of the write.
    const int r = ::fsync(dfd);
    const bool ok = r == 0 || errno == EINVAL || errno == EROFS;
    ::close(dfd);
    return ok;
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
    if (file) {
        std::fclose(file); // closes fd as well
        file = nullptr;
        fd = -1;
    }
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!tempPath.empty())
        ::unlink(tempPath.c_str());
    tempPath.clear();
    written = 0;
}

bool AtomicOutput::open(const std::string &destination, std::string &error)
{
    return open(destination, Options(), error);
}

bool AtomicOutput::open(const std::string &destination, const Options &options, std::string &error)
{
    discard();
    finalName = destination;
    syncOnCommit = options.sync;
    if (destination.empty() || destination.back() == '/') {
        error = "no file name given for the output";
        return false;
    }
    struct stat st;
    if (::stat(destination.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = destination + " is a folder";
        return false;
    }
    const std::string dir = folderOf(destination);
    std::random_device seed;
    std::mt19937_64 rng((std::uint64_t(seed()) << 32) ^ seed());
    int lastErrno = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
        const std::string candidate = (dir == "/" ? std::string("/") : dir + "/") + ".iwtmp-" + suffix;
        fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, options.mode & 07777);
        if (fd >= 0) {
            tempPath = candidate;
            return true;
        }
        lastErrno = errno;
        if (errno != EEXIST)
            break;
    }
    error = textWithErrno("cannot create a file in " + dir, lastErrno);
    return false;
}

bool AtomicOutput::write(const void *data, std::size_t length)
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    const auto *p = static_cast<const unsigned char *>(data);
    while (length > 0) {
        const ssize_t put = ::write(fd, p, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        p += put;
        length -= std::size_t(put);
        written += std::uint64_t(put);
    }
    return true;
}

bool AtomicOutput::writeZeros(std::uint64_t count)
{
    static const unsigned char zeros[65536] = {};
    while (count > 0) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(count, sizeof zeros));
        if (!write(zeros, chunk))
            return false;
        count -= chunk;
    }
    return true;
}

bool AtomicOutput::writeAt(std::uint64_t offset, const void *data, std::size_t length)
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    const auto *p = static_cast<const unsigned char *>(data);
    while (length > 0) {
        const ssize_t put = ::pwrite(fd, p, length, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        p += put;
        offset += std::uint64_t(put);
        length -= std::size_t(put);
    }
    return true;
}

std::FILE *AtomicOutput::stream()
{
    if (!file && fd >= 0)
        file = ::fdopen(fd, "w+b");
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
    if (!failedErrno && closed != 0)
        failedErrno = errno;
    if (failedErrno) {
        error = textWithErrno("cannot write " + finalName, failedErrno);
        discard();
        return false;
    }
    if (::rename(tempPath.c_str(), finalName.c_str()) != 0) {
        error = textWithErrno("cannot replace " + finalName, errno);
        discard();
        return false;
    }
    tempPath.clear();
    if (syncOnCommit)
        syncFolder(folderOf(finalName));
    return true;
}

bool writeFileAtomically(const std::string &path, std::string_view contents, std::string &error, unsigned mode)
{
    AtomicOutput out;
    AtomicOutput::Options options;
    options.mode = mode;
    options.sync = true;
    if (!out.open(path, options, error))
        return false;
    if (!out.write(contents)) {
        error = textWithErrno("cannot write " + path, errno);
        return false;
    }
    return out.commit(error);
}
