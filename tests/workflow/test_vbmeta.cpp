// imagewright-cli vbmeta info|verify on the modern sample given verified-boot
// metadata by tests/imageformats/make_vbmeta.py (an independent maker: hashlib
// digests, openssl signatures, keys made by openssl here): hash descriptors
// for boot and vendor_boot, a hash tree for system inside super chained
// through vbmeta_system. The whole package verifies; a changed partition or
// a chained vbmeta signed by another key is named.

#include "workflow_fixtures.h"
#include "testsupport.h"

#include "core/process.h"
#include "imageformats/vbmeta.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace {

ProcessResult runHelper(const QString &program, const QStringList &args)
{
    ProcessOptions o;
    o.timeoutMs = 300000;
    o.mergeChannels = true;
    return runProcess(program, args, o);
}

QString makeKey(const QString &path, int bits)
{
    const ProcessResult r = runHelper(QStringLiteral("openssl"),
                                    {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                     QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:%1").arg(bits),
                                     QStringLiteral("-out"), path});
    EXPECT_TRUE(r.ok()) << r.output.toStdString();
    return path;
}

ProcessResult makeVbmeta(const QStringList &args)
{
    return runHelper(findTool(QStringLiteral("python3")),
                   QStringList{sourceDir() + QStringLiteral("/tests/imageformats/make_vbmeta.py")} + args);
}

} // namespace

// The modern sample with verified-boot metadata: vbmeta (key vbmeta.pem)
// holds hash descriptors for boot and vendor_boot and chains to
// vbmeta_system (key vbmeta_system.pem), which holds the hash tree of system,
// stored inside system's logical partition in super. Unpacked into up/,
// packed as good.img.
struct VerifiedSample
{
    TempWorkspace ws;
    QTemporaryDir keys;
    QString top, chained, other, sample, up, vbmetaTop, vbmetaSystem, good;
    std::function<ProcessResult(const QString &)> pack;

    void make()
    {
        ProcessResult r;

        top = makeKey(keys.filePath(QStringLiteral("vbmeta.pem")), 2048);
        chained = makeKey(keys.filePath(QStringLiteral("vbmeta_system.pem")), 2048);
        other = makeKey(keys.filePath(QStringLiteral("other.pem")), 2048);

        sample = ws.file(QStringLiteral("sample.img"));
        r = runCli(ws.path(), {QStringLiteral("sample"), sample, QStringLiteral("--dynamic-partitions")});
        ASSERT_TRUE(r.ok()) << r.output.toStdString();
        up = ws.file(QStringLiteral("up/"));
        r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"), sample, up});
        ASSERT_TRUE(r.ok()) << r.output.toStdString();

        // system gets its hash tree inside super; vbmeta_system describes it.
        const QString logical = ws.file(QStringLiteral("logical/"));
        r = runCli(ws.path(), {QStringLiteral("super"), QStringLiteral("unpack"), up + QStringLiteral("super.PARTITION"), logical});
        ASSERT_TRUE(r.ok()) << r.output.toStdString();
        vbmetaSystem = up + QStringLiteral("vbmeta_system.PARTITION");
        r = makeVbmeta({vbmetaSystem, QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"),
                        chained, QStringLiteral("--hashtree"),
                        QStringLiteral("system:%1:d00dfeed:4096").arg(logical + QStringLiteral("system.img"))});
        ASSERT_TRUE(r.ok()) << r.output.toStdString();
        r = runCli(ws.path(), {QStringLiteral("super"), QStringLiteral("pack"), logical, up + QStringLiteral("super.PARTITION")});
        ASSERT_TRUE(r.ok()) << r.output.toStdString();
        vbmetaTop = up + QStringLiteral("vbmeta.PARTITION");
        r = makeVbmeta({vbmetaTop, QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"), top,
                        QStringLiteral("--rollback"), QStringLiteral("3"), QStringLiteral("--prop"),
                        QStringLiteral("com.example.board=tarvo"), QStringLiteral("--hash"),
                        QStringLiteral("boot:%1:0102").arg(up + QStringLiteral("boot.PARTITION")), QStringLiteral("--hash"),
                        QStringLiteral("vendor_boot:%1:0304").arg(up + QStringLiteral("vendor_boot.PARTITION")),
                        QStringLiteral("--chain"), QStringLiteral("vbmeta_system:1:%1").arg(chained)});
        ASSERT_TRUE(r.ok()) << r.output.toStdString();
        QByteArray list = readFile(up + QStringLiteral("image.cfg"));
        if (!list.contains("vbmeta.PARTITION"))
            list.replace("[LIST_VERIFY]", "file=\"vbmeta.PARTITION\" main_type=\"PARTITION\" sub_type=\"vbmeta\"\n"
                                      "file=\"vbmeta_system.PARTITION\" main_type=\"PARTITION\" sub_type=\"vbmeta_system\"\n\n"
                                      "[LIST_VERIFY]");
        ASSERT_TRUE(writeFile(up + QStringLiteral("image.cfg"), list));
        pack = [this](const QString &output) {
            return runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("pack"), up + QStringLiteral("image.cfg"), up, output});
        };
        good = ws.file(QStringLiteral("good.img"));
        r = pack(good);
        ASSERT_TRUE(r.ok()) << r.output.toStdString();
    }
};

TEST(VbmetaCommand, VerifiesThePackageAndNamesEachMismatch)
{
    ASSERT_TOOL(python, "python3");
    VerifiedSample f;
    f.make();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    TempWorkspace &ws = f.ws;
    const QString &good = f.good, &up = f.up, &vbmetaTop = f.vbmetaTop, &vbmetaSystem = f.vbmetaSystem, &other = f.other;
    auto pack = f.pack;
    ProcessResult r;
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), good});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    for (const char *line : {"ok: vbmeta: SHA256_RSA2048, signature verified", "ok: vbmeta: boot (boot.PARTITION) hash ok",
                             "ok: vbmeta: vendor_boot (vendor_boot.PARTITION) hash ok",
                             "ok: vbmeta_system: SHA256_RSA2048, signature verified",
                             "ok: vbmeta_system: system (super.PARTITION: system) hash tree ok"})
        EXPECT_TRUE(r.output.contains(line)) << line << "\n" << r.output.toStdString();

    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("info"), vbmetaTop});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    for (const char *line : {"rollback index 3", "property: com.example.board = tarvo", "hash: partition boot",
                             "chain: partition vbmeta_system, rollback index location 1"})
        EXPECT_TRUE(r.output.contains(line)) << line << "\n" << r.output.toStdString();

    // A changed boot image and a chained vbmeta signed by another key.
    QByteArray boot = readFile(up + QStringLiteral("boot.PARTITION"));
    boot[4096] = char(boot[4096] ^ 0x40);
    ASSERT_TRUE(writeFile(up + QStringLiteral("boot.PARTITION"), boot));
    r = makeVbmeta({vbmetaSystem, QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"),
                    other});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString bad = ws.file(QStringLiteral("bad.img"));
    r = pack(bad);
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), bad});
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
    for (const char *line : {"MISMATCH: vbmeta: boot: hash mismatch",
                             "MISMATCH: vbmeta_system: not signed with the key vbmeta chains to it"})
        EXPECT_TRUE(r.output.contains(line)) << line << "\n" << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("ok: vbmeta: vendor_boot (vendor_boot.PARTITION) hash ok")) << r.output.toStdString();

    // A package without vbmeta, a damaged vbmeta image, and a usage error.
    QByteArray list = readFile(up + QStringLiteral("image.cfg"));
    QByteArray without;
    for (const QByteArray &line : list.split('\n'))
        if (!line.contains("vbmeta"))
            without += line + '\n';
    ASSERT_TRUE(writeFile(up + QStringLiteral("without.cfg"), without));
    const QString plain = ws.file(QStringLiteral("plain.img"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("pack"), up + QStringLiteral("without.cfg"), up, plain});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), plain});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("holds no vbmeta.PARTITION")) << r.output.toStdString();
    QByteArray damaged = readFile(vbmetaTop);
    damaged[0] = 'X';
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("damaged.img")), damaged));
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("info"), ws.file(QStringLiteral("damaged.img"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("bad magic")) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify")});
    EXPECT_EQ(r.exitCode, 2);
}

// The pack keeps vbmeta valid: the vendor ramdisk edited (vendor_boot
// rebuilt), packed without a key it stops before writing and names both ways
// out; with the sample's key the new package verifies and every descriptor
// but vendor_boot's is the same bytes. Verification disabled without a key
// gives an unsigned vbmeta with the flags set.
TEST(VbmetaCommand, PackSignsVbmetaAgainWithTheAssignedKey)
{
    ASSERT_TOOL(python, "python3");
    VerifiedSample f;
    f.make();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    TempWorkspace &ws = f.ws;
    ProcessResult r = runCli(ws.path(), {QStringLiteral("unpack"), f.good, QStringLiteral("--depth"), QStringLiteral("all")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString board = ws.file(QStringLiteral("tmp/level2/vendor_boot/ramdisk_platform/initrd/init.rc"));
    QByteArray initRc = readFile(board);
    ASSERT_FALSE(initRc.isEmpty());
    ASSERT_TRUE(writeFile(board, initRc + "\non property:sys.vb=1\n    start vb\n"));

    const QString refused = ws.file(QStringLiteral("refused.img"));
    r = runCli(ws.path(), {QStringLiteral("pack"), refused, QStringLiteral("--media-size"), QStringLiteral("0.0625")});
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
    // The pack builds boot again too; its bytes may differ from the package's.
    EXPECT_TRUE(r.output.contains(": assign a verified-boot key for vbmeta "
                                  "(--avb-key vbmeta=FILE.pem) or pack with verification disabled "
                                  "(--avb-disable-verification)"))
        << r.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(refused));

    const QString packed = ws.file(QStringLiteral("packed.img"));
    r = runCli(ws.path(), {QStringLiteral("pack"), packed, QStringLiteral("--media-size"), QStringLiteral("0.0625"),
                           QStringLiteral("--avb-key"), QStringLiteral("vbmeta=%1").arg(f.top)});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), packed});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();

    // The descriptors, old and new.
    const QString after = ws.file(QStringLiteral("after/"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"), packed, after});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    auto descriptors = [](const QString &file) {
        const QByteArray bytes = readFile(file);
        vbmeta::Image image;
        ImageStatus status;
        EXPECT_TRUE(vbmeta::parseImage(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()),
                                       image, status))
            << status.message();
        return image;
    };
    const vbmeta::Image before = descriptors(f.vbmetaTop), now = descriptors(after + QStringLiteral("vbmeta.PARTITION"));
    ASSERT_EQ(before.descriptors.size(), now.descriptors.size());
    // A descriptor changed exactly when its partition's bytes did; vendor_boot's did.
    for (std::size_t i = 0; i < before.descriptors.size(); ++i) {
        const QString name = QString::fromStdString(before.descriptors[i].partitionName);
        const bool changed = before.descriptors[i].tag == vbmeta::TagHash
            && readFile(f.up + name + QStringLiteral(".PARTITION")) != readFile(after + name + QStringLiteral(".PARTITION"));
        EXPECT_EQ(before.descriptors[i].raw != now.descriptors[i].raw, changed) << name.toStdString();
        if (name == QStringLiteral("vendor_boot")) {
            EXPECT_TRUE(changed);
        }
    }
    EXPECT_EQ(now.header.rollbackIndex, 3u);
    EXPECT_EQ(readFile(after + QStringLiteral("vbmeta_system.PARTITION")), readFile(f.vbmetaSystem));

    // A slot the package does not have is refused by usage; a key that
    // cannot sign its slot (vbmeta_system chains to another key) before
    // anything is packed.
    r = runCli(ws.path(), {QStringLiteral("pack"), refused, QStringLiteral("--avb-key"), QStringLiteral("boot=%1").arg(f.top)});
    EXPECT_EQ(r.exitCode, 2) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("SLOT one of vbmeta, vbmeta_system")) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("pack"), refused, QStringLiteral("--avb-key"),
                           QStringLiteral("vbmeta_system=%1").arg(f.top)});
    EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("cannot sign vbmeta_system: not the key vbmeta chains vbmeta_system to"))
        << r.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(refused));

    // Verification disabled, no key.
    const QString open = ws.file(QStringLiteral("open.img"));
    r = runCli(ws.path(), {QStringLiteral("pack"), open, QStringLiteral("--media-size"), QStringLiteral("0.0625"),
                           QStringLiteral("--avb-disable-verification")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString opened = ws.file(QStringLiteral("opened/"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"), open, opened});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const vbmeta::Image disabled = descriptors(opened + QStringLiteral("vbmeta.PARTITION"));
    EXPECT_EQ(disabled.header.flags, vbmeta::kFlagHashtreeDisabled | vbmeta::kFlagVerificationDisabled);
    EXPECT_FALSE(disabled.signedImage);
}

// The modern sample with its own test keys: the vendor ramdisk edited and
// packed with both keys assigned, the new package verifies; then build.prop
// edited (system remade with a new hash tree), the same.
TEST(VbmetaCommand, SampleKeysSignThePack)
{
    TempWorkspace ws;
    QTemporaryDir out;
    const QString sample = out.filePath(QStringLiteral("modern.img"));
    ProcessResult r = runCli(ws.path(), {QStringLiteral("sample"), sample, QStringLiteral("--dynamic-partitions")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString keys = out.filePath(QStringLiteral("modern.avb-keys/"));
    ASSERT_TRUE(QFileInfo::exists(keys + QStringLiteral("vbmeta.pem")));
    EXPECT_FALSE(QFileInfo::exists(ws.file(QStringLiteral("modern.avb-keys"))));
    r = runCli(ws.path(), {QStringLiteral("unpack"), sample, QStringLiteral("--depth"), QStringLiteral("all")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString board = ws.file(QStringLiteral("tmp/level2/vendor_boot/ramdisk_platform/initrd/init.rc"));
    ASSERT_TRUE(writeFile(board, readFile(board) + "\non property:sys.vb=1\n    start vb\n"));
    const QStringList keyArgs{QStringLiteral("--avb-key"), QStringLiteral("vbmeta=%1vbmeta.pem").arg(keys),
                              QStringLiteral("--avb-key"), QStringLiteral("vbmeta_system=%1vbmeta_system.pem").arg(keys)};
    const QString packed = ws.file(QStringLiteral("packed.img"));
    r = runCli(ws.path(), QStringList{QStringLiteral("pack"), packed, QStringLiteral("--media-size"), QStringLiteral("0.0625")} + keyArgs);
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), packed});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The sample's boot and vendor_boot carry footers; the rebuilt
    // vendor_boot got its own back.
    for (const char *line : {"ok: boot footer: hash ok", "ok: vendor_boot footer: hash ok"})
        EXPECT_TRUE(r.output.contains(line)) << line << "\n" << r.output.toStdString();

    // build.prop edited: system is remade with a new hash tree and footer;
    // without the key of vbmeta_system the pack stops, with it the package
    // verifies and vbmeta itself is left as it was.
    const QString prop = ws.file(QStringLiteral("tmp/level2/system/build.prop"));
    ASSERT_TRUE(writeFile(prop, readFile(prop) + "ro.sample.edit=1\n"));
    const QString refused = ws.file(QStringLiteral("refused.img"));
    r = runCli(ws.path(), {QStringLiteral("pack"), refused, QStringLiteral("--media-size"), QStringLiteral("0.0625"),
                           keyArgs[0], keyArgs[1]});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("vbmeta would no longer match system: assign a verified-boot key for vbmeta_system "
                                  "(--avb-key vbmeta_system=FILE.pem)"))
        << r.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(refused));
    const QString second = ws.file(QStringLiteral("second.img"));
    r = runCli(ws.path(), QStringList{QStringLiteral("pack"), second, QStringLiteral("--media-size"), QStringLiteral("0.0625")} + keyArgs);
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), second});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("ok: vbmeta_system: system (super.PARTITION: system) hash tree ok")) << r.output.toStdString();
}

namespace {

// The modern sample written as sample (its test keys beside it) and, when
// entries is given, its entries unpacked there.
void writeModernSample(const TempWorkspace &ws, const QString &sample, const QString &entries = {})
{
    ProcessResult r = runCli(ws.path(), {QStringLiteral("sample"), sample, QStringLiteral("--dynamic-partitions")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    if (entries.isEmpty())
        return;
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"), sample, entries});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
}

quint64 be64(const QByteArray &b, qsizetype at)
{
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

} // namespace

// Boot and vendor_boot of the modern sample given verified-boot footers by
// make_vbmeta.py (an unsigned vbmeta with a hash descriptor and a property,
// at the end of a partition larger than the image; it wraps the footer the
// sample wrote, which thus counts as image bytes). Both ramdisks edited and
// packed with the sample's key: the new package verifies, and each rebuilt
// image ends in a footer in the same partition size whose fields, read here
// by their published offsets, describe the new image: its size, its vbmeta
// in the next 4 KiB block, the hash descriptor's digest over the new bytes
// with the old salt, the property kept.
TEST(VbmetaCommand, RebuiltBootImagesKeepTheirFooters)
{
    ASSERT_TOOL(python, "python3");
    TempWorkspace ws;
    QTemporaryDir out;
    const QString sample = out.filePath(QStringLiteral("modern.img"));
    const QString keys = out.filePath(QStringLiteral("modern.avb-keys/"));
    const QString up = ws.file(QStringLiteral("up/"));
    writeModernSample(ws, sample, up);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ProcessResult r;
    const QStringList names{QStringLiteral("boot"), QStringLiteral("vendor_boot")};
    QMap<QString, qint64> partitionSize;
    for (const QString &name : names) {
        const QString image = up + name + QStringLiteral(".PARTITION");
        partitionSize[name] = (QFileInfo(image).size() / 4096 + 64) * 4096;
        r = makeVbmeta({ws.file(QStringLiteral("unused")), QStringLiteral("--footer-on"), image,
                        QStringLiteral("--partition-size"), QString::number(partitionSize[name]), QStringLiteral("--hash"),
                        QStringLiteral("%1:%2:0a0b0c").arg(name, image), QStringLiteral("--prop"),
                        QStringLiteral("com.android.build.%1.os_version=12").arg(name)});
        ASSERT_TRUE(r.ok()) << r.output.toStdString();
    }
    const QString footed = ws.file(QStringLiteral("footed.img"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("pack"), up + QStringLiteral("image.cfg"), up, footed});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();

    r = runCli(ws.path(), {QStringLiteral("unpack"), footed, QStringLiteral("--depth"), QStringLiteral("all")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString board = ws.file(QStringLiteral("tmp/level2/vendor_boot/ramdisk_platform/initrd/init.rc"));
    ASSERT_TRUE(writeFile(board, readFile(board) + "\non property:sys.vb=1\n    start vb\n"));
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("tmp/level2/kernel/initrd/footer.txt")), "edited\n"));
    const QString packed = ws.file(QStringLiteral("packed.img"));
    r = runCli(ws.path(), {QStringLiteral("pack"), packed, QStringLiteral("--avb-key"),
                           QStringLiteral("vbmeta=%1vbmeta.pem").arg(keys)});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), packed});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    for (const char *line : {"ok: boot footer: hash ok", "ok: vendor_boot footer: hash ok"})
        EXPECT_TRUE(r.output.contains(line)) << line << "\n" << r.output.toStdString();

    const QString after = ws.file(QStringLiteral("after/"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"), packed, after});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray before = readFile(up + name + QStringLiteral(".PARTITION"));
        const QByteArray image = readFile(after + name + QStringLiteral(".PARTITION"));
        ASSERT_EQ(image.size(), partitionSize[name]);
        // Footer: magic, version 1.0, original size, vbmeta offset and size.
        const QByteArray footer = image.right(64);
        ASSERT_EQ(footer.left(4), QByteArray("AVBf"));
        EXPECT_EQ(be32(footer, 4), 1u);
        const quint64 size = be64(footer, 12), offset = be64(footer, 20), length = be64(footer, 28);
        EXPECT_NE(image.left(qsizetype(size)), before.left(qsizetype(size))) << "the image was not rebuilt";
        EXPECT_EQ(offset, (size + 4095) / 4096 * 4096);
        ASSERT_LE(offset + length, quint64(image.size() - 64));
        EXPECT_EQ(image.mid(qsizetype(size), qsizetype(offset - size)), QByteArray(qsizetype(offset - size), '\0'));
        // Its vbmeta: unsigned; the descriptors from the auxiliary block.
        const QByteArray meta = image.mid(qsizetype(offset), qsizetype(length));
        ASSERT_EQ(meta.left(4), QByteArray("AVB0"));
        EXPECT_EQ(be32(meta, 28), 0u);
        const QByteArray aux = meta.mid(256 + qsizetype(be64(meta, 12)), qsizetype(be64(meta, 20)));
        const QByteArray descriptors = aux.mid(qsizetype(be64(meta, 96)), qsizetype(be64(meta, 104)));
        const QByteArray property = "com.android.build." + name.toUtf8() + ".os_version" + '\0' + "12" + '\0';
        EXPECT_TRUE(descriptors.contains(property));
        int hashes = 0;
        for (qsizetype at = 0; at + 16 <= descriptors.size();) {
            const quint64 tag = be64(descriptors, at), following = be64(descriptors, at + 8);
            if (tag == 2) {
                ++hashes;
                // image size, algorithm[32], name, salt and digest lengths, flags, reserved[60]
                const qsizetype body = at + 16;
                EXPECT_EQ(be64(descriptors, body), size);
                EXPECT_EQ(descriptors.mid(body + 8, 6), QByteArray("sha256"));
                const quint32 nameLength = be32(descriptors, body + 40), saltLength = be32(descriptors, body + 44),
                              digestLength = be32(descriptors, body + 48);
                const qsizetype strings = body + 116;
                EXPECT_EQ(descriptors.mid(strings, nameLength), name.toUtf8());
                const QByteArray salt = descriptors.mid(strings + nameLength, saltLength);
                EXPECT_EQ(salt, QByteArray::fromHex("0a0b0c"));
                EXPECT_EQ(descriptors.mid(strings + nameLength + saltLength, digestLength),
                          QCryptographicHash::hash(salt + image.left(qsizetype(size)), QCryptographicHash::Sha256));
            }
            at += 16 + qsizetype(following);
        }
        EXPECT_EQ(hashes, 1);
    }
}

// A pack without edits of the modern sample needs no key and gives every
// image and vbmeta as it was: boot (header version 4) and vendor_boot are
// carried over, not built again. A DTB generated since (the device-tree
// page's) is not in a boot image of version 4: only recovery, which carries
// one, is built again, and vbmeta still needs no key.
TEST(VbmetaCommand, APackWithoutEditsNeedsNoKey)
{
    TempWorkspace ws;
    QTemporaryDir out;
    const QString sample = out.filePath(QStringLiteral("modern.img"));
    writeModernSample(ws, sample);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ProcessResult r = runCli(ws.path(), {QStringLiteral("unpack"), sample, QStringLiteral("--depth"), QStringLiteral("all")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    auto entries = [&](const QString &package) {
        const QString folder = ws.file(QFileInfo(package).completeBaseName() + QStringLiteral("-entries/"));
        const ProcessResult split = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"), package, folder});
        EXPECT_TRUE(split.ok()) << split.output.toStdString();
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            files[name] = QCryptographicHash::hash(readFile(folder + name), QCryptographicHash::Sha256);
        return files;
    };
    auto logSince = [&](qsizetype from) {
        QString text;
        QDirIterator it(ws.file(QStringLiteral("log")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            text += QString::fromUtf8(readFile(it.next()));
        return text.mid(from);
    };
    const QMap<QString, QByteArray> before = entries(sample);
    ASSERT_TRUE(before.contains(QStringLiteral("vbmeta.PARTITION")));
    ASSERT_TRUE(before.contains(QStringLiteral("vendor_boot.PARTITION")));

    qsizetype logStart = logSince(0).size();
    const QString first = ws.file(QStringLiteral("first.img"));
    r = runCli(ws.path(), {QStringLiteral("pack"), first});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    EXPECT_EQ(entries(first), before);
    QString log = logSince(logStart);
    for (const char *kept : {"boot.PARTITION", "vendor_boot.PARTITION", "recovery.PARTITION"})
        EXPECT_TRUE(log.contains(QLatin1String(kept) + QStringLiteral(" unchanged, kept as is"))) << kept;

    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("tmp/tarvo.dtb")), readFile(ws.file(QStringLiteral("tmp/level1/tarvo.dtb")))));
    logStart = logSince(0).size();
    const QString second = ws.file(QStringLiteral("second.img"));
    r = runCli(ws.path(), {QStringLiteral("pack"), second});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    log = logSince(logStart);
    EXPECT_TRUE(log.contains(QStringLiteral("generate recovery.img"))) << log.toStdString();
    for (const char *kept : {"boot.PARTITION", "vendor_boot.PARTITION"})
        EXPECT_TRUE(log.contains(QLatin1String(kept) + QStringLiteral(" unchanged, kept as is"))) << kept;
    QMap<QString, QByteArray> after = entries(second);
    after.remove(QStringLiteral("recovery.PARTITION"));
    QMap<QString, QByteArray> expected = before;
    expected.remove(QStringLiteral("recovery.PARTITION"));
    EXPECT_EQ(after, expected);
}

// vbmeta verify reads the logical partitions inside the package's super in
// place, through its chunk map when it is sparse (as in the sample) and at
// its offset when it is plain (made so by simg2img): no temporary copy, so
// it works with no usable temporary folder, and both give the same lines.
TEST(VbmetaCommand, VerifyReadsSuperInPlace)
{
    ASSERT_TOOL(simg2img, "simg2img");
    TempWorkspace ws;
    QTemporaryDir out;
    const QString sample = out.filePath(QStringLiteral("modern.img"));
    const QString up = ws.file(QStringLiteral("up/"));
    writeModernSample(ws, sample, up);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ProcessResult r;
    ASSERT_EQ(readFile(up + QStringLiteral("super.PARTITION")).left(4), QByteArray("\x3a\xff\x26\xed", 4));
    const ProcessResult raw = runProcess(simg2img, {up + QStringLiteral("super.PARTITION"), ws.file(QStringLiteral("super.raw"))});
    ASSERT_TRUE(raw.ok()) << raw.output.toStdString();
    ASSERT_TRUE(QFile::remove(up + QStringLiteral("super.PARTITION")));
    ASSERT_TRUE(QFile::rename(ws.file(QStringLiteral("super.raw")), up + QStringLiteral("super.PARTITION")));
    const QString plain = ws.file(QStringLiteral("plain-super.img"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("pack"), up + QStringLiteral("image.cfg"), up, plain});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();

    auto verify = [&](const QString &package) {
        ProcessOptions options;
        options.mergeChannels = true;
        options.log = false;
        options.environment.insert(QStringLiteral("TMPDIR"), ws.file(QStringLiteral("no-such-folder")));
        const ProcessResult v = runProcess(buildDir() + QStringLiteral("/imagewright-cli"),
                                           {QStringLiteral("--workdir"), ws.path(), QStringLiteral("vbmeta"),
                                            QStringLiteral("verify"), package},
                                           options);
        EXPECT_EQ(v.exitCode, 0) << v.output.toStdString();
        QStringList lines;
        for (const QString &line : QString::fromLocal8Bit(v.output).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("ok: ")) || line.startsWith(QLatin1String("MISMATCH: ")))
                lines << line;
        return lines;
    };
    const QStringList sparse = verify(sample);
    EXPECT_TRUE(sparse.contains(QStringLiteral("ok: vbmeta_system: system (super.PARTITION: system) hash tree ok")))
        << sparse.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sparse.filter(QStringLiteral("super.PARTITION")).size(), 3);
    EXPECT_EQ(verify(plain), sparse);
    EXPECT_FALSE(QFileInfo::exists(ws.file(QStringLiteral("no-such-folder"))));
}

// system inside super given a hash tree with forward error correction data
// (2 roots) and a footer by make_vbmeta.py, vbmeta_system describing it,
// signed with the sample's key. build.prop edited and packed with the
// sample's keys: system is remade with a new tree and new FEC data, which
// the fixture maker's own Reed-Solomon coder computes to the same bytes, and
// the new package verifies.
TEST(VbmetaCommand, RemadeSystemGetsNewFecData)
{
    ASSERT_TOOL(python, "python3");
    TempWorkspace ws;
    QTemporaryDir out;
    const QString sample = out.filePath(QStringLiteral("modern.img"));
    const QString keys = out.filePath(QStringLiteral("modern.avb-keys/"));
    const QString up = ws.file(QStringLiteral("up/"));
    writeModernSample(ws, sample, up);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    const QString logical = ws.file(QStringLiteral("logical/"));
    ProcessResult r = runCli(ws.path(), {QStringLiteral("super"), QStringLiteral("unpack"), up + QStringLiteral("super.PARTITION"), logical});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString system = logical + QStringLiteral("system.img");
    r = makeVbmeta({up + QStringLiteral("vbmeta_system.PARTITION"), QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"),
                    QStringLiteral("--key"), keys + QStringLiteral("vbmeta_system.pem"), QStringLiteral("--hashtree"),
                    QStringLiteral("system:%1:5eed:4096:2").arg(system)});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = makeVbmeta({ws.file(QStringLiteral("unused")), QStringLiteral("--copy-descriptors"), up + QStringLiteral("vbmeta_system.PARTITION"),
                    QStringLiteral("--footer-on"), system});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("super"), QStringLiteral("pack"), logical, up + QStringLiteral("super.PARTITION")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString withFec = ws.file(QStringLiteral("fec.img"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("pack"), up + QStringLiteral("image.cfg"), up, withFec});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), withFec});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();

    r = runCli(ws.path(), {QStringLiteral("unpack"), withFec, QStringLiteral("--depth"), QStringLiteral("all")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString prop = ws.file(QStringLiteral("tmp/level2/system/build.prop"));
    ASSERT_TRUE(writeFile(prop, readFile(prop) + "ro.sample.fec=1\n"));
    const QString packed = ws.file(QStringLiteral("packed.img"));
    r = runCli(ws.path(), {QStringLiteral("pack"), packed, QStringLiteral("--avb-key"),
                           QStringLiteral("vbmeta=%1vbmeta.pem").arg(keys), QStringLiteral("--avb-key"),
                           QStringLiteral("vbmeta_system=%1vbmeta_system.pem").arg(keys)});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), packed});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("ok: vbmeta_system: system (super.PARTITION: system) hash tree ok")) << r.output.toStdString();

    // The new descriptor and, recomputed by the Python coder, its FEC data.
    const QString after = ws.file(QStringLiteral("after/"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"), packed, after});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QByteArray bytes = readFile(after + QStringLiteral("vbmeta_system.PARTITION"));
    vbmeta::Image before, now;
    ImageStatus status;
    ASSERT_TRUE(vbmeta::parseImage(reinterpret_cast<const unsigned char *>(bytes.constData()), std::size_t(bytes.size()), now,
                                   status))
        << status.message();
    const QByteArray old = readFile(up + QStringLiteral("vbmeta_system.PARTITION"));
    ASSERT_TRUE(vbmeta::parseImage(reinterpret_cast<const unsigned char *>(old.constData()), std::size_t(old.size()), before,
                                   status));
    ASSERT_EQ(now.descriptors.size(), 1u);
    const vbmeta::Descriptor &d = now.descriptors[0];
    EXPECT_NE(d.digest, before.descriptors[0].digest);
    EXPECT_EQ(d.fecNumRoots, 2u);
    EXPECT_EQ(d.fecOffset, (d.treeOffset + d.treeSize + 4095) / 4096 * 4096);
    EXPECT_EQ(d.fecSize, (d.fecOffset / 4096 + 252) / 253 * 2 * 4096);
    const QString remade = ws.file(QStringLiteral("remade/"));
    r = runCli(ws.path(), {QStringLiteral("super"), QStringLiteral("unpack"), after + QStringLiteral("super.PARTITION"), remade});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const ProcessResult oracle = runHelper(
        python, {QStringLiteral("-c"),
                 QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import make_vbmeta as m\n"
                                "data = open(sys.argv[2], 'rb').read(); at, size = int(sys.argv[3]), int(sys.argv[4])\n"
                                "sys.exit(0 if m.fec_data(data[:at], 2) == data[at:at + size] else 1)"),
                 sourceDir() + QStringLiteral("/tests/imageformats"), remade + QStringLiteral("system.img"),
                 QString::number(d.fecOffset), QString::number(d.fecSize)});
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output.toStdString();
}
