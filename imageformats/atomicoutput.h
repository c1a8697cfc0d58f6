#pragma once
// AtomicOutput: the one way a file the user or the pipeline keeps is written.
//
// The bytes go to a new temporary file beside the destination (same folder,
// so the final rename never crosses file systems). commit() flushes, syncs
// when asked, closes and renames the temporary file over the destination in
// one step. Until then the previous file of that name, if any, is untouched;
// an object that goes without a commit removes its temporary file. So a
// failed or interrupted write never leaves a half-written output and never
// destroys the previous one.
//
//     AtomicOutput out;
//     if (!out.open("dir/name.img", error)) ...
//     out.write(...) / pwrite(out.descriptor(), ...) / fwrite(..., out.stream())
//     if (!out.commit(error)) ...          // dir/name.img now holds the bytes
//
// Plain C++ and POSIX; offsets and sizes are 64-bit. Not thread-safe: one
// writer per object.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class AtomicOutput
{
public:
    struct Options
    {
        // Permission bits of the new file before the umask (0666 as any new
        // file of the user; 0600 for private keys).
        unsigned mode = 0666;
        // fsync the file before the rename and the folder after it: for the
        // small files a crash must not leave empty (configuration, lists,
        // keys). Images of gigabytes skip it; the rename alone keeps the old
        // file until the new one is whole.
        bool sync = false;
    };

    AtomicOutput() = default;
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput &) = delete;
    AtomicOutput &operator=(const AtomicOutput &) = delete;

    // Creates the temporary file beside destination. A destination that is a
    // folder is refused. On failure error says why.
    bool open(const std::string &destination, std::string &error);
    bool open(const std::string &destination, const Options &options, std::string &error);
    bool isOpen() const { return fd >= 0; }

    // Sequential writes at the current position; false with errno set.
    bool write(const void *data, std::size_t length);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    bool writeZeros(std::uint64_t count);
    // Positioned write; the sequential position does not move.
    bool writeAt(std::uint64_t offset, const void *data, std::size_t length);

    // The open descriptor (read and write) of the temporary file, for
    // pwrite, copy_file_range and the like. Bytes written through it past
    // the sequential position are reported with advanced().
    int descriptor() const { return fd; }
    std::uint64_t position() const { return written; }
    void advanced(std::uint64_t count) { written += count; }

    // A stdio stream on the descriptor for writers built on FILE*; owned by
    // this object (never fclose it). Null when it cannot be made.
    std::FILE *stream();

    // Flushes, syncs when asked, closes and renames over the destination.
    // On failure the temporary file is removed, the destination is as it was,
    // and error says why.
    bool commit(std::string &error);
    // Removes the temporary file; the destination is left as it was.
    void discard();

    const std::string &destination() const { return finalName; }
    const std::string &temporaryPath() const { return tempPath; }

private:
    int fd = -1;
    std::FILE *file = nullptr;
    std::uint64_t written = 0;
    bool syncOnCommit = false;
    std::string finalName;
    std::string tempPath;
};

// Writes a whole (small) file through an AtomicOutput with sync on; false
// with a message when it cannot.
bool writeFileAtomically(const std::string &path, std::string_view contents, std::string &error,
                         unsigned mode = 0666);

// "text: <strerror(err)>".
std::string textWithErrno(const std::string &text, int err);
