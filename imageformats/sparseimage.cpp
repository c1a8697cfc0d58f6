#include "imageformats/sparseimage.h"

#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// How often the progress callback hears from a long conversion.
constexpr std::uint64_t kProgressStep = 8u << 20;

// One chunk as found in the input: its header, where its payload starts.
struct Chunk
{
    unsigned index = 0;
    std::uint64_t offset = 0;        // of the chunk header in the input
    std::uint64_t payloadOffset = 0; // of the payload in the input
    std::uint64_t outputOffset = 0;  // of its first block in the output
    sparse::ChunkHeader header;
};

} // namespace

SparseImageConverter::SparseImageConverter(const std::string &sourceFile, const std::string &destinationFile,
                                           ProgressCallback progressCallback, CompletionCallback completionCallback)
    : sourcePath(sourceFile)
    , destinationPath(destinationFile)
    , progress(std::move(progressCallback))
    , completion(std::move(completionCallback))
{
    if (sourcePath.empty() || destinationPath.empty()) {
        error = "source or destination file name error";
        printLine(error);
        return;
    }
    source = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        error = "can not open file " + sourcePath;
        printLine(error);
        return;
    }
    const off_t end = ::lseek(source, 0, SEEK_END);
    inputLength = end > 0 ? std::uint64_t(end) : 0;

    // Opened without truncation first: the destination must not be the source
    // under another name, or truncating it would destroy the input.
    destination = ::open(destinationPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (destination < 0) {
        error = "can not create file " + destinationPath + std::strerror(errno);
        printLine(error);
        closeFiles();
        return;
    }
    struct stat in{}, out{};
    if (::fstat(source, &in) == 0 && ::fstat(destination, &out) == 0 && in.st_dev == out.st_dev
        && in.st_ino == out.st_ino) {
        error = "source and destination are the same file: " + destinationPath;
        printLine(error);
        closeFiles();
        return;
    }
    if (S_ISREG(out.st_mode) && ::ftruncate(destination, 0) != 0) {
        error = "can not create file " + destinationPath + std::strerror(errno);
        printLine(error);
        closeFiles();
        return;
    }
    ready = true;
}

SparseImageConverter::~SparseImageConverter() { closeFiles(); }

void SparseImageConverter::closeFiles()
{
    if (source >= 0)
        ::close(source);
    if (destination >= 0)
        ::close(destination);
    source = destination = -1;
}

bool SparseImageConverter::fail(const std::string &message)
{
    error = message;
    printLine(message);
    closeFiles();
    ready = false;
    // A destination that exists only because we created it holds nothing the
    // user can use: a cut-off raw image must not pass for a whole one.
    struct stat st{};
    if (::stat(destinationPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(destinationPath.c_str());
    return false;
}

bool SparseImageConverter::convert()
{
    if (!ready)
        return false;
    try {
        // The header.
        unsigned char raw[sparse::kFileHeaderSize];
        if (!rangecopy::readExact(source, 0, raw, sizeof raw)) {
            if (errno == 0)
                printLine("file is end");
            return fail(errno ? "can not read file " + sourcePath + ": " + std::strerror(errno)
                              : "not a sparse image: the file is shorter than a sparse header");
        }
        const sparse::FileHeader header = sparse::decodeFileHeader(raw);
        if (header.magic != sparse::kMagic)
            return fail(format("not a sparse image: bad magic 0x%08" PRIX32, header.magic));
        if (header.majorVersion != sparse::kMajorVersion)
            return fail(format("unsupported sparse image version %u.%u", unsigned(header.majorVersion),
                               unsigned(header.minorVersion)));
        if (header.fileHeaderSize < sparse::kFileHeaderSize || header.chunkHeaderSize < sparse::kChunkHeaderSize)
            return fail(format("bad sparse header sizes: file header %u, chunk header %u",
                               unsigned(header.fileHeaderSize), unsigned(header.chunkHeaderSize)));
        if (header.blockSize == 0 || header.blockSize % 4 != 0)
            return fail(format("bad sparse block size %" PRIu32, header.blockSize));
        const std::uint64_t blockSize = header.blockSize;
        const std::uint64_t totalBytes = std::uint64_t(header.totalBlocks) * blockSize;

        // First pass: every chunk header is checked, and nothing written, so
        // a damaged image never leaves half a raw image behind.
        bool hasCrc = false;
        auto walk = [&](const std::function<bool(const Chunk &)> &visit) -> bool {
            std::uint64_t offset = header.fileHeaderSize;
            std::uint64_t block = 0;
            for (std::uint32_t i = 0; i < header.totalChunks; ++i) {
                Chunk chunk;
                chunk.index = i;
                chunk.offset = offset;
                unsigned char ch[sparse::kChunkHeaderSize];
                if (offset + header.chunkHeaderSize > inputLength || !rangecopy::readExact(source, offset, ch, sizeof ch)) {
                    printLine("file is end");
                    return fail(format("sparse image cut short: chunk %u of %" PRIu32 " at byte %" PRIu64
                                       " is missing",
                                       i, header.totalChunks, offset));
                }
                chunk.header = sparse::decodeChunkHeader(ch);
                const std::int64_t payload = sparse::expectedPayload(chunk.header.type, chunk.header.blocks,
                                                                     header.blockSize);
                if (payload < 0)
                    return fail(format("bad chunk %u at byte %" PRIu64 ": unknown type 0x%04X", i, offset,
                                       unsigned(chunk.header.type)));
                if (std::uint64_t(chunk.header.totalSize) != header.chunkHeaderSize + std::uint64_t(payload))
                    return fail(format("bad chunk %u at byte %" PRIu64 ": total size %" PRIu32
                                       " does not match type 0x%04X with %" PRIu32 " blocks",
                                       i, offset, chunk.header.totalSize, unsigned(chunk.header.type),
                                       chunk.header.blocks));
                chunk.payloadOffset = offset + header.chunkHeaderSize;
                if (chunk.payloadOffset + std::uint64_t(payload) > inputLength) {
                    printLine("file is end");
                    return fail(format("sparse image cut short: chunk %u at byte %" PRIu64 " needs %" PRId64
                                       " bytes, the file has %" PRIu64,
                                       i, offset, payload, inputLength - std::min(inputLength, chunk.payloadOffset)));
                }
                const std::uint64_t blocks = chunk.header.type == sparse::kChunkCrc32 ? 0 : chunk.header.blocks;
                if (block + blocks > header.totalBlocks)
                    return fail(format("bad chunk %u at byte %" PRIu64 ": it goes past the %" PRIu32
                                       " blocks of the image",
                                       i, offset, header.totalBlocks));
                chunk.outputOffset = block * blockSize;
                if (!visit(chunk))
                    return false;
                block += blocks;
                offset = chunk.payloadOffset + std::uint64_t(payload);
            }
            return true;
        };
        if (!walk([&](const Chunk &c) {
                hasCrc = hasCrc || c.header.type == sparse::kChunkCrc32;
                return true;
            }))
            return false;

        // Second pass: the output.
        struct stat outStat{};
        const bool regularOutput = ::fstat(destination, &outStat) == 0 && S_ISREG(outStat.st_mode);
        std::unique_ptr<unsigned char[]> buffer;
        auto ensureBuffer = [&] {
            if (!buffer)
                buffer.reset(new unsigned char[rangecopy::kCopyBufferSize]);
        };
        std::uint32_t crc = 0;
        std::uint64_t reported = 0;
        std::uint64_t consumed = header.fileHeaderSize;
        auto writeFailed = [&] {
            return fail("can not write file " + destinationPath + ": " + std::strerror(errno ? errno : EIO));
        };
        // Writes count bytes of a repeated 4-byte pattern (zero included, for
        // outputs that cannot hold holes).
        auto writePattern = [&](std::uint64_t at, std::uint64_t count, const unsigned char pattern[4]) -> bool {
            ensureBuffer();
            // Only as much of the buffer as the run needs, filled by doubling.
            const std::size_t used = std::size_t(std::min<std::uint64_t>(count, rangecopy::kCopyBufferSize));
            std::memcpy(buffer.get(), pattern, 4);
            for (std::size_t filled = 4; filled < used; filled *= 2)
                std::memcpy(buffer.get() + filled, buffer.get(), std::min(filled, used - filled));
            while (count > 0) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(count, used));
                if (!rangecopy::writeExact(destination, at, buffer.get(), n))
                    return false;
                if (hasCrc)
                    crc = sparse::crc32Update(crc, buffer.get(), n);
                at += n;
                count -= n;
            }
            return true;
        };
        const unsigned char zero[4] = {0, 0, 0, 0};

        if (!walk([&](const Chunk &c) {
                const std::uint64_t bytes = std::uint64_t(c.header.blocks) * blockSize;
                switch (c.header.type) {
                case sparse::kChunkRaw:
                    if (!hasCrc) {
                        std::string why;
                        const auto r = rangecopy::copyRange(source, c.payloadOffset, destination, c.outputOffset,
                                                            bytes, &why);
                        if (r == rangecopy::Result::WriteError)
                            return fail("can not write file " + destinationPath + ": " + why);
                        if (r != rangecopy::Result::Ok)
                            return fail("can not read file " + sourcePath + ": " + why);
                    } else {
                        ensureBuffer();
                        std::uint64_t done = 0;
                        while (done < bytes) {
                            const std::size_t n =
                                std::size_t(std::min<std::uint64_t>(bytes - done, rangecopy::kCopyBufferSize));
                            if (!rangecopy::readExact(source, c.payloadOffset + done, buffer.get(), n))
                                return fail("can not read file " + sourcePath);
                            if (!rangecopy::writeExact(destination, c.outputOffset + done, buffer.get(), n))
                                return writeFailed();
                            crc = sparse::crc32Update(crc, buffer.get(), n);
                            done += n;
                        }
                    }
                    break;
                case sparse::kChunkFill: {
                    unsigned char pattern[4];
                    if (!rangecopy::readExact(source, c.payloadOffset, pattern, 4))
                        return fail("can not read file " + sourcePath);
                    if (std::memcmp(pattern, zero, 4) != 0 || !regularOutput) {
                        if (!writePattern(c.outputOffset, bytes, pattern))
                            return writeFailed();
                    } else if (hasCrc) {
                        crc = sparse::crc32Zeros(crc, bytes);
                    }
                    break;
                }
                case sparse::kChunkDontCare:
                    if (!regularOutput) {
                        if (!writePattern(c.outputOffset, bytes, zero))
                            return writeFailed();
                    } else if (hasCrc) {
                        crc = sparse::crc32Zeros(crc, bytes);
                    }
                    break;
                case sparse::kChunkCrc32: {
                    unsigned char stored[4];
                    if (!rangecopy::readExact(source, c.payloadOffset, stored, 4))
                        return fail("can not read file " + sourcePath);
                    const std::uint32_t value = std::uint32_t(stored[0]) | (std::uint32_t(stored[1]) << 8)
                                                | (std::uint32_t(stored[2]) << 16) | (std::uint32_t(stored[3]) << 24);
                    if (value != crc)
                        return fail(format("CRC mismatch at chunk %u (byte %" PRIu64 "): stored 0x%08" PRIX32
                                           ", computed 0x%08" PRIX32,
                                           c.index, c.offset, value, crc));
                    break;
                }
                }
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
        if (regularOutput) {
            if (::ftruncate(destination, static_cast<off_t>(totalBytes)) != 0)
                return writeFailed();
        }
        if (progress)
            progress(consumed, inputLength);
        if (::close(destination) != 0) {
            destination = -1;
            return writeFailed();
        }
        destination = -1;
        rawLength = totalBytes;
        printLine("convert complete length:" + std::to_string(consumed));
        if (completion)
            completion();
        ::close(source);
        source = -1;
        ready = false;
        return true;
    } catch (const std::bad_alloc &) {
        return fail("not enough memory to convert " + sourcePath);
    }
}
