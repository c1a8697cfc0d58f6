// Sparse image to raw image: real images from img2simg, hand-made images
// with every chunk type, and damaged input.

#include "extimage_fixtures.h"
#include "testsupport.h"

#include "imageformats/sparseformat.h"
#include "imageformats/sparseimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <sys/stat.h>
#include <zlib.h>

namespace {

// The converter takes paths as std::string.
std::string local(const QString &path) { return path.toStdString(); }

// Byte i is seed + 7i + i/512, modulo 256, so neighbouring blocks differ and a block written in
// the wrong place shows up.
QByteArray pattern(int size, char seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i * 7 + (i >> 9));
    return b;
}

// Bytes the file really occupies on disk.
qint64 allocatedBytes(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// The converter reports on standard output, so that text is captured and handed back for messages.
bool convertFile(const QString &in, const QString &out, std::string *message = nullptr)
{
    CapturedStream output(CapturedStream::Stdout);
    SparseImageConverter converter(local(in), local(out));
    const bool ok = converter.convert();
    const std::string printed = output.take();
    if (message)
        *message = printed;
    return ok;
}

} // namespace

TEST(SparseConverter, Img2simgImagesConvertToTheSameBytes)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeSampleTree(tree);
    for (int blockSize : {1024, 4096}) {
        SCOPED_TRACE(blockSize);
        const QString raw = ws.file(QStringLiteral("fs.raw"));
        Mke2fsOptions o;
        o.blockSize = blockSize;
        // An empty string from makeExtImage means the image was made.
        ASSERT_EQ(makeExtImage(raw, tree, o), QString());
        const QString simg = ws.file(QStringLiteral("fs.simg"));
        ASSERT_TRUE(runTool(QStringLiteral("img2simg"), {raw, simg}).ok());

        const QString out = ws.file(QStringLiteral("out.raw"));
        std::string printed;
        ASSERT_TRUE(convertFile(simg, out, &printed)) << printed;
        EXPECT_EQ(readFile(out), readFile(raw));
        // On success the converter prints the length of the sparse input in bytes.
        EXPECT_NE(printed.find("convert complete length:" + std::to_string(QFileInfo(simg).size())), std::string::npos)
            << printed;
        // Don't-care runs are holes: the output costs no more disk than the
        // image mke2fs wrote (itself sparse), nor than the data chunks hold
        // (with host blocks of 4 KiB, small image blocks round up).
        EXPECT_LE(allocatedBytes(out), allocatedBytes(raw));
        if (blockSize == 4096) {
            EXPECT_LE(allocatedBytes(out), QFileInfo(simg).size());
        }
    }
}

TEST(SparseConverter, EveryChunkTypeAgainstSimg2img)
{
    TempWorkspace ws;
    for (std::uint32_t blockSize : {1024u, 4096u}) {
        SCOPED_TRACE(blockSize);
        SparseBuilder b;
        b.blockSize = blockSize;
        QByteArray expected;
        // Two full blocks of raw data.
        const QByteArray data = pattern(int(blockSize) * 2, 3);
        b.raw(data);
        expected += data;
        // A fill repeats its 32-bit value in little-endian order, blockSize / 4 times per block.
        b.fill(3, 0xDEADBEEF);
        for (std::uint32_t i = 0; i < 3 * blockSize / 4; ++i)
            expected += le32(0xDEADBEEF);
        b.dontCare(2);
        expected += QByteArray(int(blockSize) * 2, '\0');
        // The CRC chunk covers every output byte from the start of the image, don't-care blocks
        // counted as zeros.
        b.crc(std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(expected.constData()), uInt(expected.size()))));
        b.fill(4, 0); // a zero fill: a hole
        expected += QByteArray(int(blockSize) * 4, '\0');
        const QByteArray tail = pattern(int(blockSize), 9);
        b.raw(tail);
        expected += tail;
        // This second CRC again runs from the start of the output, not from the previous CRC
        // chunk.
        b.crc(std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(expected.constData()), uInt(expected.size()))));
        b.dontCare(5); // the final length comes from trailing don't-care blocks
        expected += QByteArray(int(blockSize) * 5, '\0');

        const QString simg = ws.file(QStringLiteral("hand.simg"));
        ASSERT_TRUE(writeFile(simg, b.image()));
        const QString out = ws.file(QStringLiteral("hand.raw"));
        std::string printed;
        ASSERT_TRUE(convertFile(simg, out, &printed)) << printed;
        EXPECT_EQ(readFile(out), expected);

        const QString peer = ws.file(QStringLiteral("peer.raw"));
        // simg2img gives a second, independent result for the same image.
        ASSERT_TRUE(runTool(QStringLiteral("simg2img"), {simg, peer}).ok());
        EXPECT_EQ(readFile(out), readFile(peer));
    }
}

TEST(SparseConverter, LongerHeadersAreSkipped)
{
    TempWorkspace ws;
    SparseBuilder b;
    // 4 bytes beyond the 28-byte standard file header, and below 4 beyond the 12-byte chunk
    // header, all of which must be skipped.
    b.fileHeaderSize = 32;
    b.chunkHeaderSize = 16;
    const QByteArray data = pattern(4096, 1);
    b.raw(data);
    b.fill(1, 0x01020304);
    const QString simg = ws.file(QStringLiteral("long.simg"));
    ASSERT_TRUE(writeFile(simg, b.image()));
    ASSERT_TRUE(convertFile(simg, ws.file(QStringLiteral("long.raw"))));
    QByteArray expected = data;
    // 1024 words of 4 bytes make the one 4096-byte block of the fill.
    for (int i = 0; i < 1024; ++i)
        expected += le32(0x01020304);
    EXPECT_EQ(readFile(ws.file(QStringLiteral("long.raw"))), expected);
}

TEST(SparseConverter, OutputsBeyondFourGiBAreHoles)
{
    TempWorkspace ws;
    SparseBuilder b;
    b.raw(pattern(4096, 2));
    // 1 << 20 blocks of 4096 bytes, that is 2^32 bytes.
    b.dontCare(1u << 20); // 4 GiB of nothing
    const QByteArray last = pattern(4096, 5);
    b.raw(last);
    const QString simg = ws.file(QStringLiteral("big.simg"));
    ASSERT_TRUE(writeFile(simg, b.image()));
    const QString out = ws.file(QStringLiteral("big.raw"));
    ASSERT_TRUE(convertFile(simg, out));
    // The 4 GiB hole plus the two raw blocks.
    EXPECT_EQ(QFileInfo(out).size(), (qint64(1) << 32) + 8192);
    EXPECT_LT(allocatedBytes(out), 1 << 20);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last raw block sits just after the hole.
    ASSERT_TRUE(f.seek((qint64(1) << 32) + 4096));
    EXPECT_EQ(f.read(4096), last);
}

TEST(SparseConverter, DamagedInputIsRefusedAndLeavesNoOutput)
{
    TempWorkspace ws;
    const QByteArray block = pattern(4096, 4);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    };
    std::vector<Case> cases;
    {
        SparseBuilder b;
        b.raw(block);
        // image() takes the magic to write, and then the major version.
        cases.push_back({"bad magic", b.image(0x12345678), "bad magic"});
        cases.push_back({"version 2", b.image(0xED26FF3Au, 2), "version"});
        // File header, chunk header and only 100 of the 4096 data bytes.
        cases.push_back({"cut after the header", b.image().left(28 + 12 + 100), "cut short"});
        // Fewer bytes than the 28-byte file header.
        cases.push_back({"shorter than a header", b.image().left(20), "shorter than a sparse header"});
    }
    {
        SparseBuilder b;
        // Sizes set explicitly, so bytes 8 and 10 hold the file and chunk header sizes to be
        // overwritten.
        b.fileHeaderSize = 28;
        b.chunkHeaderSize = 12;
        b.raw(block);
        QByteArray img = b.image();
        img[8] = 20; // file header size below 28
        cases.push_back({"file header size 20", img, "header sizes"});
        img = b.image();
        img[10] = 8; // chunk header size below 12
        cases.push_back({"chunk header size 8", img, "header sizes"});
    }
    {
        SparseBuilder b;
        // 4094 is not a multiple of 4, so a 32-bit fill could not tile a block.
        b.blockSize = 4094;
        b.dontCare(1);
        cases.push_back({"block size not a multiple of 4", b.image(), "block size"});
        SparseBuilder z;
        z.blockSize = 0;
        z.dontCare(1);
        cases.push_back({"block size 0", z.image(), "block size"});
    }
    {
        SparseBuilder b;
        // chunk() takes the type, the block count, the total size including the 12-byte header,
        // and the payload. 0xCAC1 is raw and 0xCAC2 is fill; 0xCAC5 is none of the known types.
        b.chunk(0xCAC5, 1, 12, {});
        cases.push_back({"unknown chunk type", b.image(), "unknown type"});
        SparseBuilder s;
        // One raw block must carry 4096 bytes, so a total of 12 + 4000 disagrees with the block
        // count.
        s.chunk(0xCAC1, 1, 12 + 4000, block.left(4000));
        cases.push_back({"raw total size wrong", s.image(), "does not match"});
        SparseBuilder f;
        // A fill carries 4 bytes, a total of 16; 20 with 8 payload bytes disagrees.
        f.chunk(0xCAC2, 1, 20, QByteArray(8, 'x'));
        cases.push_back({"fill total size wrong", f.image(), "does not match"});
    }
    {
        SparseBuilder b;
        b.raw(block);
        b.dontCare(10);
        // The chunks cover 11 blocks against the 5 declared.
        b.totalBlocks = 5;
        cases.push_back({"chunks past the declared blocks", b.image(), "goes past"});
        SparseBuilder m;
        m.raw(block);
        m.chunkCount = 3; // two chunks announced that are not there
        cases.push_back({"missing chunks", m.image(), "is missing"});
    }
    {
        SparseBuilder b;
        b.raw(block);
        b.crc(0x12345678);
        cases.push_back({"crc mismatch", b.image(), "CRC mismatch"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString simg = ws.file(QStringLiteral("bad.simg"));
        const QString out = ws.file(QStringLiteral("bad.raw"));
        ASSERT_TRUE(writeFile(simg, c.bytes));
        std::string printed;
        // Each refusal must name its cause in the printed text.
        EXPECT_FALSE(convertFile(simg, out, &printed));
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        // A refused image leaves no output file behind.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(SparseConverter, FilesThatCannotBeOpened)
{
    TempWorkspace ws;
    CapturedStream output(CapturedStream::Stdout);
    {
        // An empty source name is refused at construction, and convert then fails.
        SparseImageConverter empty("", local(ws.file(QStringLiteral("x.raw"))));
        EXPECT_FALSE(empty.isReady());
        EXPECT_FALSE(empty.convert());
    }
    const std::string missing = local(ws.file(QStringLiteral("missing.simg")));
    {
        SparseImageConverter c(missing, local(ws.file(QStringLiteral("x.raw"))));
        EXPECT_FALSE(c.convert());
    }
    SparseBuilder b;
    b.raw(pattern(4096, 1));
    const QString simg = ws.file(QStringLiteral("ok.simg"));
    ASSERT_TRUE(writeFile(simg, b.image()));
    {
        SparseImageConverter c(local(simg), local(ws.file(QStringLiteral("no/such/dir/x.raw"))));
        EXPECT_FALSE(c.convert());
    }
    {
        // The destination is the source: refused before anything is truncated.
        SparseImageConverter c(local(simg), local(simg));
        EXPECT_FALSE(c.convert());
    }
    const std::string printed = output.take();
    EXPECT_NE(printed.find("source or destination file name error\n"), std::string::npos);
    EXPECT_NE(printed.find("can not open file " + missing + "\n"), std::string::npos);
    EXPECT_NE(printed.find("can not create file " + local(ws.file(QStringLiteral("no/such/dir/x.raw")))
                           + "No such file or directory\n"),
              std::string::npos)
        << printed;
    // The source file is unchanged after the same-path attempt.
    EXPECT_EQ(readFile(simg), b.image());
}

TEST(SparseConverter, ProgressAndCompletionCallbacks)
{
    TempWorkspace ws;
    SparseBuilder b;
    b.raw(pattern(4096 * 4, 1));
    b.dontCare(3);
    const QString simg = ws.file(QStringLiteral("cb.simg"));
    ASSERT_TRUE(writeFile(simg, b.image()));
    std::uint64_t lastDone = 0, lastTotal = 0;
    int completions = 0;
    // Stdout is captured only to keep the converter's report out of the test log.
    testing::internal::CaptureStdout();
    SparseImageConverter c(local(simg), local(ws.file(QStringLiteral("cb.raw"))),
                           [&](std::uint64_t done, std::uint64_t total) {
                               lastDone = done;
                               lastTotal = total;
                           },
                           [&] { ++completions; });
    EXPECT_TRUE(c.convert());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(completions, 1);
    // Progress counts bytes of the sparse input, so the total is the input file's size.
    EXPECT_EQ(lastTotal, std::uint64_t(b.image().size()));
    EXPECT_EQ(lastDone, lastTotal);
    // Four raw blocks plus three don't-care blocks.
    EXPECT_EQ(c.outputLength(), 7u * 4096);
}

// A destination that cannot hold holes (a block device, here a loop device
// over a file full of 0xAA): zero fills and don't-care blocks are written as
// zeros, not skipped.
TEST(SparseConverter, ZerosAreWrittenOntoABlockDevice)
{
    TempWorkspace ws;
    const QString backing = ws.file(QStringLiteral("disk.bin"));
    ASSERT_TRUE(writeFile(backing, QByteArray(64 * 1024, '\xAA')));
    // --find picks a free loop device and --show prints its path.
    const ProcessResult attach = runTool(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), backing});
    if (!attach.ok())
        GTEST_SKIP() << "no loop device on this machine: " << attach.output.toStdString();
    const QString device = QString::fromLocal8Bit(attach.output).trimmed();
    // Detached however the test ends.
    const std::unique_ptr<const QString, void (*)(const QString *)> detach(
        &device, [](const QString *d) { runTool(QStringLiteral("losetup"), {QStringLiteral("--detach"), *d}); });

    SparseBuilder b;
    const QByteArray data = pattern(4096, 5);
    b.raw(data);
    b.fill(2, 0);  // a zero fill
    b.dontCare(3); // blocks the image does not care about
    b.fill(1, 0x01020304);
    // 2 zero-fill blocks plus 3 don't-care blocks give 5 blocks of zeros, then the fill block.
    QByteArray want = data + QByteArray(5 * 4096, '\0');
    for (int i = 0; i < 4096 / 4; ++i)
        want += le32(0x01020304);
    const QString simg = ws.file(QStringLiteral("in.simg"));
    ASSERT_TRUE(writeFile(simg, b.image()));
    std::string printed;
    ASSERT_TRUE(convertFile(simg, device, &printed)) << printed;
    EXPECT_FALSE(QFileInfo(device).isFile()) << "the device node is written, never replaced";

    QFile disk(device);
    ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
    const QByteArray written = disk.read(64 * 1024);
    EXPECT_EQ(written.left(want.size()), want);
    // The backing file is 16 blocks; the 9 after the image keep their 0xAA bytes.
    EXPECT_EQ(written.mid(want.size()), QByteArray(written.size() - want.size(), '\xAA')) << "nothing past the image";
}

TEST(SparseFormat, Crc32MatchesZlibIncludingZeroRuns)
{
    const QByteArray text = "123456789";
    // The standard CRC-32 check value for "123456789".
    EXPECT_EQ(sparse::crc32Update(0, text.constData(), 9), 0xCBF43926u);
    const QByteArray data = pattern(100003, 7);
    const QByteArray zeros(300007, '\0');
    const auto z = [](const QByteArray &b, uLong start) {
        return std::uint32_t(crc32(start, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())));
    };
    const std::uint32_t c = sparse::crc32Update(0, data.constData(), std::size_t(data.size()));
    EXPECT_EQ(c, z(data, 0));
    // crc32Zeros extends a CRC over n zero bytes without a buffer, which must match zlib run over
    // the real zeros.
    EXPECT_EQ(sparse::crc32Zeros(c, std::uint64_t(zeros.size())), z(zeros, z(data, 0)));
    EXPECT_EQ(sparse::crc32Zeros(0, 1), z(QByteArray(1, '\0'), 0));
    // A run of zero length leaves the CRC unchanged.
    EXPECT_EQ(sparse::crc32Zeros(c, 0), c);
}

// Inputs over 2 GiB (positions need 64 bits). Writes about 4.5 GiB, so it is
// not run by default: ctest -R LargeInput with
// --gtest_also_run_disabled_tests, or run the test program with
// --gtest_also_run_disabled_tests --gtest_filter='*LargeInput*'.
TEST(SparseConverter, DISABLED_LargeInputOverTwoGiB)
{
    TempWorkspace ws;
    const QString simg = ws.file(QStringLiteral("large.simg"));
    const std::uint32_t blocks = 655360; // 2.5 GiB of raw data
    // One raw chunk of 2.5 GiB with distinct first and last blocks.
    QFile f(simg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    SparseBuilder h;
    // The raw chunk of 655360 blocks plus one final block.
    h.totalBlocks = blocks + 1;
    h.chunkCount = 2;
    // Only the 28-byte file header comes from the builder; the chunks are written by hand so that
    // 2.5 GiB never sits in memory.
    const QByteArray header = h.image().left(28);
    f.write(header);
    // The raw chunk header: type, reserved, block count, and total size of 12 + 655360 × 4096 =
    // 2684354572, which still fits in 32 bits.
    f.write(le16(0xCAC1) + le16(0) + le32(blocks) + le32(12 + blocks * 4096u));
    const QByteArray first = pattern(1 << 20, 3);
    // 2560 copies of a 1 MiB pattern fill the chunk's data.
    for (std::uint32_t done = 0; done < blocks * 4096u; done += 1 << 20)
        ASSERT_EQ(f.write(first), first.size());
    f.write(le16(0xCAC1) + le16(0) + le32(1) + le32(12 + 4096));
    const QByteArray last = pattern(4096, 9);
    f.write(last);
    f.close();
    const QString out = ws.file(QStringLiteral("large.raw"));
    ASSERT_TRUE(convertFile(simg, out));
    EXPECT_EQ(QFileInfo(out).size(), qint64(blocks + 1) * 4096);
    QFile o(out);
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    ASSERT_TRUE(o.seek(qint64(blocks) * 4096));
    EXPECT_EQ(o.read(4096), last);
}
