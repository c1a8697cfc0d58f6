// imagewright-cli vbmeta info|verify on the modern sample given verified-boot
// metadata by tests/imageformats/make_vbmeta.py (an independent maker: hashlib
// digests, openssl signatures, keys made by openssl here): hash descriptors
// for boot and vendor_boot, a hash tree for system inside super chained
// through vbmeta_system. The whole package verifies; a changed partition or
// a chained vbmeta signed by another key is named.

#include "workflow_fixtures.h"
#include "testsupport.h"

#include "core/process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

TEST(VbmetaCommand, VerifiesThePackageAndNamesEachMismatch)
{
    ASSERT_TOOL(python, "python3");
    TempWorkspace ws;
    QTemporaryDir keys;
    const QString top = makeKey(keys.filePath(QStringLiteral("vbmeta.pem")), 2048);
    const QString chained = makeKey(keys.filePath(QStringLiteral("vbmeta_system.pem")), 2048);
    const QString other = makeKey(keys.filePath(QStringLiteral("other.pem")), 2048);

    const QString sample = ws.file(QStringLiteral("sample.img"));
    ProcessResult r = runCli(ws.path(), {QStringLiteral("sample"), sample, QStringLiteral("--dynamic-partitions")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString up = ws.file(QStringLiteral("up/"));
    r = runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("unpack"), sample, up});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();

    // system gets its hash tree inside super; vbmeta_system describes it.
    const QString logical = ws.file(QStringLiteral("logical/"));
    r = runCli(ws.path(), {QStringLiteral("super"), QStringLiteral("unpack"), up + QStringLiteral("super.PARTITION"), logical});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString vbmetaSystem = up + QStringLiteral("vbmeta_system.PARTITION");
    r = makeVbmeta({vbmetaSystem, QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"),
                    chained, QStringLiteral("--hashtree"),
                    QStringLiteral("system:%1:d00dfeed:4096").arg(logical + QStringLiteral("system.img"))});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("super"), QStringLiteral("pack"), logical, up + QStringLiteral("super.PARTITION")});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    const QString vbmetaTop = up + QStringLiteral("vbmeta.PARTITION");
    r = makeVbmeta({vbmetaTop, QStringLiteral("--algorithm"), QStringLiteral("SHA256_RSA2048"), QStringLiteral("--key"), top,
                    QStringLiteral("--rollback"), QStringLiteral("3"), QStringLiteral("--prop"),
                    QStringLiteral("com.example.board=tarvo"), QStringLiteral("--hash"),
                    QStringLiteral("boot:%1:0102").arg(up + QStringLiteral("boot.PARTITION")), QStringLiteral("--hash"),
                    QStringLiteral("vendor_boot:%1:0304").arg(up + QStringLiteral("vendor_boot.PARTITION")),
                    QStringLiteral("--chain"), QStringLiteral("vbmeta_system:1:%1").arg(chained)});
    ASSERT_TRUE(r.ok()) << r.output.toStdString();
    QByteArray list = readFile(up + QStringLiteral("image.cfg"));
    list.replace("[LIST_VERIFY]", "file=\"vbmeta.PARTITION\" main_type=\"PARTITION\" sub_type=\"vbmeta\"\n"
                                  "file=\"vbmeta_system.PARTITION\" main_type=\"PARTITION\" sub_type=\"vbmeta_system\"\n\n"
                                  "[LIST_VERIFY]");
    ASSERT_TRUE(writeFile(up + QStringLiteral("image.cfg"), list));
    auto pack = [&](const QString &output) {
        return runCli(ws.path(), {QStringLiteral("package"), QStringLiteral("pack"), up + QStringLiteral("image.cfg"), up, output});
    };
    const QString good = ws.file(QStringLiteral("good.img"));
    r = pack(good);
    ASSERT_TRUE(r.ok()) << r.output.toStdString();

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
    r = runCli(ws.path(), {QStringLiteral("vbmeta"), QStringLiteral("verify"), sample});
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
