#pragma once
// The one plain copy of byte ranges between open files, for every writer that
// moves bulk data (the sparse converter, the ext extractor, the boot image
// tools, the ramdisk writer, the package's small entries, the work-tree
// copies): the kernel copies in place (copy_file_range) where it can, and
// large reads and writes stand in where it cannot. Offsets are explicit, so no
// file position is shared or moved.
//
// The package format keeps a faster way of its own for large entries
// (outside/orvimagepack/binfile.h: splice through a pipe, with the checksum
// read back beside it); everything else copies here.

#include "imageformats/imageresult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace rangecopy {

// Sees each piece of the bytes as they pass, in order.
using Observer = std::function<void(const unsigned char *data, std::size_t length)>;

// Copies length bytes from inFd at inOffset to outFd at outOffset. With an
// observer the bytes pass through a buffer so that it sees them (a kernel
// copy never shows them). Returns IMG_OK, IMG_E_TRUNCATED (the input ended
// early), IMG_E_READ or IMG_E_WRITE; error then says what went wrong (system
// error text included).
int copyRange(int inFd, std::uint64_t inOffset, int outFd, std::uint64_t outOffset, std::uint64_t length,
              std::string *error, const Observer &observe = {});

// Replaces destination by a copy of the whole file source, written through
// AtomicOutput (so a failure leaves the old destination as it was) with the
// given permission bits (kSourceMode: those of the source). False with error
// set on failure.
inline constexpr unsigned kSourceMode = ~0u;
bool copyFile(const std::string &source, const std::string &destination, unsigned mode, std::string &error);

// Reads exactly length bytes at offset; false on a read error (errno set) or
// at the end of the file (errno 0).
bool readExact(int fd, std::uint64_t offset, void *buffer, std::size_t length);

// Writes all of length bytes at offset; false with errno set on failure.
bool writeExact(int fd, std::uint64_t offset, const void *buffer, std::size_t length);

// Errors of a kernel copy (copy_file_range, splice) that only mean "not
// between these two files": the bytes must go another way.
bool kernelCopyUnsupported(int err);

// The buffer the read/write way uses.
inline constexpr std::size_t kCopyBufferSize = 1u << 20;

// Zero bytes that bring n up to a multiple of the power of two align.
inline std::uint64_t paddingTo(std::uint64_t n, std::uint64_t align)
{
    const std::uint64_t rest = n & (align - 1);
    return rest ? align - rest : 0;
}

} // namespace rangecopy
