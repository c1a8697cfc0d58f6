#include "sparsewriter.h"

#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Output through one large buffer: chunk headers and small chunks gather
// there, large payloads go straight to the file. When the image is rewritten
// in place, no byte goes at or past limit (the first input byte not yet read):
// what would is held in the buffer until the input has moved on.
class Output
{
public:
    explicit Output(AtomicOutput &out)
        : out(out)
    {
        buffer.reserve(kSize);
    }

    void setLimit(std::uint64_t offset) { limit = offset; }

    bool write(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        if (buffer.size() + n <= kSize && n < kSize / 2) {
            buffer.insert(buffer.end(), p, p + n);
            return true;
        }
        if (!flush())
            return false;
        std::size_t direct = 0;
        if (buffer.empty()) {
            direct = std::size_t(std::min<std::uint64_t>(n, room()));
            if (direct && !out.write(p, direct))
                return false;
        }
        buffer.insert(buffer.end(), p + direct, p + n);
        return true;
    }

    // Writes as much of the buffer as the limit allows.
    bool flush()
    {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), room()));
        if (n == 0)
            return true;
        if (!out.write(buffer.data(), n))
            return false;
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(n));
        return true;
    }

    // Writes everything: the input is no longer needed.
    bool finish()
    {
        limit = UINT64_MAX;
        return flush();
    }

private:
    std::uint64_t room() const { return limit > out.position() ? limit - out.position() : 0; }

    static constexpr std::size_t kSize = 4u << 20;
    AtomicOutput &out;
    std::vector<unsigned char> buffer;
    std::uint64_t limit = UINT64_MAX;
};

// Whether a block is one 32-bit value repeated; the value when it is.
bool fillValue(const unsigned char *block, std::uint32_t size, std::uint32_t &value)
{
    if (std::memcmp(block, block + 4, size - 4) != 0)
        return false;
    std::memcpy(&value, block, 4); // the bytes as stored: little-endian on disk and here
    return true;
}

// The blocks of [first, first + count) that lie wholly in a hole of the file
// (they read as zeros): marks them in hole[]. Blocks at or past the file's
// end are never holes here, so reading them fails as before. Without hole
// information from the filesystem nothing is marked.
void markHoles(int fd, std::uint64_t fileSize, std::uint64_t first, std::size_t count, std::uint32_t blockSize,
               std::vector<char> &hole)
{
    hole.assign(count, 0);
    const std::uint64_t start = first * blockSize;
    const std::uint64_t end = std::min(start + std::uint64_t(count) * blockSize, fileSize);
    std::uint64_t pos = start;
    while (pos < end) {
        const off_t data = ::lseek(fd, off_t(pos), SEEK_DATA);
        std::uint64_t holeEnd = 0;
        if (data >= 0)
            holeEnd = std::uint64_t(data);
        else if (errno == ENXIO)
            holeEnd = fileSize; // no data from pos on
        else
            return;
        holeEnd = std::min(holeEnd, end);
        if (holeEnd > pos) {
            const std::uint64_t from = (pos - start + blockSize - 1) / blockSize;
            const std::uint64_t to = (holeEnd - start) / blockSize;
            for (std::uint64_t b = from; b < to; ++b)
                hole[std::size_t(b)] = 1;
        }
        if (holeEnd >= end)
            return;
        const off_t next = ::lseek(fd, off_t(holeEnd), SEEK_HOLE);
        if (next < 0 || std::uint64_t(next) <= holeEnd)
            return;
        pos = std::uint64_t(next);
    }
}

// The sparse image of the raw image open as in (named rawPath in messages),
// written to out from its current position. With inPlace, in is out's own
// file: every output byte is held back until the input under it was read, and
// the file is cut to the sparse image's length at the end.
bool writeSparse(int in, const std::string &rawPath, AtomicOutput &out, bool inPlace, std::uint32_t blockSize,
                 std::uint64_t totalBlocks, const std::vector<BlockRun> &runs, std::string &error,
                 SparseWriteStats *statsOut)
{
    if (blockSize == 0 || blockSize % 4 != 0 || totalBlocks > 0xFFFFFFFFull) {
        error = "block size or block count does not fit a sparse image";
        return false;
    }
    SparseWriteStats stats;
    Output output(out);
    if (inPlace)
        output.setLimit(0);
    auto writeFailed = [&] {
        error = "cannot write " + out.destination() + ": " + std::strerror(errno ? errno : EIO);
        return false;
    };
    // The file header goes first, once the chunks are counted.
    static const unsigned char placeholder[sparse::kFileHeaderSize] = {};
    if (!output.write(placeholder, sizeof placeholder))
        return writeFailed();
    auto header = [&](std::uint16_t type, std::uint64_t blocks, std::uint64_t payload) {
        sparse::ChunkHeader h;
        h.type = type;
        h.blocks = std::uint32_t(blocks);
        h.totalSize = std::uint32_t(sparse::kChunkHeaderSize + payload);
        unsigned char bytes[sparse::kChunkHeaderSize];
        sparse::encodeChunkHeader(h, bytes);
        ++stats.chunks;
        return output.write(bytes, sizeof bytes);
    };
    // A fill run is held back so that runs split by the read buffer join up.
    std::uint64_t fillBlocks = 0;
    std::uint32_t fillWord = 0;
    auto flushFill = [&] {
        if (fillBlocks == 0)
            return true;
        stats.fillBlocks += fillBlocks;
        const bool ok = header(sparse::kChunkFill, fillBlocks, 4) && output.write(&fillWord, 4);
        fillBlocks = 0;
        return ok;
    };

    struct stat rawStat;
    if (::fstat(in, &rawStat) != 0) {
        error = "cannot read " + rawPath + ": " + std::strerror(errno);
        return false;
    }
    const std::uint64_t rawSize = std::uint64_t(rawStat.st_size);
    const std::size_t bufferBlocks = std::max<std::size_t>(1, (8u << 20) / blockSize);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferBlocks * blockSize]);
    // Blocks in holes of the raw file are zeros: they are not read, and
    // count as fill blocks of the value 0, as a read zero block would.
    std::vector<char> hole;
    auto isFill = [&](std::size_t i, std::uint32_t &value) {
        if (hole[i]) {
            value = 0;
            return true;
        }
        return fillValue(buffer.get() + i * blockSize, blockSize, value);
    };
    std::uint64_t next = 0; // first block not yet written
    for (const BlockRun &run : runs) {
        if (run.start < next || run.start + run.count > totalBlocks) {
            error = "block runs out of order";
            return false;
        }
        if (run.start > next) {
            if (!flushFill() || !header(sparse::kChunkDontCare, run.start - next, 0))
                return writeFailed();
            stats.dontCareBlocks += run.start - next;
        }
        std::uint64_t done = 0;
        while (done < run.count) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(run.count - done, bufferBlocks));
            markHoles(in, rawSize, run.start + done, n, blockSize, hole);
            for (std::size_t from = 0; from < n;) {
                if (hole[from]) {
                    ++from;
                    continue;
                }
                std::size_t to = from + 1;
                while (to < n && !hole[to])
                    ++to;
                errno = 0;
                if (!rangecopy::readExact(in, (run.start + done + from) * blockSize, buffer.get() + from * blockSize,
                                          (to - from) * blockSize)) {
                    error = "cannot read " + rawPath
                            + (errno ? std::string(": ") + std::strerror(errno) : " (it ends early)");
                    return false;
                }
                from = to;
            }
            if (inPlace)
                output.setLimit((run.start + done + n) * blockSize);
            std::size_t i = 0;
            while (i < n) {
                std::uint32_t value = 0;
                const unsigned char *block = buffer.get() + i * blockSize;
                if (isFill(i, value)) {
                    if (fillBlocks && value != fillWord && !flushFill())
                        return writeFailed();
                    fillWord = value;
                    ++fillBlocks;
                    ++i;
                    continue;
                }
                std::size_t j = i + 1;
                std::uint32_t ignored = 0;
                while (j < n && !isFill(j, ignored))
                    ++j;
                if (!flushFill() || !header(sparse::kChunkRaw, j - i, std::uint64_t(j - i) * blockSize)
                    || !output.write(block, (j - i) * blockSize))
                    return writeFailed();
                stats.rawBlocks += j - i;
                i = j;
            }
            done += n;
        }
        next = run.start + run.count;
    }
    if (!flushFill())
        return writeFailed();
    if (next < totalBlocks) {
        if (!header(sparse::kChunkDontCare, totalBlocks - next, 0))
            return writeFailed();
        stats.dontCareBlocks += totalBlocks - next;
    }
    if (!output.finish())
        return writeFailed();
    if (inPlace && ::ftruncate(out.descriptor(), off_t(out.position())) != 0)
        return writeFailed();
    sparse::FileHeader fileHeader;
    fileHeader.blockSize = blockSize;
    fileHeader.totalBlocks = std::uint32_t(totalBlocks);
    fileHeader.totalChunks = stats.chunks;
    unsigned char bytes[sparse::kFileHeaderSize];
    sparse::encodeFileHeader(fileHeader, bytes);
    if (!out.writeAt(0, bytes, sizeof bytes))
        return writeFailed();
    if (statsOut)
        *statsOut = stats;
    return true;
}

} // namespace

bool writeSparseImage(const std::string &rawPath, AtomicOutput &out, std::uint32_t blockSize,
                      std::uint64_t totalBlocks, const std::vector<BlockRun> &runs, std::string &error,
                      SparseWriteStats *stats)
{
    const int in = ::open(rawPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot open " + rawPath + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = writeSparse(in, rawPath, out, false, blockSize, totalBlocks, runs, error, stats);
    ::close(in);
    return ok;
}

bool makeSparseInPlace(AtomicOutput &out, std::uint32_t blockSize, std::uint64_t totalBlocks,
                       const std::vector<BlockRun> &runs, std::string &error, SparseWriteStats *stats)
{
    if (out.isDirect() || out.position() != 0) {
        error = "cannot rewrite " + out.destination() + " in place";
        return false;
    }
    return writeSparse(out.descriptor(), out.temporaryPath(), out, true, blockSize, totalBlocks, runs, error, stats);
}
