/*
 * Builds the inputs of the ext4 and sparse tests, either by running external tools or by writing
 * bytes directly. runTool is the single launcher: makeExtImage, debugfs and diffTrees each build
 * an argument list, run it through runTool and reduce the ProcessResult to an empty-on-success
 * message or to raw output. writeSampleTree fills a folder that mke2fs -d can copy, and
 * kSampleLinks describes the four links that folder gets. SparseBuilder collects chunks one call
 * at a time, keeping a running chunk count and block sum; image() then puts a file header in front
 * of them.
 */
#include "extimage_fixtures.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

// A missing tool is recorded as a non-fatal failure, but the bare name is still run, so the
// returned result carries the launch failure rather than the test stopping here. The timeout is
// 300000 ms, five minutes.
ProcessResult runTool(const QString &name, const QStringList &args, const QByteArray &input)
{
    const QString program = findTool(name);
    EXPECT_FALSE(program.isEmpty()) << "tool " << name.toStdString() << " is missing: run scripts/setup";
    ProcessOptions options;
    options.timeoutMs = 300000;
    options.mergeChannels = true;
    options.log = false;
    options.input = input;
    return runProcess(program.isEmpty() ? name : program, args, options);
}

QString makeExtImage(const QString &image, const QString &tree, const Mke2fsOptions &o)
{
    // The old image is deleted first, so mke2fs always writes a fresh file. -m 0 reserves no
    // blocks, and root_owner=0:0 gives the root folder uid and gid 0.
    QFile::remove(image);
    QStringList args{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-t"), o.type,
                     QStringLiteral("-b"), QString::number(o.blockSize), QStringLiteral("-I"),
                     QString::number(o.inodeSize), QStringLiteral("-m"), QStringLiteral("0"),
                     QStringLiteral("-E"), QStringLiteral("root_owner=0:0")};
    // An empty features string adds no -O, which leaves the type's default feature set in place.
    if (!o.features.isEmpty())
        args << QStringLiteral("-O") << o.features;
    if (!tree.isEmpty())
        args << QStringLiteral("-d") << tree;
    // The size is passed in kibibytes, so the default 8192 becomes "8192k", an 8 MiB image.
    args << image << QStringLiteral("%1k").arg(o.sizeKiB);
    const ProcessResult r = runTool(QStringLiteral("mke2fs"), args);
    // On failure the tool's combined output is followed by the process error string, so the
    // caller's message is never empty.
    return r.ok() ? QString() : QString::fromLocal8Bit(r.output) + r.errorString;
}

QByteArray debugfs(const QString &image, const QStringList &commands, bool writable)
{
    QStringList args;
    if (writable)
        args << QStringLiteral("-w");
    args << QStringLiteral("-f") << QStringLiteral("-") << image;
    // Commands are joined one per line with a final newline, so that "-f -" also reads the last
    // command from standard input.
    const ProcessResult r = runTool(QStringLiteral("debugfs"), args, commands.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Only completion is checked. The output is returned even for a nonzero exit, so callers
    // inspect it themselves.
    EXPECT_TRUE(r.finished);
    return r.output;
}

QString diffTrees(const QString &a, const QString &b)
{
    // --no-dereference makes diff compare symbolic links as links rather than following them, so a
    // wrong link target shows up as a difference.
    const ProcessResult r = runTool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"), a, b});
    if (r.ok())
        return QString();
    return QStringLiteral("diff -r %1 %2 (exit %3):\n").arg(a, b).arg(r.exitCode) + QString::fromLocal8Bit(r.output);
}

// The list ends with a null pointer. Each entry gives the link target, the folder holding the link
// and the link name, followed by numeric fields. The entries match the four QFile::link calls in
// writeSampleTree.
const char *const kSampleLinks[] = {
    "tool bin/ sh 0 0 41471",
    "/system/app/Launcher/with/a/target/longer/than/sixty/bytes/Launcher.apk bin/ longlink 0 0 41471",
    "etc/build.prop / prop 0 0 41471",
    "../../leaf d0/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/ up 0 0 41471",
    nullptr,
};

void writeSampleTree(const QString &root)
{
    const auto pattern = patternBytes;
    writeFile(root + QStringLiteral("/empty"), {});
    writeFile(root + QStringLiteral("/small.txt"), "hello\n");
    writeFile(root + QStringLiteral("/five.bin"), pattern(5000, 1));
    writeFile(root + QStringLiteral("/bin/tool"), pattern(70000, 2));
    writeFile(root + QStringLiteral("/etc/build.prop"), "ro.product.model=box\n");
    writeFile(root + QStringLiteral("/app/Launcher/Launcher.apk"), pattern(150000, 3));
    writeFile(root + QStringLiteral("/name with blanks.txt"), "blanks\n");
    writeFile(root + QString::fromUtf8("/médias/fichier_été.txt"), "accents\n");
    writeFile(root + QString::fromUtf8("/日本/データ.bin"), pattern(9000, 4));
    QString deep = root;
    // This loop makes twelve nested folders, root/d0 through root/d11, with leaf and the link up
    // at the bottom.
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/d%1").arg(i);
    writeFile(deep + QStringLiteral("/leaf"), "deep\n");
    QDir().mkpath(root + QStringLiteral("/emptydir"));

    // A file with a hole in the middle and data after it.
    QFile holes(root + QStringLiteral("/sparse.bin"));
    if (holes.open(QIODevice::WriteOnly)) {
        holes.write(pattern(3000, 5));
        // Bytes 3000 to 299999 are never written, so the 305000-byte file has an unwritten gap
        // between its two data runs.
        holes.seek(300000);
        holes.write(pattern(5000, 6));
        holes.close();
    }
    // Symbolic links: short targets (kept in the inode), a long one (kept in
    // a block), one in the root, one deep down.
    QFile::link(QStringLiteral("tool"), root + QStringLiteral("/bin/sh"));
    QFile::link(QStringLiteral("/system/app/Launcher/with/a/target/longer/than/sixty/bytes/Launcher.apk"),
                root + QStringLiteral("/bin/longlink"));
    QFile::link(QStringLiteral("etc/build.prop"), root + QStringLiteral("/prop"));
    QFile::link(QStringLiteral("../../leaf"), deep + QStringLiteral("/up"));

    // A file that ends in a hole.
    QFile tail(root + QStringLiteral("/tailhole.bin"));
    if (tail.open(QIODevice::WriteOnly)) {
        tail.write(pattern(100, 7));
        // Growing the file from 100 to 200000 bytes without writing leaves the last 199900 bytes
        // unwritten.
        tail.resize(200000);
        tail.close();
    }
}

void SparseBuilder::chunk(std::uint16_t type, std::uint32_t blocks, std::uint32_t totalSize, const QByteArray &payload)
{
    // The 12 fixed bytes are type, a zero reserved word, block count and total size. Any room in
    // chunkHeaderSize beyond them is padded with 0x55 bytes, so larger chunk headers can be
    // tested.
    chunks += le16(type) + le16(0) + le32(blocks) + le32(totalSize);
    chunks += QByteArray(chunkHeaderSize - 12, '\x55');
    chunks += payload;
    ++chunkCount;
    // Chunks of the type crc() uses cover no blocks and are not added to blockSum.
    if (type != 0xCAC4)
        blockSum += blocks;
}

void SparseBuilder::raw(const QByteArray &data)
{
    // The block count is the integer quotient, for example 8192 bytes at 4096 gives 2. The stated
    // total size is the header plus all the data.
    const std::uint32_t blocks = std::uint32_t(data.size()) / blockSize;
    chunk(0xCAC1, blocks, chunkHeaderSize + std::uint32_t(data.size()), data);
}

void SparseBuilder::fill(std::uint32_t blocks, std::uint32_t value) { chunk(0xCAC2, blocks, chunkHeaderSize + 4, le32(value)); }

void SparseBuilder::dontCare(std::uint32_t blocks) { chunk(0xCAC3, blocks, chunkHeaderSize, {}); }

void SparseBuilder::crc(std::uint32_t value) { chunk(0xCAC4, 0, chunkHeaderSize + 4, le32(value)); }

QByteArray SparseBuilder::image(std::uint32_t magic, std::uint16_t major) const
{
    // The 28 fixed bytes are magic, major, minor 0, the two header sizes, block size, total
    // blocks, chunk count and a zero word. For example, raw(8192 bytes) followed by fill(3, v)
    // gives a total of 5 when totalBlocks is 0.
    QByteArray h = le32(magic) + le16(major) + le16(0) + le16(fileHeaderSize) + le16(chunkHeaderSize) + le32(blockSize)
                   + le32(totalBlocks ? totalBlocks : blockSum) + le32(chunkCount) + le32(0);
    // Header room beyond 28 bytes is padded with 0xAA, which keeps it distinct from the 0x55 chunk
    // padding.
    h += QByteArray(fileHeaderSize - 28, '\xAA');
    return h + chunks;
}
