#pragma once
// File plumbing shared by the package and logo image formats: positioned
// reads from a file or a memory buffer, streaming with a large buffer and a
// running checksum, files written beside their final name and renamed into
// place, and the check that a stored name is a plain file name.
// Plain C++ and POSIX; every offset and size is 64-bit.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvpkg {

// Data is streamed in pieces of this size: large enough that the per-call
// cost vanishes, small enough to stay in the processor's cache between
// being read, checksummed and written.
inline constexpr size_t kStreamBufferSize = 1u << 20;

// Little-endian field access for the on-disk structures.
inline uint16_t getLe16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t getLe32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t getLe64(const unsigned char *p) { return uint64_t(getLe32(p)) | (uint64_t(getLe32(p + 4)) << 32); }
inline void putLe16(unsigned char *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void putLe64(unsigned char *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The next multiple of alignment (a power of two) at or after value, or
// UINT64_MAX when that does not fit.
inline uint64_t alignUp(uint64_t value, uint64_t alignment)
{
    if (value > UINT64_MAX - (alignment - 1))
        return UINT64_MAX;
    return (value + alignment - 1) & ~(alignment - 1);
}

// "text: <strerror(err)>".
std::string withErrno(const std::string &text, int err);

// Bytes readable at positions: a file or a buffer.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly length bytes at offset; false on a short read or an error.
    virtual bool readAt(uint64_t offset, void *buffer, size_t length) = 0;
    // A file descriptor to copy from in the kernel, or -1.
    virtual int descriptor() const { return -1; }
};

class MemorySource : public ByteSource
{
public:
    MemorySource(const void *data, size_t size) : bytes(static_cast<const unsigned char *>(data)), length(size) {}
    uint64_t size() const override { return length; }
    bool readAt(uint64_t offset, void *buffer, size_t count) override;

private:
    const unsigned char *bytes;
    size_t length;
};

class FileSource : public ByteSource
{
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // Opens a regular file for reading; on failure error says why.
    bool open(const std::string &path, std::string &error);
    uint64_t size() const override { return length; }
    bool readAt(uint64_t offset, void *buffer, size_t count) override;
    // The size the file has now (it may have changed since open).
    uint64_t currentSize() const;
    const std::string &path() const { return name; }
    int descriptor() const override { return fd; }

private:
    int fd = -1;
    uint64_t length = 0;
    std::string name;
};

// Where streamed bytes go: a file descriptor written sequentially, or nowhere.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    virtual bool write(const void *data, size_t length) = 0;
    // A file descriptor open for reading and writing, positioned where the
    // next bytes go, that bytes may be copied to in the kernel; or -1.
    virtual int descriptor() const { return -1; }
    // Where the next bytes go, and the note that count bytes were added
    // through the descriptor.
    virtual uint64_t position() const { return 0; }
    virtual void advanced(uint64_t) {}
};

// The buffer streamRange works with, kept for reuse between calls (a
// package streams many entries).
class StreamBuffers
{
public:
    unsigned char *get(size_t size);

private:
    std::unique_ptr<unsigned char[]> data;
    size_t capacity = 0;
};

// Streams length bytes from source at offset into sink (may be null),
// updating crc as it goes, kStreamBufferSize bytes at a time. From a file to
// a file the bytes are copied in the kernel and the checksum is taken of what
// arrived in the destination; otherwise they pass through the buffer. On
// failure error names what failed.
bool streamRange(ByteSource &source, uint64_t offset, uint64_t length, ByteSink *sink, uint32_t &crc,
                 StreamBuffers &buffers, std::string &error);

// A new file beside its final path, renamed into place by commit(); dropped
// (removed) when the object goes without a commit. The previous file of that
// name, if any, stays untouched until the rename.
class ReplacementFile : public ByteSink
{
public:
    ReplacementFile() = default;
    ~ReplacementFile() override;
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    bool create(const std::string &finalPath, std::string &error);
    bool write(const void *data, size_t length) override;
    bool writeZeros(uint64_t count);
    bool writeAt(uint64_t offset, const void *data, size_t length);
    uint64_t position() const override { return written; }
    int descriptor() const override { return fd; }
    void advanced(uint64_t count) override { written += count; }
    // Closes, then renames over the final path.
    bool commit(std::string &error);
    const std::string &temporaryPath() const { return tempPath; }

private:
    void drop();
    int fd = -1;
    uint64_t written = 0;
    std::string finalName;
    std::string tempPath;
};

// Reads a whole small file (at most maxSize bytes); false with a message when
// it cannot be read or is larger.
bool readSmallFile(const std::string &path, uint64_t maxSize, std::string &contents, std::string &error);

// Writes a whole small file through a ReplacementFile.
bool writeSmallFile(const std::string &path, std::string_view contents, std::string &error);

// dir + "/" + name, without doubling a trailing slash.
std::string joinPath(const std::string &dir, const std::string &name);
// The folder part of a path ("." when there is none).
std::string parentOf(const std::string &path);
// Creates a folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string &dir, std::string &error);

// A name that can be created as one file inside a folder: not empty, not "."
// or "..", without "/", "\\" or NUL.
bool isPlainFileName(std::string_view name);

} // namespace orvpkg
