// The verified-boot keys behind the Signature page: which vbmeta lacks a key
// after a partition changed (and that another fault is not taken for a
// missing key), and keys protected by a passphrase refused without asking.

#include "testsupport.h"

#include "core/process.h"
#include "imageformats/vbmeta.h"
#include "pipeline/vbmetakeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Generates a fresh 2048-bit RSA private key with openssl genpkey at path, putting extra arguments
// after the output path. A failure is only a non-fatal expectation carrying openssl's merged
// output, and the path is returned either way so it can go straight into a load call.
QString makeKey(const QString &path, const QStringList &extra = {})
{
    ProcessOptions o;
    o.timeoutMs = 120000;
    o.mergeChannels = true;
    o.log = false;
    const ProcessResult r = runProcess(findTool(QStringLiteral("openssl")),
                                       QStringList{QStringLiteral("genpkey"), QStringLiteral("-algorithm"),
                                                   QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
                                                   QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"), path}
                                           + extra,
                                       o);
    EXPECT_TRUE(r.ok()) << r.output.toStdString();
    return path;
}

// Builds an image signed by key with the SHA256/RSA2048 algorithm and writes it to path. A failed
// build is only an expectation, so the file is still written with whatever bytes came back, and
// the return value reports just the write.
bool writeVbmeta(const QString &path, const std::vector<vbmeta::Descriptor> &descriptors, const vbmeta::SigningKey &key)
{
    vbmeta::Header header;
    header.algorithm = vbmeta::AlgSha256Rsa2048;
    std::vector<unsigned char> bytes;
    ImageStatus status;
    EXPECT_TRUE(vbmeta::buildImage(header, descriptors, {}, &key, bytes, status)) << status.message();
    return writeFile(path, QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
}

} // namespace

// Sets up a top vbmeta, signed with one key, that hashes boot and chains vbmeta_system to a second
// key. Checks that the chained slot is reported and that an edited boot is not blamed on a key
// while vbmeta_system's image is absent. Once it is present, only vbmeta is named for boot, and
// naming a key for vbmeta satisfies that.
TEST(VbmetaKeys, OnlyAChangedPartitionWithoutItsKeyIsAMissingKey)
{
    // Stops the test before any key load, so a missing tool is not reported as an unreadable key.
    ASSERT_FALSE(findTool(QStringLiteral("openssl")).isEmpty()) << "tool openssl is missing: run scripts/setup";
    QTemporaryDir dir;
    const QString folder = dir.path();
    vbmeta::SigningKey top, chained;
    std::string why;
    ASSERT_TRUE(top.load(makeKey(dir.filePath(QStringLiteral("top.pem"))).toStdString(), why)) << why;
    ASSERT_TRUE(chained.load(makeKey(dir.filePath(QStringLiteral("chained.pem"))).toStdString(), why)) << why;

    // vbmeta: a hash of boot (4 KiB), a chain to vbmeta_system.
    const QByteArray boot = patternBytes(4096, 7);
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/boot.PARTITION"), boot));
    vbmeta::Descriptor hash;
    hash.tag = vbmeta::TagHash;
    hash.partitionName = "boot";
    hash.hashAlgorithm = "sha256";
    hash.salt = {1, 2, 3, 4};
    hash.imageSize = std::uint64_t(boot.size());
    QFile f(folder + QStringLiteral("/boot.PARTITION"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ImageStatus status;
    // The digest covers the file exactly as written, so the descriptor matches boot until the edit
    // below.
    ASSERT_TRUE(vbmeta::computeHashDigest(hash.hashAlgorithm, hash.salt, vbmeta::fileReader(f.handle(), 0, hash.imageSize),
                                          hash.imageSize, hash.digest, status));
    f.close();
    vbmeta::Descriptor chain;
    chain.tag = vbmeta::TagChainPartition;
    chain.partitionName = "vbmeta_system";
    chain.rollbackIndexLocation = 1;
    chain.publicKey = chained.publicKey();
    // Both descriptors are encoded before the image is built. Because of short-circuiting, chain
    // is not encoded when hash already failed.
    ASSERT_TRUE(vbmeta::encodeDescriptor(hash, status) && vbmeta::encodeDescriptor(chain, status)) << status.message();
    ASSERT_TRUE(writeVbmeta(folder + QStringLiteral("/vbmeta.PARTITION"), {hash, chain}, top));

    // The slots: vbmeta and the one it chains to, whose image is missing yet.
    const VbmetaKeySlots found = readVbmetaKeySlots(folder);
    // Index 0 is vbmeta itself and index 1 the partition it chains to.
    ASSERT_EQ(found.keySlots.size(), 2);
    EXPECT_EQ(found.keySlots[1].name, QStringLiteral("vbmeta_system"));
    EXPECT_EQ(found.keySlots[1].keyBits, 2048u) << "taken from the chain's key";
    // A non-empty problem marks the slot whose image file is not yet in the folder.
    EXPECT_FALSE(found.keySlots[1].problem.isEmpty());

    // boot changed, but the chained partition is missing: not a key matter.
    QByteArray edited = boot;
    // Flipping the lowest bit of byte 100 keeps the size at 4096 but makes the sha256 digest
    // stored in vbmeta stale.
    edited[100] = char(edited[100] ^ 1);
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/boot.PARTITION"), edited));
    // With vbmeta_system's image absent, nothing is reported, so a missing chained image is not
    // turned into a request for a key.
    EXPECT_TRUE(vbmetaKeysNeeded(folder, {}).empty());

    // An empty vbmeta_system signed with the chained key completes the chain, which leaves boot's
    // digest as the only fault.
    ASSERT_TRUE(writeVbmeta(folder + QStringLiteral("/vbmeta_system.PARTITION"), {}, chained));
    const VbmetaKeysNeeded needed = vbmetaKeysNeeded(folder, {});
    EXPECT_EQ(needed.slotNames, QStringList{QStringLiteral("vbmeta")});
    EXPECT_EQ(needed.partitions, QStringList{QStringLiteral("boot")});
    // A key file named for the vbmeta slot empties the result.
    EXPECT_TRUE(vbmetaKeysNeeded(folder, {{QStringLiteral("vbmeta"), QStringLiteral("top.pem")}}).empty());
}

// Both a direct load and checkVbmetaKey must reject an encrypted key while a passphrase sits ready
// on standard input.
TEST(VbmetaKeys, AKeyBehindAPassphraseIsRefusedWithoutAskingForIt)
{
    ASSERT_FALSE(findTool(QStringLiteral("openssl")).isEmpty()) << "tool openssl is missing: run scripts/setup";
    QTemporaryDir dir;
    const QString locked = makeKey(dir.filePath(QStringLiteral("locked.pem")),
                                   {QStringLiteral("-aes256"), QStringLiteral("-pass"), QStringLiteral("pass:secret")});
    // The passphrase waits on standard input: a reader that asks would
    // take it from there (with no terminal) and load the key.
    int pipeFds[2];
    // The passphrase is written and the write end closed before stdin is swapped, so a prompting
    // reader would get it at once rather than block, and the test would fail instead of hanging.
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::write(pipeFds[1], "secret\n", 7), 7);
    ::close(pipeFds[1]);
    // Keeps the real descriptor 0 so it can be restored after both calls that read the key.
    const int savedStdin = ::dup(0);
    ::dup2(pipeFds[0], 0);
    ::close(pipeFds[0]);
    vbmeta::SigningKey key;
    std::string why;
    const bool loaded = key.load(locked.toStdString(), why);
    VbmetaKeySlot slot;
    slot.name = QStringLiteral("vbmeta");
    slot.keyBits = 2048;
    const VbmetaKeyCheck check = checkVbmetaKey(locked, slot);
    ::dup2(savedStdin, 0);
    ::close(savedStdin);
    EXPECT_FALSE(loaded);
    EXPECT_NE(why.find("not an unencrypted PEM RSA private key"), std::string::npos) << why;
    // The check names encryption as the problem rather than a generic load failure.
    EXPECT_EQ(check.problem, VbmetaKeyProblem::Encrypted);
}
