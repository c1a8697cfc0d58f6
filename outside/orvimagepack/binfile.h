#pragma once
// File plumbing shared by the package and logo image formats: positioned
// reads from a file or a memory buffer, and streaming with a large buffer and
// a running checksum into an output written through AtomicOutput. Field
// access is the format layer's byteorder.h, stored names are checked by its
// one name rule (safename.h, Windows-born names), plain copies go through its
// range copier.
// Plain C++ and POSIX; every offset and size is 64-bit.

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"
#include "imageformats/safename.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvpkg {

// Data is streamed in pieces of this size: large enough that the per-call
// cost vanishes, small enough to stay in the processor's cache between
// being read, checksummed and written.
inline constexpr size_t kStreamBufferSize = 1u << 20;

// The next multiple of alignment (a power of two) at or after value, or
// UINT64_MAX when that does not fit.
inline uint64_t alignUp(uint64_t value, uint64_t alignment)
{
    if (value > UINT64_MAX - (alignment - 1))
        return UINT64_MAX;
    return (value + alignment - 1) & ~(alignment - 1);
}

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

// Where streamed bytes go: a file written at increasing positions, or
// nowhere.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    virtual bool write(const void *data, size_t length) = 0;
    // A file descriptor open for reading and writing that bytes may be copied
    // to in the kernel, at position(); or -1.
    virtual int descriptor() const { return -1; }
    // Where the next bytes go, and the note that count bytes were added
    // through the descriptor.
    virtual uint64_t position() const { return 0; }
    virtual void advanced(uint64_t) {}
    // Whether writeAt works: bytes put anywhere ahead of position(), from
    // another thread too, without moving it (advanced() does that).
    virtual bool positioned() const { return false; }
    virtual bool writeAt(uint64_t, const void *, size_t) { return false; }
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

// Streams into an AtomicOutput. With Copy::ThroughBuffer the bytes always
// pass through streamRange's buffer, which takes their checksum on the way:
// one read of the source and no read-back of what was written.
class OutputSink final : public ByteSink
{
public:
    enum class Copy { InKernel, ThroughBuffer };
    explicit OutputSink(AtomicOutput &output, Copy copy = Copy::InKernel) : out(output), copy(copy) {}
    bool write(const void *data, size_t length) override { return out.write(data, length); }
    int descriptor() const override { return copy == Copy::InKernel ? out.descriptor() : -1; }
    uint64_t position() const override { return out.position(); }
    void advanced(uint64_t count) override { out.advanced(count); }
    bool positioned() const override { return !out.isDirect(); }
    bool writeAt(uint64_t at, const void *data, size_t length) override { return out.writeAt(at, data, length); }

private:
    AtomicOutput &out;
    Copy copy;
};

// Streams length bytes from source at offset into sink (may be null),
// updating crc as it goes, kStreamBufferSize bytes at a time. From a file to
// a file the bytes are copied in the kernel and the checksum is taken of what
// arrived in the destination: large entries through a pipe with splice (the
// page cache takes that much faster than copy_file_range's 64 KiB steps at
// the 4 KiB-aligned entry offsets) with the read-back on a thread of its own,
// the others by the format layer's plain range copy. Otherwise they pass
// through the buffer; from a file to a positioned sink or to none (a
// checksum only), the second half of a large range goes through a second
// buffer on a thread of its own (both processors move bytes, each byte is
// still read once, and the two halves' checksums are joined). On failure
// error names what failed.
// An observer, when given, is told the bytes moved after each piece; when it
// answers false the stream stops and fails with the error "cancelled".
using StreamObserver = std::function<bool(uint64_t bytes)>;
bool streamRange(ByteSource &source, uint64_t offset, uint64_t length, ByteSink *sink, uint32_t &crc,
                 StreamBuffers &buffers, std::string &error, const StreamObserver *observer = nullptr);

// dir + "/" + name, without doubling a trailing slash.
std::string joinPath(const std::string &dir, const std::string &name);
// Creates a folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string &dir, std::string &error);

} // namespace orvpkg
