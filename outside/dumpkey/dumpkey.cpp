/*
 * Builds the recovery key list entry for a certificate's public key with OpenSSL. readCertificate
 * loads the certificate as PEM and falls back to DER. recoveryKeyEntry takes the digest from the
 * certificate's signature algorithm and hands the key to rsaEntry or ecEntry by key type. rsaEntry
 * writes the modulus and R^2 mod n as 32-bit words; ecEntry writes the point's coordinates as
 * bytes. Every refusal returns an empty string and leaves a reason in error, and the Deleter
 * wrappers free each OpenSSL object on every return path.
 */
#include "dumpkey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Adapts an OpenSSL free function to std::unique_ptr, so the certificate, big numbers and context
// are released on every early return.
template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using CtxPtr = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;

X509Ptr readCertificate(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    X509 *cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    if (!cert) {
        // A failed PEM read has already consumed part of the stream, so rewinding lets the DER
        // parser start at the first byte.
        std::rewind(f);
        cert = d2i_X509_fp(f, nullptr);
    }
    std::fclose(f);
    return X509Ptr(cert);
}

// The words of value (which fits in count words), least significant first.
std::string words(const BIGNUM *value, int count)
{
    // BN_bn2lebinpad pads with zeros to count*4 bytes, least significant first, so word i is bytes
    // 4i to 4i+3; a value of 258 with count 1 gives bytes 02 01 00 00 and the text "258".
    std::vector<unsigned char> bytes(size_t(count) * 4);
    BN_bn2lebinpad(value, bytes.data(), int(bytes.size()));
    std::string text;
    for (int i = 0; i < count; ++i) {
        const unsigned long word = (unsigned long)bytes[4 * i] | (unsigned long)bytes[4 * i + 1] << 8
                                   | (unsigned long)bytes[4 * i + 2] << 16 | (unsigned long)bytes[4 * i + 3] << 24;
        if (i)
            text += ',';
        text += std::to_string(word);
    }
    return text;
}

// The coordinate's 32 bytes, least significant first.
std::string coordinateBytes(const BIGNUM *value)
{
    unsigned char bytes[32];
    BN_bn2lebinpad(value, bytes, 32);
    std::string text;
    for (int i = 0; i < 32; ++i) {
        if (i)
            text += ',';
        text += std::to_string(unsigned(bytes[i]));
    }
    return text;
}

std::string rsaEntry(EVP_PKEY *key, int digest, std::string *error)
{
    BIGNUM *nRaw = nullptr;
    BIGNUM *eRaw = nullptr;
    // If only the first read succeeds, nRaw already holds a number and must be freed here; BN_free
    // does nothing on null.
    if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &nRaw)
        || !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &eRaw)) {
        BN_free(nRaw);
        BN_free(eRaw);
        *error = "cannot read the RSA key";
        return {};
    }
    const BnPtr n(nRaw), e(eRaw);
    const int bits = BN_num_bits(n.get());
    // The modulus must fill whole 32-bit words; 2048 bits gives 64 words, while 2050 bits is
    // refused.
    if (bits < 2048 || bits % 32 != 0) {
        *error = "RSA key of " + std::to_string(bits) + " bits (at least 2048, a multiple of 32, needed)";
        return {};
    }
    const bool e3 = BN_is_word(e.get(), 3);
    const bool e65537 = BN_is_word(e.get(), 65537);
    if (!e3 && !e65537) {
        *error = "RSA exponent is neither 3 nor 65537";
        return {};
    }
    std::string prefix;
    if (digest == NID_sha1)
        prefix = e3 ? "" : "v2 ";
    else if (digest == NID_sha256)
        prefix = e3 ? "v3 " : "v4 ";
    else {
        *error = "certificate not signed with SHA-1 or SHA-256";
        return {};
    }

    const CtxPtr ctx(BN_CTX_new());
    const BnPtr r32(BN_new()), n0(BN_new()), r(BN_new()), rr(BN_new());
    BnPtr inverse;
    bool ok = ctx && r32 && n0 && r && rr;
    // r32 = 2^32, the modulus of the Montgomery word constant.
    ok = ok && BN_set_word(r32.get(), 0) && BN_set_bit(r32.get(), 32);
    ok = ok && BN_nnmod(n0.get(), n.get(), r32.get(), ctx.get());
    if (ok)
        inverse.reset(BN_mod_inverse(nullptr, n0.get(), r32.get(), ctx.get()));
    ok = ok && inverse && BN_sub(n0.get(), r32.get(), inverse.get()); // -1/n mod 2^32
    // r = R = 2^bits, and rr becomes R^2 mod n; for a 2048-bit key R is 2^2048.
    ok = ok && BN_set_word(r.get(), 0) && BN_set_bit(r.get(), bits);
    ok = ok && BN_mod_sqr(rr.get(), r.get(), n.get(), ctx.get());
    if (!ok) {
        *error = "arithmetic on the RSA modulus failed (even modulus?)";
        return {};
    }
    char n0inv[16];
    // n0 is below 2^32, so BN_get_word returns it exactly; it is printed in lower-case hexadecimal
    // without padding.
    std::snprintf(n0inv, sizeof n0inv, "%lx", (unsigned long)BN_get_word(n0.get()));
    const int count = bits / 32;
    return prefix + "{" + std::to_string(count) + ",0x" + n0inv + ",{" + words(n.get(), count) + "},{"
           + words(rr.get(), count) + "}}";
}

std::string ecEntry(EVP_PKEY *key, int digest, std::string *error)
{
    char group[64] = {};
    size_t length = 0;
    // Both a failed read and a curve whose short name is not prime256v1 give the same refusal.
    if (!EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length)
        || OBJ_sn2nid(group) != NID_X9_62_prime256v1) {
        *error = "EC key not on the curve P-256";
        return {};
    }
    if (digest != NID_sha256) {
        *error = "EC certificate not signed with SHA-256";
        return {};
    }
    BIGNUM *xRaw = nullptr;
    BIGNUM *yRaw = nullptr;
    if (!EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_X, &xRaw)
        || !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_EC_PUB_Y, &yRaw)) {
        BN_free(xRaw);
        BN_free(yRaw);
        *error = "cannot read the EC point";
        return {};
    }
    const BnPtr x(xRaw), y(yRaw);
    // The leading 32 is the byte length of each coordinate.
    return "v5 {32,{" + coordinateBytes(x.get()) + "},{" + coordinateBytes(y.get()) + "}}";
}

} // namespace

// digest comes from the algorithm the certificate was signed with, not from the key; rsaEntry and
// ecEntry each check it against what their key type allows.
std::string recoveryKeyEntry(const std::string &path, std::string *error)
{
    const X509Ptr cert = readCertificate(path);
    if (!cert) {
        *error = "cannot read an X.509 certificate";
        return {};
    }
    int digest = NID_undef;
    int keyType = NID_undef;
    if (!OBJ_find_sigid_algs(X509_get_signature_nid(cert.get()), &digest, &keyType)) {
        *error = "unknown signature algorithm";
        return {};
    }
    // The key is borrowed from cert and is not freed here.
    EVP_PKEY *key = X509_get0_pubkey(cert.get());
    if (!key) {
        *error = "no public key";
        return {};
    }
    if (EVP_PKEY_is_a(key, "RSA"))
        return rsaEntry(key, digest, error);
    if (EVP_PKEY_is_a(key, "EC"))
        return ecEntry(key, digest, error);
    *error = "neither an RSA nor an EC key";
    return {};
}
