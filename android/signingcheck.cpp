/*
 * Reads signing certificates with OpenSSL and libarchive and compares them. Every fingerprint
 * passes through fingerprintOf, whatever its source: a PEM or DER certificate file, the first
 * signer of an apk's META-INF signature block, or the first .pem entry of a zip archive.
 * findKeyChanges and systemFingerprintFor both start from systemApks. That function reads the
 * unpacked system's version, sets the apk system version, and keeps only apks that have a readable
 * source and a non-empty key type. checkSigningPair validates a chosen pair through checkPair and
 * then clears the OpenSSL error queue.
 */
#include "signingcheck.h"

#include "apkpipeline.h"
#include "defaultkeys.h"
#include "core/runlog.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// Hashes the certificate's DER encoding with SHA-256 and writes each byte as two upper-case hex
// digits joined by colons. Bytes 0x0a and 0xff give "0A:FF", so a 32-byte digest gives 32 pairs
// and 95 characters. A null certificate or a failed digest gives an empty string, which every
// caller here treats as no fingerprint.
QString fingerprintOf(X509 *cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!cert || !X509_digest(cert, EVP_sha256(), digest, &length))
        return QString();
    QStringList pairs;
    for (unsigned int i = 0; i < length; ++i)
        pairs << QStringLiteral("%1").arg(digest[i], 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1Char(':'));
}

// Accepts only entries directly inside META-INF, in any case. META-INF/CERT.RSA passes,
// meta-inf/cert.ec passes, and META-INF/sub/CERT.RSA fails on its second slash.
bool isSignatureBlock(const QString &name)
{
    if (!name.startsWith(QLatin1String("META-INF/"), Qt::CaseInsensitive) || name.count(QLatin1Char('/')) != 1)
        return false;
    return name.endsWith(QLatin1String(".RSA"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".DSA"), Qt::CaseInsensitive)
           || name.endsWith(QLatin1String(".EC"), Qt::CaseInsensitive);
}

// The first entry of a zip archive whose name the test accepts, read whole
// (signature blocks and certificates are a few KiB).
template <typename Accept>
QByteArray firstZipEntry(const QString &zipPath, Accept accept)
{
    // A matching entry of zero, unknown (negative) or over-1 MiB size ends the search instead of
    // being skipped, so only the first accepted entry is ever considered.
    constexpr la_int64_t kMaxBlock = 1 << 20;
    archive *in = archive_read_new();
    archive_read_support_format_zip(in);
    QByteArray block;
    if (archive_read_open_filename(in, QFile::encodeName(zipPath).constData(), 65536) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
            const char *name = archive_entry_pathname(entry);
            if (!name || !accept(QString::fromUtf8(name)))
                continue;
            const la_int64_t size = archive_entry_size(entry);
            if (size <= 0 || size > kMaxBlock)
                break;
            block.resize(qsizetype(size));
            // A short or failed read empties the block, so callers see the same empty result as
            // when no entry matched.
            if (archive_read_data(in, block.data(), size_t(size)) != size)
                block.clear();
            break;
        }
    }
    archive_read_free(in);
    return block;
}

// Tries the candidates in order under level2Root() and returns the first that names a regular
// file; returns empty when none does.
QString firstReadable(const QStringList &relatives)
{
    for (const QString &relative : relatives) {
        const QString path = level2Root() + relative;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

struct SystemApk
{
    QString name;
    QString path;
    QString keyType;
};

// The re-signed apks of the unpacked system with their key types.
QList<SystemApk> systemApks()
{
    const SystemVersion version = systemVersionFromBuildProp();
    // Each call of systemApks rereads the version and sets the apk system version before the
    // layout is chosen, so every caller works from the current build.prop.
    setApkSystemVersion(version);
    const ApkLayout layout = apkLayoutFor(version);
    QList<SystemApk> apks;
    for (const QString &name : kSystemApkNames) {
        SystemApk apk;
        apk.name = name;
        apk.path = firstReadable(apkSourceCandidates(name, layout));
        // An apk is dropped when no candidate source exists, when getApkKeyType returns nonzero,
        // or when the key type it yields is empty.
        if (apk.path.isEmpty() || getApkKeyType(name, apk.keyType) != 0 || apk.keyType.isEmpty())
            continue;
        apks << apk;
    }
    return apks;
}

} // namespace

QString certificateFingerprint(const QString &certificatePath)
{
    // Opened through stdio because PEM_read_X509 and d2i_X509_fp take a FILE. When the PEM read
    // fails, the file is rewound and read again from the start as DER.
    FILE *f = std::fopen(QFile::encodeName(certificatePath).constData(), "rb");
    if (!f)
        return QString();
    X509 *cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    if (!cert) {
        std::rewind(f);
        cert = d2i_X509_fp(f, nullptr);
    }
    std::fclose(f);
    const QString fingerprint = fingerprintOf(cert);
    // X509_free does nothing on null, so an unreadable file needs no separate path and yields the
    // empty fingerprint.
    X509_free(cert);
    return fingerprint;
}

QString apkSignerFingerprint(const QString &apkPath)
{
    const QByteArray block = firstZipEntry(apkPath, isSignatureBlock);
    if (block.isEmpty())
        return QString();
    const auto *bytes = reinterpret_cast<const unsigned char *>(block.constData());
    // d2i_PKCS7 advances bytes, not the array itself; block still owns the buffer and lives until
    // the function returns.
    PKCS7 *p7 = d2i_PKCS7(nullptr, &bytes, long(block.size()));
    if (!p7)
        return QString();
    QString fingerprint;
    if (PKCS7_type_is_signed(p7)) {
        // With no extra certificate stack passed, the signers are looked up among the certificates
        // carried in the block. The returned stack points into p7, so only the stack is freed, and
        // only its first signer is fingerprinted.
        STACK_OF(X509) *signers = PKCS7_get0_signers(p7, nullptr, 0);
        if (signers && sk_X509_num(signers) > 0)
            fingerprint = fingerprintOf(sk_X509_value(signers, 0));
        sk_X509_free(signers);
    }
    PKCS7_free(p7);
    return fingerprint;
}

// Walks systemApks in order. An apk without a readable signer is skipped before keepUnchanged is
// consulted; each remaining apk is compared with the certificate of signingKeyPairFor for its key
// type.
QList<KeyChange> findKeyChanges(bool keepUnchanged)
{
    // The rebuild signs with the default pairs when nothing is assigned: they
    // must exist to be compared.
    std::string keyError;
    // A failure is only logged and the comparison still runs; default certificates that were not
    // made then read as empty.
    if (ensureDefaultKeys(QFile::encodeName(toolRoot() + QStringLiteral("security/default")).toStdString(), &keyError)
        < 0)
        logError(QStringLiteral("Cannot make the default signing keys: %1").arg(QString::fromStdString(keyError)));

    QList<KeyChange> changes;
    for (const SystemApk &apk : systemApks()) {
        const QString current = apkSignerFingerprint(apk.path);
        if (current.isEmpty())
            continue;
        // An apk the pack leaves as it was keeps its signature.
        if (keepUnchanged && apkKeptAsUnpacked(apk.name))
            continue;
        const SigningKeyPair pair = signingKeyPairFor(apk.keyType);
        const QString next = certificateFingerprint(pair.certificate);
        if (next == current)
            continue;
        // An unreadable pack certificate gives an empty next, which differs from any non-empty
        // current, so the apk is listed with next shown as "?". Only the file name of the apk path
        // is kept.
        changes << KeyChange{QFileInfo(apk.path).fileName(), apk.keyType, current,
                             next.isEmpty() ? QStringLiteral("?") : next, pair.certificate};
    }
    return changes;
}

// An empty list gives an empty string, and the lines carry no trailing newline.
QString keyChangeText(const QList<KeyChange> &changes)
{
    QStringList lines;
    for (const KeyChange &c : changes)
        lines << QStringLiteral("%1 (%2): signed now by %3, the pack signs with %4")
                     .arg(c.apk, c.keyType, c.current, c.next);
    return lines.join(QLatin1Char('\n'));
}

// Rebuilds the apk list on every call. Apks of that key type without a readable signer are passed
// over, so the first one that is signed decides.
QString systemFingerprintFor(const QString &keyType)
{
    for (const SystemApk &apk : systemApks()) {
        if (apk.keyType != keyType)
            continue;
        const QString fingerprint = apkSignerFingerprint(apk.path);
        if (!fingerprint.isEmpty())
            return fingerprint;
    }
    return QString();
}

QString archiveCertificateFingerprint(const QString &zipPath)
{
    // Unlike isSignatureBlock, this test takes a .pem entry at any depth. The entry is parsed only
    // as PEM, with no DER retry.
    const QByteArray pem = firstZipEntry(zipPath, [](const QString &name) {
        return name.endsWith(QLatin1String(".pem"), Qt::CaseInsensitive);
    });
    if (pem.isEmpty())
        return QString();
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    const QString fingerprint = fingerprintOf(cert);
    X509_free(cert);
    return fingerprint;
}

namespace {

// A key file is small; anything larger is not one.
constexpr qint64 kKeyFileMaxBytes = 1 << 20;

// Sets why and returns false in four cases: a missing or non-regular path, a file that cannot be
// opened, one over kKeyFileMaxBytes (checked before reading), or an empty one. bytes is meaningful
// only when it returns true.
bool readKeyFile(const QString &path, QByteArray &bytes, QString &why)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("%1 cannot be read").arg(path);
        return false;
    }
    if (file.size() > kKeyFileMaxBytes) {
        why = QStringLiteral("%1 is too large for a key file").arg(path);
        return false;
    }
    bytes = file.readAll();
    if (bytes.isEmpty()) {
        why = QStringLiteral("%1 is empty").arg(path);
        return false;
    }
    return true;
}

// Checks the private key before the certificate, so when both are wrong only the key's reason
// comes back. Each OpenSSL object is held by a unique_ptr with its free function, so every early
// return releases what was made.
QString checkPair(const QString &certificatePath, const QString &privateKeyPath)
{
    QString why;
    QByteArray keyBytes;
    if (!readKeyFile(privateKeyPath, keyBytes, why))
        return why;
    const auto *p = reinterpret_cast<const unsigned char *>(keyBytes.constData());
    std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, long(keyBytes.size())), &PKCS8_PRIV_KEY_INFO_free);
    // Input that does not parse, or that leaves bytes after the parsed key, is refused, so PEM
    // text or trailing data fails here.
    if (!info || p != reinterpret_cast<const unsigned char *>(keyBytes.constData()) + keyBytes.size())
        return QStringLiteral("%1 is not an unencrypted PKCS#8 private key in DER form").arg(privateKeyPath);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKCS82PKEY(info.get()), &EVP_PKEY_free);
    if (!key)
        return QStringLiteral("%1 holds a private key that cannot be read").arg(privateKeyPath);
    const int type = EVP_PKEY_get_base_id(key.get());
    // Any other type is named by its OpenSSL short name; a DSA key, for example, is reported as
    // "DSA".
    if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC)
        return QStringLiteral("%1 holds a %2 key; apks are signed with RSA or EC keys")
            .arg(privateKeyPath, QString::fromLatin1(OBJ_nid2sn(type)));

    QByteArray certBytes;
    if (!readKeyFile(certificatePath, certBytes, why))
        return why;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(certBytes.constData(), int(certBytes.size())), &BIO_free);
    // PEM is tried first; on failure the same bytes are read again from their start as DER through
    // a separate pointer.
    std::unique_ptr<X509, decltype(&X509_free)> cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr,
                                                     &X509_free);
    if (!cert) {
        const auto *c = reinterpret_cast<const unsigned char *>(certBytes.constData());
        cert.reset(d2i_X509(nullptr, &c, long(certBytes.size())));
    }
    if (!cert)
        return QStringLiteral("%1 is not an X.509 certificate").arg(certificatePath);
    const EVP_PKEY *pub = X509_get0_pubkey(cert.get());
    // EVP_PKEY_eq returns 1 only for matching keys. Both 0 (different keys) and a negative result
    // (types it cannot compare) are refused.
    if (!pub || EVP_PKEY_eq(pub, key.get()) != 1)
        return QStringLiteral("%1 and %2 do not belong together: the certificate holds another public key")
            .arg(certificatePath, privateKeyPath);
    return QString();
}

} // namespace

QString checkSigningPair(const QString &certificatePath, const QString &privateKeyPath)
{
    const QString why = checkPair(certificatePath, privateKeyPath);
    // Failed parses leave entries on the thread's error queue; they would
    // otherwise show up in the next unrelated OpenSSL message.
    ERR_clear_error();
    // An empty result means the pair passed. A refusal is also logged at info level with its
    // reason.
    if (!why.isEmpty())
        logInfo(QStringLiteral("Signing pair refused: ") + why);
    return why;
}
