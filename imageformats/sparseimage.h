#pragma once
// SparseImageConverter: turns an Android sparse image into the plain,
// block-for-block image it describes.
//
// The input is checked before anything is written: the file header (magic,
// major version 1, header sizes of at least 28 and 12 bytes, a block size that
// is a non-zero multiple of 4) and every chunk header (a known type, a total
// size that matches the type and block count, the whole chunk inside the
// input, no chunk past the declared block count). Then each chunk goes to the
// handler of its type: raw chunks are copied, non-zero fills are written,
// zero fills and don't-care chunks become holes (the output is given its
// final length at the end), and CRC chunks are compared with the CRC of the
// output so far.
//
// The raw image is written through an AtomicOutput: it replaces the
// destination only when the whole image was converted, so a damaged input
// leaves an older file of that name byte for byte as it was, and no partial
// raw image behind. The result of the last step, with its message, is kept
// on the object (status()); the converter prints that message on standard
// output, one line, as its callers expect.

#include "imageformats/atomicoutput.h"
#include "imageformats/imageresult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sparse {
struct FileHeader;
struct ChunkAt;
}

class SparseImageConverter
{
public:
    // Called now and then with the input bytes consumed and the input length.
    using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;
    // Called once after a finished conversion, before convert() returns.
    using CompletionCallback = std::function<void()>;

    SparseImageConverter(const std::string &source, const std::string &destination,
                         ProgressCallback progress = {}, CompletionCallback completion = {});
    ~SparseImageConverter();
    SparseImageConverter(const SparseImageConverter &) = delete;
    SparseImageConverter &operator=(const SparseImageConverter &) = delete;

    // True when the whole image was converted and the destination is in
    // place; false when the object is not ready or the input is not a sound
    // sparse image (see status()).
    bool convert();

    bool isReady() const { return ready; }
    const ImageStatus &status() const { return state; }
    // The message of status(), for callers that show it.
    const std::string &errorText() const { return state.message(); }
    // Size of the raw image written by the last successful convert().
    std::uint64_t outputLength() const { return rawLength; }

    using Chunk = sparse::ChunkAt;

private:
    bool fail(int code, const std::string &message);
    bool readHeader(sparse::FileHeader &header);
    bool walkChunks(const sparse::FileHeader &header, const std::function<bool(const Chunk &)> &visit);
    bool writeChunk(const Chunk &chunk);
    // The handlers, one per chunk type.
    bool copyRaw(const Chunk &chunk);
    bool writeFill(const Chunk &chunk);
    bool skipDontCare(const Chunk &chunk);
    bool checkCrc(const Chunk &chunk);
    bool writePattern(std::uint64_t at, std::uint64_t count, const unsigned char pattern[4]);
    bool writeFailed();
    void closeSource();

    std::string sourcePath;
    std::string destinationPath;
    ProgressCallback progress;
    CompletionCallback completion;
    int source = -1;
    AtomicOutput output;
    bool ready = false;
    std::uint64_t inputLength = 0;
    std::uint64_t rawLength = 0;
    ImageStatus state;

    // Set for one conversion.
    std::uint64_t blockSize = 0;
    bool regularOutput = true; // holes can stand for zeros
    bool hasCrc = false;       // the output's CRC is followed
    std::uint32_t crc = 0;
    std::unique_ptr<unsigned char[]> buffer;
};

// SparseMap: the raw image a sparse image describes, read in place through
// its chunk map, without writing the raw image anywhere.
//
// load() checks the file header and every chunk header as the converter
// does (and CRC chunks against the data before them); then offsets of the
// raw image are answered from the input: raw chunks from their payload, fill
// chunks from their pattern, don't-care chunks and the blocks past the last
// chunk as zeros. The map keeps one entry per raw or non-zero fill chunk.
class SparseMap
{
public:
    // Whether the file open as fd starts with the sparse magic.
    static bool looksSparse(int fd);

    // Reads the chunk map of the sparse image open as fd, which stays owned
    // by the caller and must stay open while the map is used. False with
    // status() set (the converter's messages) when the input is not a sound
    // sparse image.
    // base and length: the image is the length bytes at base of the file
    // (an entry of a package); length 0 means to the end of the file.
    bool load(int fd, const std::string &sourcePath, std::uint64_t base = 0, std::uint64_t length = 0);
    const ImageStatus &status() const { return state; }

    // Bytes of the raw image (total blocks times block size).
    std::uint64_t length() const { return rawLength; }

    // Reads length bytes of the raw image at offset; false at its end
    // (errno 0) or on a read error (errno set), as rangecopy::readExact.
    bool read(std::uint64_t offset, void *buffer, std::size_t length) const;

    // Copies length bytes of the raw image at offset to outFd at outOffset,
    // a new file: zeros are left as holes, so writtenEnd (when given) is set
    // to the end of the last bytes written, outOffset when none were. A
    // rangecopy::copyRange result, error set on failure.
    int copy(std::uint64_t offset, int outFd, std::uint64_t outOffset, std::uint64_t length, std::string *error,
             std::uint64_t *writtenEnd = nullptr) const;

private:
    struct Piece
    {
        std::uint64_t start = 0;  // in the raw image
        std::uint64_t length = 0;
        std::uint64_t source = 0; // raw chunk: payload offset in the input
        bool fill = false;
        unsigned char pattern[4] = {};
    };
    bool fail(int code, const std::string &message);
    const Piece *pieceAt(std::uint64_t offset) const;

    int fd = -1;
    std::uint64_t rawLength = 0;
    std::vector<Piece> pieces; // in raw order, not overlapping
    ImageStatus state;
};
