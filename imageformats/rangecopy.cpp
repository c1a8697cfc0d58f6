#include "imageformats/rangecopy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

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

std::string systemError(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

Result copyByBuffer(int inFd, std::uint64_t inOffset, int outFd, std::uint64_t outOffset, std::uint64_t length,
                    std::string *error)
{
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyBufferSize));
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    while (length > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, size));
        if (!readExact(inFd, inOffset, buffer.get(), n)) {
            if (errno == 0) {
                if (error)
                    *error = "input ends early";
                return Result::ShortInput;
            }
            if (error)
                *error = systemError("read error");
            return Result::ReadError;
        }
        if (!writeExact(outFd, outOffset, buffer.get(), n)) {
            if (error)
                *error = systemError("write error");
            return Result::WriteError;
        }
        inOffset += n;
        outOffset += n;
        length -= n;
    }
    return Result::Ok;
}

} // namespace

Result copyRange(int inFd, std::uint64_t inOffset, int outFd, std::uint64_t outOffset, std::uint64_t length,
                 std::string *error)
{
    bool kernelCopy = true;
    while (length > 0 && kernelCopy) {
        auto in = static_cast<off_t>(inOffset);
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
        if (n == 0) {
            if (error)
                *error = "input ends early";
            return Result::ShortInput;
        }
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF
            || errno == EPERM || errno == ETXTBSY) {
            kernelCopy = false; // not between these files: copy through a buffer
            break;
        }
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
            if (error)
                *error = systemError("write error");
            return Result::WriteError;
        }
        if (error)
            *error = systemError("copy error");
        return Result::ReadError;
    }
    if (length == 0)
        return Result::Ok;
    return copyByBuffer(inFd, inOffset, outFd, outOffset, length, error);
}

} // namespace rangecopy
