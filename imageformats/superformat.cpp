/*
 * Reads, checks and writes a partition layout held as a fixed geometry block plus metadata slots
 * made of a header and four entry tables. decodeGeometry() and encodeGeometry() handle the
 * geometry block, which carries a SHA-256 over its struct taken with the checksum field zeroed.
 * decodeMetadata() checks the header checksum, then a separate tables checksum, then the four
 * table descriptors. It parses partitions, extents, groups and block devices, and finally passes
 * the result to checkLayout() for cross-table rules such as overlap and group limits.
 * encodeMetadata() lays the tables out back to back in that same order. It fills the tables
 * checksum before the header checksum, because the header hash covers the field where the tables
 * checksum is stored.
 */
#include "imageformats/superformat.h"

#include "imageformats/byteorder.h"
#include "imageformats/imageresult.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <set>

namespace dynpart {

namespace {

void sha256(const unsigned char *data, std::size_t length, unsigned char out[32])
{
    // EVP_Digest writes its length into n; SHA-256 always yields 32 bytes, so out needs exactly
    // 32.
    unsigned int n = 32;
    EVP_Digest(data, length, out, &n, EVP_sha256(), nullptr);
}

// A NUL-padded name field: at most 35 characters and a NUL.
bool readName(const unsigned char *p, std::string &name)
{
    // A field without a NUL in its kNameSize bytes is rejected rather than read past.
    const void *end = std::memchr(p, 0, kNameSize);
    if (!end)
        return false;
    name.assign(reinterpret_cast<const char *>(p), static_cast<const unsigned char *>(end) - p);
    return true;
}

void writeName(unsigned char *p, const std::string &name)
{
    std::memset(p, 0, kNameSize);
    // Longer names are cut to kNameSize - 1 bytes and the rest is zeroed, so the field always ends
    // in a NUL that readName() will find.
    std::memcpy(p, name.data(), std::min(name.size(), kNameSize - 1));
}

// One table descriptor as stored in the header: byte offset within the tables area, entry count
// and entry size.
struct Table
{
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
    std::uint32_t entrySize = 0;
};

// Header offset of the four 12-byte descriptors, in the order partition, extent, group, block
// device.
constexpr std::size_t kDescriptorsAt = 80;

} // namespace

std::uint64_t Metadata::partitionSize(const Partition &p) const
{
    std::uint64_t sectors = 0;
    // Sums the partition's extents, stopping at the end of the extent list: firstExtent 2 with
    // extentCount 3 over 4 extents adds only extents 2 and 3.
    for (std::uint64_t i = p.firstExtent; i < std::uint64_t(p.firstExtent) + p.extentCount && i < extents.size(); ++i)
        sectors += extents[i].sectors;
    return sectors * kSectorSize;
}

const Partition *Metadata::find(const std::string &name) const
{
    for (const Partition &p : partitions)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::uint64_t primaryMetadataOffset(const Geometry &g, std::uint32_t slot)
{
    // Slot copies follow the reserved bytes and two geometry copies, one metadataMaxSize apart.
    // With a 64 KiB size, slot 1 starts 65536 bytes after slot 0.
    return std::uint64_t(kReservedBytes) + 2u * kGeometrySize + std::uint64_t(g.metadataMaxSize) * slot;
}

std::uint64_t backupMetadataOffset(const Geometry &g, std::uint32_t slot)
{
    // Backups follow all primary slots: with 2 slots of 64 KiB, backup slot 0 sits 131072 bytes
    // after primary slot 0.
    return primaryMetadataOffset(g, 0) + std::uint64_t(g.metadataMaxSize) * (std::uint64_t(g.slotCount) + slot);
}

std::uint64_t metadataAreaEnd(const Geometry &g)
{
    // The end of the last backup slot: the first byte after all metadata copies, which
    // checkLayout() keeps below device 0's first logical sector.
    return backupMetadataOffset(g, g.slotCount);
}

bool isValidName(const std::string &name)
{
    // Accepts 1 to kNameSize - 1 ASCII letters, digits or underscores, the length writeName() can
    // store without cutting.
    if (name.empty() || name.size() >= kNameSize)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

int decodeGeometry(const unsigned char *data, std::size_t length, Geometry &geometry, std::string &error)
{
    if (length < kGeometryStructSize) {
        error = "geometry: truncated";
        return IMG_E_TRUNCATED;
    }
    if (getLe32(data) != kGeometryMagic) {
        error = "geometry: bad magic";
        return IMG_E_FORMAT;
    }
    if (getLe32(data + 4) != kGeometryStructSize) {
        error = formatMessage("geometry: struct size %u, expected %u", getLe32(data + 4), kGeometryStructSize);
        return IMG_E_FORMAT;
    }
    unsigned char copy[kGeometryStructSize];
    std::memcpy(copy, data, kGeometryStructSize);
    // Bytes 8 to 39 hold the stored checksum, so they are zeroed in a copy before hashing, the
    // same state encodeGeometry() hashes.
    std::memset(copy + 8, 0, 32);
    unsigned char sum[32];
    sha256(copy, kGeometryStructSize, sum);
    if (std::memcmp(sum, data + 8, 32) != 0) {
        error = "geometry: checksum mismatch";
        return IMG_E_DAMAGED;
    }
    Geometry g;
    g.metadataMaxSize = getLe32(data + 40);
    g.slotCount = getLe32(data + 44);
    g.logicalBlockSize = getLe32(data + 48);
    // The metadata size must at least hold a version 2 header, be whole sectors and stay under
    // kMaxMetadataSize.
    if (g.metadataMaxSize < kHeaderSizeV2 || g.metadataMaxSize % kSectorSize || g.metadataMaxSize > kMaxMetadataSize) {
        error = formatMessage("geometry: metadata size %u out of range", g.metadataMaxSize);
        return IMG_E_FORMAT;
    }
    if (g.slotCount == 0 || g.slotCount > kMaxSlots) {
        error = formatMessage("geometry: slot count %u out of range", g.slotCount);
        return IMG_E_FORMAT;
    }
    // The logical block size must be a nonzero whole number of sectors, at most 1 MiB.
    if (g.logicalBlockSize == 0 || g.logicalBlockSize % kSectorSize || g.logicalBlockSize > (1u << 20)) {
        error = formatMessage("geometry: logical block size %u out of range", g.logicalBlockSize);
        return IMG_E_FORMAT;
    }
    geometry = g;
    return IMG_OK;
}

std::vector<unsigned char> encodeGeometry(const Geometry &geometry)
{
    std::vector<unsigned char> block(kGeometrySize, 0);
    unsigned char *p = block.data();
    putLe32(p, kGeometryMagic);
    putLe32(p + 4, kGeometryStructSize);
    putLe32(p + 40, geometry.metadataMaxSize);
    putLe32(p + 44, geometry.slotCount);
    putLe32(p + 48, geometry.logicalBlockSize);
    // The block is zero-filled, so the checksum field is still zero when hashed, matching
    // decodeGeometry().
    sha256(p, kGeometryStructSize, p + 8);
    return block;
}

int decodeMetadata(const unsigned char *data, std::size_t length, const Geometry &geometry, Metadata &metadata,
                   std::string &error)
{
    // Bytes past one slot are never read, even when the caller passes a longer buffer.
    length = std::min<std::size_t>(length, geometry.metadataMaxSize);
    if (length < kHeaderSizeV0) {
        error = "metadata header: truncated";
        return IMG_E_TRUNCATED;
    }
    if (getLe32(data) != kHeaderMagic) {
        error = "metadata header: bad magic";
        return IMG_E_FORMAT;
    }
    const std::uint16_t major = getLe16(data + 4);
    const std::uint16_t minor = getLe16(data + 6);
    if (major != kMajorVersion || minor > kMinorVersionMax) {
        error = formatMessage("metadata header: version %u.%u not supported", major, minor);
        return IMG_E_FORMAT;
    }
    const std::uint32_t headerSize = getLe32(data + 8);
    // Minor versions 2 and up use the longer header; an older header of any other size is
    // rejected.
    const std::uint32_t wantHeader = minor >= 2 ? kHeaderSizeV2 : kHeaderSizeV0;
    if (headerSize != wantHeader) {
        error = formatMessage("metadata header: size %u, expected %u for version %u.%u", headerSize, wantHeader,
                              major, minor);
        return IMG_E_FORMAT;
    }
    if (headerSize > length) {
        error = "metadata header: truncated";
        return IMG_E_TRUNCATED;
    }
    // The header is hashed from a copy with its checksum field (bytes 12 to 43) zeroed; the input
    // buffer is left as it was.
    std::vector<unsigned char> header(data, data + headerSize);
    std::memset(header.data() + 12, 0, 32);
    unsigned char sum[32];
    sha256(header.data(), header.size(), sum);
    if (std::memcmp(sum, data + 12, 32) != 0) {
        error = "metadata header: checksum mismatch";
        return IMG_E_DAMAGED;
    }
    const std::uint32_t tablesSize = getLe32(data + 44);
    // Written as a subtraction so the sum cannot overflow; headerSize is already known to fit
    // length.
    if (tablesSize > length - headerSize) {
        error = formatMessage("metadata tables: %u bytes do not fit the %zu bytes after the header", tablesSize,
                              length - headerSize);
        return IMG_E_TRUNCATED;
    }
    const unsigned char *tables = data + headerSize;
    sha256(tables, tablesSize, sum);
    if (std::memcmp(sum, data + 48, 32) != 0) {
        error = "metadata tables: checksum mismatch";
        return IMG_E_DAMAGED;
    }

    static const char *const kTableNames[4] = {"partition", "extent", "group", "block device"};
    static const std::uint32_t kEntrySizes[4] = {kPartitionEntrySize, kExtentEntrySize, kGroupEntrySize,
                                                 kBlockDeviceEntrySize};
    Table t[4];
    for (int i = 0; i < 4; ++i) {
        const unsigned char *d = data + kDescriptorsAt + 12 * i;
        t[i] = {getLe32(d), getLe32(d + 4), getLe32(d + 8)};
        if (t[i].entrySize != kEntrySizes[i]) {
            error = formatMessage("%s table: entry size %u, expected %u", kTableNames[i], t[i].entrySize,
                                  kEntrySizes[i]);
            return IMG_E_FORMAT;
        }
        // 64-bit arithmetic: a 32-bit offset plus a 32-bit count times a 32-bit size cannot wrap,
        // so a huge count is caught here.
        if (std::uint64_t(t[i].offset) + std::uint64_t(t[i].count) * t[i].entrySize > tablesSize) {
            error = formatMessage("%s table: %u entries at offset %u run past the tables (%u bytes)", kTableNames[i],
                                  t[i].count, t[i].offset, tablesSize);
            return IMG_E_TRUNCATED;
        }
    }

    Metadata m;
    m.minorVersion = minor;
    // Header flags exist only from minor 2; older headers read as 0.
    m.headerFlags = minor >= 2 ? getLe32(data + 128) : 0;
    const std::uint32_t validAttributes =
        kAttrReadOnly | kAttrSlotSuffixed | (minor >= 1 ? (kAttrUpdated | kAttrDisabled) : 0);

    m.partitions.resize(t[0].count);
    for (std::uint32_t i = 0; i < t[0].count; ++i) {
        const unsigned char *e = tables + t[0].offset + std::size_t(i) * kPartitionEntrySize;
        Partition &p = m.partitions[i];
        if (!readName(e, p.name)) {
            error = formatMessage("partition %u: name not terminated", i);
            return IMG_E_FORMAT;
        }
        p.attributes = getLe32(e + 36);
        p.firstExtent = getLe32(e + 40);
        p.extentCount = getLe32(e + 44);
        p.group = getLe32(e + 48);
        if (p.attributes & ~validAttributes) {
            error = formatMessage("partition %s: attributes 0x%x not valid for version 10.%u", p.name.c_str(),
                                  p.attributes, minor);
            return IMG_E_FORMAT;
        }
        // Extent ranges are checked against the table count before the extents are parsed, so
        // later indexing stays inside m.extents.
        if (std::uint64_t(p.firstExtent) + p.extentCount > t[1].count) {
            error = formatMessage("partition %s: extents %u..%u past the extent table (%u entries)", p.name.c_str(),
                                  p.firstExtent, p.firstExtent + p.extentCount, t[1].count);
            return IMG_E_FORMAT;
        }
        if (p.group >= t[2].count) {
            error = formatMessage("partition %s: group %u past the group table (%u entries)", p.name.c_str(), p.group,
                                  t[2].count);
            return IMG_E_FORMAT;
        }
    }
    m.extents.resize(t[1].count);
    for (std::uint32_t i = 0; i < t[1].count; ++i) {
        const unsigned char *e = tables + t[1].offset + std::size_t(i) * kExtentEntrySize;
        Extent &x = m.extents[i];
        x.sectors = getLe64(e);
        x.targetType = getLe32(e + 8);
        x.targetData = getLe64(e + 12);
        x.targetSource = getLe32(e + 20);
        // A linear extent must name an existing device; a zero extent must have no target at all;
        // any other type is refused.
        if (x.targetType == kTargetLinear) {
            if (x.targetSource >= t[3].count) {
                error = formatMessage("extent %u: block device %u past the device table (%u entries)", i,
                                      x.targetSource, t[3].count);
                return IMG_E_FORMAT;
            }
        } else if (x.targetType == kTargetZero) {
            if (x.targetData != 0 || x.targetSource != 0) {
                error = formatMessage("extent %u: zero extent with a target", i);
                return IMG_E_FORMAT;
            }
        } else {
            error = formatMessage("extent %u: unknown target type %u", i, x.targetType);
            return IMG_E_FORMAT;
        }
    }
    m.groups.resize(t[2].count);
    for (std::uint32_t i = 0; i < t[2].count; ++i) {
        const unsigned char *e = tables + t[2].offset + std::size_t(i) * kGroupEntrySize;
        Group &g = m.groups[i];
        if (!readName(e, g.name)) {
            error = formatMessage("group %u: name not terminated", i);
            return IMG_E_FORMAT;
        }
        g.flags = getLe32(e + 36);
        g.maximumSize = getLe64(e + 40);
    }
    m.blockDevices.resize(t[3].count);
    for (std::uint32_t i = 0; i < t[3].count; ++i) {
        const unsigned char *e = tables + t[3].offset + std::size_t(i) * kBlockDeviceEntrySize;
        BlockDevice &d = m.blockDevices[i];
        d.firstLogicalSector = getLe64(e);
        d.alignment = getLe32(e + 8);
        d.alignmentOffset = getLe32(e + 12);
        d.size = getLe64(e + 16);
        if (!readName(e + 24, d.name)) {
            error = formatMessage("block device %u: name not terminated", i);
            return IMG_E_FORMAT;
        }
        d.flags = getLe32(e + 60);
    }
    // The caller's metadata is replaced only after every check passes, so a failed decode leaves
    // it as it was.
    const int rc = checkLayout(m, geometry, error);
    if (rc != IMG_OK)
        return rc;
    metadata = std::move(m);
    return IMG_OK;
}

int checkLayout(const Metadata &m, const Geometry &geometry, std::string &error)
{
    // Device 0 is used as the super device below, so an empty table is refused first.
    if (m.blockDevices.empty()) {
        error = "block device table: empty";
        return IMG_E_FORMAT;
    }
    for (std::size_t i = 0; i < m.blockDevices.size(); ++i) {
        const BlockDevice &d = m.blockDevices[i];
        if (!isValidName(d.name)) {
            error = formatMessage("block device %zu: invalid name", i);
            return IMG_E_FORMAT;
        }
        // The first logical sector may equal the sector count, leaving no usable sectors, but may
        // not pass it.
        if (d.size % kSectorSize || d.firstLogicalSector > d.size / kSectorSize) {
            error = formatMessage("block device %s: first logical sector %" PRIu64 " past its size %" PRIu64,
                                  d.name.c_str(), d.firstLogicalSector, d.size);
            return IMG_E_DAMAGED;
        }
    }
    // The first device holds the geometry and every metadata copy below its
    // first logical sector.
    const BlockDevice &super = m.blockDevices[0];
    // Example: with the metadata area ending at byte 1052672, a first logical sector of 2048 (byte
    // 1048576) is refused.
    if (super.firstLogicalSector * kSectorSize < metadataAreaEnd(geometry)) {
        error = formatMessage("block device %s: first logical sector %" PRIu64
                              " lies inside the metadata area (%" PRIu64 " bytes)",
                              super.name.c_str(), super.firstLogicalSector, metadataAreaEnd(geometry));
        return IMG_E_DAMAGED;
    }

    // Group names and partition names are checked for duplicates separately, so a partition may
    // share a group's name.
    std::set<std::string> names;
    for (const Group &g : m.groups) {
        if (!isValidName(g.name) || !names.insert(g.name).second) {
            error = "group " + g.name + ": name invalid or used twice";
            return IMG_E_FORMAT;
        }
    }
    names.clear();
    struct Span
    {
        std::uint32_t device;
        std::uint64_t start, end;
        std::string owner;
    };
    std::vector<Span> spans;
    std::vector<std::uint64_t> groupUse(m.groups.size(), 0);
    for (const Partition &p : m.partitions) {
        if (!isValidName(p.name) || !names.insert(p.name).second) {
            error = "partition " + p.name + ": name invalid or used twice";
            return IMG_E_FORMAT;
        }
        if (p.group >= m.groups.size() || std::uint64_t(p.firstExtent) + p.extentCount > m.extents.size()) {
            error = "partition " + p.name + ": group or extents out of range";
            return IMG_E_FORMAT;
        }
        std::uint64_t bytes = 0;
        for (std::uint32_t k = 0; k < p.extentCount; ++k) {
            const Extent &x = m.extents[p.firstExtent + k];
            // Refuses empty extents and any extent that would push the running byte total past
            // UINT64_MAX.
            if (x.sectors == 0 || x.sectors > (UINT64_MAX / kSectorSize) - bytes / kSectorSize) {
                error = formatMessage("partition %s: extent %u has a size of %" PRIu64 " sectors", p.name.c_str(),
                                      k, x.sectors);
                return IMG_E_DAMAGED;
            }
            bytes += x.sectors * kSectorSize;
            if (x.targetType != kTargetLinear)
                continue;
            if (x.targetSource >= m.blockDevices.size()) {
                error = formatMessage("partition %s: extent %u on block device %u, which does not exist",
                                      p.name.c_str(), k, x.targetSource);
                return IMG_E_FORMAT;
            }
            const BlockDevice &d = m.blockDevices[x.targetSource];
            const std::uint64_t deviceSectors = d.size / kSectorSize;
            // targetData is checked against the device size before the subtraction, so it cannot
            // wrap. Example: 1000 sectors, first usable 100, an extent at 950 of 60 sectors is
            // refused because 60 > 50.
            if (x.targetData < d.firstLogicalSector || x.targetData > deviceSectors
                || x.sectors > deviceSectors - x.targetData) {
                error = formatMessage("partition %s: extent %u (sectors %" PRIu64 "+%" PRIu64
                                      ") outside the usable sectors %" PRIu64 "..%" PRIu64 " of %s",
                                      p.name.c_str(), k, x.targetData, x.sectors, d.firstLogicalSector,
                                      deviceSectors, d.name.c_str());
                return IMG_E_DAMAGED;
            }
            // Only linear extents take device space; zero extents count toward the partition size
            // but not toward overlap.
            spans.push_back({x.targetSource, x.targetData, x.targetData + x.sectors, p.name});
        }
        if (bytes % geometry.logicalBlockSize) {
            error = formatMessage("partition %s: size %" PRIu64 " is not a multiple of the logical block size %u",
                                  p.name.c_str(), bytes, geometry.logicalBlockSize);
            return IMG_E_DAMAGED;
        }
        groupUse[p.group] += bytes;
    }
    // Sorted by device, then start, so any overlap also shows between neighbours: [100,200) then
    // [150,250) is reported at sector 150.
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
        return a.device != b.device ? a.device < b.device : a.start < b.start;
    });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].device == spans[i - 1].device && spans[i].start < spans[i - 1].end) {
            error = formatMessage("partitions %s and %s overlap at sector %" PRIu64, spans[i - 1].owner.c_str(),
                                  spans[i].owner.c_str(), spans[i].start);
            return IMG_E_DAMAGED;
        }
    }
    for (std::size_t i = 0; i < m.groups.size(); ++i) {
        // A group maximum of 0 means no limit; any other value caps the summed size of the group's
        // partitions.
        if (m.groups[i].maximumSize && groupUse[i] > m.groups[i].maximumSize) {
            error = formatMessage("group %s: its partitions take %" PRIu64 " bytes, over its maximum of %" PRIu64,
                                  m.groups[i].name.c_str(), groupUse[i], m.groups[i].maximumSize);
            return IMG_E_DAMAGED;
        }
    }
    return IMG_OK;
}

std::vector<unsigned char> encodeMetadata(const Metadata &m, const Geometry &geometry, std::string &error)
{
    const std::uint32_t headerSize = m.minorVersion >= 2 ? kHeaderSizeV2 : kHeaderSizeV0;
    const std::uint64_t counts[4] = {m.partitions.size(), m.extents.size(), m.groups.size(), m.blockDevices.size()};
    const std::uint32_t sizes[4] = {kPartitionEntrySize, kExtentEntrySize, kGroupEntrySize, kBlockDeviceEntrySize};
    std::uint64_t tablesSize = 0;
    for (int i = 0; i < 4; ++i)
        tablesSize += counts[i] * sizes[i];
    // A layout too big for one slot yields an empty vector, with error saying by how much.
    if (headerSize + tablesSize > geometry.metadataMaxSize) {
        error = formatMessage("metadata of %" PRIu64 " bytes does not fit its %u-byte slot", headerSize + tablesSize,
                              geometry.metadataMaxSize);
        return {};
    }
    std::vector<unsigned char> out(headerSize + tablesSize, 0);
    unsigned char *h = out.data();
    unsigned char *t = h + headerSize;
    putLe32(h, kHeaderMagic);
    putLe16(h + 4, kMajorVersion);
    putLe16(h + 6, m.minorVersion);
    putLe32(h + 8, headerSize);
    putLe32(h + 44, std::uint32_t(tablesSize));
    // Tables sit back to back in descriptor order: with 3 partitions, the extent table starts at 3
    // * kPartitionEntrySize.
    std::uint32_t offset = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char *d = h + kDescriptorsAt + 12 * i;
        putLe32(d, offset);
        putLe32(d + 4, std::uint32_t(counts[i]));
        putLe32(d + 8, sizes[i]);
        offset += std::uint32_t(counts[i] * sizes[i]);
    }
    // Older headers have no flags field, so headerFlags is dropped when minorVersion is below 2.
    if (m.minorVersion >= 2)
        putLe32(h + 128, m.headerFlags);

    unsigned char *e = t;
    for (const Partition &p : m.partitions) {
        writeName(e, p.name);
        putLe32(e + 36, p.attributes);
        putLe32(e + 40, p.firstExtent);
        putLe32(e + 44, p.extentCount);
        putLe32(e + 48, p.group);
        e += kPartitionEntrySize;
    }
    for (const Extent &x : m.extents) {
        putLe64(e, x.sectors);
        putLe32(e + 8, x.targetType);
        putLe64(e + 12, x.targetData);
        putLe32(e + 20, x.targetSource);
        e += kExtentEntrySize;
    }
    for (const Group &g : m.groups) {
        writeName(e, g.name);
        putLe32(e + 36, g.flags);
        putLe64(e + 40, g.maximumSize);
        e += kGroupEntrySize;
    }
    for (const BlockDevice &d : m.blockDevices) {
        putLe64(e, d.firstLogicalSector);
        putLe32(e + 8, d.alignment);
        putLe32(e + 12, d.alignmentOffset);
        putLe64(e + 16, d.size);
        writeName(e + 24, d.name);
        putLe32(e + 60, d.flags);
        e += kBlockDeviceEntrySize;
    }
    // The tables hash is written into the header first, because the header hash at byte 12 covers
    // it; the header field at 12 is still zero here, as decodeMetadata() expects.
    sha256(t, tablesSize, h + 48);
    sha256(h, headerSize, h + 12);
    return out;
}

} // namespace dynpart
