/*
 * Builds what an update test needs: a fresh Ed25519 key pair in PEM form, a base64 signature over
 * the release statement, the lower-case hex SHA-256 of a payload, and a JSON manifest holding
 * those values. A test signs with the private PEM and puts the manifest and archive in a folder
 * served by UpdateServer. It then points the workspace at the manifest URL and the public PEM
 * through useUpdateSource. UpdateServer runs a Python helper and takes its port from the first
 * line the helper prints; the port stays 0 when the helper cannot start.
 */
#include "updatefixture.h"

#include "core/configitem.h"
#include "testsupport.h"

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <memory>

namespace {

// Copies the whole contents of a memory BIO into a QByteArray. BIO_get_mem_data only points into
// the BIO's own buffer, so the copy has to be made before the BIO is freed.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(length));
}

} // namespace

// If key generation fails, both PEM fields come back empty. A later signUpdate with that empty
// private key then returns an empty signature instead of crashing.
UpdateKey makeUpdateKey()
{
    UpdateKey key;
    // unique_ptr with the library's free function as deleter releases the key on every return
    // path, including the early one below.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            &EVP_PKEY_free);
    if (!pkey)
        return key;
    std::unique_ptr<BIO, decltype(&BIO_free)> priv(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> pub(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PrivateKey(priv.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_PUBKEY(pub.get(), pkey.get());
    key.privatePem = bioBytes(priv.get());
    key.publicPem = bioBytes(pub.get());
    return key;
}

// Example of the statement built below: version 9999.0.1, size 1024 and hash abc give
// "imagewright-update-v2\n9999.0.1\n1024\nabc\n". Ed25519 signs the message itself with no
// separate digest, so the digest argument of EVP_DigestSignInit is null and signing is the
// one-shot EVP_DigestSign.
QByteArray signUpdate(const QByteArray &privatePem, qint64 size, const QByteArray &sha256, const QByteArray &version)
{
    const QByteArray statement =
        "imagewright-update-v2\n" + version + "\n" + QByteArray::number(size) + "\n" + sha256 + "\n";
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(privatePem.constData(), int(privatePem.size())),
                                                  &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes. length goes in as the buffer size and comes back as the
    // number of bytes written.
    unsigned char signature[64];
    size_t length = sizeof signature;
    // Any failure (an unparseable PEM, a failed init or a failed signing) gives an empty array,
    // never a partial signature.
    if (!key || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char *>(statement.constData()),
                          size_t(statement.size()))
               != 1)
        return QByteArray();
    // Base64 of 64 bytes is 88 characters, the form the manifest's signature field carries.
    return QByteArray(reinterpret_cast<const char *>(signature), int(length)).toBase64();
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Values go in verbatim between quotes and size as a bare number, so the archive name, hash and
// version must not contain quote or backslash characters.
QByteArray updateManifest(const QString &archive, qint64 size, const QByteArray &sha256,
                          const QByteArray &signatureBase64, const QByteArray &version)
{
    return "{\n  \"version\": \"" + version + "\",\n  \"archive\": \"" + archive.toUtf8() + "\",\n  \"size\": " + QByteArray::number(size)
           + ",\n  \"sha256\": \"" + sha256 + "\",\n  \"signature\": \"" + signatureBase64 + "\"\n}\n";
}

// Starts update_server.py from the source tree, serving folder, and reads the port from the first
// whole line it prints. If python3 is missing or the process does not start, port stays 0 and
// isRunning() is false. A line that is not a number also parses to 0.
UpdateServer::UpdateServer(const QString &folder)
{
    const QString python = findTool(QStringLiteral("python3"));
    if (python.isEmpty())
        return;
    process.start(python, {sourceDir() + QStringLiteral("/tests/common/update_server.py"), folder});
    if (!process.waitForStarted(10000))
        return;
    // The loop has no body. Each pass waits up to 10 s for more output, until a whole line is
    // buffered or a wait times out.
    while (!process.canReadLine() && process.waitForReadyRead(10000)) {
    }
    port = process.readLine().trimmed().toInt();
}

// Closes the child's stdin first and gives it 10 s to exit. Only then is it killed, with a further
// 5 s wait so the process is reaped before the QProcess member goes away.
UpdateServer::~UpdateServer()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString UpdateServer::url(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(name);
}

// Uses EXPECT rather than ASSERT, so a failed write is reported and the calling test still
// continues.
void useUpdateSource(const QString &manifestUrl, const QByteArray &publicPem)
{
    EXPECT_TRUE(setConfigItem(QStringLiteral("UpdateUrl"), manifestUrl));
    EXPECT_TRUE(writeFile(QStringLiteral("res/update_public.pem"), publicPem));
}

QString unreachableUrl()
{
    // A port the system gave out and took back: nothing listens on it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialising leaves sin_port at 0, which asks bind for any free port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Fallback port, used when socket, bind or getsockname fails.
    int port = 9;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // The socket never listened, so once it is closed nothing accepts on that port.
    if (fd >= 0)
        ::close(fd);
    return QStringLiteral("http://127.0.0.1:%1/manifest.json").arg(port);
}
