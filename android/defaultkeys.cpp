/*
 * Creates the default signing key pairs: for each name in defaultKeyNames, an RSA key of 2048 bits
 * saved unencrypted as PKCS#8 DER in name.pk8, and a self-signed X.509 v3 certificate saved as PEM
 * in name.x509.pem. ensureDefaultKeys drives generateKeyPair, which builds the certificate with
 * makeCertificate and writes both files through writeBio. OpenSSL objects are held in unique_ptr
 * with their own free functions. OpenSSL failures become error text with the first queued error
 * attached.
 */
#include "defaultkeys.h"

#include "imageformats/atomicoutput.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>

namespace {

// Adapts an OpenSSL free function to unique_ptr, so each early return in the functions below
// releases whatever was allocated.
template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

std::string opensslError(const char *what)
{
    std::string text = what;
    // Only the earliest queued error is reported. Clearing the queue afterwards keeps stale
    // entries out of the next message.
    const unsigned long code = ERR_get_error();
    if (code) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    ERR_clear_error();
    return text;
}

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

// Writes the bytes of a memory BIO to path, whole or not at all (synced: a
// key must not be lost to a crash). A private key is readable by its owner
// only.
bool writeBio(BIO *bio, const std::string &path, bool privateFile, std::string *error)
{
    char *data = nullptr;
    // The pointer refers to the BIO's own buffer, not a copy, so the view is valid only while the
    // BIO lives, which holds for the call below.
    const long size = BIO_get_mem_data(bio, &data);
    std::string why;
    if (!writeFileAtomically(path, std::string_view(data, size_t(size)), why, privateFile ? 0600 : 0666)) {
        setError(error, why);
        return false;
    }
    return true;
}

X509Ptr makeCertificate(EVP_PKEY *key, const std::string &name, std::string *error)
{
    X509Ptr cert(X509_new());
    if (!cert) {
        setError(error, opensslError("X509_new"));
        return nullptr;
    }
    // The version field counts from zero, so 2 marks a v3 certificate, which the extensions added
    // below require.
    X509_set_version(cert.get(), 2); // v3

    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) {
        setError(error, opensslError("RAND_bytes"));
        return nullptr;
    }
    // The serial is read as a big-endian integer, so clearing the top bit of its first byte keeps
    // the encoded number positive.
    serial[0] &= 0x7f; // a positive serial number
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    ASN1_INTEGER *sn = bn ? BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) : nullptr;
    BN_free(bn);
    if (!sn) {
        setError(error, opensslError("serial number"));
        return nullptr;
    }

    // Valid from now for about 30 years, like the platform keys of a product.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    // 30 * 365 * 24 * 3600 is 946,080,000 seconds, which fits in a 32-bit long. Leap days are not
    // counted.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 365 * 24 * 3600);

    X509_NAME *subject = X509_get_subject_name(cert.get());
    const std::string cn = "Imagewright default " + name + " key";
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>("Imagewright installation"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(cn.c_str()), -1, -1, 0);
    // Issuer equals subject, so the certificate is signed by the same key it carries.
    X509_set_issuer_name(cert.get(), subject);
    X509_set_pubkey(cert.get(), key);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject of the context, and its public key is already
    // set, so the "hash" subject key identifier is computed from that key.
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto &[nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                     std::pair{NID_subject_key_identifier, "hash"}}) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        if (!ext || !X509_add_ext(cert.get(), ext, -1)) {
            X509_EXTENSION_free(ext);
            setError(error, opensslError("certificate extension"));
            return nullptr;
        }
        // X509_add_ext stores its own copy, so the local extension is freed on both paths.
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) {
        setError(error, opensslError("X509_sign"));
        return nullptr;
    }
    return cert;
}

bool fileExists(const std::string &path)
{
    std::error_code ec;
    // The error_code overload does not throw. A folder, a missing file or an unreadable path all
    // count as absent.
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

const std::vector<std::string> &defaultKeyNames()
{
    static const std::vector<std::string> names = {"testkey", "platform", "media", "shared", "releasekey"};
    return names;
}

bool generateKeyPair(const std::string &folder, const std::string &name, std::string *error)
{
    PKeyPtr key(EVP_RSA_gen(2048));
    if (!key) {
        setError(error, opensslError("RSA key generation"));
        return false;
    }
    X509Ptr cert = makeCertificate(key.get(), name, error);
    if (!cert)
        return false;

    BioPtr pem(BIO_new(BIO_s_mem()));
    BioPtr der(BIO_new(BIO_s_mem()));
    if (!pem || !der || PEM_write_bio_X509(pem.get(), cert.get()) != 1
        || i2d_PKCS8PrivateKey_bio(der.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        setError(error, opensslError("encoding the key pair"));
        return false;
    }
    const std::string base = folder + "/" + name;
    // The key first: a certificate without its key would look like a pair.
    return writeBio(der.get(), base + ".pk8", true, error) && writeBio(pem.get(), base + ".x509.pem", false, error);
}

int ensureDefaultKeys(const std::string &folder, std::string *error)
{
    std::error_code ec;
    // An existing folder is not an error; ec is set only when creation fails.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        setError(error, "cannot create " + folder + ": " + ec.message());
        return -1;
    }
    int made = 0;
    for (const std::string &name : defaultKeyNames()) {
        const std::string base = folder + "/" + name;
        // Only a complete pair is skipped. When either file is missing, both are generated anew,
        // replacing the one that was present.
        if (fileExists(base + ".x509.pem") && fileExists(base + ".pk8"))
            continue;
        // The first failure stops the loop, and pairs written before it stay on disk.
        if (!generateKeyPair(folder, name, error))
            return -1;
        ++made;
    }
    // The number of pairs made, which is 0 when all were already present.
    return made;
}
