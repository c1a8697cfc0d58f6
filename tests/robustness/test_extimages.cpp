// "imagewright-cli ext-extract" on ext images the filesystem checker would
// call damaged and on layouts the reader meets less often. Each run ends by
// itself within its time with status 0 and the tree copied right, or status
// 1 with a message and the log saying why; nothing is written outside the
// output folder.

#include "hostile_fixtures.h"

#include "../imageformats/extimage_fixtures.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

#include <unistd.h>

namespace {

constexpr int kTimeLimitMs = 60000;

// A small tree with a file of several extents under an index block
// (frag.bin: eight pieces apart), a nested folder, a link and two entries the
// encryption case marks.
void writeTree(const QString &root)
{
    writeFile(root + QStringLiteral("/a.txt"), "hello\n");
    writeFile(root + QStringLiteral("/d/e/big.bin"), patternBytes(70000, 1));
    QFile frag(root + QStringLiteral("/frag.bin"));
    frag.open(QIODevice::WriteOnly);
    for (int i = 0; i < 8; ++i) {
        frag.seek(qint64(i) * 65536);
        frag.write(patternBytes(4096, 10 + i));
    }
    frag.close();
    writeFile(root + QStringLiteral("/secret.txt"), "cipher text once encrypted\n");
    writeFile(root + QStringLiteral("/vault/inner.txt"), "inner\n");
    QFile::link(QStringLiteral("a.txt"), root + QStringLiteral("/link"));
}

// Byte patches of the image: a little-endian 32-bit value at an offset.
bool put32(const QString &image, qint64 at, quint32 value)
{
    QByteArray b = readFile(image);
    if (at + 4 > b.size())
        return false;
    b.replace(at, 4, le32(value));
    return writeFile(image, b);
}

// The block of frag.bin's extent index (its only leaf node).
qint64 fragLeafBlock(const QString &image)
{
    const QByteArray stat = debugfs(image, {QStringLiteral("stat /frag.bin")});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(R"(\(ETB0\):(\d+))")).match(QString::fromLatin1(stat));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

struct ExtractRun
{
    ProcessResult process;
    QString log;
    QStringList changedOutside;
};

// ext-extract of image into box/out, with box/ws as the workspace; what
// changed in the box but below out/ and the program's logs is listed.
ExtractRun extract(const QString &box, const QString &image)
{
    const QString ws = box + QStringLiteral("/ws");
    ProcessOptions options;
    options.timeoutMs = kTimeLimitMs;
    options.mergeChannels = true;
    options.log = false;
    const QStringList excluded{QStringLiteral("out"), QStringLiteral("ws/log"), QStringLiteral("ws/ext2explorelog.log")};
    const TreeState before = treeState(box, excluded);
    ExtractRun run;
    run.process = runProcess(buildDir() + QStringLiteral("/imagewright-cli"),
                             {QStringLiteral("--workdir"), ws, QStringLiteral("ext-extract"), image, box + QStringLiteral("/out")},
                             options);
    run.log = QString::fromLocal8Bit(readFile(ws + QStringLiteral("/ext2explorelog.log")));
    run.changedOutside = treeChanges(before, treeState(box, excluded));
    return run;
}

} // namespace

TEST(ExtExtractCommand, DamagedAndUncommonImagesEndClearly)
{
    TempWorkspace scratch(false);
    const QString tree = scratch.file(QStringLiteral("tree"));
    writeTree(tree);
    const QString box = scratch.file(QStringLiteral("box"));
    QDir().mkpath(box + QStringLiteral("/ws"));
    QDir().mkpath(box + QStringLiteral("/in"));
    writeFile(box + QStringLiteral("/victim/precious.txt"), "keep me");
    // A first run fills the workspace with its resources.
    extract(box, box + QStringLiteral("/in/none.img"));
    const QString image = box + QStringLiteral("/in/fs.img");

    using Damage = std::function<bool(const QString &image)>;
    const Mke2fsOptions ext4k1{1024, 256, QString(), QStringLiteral("ext4"), 4096};
    // The group descriptors of a 1 KiB-block image start at block 2; the
    // inode table's block is 8 bytes into the first.
    const qint64 inodeTableField = 2048 + 8;
    struct Case
    {
        const char *name;
        Mke2fsOptions options;
        Damage damage;
        int expected;        // exit status
        const char *logged;  // for status 1: what the log says
        bool copied;         // the tree is copied right but for leftOut
        QStringList leftOut = {};
    };
    const Case cases[] = {
        {"ext2, 1 KiB blocks, no journal", {1024, 128, QString(), QStringLiteral("ext2"), 4096}, {}, 0, nullptr, true},
        {"ext3 with a journal", {1024, 256, QString(), QStringLiteral("ext3"), 4096}, {}, 0, nullptr, true},
        {"ext4 with bigalloc, 1 KiB blocks", {1024, 256, QStringLiteral("bigalloc"), QStringLiteral("ext4"), 8192}, {}, 0, nullptr, true},
        {"ext4 with bigalloc, 4 KiB blocks", {4096, 256, QStringLiteral("bigalloc"), QStringLiteral("ext4"), 16384}, {}, 0, nullptr, true},
        {"ext4 with inline data", {4096, 256, QStringLiteral("inline_data"), QStringLiteral("ext4"), 4096}, {}, 0, nullptr, true},
        {"a folder and a file marked encrypted",
         {4096, 256, QStringLiteral("encrypt"), QStringLiteral("ext4"), 4096},
         [](const QString &img) {
             debugfs(img, {QStringLiteral("sif /vault flags 0x80800"), QStringLiteral("sif /secret.txt flags 0x80800")}, true);
             return true;
         },
         1, "out/secret.txt: it is encrypted", true, {QStringLiteral("secret.txt"), QStringLiteral("vault")}},
        {"the root marked encrypted", {4096, 256, QStringLiteral("encrypt"), QStringLiteral("ext4"), 4096},
         [](const QString &img) {
             debugfs(img, {QStringLiteral("sif <2> flags 0x80800")}, true);
             return true;
         },
         1, "is encrypted and cannot be read", false},
        {"group descriptor with its inode table past the end", ext4k1,
         [=](const QString &img) { return put32(img, inodeTableField, 0xFFFFFFF0u); }, 1,
         "the inode table of group 0 lies outside the filesystem", false},
        {"group descriptor with its inode table on empty blocks", ext4k1,
         [=](const QString &img) { return put32(img, inodeTableField, 3600); }, 1, "is not a folder (mode 0x0)", false},
        {"extent tree that loops", ext4k1,
         [](const QString &img) {
             // The index node made an index (depth 1) pointing at itself;
             // the root says two levels.
             const qint64 leaf = fragLeafBlock(img);
             debugfs(img, {QStringLiteral("sif /frag.bin block[1] 0x00020004")}, true);
             return leaf > 0 && put32(img, leaf * 1024, 0x0001F30A) && put32(img, leaf * 1024 + 4, 0x00010054)
                    && put32(img, leaf * 1024 + 12, 0)
                    && put32(img, leaf * 1024 + 16, quint32(leaf)) && put32(img, leaf * 1024 + 20, 0);
         },
         1, "damaged extent node", false},
        {"extent pointing past the end of the filesystem", ext4k1,
         [](const QString &img) {
             const qint64 leaf = fragLeafBlock(img);
             return leaf > 0 && put32(img, leaf * 1024 + 12 + 12 * 2 + 8, 0x7FFFFFFF);
         },
         1, "lies outside the filesystem", false},
        {"image ending before an extent's blocks", ext4k1,
         [](const QString &img) {
             const qint64 leaf = fragLeafBlock(img);
             QFile f(img);
             return leaf > 0 && f.resize(leaf * 1024);
         },
         1, "cannot be read", false},
        {"file claiming an absurd size", ext4k1,
         [](const QString &img) {
             debugfs(img, {QStringLiteral("sif /a.txt size 0x7fffffffffffffff")}, true);
             return true;
         },
         1, "more than its block map can hold", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(makeExtImage(image, tree, c.options), QString());
        if (c.damage) {
            ASSERT_TRUE(c.damage(image)) << "the damage could not be made";
        }
        QDir(box + QStringLiteral("/out")).removeRecursively();
        const ExtractRun run = extract(box, image);
        const std::string output = run.process.output.toStdString();
        EXPECT_TRUE(run.process.finished) << "no end within " << kTimeLimitMs / 1000 << " s";
        EXPECT_FALSE(run.process.crashed) << output;
        EXPECT_EQ(run.process.exitCode, c.expected) << output << run.log.right(1500).toStdString();
        EXPECT_EQ(run.changedOutside, QStringList());
        if (c.copied) {
            QStringList excluded;
            for (const QString &name : c.leftOut + QStringList{QStringLiteral("lost+found"), QStringLiteral("orv_link_list"),
                                                                QStringLiteral("orv_fs_config"), QStringLiteral("link")})
                excluded << QStringLiteral("-x") << name;
            const ProcessResult diff = runTool(QStringLiteral("diff"), excluded + QStringList{QStringLiteral("-r"), tree, box + QStringLiteral("/out")});
            EXPECT_TRUE(diff.ok()) << diff.output.toStdString();
            EXPECT_EQ(readFile(box + QStringLiteral("/out/orv_link_list")),
                      QStringLiteral("a.txt / link %1 %2 41471\n").arg(::getuid()).arg(::getgid()).toUtf8());
            for (const QString &name : c.leftOut)
                EXPECT_FALSE(QFileInfo::exists(box + QStringLiteral("/out/") + name)) << name.toStdString();
        }
        if (c.expected == 1) {
            // The message points at the log, and the log says why.
            EXPECT_TRUE(run.process.output.contains("ext2explorelog.log")) << output;
            EXPECT_TRUE(run.log.contains(QString::fromUtf8(c.logged))) << run.log.right(1500).toStdString();
        }
    }
    EXPECT_EQ(readFile(box + QStringLiteral("/victim/precious.txt")), QByteArray("keep me"));
}
