/*
 * Builds a package from an image list file and a folder of images, in the layout that
 * PackageReader::open requires. writePackage parses the list and uses locate to find each distinct
 * listed file, falling back to a case-insensitive directory scan when asked to. It then fixes
 * every offset from the file sizes before any data is written. The table buffer is filled in two
 * passes: the string fields first, then each entry's offset, size and checksum as its data is
 * streamed into an AtomicOutput. Only then are the table and header written over the zeroed front
 * of the file, and the output committed.
 */
#include "package.h"

#include "crc32c.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace orvpkg {
namespace {

// Folds only ASCII letters, so other bytes must match exactly and the lengths must be equal.
bool sameIgnoringAsciiCase(const std::string &a, const char *b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The names in folder that equal name without regard to ASCII case.
std::vector<std::string> caseInsensitiveMatches(const std::string &folder, const std::string &name)
{
    std::vector<std::string> found;
    // A folder that cannot be opened gives no matches, which locate then reports as a missing
    // file.
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    while (const dirent *d = ::readdir(dir))
        if (sameIgnoringAsciiCase(name, d->d_name))
            found.emplace_back(d->d_name);
    ::closedir(dir);
    return found;
}

// size is taken when the file is located; the copy compares it again to detect a file that changed
// in the meantime.
struct SourceFile
{
    ListEntry entry;
    std::string path;
    uint64_t size = 0;
};

// Finds the file a list entry names; on failure error says why.
int locate(const ListEntry &entry, const std::string &folder, const PackOptions &options, SourceFile &out,
           std::string &error)
{
    // The case-insensitive scan runs only when stat fails with ENOENT and matchNameCase is set.
    // More than one match is an error, exactly one replaces the path, and none leaves rc failing
    // for the check below.
    out.entry = entry;
    out.path = joinPath(folder, entry.name);
    struct stat st;
    int rc = ::stat(out.path.c_str(), &st);
    if (rc != 0 && errno == ENOENT && options.matchNameCase) {
        const std::vector<std::string> matches = caseInsensitiveMatches(folder, entry.name);
        if (matches.size() > 1) {
            error = "image list line " + std::to_string(entry.line) + ": several files in " + folder
                    + " match \"" + entry.name + "\" without regard to case";
            return PKG_E_MISSING;
        }
        if (matches.size() == 1) {
            out.path = joinPath(folder, matches.front());
            rc = ::stat(out.path.c_str(), &st);
        }
    }
    if (rc != 0) {
        error = textWithErrno("image list line " + std::to_string(entry.line) + ": listed file \"" + entry.name
                              + "\" cannot be found in " + folder,
                          errno);
        return PKG_E_MISSING;
    }
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (!S_ISREG(st.st_mode)) {
        error = "image list line " + std::to_string(entry.line) + ": listed file \"" + entry.name
                + "\" is not a regular file";
        return PKG_E_MISSING;
    }
    out.size = uint64_t(st.st_size);
    return PKG_OK;
}

// Strings are laid end to end: the offset is the pool size before appending. For example, "abc"
// then "de" gives offsets 0 and 3 with lengths 3 and 2.
void appendString(std::string &pool, const std::string &s, unsigned char *offsetField, unsigned char *lengthField)
{
    putLe32(offsetField, uint32_t(pool.size()));
    putLe32(lengthField, uint32_t(s.size()));
    pool += s;
}

} // namespace

int writePackage(const std::string &listPath, const std::string &folder, const std::string &output,
                 const PackOptions &options, std::string &error)
{
    if (listPath.empty() || folder.empty() || output.empty()) {
        error = "the image list, the folder and the output must all be given";
        return PKG_E_ARGUMENT;
    }
    FileSource listFile;
    if (!listFile.open(listPath, error))
        return PKG_E_IO;
    // The size is checked before the buffer is allocated.
    if (listFile.size() > kMaxListSize) {
        error = listPath + " is larger than the 16 MiB an image list may have";
        return PKG_E_LIMIT;
    }
    std::string listText(size_t(listFile.size()), '\0');
    if (!listFile.readAt(0, listText.data(), listText.size())) {
        error = textWithErrno("cannot read " + listPath, errno);
        return PKG_E_IO;
    }
    std::vector<ListEntry> listed;
    std::string why;
    if (!parseImageList(listText, listed, why)) {
        error = listPath + " " + why;
        return PKG_E_LIST_SYNTAX;
    }

    std::vector<SourceFile> sources;
    // Only distinct files get a record; the reader compares the table with distinctFiles of the
    // stored list in the same order.
    for (const ListEntry &e : distinctFiles(listed)) {
        SourceFile s;
        if (const int rc = locate(e, folder, options, s, error); rc != PKG_OK)
            return rc;
        sources.push_back(std::move(s));
    }

    // Table: fixed records, then the names and types in one pool.
    const uint64_t recordsSize = uint64_t(sources.size()) * kRecordSize;
    std::string table(size_t(recordsSize), '\0');
    std::string pool;
    for (size_t i = 0; i < sources.size(); ++i) {
        auto *r = reinterpret_cast<unsigned char *>(table.data()) + i * kRecordSize;
        const ListEntry &e = sources[i].entry;
        appendString(pool, e.name, r + rec::nameOffset, r + rec::nameLength);
        appendString(pool, e.mainType, r + rec::mainOffset, r + rec::mainLength);
        appendString(pool, e.subType, r + rec::subOffset, r + rec::subLength);
    }
    // The limit matches the one the reader enforces on tableSize.
    if (recordsSize + pool.size() > kMaxTableSize) {
        error = "the entry table would exceed 16 MiB";
        return PKG_E_LIMIT;
    }
    table += pool;

    // tableOffset and the fields not assigned below keep PackageHeader's initial values.
    PackageHeader h;
    h.entryCount = uint32_t(sources.size());
    h.tableSize = table.size();
    h.listOffset = h.tableOffset + h.tableSize;
    h.listSize = listText.size();
    h.dataOffset = alignUp(h.listOffset + h.listSize, kDataAlignment);
    uint64_t end = h.dataOffset;
    std::vector<uint64_t> offsets;
    // Each entry starts at the aligned end of the one before, the same rule the reader checks; for
    // example, with 4 KiB alignment and dataOffset 8192, a 100-byte file is followed by the next
    // at 12288.
    for (const SourceFile &s : sources) {
        offsets.push_back(alignUp(end, kDataAlignment));
        end = offsets.back() + s.size;
    }
    h.totalSize = end;

    // Gigabytes: written beside the output and renamed over it, without a sync.
    AtomicOutput out;
    if (!out.open(output, error))
        return PKG_E_IO;
    // Each entry's checksum is taken from the bytes as they are copied.
    OutputSink sink(out, OutputSink::Copy::ThroughBuffer);
    const auto writeFailed = [&] {
        error = textWithErrno("cannot write " + output, errno);
        return PKG_E_IO;
    };
    // The header and the table are written last, once the checksums are known.
    if (!out.writeZeros(h.listOffset) || !out.write(listText.data(), listText.size())
        || !out.writeZeros(h.dataOffset - out.position()))
        return writeFailed();

    StreamBuffers buffers;
    uint64_t bytesTotal = 0;
    for (const SourceFile &s : sources)
        bytesTotal += s.size;
    uint64_t bytesDone = 0;
    // Reports the bytes copied so far out of the sum of all file sizes; a false return from the
    // callback makes streamRange stop.
    const StreamObserver observer = [&](uint64_t moved) {
        bytesDone += moved;
        return options.progress(bytesDone, bytesTotal);
    };
    for (size_t i = 0; i < sources.size(); ++i) {
        const SourceFile &s = sources[i];
        if (!out.writeZeros(offsets[i] - out.position()))
            return writeFailed();
        FileSource in;
        if (!in.open(s.path, error))
            return PKG_E_IO;
        // The size is checked again at open and after the copy, so a file that grew or shrank
        // since locate is refused rather than breaking the layout.
        if (in.size() != s.size) {
            error = s.path + " changed size while the package was written";
            return PKG_E_CHANGED;
        }
        uint32_t crc = 0;
        if (!streamRange(in, 0, s.size, &sink, crc, buffers, why, options.progress ? &observer : nullptr)) {
            // The callback is asked once more to tell whether the stop was a cancellation or an
            // I/O failure.
            const bool cancelled = options.progress && !options.progress(bytesDone, bytesTotal);
            error = cancelled ? std::string("cancelled") : s.path + ": " + why;
            return cancelled ? PKG_E_CANCELLED : PKG_E_IO;
        }
        if (in.currentSize() != s.size) {
            error = s.path + " changed size while the package was written";
            return PKG_E_CHANGED;
        }
        auto *r = reinterpret_cast<unsigned char *>(table.data()) + i * kRecordSize;
        putLe64(r + rec::dataOffset, offsets[i]);
        putLe64(r + rec::dataSize, s.size);
        putLe32(r + rec::dataCrc, crc);
    }
    // The bytes written must land exactly on the totalSize computed from the layout.
    if (out.position() != h.totalSize) {
        error = "internal layout error while writing " + output;
        return PKG_E_IO;
    }

    // The table checksum can be taken only now, because each record's offset, size and data
    // checksum were filled in during the copy.
    h.tableCrc = crc32c(0, table.data(), table.size());
    h.listCrc = crc32c(0, listText.data(), listText.size());
    unsigned char raw[kHeaderSize];
    encodeHeader(h, raw);
    // The table goes in first and the header last, and nothing is visible under the output name
    // until commit.
    if (!out.writeAt(h.tableOffset, table.data(), table.size()) || !out.writeAt(0, raw, sizeof raw))
        return writeFailed();
    if (!out.commit(error))
        return PKG_E_IO;
    return PKG_OK;
}

} // namespace orvpkg
