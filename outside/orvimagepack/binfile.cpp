#include "binfile.h"

#include "crc32c.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvpkg {

std::string withErrno(const std::string &text, int err)
{
    return text + ": " + std::strerror(err);
}

bool MemorySource::readAt(uint64_t offset, void *buffer, size_t count)
{
    if (offset > length || count > length - offset)
        return false;
    if (count)
        std::memcpy(buffer, bytes + offset, count);
    return true;
}

FileSource::~FileSource()
{
    if (fd >= 0)
        ::close(fd);
}

bool FileSource::open(const std::string &path, std::string &error)
{
    name = path;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = withErrno("cannot open " + path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = withErrno("cannot read " + path, errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    length = uint64_t(st.st_size);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

bool FileSource::readAt(uint64_t offset, void *buffer, size_t count)
{
    auto *p = static_cast<unsigned char *>(buffer);
    while (count > 0) {
        if (offset > uint64_t(INT64_MAX))
            return false;
        const ssize_t got = ::pread(fd, p, count, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        offset += uint64_t(got);
        count -= size_t(got);
    }
    return true;
}

uint64_t FileSource::currentSize() const
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : UINT64_MAX;
}

bool streamRange(ByteSource &source, uint64_t offset, uint64_t length, ByteSink *sink, uint32_t &crc,
                 std::vector<unsigned char> &buffer, std::string &error)
{
    const size_t wanted = size_t(std::min<uint64_t>(length, kStreamBufferSize));
    if (buffer.size() < wanted)
        buffer.resize(wanted);
    while (length > 0) {
        const size_t chunk = size_t(std::min<uint64_t>(length, buffer.size()));
        if (!source.readAt(offset, buffer.data(), chunk)) {
            error = "cannot read " + std::to_string(chunk) + " bytes at offset " + std::to_string(offset);
            return false;
        }
        crc = crc32c(crc, buffer.data(), chunk);
        if (sink && !sink->write(buffer.data(), chunk)) {
            error = withErrno("cannot write", errno);
            return false;
        }
        offset += chunk;
        length -= chunk;
    }
    return true;
}

ReplacementFile::~ReplacementFile()
{
    drop();
}

void ReplacementFile::drop()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (!tempPath.empty())
        ::unlink(tempPath.c_str());
    tempPath.clear();
}

bool ReplacementFile::create(const std::string &finalPath, std::string &error)
{
    drop();
    finalName = finalPath;
    written = 0;
    const std::string dir = parentOf(finalPath);
    std::random_device seed;
    std::mt19937_64 rng((uint64_t(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
        const std::string candidate = joinPath(dir, std::string(".iwtmp-") + suffix);
        // 0666 before the umask, as any new file of the user.
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            tempPath = candidate;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    error = withErrno("cannot create a file in " + dir, errno);
    return false;
}

bool ReplacementFile::write(const void *data, size_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
    while (length > 0) {
        const ssize_t put = ::write(fd, p, length);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        length -= size_t(put);
        written += uint64_t(put);
    }
    return true;
}

bool ReplacementFile::writeZeros(uint64_t count)
{
    static const unsigned char zeros[65536] = {};
    while (count > 0) {
        const size_t chunk = size_t(std::min<uint64_t>(count, sizeof zeros));
        if (!write(zeros, chunk))
            return false;
        count -= chunk;
    }
    return true;
}

bool ReplacementFile::writeAt(uint64_t offset, const void *data, size_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
    while (length > 0) {
        const ssize_t put = ::pwrite(fd, p, length, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        offset += uint64_t(put);
        length -= size_t(put);
    }
    return true;
}

bool ReplacementFile::commit(std::string &error)
{
    if (fd < 0) {
        error = "nothing to write";
        return false;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        error = withErrno("cannot write " + finalName, errno);
        drop();
        return false;
    }
    if (::rename(tempPath.c_str(), finalName.c_str()) != 0) {
        error = withErrno("cannot replace " + finalName, errno);
        drop();
        return false;
    }
    tempPath.clear();
    return true;
}

bool readSmallFile(const std::string &path, uint64_t maxSize, std::string &contents, std::string &error)
{
    FileSource source;
    if (!source.open(path, error))
        return false;
    if (source.size() > maxSize) {
        error = path + " is larger than " + std::to_string(maxSize) + " bytes";
        return false;
    }
    contents.resize(size_t(source.size()));
    if (!source.readAt(0, contents.data(), contents.size())) {
        error = withErrno("cannot read " + path, errno);
        return false;
    }
    return true;
}

bool writeSmallFile(const std::string &path, std::string_view contents, std::string &error)
{
    ReplacementFile out;
    if (!out.create(path, error))
        return false;
    if (!out.write(contents.data(), contents.size())) {
        error = withErrno("cannot write " + path, errno);
        return false;
    }
    return out.commit(error);
}

std::string joinPath(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string parentOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool makeFolders(const std::string &dir, std::string &error)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (std::filesystem::is_directory(dir))
        return true;
    error = "cannot create the folder " + dir + (ec ? ": " + ec.message() : std::string());
    return false;
}

bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

} // namespace orvpkg
