#pragma once
// SparseImageConverter: turns an Android sparse image into the plain,
// block-for-block image it describes.
//
// The input is checked before anything is written: the file header (magic,
// major version 1, header sizes of at least 28 and 12 bytes, a block size that
// is a non-zero multiple of 4) and every chunk header (a known type, a total
// size that matches the type and block count, the whole chunk inside the
// input, no chunk past the declared block count). Raw chunks are copied,
// non-zero fills are written, zero fills and don't-care chunks become holes
// (the output is given its final length at the end), and CRC chunks are
// compared with the CRC of the output so far.
//
// Diagnostics go to standard output, one line each. The destination is
// created (or truncated) when the object is built; when convert() fails it is
// removed, so no partial raw image is left behind.

#include <cstdint>
#include <functional>
#include <string>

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

    // True when the whole image was converted and the destination closed;
    // false when the object is not ready or the input is not a sound sparse
    // image (see errorText()).
    bool convert();

    bool isReady() const { return ready; }
    // What went wrong, for callers that show it (the same text was printed).
    const std::string &errorText() const { return error; }
    // Size of the raw image written by the last successful convert().
    std::uint64_t outputLength() const { return rawLength; }

private:
    bool fail(const std::string &message);
    void closeFiles();

    std::string sourcePath;
    std::string destinationPath;
    ProgressCallback progress;
    CompletionCallback completion;
    int source = -1;
    int destination = -1;
    bool ready = false;
    std::uint64_t inputLength = 0;
    std::uint64_t rawLength = 0;
    std::string error;
};
