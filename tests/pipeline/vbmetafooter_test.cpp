// A boot image built again gets back the verified-boot footer of the image
// it replaces (restoreFooter). The old image, its signed footer and the top
// vbmeta come from tests/imageformats/make_vbmeta.py (hashlib digests,
// openssl signatures, keys made by openssl here); the new digest is worked
// out here with SHA-256 of the salt and the new bytes.

#include "pipeline/vbmetastage.h"

#include "core/process.h"
#include "imageformats/vbmeta.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>

#include <cstring>

namespace {

ProcessResult helper(const QString &program, const QStringList &args)
{
    ProcessOptions o;
    o.timeoutMs = 120000;
    o.mergeChannels = true;
    o.log = false;
    return runProcess(program, args, o);
}

QString makeKey(const QString &path)
{
    const ProcessResult r = helper(findTool(QStringLiteral("openssl")),
                                   {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                    QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"),
                                    QStringLiteral("-out"), path});
    EXPECT_TRUE(r.ok()) << r.output.toStdString();
    return path;
}

bool makeVbmeta(const QStringList &args)
{
    const ProcessResult r = helper(findTool(QStringLiteral("python3")),
                                   QStringList{sourceDir() + QStringLiteral("/tests/imageformats/make_vbmeta.py")} + args);
    EXPECT_TRUE(r.ok()) << r.output.toStdString();
    return r.ok();
}

// The vbmeta in the footer of an image.
bool footerImage(const QByteArray &bytes, vbmeta::Image &image)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const vbmeta::ReadAt read = [&](std::uint64_t o, unsigned char *b, std::size_t n) {
        if (o > std::uint64_t(bytes.size()) || n > std::uint64_t(bytes.size()) - o)
            return false;
        std::copy(data + o, data + o + n, b);
        return true;
    };
    vbmeta::Footer footer;
    ImageStatus status;
    return vbmeta::readFooterImage(read, std::uint64_t(bytes.size()), footer, image, status);
}

} // namespace

// A footer signed with the key of vbmeta (boot included by a hash
// descriptor) or of its own chained slot: signed again only with that key,
// refused without it or with another, unsigned with verification disabled;
// an image rebuilt to the same bytes keeps its footer without a key.
TEST(VbmetaFooter, SignedFooterFollowsTheKeyOfItsVbmeta)
{
    ASSERT_TOOL(python, "python3");
    ASSERT_TOOL(openssl, "openssl");
    TempWorkspace ws;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level1")));
    const QString key = makeKey(ws.file(QStringLiteral("key.pem")));
    const QString other = makeKey(ws.file(QStringLiteral("other.pem")));
    const QString previous = QStringLiteral("tmp/level1/boot.PARTITION");
    const QByteArray oldData = patternBytes(20000, 5);
    const QByteArray newData = patternBytes(23000, 6);

    struct Case
    {
        const char *what;
        bool chained;            // vbmeta chains to boot instead of holding its hash
        QMap<QString, QString> keys;
        bool disable;
        bool sameBytes;          // rebuilt to the bytes it had
        const char *refusal;     // part of the error, or null for success
        bool signedAfter;
    };
    const Case cases[] = {
        {"no key", false, {}, false, false, "assign a verified-boot key for vbmeta (--avb-key vbmeta=FILE.pem)", false},
        {"another key", false, {{QStringLiteral("vbmeta"), other}}, false, false,
         "the key assigned to vbmeta is not the one its footer was signed with", false},
        {"vbmeta's key", false, {{QStringLiteral("vbmeta"), key}}, false, false, nullptr, true},
        {"verification disabled", false, {}, true, false, nullptr, false},
        {"same bytes, no key", false, {}, false, true, nullptr, true},
        {"chained, vbmeta's key only", true, {{QStringLiteral("vbmeta"), key}}, false, false,
         "assign a verified-boot key for boot (--avb-key boot=FILE.pem)", false},
        {"chained, its own key", true, {{QStringLiteral("boot"), key}}, false, false, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(previous, oldData));
        const QString data = ws.file(QStringLiteral("data"));
        ASSERT_TRUE(writeFile(data, oldData));
        QStringList top{QStringLiteral("tmp/level1/vbmeta.PARTITION"), QStringLiteral("--algorithm"),
                        QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"), other};
        top << (c.chained ? QStringList{QStringLiteral("--chain"), QStringLiteral("boot:1:") + key}
                          : QStringList{QStringLiteral("--hash"), QStringLiteral("boot:%1:0102").arg(data)});
        ASSERT_TRUE(makeVbmeta(top));
        ASSERT_TRUE(makeVbmeta({QStringLiteral("unused"), QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"),
                                QStringLiteral("--key"), key, QStringLiteral("--prop"), QStringLiteral("board=tarvo"),
                                QStringLiteral("--hash"), QStringLiteral("boot:%1:a1b2").arg(previous),
                                QStringLiteral("--footer-on"), previous, QStringLiteral("--partition-size"),
                                QStringLiteral("65536")}));
        const QByteArray oldImage = readFile(previous);
        const QByteArray content = c.sameBytes ? oldData : newData;
        const QString rebuilt = ws.file(QStringLiteral("boot_new.img"));
        ASSERT_TRUE(writeFile(rebuilt, content));

        QStringList notes;
        QString error;
        const bool ok = restoreFooter(QStringLiteral("boot"), previous, rebuilt, {c.keys, c.disable}, &notes, &error);
        EXPECT_EQ(readFile(previous), oldImage);
        if (c.refusal) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(error.contains(QLatin1String(c.refusal))) << error.toStdString();
            EXPECT_EQ(readFile(rebuilt), content);
            continue;
        }
        ASSERT_TRUE(ok) << error.toStdString();
        const QByteArray image = readFile(rebuilt);
        ASSERT_EQ(image.size(), 65536);
        EXPECT_EQ(image.left(content.size()), content);
        vbmeta::Image meta, oldMeta;
        ASSERT_TRUE(footerImage(image, meta));
        ASSERT_TRUE(footerImage(oldImage, oldMeta));
        EXPECT_EQ(meta.signedImage, c.signedAfter);
        EXPECT_EQ(meta.header.algorithm, c.signedAfter ? vbmeta::AlgSha256Rsa2048 : vbmeta::AlgNone);
        ASSERT_EQ(meta.descriptors.size(), 2u);
        EXPECT_EQ(meta.descriptors[0].raw, oldMeta.descriptors[0].raw); // the property
        const vbmeta::Descriptor &hash = meta.descriptors[1];
        EXPECT_EQ(hash.imageSize, std::uint64_t(content.size()));
        EXPECT_EQ(hash.salt, oldMeta.descriptors[1].salt);
        const QByteArray digest =
            QCryptographicHash::hash(QByteArray::fromHex("a1b2") + content, QCryptographicHash::Sha256);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(hash.digest.data()), qsizetype(hash.digest.size())), digest);
        if (c.signedAfter) {
            EXPECT_EQ(meta.publicKey, oldMeta.publicKey);
        }
        if (c.sameBytes) {
            EXPECT_EQ(image, oldImage);
        }
    }

    // An image grown past what its partition holds with the footer.
    const QString grown = ws.file(QStringLiteral("grown.img"));
    ASSERT_TRUE(writeFile(grown, patternBytes(64000, 7)));
    QStringList notes;
    QString error;
    EXPECT_FALSE(restoreFooter(QStringLiteral("boot"), previous, grown, {{{QStringLiteral("boot"), key}}, false}, &notes,
                               &error));
    EXPECT_TRUE(error.contains(QLatin1String("do not fit a partition of 65536 bytes"))) << error.toStdString();
    EXPECT_EQ(readFile(grown), patternBytes(64000, 7));
}

// No footer on the image it replaces: the rebuilt image is left alone.
TEST(VbmetaFooter, ImageWithoutFooterIsLeftAsBuilt)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeFile(QStringLiteral("old.img"), patternBytes(9000, 1)));
    ASSERT_TRUE(writeFile(QStringLiteral("new.img"), patternBytes(9100, 2)));
    QStringList notes;
    QString error;
    EXPECT_TRUE(restoreFooter(QStringLiteral("boot"), QStringLiteral("old.img"), QStringLiteral("new.img"), {}, &notes,
                              &error));
    EXPECT_EQ(readFile(QStringLiteral("new.img")), patternBytes(9100, 2));
    EXPECT_TRUE(notes.isEmpty());
}

// A footer that also carries another partition's hash descriptor: only the
// rebuilt image's own descriptor takes the new digest.
TEST(VbmetaFooter, OnlyTheImagesOwnDescriptorIsRecomputed)
{
    ASSERT_TOOL(python, "python3");
    TempWorkspace ws;
    const QString old = ws.file(QStringLiteral("old.img")), dtbo = ws.file(QStringLiteral("dtbo.img")),
                  rebuilt = ws.file(QStringLiteral("new.img"));
    ASSERT_TRUE(writeFile(old, patternBytes(9000, 1)));
    ASSERT_TRUE(writeFile(dtbo, patternBytes(5000, 3)));
    ASSERT_TRUE(makeVbmeta({ws.file(QStringLiteral("unused")), QStringLiteral("--footer-on"), old,
                            QStringLiteral("--partition-size"), QStringLiteral("65536"), QStringLiteral("--hash"),
                            QStringLiteral("boot:%1:0a0b").arg(old), QStringLiteral("--hash"),
                            QStringLiteral("dtbo:%1:0c0d").arg(dtbo)}));
    const QByteArray content = patternBytes(9100, 2);
    ASSERT_TRUE(writeFile(rebuilt, content));
    vbmeta::Image before, after;
    ASSERT_TRUE(footerImage(readFile(old), before));
    QStringList notes;
    QString error;
    ASSERT_TRUE(restoreFooter(QStringLiteral("boot"), old, rebuilt, {}, &notes, &error)) << error.toStdString();
    ASSERT_TRUE(footerImage(readFile(rebuilt), after));
    ASSERT_EQ(after.descriptors.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const vbmeta::Descriptor &d = after.descriptors[i];
        if (d.partitionName == "dtbo") {
            EXPECT_EQ(d.raw, before.descriptors[i].raw);
        } else {
            const QByteArray digest = QCryptographicHash::hash(QByteArray::fromHex("0a0b") + content, QCryptographicHash::Sha256);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(d.digest.data()), qsizetype(d.digest.size())), digest);
        }
    }
}

// A partition remade with a hash tree that carried forward error correction
// gets its FEC back: the tree and the FEC data after it are the bytes the
// fixture maker's own Reed-Solomon coder (Python) writes for the same data,
// and the footer's descriptor names them and checks.
TEST(VbmetaFooter, HashTreeFooterRebuildsTheFec)
{
    ASSERT_TOOL(python, "python3");
    TempWorkspace ws;
    const QByteArray data = patternBytes(20 * 4096, 9);
    const QString ours = ws.file(QStringLiteral("system.img"));
    const QString theirs = ws.file(QStringLiteral("oracle.img"));
    ASSERT_TRUE(writeFile(ours, data));
    ASSERT_TRUE(writeFile(theirs, data));
    ASSERT_TRUE(makeVbmeta({ws.file(QStringLiteral("oracle-vbmeta.img")), QStringLiteral("--hashtree"),
                            QStringLiteral("system:%1:c0ffee:4096:2").arg(theirs)}));
    const QByteArray expected = readFile(theirs);

    vbmeta::Descriptor d;
    d.dmVerityVersion = 1;
    d.partitionName = "system";
    d.hashAlgorithm = "sha256";
    d.dataBlockSize = d.hashBlockSize = 4096;
    d.salt = {0xc0, 0xff, 0xee};
    d.fecNumRoots = 2;
    QString error;
    ASSERT_TRUE(appendHashTreeFooter(ours, d, &error)) << error.toStdString();
    EXPECT_EQ(d.fecOffset, 21u * 4096); // the data, then one block of tree
    EXPECT_EQ(d.fecSize, 2u * 4096);    // one round, two roots
    const QByteArray image = readFile(ours);
    EXPECT_TRUE(image.left(expected.size()) == expected);
    vbmeta::Image meta;
    ASSERT_TRUE(footerImage(image, meta));
    ASSERT_EQ(meta.descriptors.size(), 1u);
    EXPECT_EQ(meta.descriptors[0].fecOffset, d.fecOffset);
    EXPECT_EQ(meta.descriptors[0].fecSize, d.fecSize);
    ImageStatus status;
    const vbmeta::ReadAt read = [&](std::uint64_t o, unsigned char *b, std::size_t n) {
        if (o > std::uint64_t(image.size()) || n > std::uint64_t(image.size()) - o)
            return false;
        std::memcpy(b, image.constData() + o, n);
        return true;
    };
    EXPECT_TRUE(vbmeta::checkDescriptor(meta.descriptors[0], read, std::uint64_t(image.size()), status))
        << status.message();
}
