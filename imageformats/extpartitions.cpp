// The partition-table walk of the ext reader: primary MBR entries, the chain
// of extended boot records, and LVM2 physical volumes with their metadata.
// It finds and logs volumes; it extracts nothing.

#include "imageformats/byteorder.h"
#include "imageformats/extimage.h"
#include "imageformats/extimage_p.h"
#include "imageformats/rangecopy.h"

#include <cinttypes>
#include <cstring>
#include <regex>
#include <set>

namespace {

// Bounds the chain of extended boot records walked for one extended partition. Together with the
// set of offsets already seen in walkPartitions, it ends a chain that keeps pointing forward.
constexpr int kMaxLogicalPartitions = 128;
// Largest LVM metadata text read, 1 MiB. A larger textSize is refused in readLvmLabel before its
// buffer is allocated.
constexpr std::uint64_t kMaxMetadataText = 1u << 20;
// parseSections drops a longer line whole, so trimming and the regular expressions only ever
// handle short text. A joined list value may grow to four times this before it is closed.
constexpr std::size_t kMaxLineLength = 1024;
// A "{" line that would open a section deeper than this is ignored, and the lines after it go to
// the section already open.
constexpr int kMaxSectionDepth = 16;
// Cap on the sections one parse creates, so the size of the tree does not grow with the input text
// without limit.
constexpr std::size_t kMaxSections = 100000;

// One section of LVM2 metadata text: "name {" ... "}" with "key = value" lines.
struct Section
{
    // Text before "{", such as "physical_volumes" or a volume group name. The top section returned
    // by parseSections has an empty name.
    std::string name;
    // Pairs in text order, with quotes kept in the value. A repeated key is stored twice, and
    // value() finds the first.
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<Section> children;

    // Linear search returning the first value stored for key, or nullptr. The pointer lives as
    // long as this Section.
    const std::string *value(const std::string &key) const
    {
        for (const auto &kv : values) {
            if (kv.first == key)
                return &kv.second;
        }
        return nullptr;
    }
    // A missing key gives 0. strtoull stops at the first non-digit, so "8192" gives 8192, while a
    // quoted "\"8\"" gives 0.
    std::uint64_t number(const std::string &key) const
    {
        const std::string *v = value(key);
        return v ? std::strtoull(v->c_str(), nullptr, 10) : 0;
    }
    // First child with that name, or nullptr.
    const Section *child(const std::string &childName) const
    {
        for (const Section &c : children) {
            if (c.name == childName)
                return &c;
        }
        return nullptr;
    }
};

// Strips blanks, tabs and carriage returns from both ends, so "  a b\r" gives "a b". An all-blank
// line gives "".
std::string trim(const std::string &s)
{
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Drops a "#" comment that is not inside a quoted string.
std::string stripComment(const std::string &line)
{
    // A quote not preceded by a backslash flips the state, so `name = "a#b" # c` keeps `name =
    // "a#b" `.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\'))
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

// The text is parsed line by line; the regular expressions only ever see a
// short name, so no input can make them work hard.
Section parseSections(const std::string &text)
{
    static const std::regex sectionName("[A-Za-z0-9_.+\\-]+");
    static const std::regex keyName("[A-Za-z0-9_]+");
    Section top;
    // These pointers stay valid because only the innermost open section receives new children, and
    // none of its children is on the stack at that moment.
    std::vector<Section *> stack{&top};
    std::size_t sections = 0;
    std::size_t pos = 0;
    std::string pendingKey, pendingValue;
    // Set after a "key = [" line without "]". The following lines are joined with a space until
    // one holds "]".
    bool inList = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(pos, end - pos);
        // When the last line has no newline, pos passes text.size() and the loop ends.
        pos = end + 1;
        if (raw.size() > kMaxLineLength)
            continue;
        const std::string line = trim(stripComment(raw));
        // While a list is open, every line is appended, blank ones and "}" included, with no
        // section handling.
        if (inList) {
            pendingValue += ' ' + line;
            // Closing the value past four line lengths bounds it even when "]" never comes.
            if (line.find(']') != std::string::npos || pendingValue.size() > kMaxLineLength * 4) {
                stack.back()->values.emplace_back(pendingKey, pendingValue);
                inList = false;
            }
            continue;
        }
        if (line.empty())
            continue;
        // An unmatched "}" at top level is ignored, so the top section is never popped.
        if (line == "}") {
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        // "pv0 {" opens a child named "pv0". A rejected name opens nothing, and its body lines
        // land in the current section.
        if (line.back() == '{') {
            const std::string name = trim(line.substr(0, line.size() - 1));
            if (std::regex_match(name, sectionName) && int(stack.size()) <= kMaxSectionDepth
                && sections < kMaxSections) {
                ++sections;
                stack.back()->children.push_back(Section{name, {}, {}});
                stack.push_back(&stack.back()->children.back());
            }
            continue;
        }
        // Lines without "=" carry nothing the parser keeps.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        if (!std::regex_match(key, keyName))
            continue;
        // `stripes = [` starts a joined list, while `stripes = ["pv0", 0]` is stored at once.
        if (!value.empty() && value[0] == '[' && value.find(']') == std::string::npos) {
            pendingKey = key;
            pendingValue = value;
            inList = true;
            continue;
        }
        stack.back()->values.emplace_back(key, value);
    }
    return top;
}

// The quoted strings of a value such as ["pv0", 0, "pv1", 100].
std::vector<std::string> quotedStrings(const std::string &value)
{
    // Takes text between successive pairs of quotes, with no escape handling. For ["pv0", 0,
    // "pv1", 100] this gives {"pv0", "pv1"}. An unpaired last quote is ignored.
    std::vector<std::string> out;
    std::size_t pos = 0;
    while ((pos = value.find('"', pos)) != std::string::npos) {
        const std::size_t end = value.find('"', pos + 1);
        if (end == std::string::npos)
            break;
        out.push_back(value.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return out;
}

} // namespace

// Each top-level section with a seqno key counts as a volume group. Its physical_volumes and
// logical_volumes children are read, and numbers that are missing read as 0.
int parse_lvm_metadata(const std::string &text, const std::string &pvUuid, std::vector<LvmVolumeGroup> &groups)
{
    // Only children named like "segment1" count as segments; other children of a logical volume
    // are ignored.
    static const std::regex segmentName("segment[0-9]+");
    const Section top = parseSections(text);
    int added = 0;
    for (const Section &vg : top.children) {
        if (!vg.value("seqno"))
            continue;
        LvmVolumeGroup group;
        group.name = vg.name;
        group.pvUuid = pvUuid;
        group.seqno = vg.number("seqno");
        group.extentSize = vg.number("extent_size");
        ExtractLog::message("Volgroup found seq %" PRIu64 ", extent_size %" PRIu64 "\n", group.seqno,
                            group.extentSize);
        if (const Section *pvs = vg.child("physical_volumes")) {
            for (const Section &pv : pvs->children) {
                LvmPhysicalVolume p;
                p.name = pv.name;
                p.devSize = pv.number("dev_size");
                p.peStart = pv.number("pe_start");
                p.peCount = pv.number("pe_count");
                ExtractLog::message("Physical Volume found. start %" PRIu64 ", count %" PRIu64 ", size %" PRIu64 "\n",
                                    p.peStart, p.peCount, p.devSize);
                group.physicalVolumes.push_back(p);
            }
        }
        if (const Section *lvs = vg.child("logical_volumes")) {
            for (const Section &lv : lvs->children) {
                LvmLogicalVolume l;
                l.name = lv.name;
                if (const std::string *flags = lv.value("flags"))
                    l.flags = *flags;
                for (const Section &seg : lv.children) {
                    if (!std::regex_match(seg.name, segmentName))
                        continue;
                    LvmSegment s;
                    s.startExtent = seg.number("start_extent");
                    s.extentCount = seg.number("extent_count");
                    if (const std::string *stripes = seg.value("stripes"))
                        s.stripes = quotedStrings(*stripes);
                    ExtractLog::message("Segment found. start %" PRIu64 ", count %" PRIu64 "\n", s.startExtent,
                                        s.extentCount);
                    l.segments.push_back(s);
                }
                ExtractLog::message("Logical Volume found. Name %s, segments %d\n", l.name.c_str(),
                                    int(l.segments.size()));
                group.logicalVolumes.push_back(l);
            }
        }
        // A group is added even when it lists no physical or logical volumes.
        groups.push_back(group);
        ++added;
        ExtractLog::message("Volgroup added \n");
    }
    return added;
}

// Looks for "LABELONE" in the first four sectors of the physical volume. It then follows the PV
// header to the first metadata area and parses the metadata text found there into groups.
void ExtImageReader::Impl::readLvmLabel(int fd, std::uint64_t size, std::uint64_t firstSector)
{
    (void)size;
    unsigned char sector[512];
    // Sector numbers count 512-byte sectors.
    const std::uint64_t pvStart = firstSector * 512;
    for (int s = 0; s < 4; ++s) {
        // A failed read ends the search with nothing logged.
        if (!rangecopy::readExact(fd, pvStart + std::uint64_t(s) * 512, sector, sizeof sector))
            return;
        if (std::memcmp(sector, "LABELONE", 8) != 0)
            continue;
        const std::uint32_t headerOffset = getLe32(sector + 20);
        const std::string type(reinterpret_cast<const char *>(sector + 24), 8);
        // The upper bound keeps headerOffset + 40, which covers the 32-byte identifier and the
        // 8-byte size, inside the sector.
        if (headerOffset < 32 || headerOffset > 512 - 40) {
            ExtractLog::message("LVM label with a bad header offset %u\n", headerOffset);
            return;
        }
        const unsigned char *pv = sector + headerOffset;
        std::string uuid(reinterpret_cast<const char *>(pv), 32);
        // Bytes outside printable ASCII become '?'. The same text is logged and stored as each
        // group's pvUuid.
        for (char &c : uuid) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                c = '?';
        }
        ExtractLog::message("PV Metadata: %s UUID=%s offset %u \n", trim(type).c_str(), uuid.c_str(), headerOffset);
        // Data areas, a zero entry, then metadata areas (offset, size from the PV start).
        std::size_t p = headerOffset + 40;
        // Skips the data-area entries up to their all-zero terminator. With headerOffset 32 and
        // one data area, p goes 72 → 88 and stops; the next step makes it 104, the first
        // metadata-area entry.
        while (p + 16 <= 512 && (getLe64(sector + p) || getLe64(sector + p + 8)))
            p += 16;
        p += 16;
        if (p + 16 > 512 || getLe64(sector + p) == 0)
            return;
        const std::uint64_t mdaOffset = getLe64(sector + p);
        unsigned char mda[512];
        // Bounding mdaOffset keeps pvStart + mdaOffset far below 2^64. The 16 bytes at offset 4
        // must match the area header's magic.
        if (mdaOffset > (std::uint64_t(1) << 48) || !rangecopy::readExact(fd, pvStart + mdaOffset, mda, sizeof mda)
            || std::memcmp(mda + 4, " LVM2 x[5A%r0N*>", 16) != 0) {
            ExtractLog::message("No LVM metadata area at offset %" PRIu64 "\n", mdaOffset);
            return;
        }
        // The area's start and size, then the text's offset within the area and its size.
        const std::uint64_t areaStart = getLe64(mda + 24);
        const std::uint64_t areaSize = getLe64(mda + 32);
        const std::uint64_t textOffset = getLe64(mda + 40);
        const std::uint64_t textSize = getLe64(mda + 48);
        // An area of 512 bytes or less has no room after its header, and a text offset at or past
        // the area size points outside it.
        if (textSize == 0 || textSize > kMaxMetadataText || areaSize <= 512 || textOffset >= areaSize
            || areaStart > (std::uint64_t(1) << 48) || areaSize > (std::uint64_t(1) << 40)) {
            ExtractLog::message("LVM metadata area without usable text\n");
            return;
        }
        // The text is kept in a ring after the area's 512-byte header.
        std::string text(std::size_t(textSize), '\0');
        // With areaSize 1048576, textOffset 1048000 and textSize 1000, the first 576 bytes come
        // from the end of the area. The remaining 424 come from areaStart + 512.
        const std::uint64_t first = std::min(textSize, areaSize - textOffset);
        if (!rangecopy::readExact(fd, pvStart + areaStart + textOffset, text.data(), std::size_t(first))
            || (first < textSize
                && !rangecopy::readExact(fd, pvStart + areaStart + 512, text.data() + first,
                                         std::size_t(textSize - first)))) {
            ExtractLog::message("LVM metadata text cannot be read\n");
            return;
        }
        // The text ends at the first NUL, if there is one.
        text = text.substr(0, text.find('\0'));
        ExtractLog::message("\n%s", text.c_str());
        parse_lvm_metadata(text, uuid, groups);
        // Only the first label found is used.
        return;
    }
}

// In an entry, byte 4 is the type, bytes 8 to 11 the start sector and bytes 12 to 15 the sector
// count. base is 0 for primary entries and the boot record's sector for logical ones.
void ExtImageReader::Impl::partitionEntry(int fd, std::uint64_t size, const unsigned char *entry, int index,
                                          std::uint64_t base)
{
    const unsigned type = entry[4];
    const std::uint64_t start = base + getLe32(entry + 8);
    const std::uint32_t count = getLe32(entry + 12);
    // An all-empty slot is skipped without logging.
    if (type == 0 && count == 0)
        return;
    ExtractLog::message("index %d ID %X size %lld \n", index, type, static_cast<long long>(count));
    if (type == 0x83) {
        // diskCounter 1 and index 4 give "/dev/sdb5". Indexes from 4 on are the logical
        // partitions.
        const std::string name = std::string("/dev/sd") + char('a' + diskCounter % 26) + std::to_string(index + 1);
        std::unique_ptr<ext::Volume> vol;
        ext::Inode root;
        // Only volumes that mount are kept. The root inode read here is not used further.
        if (mountVolume(fd, size, start, name, vol, root)) {
            volumes.push_back({name, std::move(vol)});
            ExtractLog::message("Linux Partition found on disk %d partition %d\n", diskCounter, index);
        }
    } else if (type == 0x8E) {
        ExtractLog::message("LVM Physical Volume found disk %d partition %d\n", diskCounter, index);
        readLvmLabel(fd, size, start);
    }
}

void ExtImageReader::Impl::walkPartitions(int fd, std::uint64_t size, const unsigned char *mbr)
{
    // The four primary entries of 16 bytes start at byte 446 of sector 0. Types 0x05 and 0x0F mark
    // extended partitions.
    for (int i = 0; i < 4; ++i) {
        const unsigned char *entry = mbr + 446 + 16 * i;
        const unsigned type = entry[4];
        if (type != 0x05 && type != 0x0F) {
            partitionEntry(fd, size, entry, i, 0);
            continue;
        }
        ExtractLog::message("index %d ID %X size %lld \n", i, type, static_cast<long long>(getLe32(entry + 12)));
        // Extended partition: a chain of boot records, each describing one
        // logical partition (relative to itself) and the next record
        // (relative to the extended partition). A chain that loops ends.
        const std::uint64_t extended = getLe32(entry + 8);
        std::uint64_t offset = 0;
        std::set<std::uint64_t> seen;
        // The loop stops when an offset repeats or after kMaxLogicalPartitions records.
        for (int k = 0; k < kMaxLogicalPartitions && seen.insert(offset).second; ++k) {
            unsigned char ebr[512];
            // A read error ends the chain silently, while a short read is logged.
            const ssize_t got = ::pread(fd, ebr, sizeof ebr, static_cast<off_t>((extended + offset) * 512));
            if (got < 0)
                break;
            if (got < ssize_t(sizeof ebr)) {
                ExtractLog::message("Error Reading the EBR \n");
                break;
            }
            const unsigned char *logical = ebr + 446;
            // The first slot of each record is its logical partition, unless that slot is itself
            // marked extended.
            if (logical[4] != 0x05 && logical[4] != 0x0F)
                partitionEntry(fd, size, logical, 4 + k, extended + offset);
            const unsigned char *next = ebr + 462;
            // A second slot of type 0 ends the chain; otherwise its start is the next record's
            // offset from the extended partition.
            if (next[4] == 0)
                break;
            offset = getLe32(next + 8);
        }
    }
}
