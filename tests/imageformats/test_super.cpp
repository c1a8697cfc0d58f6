// Super images: hand-made images laid out field by field from the published
// layout (checksums from QCryptographicHash), read plain and through
// img2simg; damaged images refused with what is wrong; the writer compared
// byte for byte with the hand-made layout (and through simg2img when sparse).

#include "extimage_fixtures.h"
#include "testsupport.h"

#include "imageformats/superimage.h"

#include <QCryptographicHash>

#include <functional>

namespace {

// Gives SuperImage, extractPartition and writeSuperImage the std::string path they take, via
// QString::toStdString, which yields UTF-8.
std::string local(const QString &path) { return path.toStdString(); }

// Writes the low 32 bits first and then the high 32 bits, so le64(0x0000000100000002) gives the
// bytes 02 00 00 00 01 00 00 00.
QByteArray le64(quint64 v)
{
    return le32(quint32(v)) + le32(quint32(v >> 32));
}

// Fits a name to the fixed 36-byte name field of partition, group and device entries: shorter
// names are zero-padded and longer ones are cut by resize.
QByteArray name36(const QByteArray &name)
{
    QByteArray b = name;
    b.resize(36, '\0');
    return b;
}

// Returns the raw 32-byte digest, not hex, which is the width of the checksum fields in the
// geometry and the metadata header.
QByteArray sha256(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256);
}

// One row of the extent table: a length in 512-byte sectors, a type, and, for linear extents, the
// first device sector the extent maps to.
struct HandExtent
{
    quint64 sectors;
    quint32 type; // 0 linear, 1 zero
    // Measured in 512-byte sectors; image() copies data there only for type 0, so a zero extent's
    // target is written out but never used as a place.
    quint64 target;
};

// A partition before encoding; metadata() turns its extents into a start index and a count in one
// shared extent table.
struct HandPartition
{
    QByteArray name;
    // Raw attribute bits, written as given; the tests use 1, 3 and 1|4, and expect 4 to be refused
    // under version 10.0.
    quint32 attributes;
    // Index into HandSuper::groups; in the default layout 1 is "main" and 0 is "default".
    quint32 group;
    QList<HandExtent> extents;
};

// Everything a hand-made super image is made of.
struct HandSuper
{
    // image() writes every slot twice, all primaries first and then all backups, each in its own
    // metadataMax bytes.
    quint32 slotCount = 1;
    quint16 major = 10;
    // A minor version of 2 or more makes metadata() emit a 256-byte header instead of a 128-byte
    // one.
    quint16 minor = 0;
    // Each metadata copy must fit in this many bytes; the default layout encodes to 128 + 156 + 72
    // + 96 + 64 = 516 bytes, and abSuper to 256 + 208 + 48 + 144 + 64 = 720.
    quint32 metadataMax = 4096;
    quint32 blockSize = 4096;
    // 524288 bytes, or 1024 sectors; image() returns a buffer of exactly this length.
    quint64 deviceSize = 512 * 1024;
    quint32 alignment = 65536;
    // In sectors: 128 * 512 = 65536, one alignment unit, which lies past the metadata area ending
    // at 12288 + 2 * slotCount * metadataMax (20480 for one slot, 28672 for two).
    quint64 firstSector = 128; // 64 KiB: the metadata area (28 KiB for two slotCount) aligned
    // Pairs of group name and maximum size in bytes; main's 262144 must hold every partition
    // placed in it, and the writer test treats 0 as no maximum.
    QList<QPair<QByteArray, quint64>> groups = {{"default", 0}, {"main", 262144}};
    // All three sit in group 1 with attribute 1, at sectors 128, 256 and 384, which are 64 KiB
    // steps.
    QList<HandPartition> partitions = {
        {"system", 1, 1, {{80, 0, 128}}},   // 40960 bytes at 64 KiB
        {"vendor", 1, 1, {{16, 0, 256}}},   // 8192 bytes at 128 KiB
        {"product", 1, 1, {{24, 0, 384}}},  // 12288 bytes at 192 KiB
    };

    // Builds the four tables first, because the header carries their total size, their SHA-256,
    // and each table's offset, count and entry size; the header checksum is computed last, over
    // the header while its checksum field is still zero.
    QByteArray metadata() const
    {
        QByteArray parts, extents, groupTable, devices;
        // Running position in the shared extent table, so each partition entry records where its
        // extents start; a partition with no extents gets the current index and a count of 0.
        quint32 extentIndex = 0;
        for (const HandPartition &p : partitions) {
            parts += name36(p.name) + le32(p.attributes) + le32(extentIndex) + le32(quint32(p.extents.size()))
                + le32(p.group);
            // Each extent takes 8 + 4 + 8 + 4 = 24 bytes, the last field always zero here.
            for (const HandExtent &x : p.extents)
                extents += le64(x.sectors) + le32(x.type) + le64(x.target) + le32(0);
            extentIndex += quint32(p.extents.size());
        }
        for (const auto &g : groups)
            groupTable += name36(g.first) + le32(0) + le64(g.second);
        // Exactly one block device, named "super": 8 + 4 + 4 + 8 + 36 + 4 = 64 bytes.
        devices += le64(firstSector) + le32(alignment) + le32(0) + le64(deviceSize) + name36("super") + le32(0);
        const QByteArray tables = parts + extents + groupTable + devices;
        // The fixed fields below end at exactly 128 bytes: 12 + 32 + 4 + 32 + 4 * 12.
        const quint32 headerSize = minor >= 2 ? 256 : 128;
        // Bytes 12..43 stay zero for the header checksum; the tables size sits at 44 and the
        // tables digest at 48.
        QByteArray h = le32(0x414C5030) + le16(major) + le16(minor) + le32(headerSize) + QByteArray(32, '\0')
            + le32(quint32(tables.size())) + sha256(tables);
        quint32 at = 0;
        for (const QByteArray *t : {&parts, &extents, &groupTable, &devices}) {
            // The count is the table's size divided by its entry size; for the default layout the
            // parts table gives 156 / 52 = 3.
            const quint32 entry = t == &parts ? 52 : t == &extents ? 24 : t == &groupTable ? 48 : 64;
            h += le32(at) + le32(quint32(t->size()) / entry) + le32(entry);
            at += quint32(t->size());
        }
        // Padding comes before hashing, so in a 10.2 header the zero tail up to byte 256 is
        // covered by the checksum.
        h.resize(headerSize, '\0');
        // The digest of the header, taken with the checksum field still zero, is then written into
        // those 32 bytes at offset 12.
        h.replace(12, 32, sha256(h));
        return h + tables;
    }

    // The whole device image; partition contents are patterns seeded by the
    // partition's index.
    QByteArray image() const
    {
        // Starts all zero, so unused sectors, unused slot space and zero extents read back as
        // zeros.
        QByteArray out(qsizetype(deviceSize), '\0');
        // 4 + 4 + 32 + 4 + 4 + 4 = 52 bytes; the checksum field at offset 8 is zero while the
        // digest is taken.
        QByteArray geometry = le32(0x616c4467) + le32(52) + QByteArray(32, '\0') + le32(metadataMax) + le32(slotCount)
            + le32(blockSize);
        geometry.replace(8, 32, sha256(geometry));
        // One copy goes at 4096 and an identical one at 8192; the refusal tests flip a byte in
        // each of them separately.
        out.replace(4096, geometry.size(), geometry);
        out.replace(8192, geometry.size(), geometry);
        const QByteArray meta = metadata();
        // With two slots of 4096 bytes, the primaries land at 12288 and 16384 and the backups at
        // 20480 and 24576.
        for (quint32 s = 0; s < slotCount; ++s) {
            out.replace(12288 + s * metadataMax, meta.size(), meta);
            out.replace(12288 + (slotCount + s) * metadataMax, meta.size(), meta);
        }
        // Lays out each partition's bytes extent by extent; done is the matching offset in
        // contents(i), so later extents take later bytes.
        for (int i = 0; i < partitions.size(); ++i) {
            const QByteArray data = contents(i);
            qsizetype done = 0;
            for (const HandExtent &x : partitions[i].extents) {
                const qsizetype n = qsizetype(x.sectors * 512);
                // Copies only linear extents that fit in the buffer, so the layouts with extents
                // past the device, used by the refusal test, still produce an image.
                if (x.type == 0 && qsizetype(x.target * 512) + n <= out.size())
                    out.replace(qsizetype(x.target * 512), n, data.mid(done, n));
                done += n;
            }
        }
        return out;
    }

    // Expected bytes of partition i: a pattern seeded with i + 1, as long as all its extents
    // together, with zero extents blanked; odm in the first test gives 8 + 16 sectors = 12288
    // bytes, the last 8192 of them zero, and a partition with no extents gives an empty array.
    QByteArray contents(int i) const
    {
        qsizetype size = 0;
        for (const HandExtent &x : partitions[i].extents)
            size += qsizetype(x.sectors * 512);
        QByteArray data = patternBytes(int(size), quint32(i + 1));
        // Zero extents read back as zeros.
        qsizetype done = 0;
        for (const HandExtent &x : partitions[i].extents) {
            if (x.type == 1)
                data.replace(done, qsizetype(x.sectors * 512), QByteArray(qsizetype(x.sectors * 512), '\0'));
            done += qsizetype(x.sectors * 512);
        }
        return data;
    }
};

// The A/B variant: suffixed partitions, the _b ones empty, two slotCount.
HandSuper abSuper()
{
    // Two slots and minor version 2, so the headers are 256 bytes; main_a and main_b are groups 1
    // and 2, every partition has attributes 3, and the _b partitions have no extents, which makes
    // their size 0.
    HandSuper s;
    s.slotCount = 2;
    s.minor = 2;
    s.groups = {{"default", 0}, {"main_a", 262144}, {"main_b", 262144}};
    s.partitions = {
        {"system_a", 3, 1, {{80, 0, 128}}}, {"system_b", 3, 2, {}},
        {"vendor_a", 3, 1, {{16, 0, 256}}}, {"vendor_b", 3, 2, {}},
    };
    return s;
}

// Extracts a partition of the given slot to a file and returns its bytes; on failure it records a
// non-fatal failure with the status message and returns an empty array, which then fails the
// caller's comparison too.
QByteArray extract(SuperImage &image, std::uint32_t slot, const std::string &name, const QString &to)
{
    if (!image.extractPartition(slot, name, local(to))) {
        ADD_FAILURE() << image.status().message();
        return {};
    }
    return readFile(to);
}

} // namespace

TEST(SuperImage, ReadsHandMadeImagesPlainAndSparse)
{
    TempWorkspace ws;
    ASSERT_TOOL(img2simg, "img2simg");
    // odm goes into group 0, with 8 linear sectors at sector 512 (byte 262144), inside the device,
    // followed by a 16-sector zero extent.
    HandSuper withZero;
    withZero.partitions.append({"odm", 0, 0, {{8, 0, 512}, {16, 1, 0}}}); // a linear and a zero extent
    withZero.minor = 1;
    withZero.partitions[1].attributes = 1 | 4; // read-only, updated (from 10.1)
    // The cases cover minor versions 0, 1 and 2, with one slot and with two.
    const QList<std::pair<const char *, HandSuper>> cases = {
        {"10.0, one slot", HandSuper{}}, {"10.1 with a zero extent", withZero}, {"10.2, A/B", abSuper()}};
    for (const auto &[what, hand] : cases) {
        SCOPED_TRACE(what);
        const QString raw = ws.file(QStringLiteral("super.raw"));
        const QString simg = ws.file(QStringLiteral("super.simg"));
        ASSERT_TRUE(writeFile(raw, hand.image()));
        // img2simg turns the same raw image into a sparse copy, so both paths are held to the same
        // expectations below.
        ASSERT_TRUE(runTool(QStringLiteral("img2simg"), {raw, simg}).ok());
        for (const QString &path : {raw, simg}) {
            SuperImage image;
            ASSERT_TRUE(image.open(local(path))) << image.status().message();
            // Only the img2simg output may report itself as sparse.
            EXPECT_EQ(image.isSparse(), path == simg);
            EXPECT_EQ(image.geometry().slotCount, hand.slotCount);
            EXPECT_EQ(image.geometry().metadataMaxSize, hand.metadataMax);
            EXPECT_EQ(image.geometry().logicalBlockSize, hand.blockSize);
            // Every slot is checked, since image() writes the same metadata into each of them.
            for (quint32 slot = 0; slot < hand.slotCount; ++slot) {
                const dynpart::Metadata &m = image.metadata(slot);
                EXPECT_EQ(m.minorVersion, hand.minor);
                ASSERT_EQ(m.blockDevices.size(), 1u);
                EXPECT_EQ(m.blockDevices[0].name, "super");
                EXPECT_EQ(m.blockDevices[0].size, hand.deviceSize);
                EXPECT_EQ(m.blockDevices[0].alignment, hand.alignment);
                EXPECT_EQ(m.blockDevices[0].firstLogicalSector, hand.firstSector);
                ASSERT_EQ(m.groups.size(), std::size_t(hand.groups.size()));
                for (int g = 0; g < hand.groups.size(); ++g) {
                    EXPECT_EQ(m.groups[g].name, hand.groups[g].first.toStdString());
                    EXPECT_EQ(m.groups[g].maximumSize, hand.groups[g].second);
                }
                ASSERT_EQ(m.partitions.size(), std::size_t(hand.partitions.size()));
                for (int i = 0; i < hand.partitions.size(); ++i) {
                    const HandPartition &hp = hand.partitions[i];
                    const dynpart::Partition &p = m.partitions[i];
                    EXPECT_EQ(p.name, hp.name.toStdString());
                    EXPECT_EQ(p.attributes, hp.attributes);
                    EXPECT_EQ(p.group, hp.group);
                    // The expected size is the sum of the hand extents, so system gives 80 * 512 =
                    // 40960 and the empty _b partitions give 0.
                    EXPECT_EQ(m.partitionSize(p), quint64(hand.contents(i).size()));
                    // For odm this also checks that the zero extent reads back as 8192 zeros;
                    // part.img is reused for every partition.
                    EXPECT_EQ(extract(image, slot, p.name, ws.file(QStringLiteral("part.img"))), hand.contents(i))
                        << p.name;
                }
            }
        }
    }
}

TEST(SuperImage, RefusesDamagedImagesNamingWhatIsWrong)
{
    TempWorkspace ws;
    using Bytes = std::function<void(QByteArray &)>;
    using Layout = std::function<void(HandSuper &)>;
    struct Case
    {
        const char *what;
        Layout layout; // a change to the hand-made layout
        Bytes bytes;
        const char *message;
    };
    // The primary geometry's checksum spans 4096 + 8 to 4096 + 39, and byte 40 of the backup is
    // metadataMax; slot 0's header checksum starts at 12288 + 12; with two slots, slot 1's backup
    // is at 12288 + 3 * 4096, where byte 130 lies in the tables. Product at 1020 reaches 1044,
    // past 1024 sectors; vendor at 200 falls inside system's 128..207; main holds 40960 + 8192 +
    // 12288 = 61440 bytes; a cut at 200000 falls before product's end at 196608 + 12288 = 208896.
    const QList<Case> cases = {
        {"primary geometry checksum", {}, [](QByteArray &b) { b[4096 + 20] = char(b[4096 + 20] ^ 1); },
         "primary geometry: checksum mismatch"},
        {"backup geometry differs", {}, [](QByteArray &b) { b[8192 + 40] = char(b[8192 + 40] ^ 1); },
         "backup geometry: checksum mismatch"},
        {"header checksum", {}, [](QByteArray &b) { b[12288 + 12] = char(b[12288 + 12] ^ 1); },
         "slot 0 primary metadata: metadata header: checksum mismatch"},
        {"tables checksum of a backup copy", [](HandSuper &s) { s.slotCount = 2; },
         [](QByteArray &b) { b[12288 + 3 * 4096 + 130] = char(b[12288 + 3 * 4096 + 130] ^ 1); },
         "slot 1 backup metadata: metadata tables: checksum mismatch"},
        {"unknown major version", [](HandSuper &s) { s.major = 11; }, {}, "version 11.0 not supported"},
        {"updated attribute in 10.0", [](HandSuper &s) { s.partitions[0].attributes = 4; }, {},
         "partition system: attributes 0x4 not valid for version 10.0"},
        {"extent past the device", [](HandSuper &s) { s.partitions[2].extents[0].target = 1020; }, {},
         "partition product: extent 0 (sectors 1020+24) outside the usable sectors 128..1024 of super"},
        {"extent in the metadata area", [](HandSuper &s) { s.partitions[1].extents[0].target = 40; }, {},
         "partition vendor: extent 0 (sectors 40+16) outside the usable sectors"},
        {"overlapping extents", [](HandSuper &s) { s.partitions[1].extents[0].target = 200; }, {},
         "partitions system and vendor overlap at sector 200"},
        {"group over its maximum", [](HandSuper &s) { s.groups[1].second = 57344; }, {},
         "group main: its partitions take 61440 bytes, over its maximum of 57344"},
        {"first sector inside the metadata", [](HandSuper &s) { s.firstSector = 16; }, {},
         "lies inside the metadata area"},
        {"image cut short", {}, [](QByteArray &b) { b.truncate(200000); },
         "partition product ends past the end of the image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HandSuper hand;
        if (c.layout)
            c.layout(hand);
        // The image is built after the layout change, so its checksums are correct for that layout
        // and only the deliberate fault remains.
        QByteArray bytes = hand.image();
        if (c.bytes)
            c.bytes(bytes);
        const QString path = ws.file(QStringLiteral("super.img"));
        ASSERT_TRUE(writeFile(path, bytes));
        SuperImage image;
        // Every case must fail to open, contain the expected text in its message, and carry a
        // negative status code.
        EXPECT_FALSE(image.open(local(path)));
        EXPECT_NE(image.status().message().find(c.message), std::string::npos) << image.status().message();
        EXPECT_LT(image.status().code(), 0);
    }
}

TEST(SuperImage, WriterLaysOutTheSameBytesPlainAndSparse)
{
    TempWorkspace ws;
    ASSERT_TOOL(simg2img, "simg2img");
    // Runs the one-slot 10.0 layout and the two-slot 10.2 layout.
    for (const HandSuper &hand : {HandSuper{}, abSuper()}) {
        SCOPED_TRACE(hand.slotCount);
        const QString original = ws.file(QStringLiteral("super.img"));
        ASSERT_TRUE(writeFile(original, hand.image()));
        SuperImage image;
        ASSERT_TRUE(image.open(local(original))) << image.status().message();
        for (bool sparse : {false, true}) {
            // The layout comes from slot 0 alone, yet the written file must match the whole hand
            // image, including both geometry copies and, for abSuper, slot 1.
            SuperLayout layout = layoutOf(image, 0);
            layout.sparse = sparse;
            const QString out = ws.file(QStringLiteral("new.img"));
            ImageStatus status;
            ASSERT_TRUE(writeSuperImage(layout, local(out), status)) << status.message();
            QString raw = out;
            // Sparse output is expanded with simg2img first, so both runs are compared as raw
            // bytes.
            if (sparse) {
                raw = ws.file(QStringLiteral("new.raw"));
                ASSERT_TRUE(runTool(QStringLiteral("simg2img"), {out, raw}).ok());
            }
            // Using == inside EXPECT_TRUE reports only the sparse flag on failure, not two
            // 524288-byte buffers.
            EXPECT_TRUE(readFile(raw) == hand.image()) << "sparse " << sparse;
        }
    }
}

TEST(SuperImage, WriterReplacesAPartitionCarriesTheOthersAndRefusesWhatDoesNotFit)
{
    TempWorkspace ws;
    HandSuper hand;
    const QString original = ws.file(QStringLiteral("super.img"));
    ASSERT_TRUE(writeFile(original, hand.image()));
    SuperImage image;
    ASSERT_TRUE(image.open(local(original))) << image.status().message();

    // A larger system (not a whole number of blocks: padded with zeros).
    const QByteArray newSystem = patternBytes(70000, 99);
    const QString systemFile = ws.file(QStringLiteral("system.img"));
    ASSERT_TRUE(writeFile(systemFile, newSystem));
    SuperLayout layout = layoutOf(image, 0);
    // Only system takes new bytes from a file; vendor and product must come across from the opened
    // image unchanged.
    layout.partitions[0].imagePath = local(systemFile);
    layout.sparse = true;
    const QString out = ws.file(QStringLiteral("new.img"));
    ImageStatus status;
    ASSERT_TRUE(writeSuperImage(layout, local(out), status)) << status.message();

    SuperImage rewritten;
    ASSERT_TRUE(rewritten.open(local(out))) << rewritten.status().message();
    const dynpart::Metadata &m = rewritten.metadata(0);
    ASSERT_EQ(m.partitions.size(), 3u);
    // The new system keeps the original attribute value 1.
    EXPECT_EQ(m.partitions[0].attributes, 1u);
    // 70000 bytes rounded up to whole 4096-byte blocks: 18 * 4096 = 73728.
    EXPECT_EQ(m.partitionSize(m.partitions[0]), 73728u);
    QByteArray padded = newSystem;
    padded.resize(73728, '\0');
    EXPECT_TRUE(extract(rewritten, 0, "system", ws.file(QStringLiteral("s"))) == padded);
    EXPECT_TRUE(extract(rewritten, 0, "vendor", ws.file(QStringLiteral("v"))) == hand.contents(1));
    EXPECT_TRUE(extract(rewritten, 0, "product", ws.file(QStringLiteral("p"))) == hand.contents(2));
    // Vendor moved to the next 64 KiB boundary after the larger system.
    EXPECT_EQ(m.extents[m.partitions[1].firstExtent].targetData, 384u);

    // Over the group's maximum: nothing written, the old file kept.
    const QByteArray before = readFile(out);
    // 270000 bytes round up to 66 blocks = 270336, more than main's 262144.
    ASSERT_TRUE(writeFile(systemFile, patternBytes(270000, 5)));
    ImageStatus refused;
    EXPECT_FALSE(writeSuperImage(layout, local(out), refused));
    EXPECT_EQ(refused.message(), "partition system needs 270336 bytes, but group main has only 262144 bytes left of "
                                 "its maximum of 262144");
    // Over the device: the group has no maximum, the device is too small.
    layout.groups[1].maximumSize = 0;
    // 460000 bytes round up to 113 blocks = 462848, while the device has 524288 - 65536 = 458752
    // bytes after its first usable sector.
    ASSERT_TRUE(writeFile(systemFile, patternBytes(460000, 5)));
    ImageStatus full;
    EXPECT_FALSE(writeSuperImage(layout, local(out), full));
    EXPECT_EQ(full.message(), "partition system needs 462848 bytes, but super has only 458752 bytes left");
    // Neither refused write touched the file produced by the successful one.
    EXPECT_TRUE(readFile(out) == before);
}

// Through imagewright-cli: list, unpack the A/B image's slot, pack it again
// to the same bytes (sparse as asked), a changed partition, a damaged image
// and a layout file that points elsewhere.
TEST(SuperImage, CliListUnpackPack)
{
    TempWorkspace ws;
    ASSERT_TOOL(simg2img, "simg2img");
    const QString workdir = QStringLiteral("--workdir=") + ws.path();
    const HandSuper hand = abSuper();
    const QString original = ws.file(QStringLiteral("super.img"));
    ASSERT_TRUE(writeFile(original, hand.image()));
    // Every call prepends the workdir option and the "super" subcommand.
    auto cli = [&](const QStringList &args) {
        return runTool(QStringLiteral("imagewright-cli"), QStringList{workdir, QStringLiteral("super")} + args);
    };

    ProcessResult r = cli({QStringLiteral("list"), original});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The figures come from abSuper: 2 slots of 4096 bytes and a 4096-byte logical block.
    EXPECT_TRUE(r.output.contains("plain, 2 metadata slot(s) of 4096 bytes, logical block 4096 bytes"));
    EXPECT_TRUE(r.output.contains("slot 1: metadata version 10.2"));
    EXPECT_TRUE(r.output.contains("group main_a: maximum 262144 bytes"));
    // [128+80] is the extent's first sector and its length in sectors; 80 * 512 = 40960.
    EXPECT_TRUE(r.output.contains("partition system_a: group main_a, readonly,slot-suffixed, 40960 bytes [128+80]"))
        << r.output.toStdString();
    // The newline right after "0 bytes" makes sure an empty partition prints no extent bracket.
    EXPECT_TRUE(r.output.contains("partition vendor_b: group main_b, readonly,slot-suffixed, 0 bytes\n"));

    const QString dir = ws.file(QStringLiteral("unpacked"));
    r = cli({QStringLiteral("unpack"), original, dir});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(readFile(dir + QStringLiteral("/system_a.img")) == hand.contents(0));
    // contents(2) is vendor_a, the third entry in abSuper's partition list.
    EXPECT_TRUE(readFile(dir + QStringLiteral("/vendor_a.img")) == hand.contents(2));
    // Empty partitions get no image file, and the layout line at 386 has no image= for them.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/system_b.img")));
    const QByteArray layout = readFile(dir + QStringLiteral("/super.layout"));
    EXPECT_TRUE(layout.contains("metadata version=10.2 flags=0x0 slot-size=4096 slots=2 block-size=4096\n"));
    EXPECT_TRUE(layout.contains("device name=super size=524288 alignment=65536 alignment-offset=0 first-sector=128"));
    EXPECT_TRUE(layout.contains("partition name=system_a group=main_a attributes=0x3 image=system_a.img\n"));
    EXPECT_TRUE(layout.contains("partition name=system_b group=main_b attributes=0x3\n"));

    const QString packed = ws.file(QStringLiteral("packed.img"));
    r = cli({QStringLiteral("pack"), dir, packed});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // Packing the untouched folder must reproduce the original bytes exactly, both slots included.
    EXPECT_TRUE(readFile(packed) == hand.image());
    r = cli({QStringLiteral("pack"), QStringLiteral("--sparse"), dir, packed});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const QString back = ws.file(QStringLiteral("back.raw"));
    ASSERT_TRUE(runTool(QStringLiteral("simg2img"), {packed, back}).ok());
    EXPECT_TRUE(readFile(back) == hand.image());

    // A vendor too large for its group is refused, naming it.
    ASSERT_TRUE(writeFile(dir + QStringLiteral("/vendor_a.img"), patternBytes(240000, 3)));
    // 240000 bytes round up to 59 blocks = 241664, while main_a has 262144 - 40960 taken by
    // system_a = 221184 bytes left.
    r = cli({QStringLiteral("pack"), dir, packed});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("partition vendor_a needs 241664 bytes, but group main_a has only 221184 bytes left"))
        << r.output.toStdString();

    // Damaged input: no folder content is written.
    QByteArray damaged = hand.image();
    // 12288 + 4096 is slot 1's primary copy, so byte 300 lands in its tables, past the 256-byte
    // header.
    damaged[12288 + 4096 + 300] = char(damaged[12288 + 4096 + 300] ^ 0x40); // past the 256-byte header
    ASSERT_TRUE(writeFile(original, damaged));
    r = cli({QStringLiteral("unpack"), original, ws.file(QStringLiteral("other"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("slot 1 primary metadata: metadata tables: checksum mismatch"))
        << r.output.toStdString();
    // A refused unpack must not even create the target folder.
    EXPECT_FALSE(QFile::exists(ws.file(QStringLiteral("other"))));

    // Layout lines that would reach outside the folder or are malformed.
    const QList<QPair<QByteArray, QByteArray>> badLayouts = {
        {"partition name=system group=main image=../x.img", "the image of partition system must be system.img"},
        {"partition name=../x group=main", "name \"../x\" is not a valid name"},
        {"group name=main maximum=-5", "maximum missing or out of range"},
        {"volume name=x", "unknown record \"volume\""},
    };
    // Each bad line is appended to the otherwise valid layout from the unpack, so that line alone
    // must cause the refusal; the layout file is rewritten on each pass.
    for (const auto &[line, message] : badLayouts) {
        SCOPED_TRACE(line.toStdString());
        QByteArray text = layout;
        text.append(line + '\n');
        ASSERT_TRUE(writeFile(dir + QStringLiteral("/super.layout"), text));
        r = cli({QStringLiteral("pack"), dir, packed});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.output.contains(message)) << r.output.toStdString();
    }
}
