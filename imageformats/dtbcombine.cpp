/*
 * Builds a combined device-tree image from the regular "*.dtb" files in a fixed folder. For each
 * file it reads identifiers from the matching ".dts" source. It keeps them in one sorted table, in
 * which several identifiers may point at the same tree. write_image then emits a header with one
 * 56-byte entry per identifier and the trees, each once, padded to 2048-byte pages. Output goes
 * through AtomicOutput, so an older image is replaced only after the whole new one is written and
 * committed.
 */
#include "imageformats/dtbcombine.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"
#include "imageformats/imageresult.h"
#include "imageformats/rangecopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

// Text that opens the identifier list inside a ".dts" line; the identifiers follow it up to the
// closing double quote.
const char kDtbIdTag[] = "orvanix-dt-id = \"";

namespace {

constexpr char kInputDir[] = "./tmp/";
constexpr char kOutputFile[] = "./tmp/dt.img";
constexpr char kExcludedName[] = "tarvo.dtb";
constexpr uint32_t kPageSize = 2048;
constexpr uint32_t kVersion = 2;
constexpr uint32_t kEntrySize = 56;

// Always adds padding, a whole page when n is already a multiple: 5000 gives 6144 and 4096 gives
// 6144; write_image computes its padding the same way, so the two sizes agree.
uint32_t padded_size(uint32_t n) { return n + kPageSize - n % kPageSize; }

int compare_ids(const DtbIdentifier &a, const DtbIdentifier &b)
{
    // Word by word as unsigned big-endian words is byte order over the parts.
    return std::memcmp(a.part, b.part, sizeof a.part);
}

// Fills a part from a token: up to the first double quote, at most 16
// characters, padded with spaces.
void fill_part(char *part, const char *token)
{
    std::memset(part, ' ', kDtbIdPartSize);
    for (unsigned i = 0; i < kDtbIdPartSize && token[i] && token[i] != '"'; ++i)
        part[i] = token[i];
}

// The identifiers in the text after the tag.
std::vector<DtbIdentifier> ids_after_tag(char *text)
{
    std::vector<DtbIdentifier> ids;
    // Reused for every group of three; fill_part overwrites a whole part, so nothing from an
    // earlier group survives.
    DtbIdentifier current;
    int filled = 0;
    char *save = nullptr;
    for (char *token = strtok_r(text, "_", &save); token; token = strtok_r(nullptr, "_", &save)) {
        // A token that starts with a quote ends the list; otherwise fill_part stops at the quote,
        // so in "a_b_c\";" the last part is just "c".
        if (token[0] == '"')
            break;
        fill_part(current.part[filled], token);
        if (++filled == 3) {
            ids.push_back(current);
            // A trailing group of fewer than three tokens is never pushed.
            filled = 0;
        }
    }
    return ids;
}

struct Tree
{
    std::string path;
    uint32_t paddedSize = 0;
    uint32_t offset = 0;
    bool placed = false;
    bool written = false;
};

struct Entry
{
    DtbIdentifier id;
    // Index into the trees vector; several entries may share one tree.
    size_t tree;
};

// Inserts in sorted place; false for an identifier that is already there.
bool insert_sorted(std::vector<Entry> &entries, const Entry &e)
{
    // Linear scan keeps the entries in ascending order, which is the order of the header table.
    auto it = entries.begin();
    for (; it != entries.end(); ++it) {
        const int c = compare_ids(it->id, e.id);
        if (c == 0)
            return false;
        if (c > 0)
            break;
    }
    entries.insert(it, e);
    return true;
}

// Names of the regular "*.dtb" files to combine, in name order.
bool list_inputs(std::vector<std::string> *names)
{
    DIR *dir = opendir(kInputDir);
    if (!dir)
        return false;
    while (const dirent *e = readdir(dir)) {
        const std::string name = e->d_name;
        // Names of four characters or fewer are skipped, so a file named just ".dtb" never counts;
        // stat follows links, so a link to a regular file is accepted.
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".dtb") != 0 || name == kExcludedName)
            continue;
        struct stat st;
        if (stat((kInputDir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names->push_back(name);
    }
    closedir(dir);
    // Sorting makes the result independent of the order readdir returns names in.
    std::sort(names->begin(), names->end());
    return true;
}

// Appends an identifier part: four big-endian words of characters, each
// stored little-endian.
void append_part(std::string &out, const char *p)
{
    for (unsigned k = 0; k < kDtbIdPartSize; k += 4) {
        unsigned char word[4];
        // Reversing each four-character group, "abcd" is stored as "dcba".
        putLe32(word, getBe32(reinterpret_cast<const unsigned char *>(p + k)));
        out.append(reinterpret_cast<const char *>(word), 4);
    }
}

void append_word(std::string &out, uint32_t v)
{
    unsigned char word[4];
    putLe32(word, v);
    out.append(reinterpret_cast<const char *>(word), 4);
}

// Writes the image through out; false with the status set.
bool write_image(AtomicOutput &out, std::vector<Entry> &entries, std::vector<Tree> &trees, ImageStatus &status)
{
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // Magic, version, count, n entries of 48 identifier bytes plus offset and size, and a closing
    // zero word: 16 + 56n. With n = 2 this is 128 bytes, padded with 1920 to put the first tree at
    // 2048.
    const uint64_t headerSize = 16 + uint64_t(kEntrySize) * n;
    const uint64_t headerPad = kPageSize - headerSize % kPageSize;
    uint64_t offset = headerSize + headerPad;

    std::string header("ORV_");
    append_word(header, kVersion);
    append_word(header, n);
    for (const Entry &e : entries) {
        for (const char *p : e.id.part)
            append_part(header, p);
        Tree &t = trees[e.tree];
        // A tree gets its offset at the first entry naming it, in sorted order; later entries
        // reuse that offset.
        if (!t.placed) {
            t.placed = true;
            t.offset = static_cast<uint32_t>(offset);
            offset += t.paddedSize;
        }
        append_word(header, t.offset);
        append_word(header, t.paddedSize);
    }
    append_word(header, 0);
    header.append(size_t(headerPad), '\0');
    if (!out.write(header))
        return status.fail(IMG_E_WRITE,
                           std::string("error writing output file, please rerun: ") + std::strerror(errno));

    for (const Entry &e : entries) {
        Tree &t = trees[e.tree];
        // Trees are copied in the same first-appearance order in which offsets were assigned, so
        // each lands at the offset its entries record.
        if (t.written)
            continue;
        t.written = true;
        std::printf("\n (writing '%s' - %u bytes) ", t.path.c_str(), t.paddedSize);
        const int in = open(t.path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (in < 0 || fstat(in, &st) != 0) {
            if (in >= 0)
                close(in);
            return status.fail(IMG_E_READ, "failed to open DTB '" + t.path + "'");
        }
        const uint64_t size = uint64_t(st.st_size);
        const uint64_t pad = kPageSize - size % kPageSize;
        // Catches a file whose size changed since combine measured it, which would shift every
        // later offset.
        if (size + pad != t.paddedSize) {
            close(in);
            return status.fail(IMG_E_READ, "DTB size mismatch, please re-run: expected " + std::to_string(t.paddedSize)
                                               + " vs actual " + std::to_string(size + pad) + " (" + t.path + ")");
        }
        std::string why;
        // copyRange writes straight to the descriptor at the current position, so the position
        // must be advanced by hand afterwards.
        const int r = rangecopy::copyRange(in, 0, out.descriptor(), out.position(), size, &why);
        close(in);
        if (r != IMG_OK)
            return status.fail(r, "error writing output file, please rerun: " + t.path + ": " + why);
        out.advanced(size);
        if (!out.writeZeros(pad))
            return status.fail(IMG_E_WRITE, std::string("error writing output file, please rerun: ")
                                                + std::strerror(errno));
    }
    // The final position must equal the end offset computed while building the header.
    if (out.position() != offset)
        return status.fail(IMG_E_WRITE, "error writing output file, please rerun: size mismatch "
                                            + std::to_string(out.position()) + " vs " + std::to_string(offset));
    std::printf("Total wrote %llu bytes\n", static_cast<unsigned long long>(out.position()));
    return true;
}

int combine(ImageStatus &status)
{
    std::printf("DTB combiner:\n");
    std::printf("  Input directory: '%s'\n", kInputDir);
    std::printf("  Output file: '%s'\n", kOutputFile);

    std::vector<std::string> names;
    if (!list_inputs(&names)) {
        std::printf("Failed to open input directory '%s'\n", kInputDir);
        // A missing input folder returns 0 with only a message, like finding no usable trees.
        return 0;
    }

    std::vector<Tree> trees;
    std::vector<Entry> entries;
    uint64_t total = 0;
    for (const std::string &name : names) {
        std::printf("Found file: %s ... ", name.c_str());
        const std::string path = kInputDir + name;
        // Identifiers come from the ".dts" with the same base name, not from the binary tree.
        const std::string source = path.substr(0, path.size() - 4) + ".dts";
        std::vector<DtbIdentifier> ids;
        if (FILE *f = std::fopen(source.c_str(), "r")) {
            ids = dtb_scan_ids(f);
            std::fclose(f);
        } else {
            std::printf("... skip, fail to decompile dtb\n");
        }
        if (ids.empty()) {
            std::printf("skip, failed to scan for '%s' tag\n", kDtbIdTag);
            continue;
        }
        struct stat st;
        // The upper bound keeps padded_size from overflowing 32 bits.
        if (stat(path.c_str(), &st) != 0 || st.st_size <= 0 || st.st_size > off_t(UINT32_MAX - kPageSize)) {
            std::printf("skip, failed to get DTB size\n");
            continue;
        }
        const size_t index = trees.size();
        // The tree's index is its future position in trees, which is pushed only if its first
        // identifier is new; a duplicate first identifier drops the whole file even if its other
        // identifiers are new.
        if (!insert_sorted(entries, Entry{ids.front(), index})) {
            std::printf("... duplicate info, skipped\n");
            continue;
        }
        Tree t;
        t.path = path;
        t.paddedSize = padded_size(static_cast<uint32_t>(st.st_size));
        total += t.paddedSize;
        trees.push_back(t);
        for (size_t i = 1; i < ids.size(); ++i) {
            // A duplicate among the later identifiers is dropped alone; the tree keeps the entries
            // already made.
            if (!insert_sorted(entries, Entry{ids[i], index}))
                std::printf("... duplicate info, skipped...\n");
        }
    }
    std::printf("=> Found %d unique DTB(s)\n", static_cast<int>(entries.size()));
    if (entries.empty())
        return 0;

    std::printf("\nGenerating master DTB... ");
    // Offsets are 32-bit: refuse an image that cannot describe itself.
    if (16 + uint64_t(kEntrySize) * entries.size() + kPageSize + total > UINT32_MAX) {
        status.fail(IMG_E_ARGUMENT, std::string("Cannot create '") + kOutputFile + "': the device trees are too large");
        return -1;
    }
    // Written beside its name: an older image stays whole until this one is.
    AtomicOutput out;
    AtomicOutput::Options options;
    // The new image is readable and writable by its owner only.
    options.mode = S_IRUSR | S_IWUSR;
    std::string why;
    if (!out.open(kOutputFile, options, why)) {
        status.fail(IMG_E_WRITE, std::string("Cannot create '") + kOutputFile + "'");
        return -1;
    }
    if (!write_image(out, entries, trees, status))
        return -1;
    if (!out.commit(why)) {
        status.fail(IMG_E_WRITE, "error writing output file, please rerun: " + why);
        return -1;
    }
    std::printf("completed\n");
    return 0;
}

} // namespace

std::vector<DtbIdentifier> dtb_scan_ids(FILE *source)
{
    const size_t tagLength = std::strlen(kDtbIdTag);
    char line[1024];
    // Lines are read in chunks of at most 1023 characters, and only the first line holding the tag
    // is used.
    while (std::fgets(line, sizeof line, source)) {
        if (char *tag = std::strstr(line, kDtbIdTag))
            return ids_after_tag(tag + tagLength);
    }
    return {};
}

int combine_dtbs()
{
    ImageStatus status;
    int rc;
    try {
        rc = combine(status);
    } catch (const std::bad_alloc &) {
        status.fail(IMG_E_MEMORY, "Out of memory");
        rc = -1;
    }
    // Failures are reported on standard output, after the progress messages, then the stream is
    // flushed.
    if (!status.ok())
        std::printf("%s\n", status.message().c_str());
    std::fflush(stdout);
    return rc;
}
