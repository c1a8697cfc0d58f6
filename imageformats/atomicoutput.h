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
//     out.write(...) / copyRange(in, 0, out.descriptor(), out.position(), n) + out.advanced(n)
//     if (!out.commit(error)) ...          // dir/name.img now holds the bytes
//
// Writes are positioned: write() and writeZeros() append at position(),
// writeAt() goes anywhere, and bytes put in through the descriptor at
// position() (a kernel copy, a tool that writes the file by its path) are
// reported with advanced(). A writer built on FILE* uses stream() instead and
// nothing else.
//
// A destination that exists and is neither a regular file nor a folder (a
// device, a pipe, or a link to one) cannot be replaced by a rename: it is
// opened and written directly, sequentially, and a failure cannot be undone.
//
// Choose Options::sync per writer: on for small files a crash must not leave
// empty (keys, lists, sources), off for images of gigabytes.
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
        // fsync the file before the rename and the folder after it. Without
        // it an existing file is replaced by exchanging the two names (then
        // the old file goes), which spares the caller the file system's wait
        // for the new file's data that a rename over a file brings (ext4).
        bool sync = false;
    };

    AtomicOutput() = default;
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput &) = delete;
    AtomicOutput &operator=(const AtomicOutput &) = delete;

    // Creates the temporary file beside destination (or opens a device or
    // pipe directly). A destination that is a folder is refused. On failure error says why and errno holds the
    // system's reason.
    bool open(const std::string &destination, std::string &error);
    bool open(const std::string &destination, const Options &options, std::string &error);
    // The same for the entry name (one path component) of the open folder
    // dirFd: nothing on the way to the folder is looked up again, so a link
    // planted there later is never followed. The folder must stay open until
    // commit() or discard().
    bool openAt(int dirFd, const std::string &name, const Options &options, std::string &error);
    bool isOpen() const { return fd >= 0; }
    // Whether the destination is written directly (a device or a pipe).
    bool isDirect() const { return direct; }

    // Appends at position(); false with errno set.
    bool write(const void *data, std::size_t length);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
    bool writeZeros(std::uint64_t count);
    // Positioned write; position() does not move.
    bool writeAt(std::uint64_t offset, const void *data, std::size_t length);

    // The open descriptor (read and write) of the temporary file.
    int descriptor() const { return fd; }
    std::uint64_t position() const { return written; }
    void advanced(std::uint64_t count) { written += count; }

    // A stdio stream on the descriptor, positioned at position(), for
    // writers built on FILE*; owned by this object (never fclose it). Null
    // when it cannot be made.
    std::FILE *stream();

    // Flushes, syncs when asked, closes and renames over the destination.
    // On failure the temporary file is removed, the destination is as it was,
    // and error says why.
    bool commit(std::string &error);
    // Removes the temporary file; the destination is left as it was.
    void discard();

    const std::string &destination() const { return finalName; }
    // Where the bytes are until the commit (a path, also for openAt).
    const std::string &temporaryPath() const { return tempPath; }

private:
    bool create(const std::string &folderShown, const Options &options, std::string &error);

    int fd = -1;
    int dirFd = -1;         // the folder of openAt, owned; -1 for paths
    std::FILE *file = nullptr;
    std::uint64_t written = 0;
    bool syncOnCommit = false;
    bool direct = false;
    std::string finalName;  // as given: a path, or the entry name of openAt
    std::string tempName;   // relative to dirFd for openAt, else a path
    std::string tempPath;
};

// Writes a whole (small) file through an AtomicOutput, with sync on unless
// asked otherwise (a file that belongs with unsynced images gains nothing
// from it, and its sync may wait for theirs); false with a message when it
// cannot.
bool writeFileAtomically(const std::string &path, std::string_view contents, std::string &error,
                         unsigned mode = 0666, bool sync = true);

// A fresh name for a temporary entry beside an output (".iwtmp-" and 16 hex
// digits): the temporary files of AtomicOutput and the staging folders of
// StagedTree are called so.
std::string temporaryEntryName();

// "text: <strerror(err)>".
std::string textWithErrno(const std::string &text, int err);
