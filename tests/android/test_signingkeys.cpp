// Key maps, the key choice of a rebuild, and the default key pairs.

#include "android/apkpipeline.h"
#include "android/defaultkeys.h"
#include "android/otakeys.h"
#include "android/signingcheck.h"
#include "androidtestsupport.h"
#include "core/process.h"
#include "signedapk.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// Tests how an apk's key type is looked up in the key map for a recorded system version, which
// certificate and private key a rebuild picks from the assigned-key flags, how missing default key
// pairs are made, when a pack would sign an apk with another key than it has now, and which
// certificate and key pairs checkSigningPair accepts. Tests that set the system version or
// assigned keys hold a VersionGuard, whose destructor sets a default SystemVersion and clears the
// assignments, so the next test starts from the same state. The signing-pair test makes its keys
// by running the openssl program through the helpers below.
struct VersionGuard
{
    ~VersionGuard()
    {
        setApkSystemVersion(SystemVersion());
        clearAssignedKeys();
    }
};

QString keyTypeOf(const char *apk)
{
    QString type = QStringLiteral("<none>");
    return getApkKeyType(QLatin1String(apk), type) == 0 ? type : QStringLiteral("<none>");
}

} // namespace

TEST(KeyMap, ChosenByTheRecordedVersion)
{
    TempWorkspace ws;
    VersionGuard guard;
    struct Case
    {
        SystemVersion version;
        const char *apk;
        const char *keyType;
    };
    // The same apk can map differently per version: Gallery3D is media at 4.2.2 and has no key at
    // 4.3.0, while Launcher3 goes the other way. The quoted last name must match no row rather
    // than every row.
    const Case cases[] = {
        {SystemVersion(4, 2, 2), "framework-res", "platform"}, {SystemVersion(4, 2, 2), "SettingsProvider", "platform"},
        {SystemVersion(4, 2, 2), "Browser", "media"},          {SystemVersion(4, 2, 2), "Launcher2", "shared"},
        {SystemVersion(4, 2, 2), "Gallery3D", "media"},        {SystemVersion(4, 2, 2), "Launcher3", "<none>"},
        {SystemVersion(4, 3, 0), "Launcher3", "shared"},       {SystemVersion(4, 3, 0), "Gallery3D", "<none>"},
        {SystemVersion(5, 1, 1), "Browser", "media"},          {SystemVersion(5, 1, 1), "Calculator", "testkey"},
        {SystemVersion(5, 1, 1), "NoSuchApp", "<none>"},       {SystemVersion(5, 1, 1), "x' OR '1'='1", "<none>"},
    };
    for (const Case &c : cases) {
        setApkSystemVersion(c.version);
        EXPECT_EQ(keyTypeOf(c.apk), QLatin1String(c.keyType)) << c.version.text.toStdString() << " " << c.apk;
    }
    // The layout boundaries: 4.3.0 is still Before44, 4.4.0 is the first From44 and 5.0.0 the
    // first From50.
    EXPECT_EQ(apkLayoutFor(SystemVersion(4, 3, 0)), ApkLayout::Before44);
    EXPECT_EQ(apkLayoutFor(SystemVersion(4, 4, 0)), ApkLayout::From44);
    EXPECT_EQ(apkLayoutFor(SystemVersion(5, 0, 0)), ApkLayout::From50);
}

TEST(KeyMap, MissingMapIsNotCreated)
{
    TempWorkspace ws;
    VersionGuard guard;
    // The workspace holds a key map, since the remove must succeed; without it the lookup has
    // nothing to open.
    ASSERT_TRUE(QFile::remove(QStringLiteral("res/KeyMap.db")));
    QString type = QStringLiteral("kept");
    // A failed lookup returns -1 and leaves the caller's type as it was, which "kept" shows.
    EXPECT_EQ(getApkKeyType(QStringLiteral("Browser"), type), -1);
    EXPECT_EQ(type, QStringLiteral("kept"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("res/KeyMap.db"))) << "the map is opened read-only";
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Can't open database:")));
}

TEST(SigningKeyChoice, FlagsAndKeyTypes)
{
    TempWorkspace ws;
    VersionGuard guard;
    initApkInfo();
    const QString sec = toolRoot() + QStringLiteral("security/");
    struct Case
    {
        const char *keyType;
        QList<SigningKey> flags;
        QString pair; // base path without the extensions
    };
    // A pair under security/ is used only when the flag for that key type is set; otherwise
    // security/default/<type> is used. Platform with only Media and Shared set still gets the
    // default pair, testkey with Releasekey alone gets releasekey, and releasekey even with its
    // flag gets default/releasekey. An empty type gives "default/" plus the extensions.
    const Case cases[] = {
        {"platform", {}, sec + QStringLiteral("default/platform")},
        {"platform", {SigningKey::Platform}, sec + QStringLiteral("platform")},
        {"platform", {SigningKey::Media, SigningKey::Shared}, sec + QStringLiteral("default/platform")},
        {"media", {SigningKey::Media}, sec + QStringLiteral("media")},
        {"shared", {SigningKey::Shared}, sec + QStringLiteral("shared")},
        {"testkey", {SigningKey::Releasekey}, sec + QStringLiteral("releasekey")},
        {"testkey", {SigningKey::Releasekey, SigningKey::Testkey}, sec + QStringLiteral("testkey")},
        {"testkey", {}, sec + QStringLiteral("default/testkey")},
        {"releasekey", {SigningKey::Releasekey}, sec + QStringLiteral("default/releasekey")},
        {"", {}, sec + QStringLiteral("default/")},
    };
    for (const Case &c : cases) {
        // Flags from the previous case must not carry over into this one.
        clearAssignedKeys();
        for (SigningKey k : c.flags)
            setKeyAssigned(k, true);
        const SigningKeyPair pair = signingKeyPairFor(QLatin1String(c.keyType));
        EXPECT_EQ(pair.certificate, c.pair + QStringLiteral(".x509.pem")) << c.keyType;
        EXPECT_EQ(pair.privateKey, c.pair + QStringLiteral(".pk8")) << c.keyType;
    }
}

TEST(DefaultKeys, MadeWhenMissingAndMatching)
{
    TempWorkspace ws;
    const std::string folder = (ws.path() + QStringLiteral("/security/default")).toStdString();
    std::string error;
    // The first call makes all five pairs and returns that count; the second finds them complete
    // and makes none.
    ASSERT_EQ(ensureDefaultKeys(folder, &error), 5) << error;
    EXPECT_EQ(ensureDefaultKeys(folder, &error), 0) << "existing pairs are kept";
    ASSERT_TRUE(QFile::remove(QString::fromStdString(folder + "/media.pk8")));
    const QByteArray shared = readFile(QString::fromStdString(folder + "/shared.x509.pem"));
    // With media.pk8 gone only the media pair is made again, returning 1; the unchanged shared
    // certificate shows that complete pairs are not rewritten.
    EXPECT_EQ(ensureDefaultKeys(folder, &error), 1) << "an incomplete pair is made anew";
    EXPECT_EQ(readFile(QString::fromStdString(folder + "/shared.x509.pem")), shared);

    // Collects each certificate's text; a size of 5 at the end means no two key types share a
    // pair.
    QSet<QByteArray> certificates;
    for (const std::string &name : defaultKeyNames()) {
        const QByteArray pem = readFile(QString::fromStdString(folder + "/" + name + ".x509.pem"));
        const QByteArray der = readFile(QString::fromStdString(folder + "/" + name + ".pk8"));
        certificates.insert(pem);
        BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        // d2i_PKCS8_PRIV_KEY_INFO advances the pointer it is given, so it gets a copy rather than
        // the array's own data pointer.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
        PKCS8_PRIV_KEY_INFO *info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der.size()));
        // A key is made only when the DER parsed; a null info leaves key null and the assert below
        // names the file.
        EVP_PKEY *key = info ? EVP_PKCS82PKEY(info) : nullptr;
        ASSERT_NE(cert, nullptr) << name;
        ASSERT_NE(key, nullptr) << name << ": the private key is unencrypted PKCS#8 DER";
        // Every default key is 2048-bit RSA and matches its own certificate.
        EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
        EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_RSA);
        EXPECT_EQ(X509_check_private_key(cert, key), 1) << name;
        // The private key file must not be readable by group or others.
        EXPECT_EQ(QFile::permissions(QString::fromStdString(folder + "/" + name + ".pk8"))
                      & (QFile::ReadGroup | QFile::ReadOther),
                  0);
        EVP_PKEY_free(key);
        PKCS8_PRIV_KEY_INFO_free(info);
        X509_free(cert);
    }
    EXPECT_EQ(certificates.size(), 5) << "every key type has its own pair";
}

TEST(KeyChange, SaidWhenThePackWouldSignWithAnotherKey)
{
    TempWorkspace ws;
    VersionGuard guard;
    // The 4.4.2 release makes the From44 layout below the one whose apk paths are used.
    writeBuildProp("ro.build.version.release=4.4.2\n");
    std::string error;
    ASSERT_TRUE(QDir().mkpath("mine"));
    ASSERT_TRUE(generateKeyPair("mine", "platform", &error)) << error;
    const QString myCert = QDir::current().filePath("mine/platform.x509.pem");
    const QString myKey = QDir::current().filePath("mine/platform.pk8");

    // framework-res and SettingsProvider signed with the product's own
    // platform key; Browser unsigned; Launcher2 missing.
    const ApkLayout layout = apkLayoutFor(SystemVersion(4, 4, 2));
    // Builds an apk path from the first source candidate for the layout, under the level2 root.
    auto apkPath = [&](const char *name) {
        return level2Root() + apkSourceCandidates(QLatin1String(name), layout).first();
    };
    ASSERT_TRUE(writeSignedApk(apkPath("framework-res"), myCert, myKey));
    ASSERT_TRUE(writeSignedApk(apkPath("SettingsProvider"), myCert, myKey));
    ASSERT_TRUE(writeSignedApk(apkPath("Browser"), QString(), QString()));
    const QString mine = certificateFingerprint(myCert);
    // A fingerprint is 32 bytes at two characters each, joined by 31 separators: 64 + 31 = 95.
    ASSERT_EQ(mine.size(), 32 * 3 - 1);
    EXPECT_EQ(apkSignerFingerprint(apkPath("framework-res")), mine);
    // An unsigned apk has an empty fingerprint, so Browser, like the missing Launcher2, is not
    // reported as a change.
    EXPECT_EQ(apkSignerFingerprint(apkPath("Browser")), QString());

    // Packed with the default keys: both platform apks would change key.
    const QList<KeyChange> changes = findKeyChanges();
    // Only the two platform apks differ from the key the pack would use.
    ASSERT_EQ(changes.size(), 2);
    const QString shipped = certificateFingerprint("security/default/platform.x509.pem");
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_NE(shipped, mine);
    EXPECT_EQ(changes[0].apk, "framework-res.apk");
    EXPECT_EQ(changes[1].apk, "SettingsProvider.apk");
    for (const KeyChange &c : changes) {
        EXPECT_EQ(c.keyType, "platform");
        EXPECT_EQ(c.current, mine);
        EXPECT_EQ(c.next, shipped);
    }
    EXPECT_TRUE(keyChangeText(changes).contains("framework-res.apk (platform): signed now by " + mine));
    // The system's platform fingerprint is read from its signed apks; media has none because
    // Browser is unsigned.
    EXPECT_EQ(systemFingerprintFor("platform"), mine);
    EXPECT_EQ(systemFingerprintFor("media"), QString());

    // The same pair assigned: nothing to say.
    ASSERT_TRUE(installKeyFile(myCert, "security/platform.x509.pem", false));
    ASSERT_TRUE(installKeyFile(myKey, "security/platform.pk8", true));
    setKeyAssigned(SigningKey::Platform, true);
    EXPECT_TRUE(findKeyChanges().isEmpty());
}

namespace {

// Runs openssl with args in the current folder; the test fails when it does not succeed.
void openssl(const QString &program, const QStringList &args)
{
    // Both streams go into output so a failure message shows what openssl printed.
    ProcessOptions options;
    options.mergeChannels = true;
    options.log = false;
    const ProcessResult r = runProcess(program, args, options);
    // EXPECT rather than ASSERT, so a failed step is reported and the test goes on to the
    // following calls.
    EXPECT_TRUE(r.ok()) << "openssl " << args.join(QLatin1Char(' ')).toStdString() << ": " << r.output.toStdString();
}

// key.pem (PKCS#8 PEM), key.pk8 (PKCS#8 DER) and key.x509.pem for one key.
void makeKey(const QString &program, const QString &name, const QStringList &genpkeyOptions)
{
    // genpkey writes a PEM private key; pkcs8 -topk8 -nocrypt then turns it into the unencrypted
    // DER .pk8 form that the check accepts.
    openssl(program, QStringList{QStringLiteral("genpkey")} + genpkeyOptions + QStringList{QStringLiteral("-out"), name + QStringLiteral(".pem")});
    openssl(program, {QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-nocrypt"), QStringLiteral("-in"),
                      name + QStringLiteral(".pem"), QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"),
                      name + QStringLiteral(".pk8")});
}

void makeCertificate(const QString &program, const QString &name)
{
    // A self-signed certificate for the PEM key, subject CN=<name>, valid for 30 days.
    openssl(program, {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-x509"), QStringLiteral("-key"),
                      name + QStringLiteral(".pem"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                      QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-out"), name + QStringLiteral(".x509.pem")});
}

} // namespace

TEST(SigningPairCheck, OnlyAPairThatCanSignPasses)
{
    // program names the openssl executable that every later call runs.
    ASSERT_TOOL(program, "openssl");
    TempWorkspace ws;
    const QStringList rsa = {QStringLiteral("-algorithm"), QStringLiteral("RSA"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("rsa_keygen_bits:2048")};
    // a and b are separate RSA pairs, so crossing them gives a certificate and key that do not
    // belong together.
    makeKey(program, QStringLiteral("a"), rsa);
    makeCertificate(program, QStringLiteral("a"));
    makeKey(program, QStringLiteral("b"), rsa);
    makeCertificate(program, QStringLiteral("b"));
    makeKey(program, QStringLiteral("ec"), {QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
                                            QStringLiteral("ec_paramgen_curve:P-256")});
    makeCertificate(program, QStringLiteral("ec"));
    makeKey(program, QStringLiteral("ed"), {QStringLiteral("-algorithm"), QStringLiteral("ED25519")});
    makeCertificate(program, QStringLiteral("ed"));
    // The private key with a password, and the public key alone as PEM.
    openssl(program, {QStringLiteral("pkcs8"), QStringLiteral("-topk8"), QStringLiteral("-in"), QStringLiteral("a.pem"),
                      QStringLiteral("-v2"), QStringLiteral("aes-256-cbc"), QStringLiteral("-passout"), QStringLiteral("pass:x"),
                      QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), QStringLiteral("locked.pk8")});
    openssl(program, {QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("a.pem"), QStringLiteral("-pubout"),
                      QStringLiteral("-out"), QStringLiteral("a.pub.pem")});
    ASSERT_TRUE(writeFile(QStringLiteral("empty.pk8"), QByteArray()));
    ASSERT_TRUE(writeFile(QStringLiteral("random.pk8"), patternBytes(1200, 7)));

    // An empty string means the pair is accepted: an RSA pair and an EC pair both pass.
    EXPECT_EQ(checkSigningPair(QStringLiteral("a.x509.pem"), QStringLiteral("a.pk8")), QString());
    EXPECT_EQ(checkSigningPair(QStringLiteral("ec.x509.pem"), QStringLiteral("ec.pk8")), QString());
    // Each reason is text the refusal must contain. a.pem is the right key but in PEM, so it is
    // refused as not unencrypted PKCS#8 DER, and ED25519 is refused by its key type.
    const struct
    {
        const char *certificate;
        const char *key;
        const char *reason;
    } refused[] = {
        {"a.x509.pem", "b.pk8", "do not belong together"},
        {"b.x509.pem", "a.pk8", "do not belong together"},
        {"ed.x509.pem", "ed.pk8", "ED25519 key"},
        {"a.x509.pem", "empty.pk8", "empty.pk8 is empty"},
        {"a.x509.pem", "random.pk8", "not an unencrypted PKCS#8"},
        {"a.x509.pem", "a.pem", "not an unencrypted PKCS#8"},
        {"a.x509.pem", "locked.pk8", "not an unencrypted PKCS#8"},
        {"a.pub.pem", "a.pk8", "a.pub.pem is not an X.509 certificate"},
        {"a.pk8", "a.pk8", "a.pk8 is not an X.509 certificate"},
        {"missing.x509.pem", "a.pk8", "missing.x509.pem cannot be read"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(std::string(c.certificate) + " + " + c.key);
        const QString why = checkSigningPair(QLatin1String(c.certificate), QLatin1String(c.key));
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
    }
}
