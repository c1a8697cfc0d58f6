// The logo resource image: round trip, damage, modes and refusals.

#include "outside/respack/respack.h"

#include "core/process.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Byte i is seed + 31·i + i/256, cut to eight bits. For seed 1: byte 0 is 1, byte 1 is 32, and
// byte 256 is 1 + 7936 + 1 = 7938, which is 2 after the cut. So neighbouring bytes and
// neighbouring 256-byte blocks differ.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char(seed + i * 31 + (i >> 8));
    return b;
}

// The paths are passed to the C functions in the local 8-bit encoding. The return code is passed
// back unchanged; 0 means success in these tests.
int pack(const QString &folder, const QString &image)
{
    return res_img_pack(folder.toLocal8Bit().constData(), image.toLocal8Bit().constData());
}

// Mode 1 is the default. The modes test shows that it replaces files already in the folder.
int unpack(const QString &image, const QString &folder, int mode = 1)
{
    return res_img_unpack(image.toLocal8Bit().constData(), folder.toLocal8Bit().constData(), mode);
}

} // namespace

TEST(LogoImage, RoundTripKeepsEveryFile)
{
    QTemporaryDir dir;
    const QString res = dir.filePath("logo_res");
    // The names include a space and a non-ASCII letter, and the contents range from empty to
    // 400000 bytes. Most of them begin with "BM".
    const QMap<QString, QByteArray> files{
        {"poweron", "BM" + pattern(60000, 1)},     {"bootup", "BM" + pattern(400000, 2)},
        {"bootup_720", "BM" + pattern(9000, 3)},   {"bootup_1080", "BM" + pattern(17, 4)},
        {"custom logo.bmp", pattern(100, 5)},      {"empty", QByteArray()},
        {QString::fromUtf8("logo-ü"), "x"},
    };
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(res + "/" + it.key(), it.value());
    const QString image = dir.filePath("logo.PARTITION");
    ASSERT_EQ(pack(res, image), 0) << res_img_last_error();

    const QString out = dir.filePath("out/logo_res");
    ASSERT_EQ(unpack(image, out), 0) << res_img_last_error();
    // The count rules out any extra or temporary file left in the output folder.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), files.size());
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_EQ(readFile(out + "/" + it.key()), it.value()) << it.key().toStdString();

    // The independent reader sees the same entries, in byte order of the names.
    ASSERT_TOOL(python, "python3");
    const ProcessResult r = runProcess(python, {sourceDir() + "/tests/outside/read_logo.py", image});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    const QJsonArray entries = QJsonDocument::fromJson(r.output).object()["entries"].toArray();
    QStringList names = files.keys();
    // The Python reader reports entries in the byte order of their UTF-8 names, so the expected
    // names are sorted on their UTF-8 bytes rather than by QString comparison.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    ASSERT_EQ(entries.size(), names.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject e = entries.at(i).toObject();
        EXPECT_EQ(e["name"].toString(), names[i]);
        EXPECT_EQ(e["size"].toInteger(), files[names[i]].size());
        EXPECT_EQ(e["sha256"].toString().toLatin1(),
                  QCryptographicHash::hash(files[names[i]], QCryptographicHash::Sha256).toHex());
    }
}

TEST(LogoImage, DocumentedExampleAndDamage)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("res/poweron"), "abc");
    const QString image = dir.filePath("logo.img");
    ASSERT_EQ(pack(dir.filePath("res"), image), 0);
    const QByteArray good = readFile(image);
    // The header takes 64 bytes and the one entry 32 more, with the name "poweron" and its zero in
    // bytes 88 to 95. The three content bytes follow at 96 to 98, so 96 + 3 = 99.
    ASSERT_EQ(good.size(), 99); // docs/formats/logo.md, worked example
    EXPECT_EQ(good.left(8), QByteArray("IWLG\r\n\x1a\n"));
    EXPECT_EQ(good.mid(64 + 24, 8), QByteArray("poweron\0", 8));
    EXPECT_EQ(good.mid(96), QByteArray("abc"));

    // Any changed byte and any truncation is refused, and nothing is written.
    const QString out = dir.filePath("out");
    // At each position two images are tried: one with bit 2 of that byte flipped, and one cut to
    // its first i bytes (from empty up to 98). Each must be refused.
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        bad[i] = char(bad[i] ^ 0x04);
        writeFile(image, bad);
        ASSERT_NE(unpack(image, out), 0) << "byte " << i;
        writeFile(image, good.left(i));
        ASSERT_NE(unpack(image, out), 0) << "length " << i;
    }
    // Every attempt failed, so nothing was written into out.
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_NE(std::string(res_img_last_error()), "");
}

TEST(LogoImage, UnpackModesAndPackRefusals)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("res/poweron"), "new");
    writeFile(dir.filePath("res/bootup"), "new boot");
    const QString image = dir.filePath("logo.img");
    ASSERT_EQ(pack(dir.filePath("res"), image), 0);

    const QString out = dir.filePath("out");
    writeFile(out + "/bootup", "old");
    // Mode 0 refuses because bootup already exists. It refuses before writing anything, so poweron
    // is not created either.
    EXPECT_NE(unpack(image, out, 0), 0) << "mode 0 keeps existing files";
    EXPECT_FALSE(QFile::exists(out + "/poweron")) << "and then writes nothing";
    EXPECT_EQ(readFile(out + "/bootup"), QByteArray("old"));
    // Mode 2 is refused here as well. Only mode 1 then replaces the old bootup.
    EXPECT_NE(unpack(image, out, 2), 0);
    ASSERT_EQ(unpack(image, out, 1), 0);
    EXPECT_EQ(readFile(out + "/bootup"), QByteArray("new boot"));

    // A sub-folder would be lost: the pack fails and the old image stays.
    const QByteArray before = readFile(image);
    // An empty sub-folder is enough to make the pack fail. The error names it, and the image made
    // earlier stays as it was.
    QDir().mkpath(dir.filePath("res/sub"));
    EXPECT_NE(pack(dir.filePath("res"), image), 0);
    EXPECT_NE(std::string(res_img_last_error()).find("sub"), std::string::npos);
    EXPECT_EQ(readFile(image), before);
    EXPECT_NE(pack(dir.filePath("missing"), image), 0);
    EXPECT_NE(unpack(dir.filePath("missing.img"), out), 0);

    // An empty folder makes a valid empty image.
    QDir().mkpath(dir.filePath("none"));
    ASSERT_EQ(pack(dir.filePath("none"), image), 0);
    EXPECT_EQ(unpack(image, dir.filePath("none-out")), 0);
}
