/*
 * Reads and writes dynamic-partition super images. BlockImageFile maps a raw or Android-sparse
 * file onto a flat device as a sorted list of pieces, each one file bytes, a repeated 4-byte fill
 * or zeros. SuperImage opens that device, checks both geometry copies and every slot's two
 * metadata copies, and streams a logical partition's extents as pieces. writeSuperImage lays out a
 * SuperLayout with one extent per partition and writes it through a PlainSink or SparseSink.
 * parseSuperLayout and formatSuperLayout convert a layout to and from its line-based text, and
 * layoutOf builds one that carries partitions over from an opened image.
 */
#include "imageformats/superimage.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"
#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dynpart;

// ---------------------------------------------------------------------------
// BlockImageFile

BlockImageFile::~BlockImageFile()
{
    close();
}

// Returns the object to the empty state: no descriptor, no chunks, size 0. The status and the path
// are left as they were.
void BlockImageFile::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    chunks.clear();
    sparse = false;
    deviceSize = 0;
}

bool BlockImageFile::open(const std::string &path, std::uint64_t base, std::uint64_t length)
{
    // Drops whatever an earlier open() mapped, so the object can be reopened.
    close();
    state.reset();
    filePath = path;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(IMG_E_READ, textWithErrno("can not open " + path, errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail(IMG_E_READ, path + ": not a regular file");
    const std::uint64_t wholeFile = std::uint64_t(st.st_size);
    // The order of the tests avoids overflow: base is checked against the file first, so wholeFile
    // - base cannot wrap. Example: a 100-byte file with base 40 and length 70 fails, since 70 >
    // 60.
    if (base > wholeFile || length > wholeFile - base)
        return fail(IMG_E_TRUNCATED, formatMessage("%s: %" PRIu64 " bytes at %" PRIu64 " past the end of the file",
                                                   path.c_str(), length, base));
    // A length of 0 means everything from base to the end of the file.
    const std::uint64_t fileSize = length ? length : wholeFile - base;
    unsigned char magic[4] = {};
    // The sparse magic is looked for only when a whole sparse file header fits. A failed read of
    // those 4 bytes falls through and the file is treated as raw.
    if (fileSize >= sparse::kFileHeaderSize && rangecopy::readExact(fd, base, magic, 4)
        && getLe32(magic) == sparse::kMagic)
        return mapSparse(base, fileSize);
    // A raw image is one Data chunk that maps device offset 0 to file offset base. An empty range
    // maps no chunks and gives a device of size 0.
    deviceSize = fileSize;
    if (fileSize)
        chunks.push_back({0, {Piece::Data, fileSize, base, 0}});
    return true;
}

// Offsets inside the sparse image (pos) are taken from base in the file.
bool BlockImageFile::mapSparse(std::uint64_t base, std::uint64_t fileSize)
{
    // Set before the header is read, so it holds even when the mapping then fails.
    sparse = true;
    unsigned char raw[sparse::kFileHeaderSize];
    if (!rangecopy::readExact(fd, base, raw, sizeof raw))
        return fail(IMG_E_READ, filePath + ": can not read the sparse header");
    const sparse::FileHeader h = sparse::decodeFileHeader(raw);
    // The header sizes may be larger than the known structs. Any extra bytes are skipped, because
    // pos starts at fileHeaderSize and each payload starts chunkHeaderSize bytes after its chunk.
    // The block size must be a multiple of 4 so that a 4-byte fill pattern repeats evenly within
    // each block.
    if (h.majorVersion != sparse::kMajorVersion || h.fileHeaderSize < sparse::kFileHeaderSize
        || h.chunkHeaderSize < sparse::kChunkHeaderSize || h.blockSize == 0 || h.blockSize % 4)
        return fail(IMG_E_FORMAT, filePath + ": sparse header out of range");
    blockSize = h.blockSize;
    std::uint64_t pos = h.fileHeaderSize;
    std::uint64_t block = 0;
    // pos is the byte offset inside the sparse image. block is the next device block that a chunk
    // will cover.
    for (std::uint32_t i = 0; i < h.totalChunks; ++i) {
        unsigned char ch[sparse::kChunkHeaderSize];
        if (pos + h.chunkHeaderSize > fileSize || !rangecopy::readExact(fd, base + pos, ch, sizeof ch))
            return fail(IMG_E_TRUNCATED,
                        formatMessage("%s: chunk %u at byte %" PRIu64 " past the end of the file", filePath.c_str(),
                                      i, pos));
        const sparse::ChunkHeader c = sparse::decodeChunkHeader(ch);
        const std::int64_t payload = sparse::expectedPayload(c.type, c.blocks, h.blockSize);
        // A negative expected payload rejects the chunk, as does any chunk whose total size is not
        // its header plus that payload.
        if (payload < 0 || std::uint64_t(c.totalSize) != h.chunkHeaderSize + std::uint64_t(payload))
            return fail(IMG_E_FORMAT, formatMessage("%s: chunk %u at byte %" PRIu64 " has type 0x%x and size %u",
                                                    filePath.c_str(), i, pos, c.type, c.totalSize));
        // The whole chunk, payload included, must lie inside the bytes given. Later reads of raw
        // data can then not run past the image.
        if (pos + c.totalSize > fileSize)
            return fail(IMG_E_TRUNCATED, formatMessage("%s: chunk %u at byte %" PRIu64 " runs past the end of the file",
                                                       filePath.c_str(), i, pos));
        // CRC32 chunks cover no device blocks and are only stepped over.
        if (c.type != sparse::kChunkCrc32) {
            if (block + c.blocks > h.totalBlocks)
                return fail(IMG_E_FORMAT, formatMessage("%s: chunk %u goes past the %u blocks declared",
                                                        filePath.c_str(), i, h.totalBlocks));
            Chunk k;
            // Example: with 4096-byte blocks, a chunk that begins at block 10 starts at device
            // byte 40960.
            k.start = block * h.blockSize;
            k.piece.length = std::uint64_t(c.blocks) * h.blockSize;
            if (c.type == sparse::kChunkRaw) {
                k.piece.kind = Piece::Data;
                k.piece.fileOffset = base + pos + h.chunkHeaderSize;
            } else if (c.type == sparse::kChunkFill) {
                unsigned char v[4];
                if (!rangecopy::readExact(fd, base + pos + h.chunkHeaderSize, v, 4))
                    return fail(IMG_E_READ, filePath + ": can not read a fill value");
                k.piece.kind = Piece::Fill;
                // The bytes stay in the order they had in the file, and read() copies them out
                // byte by byte. Byte i of the pattern therefore lands at byte i % 4 of each
                // repeat.
                std::memcpy(&k.piece.fill, v, 4); // kept in file byte order
            } else {
                // Every other type that passed the payload check maps to zeros.
                k.piece.kind = Piece::Zero;
            }
            // Empty chunks are left out. The stored chunks are then non-empty, sorted by start and
            // contiguous from 0, which forEachPiece() relies on.
            if (k.piece.length)
                chunks.push_back(k);
            block += c.blocks;
        }
        pos += c.totalSize;
    }
    deviceSize = std::uint64_t(h.totalBlocks) * h.blockSize;
    // Blocks that the chunks leave uncovered up to totalBlocks read as zeros. Example: with 100
    // declared blocks and chunks covering 90, a Zero piece of 10 blocks is added at block 90.
    if (block < h.totalBlocks)
        chunks.push_back({block * h.blockSize, {Piece::Zero, deviceSize - block * h.blockSize, 0, 0}});
    return true;
}

// Splits [offset, offset+length) into pieces, each clipped to the range, and hands them to visit
// in device order. Returns false when the range lies outside the device, when visit returns false,
// or when the chunks end before the range does.
bool BlockImageFile::forEachPiece(std::uint64_t offset, std::uint64_t length, const PieceVisitor &visit) const
{
    if (offset > deviceSize || length > deviceSize - offset)
        return false;
    // upper_bound finds the first chunk that starts after offset. Stepping back one gives the
    // chunk that contains offset.
    auto it = std::upper_bound(chunks.begin(), chunks.end(), offset,
                               [](std::uint64_t at, const Chunk &c) { return at < c.start; });
    if (it != chunks.begin())
        --it;
    while (length > 0 && it != chunks.end()) {
        // Only the first chunk visited can have a non-zero skip. After each piece, offset equals
        // the start of the next chunk.
        const std::uint64_t skip = offset - it->start;
        Piece p = it->piece;
        if (skip >= p.length) {
            ++it;
            continue;
        }
        p.length = std::min(p.length - skip, length);
        if (p.kind == Piece::Data)
            p.fileOffset += skip;
        else if (p.kind == Piece::Fill && skip % 4) {
            // Keep the pattern in step with the device offset.
            const unsigned r = unsigned(skip % 4) * 8;
            // Rotates the pattern so that its first byte is the one at the piece's new start. With
            // the bytes in memory as b0 b1 b2 b3 on a little-endian host, a skip of 6 gives r = 16
            // and b2 b3 b0 b1.
            p.fill = (p.fill >> r) | (p.fill << (32 - r));
        }
        if (!visit(p))
            return false;
        offset += p.length;
        length -= p.length;
        ++it;
    }
    // True only when the whole range was delivered.
    return length == 0;
}

// Fills buffer from the pieces of the range. Data comes from the file, fill bytes repeat the
// pattern by byte index, and zero pieces are cleared. A failed file read is reported as
// IMG_E_READ, and a range past the device as IMG_E_TRUNCATED.
bool BlockImageFile::read(std::uint64_t offset, void *buffer, std::size_t length)
{
    auto *out = static_cast<unsigned char *>(buffer);
    bool readError = false;
    const bool inside = forEachPiece(offset, length, [&](const Piece &p) {
        if (p.kind == Piece::Data) {
            if (!rangecopy::readExact(fd, p.fileOffset, out, p.length)) {
                readError = true;
                return false;
            }
        } else if (p.kind == Piece::Fill) {
            for (std::uint64_t i = 0; i < p.length; ++i)
                out[i] = reinterpret_cast<const unsigned char *>(&p.fill)[i % 4];
        } else {
            std::memset(out, 0, p.length);
        }
        out += p.length;
        return true;
    });
    if (readError)
        return fail(IMG_E_READ, textWithErrno(formatMessage("%s: can not read %zu bytes at %" PRIu64,
                                                            filePath.c_str(), length, offset),
                                              errno));
    if (!inside)
        return fail(IMG_E_TRUNCATED, formatMessage("%s: %zu bytes at %" PRIu64 " past the end of the image (%" PRIu64
                                                   " bytes)",
                                                   filePath.c_str(), length, offset, deviceSize));
    return true;
}

// ---------------------------------------------------------------------------
// SuperImage

bool SuperImage::open(const std::string &path, std::uint64_t base, std::uint64_t length)
{
    state.reset();
    // Drops the slots of any earlier image, so a failed open leaves none behind.
    slotMetadata.clear();
    if (!file.open(path, base, length))
        return fail(file.status().code(), file.status().message());
    // Slot 0's primary metadata begins right after the reserved bytes and both geometry copies.
    // Anything smaller cannot hold even the geometry.
    if (file.size() < primaryMetadataOffset(Geometry{}, 0))
        return fail(IMG_E_TRUNCATED, path + ": too small for a super image");

    std::string why;
    Geometry copies[2];
    const std::uint64_t geometryAt[2] = {primaryGeometryOffset(), backupGeometryOffset()};
    static const char *const kCopy[2] = {"primary", "backup"};
    for (int i = 0; i < 2; ++i) {
        // Only the 52-byte struct is read, which is all decodeGeometry() looks at.
        unsigned char block[kGeometryStructSize];
        if (!file.read(geometryAt[i], block, sizeof block))
            return fail(file.status().code(), file.status().message());
        const int rc = decodeGeometry(block, sizeof block, copies[i], why);
        if (rc != IMG_OK)
            return fail(rc, formatMessage("%s: %s %s", path.c_str(), kCopy[i], why.c_str()));
    }
    // Both copies have already passed their checksums, so any disagreement is treated as damage
    // instead of choosing one.
    if (copies[0].metadataMaxSize != copies[1].metadataMaxSize || copies[0].slotCount != copies[1].slotCount
        || copies[0].logicalBlockSize != copies[1].logicalBlockSize)
        return fail(IMG_E_DAMAGED, path + ": the primary and backup geometry differ");
    geom = copies[0];
    // The whole metadata area must be inside the image. Example: a 65536-byte slot size with 2
    // slots ends at 12288 + 4 × 65536 = 274432 bytes.
    if (metadataAreaEnd(geom) > file.size())
        return fail(IMG_E_TRUNCATED, formatMessage("%s: the metadata area (%" PRIu64 " bytes) is larger than the image",
                                                   path.c_str(), metadataAreaEnd(geom)));

    // One buffer of the full slot size is reused for every copy, whatever the size of the metadata
    // it holds.
    std::vector<unsigned char> buffer(geom.metadataMaxSize);
    for (std::uint32_t slot = 0; slot < geom.slotCount; ++slot) {
        const std::uint64_t at[2] = {primaryMetadataOffset(geom, slot), backupMetadataOffset(geom, slot)};
        for (int i = 0; i < 2; ++i) {
            if (!file.read(at[i], buffer.data(), buffer.size()))
                return fail(file.status().code(), file.status().message());
            Metadata m;
            const int rc = decodeMetadata(buffer.data(), buffer.size(), geom, m, why);
            if (rc != IMG_OK)
                return fail(rc, formatMessage("%s: slot %u %s metadata: %s", path.c_str(), slot, kCopy[i],
                                              why.c_str()));
            // The image must hold every extent placed on the super device itself.
            for (const Partition &p : m.partitions) {
                for (std::uint32_t k = 0; k < p.extentCount; ++k) {
                    const Extent &x = m.extents[p.firstExtent + k];
                    if (x.targetType == kTargetLinear && x.targetSource == 0
                        && (x.targetData + x.sectors) * kSectorSize > file.size())
                        return fail(IMG_E_TRUNCATED,
                                    formatMessage("%s: slot %u: partition %s ends past the end of the image "
                                                  "(%" PRIu64 " bytes)",
                                                  path.c_str(), slot, p.name.c_str(), file.size()));
                }
            }
            // Both copies of a slot must decode and fit the image, but only the primary is kept.
            // The backup is not compared with it.
            if (i == 0)
                slotMetadata.push_back(std::move(m));
        }
    }
    return true;
}

// Streams the named partition of a slot as pieces in the order of its extents. A zero extent
// becomes one Zero piece without touching the file. A visitor that returns false gives
// IMG_E_WRITE, and an extent the file cannot supply gives IMG_E_TRUNCATED.
bool SuperImage::forEachPiece(std::uint32_t slot, const std::string &name, const BlockImageFile::PieceVisitor &visit)
{
    if (slot >= slotMetadata.size())
        return fail(IMG_E_ARGUMENT, formatMessage("no metadata slot %u", slot));
    const Metadata &m = slotMetadata[slot];
    const Partition *p = m.find(name);
    if (!p)
        return fail(IMG_E_ARGUMENT, "no logical partition " + name);
    for (std::uint32_t k = 0; k < p->extentCount; ++k) {
        const Extent &x = m.extents[p->firstExtent + k];
        const std::uint64_t bytes = x.sectors * kSectorSize;
        if (x.targetType == kTargetZero) {
            if (!visit({BlockImageFile::Piece::Zero, bytes, 0, 0}))
                return fail(IMG_E_WRITE, "partition " + name + ": stopped");
            continue;
        }
        // Only device 0 lives in this image, so an extent on any other device cannot be read.
        if (x.targetSource != 0)
            return fail(IMG_E_FORMAT, "partition " + name + " lies partly on block device "
                                          + m.blockDevices[x.targetSource].name + ", which this image does not hold");
        bool stopped = false;
        if (!file.forEachPiece(x.targetData * kSectorSize, bytes, [&](const BlockImageFile::Piece &piece) {
                if (!visit(piece)) {
                    stopped = true;
                    return false;
                }
                return true;
            }))
            return fail(stopped ? IMG_E_WRITE : IMG_E_TRUNCATED, "partition " + name + ": extent past the image");
    }
    return true;
}

namespace {

// Where the bytes of a new image go: a plain file (zeros as holes) or a
// sparse image (zeros as don't-care chunks). Offsets advance in order.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual bool data(int fd, std::uint64_t offset, std::uint64_t length) = 0;
    virtual bool bytes(const unsigned char *p, std::size_t length) = 0;
    virtual bool fill(std::uint32_t value, std::uint64_t length) = 0;
    virtual bool zero(std::uint64_t length) = 0;
    virtual bool finish() = 0;
    std::string error;

    // fd is the descriptor that Data pieces are read from.
    bool piece(const BlockImageFile::Piece &p, int fd)
    {
        switch (p.kind) {
        case BlockImageFile::Piece::Data:
            return data(fd, p.fileOffset, p.length);
        case BlockImageFile::Piece::Fill:
            return fill(p.fill, p.length);
        default:
            return zero(p.length);
        }
    }
};

// Passes length bytes of the repeated pattern to put in pieces. The buffer is rounded down to a
// multiple of 4 with 4 spare bytes, and each put takes at most buf.size() - 4 bytes, which is a
// multiple of 4. Every piece therefore starts at the pattern's first byte. Example: length 10
// gives a 12-byte buffer and puts of 8 and then 2 bytes.
bool writeFillBytes(const std::function<bool(const unsigned char *, std::size_t)> &put, std::uint32_t value,
                    std::uint64_t length)
{
    std::vector<unsigned char> buf(std::min<std::uint64_t>(length, rangecopy::kCopyBufferSize) / 4 * 4 + 4);
    for (std::size_t i = 0; i < buf.size(); ++i)
        buf[i] = reinterpret_cast<const unsigned char *>(&value)[i % 4];
    while (length) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(length, buf.size() - 4));
        if (!put(buf.data(), n))
            return false;
        length -= n;
    }
    return true;
}

// Writes a plain image. Data ranges are copied straight between descriptors, and zeros, when not
// written, are left as holes that finish() keeps inside the file size.
class PlainSink : public Sink
{
public:
    explicit PlainSink(AtomicOutput &o) : out(o) {}
    bool data(int fd, std::uint64_t offset, std::uint64_t length) override
    {
        // Copies from the source descriptor to the output's current position, then moves that
        // position by the same amount.
        if (rangecopy::copyRange(fd, offset, out.descriptor(), out.position(), length, &error) != IMG_OK)
            return false;
        out.advanced(length);
        return true;
    }
    bool bytes(const unsigned char *p, std::size_t length) override
    {
        return out.write(p, length) || failed();
    }
    bool fill(std::uint32_t value, std::uint64_t length) override
    {
        // The file is new: zeros can stay holes.
        if (value == 0)
            return zero(length);
        return writeFillBytes([this](const unsigned char *p, std::size_t n) { return bytes(p, n); }, value, length);
    }
    bool zero(std::uint64_t length) override
    {
        // When out.isDirect() is true the zeros are written out. Otherwise only the position moves
        // and the gap is left unwritten.
        if (out.isDirect())
            return out.writeZeros(length) || failed();
        out.advanced(length);
        return true;
    }
    bool finish() override
    {
        // Sets the file length to the final position, so zeros skipped at the end still count
        // toward the size.
        if (!out.isDirect() && ::ftruncate(out.descriptor(), off_t(out.position())) != 0)
            return failed();
        return true;
    }

private:
    bool failed()
    {
        error = textWithErrno("can not write " + out.destination(), errno);
        return false;
    }
    AtomicOutput &out;
};

// Writes an Android sparse image in fixed blocks. partial holds the bytes of a block not yet
// complete. pendingSkip counts zero blocks that have not yet gone out as a don't-care chunk.
// blocks and chunks are the totals for the file header. begin() must come first, and finish() must
// come last.
class SparseSink : public Sink
{
public:
    SparseSink(AtomicOutput &o, std::uint32_t blockSize) : out(o), block(blockSize) {}
    bool begin()
    {
        // Reserves the file header's space. finish() overwrites it once the totals are known.
        return out.writeZeros(sparse::kFileHeaderSize) || failed();
    }
    bool data(int fd, std::uint64_t offset, std::uint64_t length) override
    {
        // First completes a block begun by earlier calls. Example: with 4096-byte blocks, 1000
        // bytes pending and a length of 10000, 3096 bytes complete that block, 4096 go out as one
        // raw chunk and the last 2808 wait in partial.
        if (!partial.empty()) {
            const std::size_t k = std::size_t(std::min<std::uint64_t>(block - partial.size(), length));
            const std::size_t was = partial.size();
            partial.resize(was + k);
            if (!rangecopy::readExact(fd, offset, partial.data() + was, k)) {
                error = textWithErrno("can not read partition data", errno);
                return false;
            }
            offset += k;
            length -= k;
            if (partial.size() == block && !flushPartial())
                return false;
        }
        // Whole blocks are copied as one raw chunk without being checked for zeros. Only blocks
        // assembled in partial can become don't-care.
        const std::uint64_t whole = length / block * block;
        if (whole) {
            if (!header(sparse::kChunkRaw, whole / block, whole))
                return false;
            if (rangecopy::copyRange(fd, offset, out.descriptor(), out.position(), whole, &error) != IMG_OK)
                return false;
            out.advanced(whole);
            offset += whole;
            length -= whole;
        }
        if (length) {
            partial.resize(std::size_t(length));
            if (!rangecopy::readExact(fd, offset, partial.data(), partial.size())) {
                error = textWithErrno("can not read partition data", errno);
                return false;
            }
        }
        return true;
    }
    // Appends to partial and writes out each block as soon as it is full.
    bool bytes(const unsigned char *p, std::size_t length) override
    {
        while (length) {
            const std::size_t k = std::min<std::size_t>(block - partial.size(), length);
            partial.insert(partial.end(), p, p + k);
            p += k;
            length -= k;
            if (partial.size() == block && !flushPartial())
                return false;
        }
        return true;
    }
    bool fill(std::uint32_t value, std::uint64_t length) override
    {
        auto put = [this](const unsigned char *p, std::size_t n) { return bytes(p, n); };
        // After the pending block is completed with k pattern bytes, the pattern is rotated by k %
        // 4 bytes so that it continues in phase. Example: 4094 bytes pending and a length of 10000
        // give k = 2 and a 16-bit rotation. Two whole blocks become one fill chunk, and 1806 bytes
        // go to partial.
        if (!partial.empty()) {
            const std::uint64_t k = std::min<std::uint64_t>(block - partial.size(), length);
            if (!writeFillBytes(put, value, k))
                return false;
            length -= k;
            const unsigned r = unsigned(k % 4) * 8;
            if (r)
                value = (value >> r) | (value << (32 - r));
        }
        const std::uint64_t whole = length / block;
        if (whole) {
            unsigned char v[4];
            std::memcpy(v, &value, 4);
            // A fill chunk's payload is the 4 pattern bytes in file order. failed() keeps the
            // message that header() may already have set.
            if (!header(sparse::kChunkFill, whole, 4) || !out.write(v, 4))
                return failed();
            length -= whole * block;
        }
        return writeFillBytes(put, value, length);
    }
    bool zero(std::uint64_t length) override
    {
        // Pads the pending block with zeros. flushPartial() then counts it as skipped when all of
        // its bytes are zero.
        if (!partial.empty()) {
            const std::size_t k = std::size_t(std::min<std::uint64_t>(block - partial.size(), length));
            partial.resize(partial.size() + k, 0);
            length -= k;
            if (partial.size() == block && !flushPartial())
                return false;
        }
        // Whole zero blocks only add to the pending skip. Runs of zeros therefore merge into one
        // don't-care chunk.
        pendingSkip += length / block;
        length %= block;
        partial.resize(std::size_t(length), 0);
        return true;
    }
    bool finish() override
    {
        // A trailing partial block is padded with zeros to a whole block. That is why
        // writeSuperImage() asks for a device size in whole blocks.
        if (!partial.empty()) {
            partial.resize(block, 0);
            if (!flushPartial())
                return false;
        }
        if (!flushSkip())
            return false;
        sparse::FileHeader h;
        h.blockSize = block;
        // header() has kept blocks within 32 bits, so this cast cannot drop any.
        h.totalBlocks = std::uint32_t(blocks);
        h.totalChunks = chunks;
        unsigned char raw[sparse::kFileHeaderSize];
        sparse::encodeFileHeader(h, raw);
        return out.writeAt(0, raw, sizeof raw) || failed();
    }

private:
    bool failed()
    {
        if (error.empty())
            error = textWithErrno("can not write " + out.destination(), errno);
        return false;
    }
    // Emits the pending zero blocks as one don't-care chunk with no payload. The count is cleared
    // before header() is called.
    bool flushSkip()
    {
        if (!pendingSkip)
            return true;
        const std::uint64_t n = pendingSkip;
        pendingSkip = 0;
        return header(sparse::kChunkDontCare, n, 0);
    }
    // Any chunk other than don't-care first flushes the pending skip, so chunks come out in device
    // order. Counts are limited to the 32-bit fields of the format.
    bool header(std::uint16_t type, std::uint64_t count, std::uint64_t payload)
    {
        if (type != sparse::kChunkDontCare && !flushSkip())
            return false;
        if (count > UINT32_MAX || blocks + count > UINT32_MAX) {
            error = "the image has too many blocks for a sparse image";
            return false;
        }
        sparse::ChunkHeader c;
        c.type = type;
        c.blocks = std::uint32_t(count);
        c.totalSize = std::uint32_t(sparse::kChunkHeaderSize + payload);
        unsigned char raw[sparse::kChunkHeaderSize];
        sparse::encodeChunkHeader(c, raw);
        blocks += count;
        ++chunks;
        return out.write(raw, sizeof raw) || failed();
    }
    bool flushPartial()
    {
        // An all-zero block joins the pending skip instead of becoming a raw chunk.
        if (std::all_of(partial.begin(), partial.end(), [](unsigned char b) { return b == 0; })) {
            ++pendingSkip;
        } else if (!header(sparse::kChunkRaw, 1, block) || !out.write(partial.data(), partial.size())) {
            return failed();
        }
        partial.clear();
        return true;
    }

    AtomicOutput &out;
    std::uint32_t block;
    std::vector<unsigned char> partial;
    std::uint64_t pendingSkip = 0;
    std::uint64_t blocks = 0;
    std::uint32_t chunks = 0;
};

// The smallest offset at or above base that is alignmentOffset past a
// multiple of alignment.
std::uint64_t alignTo(std::uint64_t base, std::uint32_t alignment, std::uint32_t alignmentOffset)
{
    // An alignment of 0 means no alignment.
    if (alignment == 0)
        return base;
    const std::uint64_t o = alignmentOffset % alignment;
    // Example: base 1000, alignment 512 and offset 100 give (100 + 512 − 488) % 512 = 124, which
    // is 1124 = 2 × 512 + 100.
    return base + (o + alignment - base % alignment) % alignment;
}

std::uint64_t roundUp(std::uint64_t n, std::uint64_t unit)
{
    // Example: 5000 rounded to units of 4096 is 8192. unit must not be 0.
    return (n + unit - 1) / unit * unit;
}

} // namespace

// Writes one partition of a slot as a plain file. Its zero parts may stay holes. The output is
// committed only after the sink has finished.
bool SuperImage::extractPartition(std::uint32_t slot, const std::string &name, const std::string &destination)
{
    AtomicOutput out;
    std::string why;
    if (!out.open(destination, why))
        return fail(IMG_E_WRITE, why);
    PlainSink sink(out);
    const int fd = file.descriptor();
    if (!forEachPiece(slot, name, [&](const BlockImageFile::Piece &p) { return sink.piece(p, fd); }))
        return fail(IMG_E_WRITE, sink.error.empty() ? state.message() : sink.error);
    if (!sink.finish() || !out.commit(why))
        return fail(IMG_E_WRITE, sink.error.empty() ? why : sink.error);
    return true;
}

// Describes the image's slot as a layout that rewrites it. The device, the groups, the geometry,
// the version and the sparse flag are copied. Each partition that has extents is carried over from
// this image by name, and each partition without extents stays empty. The layout keeps a pointer
// to image, so image must outlive it.
SuperLayout layoutOf(SuperImage &image, std::uint32_t slot)
{
    const Metadata &m = image.metadata(slot);
    SuperLayout layout;
    layout.geometry = image.geometry();
    layout.minorVersion = m.minorVersion;
    layout.headerFlags = m.headerFlags;
    layout.device = m.blockDevices[0];
    layout.groups = m.groups;
    layout.sparse = image.isSparse();
    for (const Partition &p : m.partitions) {
        SuperPartitionSource s;
        s.name = p.name;
        s.attributes = p.attributes;
        s.group = m.groups[p.group].name;
        if (p.extentCount) {
            s.carryFrom = &image;
            s.carrySlot = slot;
            s.carryName = p.name;
        }
        layout.partitions.push_back(std::move(s));
    }
    return layout;
}

// Places each partition in layout order as one linear extent, aligned on the device and rounded to
// the logical block size. It checks and encodes the metadata before anything is written. It then
// writes the metadata area, the partitions, the gaps and the device's tail, and commits. On
// success, the metadata written is handed back through metadataOut when that is not null.
bool writeSuperImage(const SuperLayout &layout, const std::string &destination, ImageStatus &status,
                     Metadata *metadataOut)
{
    const Geometry &g = layout.geometry;
    if (g.slotCount == 0 || g.slotCount > kMaxSlots || g.logicalBlockSize == 0 || g.logicalBlockSize % kSectorSize
        || g.metadataMaxSize % kSectorSize || g.metadataMaxSize < kHeaderSizeV2)
        return status.fail(IMG_E_ARGUMENT, "super layout: geometry out of range");
    BlockDevice device = layout.device;
    // A first sector of 0 is filled in just past the metadata area at the device's alignment.
    // Example: an area ending at 274432 with 1 MiB alignment and offset 0 gives sector 2048.
    if (device.firstLogicalSector == 0)
        device.firstLogicalSector = alignTo(metadataAreaEnd(g), device.alignment, device.alignmentOffset) / kSectorSize;
    // SparseSink works in 4096-byte blocks and pads its last block. Any other size would make the
    // image longer than the device.
    if (layout.sparse && device.size % 4096)
        return status.fail(IMG_E_ARGUMENT, "super layout: a sparse image needs a size in whole 4096-byte blocks");

    Metadata m;
    m.minorVersion = layout.minorVersion;
    m.headerFlags = layout.headerFlags;
    m.groups = layout.groups;
    m.blockDevices.push_back(device);

    // Where each partition's contents come from, opened once.
    struct Content
    {
        // file is set for a partition taken from an image file, and carry for one carried over
        // from a super image. With neither, size stays 0 and the partition gets no extent.
        std::unique_ptr<BlockImageFile> file;
        SuperImage *carry = nullptr;
        std::uint64_t size = 0;
        std::uint64_t start = 0; // bytes, on the device
    };
    std::vector<Content> contents(layout.partitions.size());
    std::vector<std::uint64_t> groupUse(m.groups.size(), 0);
    std::uint64_t cursor = device.firstLogicalSector * kSectorSize;
    for (std::size_t i = 0; i < layout.partitions.size(); ++i) {
        const SuperPartitionSource &s = layout.partitions[i];
        Content &c = contents[i];
        if (!s.imagePath.empty()) {
            c.file = std::make_unique<BlockImageFile>();
            if (!c.file->open(s.imagePath))
                return status.fail(c.file->status().code(), "partition " + s.name + ": " + c.file->status().message());
            c.size = c.file->size();
        } else if (s.carryFrom) {
            const Partition *p = s.carryFrom->metadata(s.carrySlot).find(s.carryName);
            if (!p)
                return status.fail(IMG_E_ARGUMENT, "partition " + s.name + ": no partition " + s.carryName
                                                       + " to carry over");
            c.carry = s.carryFrom;
            c.size = s.carryFrom->metadata(s.carrySlot).partitionSize(*p);
        }
        auto group = std::find_if(m.groups.begin(), m.groups.end(),
                                  [&](const Group &gr) { return gr.name == s.group; });
        if (group == m.groups.end())
            return status.fail(IMG_E_ARGUMENT, "partition " + s.name + ": no group " + s.group);
        Partition p;
        p.name = s.name;
        p.attributes = s.attributes;
        p.group = std::uint32_t(group - m.groups.begin());
        p.firstExtent = std::uint32_t(m.extents.size());
        // Example: a 5000-byte image with 4096-byte logical blocks takes 8192 bytes.
        const std::uint64_t rounded = roundUp(c.size, g.logicalBlockSize);
        if (rounded) {
            std::uint64_t &used = groupUse[p.group];
            // min(used, maximum) keeps the subtraction from wrapping. Example: a 10 MiB maximum
            // with 6 MiB used refuses a partition needing 5 MiB.
            if (group->maximumSize && rounded > group->maximumSize - std::min(used, group->maximumSize))
                return status.fail(IMG_E_ARGUMENT,
                                   formatMessage("partition %s needs %" PRIu64 " bytes, but group %s has only %" PRIu64
                                                 " bytes left of its maximum of %" PRIu64,
                                                 s.name.c_str(), rounded, group->name.c_str(),
                                                 group->maximumSize - std::min(used, group->maximumSize),
                                                 group->maximumSize));
            const std::uint64_t start = alignTo(cursor, device.alignment, device.alignmentOffset);
            const std::uint64_t room = device.size > start ? device.size - start : 0;
            if (rounded > room)
                return status.fail(IMG_E_ARGUMENT,
                                   formatMessage("partition %s needs %" PRIu64 " bytes, but %s has only %" PRIu64
                                                 " bytes left",
                                                 s.name.c_str(), rounded, device.name.c_str(), room));
            used += rounded;
            c.start = start;
            // rounded is a multiple of the logical block size, which has been checked to be a
            // multiple of 512, so the sector count is exact.
            m.extents.push_back({rounded / kSectorSize, kTargetLinear, start / kSectorSize, 0});
            p.extentCount = 1;
            // The cursor only grows, so extents come out in ascending order and the writing loop
            // below can fill the gaps in one pass.
            cursor = start + rounded;
        }
        m.partitions.push_back(p);
    }
    std::string why;
    // Both the check and the encoding run before the output is opened, so a layout that fails
    // writes nothing.
    if (checkLayout(m, g, why) != IMG_OK)
        return status.fail(IMG_E_ARGUMENT, "super layout: " + why);
    const std::vector<unsigned char> encoded = encodeMetadata(m, g, why);
    if (encoded.empty())
        return status.fail(IMG_E_ARGUMENT, "super layout: " + why);

    AtomicOutput out;
    if (!out.open(destination, why))
        return status.fail(IMG_E_WRITE, why);
    std::unique_ptr<Sink> sink;
    if (layout.sparse) {
        auto s = std::make_unique<SparseSink>(out, 4096);
        if (!s->begin())
            return status.fail(IMG_E_WRITE, s->error);
        sink = std::move(s);
    } else {
        sink = std::make_unique<PlainSink>(out);
    }
    // Adds the sink's message, when it has one, to a write failure.
    auto failed = [&](const std::string &what) {
        return status.fail(IMG_E_WRITE, what + (sink->error.empty() ? std::string() : ": " + sink->error));
    };

    // The metadata area: reserved bytes, both geometry copies, every slot's
    // primary copies, then every slot's backup copies.
    std::vector<unsigned char> area(std::size_t(metadataAreaEnd(g)), 0);
    const std::vector<unsigned char> geometryBlock = encodeGeometry(g);
    std::copy(geometryBlock.begin(), geometryBlock.end(), area.begin() + primaryGeometryOffset());
    std::copy(geometryBlock.begin(), geometryBlock.end(), area.begin() + backupGeometryOffset());
    for (std::uint32_t slot = 0; slot < g.slotCount; ++slot) {
        std::copy(encoded.begin(), encoded.end(), area.begin() + primaryMetadataOffset(g, slot));
        std::copy(encoded.begin(), encoded.end(), area.begin() + backupMetadataOffset(g, slot));
    }
    // The reserved bytes go through zero(), so they can stay a hole or a don't-care chunk.
    if (!sink->zero(kReservedBytes) || !sink->bytes(area.data() + kReservedBytes, area.size() - kReservedBytes))
        return failed("can not write the super metadata");
    // at is the device offset up to which bytes have been written.
    std::uint64_t at = area.size();

    for (std::size_t i = 0; i < contents.size(); ++i) {
        const Content &c = contents[i];
        if (!c.size)
            continue;
        const std::string &name = layout.partitions[i].name;
        // c.start is never below at, because the cursor only grows. The gap is written as zeros.
        if (!sink->zero(c.start - at))
            return failed("can not write partition " + name);
        at = c.start;
        bool ok;
        if (c.file) {
            const int fd = c.file->descriptor();
            ok = c.file->forEachPiece(0, c.size, [&](const BlockImageFile::Piece &p) { return sink->piece(p, fd); });
        } else {
            const int fd = c.carry->image().descriptor();
            const SuperPartitionSource &s = layout.partitions[i];
            ok = c.carry->forEachPiece(s.carrySlot, s.carryName,
                                       [&](const BlockImageFile::Piece &p) { return sink->piece(p, fd); });
            // A stop with no sink error came from the carried image itself, so its own status is
            // reported.
            if (!ok && sink->error.empty())
                return status.fail(c.carry->status().code(), c.carry->status().message());
        }
        if (!ok)
            return failed("can not write partition " + name);
        const std::uint64_t rounded = roundUp(c.size, g.logicalBlockSize);
        // Pads the partition to its rounded size, which is the extent that the metadata declares.
        if (!sink->zero(rounded - c.size))
            return failed("can not write partition " + name);
        at += rounded;
    }
    // The zeros up to the device size make the output exactly device.size bytes long.
    if (!sink->zero(device.size - at) || !sink->finish())
        return failed("can not write " + destination);
    if (!out.commit(why))
        return status.fail(IMG_E_WRITE, why);
    if (metadataOut)
        *metadataOut = std::move(m);
    return true;
}

// Produces the text that parseSuperLayout() reads, with the same keys. A partition with a source
// gets image=NAME.img, the only image name the parser accepts.
std::string formatSuperLayout(const SuperLayout &layout)
{
    std::string out = "# super image layout: partitions in order, their images beside this file\n";
    out += formatMessage("metadata version=%u.%u flags=0x%x slot-size=%u slots=%u block-size=%u\n", kMajorVersion,
                         layout.minorVersion, layout.headerFlags, layout.geometry.metadataMaxSize,
                         layout.geometry.slotCount, layout.geometry.logicalBlockSize);
    const BlockDevice &d = layout.device;
    out += formatMessage("device name=%s size=%" PRIu64 " alignment=%u alignment-offset=%u first-sector=%" PRIu64
                         " flags=0x%x\n",
                         d.name.c_str(), d.size, d.alignment, d.alignmentOffset, d.firstLogicalSector, d.flags);
    out += std::string("sparse ") + (layout.sparse ? "yes" : "no") + "\n";
    for (const Group &g : layout.groups)
        out += formatMessage("group name=%s maximum=%" PRIu64 " flags=0x%x\n", g.name.c_str(), g.maximumSize, g.flags);
    for (const SuperPartitionSource &p : layout.partitions) {
        const bool hasImage = !p.imagePath.empty() || p.carryFrom;
        out += formatMessage("partition name=%s group=%s attributes=0x%x%s%s%s\n", p.name.c_str(), p.group.c_str(),
                             p.attributes, hasImage ? " image=" : "", hasImage ? p.name.c_str() : "",
                             hasImage ? ".img" : "");
    }
    return out;
}

namespace {

// Signs are refused because strtoull would accept a minus sign and negate the value. Base 0
// accepts 0x hex and leading-0 octal. The whole text must be consumed, and ERANGE or any value
// above max fails.
bool parseNumber(const std::string &text, std::uint64_t max, std::uint64_t &value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || !end || *end || v > max)
        return false;
    value = v;
    return true;
}

} // namespace

// Parses a layout one line at a time, with blank lines and lines starting with # skipped. A later
// metadata or device line overwrites an earlier one, while group and partition lines append.
// result is assigned only on success. On failure, error names the first problem with its line
// number.
bool parseSuperLayout(const std::string &text, const std::string &folder, SuperLayout &result, std::string &error)
{
    error.clear();
    SuperLayout layout;
    bool sawMetadata = false, sawDevice = false;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        // Lines ending in CRLF read the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> words;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t')
                ++j;
            if (j > i)
                words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (words.empty())
            continue;
        std::map<std::string, std::string> fields;
        // Every word after the first must be KEY=VALUE, except the yes/no word of a sparse line. A
        // repeated key keeps its last value.
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::size_t eq = words[i].find('=');
            if (eq == std::string::npos || eq == 0) {
                if (words[0] == "sparse" && i == 1)
                    continue;
                error = formatMessage("line %zu: \"%s\" is not KEY=VALUE", lineNo, words[i].c_str());
                return false;
            }
            fields[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
        bool bad = false;
        // Without a fallback the key is required. UINT64_MAX is the sentinel for no fallback, so
        // the maxima below stop at UINT64_MAX − 1. Only the first error message is kept.
        auto number = [&](const char *key, std::uint64_t max, std::uint64_t fallback = UINT64_MAX) {
            std::uint64_t v = 0;
            auto it = fields.find(key);
            if (it == fields.end()) {
                if (fallback != UINT64_MAX)
                    return fallback;
                bad = true;
            } else if (!parseNumber(it->second, max, v)) {
                bad = true;
            }
            if (bad && error.empty())
                error = formatMessage("line %zu: %s missing or out of range", lineNo, key);
            return v;
        };
        // A missing key reads as an empty name, which isValidName() refuses.
        auto name = [&](const char *key) {
            const std::string v = fields.count(key) ? fields[key] : std::string();
            if (!isValidName(v)) {
                bad = true;
                if (error.empty())
                    error = formatMessage("line %zu: %s \"%s\" is not a valid name", lineNo, key, v.c_str());
            }
            return v;
        };
        const std::string &kind = words[0];
        if (kind == "metadata") {
            const std::string version = fields["version"];
            // Only "10.N" with N from 0 to kMinorVersionMax is accepted. For example, "10.2" is
            // taken, while "10.3" and "10.10" are refused.
            if (version.size() != 4 || version.compare(0, 3, "10.") || version[3] < '0'
                || version[3] > char('0' + kMinorVersionMax)) {
                error = formatMessage("line %zu: metadata version \"%s\" not supported", lineNo, version.c_str());
                return false;
            }
            layout.minorVersion = std::uint16_t(version[3] - '0');
            layout.headerFlags = std::uint32_t(number("flags", UINT32_MAX, 0));
            // These caps keep the values in their fields and within this reader's limits.
            // writeSuperImage() checks the geometry further.
            layout.geometry.metadataMaxSize = std::uint32_t(number("slot-size", kMaxMetadataSize));
            layout.geometry.slotCount = std::uint32_t(number("slots", kMaxSlots));
            layout.geometry.logicalBlockSize = std::uint32_t(number("block-size", 1u << 20));
            sawMetadata = true;
        } else if (kind == "device") {
            layout.device.name = name("name");
            layout.device.size = number("size", UINT64_MAX - 1);
            layout.device.alignment = std::uint32_t(number("alignment", UINT32_MAX, 0));
            layout.device.alignmentOffset = std::uint32_t(number("alignment-offset", UINT32_MAX, 0));
            // The largest first sector whose byte offset still fits in 64 bits.
            layout.device.firstLogicalSector = number("first-sector", UINT64_MAX / kSectorSize, 0);
            layout.device.flags = std::uint32_t(number("flags", UINT32_MAX, 0));
            sawDevice = true;
        } else if (kind == "sparse") {
            if (words.size() != 2 || (words[1] != "yes" && words[1] != "no")) {
                error = formatMessage("line %zu: sparse takes yes or no", lineNo);
                return false;
            }
            layout.sparse = words[1] == "yes";
        } else if (kind == "group") {
            Group g;
            g.name = name("name");
            g.maximumSize = number("maximum", UINT64_MAX - 1, 0);
            g.flags = std::uint32_t(number("flags", UINT32_MAX, 0));
            layout.groups.push_back(g);
        } else if (kind == "partition") {
            SuperPartitionSource p;
            p.name = name("name");
            p.group = name("group");
            p.attributes = std::uint32_t(number("attributes", UINT32_MAX, 0));
            if (fields.count("image")) {
                // The image file must be named after its partition and lie in folder, matching
                // what formatSuperLayout() writes.
                if (fields["image"] != p.name + ".img") {
                    error = formatMessage("line %zu: the image of partition %s must be %s.img", lineNo,
                                          p.name.c_str(), p.name.c_str());
                    return false;
                }
                p.imagePath = folder + "/" + p.name + ".img";
            }
            layout.partitions.push_back(p);
        } else {
            error = formatMessage("line %zu: unknown record \"%s\"", lineNo, kind.c_str());
            return false;
        }
        // A bad number or name stops parsing after the whole line has been read, with the first
        // error kept.
        if (bad)
            return false;
    }
    if (!sawMetadata || !sawDevice) {
        error = "the layout has no metadata or no device line";
        return false;
    }
    result = std::move(layout);
    return true;
}
