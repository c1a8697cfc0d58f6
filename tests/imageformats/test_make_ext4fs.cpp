// The ext4 image maker orv_make_ext4fs: an extracted tree repacks to an image
// that e2fsck accepts and whose every entry has the original owner, group,
// mode, capabilities and label (read back with debugfs); entries the user
// added get the default rules and their folder's label.

#include "extimage_fixtures.h"
#include "testsupport.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"
#include "imageformats/extimage.h"
#include "imageformats/sparseimage.h"
#include "outside/make_ext4fs/sparsewriter.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <cstring>

#include <unistd.h>

namespace {

std::string local(const QString &path) { return QFile::encodeName(path).toStdString(); }

// debugfs output without its banner (standard error).
QByteArray debugfsOut(const QString &image, const QStringList &commands)
{
    ProcessOptions options;
    options.timeoutMs = 120000;
    options.log = false;
    options.input = commands.join(QLatin1Char('\n')).toUtf8() + '\n';
    const ProcessResult r = runProcess(findTool(QStringLiteral("debugfs")),
                                       {QStringLiteral("-f"), QStringLiteral("-"), image}, options);
    EXPECT_TRUE(r.finished);
    return r.output;
}

// Every entry of an image (lost+found left out): "mode uid gid size" from
// ls -p, then the security attributes from ea_list, keyed by path.
QMap<QString, QString> manifest(const QString &image)
{
    QMap<QString, QString> entries;
    QStringList dirs{QStringLiteral("/")};
    while (!dirs.isEmpty()) {
        QStringList commands;
        for (const QString &d : dirs)
            commands << QStringLiteral("ls -p \"%1\"").arg(d);
        const QByteArray out = debugfsOut(image, commands);
        QStringList next;
        QString current;
        for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("debugfs: ls -p "))) {
                current = line.mid(15);
                current = current.mid(1, current.size() - 2);
                continue;
            }
            const QStringList f = line.split(QLatin1Char('/'));
            if (f.size() < 7)
                continue;
            if (f[5] == QLatin1String(".") && current == QLatin1String("/"))
                entries.insert(QStringLiteral("/"), QStringLiteral("%1 %2 %3 %4").arg(f[2], f[3], f[4], f[6]));
            if (f[5] == QLatin1String(".") || f[5] == QLatin1String(".."))
                continue;
            const QString path = (current == QLatin1String("/") ? QString() : current) + QLatin1Char('/') + f[5];
            if (path == QLatin1String("/lost+found"))
                continue;
            entries.insert(path, QStringLiteral("%1 %2 %3 %4").arg(f[2], f[3], f[4], f[6]));
            if (f[2].startsWith(QLatin1String("04")))
                next << path;
        }
        dirs = next;
    }
    QStringList commands;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        commands << QStringLiteral("ea_list \"%1\"").arg(it.key());
    const QString out = QString::fromUtf8(debugfsOut(image, commands));
    const QStringList sections = out.split(QStringLiteral("debugfs: ea_list \""));
    for (const QString &section : sections) {
        const int quote = section.indexOf(QLatin1Char('"'));
        if (quote < 0)
            continue;
        const QString path = section.left(quote);
        QStringList attrs;
        for (const QString &line : section.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (t.startsWith(QLatin1String("security.")))
                attrs << t;
        }
        attrs.sort();
        if (entries.contains(path))
            entries[path] += QStringLiteral(" [") + attrs.join(QStringLiteral("; ")) + QLatin1Char(']');
    }
    return entries;
}

// Two extracted trees: the same files, and the same records in any order
// (links are recreated after the other entries, so folder order differs).
QString diffExtractedTrees(const QString &a, const QString &b)
{
    const ProcessResult r = runTool(QStringLiteral("diff"),
                                    {QStringLiteral("-r"), QStringLiteral("-x"), QStringLiteral("orv_link_list"),
                                     QStringLiteral("-x"), QStringLiteral("orv_fs_config"), a, b});
    QString problems = r.ok() ? QString() : QString::fromLocal8Bit(r.output);
    for (const char *name : {"orv_link_list", "orv_fs_config"}) {
        auto sorted = [&](const QString &root) {
            QStringList l = QString::fromUtf8(readFile(root + QLatin1Char('/') + QLatin1String(name))).split(QLatin1Char('\n'));
            l.sort();
            return l;
        };
        if (sorted(a) != sorted(b))
            problems += QStringLiteral("%1 differs\n").arg(QLatin1String(name));
    }
    return problems;
}

int extractImage(const QString &image, const QString &dir)
{
    ExtractLog::open();
    ExtImageReader reader;
    const int status = reader.extract(local(image), local(dir));
    ExtractLog::close();
    return status;
}

ProcessResult makeImage(const QStringList &args) { return runTool(QStringLiteral("orv_make_ext4fs"), args); }

// The raw image of a sparse one, by the peer tool.
QString unsparse(const QString &sparse)
{
    const QString raw = sparse + QStringLiteral(".raw");
    EXPECT_TRUE(runTool(QStringLiteral("simg2img"), {sparse, raw}).ok());
    return raw;
}

void expectClean(const QString &raw)
{
    const ProcessResult fsck = runTool(QStringLiteral("e2fsck"), {QStringLiteral("-fn"), raw});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output.toStdString();
}

QByteArray nulTerminated(const char *label) { return QByteArray(label) + '\0'; }

// An image like a shipped system partition: Android owners, modes,
// capabilities and NUL-terminated labels on folders, files and links.
QString makeSystemImage(TempWorkspace &ws)
{
    const QString tree = ws.file(QStringLiteral("tree"));
    writeSampleTree(tree);
    writeFile(tree + QStringLiteral("/bin/ping"), "ping");
    ::link(QFile::encodeName(tree + QStringLiteral("/five.bin")).constData(),
           QFile::encodeName(tree + QStringLiteral("/etc/five-again.bin")).constData());
    const QString image = ws.file(QStringLiteral("system.raw"));
    Mke2fsOptions o;
    o.sizeKiB = 16384;
    EXPECT_EQ(makeExtImage(image, tree, o), QString());
    const QString labels = ws.file(QStringLiteral("labels"));
    QDir().mkpath(labels);
    auto labelFile = [&](const char *name, const char *label) {
        const QString f = labels + QLatin1Char('/') + QLatin1String(name);
        writeFile(f, nulTerminated(label));
        return f;
    };
    const QString rootfs = labelFile("rootfs", "u:object_r:rootfs:s0");
    const QString system = labelFile("system", "u:object_r:system_file:s0");
    const QString shell = labelFile("shell", "u:object_r:shell_exec:s0");
    const QString caps = labels + QStringLiteral("/caps");
    writeFile(caps, le32(0x02000001) + le32(1u << 13) + le32(0) + le32(0) + le32(0));
    debugfs(image,
            {QStringLiteral("ea_set -f %1 / security.selinux").arg(rootfs),
             QStringLiteral("ea_set -f %1 /bin security.selinux").arg(system),
             QStringLiteral("ea_set -f %1 /bin/tool security.selinux").arg(shell),
             QStringLiteral("ea_set -f %1 /bin/sh security.selinux").arg(system),
             QStringLiteral("ea_set -f %1 /etc security.selinux").arg(system),
             QStringLiteral("ea_set -f %1 /etc/build.prop security.selinux").arg(system),
             QStringLiteral("ea_set -f %1 /bin/ping security.capability").arg(caps),
             QStringLiteral("sif / uid 0"), QStringLiteral("sif / gid 0"), QStringLiteral("sif / mode 040755"),
             QStringLiteral("sif /bin uid 0"), QStringLiteral("sif /bin gid 2000"), QStringLiteral("sif /bin mode 040751"),
             QStringLiteral("sif /bin/tool uid 0"), QStringLiteral("sif /bin/tool gid 2000"),
             QStringLiteral("sif /bin/tool mode 0100755"),
             QStringLiteral("sif /bin/ping uid 0"), QStringLiteral("sif /bin/ping gid 3004"),
             QStringLiteral("sif /bin/ping mode 0102755"),
             QStringLiteral("sif /bin/sh uid 0"), QStringLiteral("sif /bin/sh gid 2000"),
             QStringLiteral("sif /etc/build.prop uid 1000"), QStringLiteral("sif /etc/build.prop gid 1000"),
             QStringLiteral("sif /etc/build.prop mode 0100600"),
             QStringLiteral("sif /name\\ with\\ blanks.txt uid 70000")},
            true);
    return image;
}

} // namespace

TEST(MakeExt4fs, ExtractedTreesRepackFaithfully)
{
    TempWorkspace ws;
    const QString original = makeSystemImage(ws);
    // As a package ships it: sparse, then back to raw with our converter.
    const QString shipped = ws.file(QStringLiteral("system.simg"));
    ASSERT_TRUE(runTool(QStringLiteral("img2simg"), {original, shipped}).ok());
    const QString raw = ws.file(QStringLiteral("level2.raw"));
    {
        CapturedStream quiet(CapturedStream::Stdout);
        ASSERT_TRUE(SparseImageConverter(local(shipped), local(raw)).convert());
    }
    const QString tree = ws.file(QStringLiteral("level2/system"));
    ASSERT_EQ(extractImage(raw, tree), IMG_OK);

    const QString repacked = ws.file(QStringLiteral("new.simg"));
    const ProcessResult made = makeImage({QStringLiteral("-l"), QStringLiteral("32m"), QStringLiteral("-s"),
                                          QStringLiteral("-a"), QStringLiteral("system"), repacked, tree + QLatin1Char('/')});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const QString newRaw = unsparse(repacked);
    expectClean(newRaw);
    EXPECT_EQ(QFileInfo(newRaw).size(), 32 << 20);

    // Owner, group, mode, size and security attributes of every entry.
    const QMap<QString, QString> before = manifest(original);
    const QMap<QString, QString> after = manifest(newRaw);
    EXPECT_GT(before.size(), 30);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_TRUE(before.value(QStringLiteral("/bin/ping")).contains(QStringLiteral("security.capability")));
    EXPECT_TRUE(before.value(QStringLiteral("/bin/sh")).contains(QStringLiteral("system_file")));
    // Contents and the tree's records, read back by the extractor.
    const QString again = ws.file(QStringLiteral("again"));
    ASSERT_EQ(extractImage(newRaw, again), IMG_OK);
    EXPECT_EQ(diffExtractedTrees(tree, again), QString());
    // The record files stay out of the image; the hard link stays one.
    EXPECT_FALSE(after.contains(QStringLiteral("/orv_link_list")));
    EXPECT_FALSE(after.contains(QStringLiteral("/orv_fs_config")));
    EXPECT_TRUE(debugfsOut(newRaw, {QStringLiteral("stat /five.bin")}).contains("Links: 2"));

    // Our converter and the peer read the new sparse image alike.
    const QString ours = ws.file(QStringLiteral("ours.raw"));
    {
        CapturedStream quiet(CapturedStream::Stdout);
        ASSERT_TRUE(SparseImageConverter(local(repacked), local(ours)).convert());
    }
    EXPECT_EQ(readFile(ours), readFile(newRaw));
}

TEST(MakeExt4fs, AddedEntriesGetDefaultRulesAndTheirFolderLabel)
{
    TempWorkspace ws;
    const QString original = makeSystemImage(ws);
    const QString tree = ws.file(QStringLiteral("system"));
    ASSERT_EQ(extractImage(original, tree), IMG_OK);
    writeFile(tree + QStringLiteral("/bin/newtool"), "new tool");
    writeFile(tree + QStringLiteral("/etc/new.conf"), "x=1");
    writeFile(tree + QStringLiteral("/newdir/inside"), "inside");
    // A link whose folder the user removed, and one that became a file.
    QFile list(tree + QStringLiteral("/orv_link_list"));
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write("target gone/ l 0 0 41471\n");
    list.close();
    QFile::remove(tree + QStringLiteral("/prop"));
    writeFile(tree + QStringLiteral("/prop"), "now a file");

    const QString image = ws.file(QStringLiteral("new.img"));
    const ProcessResult made = makeImage({QStringLiteral("-l"), QStringLiteral("32m"), QStringLiteral("-a"),
                                          QStringLiteral("system"), image, tree});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_TRUE(made.output.contains("gone")) << made.output.toStdString();
    expectClean(image); // without -s: a raw image
    const QMap<QString, QString> m = manifest(image);
    const QString shell = QStringLiteral("security.selinux (26) = \"u:object_r:system_file:s0\\000\"");
    EXPECT_EQ(m.value(QStringLiteral("/bin/newtool")), QStringLiteral("100755 0 2000 8 [%1]").arg(shell));
    EXPECT_EQ(m.value(QStringLiteral("/etc/new.conf")), QStringLiteral("100644 0 0 3 [%1]").arg(shell));
    EXPECT_EQ(m.value(QStringLiteral("/newdir")).section(QLatin1Char(' '), 0, 2), QStringLiteral("040755 0 0"));
    EXPECT_TRUE(m.value(QStringLiteral("/newdir")).contains(QStringLiteral("rootfs")));
    EXPECT_TRUE(m.value(QStringLiteral("/newdir/inside")).contains(QStringLiteral("rootfs")));
    EXPECT_TRUE(m.value(QStringLiteral("/prop")).startsWith(QStringLiteral("100644 ")));
    EXPECT_EQ(m.value(QStringLiteral("/bin/sh")).left(14), QStringLiteral("120777 0 2000 "));

    // The data partition's rules.
    const QString data = ws.file(QStringLiteral("data"));
    writeFile(data + QStringLiteral("/app/x.apk"), "apk");
    const QString dataImage = ws.file(QStringLiteral("data.img"));
    ASSERT_EQ(makeImage({QStringLiteral("-l"), QStringLiteral("8m"), QStringLiteral("-s"), QStringLiteral("-a"),
                         QStringLiteral("data"), dataImage, data})
                  .exitCode,
              0);
    const QMap<QString, QString> d = manifest(unsparse(dataImage));
    EXPECT_EQ(d.value(QStringLiteral("/")), QStringLiteral("040771 1000 1000  []"));
    EXPECT_EQ(d.value(QStringLiteral("/app")), QStringLiteral("040771 1000 1000  []"));
    EXPECT_EQ(d.value(QStringLiteral("/app/x.apk")), QStringLiteral("100644 1000 1000 3 []"));
}

TEST(MakeExt4fs, FailuresLeaveTheOutputAlone)
{
    TempWorkspace ws;
    const QString tree = ws.file(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/big"), QByteArray(3 << 20, 'x'));
    const QString out = ws.file(QStringLiteral("out.img"));
    writeFile(out, "previous image");
    // Does not fit in 2 MiB.
    ProcessResult r = makeImage({QStringLiteral("-l"), QStringLiteral("2m"), QStringLiteral("-s"), QStringLiteral("-a"),
                                 QStringLiteral("system"), out, tree});
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
    EXPECT_EQ(readFile(out), QByteArray("previous image"));
    r = makeImage({QStringLiteral("-l"), QStringLiteral("8m"), QStringLiteral("-s"), out, ws.file(QStringLiteral("none"))});
    EXPECT_EQ(r.exitCode, 1);
    r = makeImage({QStringLiteral("-l"), QStringLiteral("lots"), out, tree});
    EXPECT_EQ(r.exitCode, 2);
    r = makeImage({QStringLiteral("-l"), QStringLiteral("8m"), out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(readFile(out), QByteArray("previous image"));
    // Nothing temporary is left beside the output.
    EXPECT_EQ(QDir(ws.path()).entryList({QStringLiteral("out.img*")}, QDir::Files), QStringList{QStringLiteral("out.img")});
    EXPECT_TRUE(QDir(ws.path()).entryList({QStringLiteral(".iwtmp-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

// Converts the raw image written by writeRaw(path) to a sparse image at
// sparsePath: from the raw file (writeSparseImage), or, inPlace, in the
// output's own temporary file where writeRaw put it as mke2fs would
// (makeSparseInPlace).
template <typename WriteRaw>
void convert(bool inPlace, const QString &scratch, const QString &sparsePath, WriteRaw writeRaw,
             std::uint32_t blockSize, std::uint64_t totalBlocks, const std::vector<BlockRun> &runs,
             SparseWriteStats &stats)
{
    AtomicOutput out;
    std::string error;
    ASSERT_TRUE(out.open(local(sparsePath), error)) << error;
    if (inPlace) {
        writeRaw(QFile::decodeName(out.temporaryPath().c_str()));
        ASSERT_TRUE(makeSparseInPlace(out, blockSize, totalBlocks, runs, error, &stats)) << error;
    } else {
        writeRaw(scratch);
        ASSERT_TRUE(writeSparseImage(local(scratch), out, blockSize, totalBlocks, runs, error, &stats)) << error;
    }
    ASSERT_TRUE(out.commit(error)) << error;
}

// The sparse writer on a raw image with a hole among the used blocks: the
// hole's blocks become the same fill chunk zero blocks read from the file
// make (chunk list worked out by hand), and simg2img gives the raw image back.
// The same from the raw file and in place.
TEST(MakeExt4fs, SparseWriterTreatsHolesAsZeroBlocks)
{
    constexpr std::uint32_t kBlock = 4096;
    QByteArray image(16 * kBlock, '\0');
    auto block = [&](int n) { return image.data() + n * kBlock; };
    for (int b : {0, 1, 7, 12})
        for (std::uint32_t i = 0; i < kBlock; ++i)
            block(b)[i] = char((i * 7 + std::uint32_t(b) * 13) % 251);
    for (std::uint32_t i = 0; i < kBlock; i += 4)
        std::memcpy(block(6) + i, "\xAA\xBB\xCC\xDD", 4);
    // Blocks 2-5 and 13-15 are never written: holes. Blocks 8-11 are zeros
    // written out.
    auto writeRaw = [&](const QString &raw) {
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int b : {0, 1, 6, 7, 8, 9, 10, 11, 12}) {
            ASSERT_TRUE(f.seek(qint64(b) * kBlock));
            ASSERT_EQ(f.write(block(b), kBlock), qint64(kBlock));
        }
        ASSERT_TRUE(f.resize(16 * kBlock));
    };
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "from the raw file");
        TempWorkspace ws;
        const QString sparse = ws.file(QStringLiteral("out.simg"));
        SparseWriteStats stats;
        convert(inPlace, ws.file(QStringLiteral("raw.img")), sparse, writeRaw, kBlock, 16, {{0, 13}}, stats);

        const QByteArray bytes = readFile(sparse);
        ASSERT_GE(bytes.size(), 28);
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        EXPECT_EQ(getLe32(p + 12), kBlock);
        EXPECT_EQ(getLe32(p + 16), 16u);
        struct Chunk
        {
            std::uint16_t type;
            std::uint32_t blocks;
            std::uint32_t fill; // fill chunks: the value as the 4 bytes read little-endian
            bool operator==(const Chunk &o) const { return type == o.type && blocks == o.blocks && fill == o.fill; }
        };
        std::vector<Chunk> chunks;
        std::size_t at = 28;
        while (at + 12 <= std::size_t(bytes.size())) {
            const Chunk c{getLe16(p + at), getLe32(p + at + 4),
                          getLe16(p + at) == 0xCAC2 && at + 16 <= std::size_t(bytes.size()) ? getLe32(p + at + 12) : 0};
            chunks.push_back(c);
            at += getLe32(p + at + 8);
        }
        EXPECT_EQ(at, std::size_t(bytes.size())); // nothing after the last chunk
        const std::vector<Chunk> expected{{0xCAC1, 2, 0}, {0xCAC2, 4, 0}, {0xCAC2, 1, 0xDDCCBBAA},
                                          {0xCAC1, 1, 0}, {0xCAC2, 4, 0}, {0xCAC1, 1, 0},
                                          {0xCAC3, 3, 0}};
        EXPECT_EQ(chunks, expected);
        EXPECT_EQ(getLe32(p + 20), std::uint32_t(expected.size()));
        EXPECT_EQ(stats.fillBlocks, 9u);
        EXPECT_EQ(readFile(unsparse(sparse)), image);
    }
}

// In place, the sparse image can run ahead of the raw image under it: a long
// stretch of raw blocks gains a chunk header at every read buffer (8 MiB) and
// the file header comes first. Those bytes must wait until the input under
// them was read. An image of 30 MiB of distinct blocks, one fill block and a
// don't-care gap gives the same bytes in place as from the raw file, and
// simg2img gives the raw image back.
TEST(MakeExt4fs, SparseImageInPlaceNeverOverwritesUnreadInput)
{
    constexpr std::uint32_t kBlock = 4096;
    constexpr std::uint64_t kBlocks = 30 * 256;
    QByteArray image(qsizetype(kBlocks * kBlock), '\0');
    std::uint32_t seed = 12345;
    for (qsizetype i = 0; i < image.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        std::memcpy(image.data() + i, &seed, 4);
    }
    std::memset(image.data() + 5000 * kBlock, 0x5A, kBlock);          // a fill block
    std::memset(image.data() + 6000 * kBlock, 0, 100 * kBlock);       // not in use: don't care
    const std::vector<BlockRun> runs{{0, 6000}, {6100, kBlocks - 6100}};
    auto writeRaw = [&](const QString &raw) {
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(image), image.size());
    };
    TempWorkspace ws;
    QByteArray results[2];
    for (const bool inPlace : {false, true}) {
        const QString sparse = ws.file(inPlace ? QStringLiteral("inplace.simg") : QStringLiteral("fromfile.simg"));
        SparseWriteStats stats;
        convert(inPlace, ws.file(QStringLiteral("raw.img")), sparse, writeRaw, kBlock, kBlocks, runs, stats);
        EXPECT_EQ(stats.fillBlocks, 1u);
        EXPECT_EQ(stats.dontCareBlocks, 100u);
        results[inPlace] = readFile(sparse);
        EXPECT_EQ(readFile(unsparse(sparse)), image);
    }
    EXPECT_EQ(results[1].size(), results[0].size());
    EXPECT_TRUE(results[1] == results[0]);
}
