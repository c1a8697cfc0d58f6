// dumpkey: the recovery key list for certificates made here with the openssl
// command, compared with the list an independent script computes from the
// same certificates; refused keys give status 1 and no list.

#include "core/process.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// A self-signed certificate with a fresh key: newkey and its options as the
// openssl command takes them.
QString makeCertificate(const QTemporaryDir &dir, const QString &name, const QStringList &keyOptions,
                        const QString &digest)
{
    const QString cert = dir.filePath(name);
    QStringList args{"req", "-x509", "-nodes", "-days", "1", "-subj", "/CN=dumpkey test", digest,
                     "-keyout", dir.filePath(name + ".key"), "-out", cert};
    args += keyOptions;
    const ProcessResult r = runProcess("openssl", args);
    EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
    return cert;
}

ProcessResult dumpkey(const QStringList &certificates)
{
    return runProcess(buildDir() + "/dumpkey", certificates);
}

} // namespace

TEST(Dumpkey, KeyListMatchesAnIndependentComputation)
{
    ASSERT_TOOL(openssl, "openssl");
    ASSERT_TOOL(python, "python3");
    QTemporaryDir dir;
    const QStringList rsa3{"-newkey", "rsa:2048", "-pkeyopt", "rsa_keygen_pubexp:3"};
    const QStringList rsa65537{"-newkey", "rsa:2048"};
    struct Case
    {
        const char *name;
        QStringList key;
        const char *digest;
        const char *prefix;
    };
    const Case cases[] = {
        {"e3 sha1.x509.pem", rsa3, "-sha1", "{64,0x"},
        {"e65537-sha1.x509.pem", rsa65537, "-sha1", "v2 {64,0x"},
        {"e3-sha256.x509.pem", rsa3, "-sha256", "v3 {64,0x"},
        {"e65537-sha256.x509.pem", rsa65537, "-sha256", "v4 {64,0x"},
        {"p256.x509.pem", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"}, "-sha256", "v5 {32,{"},
        // The next size that is a whole number of words: one word more.
        {"rsa2080.x509.pem", {"-newkey", "rsa:2080"}, "-sha256", "v4 {65,0x"},
    };
    QStringList all;
    for (const Case &c : cases) {
        const QString cert = makeCertificate(dir, c.name, c.key, c.digest);
        all << cert;
        const ProcessResult expected = runProcess(python, {sourceDir() + "/tests/outside/expected_keylist.py", cert});
        ASSERT_TRUE(expected.ok()) << expected.errorOutput.toStdString();
        const ProcessResult r = dumpkey({cert});
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.errorOutput.toStdString();
        EXPECT_EQ(r.output, expected.output) << c.name;
        EXPECT_TRUE(r.output.startsWith(c.prefix)) << c.name;
        EXPECT_TRUE(r.output.endsWith("}}\n") && r.output.count('\n') == 1) << c.name;
    }

    // Two certificates in one run (one path with a blank): ",\n" between them.
    const QStringList two{all[3], all[0]};
    const ProcessResult expected = runProcess(python, QStringList{sourceDir() + "/tests/outside/expected_keylist.py"} + two);
    const ProcessResult r = dumpkey(two);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.output, expected.output);
    EXPECT_EQ(r.output.count("},\n"), 1);
}

TEST(Dumpkey, RefusesKeysARecoveryCannotUse)
{
    ASSERT_TOOL(openssl, "openssl");
    QTemporaryDir dir;
    const QString good = makeCertificate(dir, "good.pem", {"-newkey", "rsa:2048"}, "-sha256");
    const QString small = makeCertificate(dir, "small.pem", {"-newkey", "rsa:1024"}, "-sha256");
    const QString curve = makeCertificate(dir, "p384.pem", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-384"},
                                          "-sha256");
    const QString ecSha1 = makeCertificate(dir, "ecsha1.pem", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"},
                                           "-sha1");
    // Sizes next to the limits: a whole number of words below 2048 bits, and
    // 2048 bits and a half word, which a list entry of whole words would cut.
    const QString below = makeCertificate(dir, "rsa2016.pem", {"-newkey", "rsa:2016"}, "-sha256");
    const QString halfWord = makeCertificate(dir, "rsa2064.pem", {"-newkey", "rsa:2064"}, "-sha256");
    const QString e5 = makeCertificate(dir, "e5.pem", {"-newkey", "rsa:2048", "-pkeyopt", "rsa_keygen_pubexp:5"},
                                       "-sha256");
    const QString sha384 = makeCertificate(dir, "sha384.pem", {"-newkey", "rsa:2048"}, "-sha384");
    writeFile(dir.filePath("junk.pem"), "not a certificate");
    for (const QString &bad : {small, below, halfWord, e5, sha384, curve, ecSha1, dir.filePath("junk.pem"),
                               dir.filePath("missing.pem")}) {
        // Nothing is printed, not even for the good certificate before it.
        const ProcessResult r = dumpkey({good, bad});
        EXPECT_EQ(r.exitCode, 1) << bad.toStdString();
        EXPECT_TRUE(r.output.isEmpty()) << bad.toStdString();
        EXPECT_TRUE(r.errorOutput.contains(QFileInfo(bad).fileName().toUtf8())) << r.errorOutput.toStdString();
    }
    EXPECT_EQ(dumpkey({}).exitCode, 1);
}
