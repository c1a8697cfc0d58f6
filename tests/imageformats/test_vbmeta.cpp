// Verified-boot metadata: images made by tests/imageformats/make_vbmeta.py
// (fields laid out from the published layout, digests from hashlib,
// signatures by the openssl program, keys made by openssl at test time) are
// read back field by field; damaged copies are refused with what is wrong;
// the hash tree is checked against one worked out here from the SHA-256 of
// each block.

#include "testsupport.h"

#include "core/process.h"
#include "imageformats/vbmeta.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Uses QFile::encodeName, so the path is in the local 8-bit encoding that ::open and the library
// receive.
std::string local(const QString &path) { return QFile::encodeName(path).toStdString(); }

std::vector<unsigned char> bytesOf(const QByteArray &b)
{
    return std::vector<unsigned char>(b.begin(), b.end());
}

// The lambda holds its own QByteArray, so the reader stays usable after the caller's array is
// gone; a read succeeds only if the whole range lies inside the data.
vbmeta::ReadAt bufferReader(const QByteArray &data)
{
    return [data](std::uint64_t offset, unsigned char *buffer, std::size_t length) {
        // Checks offset first, so that size - offset cannot wrap; with 10000 bytes, offset 9999
        // allows length 1 but not 2, and offset 10000 allows only length 0.
        if (offset > std::uint64_t(data.size()) || length > std::uint64_t(data.size()) - offset)
            return false;
        std::memcpy(buffer, data.constData() + offset, length);
        return true;
    };
}

// Allows the child up to 300000 ms, and merges stderr into the output, which the failure messages
// print.
ProcessOptions longWait()
{
    ProcessOptions o;
    o.timeoutMs = 300000;
    o.mergeChannels = true;
    return o;
}

// Each test gets a new fixture and so a new temporary directory; keys and files do not carry over
// between tests.
class VbmetaTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // An RSA key of the given size, made by openssl.
    QString makeKey(int bits)
    {
        const QString key = path(QStringLiteral("key%1.pem").arg(bits));
        // Keys are cached by bit count within one test, so a second call with the same size
        // returns the same key file.
        if (QFile::exists(key))
            return key;
        const ProcessResult r = runProcess(QStringLiteral("openssl"),
                                           {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                            QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:%1").arg(bits),
                                            QStringLiteral("-out"), key},
                                           longWait());
        // Uses EXPECT because the function returns a path; on failure the path is still returned,
        // and the later make or load fails as well.
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.output.toStdString();
        return key;
    }
    // Runs the fixture maker; true when it succeeded.
    bool make(const QStringList &arguments)
    {
        // An empty result means python3 was not found, and the run below then fails.
        const QString python = findTool(QStringLiteral("python3"));
        EXPECT_FALSE(python.isEmpty());
        // Runs the maker script from the source tree, passing the arguments through unchanged.
        const ProcessResult r = runProcess(python, QStringList{sourceDir() + QStringLiteral("/tests/imageformats/make_vbmeta.py")} + arguments,
                                           longWait());
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.output.toStdString();
        return r.finished && r.exitCode == 0;
    }
    bool parse(const QByteArray &bytes, vbmeta::Image &image, ImageStatus &status)
    {
        return vbmeta::parseImage(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()),
                                  image, status);
    }
};

TEST_F(VbmetaTest, SignedImagesOfEachAlgorithmAreReadAndVerified)
{
    // Maps each algorithm name to the number expected in the header; NONE has no key size and
    // number 0.
    const struct
    {
        const char *name;
        int bits;
        std::uint32_t number;
    } cases[] = {{"SHA256_RSA2048", 2048, 1}, {"SHA512_RSA2048", 2048, 4}, {"SHA256_RSA4096", 4096, 2},
                 {"SHA512_RSA4096", 4096, 5}, {"NONE", 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = path(QStringLiteral("%1.img").arg(QLatin1String(c.name)));
        QStringList args{out, QStringLiteral("--algorithm"), QLatin1String(c.name), QStringLiteral("--rollback"),
                         QStringLiteral("7"), QStringLiteral("--flags"), QStringLiteral("2")};
        // The unsigned NONE case gets no --key.
        if (c.bits)
            args << QStringLiteral("--key") << makeKey(c.bits);
        ASSERT_TRUE(make(args));
        vbmeta::Image image;
        ImageStatus status;
        ASSERT_TRUE(parse(readFile(out), image, status)) << status.message();
        EXPECT_EQ(image.header.algorithm, c.number);
        EXPECT_EQ(image.signedImage, c.bits != 0);
        EXPECT_EQ(image.header.rollbackIndex, 7u);
        // The maker was given flags 2, which must equal kFlagVerificationDisabled.
        EXPECT_EQ(image.header.flags, vbmeta::kFlagVerificationDisabled);
        // No --release was passed, so this is the string the maker writes by default.
        EXPECT_EQ(image.header.releaseString, "fixture 1.0");
        // An 8-byte prefix plus the modulus and rr of bits / 8 bytes each: 2048 bits gives 8 + 512
        // = 520, and unsigned images have no key.
        EXPECT_EQ(image.publicKey.size(), c.bits ? 8 + std::size_t(c.bits) / 4 : 0u);
    }
}

TEST_F(VbmetaTest, PublicKeyMatchesTheKeyOpensslMade)
{
    const QString key = makeKey(2048);
    const QString blob = path(QStringLiteral("pub.bin"));
    // --pubkey-out writes the maker's encoding of the key's public part, which is compared with
    // ours below.
    ASSERT_TRUE(make({path(QStringLiteral("x.img")), QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"),
                      QStringLiteral("--key"), key, QStringLiteral("--pubkey-out"), blob}));
    const std::vector<unsigned char> expected = bytesOf(readFile(blob));
    std::uint32_t bits = 0;
    std::vector<unsigned char> modulus;
    std::string error;
    ASSERT_TRUE(vbmeta::decodePublicKey(expected.data(), expected.size(), bits, modulus, error)) << error;
    EXPECT_EQ(bits, 2048u);
    // Re-encoding from the modulus alone must rebuild every byte, rr included.
    EXPECT_EQ(vbmeta::encodePublicKey(modulus), expected);
    // A wrong rr is refused.
    std::vector<unsigned char> bad = expected;
    // Flips the blob's final byte, which lies in rr.
    bad.back() ^= 1;
    EXPECT_FALSE(vbmeta::decodePublicKey(bad.data(), bad.size(), bits, modulus, error));
}

TEST_F(VbmetaTest, DescriptorsAreReadAndCheckedAgainstTheirImages)
{
    const QString key = makeKey(2048);
    const QString chainKey = makeKey(4096);
    // Boot is 10000 bytes, not a whole number of 4096-byte blocks; system is exactly 40 blocks.
    const QByteArray bootData = patternBytes(10000, 1);
    const QByteArray systemData = patternBytes(40 * 4096, 2);
    ASSERT_TRUE(writeFile(path(QStringLiteral("boot.img")), bootData));
    ASSERT_TRUE(writeFile(path(QStringLiteral("system.img")), systemData));
    const QString out = path(QStringLiteral("vbmeta.img"));
    ASSERT_TRUE(make({out, QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"), key,
                      QStringLiteral("--prop"), QStringLiteral("com.example.fingerprint=abc/def:1"),
                      QStringLiteral("--hash"), QStringLiteral("boot:%1:0011223344").arg(path(QStringLiteral("boot.img"))),
                      QStringLiteral("--hashtree"),
                      QStringLiteral("system:%1:a1b2c3:4096").arg(path(QStringLiteral("system.img"))),
                      QStringLiteral("--cmdline"), QStringLiteral("dm=\"1 vroot\" ro"), QStringLiteral("--chain"),
                      QStringLiteral("vbmeta_system:1:%1").arg(chainKey)}));
    vbmeta::Image image;
    ImageStatus status;
    ASSERT_TRUE(parse(readFile(out), image, status)) << status.message();
    // One descriptor per option: property, hash, hash tree, command line and chain.
    ASSERT_EQ(image.descriptors.size(), 5u);

    // The descriptors come back as property, hash tree, hash, command line, chain, which differs
    // from the argument order, where hash came before hashtree.
    const vbmeta::Descriptor &prop = image.descriptors[0];
    EXPECT_EQ(prop.tag, vbmeta::TagProperty);
    EXPECT_EQ(prop.key, "com.example.fingerprint");
    EXPECT_EQ(prop.value, "abc/def:1");

    const vbmeta::Descriptor &tree = image.descriptors[1];
    EXPECT_EQ(tree.tag, vbmeta::TagHashtree);
    EXPECT_EQ(tree.partitionName, "system");
    EXPECT_EQ(tree.imageSize, 40u * 4096);
    // The stored tree starts right after the 40 data blocks.
    EXPECT_EQ(tree.treeOffset, 40u * 4096);
    EXPECT_EQ(tree.dataBlockSize, 4096u);
    EXPECT_EQ(tree.salt, (std::vector<unsigned char>{0xa1, 0xb2, 0xc3}));

    const vbmeta::Descriptor &hash = image.descriptors[2];
    EXPECT_EQ(hash.tag, vbmeta::TagHash);
    EXPECT_EQ(hash.partitionName, "boot");
    EXPECT_EQ(hash.imageSize, 10000u);
    EXPECT_EQ(hash.hashAlgorithm, "sha256");
    // The digest is the SHA-256 of the salt bytes followed by the image, as QCryptographicHash
    // computes it here.
    EXPECT_EQ(hash.digest, bytesOf(QCryptographicHash::hash(QByteArray::fromHex("0011223344") + bootData,
                                                            QCryptographicHash::Sha256)));

    // Laid out again from their fields, the descriptors are the maker's bytes.
    for (const vbmeta::Descriptor &d : image.descriptors) {
        // Clearing raw forces encodeDescriptor to rebuild the bytes from the parsed fields alone.
        vbmeta::Descriptor again = d;
        again.raw.clear();
        ImageStatus encoded;
        ASSERT_TRUE(vbmeta::encodeDescriptor(again, encoded)) << encoded.message();
        EXPECT_EQ(again.raw, d.raw) << vbmeta::tagName(d.tag);
    }

    EXPECT_EQ(image.descriptors[3].commandLine, "dm=\"1 vroot\" ro");
    const vbmeta::Descriptor &chain = image.descriptors[4];
    EXPECT_EQ(chain.partitionName, "vbmeta_system");
    EXPECT_EQ(chain.rollbackIndexLocation, 1u);
    // The chain holds the 4096-bit key: 8 + 4096 / 4 = 1032 bytes.
    EXPECT_EQ(chain.publicKey.size(), 8u + 1024u);

    // The images as they are pass; one changed byte in each is named.
    const QByteArray boot = readFile(path(QStringLiteral("boot.img")));
    const QByteArray system = readFile(path(QStringLiteral("system.img")));
    ImageStatus ok;
    EXPECT_TRUE(vbmeta::checkDescriptor(hash, bufferReader(boot), boot.size(), ok)) << ok.message();
    EXPECT_TRUE(vbmeta::checkDescriptor(tree, bufferReader(system), system.size(), ok)) << ok.message();
    QByteArray changedBoot = boot;
    // Flips the last byte of the 10000-byte boot image.
    changedBoot[9999] = char(changedBoot[9999] ^ 1);
    ImageStatus bad;
    EXPECT_FALSE(vbmeta::checkDescriptor(hash, bufferReader(changedBoot), changedBoot.size(), bad));
    EXPECT_NE(bad.message().find("boot: hash mismatch"), std::string::npos) << bad.message();
    QByteArray changedSystem = system;
    // The flipped byte is in data block 5, so the recomputed root differs from the stored one.
    changedSystem[5 * 4096 + 3] = char(changedSystem[5 * 4096 + 3] ^ 1);
    ImageStatus bad2;
    EXPECT_FALSE(vbmeta::checkDescriptor(tree, bufferReader(changedSystem), changedSystem.size(), bad2));
    EXPECT_NE(bad2.message().find("system: hash tree root mismatch"), std::string::npos) << bad2.message();
    // A damaged stored tree with the data intact.
    QByteArray changedTree = system;
    // Only the stored tree changes, so the data still gives the right root and the stored copy
    // alone is named.
    changedTree[40 * 4096 + 1] = char(changedTree[40 * 4096 + 1] ^ 1);
    ImageStatus bad3;
    EXPECT_FALSE(vbmeta::checkDescriptor(tree, bufferReader(changedTree), changedTree.size(), bad3));
    EXPECT_NE(bad3.message().find("hash tree stored"), std::string::npos) << bad3.message();
}

// A two-level tree with 512-byte hash blocks over 40 data blocks of 4096
// bytes, worked out here: level 0 has 40 digests (1280 bytes, three hash
// blocks), level 1 three digests in one block, the root the digest of that
// block; stored top level first.
TEST_F(VbmetaTest, HashTreeMatchesOneWorkedOutFromBlockDigests)
{
    // 163740 bytes: the last block holds 3996 data bytes and 100 zeros of padding.
    const QByteArray data = patternBytes(40 * 4096 - 100, 9); // the last block zero-filled
    const QByteArray salt = QByteArray::fromHex("5a17");
    // Each digest covers the salt followed by the block.
    auto sha = [&salt](const QByteArray &block) {
        return QCryptographicHash::hash(salt + block, QCryptographicHash::Sha256);
    };
    QByteArray level0;
    for (int b = 0; b < 40; ++b)
        level0 += sha(data.mid(b * 4096, 4096).leftJustified(4096, '\0'));
    // 40 digests of 32 bytes take 1280 bytes, padded to three 512-byte hash blocks (1536 bytes).
    level0 = level0.leftJustified(1536, '\0');
    QByteArray level1;
    for (int b = 0; b < 3; ++b)
        level1 += sha(level0.mid(b * 512, 512));
    // Three 32-byte digests take 96 bytes, padded to one 512-byte block, whose digest is the root.
    level1 = level1.leftJustified(512, '\0');
    const QByteArray root = sha(level1);

    vbmeta::HashTree tree;
    ImageStatus status;
    ASSERT_TRUE(vbmeta::computeHashTree("sha256", 4096, 512, bytesOf(salt), bufferReader(data), data.size(), tree, status))
        << status.message();
    EXPECT_EQ(tree.rootDigest, bytesOf(root));
    // Top level first: 512 bytes of level 1, then 1536 bytes of level 0, 2048 bytes in all, as
    // hashTreeSize reports below.
    EXPECT_EQ(tree.tree, bytesOf(level1 + level0));
    std::uint64_t size = 0;
    ASSERT_TRUE(vbmeta::hashTreeSize("sha256", 4096, 512, data.size(), size));
    EXPECT_EQ(size, 2048u);

    // One block: no tree, the root is that block's digest.
    const QByteArray small = patternBytes(1000, 3);
    // With a 4096-byte hash block and only one data block, there is no level to store.
    ASSERT_TRUE(vbmeta::computeHashTree("sha256", 4096, 4096, bytesOf(salt), bufferReader(small), small.size(), tree, status));
    EXPECT_TRUE(tree.tree.empty());
    EXPECT_EQ(tree.rootDigest, bytesOf(sha(small.leftJustified(4096, '\0'))));
    // Block sizes that are not powers of two are refused.
    EXPECT_FALSE(vbmeta::computeHashTree("sha256", 4000, 4096, {}, bufferReader(small), small.size(), tree, status));
}

TEST_F(VbmetaTest, DamagedImagesAreRefusedWithWhatIsWrong)
{
    const QString out = path(QStringLiteral("v.img"));
    ASSERT_TRUE(make({out, QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"),
                      makeKey(2048), QStringLiteral("--prop"), QStringLiteral("a=b")}));
    const QByteArray good = readFile(out);
    // Header fields by offset; the auxiliary block starts at 256 + 320 (hash
    // 32 + signature 256, rounded to 64), with the property descriptor first.
    const int aux = 256 + 320;
    // Writes v as 8 bytes, most significant byte first, at byte offset at.
    auto be64 = [](QByteArray &b, int at, quint64 v) {
        for (int i = 0; i < 8; ++i)
            b[at + i] = char(v >> (56 - 8 * i));
    };
    // The 8 bytes at 12 get 321, not a multiple of 64, and those at 20 get 1 MiB, past the image.
    // Byte 31 is the low byte of the field the message calls the algorithm. aux + 8 and aux + 16
    // are fields of the first (property) descriptor. aux + 32 changes a byte inside it, so only
    // the stored hash disagrees. 256 + 40 lies in the signature, which starts at 256 + 32. Byte
    // 175 becomes nonzero, leaving the release string without an end.
    const struct
    {
        const char *what;
        std::function<void(QByteArray &)> damage;
        const char *message;
    } cases[] = {
        {"bad magic", [](QByteArray &b) { b[0] = 'X'; }, "bad magic"},
        {"shorter than the header", [](QByteArray &b) { b.truncate(100); }, "shorter than its 256-byte header"},
        {"blocks past the end", [&](QByteArray &b) { be64(b, 20, 1u << 20); }, "run past the"},
        {"blocks not aligned", [&](QByteArray &b) { be64(b, 12, 321); }, "not multiples of 64"},
        {"public key past its block", [&](QByteArray &b) { be64(b, 64, 1u << 16); }, "public key"},
        {"descriptor past its area", [&](QByteArray &b) { be64(b, aux + 8, 4096); }, "run past the descriptor area"},
        {"property past its descriptor", [&](QByteArray &b) { be64(b, aux + 16, 100); }, "run past its"},
        {"unknown algorithm", [&](QByteArray &b) { b[31] = 9; }, "unknown algorithm"},
        {"descriptor changed", [&](QByteArray &b) { b[aux + 32] = 'c'; }, "does not match the stored hash"},
        {"signature changed", [&](QByteArray &b) { b[256 + 40] = char(b[256 + 40] ^ 1); }, "signature does not verify"},
        {"release string unterminated", [&](QByteArray &b) { b[128 + 47] = 'x'; }, "release string"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an untouched copy, so exactly one fault is present each time.
        QByteArray bytes = good;
        c.damage(bytes);
        vbmeta::Image image;
        ImageStatus status;
        EXPECT_FALSE(parse(bytes, image, status));
        EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
    }
}

TEST_F(VbmetaTest, FooterAtTheEndOfAPartitionImage)
{
    const QString boot = path(QStringLiteral("boot.img"));
    const QByteArray data = patternBytes(12345, 5);
    ASSERT_TRUE(writeFile(boot, data));
    const QString copy = path(QStringLiteral("data.img"));
    // --hash reads this unchanged copy, while the footer is written onto boot.img itself.
    ASSERT_TRUE(writeFile(copy, data));
    // The main output path goes unused; --footer-on makes the maker write onto boot.img.
    ASSERT_TRUE(make({path(QStringLiteral("unused")), QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"),
                      QStringLiteral("--key"), makeKey(2048), QStringLiteral("--hash"),
                      QStringLiteral("boot:%1:77").arg(copy), QStringLiteral("--footer-on"), boot}));
    const QByteArray image = readFile(boot);
    vbmeta::Footer footer;
    vbmeta::Image meta;
    ImageStatus status;
    ASSERT_TRUE(vbmeta::readFooterImage(bufferReader(image), image.size(), footer, meta, status)) << status.message();
    EXPECT_EQ(footer.originalImageSize, 12345u);
    // 12345 rounded up to a 4096 boundary: 4 * 4096 = 16384.
    EXPECT_EQ(footer.vbmetaOffset, 16384u);
    ASSERT_EQ(meta.descriptors.size(), 1u);
    EXPECT_TRUE(vbmeta::checkDescriptor(meta.descriptors[0], bufferReader(image), image.size(), status)) << status.message();

    // Through a file, as the command reads it.
    const int fd = ::open(local(boot).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Reads the same footer through a file descriptor, from offset 0, over the whole file length.
    EXPECT_TRUE(vbmeta::readFooterImage(vbmeta::fileReader(fd, 0, image.size()), image.size(), footer, meta, status));
    ::close(fd);

    QByteArray far = image;
    // The footer is the last 64 bytes; setting byte 20 of it to 0x7f pushes the vbmeta offset far
    // past the image.
    far[far.size() - 64 + 20] = char(0x7f); // vbmeta offset far past the end
    ImageStatus bad;
    EXPECT_FALSE(vbmeta::readFooterImage(bufferReader(far), far.size(), footer, meta, bad));
    EXPECT_NE(bad.message().find("runs past"), std::string::npos) << bad.message();
    // The plain data has no footer.
    EXPECT_FALSE(vbmeta::hasFooter(bufferReader(data), data.size()));
}

// Re-signing with another key: the changed hash descriptor carries the new
// digest (checked here with QCryptographicHash), every other descriptor and
// the rollback index, flags and release string are the same bytes, and the
// signature verifies with openssl against the new key's public half.
TEST_F(VbmetaTest, ResigningKeepsWhatDidNotChange)
{
    const QString keyA = makeKey(2048);
    // A second 2048-bit key is made directly, because makeKey(2048) would return keyA's cached
    // file.
    const QString keyB = path(QStringLiteral("b.pem"));
    ASSERT_TRUE(runProcess(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                                      QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"),
                                                      QStringLiteral("-out"), keyB}, longWait()).ok());
    ASSERT_TRUE(writeFile(path(QStringLiteral("boot.img")), patternBytes(10000, 1)));
    ASSERT_TRUE(writeFile(path(QStringLiteral("system.img")), patternBytes(9 * 4096, 2)));
    const QString out = path(QStringLiteral("vbmeta.img"));
    ASSERT_TRUE(make({out, QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"), keyA,
                      QStringLiteral("--rollback"), QStringLiteral("12"), QStringLiteral("--flags"), QStringLiteral("0"),
                      QStringLiteral("--release"), QStringLiteral("box 2.1"), QStringLiteral("--prop"), QStringLiteral("k=v"),
                      QStringLiteral("--hashtree"), QStringLiteral("system:%1:aa:4096").arg(path(QStringLiteral("system.img"))),
                      QStringLiteral("--hash"), QStringLiteral("boot:%1:bb").arg(path(QStringLiteral("boot.img"))),
                      QStringLiteral("--chain"), QStringLiteral("vbmeta_system:2:%1").arg(keyA)}));
    vbmeta::Image old;
    ImageStatus status;
    ASSERT_TRUE(parse(readFile(out), old, status)) << status.message();
    // Four descriptors here: property, hash tree, boot hash at index 2, chain.
    ASSERT_EQ(old.descriptors.size(), 4u);

    const QByteArray newBoot = patternBytes(12000, 7);
    std::vector<unsigned char> digest;
    // Reuses the old salt, "bb", so the expected digest below is SHA-256 of bb followed by the new
    // boot data.
    ASSERT_TRUE(vbmeta::computeHashDigest("sha256", old.descriptors[2].salt, bufferReader(newBoot), newBoot.size(), digest, status));
    std::vector<vbmeta::Descriptor> descriptors = old.descriptors;
    // Only the copy is updated; old.descriptors stays as parsed, for the comparisons below.
    ASSERT_TRUE(vbmeta::updateHashDescriptor(descriptors[2], newBoot.size(), digest, status)) << status.message();

    vbmeta::SigningKey key;
    std::string error;
    ASSERT_TRUE(key.load(local(keyB), error)) << error;
    std::vector<unsigned char> bytes;
    // Keeps the old header and public key metadata, but signs with keyB.
    ASSERT_TRUE(vbmeta::buildImage(old.header, descriptors, old.publicKeyMetadata, &key, bytes, status)) << status.message();
    vbmeta::Image again;
    const QByteArray built(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    ASSERT_TRUE(parse(built, again, status)) << status.message();
    EXPECT_TRUE(again.signedImage);
    EXPECT_EQ(again.header.rollbackIndex, 12u);
    EXPECT_EQ(again.header.releaseString, "box 2.1");
    ASSERT_EQ(again.descriptors.size(), 4u);
    for (int i : {0, 1, 3})
        EXPECT_EQ(again.descriptors[i].raw, old.descriptors[i].raw) << i;
    EXPECT_EQ(again.descriptors[2].imageSize, 12000u);
    EXPECT_EQ(again.descriptors[2].digest,
              bytesOf(QCryptographicHash::hash(QByteArray::fromHex("bb") + newBoot, QCryptographicHash::Sha256)));
    // The new size and digest change only field values, not the descriptor's length.
    EXPECT_EQ(again.descriptors[2].raw.size(), old.descriptors[2].raw.size());

    // openssl checks the signature with the new key's public half.
    const QString pub = path(QStringLiteral("b.pub.pem"));
    ASSERT_TRUE(runProcess(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), keyB,
                                                      QStringLiteral("-pubout"), QStringLiteral("-out"), pub}).ok());
    const qsizetype auth = qsizetype(again.header.authenticationSize);
    // The signed bytes are the 256-byte header followed by the auxiliary block; the authentication
    // block in between is left out.
    ASSERT_TRUE(writeFile(path(QStringLiteral("signed.bin")), built.left(256) + built.mid(256 + auth)));
    // The signature follows the 32-byte hash at the start of the authentication block and is 256
    // bytes for RSA-2048.
    ASSERT_TRUE(writeFile(path(QStringLiteral("sig.bin")), built.mid(256 + 32, 256)));
    const ProcessResult verify = runProcess(QStringLiteral("openssl"),
                                            {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"), pub,
                                             QStringLiteral("-signature"), path(QStringLiteral("sig.bin")),
                                             path(QStringLiteral("signed.bin"))});
    EXPECT_TRUE(verify.ok() && verify.output.contains("Verified OK")) << verify.output.toStdString();

    // A key of another size is refused; verification disabled without a key
    // gives an unsigned image with the flags set.
    vbmeta::SigningKey big;
    // A 4096-bit key, which cannot sign the header's SHA256_RSA2048.
    ASSERT_TRUE(big.load(local(makeKey(4096)), error)) << error;
    ImageStatus refused;
    EXPECT_FALSE(vbmeta::buildImage(old.header, descriptors, {}, &big, bytes, refused));
    EXPECT_NE(refused.message().find("a key of 4096 bits cannot sign SHA256_RSA2048"), std::string::npos) << refused.message();
    vbmeta::Header disabled = old.header;
    disabled.algorithm = vbmeta::AlgNone;
    // Old flags were 0, so the result must be exactly the two bits, 1 | 2 = 3.
    disabled.flags |= vbmeta::kFlagHashtreeDisabled | vbmeta::kFlagVerificationDisabled;
    // Builds with no signing key at all, passing nullptr.
    ASSERT_TRUE(vbmeta::buildImage(disabled, old.descriptors, {}, nullptr, bytes, status)) << status.message();
    ASSERT_TRUE(vbmeta::parseImage(bytes.data(), bytes.size(), again, status)) << status.message();
    EXPECT_FALSE(again.signedImage);
    EXPECT_EQ(again.header.flags, 3u);
    // boot.img holds pattern bytes, not a key, so loading it fails.
    EXPECT_FALSE(key.load(local(path(QStringLiteral("boot.img"))), error));
}

// A partition whose data changed gets its hash tree and footer again: on the
// same data the recomputed descriptor is byte for byte the one the
// independent maker wrote; on changed data the new image verifies and its
// digest is the SHA-256 of salt and data computed here.
TEST_F(VbmetaTest, HashTreeAndFooterWrittenForAChangedImage)
{
    const QByteArray systemData = patternBytes(20 * 4096, 11);
    ASSERT_TRUE(writeFile(path(QStringLiteral("system.img")), systemData));
    // No key or algorithm is given, so the parsed image is unsigned.
    ASSERT_TRUE(make({path(QStringLiteral("v.img")), QStringLiteral("--hashtree"),
                      QStringLiteral("system:%1:0f0e:4096").arg(path(QStringLiteral("system.img")))}));
    vbmeta::Image meta;
    ImageStatus status;
    ASSERT_TRUE(parse(readFile(path(QStringLiteral("v.img"))), meta, status)) << status.message();
    const vbmeta::Descriptor original = meta.descriptors.at(0);

    // Recomputes the tree, updates the descriptor's sizes and root, builds an unsigned vbmeta
    // around it, and writes data, tree, vbmeta and footer into a partition of 1 MiB.
    auto rebuild = [&](const QByteArray &data, const QString &source, const QString &destination,
                       vbmeta::Descriptor &d) {
        EXPECT_TRUE(writeFile(source, data));
        vbmeta::HashTree tree;
        EXPECT_TRUE(vbmeta::computeHashTree(d.hashAlgorithm, d.dataBlockSize, d.hashBlockSize, d.salt, bufferReader(data),
                                            data.size(), tree, status)) << status.message();
        // Passes the data size twice, as image size and as tree offset, so the tree directly
        // follows the data.
        EXPECT_TRUE(vbmeta::updateHashtreeDescriptor(d, data.size(), data.size(), tree.tree.size(), tree.rootDigest, status));
        vbmeta::Header h;
        std::vector<unsigned char> footerMeta;
        EXPECT_TRUE(vbmeta::buildImage(h, {d}, {}, nullptr, footerMeta, status)) << status.message();
        vbmeta::FooterLayout layout;
        layout.dataSize = data.size();
        layout.treeOffset = data.size();
        layout.tree = tree.tree;
        // For the changed data, 98304 data bytes plus one 4096-byte tree block give (98304 + 4096
        // + 4095) / 4096 * 4096 = 102400.
        layout.vbmetaOffset = (data.size() + tree.tree.size() + 4095) / 4096 * 4096;
        layout.vbmeta = footerMeta;
        layout.partitionSize = 1 << 20;
        return vbmeta::writeFooterImage(local(source), local(destination), layout, status);
    };
    vbmeta::Descriptor same = original;
    ASSERT_TRUE(rebuild(systemData, path(QStringLiteral("same.raw")), path(QStringLiteral("same.img")), same)) << status.message();
    // On unchanged data the recomputed descriptor must match the maker's bytes exactly.
    EXPECT_EQ(same.raw, original.raw);

    const QByteArray changed = patternBytes(24 * 4096, 12);
    vbmeta::Descriptor d = original;
    const QString image = path(QStringLiteral("changed.img"));
    ASSERT_TRUE(rebuild(changed, path(QStringLiteral("changed.raw")), image, d)) << status.message();
    const QByteArray written = readFile(image);
    // The output fills the full partitionSize of 1 MiB.
    ASSERT_EQ(written.size(), 1 << 20);
    EXPECT_EQ(written.left(changed.size()), changed);
    vbmeta::Footer footer;
    vbmeta::Image inner;
    ASSERT_TRUE(vbmeta::readFooterImage(bufferReader(written), written.size(), footer, inner, status)) << status.message();
    EXPECT_EQ(footer.originalImageSize, std::uint64_t(changed.size()));
    ASSERT_EQ(inner.descriptors.size(), 1u);
    EXPECT_TRUE(vbmeta::checkDescriptor(inner.descriptors[0], bufferReader(written), written.size(), status)) << status.message();
    // 24 blocks: level 0 is 24 digests in one block, the root its digest.
    QByteArray level0;
    // 24 digests of 32 bytes are 768 bytes, one hash block once padded to 4096.
    for (int b = 0; b < 24; ++b)
        level0 += QCryptographicHash::hash(QByteArray::fromHex("0f0e") + changed.mid(b * 4096, 4096), QCryptographicHash::Sha256);
    EXPECT_EQ(inner.descriptors[0].digest,
              bytesOf(QCryptographicHash::hash(QByteArray::fromHex("0f0e") + level0.leftJustified(4096, '\0'),
                                               QCryptographicHash::Sha256)));

    // A vbmeta that would overlap the data is refused; the output stays.
    vbmeta::FooterLayout overlap;
    overlap.dataSize = changed.size();
    // A vbmeta at 4096 would overlap the 98304 data bytes.
    overlap.vbmetaOffset = 4096;
    overlap.vbmeta.assign(256, 0);
    overlap.partitionSize = 1 << 20;
    ImageStatus refused;
    EXPECT_FALSE(vbmeta::writeFooterImage(local(path(QStringLiteral("changed.raw"))), local(image), overlap, refused));
    // The refused write leaves the earlier output unchanged.
    EXPECT_EQ(readFile(image), written);
}

} // namespace

// Forward error correction: the FEC data of a small partition (a few data
// blocks and its hash tree) computed by the fixture maker's own Reed-Solomon
// coder in Python equals ours byte for byte, for 2 and 4 roots and an input
// that does not fill its last round; the descriptor check takes it, and
// refuses a damaged FEC byte and a FEC header whose hash does not match.
TEST_F(VbmetaTest, FecMatchesAnIndependentReedSolomonCoder)
{
    // 6 and 9 blocks fit into one round; 300 blocks exceed the 253 blocks a round holds with 2
    // roots, and the last round is left partly empty.
    const struct
    {
        int blocks;
        int roots;
        bool header;
    } cases[] = {{6, 2, false}, {9, 4, true}, {300, 2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks, " << c.roots << " roots");
        const QString image = path(QStringLiteral("fec.img"));
        // The pattern seed is the block count, so each case has different data.
        const QByteArray data = patternBytes(c.blocks * 4096, quint32(c.blocks));
        ASSERT_TRUE(writeFile(image, data));
        // The spec reads partition:file:salt:data block size:roots.
        QStringList args{path(QStringLiteral("fec-vbmeta.img")), QStringLiteral("--hashtree"),
                         QStringLiteral("system:%1:5a5a:4096:%2").arg(image).arg(c.roots)};
        if (c.header)
            args << QStringLiteral("--fec-header");
        ASSERT_TRUE(make(args));
        vbmeta::Image meta;
        ImageStatus status;
        ASSERT_TRUE(parse(readFile(path(QStringLiteral("fec-vbmeta.img"))), meta, status)) << status.message();
        ASSERT_EQ(meta.descriptors.size(), 1u);
        const vbmeta::Descriptor &d = meta.descriptors[0];
        ASSERT_EQ(d.fecNumRoots, std::uint32_t(c.roots));
        const QByteArray written = readFile(image);
        // Rounds of 255 - roots blocks of 4096 bytes, roots parity bytes per codeword.
        const std::uint64_t inputBlocks = d.fecOffset / 4096;
        // Rounds up: any remainder still needs a whole round, and each round adds roots blocks of
        // parity.
        const std::uint64_t rounds = (inputBlocks + 255 - c.roots - 1) / (255 - c.roots);
        EXPECT_EQ(d.fecSize, rounds * c.roots * 4096);
        EXPECT_EQ(vbmeta::fecDataSize(d.fecOffset, d.fecNumRoots), d.fecSize);

        std::vector<unsigned char> fec;
        // Our coder's output must equal the maker's bytes stored at fecOffset.
        ASSERT_TRUE(vbmeta::computeFec(bufferReader(written), d.fecOffset, d.fecNumRoots, fec, status)) << status.message();
        EXPECT_TRUE(fec == bytesOf(written.mid(qsizetype(d.fecOffset), qsizetype(d.fecSize))));
        EXPECT_TRUE(vbmeta::checkDescriptor(d, bufferReader(written), std::uint64_t(written.size()), status))
            << status.message();

        QByteArray damaged = written;
        // Flips the byte in the middle of the stored FEC data.
        damaged[qsizetype(d.fecOffset + d.fecSize / 2)] = char(damaged[qsizetype(d.fecOffset + d.fecSize / 2)] ^ 1);
        ImageStatus refused;
        EXPECT_FALSE(vbmeta::checkDescriptor(d, bufferReader(damaged), std::uint64_t(damaged.size()), refused));
        EXPECT_NE(refused.message().find("FEC data stored at offset"), std::string::npos) << refused.message();
        if (c.header) {
            QByteArray badHeader = written;
            // Offset 28 past the end of the FEC data is the byte the check reports as the FEC
            // header hash.
            const qsizetype hash = qsizetype(d.fecOffset + d.fecSize) + 28;
            badHeader[hash] = char(badHeader[hash] ^ 1);
            ImageStatus header;
            EXPECT_FALSE(vbmeta::checkDescriptor(d, bufferReader(badHeader), std::uint64_t(badHeader.size()), header));
            EXPECT_NE(header.message().find("FEC header hash mismatch"), std::string::npos) << header.message();
        }
    }
    std::vector<unsigned char> fec;
    ImageStatus status;
    // Root counts 1 and 25 are refused, unlike the 2 and 4 used above.
    EXPECT_FALSE(vbmeta::computeFec(bufferReader(QByteArray(4096, 'x')), 4096, 1, fec, status));
    EXPECT_FALSE(vbmeta::computeFec(bufferReader(QByteArray(4096, 'x')), 4096, 25, fec, status));
}
