/*
 * Copies byte ranges between open files at explicit offsets. copyRange first tries copy_file_range
 * in a loop. When the kernel refuses the pair of files, or when an observer must see the bytes, it
 * finishes through copyByBuffer, which reads and writes pieces of up to 1 MiB with readExact and
 * writeExact. Errors become ImageResult codes, with text in the optional error string. copyFile
 * wraps copyRange for a whole file written through AtomicOutput.
 */
#include "imageformats/rangecopy.h"

#include "imageformats/atomicoutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rangecopy {

bool readExact(int fd, std::uint64_t offset, void *buffer, std::size_t length)
{
    auto *p = static_cast<unsigned char *>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(fd, p, length, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // pread returning 0 means end of file; errno is set to 0 so callers tell truncation from a
        // read error, as copyByBuffer does.
        if (n == 0) {
            errno = 0;
            return false;
        }
        p += n;
        offset += std::uint64_t(n);
        length -= std::size_t(n);
    }
    return true;
}

bool writeExact(int fd, std::uint64_t offset, const void *buffer, std::size_t length)
{
    const auto *p = static_cast<const unsigned char *>(buffer);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, p, length, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero-byte write would loop forever, so it is turned into a failure with EIO and
        // callers still find errno set.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        offset += std::uint64_t(n);
        length -= std::size_t(n);
    }
    return true;
}

namespace {

// Stores the text only when the caller gave a string, and returns code so callers can write return
// failed(...).
int failed(int code, std::string *error, const std::string &text)
{
    if (error)
        *error = text;
    return code;
}

std::string systemError(const char *what, int err)
{
    return std::string(what) + ": " + std::strerror(err);
}

int copyByBuffer(int inFd, std::uint64_t inOffset, int outFd, std::uint64_t outOffset, std::uint64_t length,
                 std::string *error, const Observer &observe)
{
    // The buffer is never larger than the remaining length, so a 10-byte copy allocates 10 bytes,
    // not 1 MiB.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyBufferSize));
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    while (length > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, size));
        if (!readExact(inFd, inOffset, buffer.get(), n)) {
            if (errno == 0)
                return failed(IMG_E_TRUNCATED, error, "input ends early");
            return failed(IMG_E_READ, error, systemError("read error", errno));
        }
        if (observe)
            observe(buffer.get(), n);
        if (!writeExact(outFd, outOffset, buffer.get(), n))
            return failed(IMG_E_WRITE, error, systemError("write error", errno));
        inOffset += n;
        outOffset += n;
        length -= n;
    }
    return IMG_OK;
}

} // namespace

bool kernelCopyUnsupported(int err)
{
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF || err == EPERM
           || err == ETXTBSY;
}

int copyRange(int inFd, std::uint64_t inOffset, int outFd, std::uint64_t outOffset, std::uint64_t length,
              std::string *error, const Observer &observe)
{
    // A kernel copy is attempted only without an observer, since its bytes never pass through this
    // process.
    while (length > 0 && !observe) {
        auto in = static_cast<off_t>(inOffset);
        // Copies of the offsets are passed because copy_file_range updates them; progress is taken
        // from n instead.
        auto out = static_cast<off_t>(outOffset);
        // One call moves at most about 2 GiB; the loop carries on from there.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, 1u << 30));
        const ssize_t n = ::copy_file_range(inFd, &in, outFd, &out, chunk, 0);
        if (n > 0) {
            inOffset += std::uint64_t(n);
            outOffset += std::uint64_t(n);
            length -= std::uint64_t(n);
            continue;
        }
        if (n == 0)
            return failed(IMG_E_TRUNCATED, error, "input ends early");
        if (errno == EINTR)
            continue;
        if (kernelCopyUnsupported(errno))
            break; // not between these files: copy through a buffer
        // Space and size limits are write failures; every other error counts as a read failure.
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
            return failed(IMG_E_WRITE, error, systemError("write error", errno));
        return failed(IMG_E_READ, error, systemError("copy error", errno));
    }
    // After a fallback break, the offsets and length already hold the kernel's partial progress,
    // so the buffer copy resumes where it stopped.
    if (length == 0)
        return IMG_OK;
    return copyByBuffer(inFd, inOffset, outFd, outOffset, length, error, observe);
}

bool copyFile(const std::string &source, const std::string &destination, unsigned mode, std::string &error)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || ::fstat(in, &st) != 0) {
        error = systemError(("cannot read " + source).c_str(), errno);
        if (in >= 0)
            ::close(in);
        return false;
    }
    AtomicOutput out;
    AtomicOutput::Options options;
    // kSourceMode takes the source's permission bits, e.g. a 0644 source gives a 0644 copy.
    options.mode = mode == kSourceMode ? unsigned(st.st_mode & 07777) : mode;
    bool ok = out.open(destination, options, error);
    if (ok) {
        std::string why;
        ok = copyRange(in, 0, out.descriptor(), 0, std::uint64_t(st.st_size), &why) == IMG_OK;
        if (!ok)
            error = "cannot copy " + source + " to " + destination + ": " + why;
    }
    ::close(in);
    // commit runs only when the copy succeeded; the input is closed first in either case.
    return ok && out.commit(error);
}

} // namespace rangecopy
