// In-process gzip against the real gzip program, both ways.

#include "core/gziphelper.h"
#include "core/process.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// The result is exactly size bytes of mixed data.
QByteArray mixedData(qint64 size)
{
    // Compressible text runs with random stretches, larger than one buffer.
    QByteArray data;
    data.reserve(size);
    // A fixed seed makes every run build the same bytes.
    QRandomGenerator rng(42);
    while (data.size() < size) {
        // bounded(2) yields 0 or 1. A 1 picks 0 to 49 copies of the text line, so that branch can
        // add nothing. A 0 picks 4096 random bytes.
        if (rng.bounded(2))
            data += QByteArray("service adbd /sbin/adbd --root_seclabel=u:r:su:s0\n").repeated(int(rng.bounded(50)));
        else
            for (int i = 0; i < 4096; ++i)
                data += char(rng.bounded(256));
    }
    // The last chunk usually overshoots, so the data is cut back to the exact size.
    data.truncate(size);
    return data;
}

} // namespace

TEST(Gzip, RoundTripsWithTheGzipProgram)
{
    TempWorkspace ws(false);
    ASSERT_TOOL(gzip, "gzip");
    // The sizes are 0, 1 and 3145745 bytes (3 << 20 is 3145728, plus 17). The odd tail leaves the
    // last block partial.
    for (qint64 size : {qint64(0), qint64(1), qint64(3 << 20) + 17}) {
        const QByteArray data = mixedData(size);
        ASSERT_TRUE(writeFile(ws.file("ramdisk.cpio"), data));

        // Ours compresses, gzip reads it back.
        ASSERT_TRUE(gzipFile(ws.file("ramdisk.cpio"), ws.file("ramdisk.cpio.gz")).ok);
        // outputFile receives the program's standard output, so "-c" output lands in a file.
        ProcessOptions o;
        o.outputFile = ws.file("check");
        ASSERT_TRUE(runProcess(gzip, {"-dc", ws.file("ramdisk.cpio.gz")}, o).ok());
        EXPECT_EQ(readFile(ws.file("check")), data) << size;

        // gzip compresses, ours reads it back.
        o.outputFile = ws.file("ramdisk.gz");
        // The same options are reused with only the output file changed. "-9c" compresses at the
        // highest level to standard output.
        ASSERT_TRUE(runProcess(gzip, {"-9c", ws.file("ramdisk.cpio")}, o).ok());
        ASSERT_TRUE(gunzipFile(ws.file("ramdisk.gz"), ws.file("ramdisk")).ok);
        EXPECT_EQ(readFile(ws.file("ramdisk")), data) << size;
    }
}

TEST(Gzip, ConcatenatedMembersAndTrailingZeros)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("a"), "first "));
    ASSERT_TRUE(writeFile(ws.file("b"), "second"));
    ASSERT_TRUE(gzipFile(ws.file("a"), ws.file("a.gz")).ok);
    ASSERT_TRUE(gzipFile(ws.file("b"), ws.file("b.gz")).ok);
    // Two complete gzip members are joined and followed by 512 zero bytes. Reading must go through
    // both members and accept the zero padding after them.
    ASSERT_TRUE(writeFile(ws.file("ab.gz"), readFile(ws.file("a.gz")) + readFile(ws.file("b.gz")) + QByteArray(512, '\0')));
    ASSERT_TRUE(gunzipFile(ws.file("ab.gz"), ws.file("ab")).ok);
    EXPECT_EQ(readFile(ws.file("ab")), QByteArray("first second"));
}

TEST(Gzip, BrokenInputLeavesNoOutput)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("plain"), "this is not compressed"));
    ASSERT_TRUE(writeFile(ws.file("big"), mixedData(200000)));
    ASSERT_TRUE(gzipFile(ws.file("big"), ws.file("big.gz")).ok);
    // The first 5000 bytes of a valid stream make an input that ends partway through.
    ASSERT_TRUE(writeFile(ws.file("cut.gz"), readFile(ws.file("big.gz")).left(5000)));
    ASSERT_TRUE(writeFile(ws.file("empty.gz"), QByteArray()));

    // A plain file, a truncated stream, an empty file and a missing file must each fail with a
    // message and leave no output file behind.
    for (const char *name : {"plain", "cut.gz", "empty.gz", "missing.gz"}) {
        const GzipResult r = gunzipFile(ws.file(name), ws.file("out"));
        EXPECT_FALSE(r.ok) << name;
        EXPECT_FALSE(r.error.isEmpty()) << name;
        EXPECT_FALSE(QFileInfo::exists(ws.file("out"))) << name;
    }
}
