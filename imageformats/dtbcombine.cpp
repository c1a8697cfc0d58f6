#include "imageformats/dtbcombine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

const char kDtbIdTag[] = "orvanix-dt-id = \"";

namespace {

constexpr char kInputDir[] = "./tmp/";
constexpr char kOutputFile[] = "./tmp/dt.img";
constexpr char kExcludedName[] = "tarvo.dtb";
constexpr uint32_t kPageSize = 2048;
constexpr uint32_t kVersion = 2;
constexpr uint32_t kEntrySize = 56;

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
    DtbIdentifier current;
    int filled = 0;
    char *save = nullptr;
    for (char *token = strtok_r(text, "_", &save); token; token = strtok_r(nullptr, "_", &save)) {
        if (token[0] == '"')
            break;
        fill_part(current.part[filled], token);
        if (++filled == 3) {
            ids.push_back(current);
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
    size_t tree;
};

// Inserts in sorted place; false for an identifier that is already there.
bool insert_sorted(std::vector<Entry> &entries, const Entry &e)
{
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
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".dtb") != 0 || name == kExcludedName)
            continue;
        struct stat st;
        if (stat((kInputDir + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names->push_back(name);
    }
    closedir(dir);
    std::sort(names->begin(), names->end());
    return true;
}

class ImageWriter
{
public:
    explicit ImageWriter(FILE *f) : f_(f) {}
    void bytes(const void *p, size_t n) { written_ += std::fwrite(p, 1, n, f_); }
    void word(uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    void part(const char *p)
    {
        for (unsigned k = 0; k < kDtbIdPartSize; k += 4) {
            const auto *c = reinterpret_cast<const uint8_t *>(p + k);
            word(uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3]);
        }
    }
    uint64_t written() const { return written_; }

private:
    FILE *f_;
    uint64_t written_ = 0;
};

// Writes the image; false after a message.
bool write_image(FILE *out, std::vector<Entry> &entries, std::vector<Tree> &trees, const std::vector<char> &zeros)
{
    ImageWriter w(out);
    const uint32_t n = static_cast<uint32_t>(entries.size());
    const uint64_t headerSize = 16 + uint64_t(kEntrySize) * n;
    const uint64_t headerPad = kPageSize - headerSize % kPageSize;
    uint64_t offset = headerSize + headerPad;

    w.bytes("ORV_", 4);
    w.word(kVersion);
    w.word(n);
    for (const Entry &e : entries) {
        for (const char *p : e.id.part)
            w.part(p);
        Tree &t = trees[e.tree];
        if (!t.placed) {
            t.placed = true;
            t.offset = static_cast<uint32_t>(offset);
            offset += t.paddedSize;
        }
        w.word(t.offset);
        w.word(t.paddedSize);
    }
    w.word(0);
    w.bytes(zeros.data(), headerPad);

    for (const Entry &e : entries) {
        Tree &t = trees[e.tree];
        if (t.written)
            continue;
        t.written = true;
        std::printf("\n (writing '%s' - %u bytes) ", t.path.c_str(), t.paddedSize);
        FILE *in = std::fopen(t.path.c_str(), "rb");
        if (!in) {
            std::printf("failed to open DTB '%s'\n", t.path.c_str());
            return false;
        }
        uint64_t copied = 0;
        char chunk[1024];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
            w.bytes(chunk, got);
            copied += got;
        }
        std::fclose(in);
        const uint64_t pad = kPageSize - copied % kPageSize;
        w.bytes(zeros.data(), pad);
        if (copied + pad != t.paddedSize) {
            std::printf("DTB size mismatch, please re-run: expected %u vs actual %llu (%s)\n", t.paddedSize,
                        static_cast<unsigned long long>(copied + pad), t.path.c_str());
            return false;
        }
    }
    if (std::fflush(out) != 0 || w.written() != offset) {
        std::printf("error writing output file, please rerun: size mismatch %llu vs %llu\n",
                    static_cast<unsigned long long>(w.written()), static_cast<unsigned long long>(offset));
        return false;
    }
    std::printf("Total wrote %llu bytes\n", static_cast<unsigned long long>(w.written()));
    return true;
}

int combine()
{
    std::printf("DTB combiner:\n");
    std::printf("  Input directory: '%s'\n", kInputDir);
    std::printf("  Output file: '%s'\n", kOutputFile);

    std::vector<std::string> names;
    if (!list_inputs(&names)) {
        std::printf("Failed to open input directory '%s'\n", kInputDir);
        return 0;
    }
    const std::vector<char> zeros(kPageSize, 0);

    std::vector<Tree> trees;
    std::vector<Entry> entries;
    uint64_t total = 0;
    for (const std::string &name : names) {
        std::printf("Found file: %s ... ", name.c_str());
        const std::string path = kInputDir + name;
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
        if (stat(path.c_str(), &st) != 0 || st.st_size <= 0 || st.st_size > off_t(UINT32_MAX - kPageSize)) {
            std::printf("skip, failed to get DTB size\n");
            continue;
        }
        const size_t index = trees.size();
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
        std::printf("Cannot create '%s': the device trees are too large\n", kOutputFile);
        return -1;
    }
    // Truncated, so a longer image left from before never keeps its tail.
    const int fd = open(kOutputFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    FILE *out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!out) {
        if (fd >= 0)
            close(fd);
        std::printf("Cannot create '%s'\n", kOutputFile);
        return -1;
    }
    bool ok = write_image(out, entries, trees, zeros);
    if (std::fclose(out) != 0 && ok) {
        std::printf("error writing output file, please rerun: cannot close '%s'\n", kOutputFile);
        ok = false;
    }
    if (!ok) {
        std::remove(kOutputFile);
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
    while (std::fgets(line, sizeof line, source)) {
        if (char *tag = std::strstr(line, kDtbIdTag))
            return ids_after_tag(tag + tagLength);
    }
    return {};
}

int combine_dtbs()
{
    int rc;
    try {
        rc = combine();
    } catch (const std::bad_alloc &) {
        std::printf("Out of memory\n");
        rc = -1;
    }
    std::fflush(stdout);
    return rc;
}
