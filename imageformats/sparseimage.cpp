#include "imageformats/sparseimage.h"

#include "imageformats/byteorder.h"
#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void printLine(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// How often the progress callback hears from a long conversion.
constexpr std::uint64_t kProgressStep = 8u << 20;

const unsigned char kZero[4] = {0, 0, 0, 0};

} // namespace

struct SparseImageConverter::Chunk
{
    unsigned index = 0;
    std::uint64_t offset = 0;        // of the chunk header in the input
    std::uint64_t payloadOffset = 0; // of the payload in the input
    std::uint64_t outputOffset = 0;  // of its first block in the output
    sparse::ChunkHeader header;
};

SparseImageConverter::SparseImageConverter(const std::string &sourceFile, const std::string &destinationFile,
                                           ProgressCallback progressCallback, CompletionCallback completionCallback)
    : sourcePath(sourceFile)
    , destinationPath(destinationFile)
    , progress(std::move(progressCallback))
    , completion(std::move(completionCallback))
{
    if (sourcePath.empty() || destinationPath.empty()) {
        fail(IMG_E_ARGUMENT, "source or destination file name error");
        return;
    }
    source = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        fail(IMG_E_READ, "can not open file " + sourcePath);
        return;
    }
    const off_t end = ::lseek(source, 0, SEEK_END);
    inputLength = end > 0 ? std::uint64_t(end) : 0;

    // Converting a file onto itself would replace the input by its own
    // conversion; that is never what was meant.
    struct stat in{}, out{};
    if (::fstat(source, &in) == 0 && ::stat(destinationPath.c_str(), &out) == 0 && in.st_dev == out.st_dev
        && in.st_ino == out.st_ino) {
        fail(IMG_E_ARGUMENT, "source and destination are the same file: " + destinationPath);
        closeSource();
        return;
    }
    std::string why;
    if (!output.open(destinationPath, why)) {
        fail(IMG_E_WRITE, "can not create file " + destinationPath + std::strerror(errno));
        closeSource();
        return;
    }
    ready = true;
}

SparseImageConverter::~SparseImageConverter() { closeSource(); }

void SparseImageConverter::closeSource()
{
    if (source >= 0)
        ::close(source);
    source = -1;
}

bool SparseImageConverter::fail(int code, const std::string &message)
{
    state.fail(code, message);
    printLine(message);
    closeSource();
    output.discard(); // the destination stays as it was
    ready = false;
    return false;
}

bool SparseImageConverter::writeFailed()
{
    return fail(IMG_E_WRITE, "can not write file " + destinationPath + ": " + std::strerror(errno ? errno : EIO));
}

bool SparseImageConverter::readHeader(sparse::FileHeader &header)
{
    unsigned char raw[sparse::kFileHeaderSize];
    if (!rangecopy::readExact(source, 0, raw, sizeof raw)) {
        if (errno != 0)
            return fail(IMG_E_READ, "can not read file " + sourcePath + ": " + std::strerror(errno));
        printLine("file is end");
        return fail(IMG_E_TRUNCATED, "not a sparse image: the file is shorter than a sparse header");
    }
    header = sparse::decodeFileHeader(raw);
    if (header.magic != sparse::kMagic)
        return fail(IMG_E_FORMAT, formatMessage("not a sparse image: bad magic 0x%08" PRIX32, header.magic));
    if (header.majorVersion != sparse::kMajorVersion)
        return fail(IMG_E_FORMAT, formatMessage("unsupported sparse image version %u.%u", unsigned(header.majorVersion),
                                                unsigned(header.minorVersion)));
    if (header.fileHeaderSize < sparse::kFileHeaderSize || header.chunkHeaderSize < sparse::kChunkHeaderSize)
        return fail(IMG_E_FORMAT, formatMessage("bad sparse header sizes: file header %u, chunk header %u",
                                                unsigned(header.fileHeaderSize), unsigned(header.chunkHeaderSize)));
    if (header.blockSize == 0 || header.blockSize % 4 != 0)
        return fail(IMG_E_FORMAT, formatMessage("bad sparse block size %" PRIu32, header.blockSize));
    blockSize = header.blockSize;
    return true;
}

// Checks every chunk header in order and hands each sound chunk to visit.
bool SparseImageConverter::walkChunks(const sparse::FileHeader &header,
                                      const std::function<bool(const Chunk &)> &visit)
{
    std::uint64_t offset = header.fileHeaderSize;
    std::uint64_t block = 0;
    for (std::uint32_t i = 0; i < header.totalChunks; ++i) {
        Chunk chunk;
        chunk.index = i;
        chunk.offset = offset;
        unsigned char ch[sparse::kChunkHeaderSize];
        if (offset + header.chunkHeaderSize > inputLength || !rangecopy::readExact(source, offset, ch, sizeof ch)) {
            printLine("file is end");
            return fail(IMG_E_TRUNCATED,
                        formatMessage("sparse image cut short: chunk %u of %" PRIu32 " at byte %" PRIu64 " is missing",
                                      i, header.totalChunks, offset));
        }
        chunk.header = sparse::decodeChunkHeader(ch);
        const std::int64_t payload =
            sparse::expectedPayload(chunk.header.type, chunk.header.blocks, header.blockSize);
        if (payload < 0)
            return fail(IMG_E_FORMAT, formatMessage("bad chunk %u at byte %" PRIu64 ": unknown type 0x%04X", i, offset,
                                                    unsigned(chunk.header.type)));
        if (std::uint64_t(chunk.header.totalSize) != header.chunkHeaderSize + std::uint64_t(payload))
            return fail(IMG_E_FORMAT, formatMessage("bad chunk %u at byte %" PRIu64 ": total size %" PRIu32
                                                    " does not match type 0x%04X with %" PRIu32 " blocks",
                                                    i, offset, chunk.header.totalSize, unsigned(chunk.header.type),
                                                    chunk.header.blocks));
        chunk.payloadOffset = offset + header.chunkHeaderSize;
        if (chunk.payloadOffset + std::uint64_t(payload) > inputLength) {
            printLine("file is end");
            return fail(IMG_E_TRUNCATED,
                        formatMessage("sparse image cut short: chunk %u at byte %" PRIu64 " needs %" PRId64
                                      " bytes, the file has %" PRIu64,
                                      i, offset, payload, inputLength - std::min(inputLength, chunk.payloadOffset)));
        }
        const std::uint64_t blocks = chunk.header.type == sparse::kChunkCrc32 ? 0 : chunk.header.blocks;
        if (block + blocks > header.totalBlocks)
            return fail(IMG_E_FORMAT, formatMessage("bad chunk %u at byte %" PRIu64 ": it goes past the %" PRIu32
                                                    " blocks of the image",
                                                    i, offset, header.totalBlocks));
        chunk.outputOffset = block * blockSize;
        if (!visit(chunk))
            return false;
        block += blocks;
        offset = chunk.payloadOffset + std::uint64_t(payload);
    }
    return true;
}

bool SparseImageConverter::writeChunk(const Chunk &chunk)
{
    switch (chunk.header.type) {
    case sparse::kChunkRaw:
        return copyRaw(chunk);
    case sparse::kChunkFill:
        return writeFill(chunk);
    case sparse::kChunkDontCare:
        return skipDontCare(chunk);
    case sparse::kChunkCrc32:
        return checkCrc(chunk);
    }
    return fail(IMG_E_FORMAT, "unknown chunk type"); // refused by the first pass already
}

bool SparseImageConverter::copyRaw(const Chunk &c)
{
    std::string why;
    rangecopy::Observer follow;
    if (hasCrc)
        follow = [this](const unsigned char *data, std::size_t n) { crc = sparse::crc32Update(crc, data, n); };
    const int r = rangecopy::copyRange(source, c.payloadOffset, output.descriptor(), c.outputOffset,
                                       std::uint64_t(c.header.blocks) * blockSize, &why, follow);
    if (r == IMG_E_WRITE)
        return fail(IMG_E_WRITE, "can not write file " + destinationPath + ": " + why);
    if (r != IMG_OK)
        return fail(r, "can not read file " + sourcePath + ": " + why);
    return true;
}

bool SparseImageConverter::writeFill(const Chunk &c)
{
    unsigned char pattern[4];
    if (!rangecopy::readExact(source, c.payloadOffset, pattern, 4))
        return fail(IMG_E_READ, "can not read file " + sourcePath);
    const std::uint64_t bytes = std::uint64_t(c.header.blocks) * blockSize;
    if (std::memcmp(pattern, kZero, 4) != 0 || !regularOutput)
        return writePattern(c.outputOffset, bytes, pattern);
    if (hasCrc)
        crc = sparse::crc32Zeros(crc, bytes);
    return true;
}

bool SparseImageConverter::skipDontCare(const Chunk &c)
{
    const std::uint64_t bytes = std::uint64_t(c.header.blocks) * blockSize;
    if (!regularOutput)
        return writePattern(c.outputOffset, bytes, kZero);
    if (hasCrc)
        crc = sparse::crc32Zeros(crc, bytes);
    return true;
}

bool SparseImageConverter::checkCrc(const Chunk &c)
{
    unsigned char stored[4];
    if (!rangecopy::readExact(source, c.payloadOffset, stored, 4))
        return fail(IMG_E_READ, "can not read file " + sourcePath);
    const std::uint32_t value = getLe32(stored);
    if (value != crc)
        return fail(IMG_E_DAMAGED, formatMessage("CRC mismatch at chunk %u (byte %" PRIu64 "): stored 0x%08" PRIX32
                                                 ", computed 0x%08" PRIX32,
                                                 c.index, c.offset, value, crc));
    return true;
}

// Writes count bytes of a repeated 4-byte pattern (zero included, for outputs
// that cannot hold holes).
bool SparseImageConverter::writePattern(std::uint64_t at, std::uint64_t count, const unsigned char pattern[4])
{
    if (!buffer)
        buffer.reset(new unsigned char[rangecopy::kCopyBufferSize]);
    // Only as much of the buffer as the run needs, filled by doubling.
    const std::size_t used = std::size_t(std::min<std::uint64_t>(count, rangecopy::kCopyBufferSize));
    std::memcpy(buffer.get(), pattern, 4);
    for (std::size_t filled = 4; filled < used; filled *= 2)
        std::memcpy(buffer.get() + filled, buffer.get(), std::min(filled, used - filled));
    while (count > 0) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(count, used));
        if (!output.writeAt(at, buffer.get(), n))
            return writeFailed();
        if (hasCrc)
            crc = sparse::crc32Update(crc, buffer.get(), n);
        at += n;
        count -= n;
    }
    return true;
}

bool SparseImageConverter::convert()
{
    if (!ready)
        return false;
    try {
        sparse::FileHeader header;
        if (!readHeader(header))
            return false;
        // First pass: every chunk header is checked, and nothing written.
        hasCrc = false;
        if (!walkChunks(header, [this](const Chunk &c) {
                hasCrc = hasCrc || c.header.type == sparse::kChunkCrc32;
                return true;
            }))
            return false;

        // Second pass: the output, chunk by chunk.
        struct stat outStat{};
        regularOutput = ::fstat(output.descriptor(), &outStat) == 0 && S_ISREG(outStat.st_mode);
        crc = 0;
        std::uint64_t reported = 0;
        std::uint64_t consumed = header.fileHeaderSize;
        if (!walkChunks(header, [&](const Chunk &c) {
                if (!writeChunk(c))
                    return false;
                consumed = c.payloadOffset + c.header.totalSize - header.chunkHeaderSize;
                if (progress && consumed - reported >= kProgressStep) {
                    reported = consumed;
                    progress(consumed, inputLength);
                }
                return true;
            }))
            return false;

        // Blocks the chunks did not write (trailing don't-care, zero fills)
        // are holes up to the final length.
        const std::uint64_t totalBytes = std::uint64_t(header.totalBlocks) * blockSize;
        if (regularOutput && ::ftruncate(output.descriptor(), static_cast<off_t>(totalBytes)) != 0)
            return writeFailed();
        if (progress)
            progress(consumed, inputLength);
        std::string why;
        if (!output.commit(why))
            return fail(IMG_E_WRITE, why);
        rawLength = totalBytes;
        printLine("convert complete length:" + std::to_string(consumed));
        if (completion)
            completion();
        closeSource();
        ready = false;
        return true;
    } catch (const std::bad_alloc &) {
        return fail(IMG_E_MEMORY, "not enough memory to convert " + sourcePath);
    }
}
