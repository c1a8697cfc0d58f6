// The upgrade package container: round trips, damage detection, truncation,
// list parsing, pack failures and an independent reader.

#include "outside/orvimagepack/crc32c.h"
#include "outside/orvimagepack/orvimagepack.h"
#include "outside/orvimagepack/package.h"

#include "core/process.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <random>

#include <fcntl.h>
#include <unistd.h>

using namespace orvpkg;

namespace {

// A seed always gives the same bytes, so a file's contents can be rebuilt from its seed. Each byte
// is the low eight bits of one Mersenne Twister output.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    std::mt19937 rng(seed);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(rng());
    return b;
}

struct PackageFile
{
    QString name, mainType, subType;
    qint64 size;
};

// A folder with files and an image list naming them (CR LF lines, two
// sections), as the first level of an unpacked package looks.
struct Level1
{
    QTemporaryDir dir;
    QByteArray list;
    QList<PackageFile> files;

    // An empty name gives the folder itself, used as the pack's input folder.
    QString path(const QString &name = QString()) const { return name.isEmpty() ? dir.path() : dir.filePath(name); }
    std::string listPath() const { return path("image.cfg").toStdString(); }

    void add(const QString &name, const QString &mainType, const QString &subType, qint64 size)
    {
        files.append({name, mainType, subType, size});
        // The seed is the count after appending times 7919: 7919 for the first file, 15838 for the
        // second. So files of equal size still get different contents.
        writeFile(path(name), randomBytes(size, quint32(files.size() * 7919)));
    }
    // Lines end in CR LF. extraTail is appended as it is, which lets a caller add a second
    // section. list keeps the exact bytes so tests can compare the unpacked image.cfg and the
    // reader's copy against them.
    void writeList(const QByteArray &extraTail = {})
    {
        list = "[LIST_NORMAL]\r\n";
        for (const PackageFile &f : files)
            list += QStringLiteral("file=\"%1\" main_type=\"%2\" sub_type=\"%3\"\r\n")
                        .arg(f.name, f.mainType, f.subType)
                        .toUtf8();
        list += extraTail;
        writeFile(path("image.cfg"), list);
    }
};

QByteArray sha(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

// Mode 2 is the default. message receives lastError whether the pack worked or not.
int packFolder(const Level1 &l1, const QString &output, std::string *message = nullptr, int mode = 2)
{
    COrvImagePack pack;
    const int rc = pack.OrvImg_pack(l1.listPath().c_str(), l1.path().toStdString().c_str(),
                                    output.toStdString().c_str(), mode);
    if (message)
        *message = pack.lastError();
    return rc;
}

// open parses the package held in memory, and verifyData runs only after open succeeds. The first
// code other than PKG_OK is returned, or 0 when both pass.
int checkBytes(const QByteArray &bytes)
{
    MemorySource source(bytes.constData(), size_t(bytes.size()));
    PackageReader reader;
    int rc = reader.open(source);
    if (rc == PKG_OK)
        rc = reader.verifyData();
    return rc;
}

// Three entries with a zero-size one between, two sections: every structure
// and every kind of padding in a few KiB.
void makeSmall(Level1 &l1)
{
    // The zero-size entry sits between two others, and the 3-byte b.bin leaves its data unaligned
    // at the end. The LIST_VERIFY section names a.PARTITION a second time.
    l1.add("a.PARTITION", "PARTITION", "a", 5000);
    l1.add("empty.USB", "USB", "empty", 0);
    l1.add("b.bin", "bin", "b", 3);
    l1.writeList("[LIST_VERIFY]\r\nfile=\"a.PARTITION\" main_type=\"VERIFY\" sub_type=\"a\"\r\n");
}

} // namespace

TEST(Crc32c, KnownValuesAndBothImplementationsAgree)
{
    // "123456789" is the usual check input for CRC-32C. An empty input leaves the start value 0
    // unchanged.
    EXPECT_EQ(crc32c(0, "123456789", 9), 0xE3069283u);
    EXPECT_EQ(crc32c(0, "", 0), 0u);
    // 32 zero bytes and 32 0xFF bytes (RFC 3720, B.4).
    EXPECT_EQ(crc32c(0, QByteArray(32, '\0').constData(), 32), 0x8A9136AAu);
    EXPECT_EQ(crc32c(0, QByteArray(32, '\xff').constData(), 32), 0x62A8AB43u);

    // Lengths around the interleaved block sizes, at every alignment, and
    // computed in pieces.
    const QByteArray data = randomBytes(3 * 8192 * 2 + 777, 42);
    // Each length is tried from the eight starting offsets 0 to 7, so unaligned heads are covered.
    // data.size() − 8 is the longest length that still fits from offset 7.
    for (size_t len : {size_t(0), size_t(1), size_t(7), size_t(255), size_t(768), size_t(769), size_t(3 * 8192),
                       size_t(3 * 8192 + 13), size_t(1024), size_t(1279), size_t(256 * 9 + 3), size_t(data.size() - 8)}) {
        for (size_t start = 0; start < 8; ++start) {
            const char *p = data.constData() + start;
            // The portable version is the reference that the faster crc32c must match.
            const uint32_t whole = crc32cPortable(0, p, len);
            ASSERT_EQ(crc32c(0, p, len), whole) << len << " at " << start;
            const size_t cut = len / 3;
            // Passing the first part's checksum as the start of the second must give the whole
            // checksum. For len 769, cut is 256 and the second part is 513 bytes.
            ASSERT_EQ(crc32c(crc32c(0, p, cut), p + cut, len - cut), whole);
            // Checksummed apart and joined: also from a chained start.
            ASSERT_EQ(crc32cCombine(crc32c(0, p, cut), crc32c(0, p + cut, len - cut), len - cut), whole);
            // A non-zero start value given to the first part must also carry through the
            // combination.
            ASSERT_EQ(crc32cCombine(crc32c(0x12345678u, p, cut), crc32c(0, p + cut, len - cut), len - cut),
                      crc32cPortable(0x12345678u, p, len));
        }
    }
}

TEST(Package, StreamingKeepsOrderAndReportsFailures)
{
    // Several pieces with a partial last one, through a buffer (memory to
    // memory) and copied in the kernel (file to file; large enough for the
    // pipe copy and the read-back thread).
    const QByteArray data = randomBytes(9 * qint64(kStreamBufferSize) + 12345, 9);
    MemorySource memory(data.constData(), size_t(data.size()));
    StreamBuffers buffers;
    std::string why;

    // Collect stores what it is given. When failAfter is set, it refuses any write that would take
    // the total past that many bytes.
    struct Collect : ByteSink
    {
        QByteArray bytes;
        qsizetype failAfter = -1;
        bool write(const void *p, size_t n) override
        {
            if (failAfter >= 0 && bytes.size() + qsizetype(n) > failAfter)
                return false;
            bytes.append(static_cast<const char *>(p), qsizetype(n));
            return true;
        }
    };
    // Start 777 makes the range begin unaligned inside the source.
    for (const uint64_t start : {uint64_t(0), uint64_t(777)}) {
        const uint32_t want = crc32c(0, data.constData() + start, size_t(data.size()) - start);
        uint32_t crc = 0;
        // A null sink means only the checksum is computed.
        ASSERT_TRUE(streamRange(memory, start, uint64_t(data.size()) - start, nullptr, crc, buffers, why));
        EXPECT_EQ(crc, want);
        Collect all;
        crc = 0;
        ASSERT_TRUE(streamRange(memory, start, uint64_t(data.size()) - start, &all, crc, buffers, why));
        EXPECT_EQ(all.bytes, data.mid(qsizetype(start)));
        EXPECT_EQ(crc, want);
    }
    Collect failing;
    // 2 << 20 is 2 MiB. The write that would cross it fails, and the error must name the write.
    failing.failAfter = 2 << 20;
    uint32_t crc = 0;
    EXPECT_FALSE(streamRange(memory, 0, uint64_t(data.size()), &failing, crc, buffers, why));
    EXPECT_NE(why.find("cannot write"), std::string::npos);
    // This source is one byte short of the requested range, so the last read comes up short and
    // the error names the read.
    MemorySource shorter(data.constData(), size_t(data.size()) - 1);
    EXPECT_FALSE(streamRange(shorter, 0, uint64_t(data.size()), nullptr, crc, buffers, why));
    EXPECT_NE(why.find("cannot read"), std::string::npos) << why;

    QTemporaryDir dir;
    writeFile(dir.filePath("in"), data);
    FileSource file;
    ASSERT_TRUE(file.open(dir.filePath("in").toStdString(), why));
    {
        AtomicOutput out;
        OutputSink sink(out);
        ASSERT_TRUE(out.open(dir.filePath("out").toStdString(), why));
        // "head" is written first, so the range must land after it. The position becomes 4 + (size
        // − 100) = size − 96.
        ASSERT_TRUE(out.write("head", 4));
        crc = 0;
        ASSERT_TRUE(streamRange(file, 100, uint64_t(data.size()) - 100, &sink, crc, buffers, why)) << why;
        EXPECT_EQ(crc, crc32c(0, data.constData() + 100, size_t(data.size()) - 100));
        EXPECT_EQ(out.position(), uint64_t(data.size()) - 96);
        ASSERT_TRUE(out.commit(why));
        EXPECT_EQ(readFile(dir.filePath("out")), "head" + data.mid(100));
    }
    // A destination the kernel will not copy into (opened for appending):
    // the bytes go through the buffer instead, and arrive whole.
    {
        // AppendSink hands out its descriptor and keeps its position by hand. write adds n only
        // when the whole write succeeded, and advanced adds what was moved without write.
        struct AppendSink : ByteSink
        {
            int fd = -1;
            uint64_t at = 0;
            bool write(const void *p, size_t n) override
            {
                const bool ok = ::write(fd, p, n) == ssize_t(n);
                at += ok ? n : 0;
                return ok;
            }
            int descriptor() const override { return fd; }
            uint64_t position() const override { return at; }
            void advanced(uint64_t n) override { at += n; }
        } appending;
        appending.fd = ::open(QFile::encodeName(dir.filePath("appended")).constData(),
                              O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(appending.fd, 0);
        crc = 0;
        EXPECT_TRUE(streamRange(file, 0, uint64_t(data.size()), &appending, crc, buffers, why)) << why;
        ::close(appending.fd);
        EXPECT_EQ(crc, crc32c(0, data.constData(), size_t(data.size())));
        EXPECT_EQ(readFile(dir.filePath("appended")), data);
    }
    // A file shorter than the range (as one shrinking under the reader).
    AtomicOutput out;
    OutputSink sink(out);
    ASSERT_TRUE(out.open(dir.filePath("out2").toStdString(), why));
    // The range asks for one byte more than the file holds.
    EXPECT_FALSE(streamRange(file, 0, uint64_t(data.size()) + 1, &sink, crc, buffers, why));
    EXPECT_NE(why.find("cannot read"), std::string::npos) << why;
}

// A large range through the buffer into a file (or only checksummed) is
// taken in two halves, the second on a thread of its own: the bytes arrive
// whole after what was already written, the checksum continues a chained
// one, the observer hears of every byte, and a short source, a cancel and a
// failed write stop it.
TEST(Package, LargeRangesThroughTheBufferArriveWhole)
{
    // 17 whole buffers plus 4099 bytes, so the last piece is partial.
    const QByteArray data = randomBytes(17 * qint64(kStreamBufferSize) + 4099, 17);
    QTemporaryDir dir;
    writeFile(dir.filePath("in"), data);
    FileSource file;
    std::string why;
    ASSERT_TRUE(file.open(dir.filePath("in").toStdString(), why));
    StreamBuffers buffers;
    // Start 4099 puts the range 3 bytes past a 4096 boundary.
    for (const uint64_t start : {uint64_t(0), uint64_t(4096 + 3)}) {
        const uint64_t length = uint64_t(data.size()) - start;
        AtomicOutput out;
        // ThroughBuffer makes the sink take the buffered path even though it writes to a file.
        OutputSink sink(out, OutputSink::Copy::ThroughBuffer);
        ASSERT_TRUE(out.open(dir.filePath("out").toStdString(), why));
        ASSERT_TRUE(out.write("head", 4));
        uint64_t reported = 0;
        // The observer adds up each amount reported. Returning true lets the streaming go on.
        const StreamObserver observer = [&](uint64_t moved) {
            reported += moved;
            return true;
        };
        // A non-zero start shows that the result continues the given checksum rather than starting
        // again from 0.
        uint32_t crc = 0x0BADF00Du;
        ASSERT_TRUE(streamRange(file, start, length, &sink, crc, buffers, why, &observer)) << why;
        EXPECT_EQ(crc, crc32c(0x0BADF00Du, data.constData() + start, size_t(length)));
        EXPECT_EQ(reported, length);
        // The position counts "head" plus the range, so "tail" written next lands right after the
        // streamed bytes.
        EXPECT_EQ(out.position(), 4 + length);
        ASSERT_TRUE(out.write("tail", 4));
        ASSERT_TRUE(out.commit(why));
        EXPECT_TRUE(readFile(dir.filePath("out")) == "head" + data.mid(qsizetype(start)) + "tail");
        // Only the checksum.
        crc = 0;
        ASSERT_TRUE(streamRange(file, start, length, nullptr, crc, buffers, why)) << why;
        EXPECT_EQ(crc, crc32c(0, data.constData() + start, size_t(length)));
    }
    struct Case
    {
        const char *name;
        uint64_t length;
        uint64_t cancelAfter;
        const char *error;
    };
    // In the cancel case, the observer returns false once three buffers' worth has been reported.
    // The error must then contain "cancelled".
    const Case failures[] = {
        {"source ends early", uint64_t(data.size()) + 1, UINT64_MAX, "cannot read"},
        {"cancelled", uint64_t(data.size()), 3 * kStreamBufferSize, "cancelled"},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.name);
        AtomicOutput out;
        OutputSink sink(out, OutputSink::Copy::ThroughBuffer);
        ASSERT_TRUE(out.open(dir.filePath("failed").toStdString(), why));
        uint64_t reported = 0;
        const StreamObserver observer = [&](uint64_t moved) {
            reported += moved;
            return reported < c.cancelAfter;
        };
        uint32_t crc = 0;
        why.clear();
        EXPECT_FALSE(streamRange(file, 0, c.length, &sink, crc, buffers, why, &observer));
        EXPECT_NE(why.find(c.error), std::string::npos) << why;
    }
    // A sink that refuses its writes: the first half's or the second's.
    struct Refusing : ByteSink
    {
        uint64_t at = 0;
        bool refuseWrite = false;
        bool refuseWriteAt = false;
        bool write(const void *, size_t n) override
        {
            at += n;
            return !refuseWrite;
        }
        uint64_t position() const override { return at; }
        void advanced(uint64_t n) override { at += n; }
        bool positioned() const override { return true; }
        bool writeAt(uint64_t, const void *, size_t) override { return !refuseWriteAt; }
    };
    for (const bool inTail : {false, true}) {
        Refusing refusing;
        (inTail ? refusing.refuseWriteAt : refusing.refuseWrite) = true;
        uint32_t crc = 0;
        why.clear();
        EXPECT_FALSE(streamRange(file, 0, uint64_t(data.size()), &refusing, crc, buffers, why)) << inTail;
        EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    }
}

TEST(Package, RoundTripOfADozenFiles)
{
    Level1 l1;
    // The sizes cover 0, 1 and 2, the values around 4096, and several MiB; (3 << 20) + 17 is
    // 3145745 bytes. There are two empty entries.
    const qint64 sizes[] = {0, 1, 2, 4095, 4096, 4097, 65536, 1 << 20, (3 << 20) + 17, (13 << 20) + 5, 0, 7};
    for (int i = 0; i < 12; ++i)
        l1.add(QStringLiteral("part%1.PARTITION").arg(i), "PARTITION", QStringLiteral("part%1").arg(i), sizes[i]);
    // A blank line comes before LIST_VERIFY, which names part3 a second time.
    l1.writeList("\r\n[LIST_VERIFY]\r\nfile=\"part3.PARTITION\" main_type=\"VERIFY\" sub_type=\"part3\"\r\n");

    QTemporaryDir out;
    const QString pkg = out.filePath("new.img");
    std::string why;
    ASSERT_EQ(packFolder(l1, pkg, &why), 0) << why;

    COrvImagePack lib;
    EXPECT_EQ(lib.OrvImg_check(pkg.toStdString().c_str()), 0) << lib.lastError();
    void *handle = lib.OrvImg_open(pkg.toStdString().c_str());
    ASSERT_NE(handle, nullptr) << lib.lastError();
    EXPECT_EQ(lib.OrvImg_close(handle), 0);
    // Closing the same handle a second time returns a negative code.
    EXPECT_LT(lib.OrvImg_close(handle), 0) << "a handle closes once";

    // The table lists the files in list order with their types and sizes;
    // the list naming part3 twice stores it once.
    FileSource source;
    ASSERT_TRUE(source.open(pkg.toStdString(), why));
    PackageReader reader;
    ASSERT_EQ(reader.open(source), 0) << reader.error();
    ASSERT_EQ(reader.entries().size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const PackageEntry &e = reader.entries()[size_t(i)];
        EXPECT_EQ(QString::fromStdString(e.name), l1.files[i].name);
        EXPECT_EQ(QString::fromStdString(e.mainType), l1.files[i].mainType);
        EXPECT_EQ(QString::fromStdString(e.subType), l1.files[i].subType);
        EXPECT_EQ(qint64(e.size), sizes[i]);
        // Each entry's data starts on a 4096-byte boundary, including the empty ones.
        EXPECT_EQ(e.offset % 4096, 0u);
    }
    // imageList returns the list bytes unchanged, CR LF and the blank line included.
    EXPECT_EQ(QByteArray::fromStdString(reader.imageList()), l1.list);

    const QString unpacked = out.filePath("level1/");
    ASSERT_EQ(lib.OrvImg_unpack(pkg.toStdString().c_str(), unpacked.toStdString().c_str()), 0) << lib.lastError();
    for (const PackageFile &f : l1.files)
        EXPECT_EQ(readFile(unpacked + f.name), readFile(l1.path(f.name))) << f.name.toStdString();
    EXPECT_EQ(readFile(unpacked + "image.cfg"), l1.list);
    // The 12 files plus image.cfg make 13 entries, so no temporary file was left behind.
    EXPECT_EQ(QDir(unpacked).entryList(QDir::Files | QDir::Hidden).size(), 13) << "no temporary files left";
}

TEST(Package, HeaderOfTheDocumentedExample)
{
    // The worked example of docs/formats/package.md, computed by hand there.
    Level1 l1;
    writeFile(l1.path("a.bin"), "hello");
    QByteArray list = "[LIST_NORMAL]\r\nfile=\"a.bin\" main_type=\"bin\" sub_type=\"a\"\r\n";
    // Spaces pad the list to 62 bytes, and CR LF ends it at exactly 64.
    list += QByteArray(64 - list.size() - 2, ' ') + "\r\n";
    ASSERT_EQ(list.size(), 64);
    writeFile(l1.path("image.cfg"), list);
    const QString pkg = l1.path("x.img");
    ASSERT_EQ(packFolder(l1, pkg), 0);
    const QByteArray bytes = readFile(pkg);
    // The header takes 128 bytes. The one entry takes 48 fixed bytes plus "a.bin", "bin" and "a",
    // 48 + 9 = 57 = table_size. The list starts at 128 + 57 = 185 and ends at 249. Data starts at
    // the next 4096 boundary, so the total is 4096 + 5 = 4101.
    ASSERT_EQ(bytes.size(), 4101);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    EXPECT_EQ(bytes.left(8), QByteArray("IWPK\r\n\x1a\n"));
    EXPECT_EQ(getLe32(p + 16), 1u);        // entry_count
    EXPECT_EQ(getLe64(p + 40), 57u);       // table_size
    EXPECT_EQ(getLe64(p + 48), 185u);      // list_offset
    EXPECT_EQ(getLe64(p + 56), 64u);       // list_size
    EXPECT_EQ(getLe64(p + 64), 4096u);     // data_offset
    EXPECT_EQ(getLe64(p + 72), 4101u);     // total_size
    EXPECT_EQ(bytes.mid(128 + 48, 9), QByteArray("a.binbina"));
    EXPECT_EQ(bytes.mid(185, 64), list);
    EXPECT_EQ(bytes.mid(4096), QByteArray("hello"));
    // The entry's checksum, at offset 16 within it, covers only the five data bytes.
    EXPECT_EQ(getLe32(p + 128 + 16), crc32c(0, "hello", 5));
}

TEST(Package, EverySingleByteChangeIsDetected)
{
    Level1 l1;
    makeSmall(l1);
    const QString pkg = l1.path("p.img");
    ASSERT_EQ(packFolder(l1, pkg), 0);
    const QByteArray good = readFile(pkg);
    ASSERT_EQ(checkBytes(good), 0);

    // Header, table, list, every padding byte and every data byte.
    QByteArray bad = good;
    // Bit 0 and then bit 7 of each byte are flipped. The byte is restored before moving on, so
    // each case holds exactly one change.
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (const unsigned char mask : {0x01, 0x80}) {
            bad[i] = char(good[i] ^ mask);
            ASSERT_LT(checkBytes(bad), 0) << "byte " << i << " mask " << int(mask);
        }
        bad[i] = good[i];
    }

    // And through the library, for a byte of each region of the file.
    COrvImagePack lib;
    const qsizetype dataStart = 4096;
    // One byte from each region of the file is changed, plus the last byte before the data at
    // 4095, a byte inside the data and the final byte.
    for (qsizetype at : {qsizetype(3), qsizetype(100), qsizetype(130), qsizetype(200), qsizetype(600),
                         dataStart - 1, dataStart + 10, good.size() - 1}) {
        bad = good;
        bad[at] = char(bad[at] ^ 0x20);
        writeFile(pkg, bad);
        EXPECT_LT(lib.OrvImg_check(pkg.toStdString().c_str()), 0) << "byte " << at;
    }
}

TEST(Package, TruncatedOrExtendedPackagesAreRefused)
{
    Level1 l1;
    makeSmall(l1);
    const QString pkg = l1.path("p.img");
    ASSERT_EQ(packFolder(l1, pkg), 0);
    const QByteArray good = readFile(pkg);
    // Every prefix, from empty up to one byte short, is refused.
    for (qsizetype len = 0; len < good.size(); ++len)
        ASSERT_LT(checkBytes(good.left(len)), 0) << len;
    // A single extra byte gives PKG_E_SIZE, because the file is then longer than the total size
    // stated in its header.
    EXPECT_EQ(checkBytes(good + QByteArray(1, '\0')), PKG_E_SIZE);

    COrvImagePack lib;
    for (qsizetype len : {qsizetype(0), qsizetype(7), qsizetype(64), qsizetype(4096), good.size() - 1}) {
        writeFile(pkg, good.left(len));
        EXPECT_EQ(lib.OrvImg_open(pkg.toStdString().c_str()), nullptr) << len;
        EXPECT_LT(lib.OrvImg_check(pkg.toStdString().c_str()), 0) << len;
        const QString out = l1.path(QStringLiteral("out%1").arg(len));
        EXPECT_LT(lib.OrvImg_unpack(pkg.toStdString().c_str(), out.toStdString().c_str()), 0);
        // A refused unpack leaves no image.cfg in the output folder.
        EXPECT_FALSE(QFile::exists(out + "/image.cfg"));
    }
    // A file that does not exist gives a null handle and sets an error message.
    EXPECT_EQ(lib.OrvImg_open(l1.path("nothing.img").toStdString().c_str()), nullptr);
    EXPECT_FALSE(lib.lastError().empty());
}

TEST(Package, ImageListIsReadTolerantly)
{
    struct Case
    {
        const char *text;
        std::vector<std::array<const char *, 3>> want;
    };
    // Accepted forms: bare LF line ends; a BOM, blank lines, and tabs or spaces around = and
    // between attributes; attributes in any order; # and ; comment lines; any section name; an
    // unknown attribute is ignored and missing types read as empty. Empty text yields no entries.
    const Case good[] = {
        {"[LIST_NORMAL]\nfile=\"a\" main_type=\"m\" sub_type=\"s\"\n", {{"a", "m", "s"}}},
        {"\xEF\xBB\xBF[LIST_NORMAL]\r\n\r\n  \tfile = \"a\"\tmain_type=\"m\"   sub_type=\"s\"  \r\n\r\n",
         {{"a", "m", "s"}}},
        {"[LIST_NORMAL]\r\nsub_type=\"s\" file=\"a.b\" main_type=\"m\"", {{"a.b", "m", "s"}}},
        {"# comment\n; other\n[A]\nfile=\"x\"\n[B]\nfile=\"y\" extra=\"1\" main_type=\"\"\n",
         {{"x", "", ""}, {"y", "", ""}}},
        {"", {}},
        {"\r\n\r\n", {}},
    };
    for (const Case &c : good) {
        std::vector<ListEntry> got;
        std::string error;
        ASSERT_TRUE(parseImageList(c.text, got, error)) << c.text << ": " << error;
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.want[i][0]);
            EXPECT_EQ(got[i].mainType, c.want[i][1]);
            EXPECT_EQ(got[i].subType, c.want[i][2]);
        }
    }

    // Each of these is refused, and the error must contain "line " so the failing line can be
    // found. The file names with a slash, a backslash, "..", or nothing at all are refused like
    // the path above.
    const char *bad[] = {
        "[LIST_NORMAL\nfile=\"a\"\n",                 // unclosed header
        "file=\"a\" main_type=\"m\n",                   // unclosed value
        "file=a\n",                                     // value without quotes
        "main_type=\"m\" sub_type=\"s\"\n",             // no file
        "file=\"a\" file=\"b\"\n",                      // file twice
        "file=\"../etc/passwd\"\n",                     // a path
        "file=\"a/b\"\n", "file=\"..\"\n", "file=\"\"\n", "file=\"a\\\\b\"\n",
        "just some words\n",
    };
    for (const char *text : bad) {
        std::vector<ListEntry> got;
        std::string error;
        EXPECT_FALSE(parseImageList(text, got, error)) << text;
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
}

TEST(Package, PackFailuresNameTheFileAndKeepTheOldOutput)
{
    Level1 l1;
    makeSmall(l1);
    const QString pkg = l1.path("p.img");
    writeFile(pkg, "the previous package");
    // b.bin stays in the list but is gone from the folder.
    QFile::remove(l1.path("b.bin"));

    std::string why;
    // The error names the missing file, and the previous package is kept.
    EXPECT_EQ(packFolder(l1, pkg, &why), PKG_E_MISSING);
    EXPECT_NE(why.find("b.bin"), std::string::npos) << why;
    EXPECT_EQ(readFile(pkg), QByteArray("the previous package"));

    // A listed folder is no file; a bad list line is reported with its number.
    QDir(l1.path()).mkdir("b.bin");
    // A folder named b.bin also counts as missing, since a listed name must be a file.
    EXPECT_EQ(packFolder(l1, pkg, &why), PKG_E_MISSING);
    writeFile(l1.path("image.cfg"), "[LIST_NORMAL]\r\nfile=\"x\"\r\nfile=\"../x\"\r\n");
    EXPECT_EQ(packFolder(l1, pkg, &why), PKG_E_LIST_SYNTAX);
    EXPECT_NE(why.find("line 3"), std::string::npos) << why;
    // Mode 5 is rejected as a bad argument, while modes 0 and 2 are accepted elsewhere.
    EXPECT_EQ(packFolder(l1, pkg, &why, 5), PKG_E_ARGUMENT);
    EXPECT_EQ(readFile(pkg), QByteArray("the previous package"));
    // None of the failed packs leaves a ".iwtmp-" file behind.
    EXPECT_EQ(QDir(l1.path()).entryList({".iwtmp-*"}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST(Package, NamesDifferingInCaseMatchInMode2Only)
{
    Level1 l1;
    writeFile(l1.path("DDR.usb"), "ddr");
    writeFile(l1.path("image.cfg"), "[LIST_NORMAL]\r\nfile=\"DDR.USB\" main_type=\"USB\" sub_type=\"DDR\"\r\n");
    const QString pkg = l1.path("p.img");
    // Mode 0 matches names exactly, so DDR.USB does not find DDR.usb. Mode 2 ignores case.
    EXPECT_EQ(packFolder(l1, pkg, nullptr, 0), PKG_E_MISSING);
    ASSERT_EQ(packFolder(l1, pkg, nullptr, 2), 0);
    COrvImagePack lib;
    const QString out = l1.path("out");
    ASSERT_EQ(lib.OrvImg_unpack(pkg.toStdString().c_str(), out.toStdString().c_str()), 0);
    EXPECT_EQ(readFile(out + "/DDR.USB"), QByteArray("ddr")) << "stored under the listed name";

    // Two candidates are ambiguous.
    writeFile(l1.path("ddr.Usb"), "other");
    // Now DDR.usb and ddr.Usb both match DDR.USB, and mode 2 refuses to choose between them.
    EXPECT_EQ(packFolder(l1, pkg, nullptr, 2), PKG_E_MISSING);
}

TEST(Package, UnpackReplacesLinksInsteadOfWritingThroughThem)
{
    Level1 l1;
    makeSmall(l1);
    const QString pkg = l1.path("p.img");
    ASSERT_EQ(packFolder(l1, pkg), 0);
    QTemporaryDir out, elsewhere;
    writeFile(elsewhere.filePath("victim"), "keep me");
    // b.bin in the output folder is a link to a file in another folder.
    ASSERT_TRUE(QFile::link(elsewhere.filePath("victim"), out.filePath("b.bin")));
    COrvImagePack lib;
    ASSERT_EQ(lib.OrvImg_unpack(pkg.toStdString().c_str(), out.path().toStdString().c_str()), 0);
    EXPECT_EQ(readFile(elsewhere.filePath("victim")), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(out.filePath("b.bin")).isSymLink());
    // The unpacked b.bin is a regular file holding the package's bytes.
    EXPECT_EQ(readFile(out.filePath("b.bin")), readFile(l1.path("b.bin")));
}

TEST(Package, IndependentReaderAgreesWithTheWriter)
{
    ASSERT_TOOL(python, "python3");
    Level1 l1;
    l1.add("boot.PARTITION", "PARTITION", "boot", 70000);
    l1.add("DDR.USB", "USB", "DDR", 1);
    l1.add("keys.conf", "conf", "keys", 0);
    l1.add("logo.PARTITION", "PARTITION", "logo", 4096);
    // Two spaces between attributes check that the writer stores the list as written.
    l1.writeList("[LIST_VERIFY]\r\nfile=\"boot.PARTITION\"  main_type=\"VERIFY\"  sub_type=\"boot\"\r\n");
    QTemporaryDir out;
    const QString pkg = out.filePath("p.img");
    ASSERT_EQ(packFolder(l1, pkg), 0);

    const QString script = sourceDir() + "/tests/outside/read_package.py";
    // The script takes the package and an output folder, unpacks there, and prints JSON describing
    // what it read.
    const ProcessResult r = runProcess(python, {script, pkg, out.filePath("x")});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.output).object();
    EXPECT_EQ(doc["version"].toArray().at(0).toInt(), 1);
    EXPECT_EQ(doc["list_sha256"].toString().toLatin1(), sha(l1.list));
    const QJsonArray entries = doc["entries"].toArray();
    ASSERT_EQ(entries.size(), l1.files.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject e = entries.at(i).toObject();
        const PackageFile &f = l1.files[i];
        EXPECT_EQ(e["name"].toString(), f.name);
        EXPECT_EQ(e["main_type"].toString(), f.mainType);
        EXPECT_EQ(e["sub_type"].toString(), f.subType);
        EXPECT_EQ(e["size"].toInteger(), f.size);
        EXPECT_EQ(e["sha256"].toString().toLatin1(), sha(readFile(l1.path(f.name))));
        EXPECT_EQ(readFile(out.filePath("x/" + f.name)), readFile(l1.path(f.name)));
    }
    EXPECT_EQ(readFile(out.filePath("x/image.cfg")), l1.list);

    // The independent reader refuses a damaged package too.
    QByteArray bytes = readFile(pkg);
    // One bit is flipped past offset 4096, inside the stored data. The script must then exit with
    // code 1.
    bytes[4096 + 5] = char(bytes[4096 + 5] ^ 1);
    writeFile(pkg, bytes);
    EXPECT_EQ(runProcess(python, {script, pkg}).exitCode, 1);
}
