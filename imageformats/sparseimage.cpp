/*
 * Converts a sparse image to a raw one and also reads the raw image in place, both on top of the
 * sparse namespace's header reader and chunk walker defined here. The converter opens both files
 * in its constructor, then convert() walks the chunks twice: once to check every header and note
 * whether any CRC chunk exists, once to dispatch each chunk to its type's handler, writing through
 * an AtomicOutput. A running CRC is shared by the handlers and is only followed when a CRC chunk
 * was seen. SparseMap::load builds a sorted list of raw and non-zero fill pieces, which read() and
 * copy() then serve, treating everything else as zeros.
 */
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
    // Each line is flushed at once so a caller reading standard output sees it before the
    // conversion goes on.
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// How often the progress callback hears from a long conversion.
constexpr std::uint64_t kProgressStep = 8u << 20;

// The all-zero fill pattern, compared against fills and written for don't-care runs when holes
// cannot be used.
const unsigned char kZero[4] = {0, 0, 0, 0};

} // namespace

SparseImageConverter::SparseImageConverter(const std::string &sourceFile, const std::string &destinationFile,
                                           ProgressCallback progressCallback, CompletionCallback completionCallback)
    : sourcePath(sourceFile)
    , destinationPath(destinationFile)
    , progress(std::move(progressCallback))
    , completion(std::move(completionCallback))
{
    // Every failure path goes through fail(), which leaves ready false so convert() later refuses
    // at once.
    if (sourcePath.empty() || destinationPath.empty()) {
        fail(IMG_E_ARGUMENT, "source or destination file name error");
        return;
    }
    source = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        fail(IMG_E_READ, "can not open file " + sourcePath);
        return;
    }
    // The input length is only taken from the end offset; every later read names its own offset,
    // so the file position left here does not matter. A failed lseek (-1) gives length 0.
    const off_t end = ::lseek(source, 0, SEEK_END);
    inputLength = end > 0 ? std::uint64_t(end) : 0;

    // Converting a file onto itself would replace the input by its own
    // conversion; that is never what was meant.
    struct stat in{}, out{};
    // The check only applies when the destination already exists; stat fails otherwise and the
    // conversion goes ahead.
    if (::fstat(source, &in) == 0 && ::stat(destinationPath.c_str(), &out) == 0 && in.st_dev == out.st_dev
        && in.st_ino == out.st_ino) {
        fail(IMG_E_ARGUMENT, "source and destination are the same file: " + destinationPath);
        closeSource();
        return;
    }
    std::string why;
    // The destination is not created in place; the AtomicOutput replaces it only at commit().
    if (!output.open(destinationPath, why)) {
        fail(IMG_E_WRITE, "can not create file " + destinationPath + std::strerror(errno));
        closeSource();
        return;
    }
    ready = true;
}

SparseImageConverter::~SparseImageConverter() { closeSource(); }

// Safe to call repeatedly: the descriptor is reset to -1 after closing.
void SparseImageConverter::closeSource()
{
    if (source >= 0)
        ::close(source);
    source = -1;
}

// Records the result, prints the message, closes the input and discards the pending output, always
// returning false so callers can write "return fail(...)".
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
    // errno may be 0 after a short write, so EIO stands in for the message text then.
    return fail(IMG_E_WRITE, "can not write file " + destinationPath + ": " + std::strerror(errno ? errno : EIO));
}

namespace sparse {

int readFileHeader(int fd, const std::string &sourcePath, FileHeader &header, std::string &message, bool &atEnd,
                   std::uint64_t base)
{
    // atEnd stays false unless the read ran out of input rather than failing with an error.
    atEnd = false;
    unsigned char raw[kFileHeaderSize];
    if (!rangecopy::readExact(fd, base, raw, sizeof raw)) {
        // readExact leaving errno at 0 means the file ended before 28 bytes; a set errno is a real
        // read error.
        if (errno != 0) {
            message = "can not read file " + sourcePath + ": " + std::strerror(errno);
            return IMG_E_READ;
        }
        atEnd = true;
        message = "not a sparse image: the file is shorter than a sparse header";
        return IMG_E_TRUNCATED;
    }
    header = decodeFileHeader(raw);
    if (header.magic != kMagic) {
        message = formatMessage("not a sparse image: bad magic 0x%08" PRIX32, header.magic);
        return IMG_E_FORMAT;
    }
    if (header.majorVersion != kMajorVersion) {
        message = formatMessage("unsupported sparse image version %u.%u", unsigned(header.majorVersion),
                                unsigned(header.minorVersion));
        return IMG_E_FORMAT;
    }
    // Larger header sizes are accepted; walkChunks starts at fileHeaderSize and steps over
    // chunkHeaderSize, so unknown trailing bytes are skipped.
    if (header.fileHeaderSize < kFileHeaderSize || header.chunkHeaderSize < kChunkHeaderSize) {
        message = formatMessage("bad sparse header sizes: file header %u, chunk header %u",
                                unsigned(header.fileHeaderSize), unsigned(header.chunkHeaderSize));
        return IMG_E_FORMAT;
    }
    // A multiple of 4 keeps every block boundary aligned with a 4-byte fill pattern.
    if (header.blockSize == 0 || header.blockSize % 4 != 0) {
        message = formatMessage("bad sparse block size %" PRIu32, header.blockSize);
        return IMG_E_FORMAT;
    }
    return IMG_OK;
}

int walkChunks(int fd, std::uint64_t inputLength, const FileHeader &header,
               const std::function<bool(const ChunkAt &)> &visit, std::string &message, bool &atEnd,
               std::uint64_t base)
{
    atEnd = false;
    // Offsets here count from base; only the payloadOffset handed to visit is made absolute.
    std::uint64_t offset = header.fileHeaderSize;
    // The running block count, also the output block where the next chunk starts.
    std::uint64_t block = 0;
    for (std::uint32_t i = 0; i < header.totalChunks; ++i) {
        ChunkAt chunk;
        chunk.index = i;
        chunk.offset = offset;
        unsigned char ch[kChunkHeaderSize];
        // Only 12 header bytes are read, but the whole declared chunk header must lie inside the
        // input.
        if (offset + header.chunkHeaderSize > inputLength || !rangecopy::readExact(fd, base + offset, ch, sizeof ch)) {
            atEnd = true;
            message = formatMessage("sparse image cut short: chunk %u of %" PRIu32 " at byte %" PRIu64 " is missing",
                                    i, header.totalChunks, offset);
            return IMG_E_TRUNCATED;
        }
        chunk.header = decodeChunkHeader(ch);
        const std::int64_t payload = expectedPayload(chunk.header.type, chunk.header.blocks, header.blockSize);
        if (payload < 0) {
            message = formatMessage("bad chunk %u at byte %" PRIu64 ": unknown type 0x%04X", i, offset,
                                    unsigned(chunk.header.type));
            return IMG_E_FORMAT;
        }
        // Compared in 64 bits because payload may exceed 32 bits; for example a raw chunk of 2
        // blocks of 4096 with a 12-byte chunk header must declare total size 8204.
        if (std::uint64_t(chunk.header.totalSize) != header.chunkHeaderSize + std::uint64_t(payload)) {
            message = formatMessage("bad chunk %u at byte %" PRIu64 ": total size %" PRIu32
                                    " does not match type 0x%04X with %" PRIu32 " blocks",
                                    i, offset, chunk.header.totalSize, unsigned(chunk.header.type),
                                    chunk.header.blocks);
            return IMG_E_FORMAT;
        }
        chunk.payloadOffset = offset + header.chunkHeaderSize;
        // For example a raw chunk at byte 28 with payload 8192 needs input up to 8232; a 5000-byte
        // input reports 4960 bytes available after the payload start.
        if (chunk.payloadOffset + std::uint64_t(payload) > inputLength) {
            atEnd = true;
            message = formatMessage("sparse image cut short: chunk %u at byte %" PRIu64 " needs %" PRId64
                                    " bytes, the file has %" PRIu64,
                                    i, offset, payload, inputLength - std::min(inputLength, chunk.payloadOffset));
            return IMG_E_TRUNCATED;
        }
        // CRC chunks occupy no output blocks whatever their block count says.
        const std::uint64_t blocks = chunk.header.type == kChunkCrc32 ? 0 : chunk.header.blocks;
        if (block + blocks > header.totalBlocks) {
            message = formatMessage("bad chunk %u at byte %" PRIu64 ": it goes past the %" PRIu32
                                    " blocks of the image",
                                    i, offset, header.totalBlocks);
            return IMG_E_FORMAT;
        }
        chunk.outputOffset = block * header.blockSize;
        // The copy gets the absolute payload offset while chunk keeps the base-relative one used
        // below to find the next chunk.
        ChunkAt seen = chunk;
        seen.payloadOffset += base; // where the payload lies in the file read
        if (!visit(seen))
            return kWalkStopped;
        block += blocks;
        // The next chunk starts right after this one's payload, so a chunk header never overlaps
        // the previous data.
        offset = chunk.payloadOffset + std::uint64_t(payload);
    }
    return IMG_OK;
}

} // namespace sparse

bool SparseImageConverter::readHeader(sparse::FileHeader &header)
{
    std::string message;
    bool atEnd = false;
    // The converter reads the image from the start of its file, so base is left at 0.
    const int r = sparse::readFileHeader(source, sourcePath, header, message, atEnd);
    if (r != IMG_OK) {
        // The "file is end" line goes out before the message itself when the input was cut short.
        if (atEnd)
            printLine("file is end");
        return fail(r, message);
    }
    blockSize = header.blockSize;
    return true;
}

// Checks every chunk header in order and hands each sound chunk to visit.
bool SparseImageConverter::walkChunks(const sparse::FileHeader &header,
                                      const std::function<bool(const Chunk &)> &visit)
{
    std::string message;
    bool atEnd = false;
    const int r = sparse::walkChunks(source, inputLength, header, visit, message, atEnd);
    // A false from visit already went through fail() in the handler, so nothing more is reported.
    if (r == sparse::kWalkStopped)
        return false;
    if (r != IMG_OK) {
        if (atEnd)
            printLine("file is end");
        return fail(r, message);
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
    // Only reachable for a type outside the four above, which the first pass has already refused.
    return fail(IMG_E_FORMAT, "unknown chunk type"); // refused by the first pass already
}

bool SparseImageConverter::copyRaw(const Chunk &c)
{
    std::string why;
    rangecopy::Observer follow;
    // The observer sees the copied bytes, so the CRC follows raw data without a second read.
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
    // Zero fills on a regular output are left as holes; other fills, and any fill on a device or
    // pipe, are written out.
    if (std::memcmp(pattern, kZero, 4) != 0 || !regularOutput)
        return writePattern(c.outputOffset, bytes, pattern);
    if (hasCrc)
        crc = sparse::crc32Zeros(crc, bytes);
    return true;
}

bool SparseImageConverter::skipDontCare(const Chunk &c)
{
    const std::uint64_t bytes = std::uint64_t(c.header.blocks) * blockSize;
    // Outputs that cannot hold holes get explicit zeros.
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
    // crc covers every output byte before this chunk, since handlers run in chunk order.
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
    // The buffer is allocated on first use and kept for the rest of the conversion.
    if (!buffer)
        buffer.reset(new unsigned char[rangecopy::kCopyBufferSize]);
    // Only as much of the buffer as the run needs, filled by doubling.
    const std::size_t used = std::size_t(std::min<std::uint64_t>(count, rangecopy::kCopyBufferSize));
    std::memcpy(buffer.get(), pattern, 4);
    // Each step doubles the filled prefix; with used 10, it copies 4 bytes (to 8), then 2 (to 10).
    for (std::size_t filled = 4; filled < used; filled *= 2)
        std::memcpy(buffer.get() + filled, buffer.get(), std::min(filled, used - filled));
    while (count > 0) {
        // Every write starts at byte 0 of the buffer, so each one begins with the pattern's first
        // byte.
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
        // No output is written in this pass, so a bad chunk anywhere leaves the destination
        // untouched.
        if (!walkChunks(header, [this](const Chunk &c) {
                // Records whether any CRC chunk exists so the second pass only pays for CRC work
                // when one will be checked.
                hasCrc = hasCrc || c.header.type == sparse::kChunkCrc32;
                return true;
            }))
            return false;

        // Second pass: the output, chunk by chunk.
        struct stat outStat{};
        // Holes are only used for regular files; fstat failing counts as not regular.
        regularOutput = ::fstat(output.descriptor(), &outStat) == 0 && S_ISREG(outStat.st_mode);
        crc = 0;
        std::uint64_t reported = 0;
        std::uint64_t consumed = header.fileHeaderSize;
        if (!walkChunks(header, [&](const Chunk &c) {
                if (!writeChunk(c))
                    return false;
                // consumed is the input offset just past this chunk's payload.
                consumed = c.payloadOffset + c.header.totalSize - header.chunkHeaderSize;
                // Progress is reported once at least 8 MiB of input has passed since the previous
                // report.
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
        // Extending to the full length turns unwritten trailing blocks into zero-reading holes.
        if (regularOutput && ::ftruncate(output.descriptor(), static_cast<off_t>(totalBytes)) != 0)
            return writeFailed();
        // One final report, whether or not the step threshold was reached.
        if (progress)
            progress(consumed, inputLength);
        std::string why;
        if (!output.commit(why))
            return fail(IMG_E_WRITE, why);
        // rawLength is set only after commit, so a failed conversion leaves the previous value.
        rawLength = totalBytes;
        printLine("convert complete length:" + std::to_string(consumed));
        if (completion)
            completion();
        closeSource();
        // The object cannot convert again after success.
        ready = false;
        return true;
    } catch (const std::bad_alloc &) {
        // Allocation failures from the buffer or strings become a memory result, with the output
        // discarded.
        return fail(IMG_E_MEMORY, "not enough memory to convert " + sourcePath);
    }
}

// ---------------------------------------------------------------------------
// Reading a sparse image in place

namespace {

// More entries than this would take more memory than an image of any real
// partition needs (each raw or fill chunk is one); refused instead.
constexpr std::size_t kMaxPieces = std::size_t(1) << 21;

} // namespace

bool SparseMap::looksSparse(int fd)
{
    unsigned char magic[4];
    // Only the first 4 bytes of the file are checked, at offset 0 regardless of any base.
    return rangecopy::readExact(fd, 0, magic, sizeof magic) && getLe32(magic) == sparse::kMagic;
}

bool SparseMap::fail(int code, const std::string &message)
{
    // A failed load leaves an empty map of length 0, so read and copy only report end of input.
    state.fail(code, message);
    pieces.clear();
    rawLength = 0;
    return false;
}

bool SparseMap::load(int imageFd, const std::string &sourcePath, std::uint64_t base, std::uint64_t length)
{
    fd = imageFd;
    state.reset();
    pieces.clear();
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return fail(IMG_E_READ, "can not open file " + sourcePath);
    // base equal to the size is accepted and gives an empty input, which readFileHeader then
    // reports as cut short.
    if (base > std::uint64_t(st.st_size))
        return fail(IMG_E_TRUNCATED, "sparse image past the end of " + sourcePath);
    const std::uint64_t inputLength =
        length ? std::min(length, std::uint64_t(st.st_size) - base) : std::uint64_t(st.st_size) - base;
    try {
        sparse::FileHeader header;
        std::string message;
        bool atEnd = false;
        int r = sparse::readFileHeader(fd, sourcePath, header, message, atEnd, base);
        if (r != IMG_OK)
            return fail(r, message);
        bool hasCrc = false;
        r = sparse::walkChunks(
            fd, inputLength, header,
            [&](const sparse::ChunkAt &c) {
                const std::uint64_t bytes = std::uint64_t(c.header.blocks) * header.blockSize;
                if (c.header.type == sparse::kChunkCrc32)
                    hasCrc = true;
                // Empty chunks, don't-care chunks and CRC chunks add no piece; their blocks read
                // as zeros.
                if (bytes == 0 || (c.header.type != sparse::kChunkRaw && c.header.type != sparse::kChunkFill))
                    return true;
                Piece p;
                p.start = c.outputOffset;
                p.length = bytes;
                p.source = c.payloadOffset;
                if (c.header.type == sparse::kChunkFill) {
                    if (!rangecopy::readExact(fd, c.payloadOffset, p.pattern, 4)) {
                        message = "can not read file " + sourcePath;
                        return false;
                    }
                    if (getLe32(p.pattern) == 0)
                        return true; // zeros, as a gap reads
                    p.fill = true;
                }
                Piece *last = pieces.empty() ? nullptr : &pieces.back();
                // A new piece extends the previous one when it starts where that ends, is of the
                // same kind, and has the same pattern or continues the same source bytes.
                if (last && last->start + last->length == p.start && last->fill == p.fill
                    && (p.fill ? std::memcmp(last->pattern, p.pattern, 4) == 0
                               : last->source + last->length == p.source)) {
                    last->length += p.length; // one piece for neighbours that continue each other
                    return true;
                }
                // The limit is only checked when a new piece would be added, so merged neighbours
                // never count toward it.
                if (pieces.size() >= kMaxPieces) {
                    message = formatMessage("sparse image with more than %zu data chunks", kMaxPieces);
                    return false;
                }
                pieces.push_back(p);
                return true;
            },
            message, atEnd, base);
        if (r == sparse::kWalkStopped)
            return fail(message.rfind("can not read", 0) == 0 ? IMG_E_READ : IMG_E_MEMORY, message);
        if (r != IMG_OK)
            return fail(r, message);
        rawLength = std::uint64_t(header.totalBlocks) * header.blockSize;
        if (hasCrc) {
            // CRC chunks hold the CRC of all output before them: followed
            // over the raw image as this map reads it.
            std::uint32_t crc = 0;
            std::uint64_t done = 0;
            std::unique_ptr<unsigned char[]> buffer(new unsigned char[rangecopy::kCopyBufferSize]);
            r = sparse::walkChunks(
                fd, inputLength, header,
                [&](const sparse::ChunkAt &c) {
                    if (c.header.type != sparse::kChunkCrc32)
                        return true;
                    // Bytes up to this CRC chunk's output offset are read through the map itself,
                    // continuing from where the previous CRC chunk stopped.
                    while (done < c.outputOffset) {
                        const std::size_t n =
                            std::size_t(std::min<std::uint64_t>(c.outputOffset - done, rangecopy::kCopyBufferSize));
                        if (!read(done, buffer.get(), n)) {
                            message = "can not read file " + sourcePath;
                            return false;
                        }
                        crc = sparse::crc32Update(crc, buffer.get(), n);
                        done += n;
                    }
                    unsigned char stored[4];
                    if (!rangecopy::readExact(fd, c.payloadOffset, stored, 4)) {
                        message = "can not read file " + sourcePath;
                        return false;
                    }
                    if (getLe32(stored) != crc) {
                        message = formatMessage("CRC mismatch at chunk %u (byte %" PRIu64 "): stored 0x%08" PRIX32
                                                ", computed 0x%08" PRIX32,
                                                c.index, c.offset, getLe32(stored), crc);
                        return false;
                    }
                    return true;
                },
                message, atEnd, base);
            if (r != IMG_OK)
                return fail(message.rfind("CRC", 0) == 0 ? IMG_E_DAMAGED : IMG_E_READ, message);
        }
        return true;
    } catch (const std::bad_alloc &) {
        return fail(IMG_E_MEMORY, "not enough memory to read " + sourcePath);
    }
}

const SparseMap::Piece *SparseMap::pieceAt(std::uint64_t offset) const
{
    // The first piece that ends after offset.
    auto it = std::upper_bound(pieces.begin(), pieces.end(), offset,
                               [](std::uint64_t o, const Piece &p) { return o < p.start + p.length; });
    return it == pieces.end() ? nullptr : &*it;
}

bool SparseMap::read(std::uint64_t offset, void *buffer, std::size_t length) const
{
    // Written so that offset plus length cannot overflow; errno 0 marks the end of the image as
    // readExact does.
    if (offset > rawLength || length > rawLength - offset) {
        errno = 0;
        return false;
    }
    auto *out = static_cast<unsigned char *>(buffer);
    while (length > 0) {
        const Piece *p = pieceAt(offset);
        // No piece ending after offset, or one starting later, means zeros; for the example above,
        // offset 5000 gets 3192 zeros before the second piece.
        if (!p || p->start > offset) {
            // A gap: zeros up to the next piece.
            const std::size_t n =
                std::size_t(std::min<std::uint64_t>(length, p ? p->start - offset : length));
            std::memset(out, 0, n);
            out += n;
            offset += n;
            length -= n;
            continue;
        }
        const std::uint64_t within = offset - p->start;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(length, p->length - within));
        if (p->fill) {
            for (std::size_t i = 0; i < n; ++i)
                out[i] = p->pattern[(within + i) & 3];
        } else if (!rangecopy::readExact(fd, p->source + within, out, n)) {
            return false;
        }
        out += n;
        offset += n;
        length -= n;
    }
    return true;
}

int SparseMap::copy(std::uint64_t offset, int outFd, std::uint64_t outOffset, std::uint64_t length,
                    std::string *error, std::uint64_t *writtenEnd) const
{
    // writtenEnd stays at outOffset unless bytes are written; gaps and trailing zeros never move
    // it.
    if (writtenEnd)
        *writtenEnd = outOffset;
    if (offset > rawLength || length > rawLength - offset) {
        if (error)
            *error = "input ends early";
        return IMG_E_TRUNCATED;
    }
    while (length > 0) {
        const Piece *p = pieceAt(offset);
        // Nothing non-zero remains in the requested range, so the rest is left unwritten as a
        // hole.
        if (!p || p->start >= offset + length)
            return IMG_OK; // zeros to the end: a hole
        // The gap is skipped in the output as well, leaving a hole rather than writing zeros.
        if (p->start > offset) {
            const std::uint64_t gap = p->start - offset;
            offset += gap;
            outOffset += gap;
            length -= gap;
        }
        const std::uint64_t within = offset - p->start;
        const std::uint64_t n = std::min<std::uint64_t>(length, p->length - within);
        if (p->fill) {
            unsigned char block[4096];
            // The block is laid out starting at the phase of the first byte to be written.
            for (std::size_t i = 0; i < sizeof block; ++i)
                block[i] = p->pattern[(within + i) & 3];
            for (std::uint64_t done = 0; done < n;) {
                const std::size_t k = std::size_t(std::min<std::uint64_t>(n - done, sizeof block));
                if (!rangecopy::writeExact(outFd, outOffset + done, block, k)) {
                    if (error)
                        *error = std::string("write error: ") + std::strerror(errno);
                    return IMG_E_WRITE;
                }
                done += k; // 4096 keeps the pattern's phase
            }
        } else {
            const int r = rangecopy::copyRange(fd, p->source + within, outFd, outOffset, n, error);
            if (r != IMG_OK)
                return r;
        }
        offset += n;
        outOffset += n;
        length -= n;
        if (writtenEnd)
            *writtenEnd = outOffset;
    }
    return IMG_OK;
}
