/*
 * Reads and checks a package made of a fixed header, an entry table (fixed records followed by a
 * string pool), a stored image list and a data area in which each entry starts at the next
 * alignment boundary after the one before it. encodeHeader and decodeHeader move the header fields
 * to and from little-endian bytes at the hdr offsets. PackageReader::open must succeed before
 * anything else, because it keeps a pointer to the source and fills items and list. After that,
 * streamEntry, verifyData and extractAll read through that pointer, so the source must outlive the
 * reader's use of it. Every failure returns a PKG_E code and leaves its text in message through
 * fail; checkPackageFile chains open and verifyData for one file.
 */
#include "package.h"

#include "crc32c.h"

#include <cstring>
#include <unordered_set>

namespace orvpkg {

void encodeHeader(const PackageHeader &h, unsigned char out[kHeaderSize])
{
    // Zeroing first means the gaps between fields are zero, so the header checksum covers fixed
    // bytes.
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out + hdr::magic, kPackageMagic, sizeof kPackageMagic);
    putLe16(out + hdr::versionMajor, h.versionMajor);
    putLe16(out + hdr::versionMinor, h.versionMinor);
    putLe32(out + hdr::headerSize, h.headerSize);
    putLe32(out + hdr::entryCount, h.entryCount);
    putLe32(out + hdr::recordSize, h.recordSize);
    putLe32(out + hdr::alignment, h.alignment);
    putLe32(out + hdr::flags, h.flags);
    putLe64(out + hdr::tableOffset, h.tableOffset);
    putLe64(out + hdr::tableSize, h.tableSize);
    putLe64(out + hdr::listOffset, h.listOffset);
    putLe64(out + hdr::listSize, h.listSize);
    putLe64(out + hdr::dataOffset, h.dataOffset);
    putLe64(out + hdr::totalSize, h.totalSize);
    putLe32(out + hdr::tableCrc, h.tableCrc);
    putLe32(out + hdr::listCrc, h.listCrc);
    // The checksum covers every byte before its own field, so it has to be written after all the
    // other fields.
    putLe32(out + hdr::headerCrc, crc32c(0, out, hdr::headerCrc));
}

// The magic is neither copied nor checked here, so open compares it before it calls this.
PackageHeader decodeHeader(const unsigned char in[kHeaderSize])
{
    PackageHeader h;
    h.versionMajor = getLe16(in + hdr::versionMajor);
    h.versionMinor = getLe16(in + hdr::versionMinor);
    h.headerSize = getLe32(in + hdr::headerSize);
    h.entryCount = getLe32(in + hdr::entryCount);
    h.recordSize = getLe32(in + hdr::recordSize);
    h.alignment = getLe32(in + hdr::alignment);
    h.flags = getLe32(in + hdr::flags);
    h.tableOffset = getLe64(in + hdr::tableOffset);
    h.tableSize = getLe64(in + hdr::tableSize);
    h.listOffset = getLe64(in + hdr::listOffset);
    h.listSize = getLe64(in + hdr::listSize);
    h.dataOffset = getLe64(in + hdr::dataOffset);
    h.totalSize = getLe64(in + hdr::totalSize);
    h.tableCrc = getLe32(in + hdr::tableCrc);
    h.listCrc = getLe32(in + hdr::listCrc);
    h.headerCrc = getLe32(in + hdr::headerCrc);
    return h;
}

// Returning the code lets callers write "return fail(...)" and still keep the reason in message.
int PackageReader::fail(int code, const std::string &text)
{
    message = text;
    return code;
}

// Clearing the state first means a reader that is opened again does not mix old entries or list
// text with the new package.
int PackageReader::open(ByteSource &source, const ReadOptions &options)
{
    src = &source;
    opts = options;
    items.clear();
    list.clear();
    message.clear();

    const uint64_t actual = source.size();
    unsigned char raw[kHeaderSize];
    // A source that is too short, or whose header cannot be read, is reported as a truncated
    // package (PKG_E_SIZE) when it at least starts with the magic, and as not a package otherwise.
    if (actual < kHeaderSize || !source.readAt(0, raw, kHeaderSize)) {
        if (actual >= sizeof kPackageMagic && source.readAt(0, raw, sizeof kPackageMagic)
            && std::memcmp(raw, kPackageMagic, sizeof kPackageMagic) == 0)
            return fail(PKG_E_SIZE, "the package ends inside its header (" + std::to_string(actual) + " bytes)");
        return fail(PKG_E_NOT_PACKAGE, "not a package: too short for a header");
    }
    if (std::memcmp(raw, kPackageMagic, sizeof kPackageMagic) != 0)
        return fail(PKG_E_NOT_PACKAGE, "not a package: the magic bytes are wrong");
    head = decodeHeader(raw);
    // Only the major version has to match; any minor version is accepted.
    if (head.versionMajor != kPackageVersionMajor)
        return fail(PKG_E_VERSION, "package format version " + std::to_string(head.versionMajor) + "."
                                       + std::to_string(head.versionMinor) + " is not supported");
    // When verifyChecksums is false, a damaged header still has to pass the layout checks that
    // follow.
    if (opts.verifyChecksums && crc32c(0, raw, hdr::headerCrc) != head.headerCrc)
        return fail(PKG_E_HEADER, "header checksum mismatch");

    // The layout follows from the counts and sizes; anything else is refused.
    if (head.headerSize != kHeaderSize || head.recordSize != kRecordSize || head.alignment != kDataAlignment
        || head.flags != 0 || head.tableOffset != kHeaderSize)
        return fail(PKG_E_HEADER, "header fields do not describe a version 1 layout");
    // These limits also bound the table and list buffers allocated further down, before anything
    // is read into them.
    if (head.tableSize > kMaxTableSize || head.listSize > kMaxListSize)
        return fail(PKG_E_LIMIT, "table or image list larger than 16 MiB");
    // entryCount is 32-bit and the product is taken in 64 bits, so it cannot wrap; the bytes of
    // the table after the records form the string pool.
    const uint64_t recordsSize = uint64_t(head.entryCount) * kRecordSize;
    if (recordsSize > head.tableSize)
        return fail(PKG_E_HEADER, "the table is too small for " + std::to_string(head.entryCount) + " entries");
    if (head.listOffset != head.tableOffset + head.tableSize)
        return fail(PKG_E_HEADER, "the image list does not follow the table");
    // The data area must start exactly at the aligned end of the list; for example, a list ending
    // at byte 5000 with 4 KiB alignment puts dataOffset at 8192.
    if (head.dataOffset != alignUp(head.listOffset + head.listSize, kDataAlignment))
        return fail(PKG_E_HEADER, "the data area does not start at the first 4 KiB boundary after the list");
    if (head.totalSize < head.dataOffset)
        return fail(PKG_E_HEADER, "the total size is smaller than the data offset");
    // The sizes must match exactly, so a file with trailing bytes is refused as well as a
    // truncated one.
    if (actual != head.totalSize)
        return fail(PKG_E_SIZE, "the file has " + std::to_string(actual) + " bytes, the header records "
                                    + std::to_string(head.totalSize) + (actual < head.totalSize ? " (truncated)" : ""));

    // Table: records, then the string pool.
    std::string table(size_t(head.tableSize), '\0');
    if (!source.readAt(head.tableOffset, table.data(), table.size()))
        return fail(PKG_E_IO, "cannot read the entry table");
    if (opts.verifyChecksums && crc32c(0, table.data(), table.size()) != head.tableCrc)
        return fail(PKG_E_TABLE, "entry table checksum mismatch");
    // The records sit at the start of the table, entryCount times kRecordSize bytes, and the pool
    // fills the rest.
    const auto *records = reinterpret_cast<const unsigned char *>(table.data());
    const std::string_view pool(table.data() + recordsSize, size_t(head.tableSize - recordsSize));
    // Reads a 32-bit offset and length from the record and copies that slice of the pool into out.
    auto poolString = [&](const unsigned char *r, size_t offField, size_t lenField, std::string &out) {
        const uint64_t off = getLe32(r + offField), len = getLe32(r + lenField);
        // The bounds test is written as len > size - off so that off + len cannot overflow; off <=
        // size is checked first, so the subtraction cannot wrap. With a 10-byte pool, off 8 and
        // len 3 gives 3 > 2 and is refused.
        if (off > pool.size() || len > pool.size() - off)
            return false;
        out.assign(pool.substr(size_t(off), size_t(len)));
        return true;
    };

    // Collects names already seen; exact, case-sensitive duplicates fail the insert below.
    std::unordered_set<std::string> names;
    // end is where the previous entry's data stopped; the first entry must start at dataOffset.
    uint64_t end = head.dataOffset;
    items.reserve(head.entryCount);
    for (uint32_t i = 0; i < head.entryCount; ++i) {
        const unsigned char *r = records + size_t(i) * kRecordSize;
        PackageEntry e;
        e.offset = getLe64(r + rec::dataOffset);
        e.size = getLe64(r + rec::dataSize);
        e.crc = getLe32(r + rec::dataCrc);
        const std::string where = "entry " + std::to_string(i);
        if (getLe32(r + rec::flags) != 0)
            return fail(PKG_E_TABLE, where + ": unknown flags");
        if (!poolString(r, rec::nameOffset, rec::nameLength, e.name)
            || !poolString(r, rec::mainOffset, rec::mainLength, e.mainType)
            || !poolString(r, rec::subOffset, rec::subLength, e.subType))
            return fail(PKG_E_TABLE, where + ": a string lies outside the string pool");
        // Names are checked here, so extractAll can later join them to a folder as they are.
        if (!isSafeEntryName(e.name, NameOrigin::WindowsBorn))
            return fail(PKG_E_TABLE, where + ": \"" + e.name + "\" is not a plain file name");
        if (!names.insert(e.name).second)
            return fail(PKG_E_TABLE, where + ": \"" + e.name + "\" is stored twice");
        // Entries must be packed in table order with only alignment padding between them, so gaps
        // and overlaps are both refused; for example, a previous entry ending at 8200 puts the
        // next one at 12288 with 4 KiB alignment.
        if (e.offset != alignUp(end, kDataAlignment))
            return fail(PKG_E_TABLE, where + " (" + e.name + "): data offset " + std::to_string(e.offset)
                                         + " is not where the layout puts it");
        // This uses the same overflow-free form as the pool check: the offset is tested first,
        // then the size against the room left.
        if (e.offset > head.totalSize || e.size > head.totalSize - e.offset)
            return fail(PKG_E_TABLE, where + " (" + e.name + "): data runs past the end of the package");
        end = e.offset + e.size;
        items.push_back(std::move(e));
    }
    // The data must end exactly at totalSize; with no entries at all, dataOffset has to equal
    // totalSize.
    if (end != head.totalSize)
        return fail(PKG_E_TABLE, "the last entry ends at " + std::to_string(end) + ", the package at "
                                     + std::to_string(head.totalSize));

    // The stored image list must name exactly the stored files.
    list.assign(size_t(head.listSize), '\0');
    if (!source.readAt(head.listOffset, list.data(), list.size()))
        return fail(PKG_E_IO, "cannot read the image list");
    if (opts.verifyChecksums && crc32c(0, list.data(), list.size()) != head.listCrc)
        return fail(PKG_E_LIST, "image list checksum mismatch");
    std::vector<ListEntry> listed;
    std::string why;
    if (!parseImageList(list, listed, why))
        return fail(PKG_E_LIST, "stored image list: " + why);
    // The table has to equal distinctFiles(listed) in count and, position by position, in name and
    // both types, so order matters too.
    const std::vector<ListEntry> files = distinctFiles(listed);
    if (files.size() != items.size())
        return fail(PKG_E_LIST, "the image list names " + std::to_string(files.size()) + " files, the table holds "
                                    + std::to_string(items.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].name != items[i].name || files[i].mainType != items[i].mainType
            || files[i].subType != items[i].subType)
            return fail(PKG_E_LIST, "entry " + std::to_string(i) + " (" + items[i].name
                                        + ") differs from the image list line " + std::to_string(files[i].line));
    }
    return PKG_OK;
}

// Reports PKG_E_DATA at the first non-zero byte found in [offset, offset + length). A zero length
// reads nothing and succeeds.
int PackageReader::checkZeros(uint64_t offset, uint64_t length, const char *what)
{
    // Padding is always shorter than the alignment.
    unsigned char pad[kDataAlignment];
    // The layout checked in open keeps each gap below the alignment; a longer length is reported
    // as a read failure rather than overrunning pad.
    if (length > sizeof pad || !src->readAt(offset, pad, size_t(length)))
        return fail(PKG_E_IO, std::string("cannot read the padding after ") + what);
    for (uint64_t i = 0; i < length; ++i)
        if (pad[i] != 0)
            return fail(PKG_E_DATA, std::string("non-zero padding byte at offset ") + std::to_string(offset + i)
                                        + " after " + what);
    return PKG_OK;
}

// With a null sink, as verifyData passes it, the entry is streamed only to get its checksum.
int PackageReader::streamEntry(size_t index, ByteSink *sink)
{
    if (!src || index >= items.size())
        return fail(PKG_E_ARGUMENT, "no such entry");
    const PackageEntry &e = items[index];
    uint32_t crc = 0;
    std::string why;
    bool stop = false;
    // progressDone accumulates across entries until startProgress resets it. stop records that the
    // callback asked to halt, so a failed streamRange can be reported as cancelled rather than as
    // an I/O error.
    const StreamObserver observer = [&](uint64_t moved) {
        progressDone += moved;
        stop = !progress(progressDone, progressTotal);
        return !stop;
    };
    // The observer is passed only when a progress callback is set.
    if (!streamRange(*src, e.offset, e.size, sink, crc, buffers, why, progress ? &observer : nullptr))
        return stop ? fail(PKG_E_CANCELLED, "cancelled") : fail(PKG_E_IO, e.name + ": " + why);
    // With checksum verification off, a failed stream is the only data error this method can
    // report.
    if (opts.verifyChecksums && crc != e.crc)
        return fail(PKG_E_DATA, e.name + ": data checksum mismatch");
    return PKG_OK;
}

// Walks the data area in file order: first the padding between the list and dataOffset, then for
// each entry the padding before it and its data. The first failure stops the walk and its code is
// returned.
int PackageReader::verifyData()
{
    if (!src)
        return fail(PKG_E_ARGUMENT, "no package open");
    startProgress();
    uint64_t end = head.listOffset + head.listSize;
    // This checks the gap between the end of the list and dataOffset.
    int rc = checkZeros(end, head.dataOffset - end, "the image list");
    end = head.dataOffset;
    for (size_t i = 0; rc == PKG_OK && i < items.size(); ++i) {
        const PackageEntry &e = items[i];
        // For entry 0 the offset equals dataOffset, so this gap is empty; the label names the
        // thing the padding follows.
        rc = checkZeros(end, e.offset - end, i ? items[i - 1].name.c_str() : "the image list");
        if (rc == PKG_OK)
            rc = streamEntry(i, nullptr);
        end = e.offset + e.size;
    }
    return rc;
}

// Each entry is written through its own AtomicOutput and committed before the next one starts, so
// a failure leaves earlier files in place and stops at the failing one.
int PackageReader::extractAll(const std::string &folder)
{
    if (!src)
        return fail(PKG_E_ARGUMENT, "no package open");
    std::string why;
    if (!makeFolders(folder, why))
        return fail(PKG_E_IO, why);
    startProgress();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string target = joinPath(folder, items[i].name);
        AtomicOutput out;
        if (!out.open(target, why))
            return fail(PKG_E_IO, why);
        OutputSink sink(out);
        const int rc = streamEntry(i, &sink);
        if (rc != PKG_OK)
            return rc;
        if (!out.commit(why))
            return fail(PKG_E_IO, why);
    }
    // The list last: it names files that are all in place by now.
    // Not synced, like the images it lists.
    if (!writeFileAtomically(joinPath(folder, "image.cfg"), list, why, 0666, false))
        return fail(PKG_E_IO, why);
    return PKG_OK;
}

// The total counts entry data only, not padding, which matches what streamEntry feeds to the
// observer.
void PackageReader::startProgress()
{
    progressDone = 0;
    progressTotal = 0;
    for (const PackageEntry &e : items)
        progressTotal += e.size;
}

// If the file cannot be opened, error keeps the text set by FileSource::open unchanged; any later
// failure is reported as the path followed by the reader's message.
int checkPackageFile(const std::string &path, std::string &error, const PackageProgress &progress)
{
    FileSource source;
    if (!source.open(path, error))
        return PKG_E_IO;
    PackageReader reader;
    reader.setProgress(progress);
    int rc = reader.open(source);
    if (rc == PKG_OK)
        rc = reader.verifyData();
    if (rc != PKG_OK)
        error = path + ": " + reader.error();
    return rc;
}

} // namespace orvpkg
