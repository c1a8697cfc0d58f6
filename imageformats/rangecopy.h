#pragma once
// Copies of byte ranges between open files, for the image converters: the
// kernel copies in place (copy_file_range) where it can, and large reads and
// writes stand in where it cannot. Offsets are explicit, so no file position
// is shared or moved.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rangecopy {

enum class Result { Ok, ShortInput, ReadError, WriteError };

// Copies length bytes from inFd at inOffset to outFd at outOffset. On failure
// error says what went wrong (system error text included).
Result copyRange(int inFd, std::uint64_t inOffset, int outFd, std::uint64_t outOffset, std::uint64_t length,
                 std::string *error);

// Reads exactly length bytes at offset; false on a read error or the end of
// the file.
bool readExact(int fd, std::uint64_t offset, void *buffer, std::size_t length);

// Writes all of length bytes at offset; false with errno set on failure.
bool writeExact(int fd, std::uint64_t offset, const void *buffer, std::size_t length);

// The buffer the read/write fallback uses, sized once.
inline constexpr std::size_t kCopyBufferSize = 1u << 20;

} // namespace rangecopy
