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

namespace sparse {
struct FileHeader;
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

    // One chunk as found in the input: its header, where its payload starts.
    struct Chunk;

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
