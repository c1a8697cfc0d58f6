#pragma once
// Writes an Android sparse image from a raw image and the list of blocks that
// matter (for a filesystem: the blocks its bitmaps mark in use). Blocks
// outside the list become don't-care chunks; inside it, runs of blocks made
// of one repeated 32-bit value become fill chunks, everything else raw chunks.
// Blocks in holes of the raw file (SEEK_HOLE) are not read: they are zero
// blocks, and give the same chunks as zero blocks read from the file.

#include "imageformats/atomicoutput.h"

#include <cstdint>
#include <string>
#include <vector>

struct BlockRun
{
    std::uint64_t start = 0;
    std::uint64_t count = 0;
};

struct SparseWriteStats
{
    std::uint32_t chunks = 0;
    std::uint64_t rawBlocks = 0;
    std::uint64_t fillBlocks = 0;
    std::uint64_t dontCareBlocks = 0;
};

// runs must be sorted, not overlapping, inside totalBlocks. Writes the image
// into out from position 0 (the caller commits it); false with error set on
// any failure.
bool writeSparseImage(const std::string &rawPath, AtomicOutput &out, std::uint32_t blockSize,
                      std::uint64_t totalBlocks, const std::vector<BlockRun> &runs, std::string &error,
                      SparseWriteStats *stats = nullptr);

// The same for a raw image that out's temporary file holds (a tool wrote it
// there by its path, nothing was written through out): the file is rewritten
// as the sparse image in place and cut to its length, so the image's bytes are
// never written a second time elsewhere. The caller commits out; on failure
// the file's contents are lost (out is then discarded).
bool makeSparseInPlace(AtomicOutput &out, std::uint32_t blockSize, std::uint64_t totalBlocks,
                       const std::vector<BlockRun> &runs, std::string &error, SparseWriteStats *stats = nullptr);
