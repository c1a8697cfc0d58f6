// Key maps, the key choice of a rebuild, and the default key pairs.

#include "android/apkpipeline.h"
#include "android/defaultkeys.h"
#include "android/otakeys.h"
#include "android/signingcheck.h"
#include "androidtestsupport.h"
#include "signedapk.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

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
    EXPECT_EQ(apkLayoutFor(SystemVersion(4, 3, 0)), ApkLayout::Before44);
    EXPECT_EQ(apkLayoutFor(SystemVersion(4, 4, 0)), ApkLayout::From44);
    EXPECT_EQ(apkLayoutFor(SystemVersion(5, 0, 0)), ApkLayout::From50);
}

TEST(KeyMap, MissingMapIsNotCreated)
{
    TempWorkspace ws;
    VersionGuard guard;
    ASSERT_TRUE(QFile::remove(QStringLiteral("res/KeyMap.db")));
    QString type = QStringLiteral("kept");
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
    ASSERT_EQ(ensureDefaultKeys(folder, &error), 5) << error;
    EXPECT_EQ(ensureDefaultKeys(folder, &error), 0) << "existing pairs are kept";
    ASSERT_TRUE(QFile::remove(QString::fromStdString(folder + "/media.pk8")));
    const QByteArray shared = readFile(QString::fromStdString(folder + "/shared.x509.pem"));
    EXPECT_EQ(ensureDefaultKeys(folder, &error), 1) << "an incomplete pair is made anew";
    EXPECT_EQ(readFile(QString::fromStdString(folder + "/shared.x509.pem")), shared);

    QSet<QByteArray> certificates;
    for (const std::string &name : defaultKeyNames()) {
        const QByteArray pem = readFile(QString::fromStdString(folder + "/" + name + ".x509.pem"));
        const QByteArray der = readFile(QString::fromStdString(folder + "/" + name + ".pk8"));
        certificates.insert(pem);
        BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
        PKCS8_PRIV_KEY_INFO *info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(der.size()));
        EVP_PKEY *key = info ? EVP_PKCS82PKEY(info) : nullptr;
        ASSERT_NE(cert, nullptr) << name;
        ASSERT_NE(key, nullptr) << name << ": the private key is unencrypted PKCS#8 DER";
        EXPECT_EQ(EVP_PKEY_get_bits(key), 2048);
        EXPECT_EQ(EVP_PKEY_get_base_id(key), EVP_PKEY_RSA);
        EXPECT_EQ(X509_check_private_key(cert, key), 1) << name;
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
    writeBuildProp("ro.build.version.release=4.4.2\n");
    std::string error;
    ASSERT_TRUE(QDir().mkpath("mine"));
    ASSERT_TRUE(generateKeyPair("mine", "platform", &error)) << error;
    const QString myCert = QDir::current().filePath("mine/platform.x509.pem");
    const QString myKey = QDir::current().filePath("mine/platform.pk8");

    // framework-res and SettingsProvider signed with the product's own
    // platform key; Browser unsigned; Launcher2 missing.
    const ApkLayout layout = apkLayoutFor(SystemVersion(4, 4, 2));
    auto apkPath = [&](const char *name) {
        return level2Root() + apkSourceCandidates(QLatin1String(name), layout).first();
    };
    ASSERT_TRUE(writeSignedApk(apkPath("framework-res"), myCert, myKey));
    ASSERT_TRUE(writeSignedApk(apkPath("SettingsProvider"), myCert, myKey));
    ASSERT_TRUE(writeSignedApk(apkPath("Browser"), QString(), QString()));
    const QString mine = certificateFingerprint(myCert);
    ASSERT_EQ(mine.size(), 32 * 3 - 1);
    EXPECT_EQ(apkSignerFingerprint(apkPath("framework-res")), mine);
    EXPECT_EQ(apkSignerFingerprint(apkPath("Browser")), QString());

    // Packed with the default keys: both platform apks would change key.
    const QList<KeyChange> changes = findKeyChanges();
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
    EXPECT_EQ(systemFingerprintFor("platform"), mine);
    EXPECT_EQ(systemFingerprintFor("media"), QString());

    // The same pair assigned: nothing to say.
    ASSERT_TRUE(installKeyFile(myCert, "security/platform.x509.pem", false));
    ASSERT_TRUE(installKeyFile(myKey, "security/platform.pk8", true));
    setKeyAssigned(SigningKey::Platform, true);
    EXPECT_TRUE(findKeyChanges().isEmpty());
}
