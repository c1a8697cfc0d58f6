/*
 * Fetches a signed JSON update manifest, checks its Ed25519 signature and that its version is
 * newer, then streams the named archive into an AtomicOutput while hashing it, and commits it only
 * when size and SHA-256 match the signed ones. NewTestFtpUpdate wraps update() in libcurl global
 * init and cleanup; update() calls fetch() twice with differently filled Sinks, and libcurl feeds
 * the Sink through the receive() and progress() callbacks. State is shared through the
 * thread-local lastError written by fail(), and through the process-wide
 * progressCallback/progressContext, which update_set_progress must set before the call if progress
 * is wanted.
 */
#include "update.h"

#include "core/configitem.h"
#include "core/runlog.h"
#include "imageformats/atomicoutput.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const char *const kArchive = "./Imagewright.zip";
const char *const kPublicKey = "./res/update_public.pem";
constexpr qint64 kManifestLimit = 64 * 1024;
// The qint64(2) makes the product 64-bit: 2 * 1024^3 = 2147483648 does not fit in an int.
constexpr qint64 kArchiveLimit = qint64(2) * 1024 * 1024 * 1024;
constexpr long kConnectSeconds = 20;
// Used with a low-speed limit of 1 byte per second, so a transfer is only abandoned when it moves
// less than 60 bytes in 60 s.
constexpr long kStallSeconds = 60;
// Overall limit for the manifest alone; the archive is fetched with no overall limit, only the
// connect and stall limits.
constexpr long kManifestSeconds = 120;

// Trivially destructible, so the library can really be unloaded.
thread_local char lastError[2048];
// Not thread_local like lastError: one callback for the whole process, read by progress() during
// any later transfer.
update_progress_fn progressCallback = nullptr;
void *progressContext = nullptr;

// Copies the text in the local 8-bit encoding, cut to 2047 bytes plus the terminator by snprintf,
// logs it, and returns code so callers can write return fail(...).
int fail(int code, const QString &text)
{
    std::snprintf(lastError, sizeof lastError, "%s", text.toLocal8Bit().constData());
    logInfo(QStringLiteral("Update failed: ") + text);
    return code;
}

// Filled by parseManifest; version, size and sha256Hex are exactly what signedStatement rebuilds,
// so any change in their formatting changes what the signature must cover.
struct Manifest
{
    QByteArray version; // dotted decimal, "2.0.11"
    QUrl archive;
    qint64 size = 0;
    QByteArray sha256Hex; // lower case
    QByteArray signature;
};

// Where the bytes of one transfer go: memory (the manifest) or the archive's
// temporary file with its digest taken on the way.
struct Sink
{
    // Exactly one of memory and file is set by update(); file is always set together with hash.
    QByteArray *memory = nullptr;
    AtomicOutput *file = nullptr;
    QCryptographicHash *hash = nullptr;
    // For the archive this is the manifest's size, so even one byte beyond the signed size aborts
    // the transfer.
    qint64 limit = 0;
    qint64 total = 0; // reported to the progress callback
    qint64 received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool cancelled = false;
};

// libcurl write callback for size * count bytes; returning anything but that count makes libcurl
// end with a write error. Example: limit 100, received 90, chunk of 20 gives 110 > 100, so
// tooLarge is set and none of the chunk is stored.
size_t receive(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t length = size * count;
    if (sink->received + qint64(length) > sink->limit) {
        sink->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    if (sink->memory) {
        sink->memory->append(data, qsizetype(length));
    } else {
        if (!sink->file->write(data, length)) {
            sink->writeFailed = true;
            return 0;
        }
        // Hashed only after the write succeeded, so the digest covers exactly the bytes in the
        // file.
        sink->hash->addData(QByteArrayView(data, qsizetype(length)));
    }
    // Counted only after storing, so received always equals what was kept and hashed.
    sink->received += qint64(length);
    return length;
}

// libcurl's own byte counts are ignored in favour of the Sink's; a non-zero return aborts the
// transfer, and the callback runs on the thread inside curl_easy_perform.
int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *sink = static_cast<Sink *>(user);
    const long long received = sink->file ? sink->received : 0; // nothing of the archive yet
    if (progressCallback && progressCallback(progressContext, received, sink->total) != 0) {
        sink->cancelled = true;
        return 1;
    }
    return 0;
}

bool allowedScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"));
}

// One transfer into sink; "" on success, else why it failed.
QString fetch(const QUrl &url, Sink &sink, long overallSeconds)
{
    // The handle is cleaned up on every return path.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return QStringLiteral("libcurl cannot start a transfer");
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toEncoded();
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    // Restricting both first and redirected protocols keeps redirects within the same three
    // schemes allowedScheme accepts.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // An HTTP status of 400 or more becomes an error instead of an error page being written into
    // the sink.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    if (overallSeconds > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT, overallSeconds);
    // Lets libcurl refuse early when the server announces a larger size, ending with
    // CURLE_FILESIZE_EXCEEDED, which is mapped to tooLarge below.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.limit));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Required for the XFERINFOFUNCTION to be called at all.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kAppNameVersion);

    const CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_FILESIZE_EXCEEDED)
        sink.tooLarge = true;
    if (rc == CURLE_OK)
        return QString();
    // cancelled and the other flags are tested before libcurl's text because they name which
    // callback ended the transfer.
    if (sink.cancelled)
        return QStringLiteral("cancelled");
    if (sink.tooLarge)
        return QStringLiteral("%1 sends more than %2 bytes").arg(url.toDisplayString()).arg(sink.limit);
    if (sink.writeFailed)
        return QStringLiteral("cannot write the download: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    const QString detail = errorText[0] ? QString::fromLocal8Bit(errorText) : QString::fromLatin1(curl_easy_strerror(rc));
    return QStringLiteral("%1: %2").arg(url.toDisplayString(), detail);
}

// The release key, an Ed25519 public key in PEM.
EVP_PKEY *loadPublicKey(QString &why)
{
    // The caller owns the returned key and frees it with EVP_PKEY_free.
    QFile file(QString::fromLatin1(kPublicKey));
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read the public key %1").arg(QString::fromLatin1(kPublicKey));
        return nullptr;
    }
    const QByteArray pem = file.read(64 * 1024);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    EVP_PKEY *key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    // A key of any other type is refused rather than used with another signature scheme;
    // EVP_PKEY_free accepts null.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        why = QStringLiteral("%1 is not an Ed25519 public key").arg(QString::fromLatin1(kPublicKey));
        return nullptr;
    }
    return key;
}

bool parseManifest(const QByteArray &bytes, const QUrl &base, Manifest &m, QString &why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (!doc.isObject()) {
        why = QStringLiteral("the manifest is not a JSON object (%1)").arg(error.errorString());
        return false;
    }
    const QJsonObject o = doc.object();
    const QString archive = o.value(QLatin1String("archive")).toString();
    // Missing or non-numeric sizes become -1, which fails the range check below.
    const double size = o.value(QLatin1String("size")).toDouble(-1);
    const QString digest = o.value(QLatin1String("sha256")).toString();
    const QString signature = o.value(QLatin1String("signature")).toString();
    const QString version = o.value(QLatin1String("version")).toString();
    // The version is part of what is signed: without it an older signed
    // release could be offered again as the new one.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    if (!dotted.match(version).hasMatch()) {
        why = QStringLiteral("the manifest names no version of the form 2.0.11 (\"%1\")").arg(version);
        return false;
    }
    m.version = version.toLatin1();
    m.archive = base.resolved(QUrl(archive));
    // Empty is checked on its own because resolving an empty name yields the manifest URL itself,
    // which would pass allowedScheme.
    if (archive.isEmpty() || !allowedScheme(m.archive)) {
        why = QStringLiteral("the manifest names no http, https or ftp archive (\"%1\")").arg(archive);
        return false;
    }
    // The range test comes first so the cast to qint64 is in range; NaN fails it, and 1.5 fails
    // the second test since qint64(1.5) is 1.
    if (!(size >= 1 && size <= double(kArchiveLimit)) || size != double(qint64(size))) {
        why = QStringLiteral("the manifest's size %1 is not a whole number from 1 to %2")
                  .arg(o.value(QLatin1String("size")).toVariant().toString())
                  .arg(kArchiveLimit);
        return false;
    }
    m.size = qint64(size);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    if (!hex.match(digest).hasMatch()) {
        why = QStringLiteral("the manifest's sha256 is not 64 hexadecimal digits");
        return false;
    }
    // Lowered so it matches both QByteArray::toHex output and the signed statement.
    m.sha256Hex = digest.toLower().toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Invalid characters abort decoding, and an empty string decodes to nothing, so both are
    // refused.
    if (!decoded || decoded.decoded.isEmpty()) {
        why = QStringLiteral("the manifest's signature is not base64");
        return false;
    }
    m.signature = decoded.decoded;
    return true;
}

// Example: version "2.0.11", size 48213377 gives the fixed prefix line, then "2.0.11\n48213377\n",
// then the 64-digit lower-case hex and a newline.
QByteArray signedStatement(const Manifest &m)
{
    return QByteArrayLiteral("imagewright-update-v2\n") + m.version + '\n' + QByteArray::number(m.size) + '\n'
           + m.sha256Hex + '\n';
}

// Compares dotted decimal versions component by component (missing ones
// count as 0): negative, 0 or positive as a is older, the same or newer.
int compareVersions(const QByteArray &a, const QByteArray &b)
{
    // Numeric, not textual: "2.0.11" against "2.0.9" returns 1 because 11 > 9, and "2.0" equals
    // "2.0.0".
    const QList<QByteArray> x = a.split('.');
    const QList<QByteArray> y = b.split('.');
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qulonglong p = i < x.size() ? x[i].toULongLong() : 0;
        const qulonglong q = i < y.size() ? y[i].toULongLong() : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

// Ed25519 is verified one-shot with EVP_DigestVerify and no digest; any allocation or init failure
// yields false, same as a mismatch.
bool signatureMatches(EVP_PKEY *key, const Manifest &m)
{
    const QByteArray statement = signedStatement(m);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) == 1
           && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(m.signature.constData()),
                               size_t(m.signature.size()), reinterpret_cast<const unsigned char *>(statement.constData()),
                               size_t(statement.size()))
                  == 1;
}

int update()
{
    // Only an archive verified by this run may be left: an older one would
    // otherwise pass for this run's download.
    if (QFileInfo::exists(QString::fromLatin1(kArchive)) && !QFile::remove(QString::fromLatin1(kArchive)))
        return fail(UPDATE_E_IO, QStringLiteral("cannot remove the previous %1").arg(QString::fromLatin1(kArchive)));

    // Surrounding spaces of the configuration value are dropped.
    const QString source = getConfigItem(QStringLiteral("UpdateUrl")).trimmed();
    if (source.isEmpty())
        return fail(UPDATE_E_CONFIG, QStringLiteral("no update source: the configuration item UpdateUrl is not set"));
    const QUrl manifestUrl(source);
    if (!allowedScheme(manifestUrl))
        return fail(UPDATE_E_CONFIG, QStringLiteral("UpdateUrl \"%1\" is not an http, https or ftp address")
                                         .arg(manifestUrl.toDisplayString()));
    QString why;
    // The key is loaded before any network use, so a missing key fails without a download.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(loadPublicKey(why), &EVP_PKEY_free);
    if (!key)
        return fail(UPDATE_E_CONFIG, why);

    logInfo(QStringLiteral("Update: manifest %1").arg(manifestUrl.toDisplayString()));
    QByteArray manifestBytes;
    Sink manifestSink;
    manifestSink.memory = &manifestBytes;
    manifestSink.limit = kManifestLimit;
    why = fetch(manifestUrl, manifestSink, kManifestSeconds);
    // Tested before why so a cancellation is reported as UPDATE_E_CANCELLED rather than as a
    // download error.
    if (manifestSink.cancelled)
        return fail(UPDATE_E_CANCELLED, QStringLiteral("cancelled by the user"));
    if (!why.isEmpty())
        return fail(UPDATE_E_DOWNLOAD, why);
    Manifest manifest;
    if (!parseManifest(manifestBytes, manifestUrl, manifest, why))
        return fail(UPDATE_E_MANIFEST, why);
    if (!signatureMatches(key.get(), manifest))
        return fail(UPDATE_E_VERIFY, QStringLiteral("the manifest's signature does not match the release key"));
    // Equal versions are refused too, not only older ones.
    if (compareVersions(manifest.version, QByteArrayLiteral(IMAGEWRIGHT_VERSION)) <= 0)
        return fail(UPDATE_E_NOT_NEWER, QStringLiteral("the offered version %1 is not newer than the running version %2")
                                            .arg(QString::fromLatin1(manifest.version), QStringLiteral(IMAGEWRIGHT_VERSION)));

    logInfo(QStringLiteral("Update: download %1 (%2 bytes)").arg(manifest.archive.toDisplayString()).arg(manifest.size));
    AtomicOutput out;
    AtomicOutput::Options options;
    options.sync = true;
    std::string error;
    if (!out.open(kArchive, options, error))
        return fail(UPDATE_E_IO, QString::fromLocal8Bit(error.c_str()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Sink archiveSink;
    archiveSink.file = &out;
    archiveSink.hash = &hash;
    archiveSink.limit = manifest.size;
    archiveSink.total = manifest.size;
    // 0 disables the overall time limit, so a large archive is bounded only by connect and stall
    // time.
    why = fetch(manifest.archive, archiveSink, 0);
    // Every failure below leaves `out` uncommitted: its temporary file goes.
    if (archiveSink.cancelled)
        return fail(UPDATE_E_CANCELLED, QStringLiteral("cancelled by the user"));
    // More bytes than signed is treated as a verification failure, not a download failure.
    if (archiveSink.tooLarge)
        return fail(UPDATE_E_VERIFY, why);
    if (!why.isEmpty())
        return fail(UPDATE_E_DOWNLOAD, why);
    // Catches a transfer that ended without error but short of the signed size.
    if (archiveSink.received != manifest.size)
        return fail(UPDATE_E_VERIFY, QStringLiteral("the download has %1 bytes, the manifest says %2")
                                         .arg(archiveSink.received)
                                         .arg(manifest.size));
    if (hash.result().toHex() != manifest.sha256Hex)
        return fail(UPDATE_E_VERIFY, QStringLiteral("the SHA-256 of the download is %1, the manifest says %2")
                                         .arg(QString::fromLatin1(hash.result().toHex()),
                                              QString::fromLatin1(manifest.sha256Hex)));
    // Reached only when size and digest both match.
    if (!out.commit(error))
        return fail(UPDATE_E_IO, QString::fromLocal8Bit(error.c_str()));
    logInfo(QStringLiteral("Update: %1 verified (size, SHA-256 and signature)").arg(QString::fromLatin1(kArchive)));
    return 0;
}

} // namespace

extern "C" {

// Clears the error first so update_last_error is empty after a success; every call initialises and
// cleans up libcurl's global state around one update().
UPDATE_EXPORT int NewTestFtpUpdate(void)
{
    lastError[0] = '\0';
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return fail(UPDATE_E_DOWNLOAD, QStringLiteral("libcurl cannot be initialised"));
    const int rc = update();
    curl_global_cleanup();
    return rc;
}

// A null callback turns progress reporting off; progress() checks for it.
UPDATE_EXPORT void update_set_progress(update_progress_fn callback, void *context)
{
    progressCallback = callback;
    progressContext = context;
}

// Points at this thread's buffer, overwritten by the thread's next failing call.
UPDATE_EXPORT const char *update_last_error(void)
{
    return lastError;
}

} // extern "C"
