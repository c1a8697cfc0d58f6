#include "binfile.h"

#include "crc32c.h"

#include "imageformats/rangecopy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvpkg {

using rangecopy::kernelCopyUnsupported;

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
        error = textWithErrno("cannot open " + path, errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = textWithErrno("cannot read " + path, errno);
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
    return offset <= uint64_t(INT64_MAX) && rangecopy::readExact(fd, offset, buffer, count);
}

uint64_t FileSource::currentSize() const
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : UINT64_MAX;
}

unsigned char *StreamBuffers::get(size_t size)
{
    if (capacity < size) {
        data.reset(new unsigned char[size]);
        capacity = size;
    }
    return data.get();
}

namespace {

std::string readFailure(size_t count, uint64_t offset)
{
    return "cannot read " + std::to_string(count) + " bytes at offset " + std::to_string(offset);
}

// Checksums what a kernel copy wrote by reading it back, on a thread of its
// own and a few pieces behind the copy, so the copy of the next piece and the
// read-back of the last one overlap. Pieces are taken in the order given.
class ReadBackChecksum
{
public:
    ReadBackChecksum(int fd, uint32_t crc)
        : fd(fd)
        , crc(crc)
    {
        try {
            worker = std::thread([this] { loop(); });
        } catch (const std::system_error &) {
            inlineOnly = true; // no thread to be had: read back as the copy goes
        }
    }
    ~ReadBackChecksum() { finish(); }

    void add(uint64_t at, size_t count)
    {
        if (inlineOnly) {
            checksum(buffer(), at, count);
            return;
        }
        std::unique_lock lock(mutex);
        // A short queue keeps what is read back still in the page cache.
        changed.wait(lock, [this] { return pending.size() < 3; });
        pending.push_back({at, count});
        changed.notify_all();
    }

    // Waits until every piece is checksummed. False (with errno's value in
    // err) when a read-back failed.
    bool finish(uint32_t *result = nullptr, int *err = nullptr)
    {
        if (worker.joinable()) {
            {
                std::lock_guard lock(mutex);
                closing = true;
            }
            changed.notify_all();
            worker.join();
        }
        if (result)
            *result = crc;
        if (err)
            *err = readError;
        return readError == 0;
    }

private:
    struct Piece
    {
        uint64_t at;
        size_t count;
    };

    unsigned char *buffer()
    {
        if (!own)
            own.reset(new unsigned char[kStreamBufferSize]);
        return own.get();
    }

    // Reads back and checksums count bytes at at, a buffer's worth at a time.
    void checksum(unsigned char *buf, uint64_t at, size_t count)
    {
        while (count > 0 && !readError) {
            const size_t n = std::min(count, kStreamBufferSize);
            if (!rangecopy::readExact(fd, at, buf, n)) {
                readError = errno ? errno : EIO;
                return;
            }
            crc = crc32c(crc, buf, n);
            at += n;
            count -= n;
        }
    }

    void loop()
    {
        unsigned char *buf = buffer();
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !pending.empty() || closing; });
                if (pending.empty())
                    return;
                piece = pending.front();
                pending.pop_front();
            }
            changed.notify_all();
            checksum(buf, piece.at, piece.count);
        }
    }

    const int fd;
    uint32_t crc;
    int readError = 0;
    bool inlineOnly = false;
    bool closing = false;
    std::unique_ptr<unsigned char[]> own;
    std::deque<Piece> pending;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;
};

// Moves bytes between two files through a pipe with splice(): the pages pass
// through the kernel only, in steps as large as the pipe (1 MiB where the
// system allows). copy_file_range moves 64 KiB at a time, and when the
// destination offset is not a multiple of that (package entries are aligned
// to 4 KiB only) every step straddles two of the page cache's large pages,
// which makes it markedly slower than a copy to an aligned offset.
class PipeCopy
{
public:
    PipeCopy()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        readEnd = fds[0];
        writeEnd = fds[1];
        const int size = ::fcntl(writeEnd, F_SETPIPE_SZ, int(kStreamBufferSize));
        const int got = size > 0 ? size : ::fcntl(writeEnd, F_GETPIPE_SZ);
        capacity = got > 0 ? size_t(got) : 0;
    }
    ~PipeCopy()
    {
        if (readEnd >= 0)
            ::close(readEnd);
        if (writeEnd >= 0)
            ::close(writeEnd);
    }
    PipeCopy(const PipeCopy &) = delete;
    PipeCopy &operator=(const PipeCopy &) = delete;

    // Small pipes gain nothing over copy_file_range.
    bool usable() const { return readEnd >= 0 && capacity >= 256 * 1024; }

    // Moves up to count bytes from src at *from to dst at *to.
    // Returns how many moved (fewer when src ended or a later step failed:
    // the next call reports it), or -1 with errno set when nothing moved;
    // unsupported then tells that these files cannot be spliced. A
    // destination that refuses splice after the pipe was filled gets the
    // pipe's bytes written through buf (kStreamBufferSize bytes), and the
    // copy is then no longer usable.
    ssize_t move(int src, loff_t *from, int dst, loff_t *to, size_t count, unsigned char *buf, bool &unsupported)
    {
        unsupported = false;
        size_t moved = 0;
        while (moved < count) {
            const ssize_t in = ::splice(src, from, writeEnd, nullptr, std::min(count - moved, capacity), SPLICE_F_MOVE);
            if (in < 0 && errno == EINTR)
                continue;
            if (in < 0) {
                if (moved > 0)
                    break;
                unsupported = kernelCopyUnsupported(errno);
                return -1;
            }
            if (in == 0)
                break;
            size_t out = 0;
            while (out < size_t(in)) {
                const ssize_t n = ::splice(readEnd, nullptr, dst, to, size_t(in) - out, SPLICE_F_MOVE);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    capacity = 0;
                    if (!drain(dst, to, size_t(in) - out, buf)) {
                        // Part of these bytes may be in dst: no other way
                        // may go on from here.
                        errno = EIO;
                        return -1;
                    }
                    return ssize_t(moved + size_t(in));
                }
                out += size_t(n);
            }
            moved += size_t(in);
        }
        return ssize_t(moved);
    }

private:
    // Writes the count bytes waiting in the pipe to dst at *to through buf.
    bool drain(int dst, loff_t *to, size_t count, unsigned char *buf)
    {
        while (count > 0) {
            const ssize_t got = ::read(readEnd, buf, std::min(count, kStreamBufferSize));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            if (!rangecopy::writeExact(dst, uint64_t(*to), buf, size_t(got)))
                return false;
            *to += got;
            count -= size_t(got);
        }
        return true;
    }

    int readEnd = -1;
    int writeEnd = -1;
    size_t capacity = 0;
};

// Ranges from this size on are copied through the buffer in two halves.
constexpr uint64_t kSplitSize = 16 * kStreamBufferSize;

// The second half of a large range copied through a buffer: read,
// checksummed and written at its place in the sink (when there is one) on a
// thread of its own.
class TailCopy
{
public:
    TailCopy(ByteSource &source, uint64_t offset, ByteSink *sink, uint64_t at, uint64_t length)
        : source(source), offset(offset), sink(sink), at(at), length(length)
    {
    }
    ~TailCopy()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
    }
    TailCopy(const TailCopy &) = delete;
    TailCopy &operator=(const TailCopy &) = delete;

    // False when no thread could be started.
    bool start()
    {
        try {
            worker = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }
    uint64_t size() const { return length; }
    // The bytes moved since the last call.
    uint64_t takeMoved() { return moved.exchange(0); }
    // Waits for the copy: its checksum (of the half alone), or false with
    // error set.
    bool finish(uint32_t &tailCrc, std::string &error)
    {
        worker.join();
        if (readFailed) {
            error = readFailure(failedCount, failedAt);
            return false;
        }
        if (writeErrno) {
            error = textWithErrno("cannot write", writeErrno);
            return false;
        }
        tailCrc = crc;
        return true;
    }

private:
    void run()
    {
        std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[kStreamBufferSize]);
        if (!buf) {
            writeErrno = ENOMEM;
            return;
        }
        for (uint64_t done = 0; done < length && !stop;) {
            const size_t n = size_t(std::min<uint64_t>(length - done, kStreamBufferSize));
            if (!source.readAt(offset + done, buf.get(), n)) {
                readFailed = true;
                failedAt = offset + done;
                failedCount = n;
                return;
            }
            crc = crc32c(crc, buf.get(), n);
            if (sink && !sink->writeAt(at + done, buf.get(), n)) {
                writeErrno = errno ? errno : EIO;
                return;
            }
            done += n;
            moved += n;
        }
    }

    ByteSource &source;
    const uint64_t offset;
    ByteSink *sink;
    const uint64_t at;
    const uint64_t length;
    uint32_t crc = 0;
    bool readFailed = false;
    uint64_t failedAt = 0;
    size_t failedCount = 0;
    int writeErrno = 0;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> moved{0};
    std::thread worker;
};

} // namespace

bool streamRange(ByteSource &source, uint64_t offset, uint64_t length, ByteSink *sink, uint32_t &crc,
                 StreamBuffers &buffers, std::string &error, const StreamObserver *observer)
{
    unsigned char *buf = buffers.get(size_t(std::min<uint64_t>(length, kStreamBufferSize)));
    const bool kernelCopy = sink && sink->descriptor() >= 0 && source.descriptor() >= 0;
    // Large entries are copied in the kernel with the read-back beside it.
    std::unique_ptr<ReadBackChecksum> readBack;
    std::unique_ptr<PipeCopy> pipeCopy;
    if (kernelCopy && length >= 4 * kStreamBufferSize) {
        readBack = std::make_unique<ReadBackChecksum>(sink->descriptor(), crc);
        pipeCopy = std::make_unique<PipeCopy>();
        if (!pipeCopy->usable())
            pipeCopy.reset();
    }
    // The checksum of everything so far, waiting for the read-back when there
    // is one.
    auto settle = [&]() {
        if (!readBack)
            return true;
        int err = 0;
        const bool ok = readBack->finish(&crc, &err);
        readBack.reset();
        if (!ok)
            error = textWithErrno("cannot read back what was written", err);
        return ok;
    };
    // A large range through the buffer (or only checksummed): its second
    // half on a thread of its own, this loop takes the first.
    std::unique_ptr<TailCopy> tail;
    if (!kernelCopy && (!sink || sink->positioned()) && source.descriptor() >= 0 && length >= kSplitSize
        && std::thread::hardware_concurrency() > 1) {
        const uint64_t head = alignUp(length / 2, kStreamBufferSize);
        tail = std::make_unique<TailCopy>(source, offset + head, sink, sink ? sink->position() + head : 0,
                                          length - head);
        if (tail->start())
            length = head;
        else
            tail.reset();
    }
    // Between pieces: tell the observer, and stop when it says so.
    const auto stopped = [&](uint64_t moved) {
        if (tail)
            moved += tail->takeMoved();
        if (!observer || !*observer || (*observer)(moved))
            return false;
        settle();
        error = "cancelled";
        return true;
    };
    while (length > 0) {
        // With the read-back on its own thread the copy needs no buffer of
        // ours, and larger pieces mean fewer calls.
        const uint64_t piece = readBack ? 8 * kStreamBufferSize : kStreamBufferSize;
        const size_t n = size_t(std::min<uint64_t>(length, piece));
        if (kernelCopy) {
            const uint64_t at = sink->position();
            uint64_t copied = n;
            if (pipeCopy) {
                loff_t from = loff_t(offset);
                loff_t to = loff_t(at);
                bool unsupported = false;
                const ssize_t moved =
                    pipeCopy->move(source.descriptor(), &from, sink->descriptor(), &to, n, buf, unsupported);
                if (moved < 0 && unsupported) {
                    pipeCopy.reset(); // the plain copy from here
                    continue;
                }
                if (moved <= 0) {
                    const int moveErrno = errno;
                    settle();
                    error = moved == 0 ? readFailure(n, offset) : textWithErrno("cannot copy", moveErrno);
                    return false;
                }
                copied = uint64_t(moved);
                if (!pipeCopy->usable())
                    pipeCopy.reset();
            } else {
                std::string why;
                const int r = rangecopy::copyRange(source.descriptor(), offset, sink->descriptor(), at, n, &why);
                if (r != IMG_OK) {
                    settle();
                    error = r == IMG_E_TRUNCATED ? readFailure(n, offset) : "cannot copy: " + why;
                    return false;
                }
            }
            sink->advanced(copied);
            if (readBack) {
                readBack->add(at, size_t(copied));
                offset += uint64_t(copied);
                length -= uint64_t(copied);
                if (stopped(copied))
                    return false;
                continue;
            }
            if (!rangecopy::readExact(sink->descriptor(), at, buf, size_t(copied))) {
                error = textWithErrno("cannot read back what was written", errno);
                return false;
            }
            crc = crc32c(crc, buf, size_t(copied));
            offset += uint64_t(copied);
            length -= uint64_t(copied);
            if (stopped(copied))
                return false;
            continue;
        }
        if (!source.readAt(offset, buf, n)) {
            error = readFailure(n, offset);
            return false;
        }
        crc = crc32c(crc, buf, n);
        if (sink && !sink->write(buf, n)) {
            error = textWithErrno("cannot write", errno);
            return false;
        }
        offset += n;
        length -= n;
        if (stopped(n))
            return false;
    }
    if (tail) {
        uint32_t tailCrc = 0;
        if (!tail->finish(tailCrc, error))
            return false;
        crc = crc32cCombine(crc, tailCrc, tail->size());
        if (sink)
            sink->advanced(tail->size());
        const uint64_t rest = tail->takeMoved();
        tail.reset();
        if (rest && stopped(rest))
            return false;
    }
    return settle();
}

std::string joinPath(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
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

} // namespace orvpkg
