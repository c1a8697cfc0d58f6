/*
 * Builds a small test apk: a temporary tree with a stub AndroidManifest.xml and a JAR manifest,
 * zipped to path by createZipFromFolder. When a certificate is given, the PEM certificate and the
 * DER private key are read. The manifest bytes are then signed as a detached PKCS#7 block without
 * signed attributes, and its DER form is written as META-INF/CERT.RSA. Any failure to parse, sign,
 * encode or write returns false before the zip is made.
 */
#include "signedapk.h"

#include "core/archivehelper.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

bool writeSignedApk(const QString &path, const QString &certificate, const QString &privateKey)
{
    QTemporaryDir tree;
    const QByteArray manifest = "Manifest-Version: 1.0\r\nCreated-By: test\r\n\r\n";
    if (!writeFile(tree.filePath(QStringLiteral("AndroidManifest.xml")), "<manifest/>")
        || !writeFile(tree.filePath(QStringLiteral("META-INF/MANIFEST.MF")), manifest))
        return false;
    if (!certificate.isEmpty()) {
        const QByteArray certText = readFile(certificate);
        const QByteArray keyBytes = readFile(privateKey);
        BIO *certBio = BIO_new_mem_buf(certText.constData(), int(certText.size()));
        X509 *cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        BIO_free(certBio);
        const auto *keyData = reinterpret_cast<const unsigned char *>(keyBytes.constData());
        EVP_PKEY *key = d2i_AutoPrivateKey(nullptr, &keyData, long(keyBytes.size()));
        BIO *data = BIO_new_mem_buf(manifest.constData(), int(manifest.size()));
        // Signing runs only when both certificate and key parsed. Otherwise p7 stays null, length
        // is -1, no CERT.RSA is written and the function returns false.
        PKCS7 *p7 = cert && key ? PKCS7_sign(cert, key, nullptr, data, PKCS7_BINARY | PKCS7_DETACHED | PKCS7_NOATTR)
                                : nullptr;
        unsigned char *der = nullptr;
        const int length = p7 ? i2d_PKCS7(p7, &der) : -1;
        const bool written = length > 0
                             && writeFile(tree.filePath(QStringLiteral("META-INF/CERT.RSA")),
                                          QByteArray(reinterpret_cast<const char *>(der), length));
        OPENSSL_free(der);
        PKCS7_free(p7);
        BIO_free(data);
        EVP_PKEY_free(key);
        X509_free(cert);
        if (!written)
            return false;
    }
    // The zip's parent folder is created first, since path may lie in a folder that does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return createZipFromFolder(path, tree.path()).ok;
}
