#include "sparsewriter.h"

#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Output through one large buffer: chunk headers and small chunks gather
// there, large payloads go straight to the file.
class Output
{
public:
    explicit Output(AtomicOutput &out)
        : out(out)
    {
        buffer.reserve(kSize);
    }

    bool write(const void *data, std::size_t n)
    {
        if ((buffer.size() + n > kSize || n >= kSize / 2) && !flush())
            return false;
        if (n >= kSize / 2)
            return out.write(data, n);
        const auto *p = static_cast<const unsigned char *>(data);
        buffer.insert(buffer.end(), p, p + n);
        return true;
    }

    bool flush()
    {
        if (buffer.empty())
            return true;
        if (!out.write(buffer.data(), buffer.size()))
            return false;
        buffer.clear();
        return true;
    }

private:
    static constexpr std::size_t kSize = 4u << 20;
    AtomicOutput &out;
    std::vector<unsigned char> buffer;
};

// Whether a block is one 32-bit value repeated; the value when it is.
bool fillValue(const unsigned char *block, std::uint32_t size, std::uint32_t &value)
{
    if (std::memcmp(block, block + 4, size - 4) != 0)
        return false;
    std::memcpy(&value, block, 4); // the bytes as stored: little-endian on disk and here
    return true;
}

} // namespace

bool writeSparseImage(const std::string &rawPath, AtomicOutput &out, std::uint32_t blockSize,
                      std::uint64_t totalBlocks, const std::vector<BlockRun> &runs, std::string &error,
                      SparseWriteStats *statsOut)
{
    if (blockSize == 0 || blockSize % 4 != 0 || totalBlocks > 0xFFFFFFFFull) {
        error = "block size or block count does not fit a sparse image";
        return false;
    }
    const int in = ::open(rawPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot open " + rawPath + ": " + std::strerror(errno);
        return false;
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};

    // The file header goes first, once the chunks are counted.
    if (!out.writeZeros(sparse::kFileHeaderSize)) {
        error = "cannot write " + out.destination() + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    SparseWriteStats stats;
    Output output(out);
    auto writeFailed = [&] {
        error = "cannot write " + out.destination() + ": " + std::strerror(errno ? errno : EIO);
        return false;
    };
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

    const std::size_t bufferBlocks = std::max<std::size_t>(1, (8u << 20) / blockSize);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferBlocks * blockSize]);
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
            if (!rangecopy::readExact(in, (run.start + done) * blockSize, buffer.get(), n * blockSize)) {
                error = "cannot read " + rawPath + (errno ? std::string(": ") + std::strerror(errno) : " (it ends early)");
                return false;
            }
            std::size_t i = 0;
            while (i < n) {
                std::uint32_t value = 0;
                const unsigned char *block = buffer.get() + i * blockSize;
                if (fillValue(block, blockSize, value)) {
                    if (fillBlocks && value != fillWord && !flushFill())
                        return writeFailed();
                    fillWord = value;
                    ++fillBlocks;
                    ++i;
                    continue;
                }
                std::size_t j = i + 1;
                std::uint32_t ignored = 0;
                while (j < n && !fillValue(buffer.get() + j * blockSize, blockSize, ignored))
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
    if (!output.flush())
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
