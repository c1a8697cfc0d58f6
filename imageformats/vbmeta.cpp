/*
 * Reads, checks and writes vbmeta images, their partition footers, and the hash, hash tree and FEC
 * data their descriptors describe. Parsing runs in order: the header, the bounds of the
 * authentication and auxiliary blocks, each descriptor, then the hash and RSA signature over
 * header and auxiliary block. checkDescriptor then recomputes a partition's digest, hash tree and
 * FEC through a ReadAt callback and compares them with the descriptor and with what the partition
 * stores. Writing runs the other way: encodeDescriptor builds each descriptor's raw bytes, the
 * update functions patch digests and offsets into them, buildImage lays out and signs the image
 * with a SigningKey loaded from PEM, and writeFooterImage places data, tree, FEC, vbmeta and
 * footer in one output. Multi-byte fields are big-endian except in the FEC header, and offsets and
 * lengths read from header and footer are checked against their block before any bytes are taken.
 */
#include "imageformats/vbmeta.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
// The Reed-Solomon coder; its header has no C++ linkage of its own.
extern "C" {
#include <fec.h>
}
#include <sys/stat.h>
#include <unistd.h>

namespace vbmeta {

namespace {

// Indexed by the header's algorithm number, so the order of entries is the numbering, and
// algorithmInfo returns null past the end. Each row gives the name, the digest name passed to
// digestByName, the digest size in bytes (which parseImage requires as the hash size) and the
// modulus size in bits (bits / 8 is the signature size). The NONE row has zero sizes, which gives
// buildImage an empty authentication block.
const AlgorithmInfo kAlgorithms[] = {
    {"NONE", nullptr, 0, 0},
    {"SHA256_RSA2048", "sha256", 32, 2048},
    {"SHA256_RSA4096", "sha256", 32, 4096},
    {"SHA256_RSA8192", "sha256", 32, 8192},
    {"SHA512_RSA2048", "sha512", 64, 2048},
    {"SHA512_RSA4096", "sha512", 64, 4096},
    {"SHA512_RSA8192", "sha512", 64, 8192},
};

// Upper bound on one read or compare buffer (1 MiB), so hashing, comparing and copying stream
// through large partitions instead of loading them whole.
constexpr std::size_t kReadChunk = 1u << 20;

// Fixed sizes of the descriptor bodies (after tag and length).
constexpr std::uint64_t kPropertyFixed = 16;
// Hashtree body: a 4-byte dm-verity version; image size, tree offset and tree size (8 bytes each);
// data block size, hash block size and FEC roots (4 each); FEC offset and size (8 each); a 32-byte
// algorithm name; name, salt and root lengths and flags (4 each); and 60 reserved bytes. That is 4
// + 24 + 12 + 16 + 32 + 16 + 60 = 164.
constexpr std::uint64_t kHashtreeFixed = 164;
// Hash body: image size (8 bytes), a 32-byte algorithm name, name, salt and digest lengths and
// flags (4 each) and 60 reserved bytes: 8 + 32 + 16 + 60 = 116.
constexpr std::uint64_t kHashFixed = 116;
// Kernel command line body: flags and text length, 4 bytes each.
constexpr std::uint64_t kCmdlineFixed = 8;
// Chain partition body: rollback index location, name length, key length and flags (4 bytes each)
// plus 60 reserved bytes: 16 + 60 = 76.
constexpr std::uint64_t kChainFixed = 76;

// start + length inside limit, without overflow.
bool inside(std::uint64_t start, std::uint64_t length, std::uint64_t limit)
{
    // Testing start against limit first keeps limit - start from wrapping, so no sum is ever
    // formed. Example: start 10, length 5, limit 12 gives 5 <= 2, which is false; start 10, length
    // 2 fits exactly.
    return start <= limit && length <= limit - start;
}

// Maps the digest names used in descriptors and in the algorithm table to OpenSSL digests. Any
// other name gives null, which computeHashDigest and hashTreeSize report as an unsupported
// algorithm.
const EVP_MD *digestByName(const std::string &name)
{
    if (name == "sha1")
        return EVP_sha1();
    if (name == "sha256")
        return EVP_sha256();
    if (name == "sha512")
        return EVP_sha512();
    return nullptr;
}

// These deleters let the unique_ptr aliases free OpenSSL objects on every return path of the
// functions below.
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
struct BnFree
{
    void operator()(BIGNUM *b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree
{
    void operator()(BN_CTX *b) const { BN_CTX_free(b); }
};
struct PkeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// A text field of fixed size, up to its first NUL.
std::string fixedString(const unsigned char *p, std::size_t size)
{
    // The field need not hold a NUL; when it has none, all size bytes are taken.
    const auto *end = static_cast<const unsigned char *>(std::memchr(p, 0, size));
    return std::string(reinterpret_cast<const char *>(p), end ? std::size_t(end - p) : size);
}

// Copies size bytes as they are, embedded NULs included. The parsing callers have already checked
// that the bytes lie inside the descriptor body.
std::string bytesString(const unsigned char *p, std::uint64_t size)
{
    return std::string(reinterpret_cast<const char *>(p), std::size_t(size));
}

// v & (v - 1) clears the lowest set bit, so it is zero only for a power of two, or for zero, which
// the low bound already excludes. Example: 4096 & 4095 = 0 passes; 6144 & 6143 = 4096 fails.
bool isPowerOfTwoBetween(std::uint32_t v, std::uint32_t low, std::uint32_t high)
{
    return v >= low && v <= high && (v & (v - 1)) == 0;
}

// Variable parts of a descriptor: lengths summed without overflow and
// checked against the body.
bool takeParts(const Descriptor &d, std::uint64_t fixed, std::uint64_t body, std::initializer_list<std::uint64_t> lengths,
               ImageStatus &status, std::uint64_t offset)
{
    // The running total starts at the fixed part, which every caller has already checked against
    // the body with needFixed.
    std::uint64_t total = fixed;
    for (std::uint64_t n : lengths) {
        // Equivalent to total + n > body, written so neither side can overflow; n > body also
        // keeps body - n from wrapping. Example: body 40, fixed 16, lengths {10, 20}: 16 + 10 = 26
        // passes, then 26 > 40 - 20 fails.
        if (n > body || total > body - n)
            return status.fail(IMG_E_TRUNCATED,
                               formatMessage("vbmeta: %s descriptor at offset %llu: its fields (%llu bytes and more) "
                                             "run past its %llu bytes",
                                             tagName(d.tag), static_cast<unsigned long long>(offset),
                                             static_cast<unsigned long long>(total),
                                             static_cast<unsigned long long>(body)));
        total += n;
    }
    return true;
}

// The partition name, salt and digest that follow the fixed fields of a hash
// and of a hashtree descriptor (their lengths checked by takeParts).
void takeNameSaltDigest(Descriptor &d, const unsigned char *q, std::uint32_t nameLength, std::uint32_t saltLength,
                        std::uint32_t digestLength)
{
    // The parts follow one another with no padding: the name at q, the salt right after the name,
    // the digest right after the salt.
    d.partitionName = bytesString(q, nameLength);
    d.salt.assign(q + nameLength, q + nameLength + saltLength);
    d.digest.assign(q + nameLength + saltLength, q + nameLength + saltLength + digestLength);
}

bool parseDescriptor(const unsigned char *p, std::uint64_t body, std::uint64_t offset, Descriptor &d,
                     ImageStatus &status)
{
    // Guards every fixed-field read: a body shorter than its tag's fixed part fails before any
    // getBe call touches p.
    auto needFixed = [&](std::uint64_t fixed) {
        if (body < fixed)
            return status.fail(IMG_E_TRUNCATED,
                               formatMessage("vbmeta: %s descriptor at offset %llu: %llu bytes, less than its %llu fixed bytes",
                                             tagName(d.tag), static_cast<unsigned long long>(offset),
                                             static_cast<unsigned long long>(body),
                                             static_cast<unsigned long long>(fixed)));
        return true;
    };
    switch (d.tag) {
    case TagProperty: {
        if (!needFixed(kPropertyFixed))
            return false;
        const std::uint64_t keyLength = getBe64(p);
        // Property lengths are 64-bit, unlike the 32-bit lengths of the other tags. The check
        // below rejects any length of at least body before 1 is added, so keyLength + 1 cannot
        // wrap to zero.
        const std::uint64_t valueLength = getBe64(p + 8);
        // Key and value each end with a NUL.
        if (keyLength >= body || valueLength >= body
            || !takeParts(d, kPropertyFixed, body, {keyLength + 1, valueLength + 1}, status, offset))
            return status.fail(IMG_E_TRUNCATED,
                               formatMessage("vbmeta: property descriptor at offset %llu: key and value run past its %llu bytes",
                                             static_cast<unsigned long long>(offset),
                                             static_cast<unsigned long long>(body)));
        // After takeParts, the key, its NUL, the value and its NUL all lie within the body, so the
        // two terminator reads below stay inside it.
        const unsigned char *key = p + kPropertyFixed;
        const unsigned char *value = key + keyLength + 1;
        if (key[keyLength] != 0 || value[valueLength] != 0)
            return status.fail(IMG_E_FORMAT,
                               formatMessage("vbmeta: property descriptor at offset %llu: key or value not NUL-terminated",
                                             static_cast<unsigned long long>(offset)));
        d.key = bytesString(key, keyLength);
        d.value = bytesString(value, valueLength);
        return true;
    }
    case TagHashtree: {
        if (!needFixed(kHashtreeFixed))
            return false;
        // Offsets follow the layout noted at kHashtreeFixed: the algorithm name occupies body
        // bytes 56 to 87, the lengths and flags 88 to 103, and the reserved bytes from 104 are not
        // read.
        d.dmVerityVersion = getBe32(p);
        d.imageSize = getBe64(p + 4);
        d.treeOffset = getBe64(p + 12);
        d.treeSize = getBe64(p + 20);
        d.dataBlockSize = getBe32(p + 28);
        d.hashBlockSize = getBe32(p + 32);
        d.fecNumRoots = getBe32(p + 36);
        d.fecOffset = getBe64(p + 40);
        d.fecSize = getBe64(p + 48);
        // fixedString stops at the first NUL, so a name shorter than 32 bytes loses its padding.
        d.hashAlgorithm = fixedString(p + 56, 32);
        const std::uint32_t nameLength = getBe32(p + 88);
        const std::uint32_t saltLength = getBe32(p + 92);
        const std::uint32_t rootLength = getBe32(p + 96);
        d.flags = getBe32(p + 100);
        if (!takeParts(d, kHashtreeFixed, body, {nameLength, saltLength, rootLength}, status, offset))
            return false;
        // The root digest is stored in d.digest, the same field a hash descriptor uses, so
        // checkDescriptor and patchDigest treat both tags alike.
        takeNameSaltDigest(d, p + kHashtreeFixed, nameLength, saltLength, rootLength);
        return true;
    }
    case TagHash: {
        if (!needFixed(kHashFixed))
            return false;
        d.imageSize = getBe64(p);
        d.hashAlgorithm = fixedString(p + 8, 32);
        const std::uint32_t nameLength = getBe32(p + 40);
        const std::uint32_t saltLength = getBe32(p + 44);
        const std::uint32_t digestLength = getBe32(p + 48);
        d.flags = getBe32(p + 52);
        // Same trailing layout as the hashtree case, after 116 fixed bytes; body bytes 56 to 115
        // are reserved and not read.
        if (!takeParts(d, kHashFixed, body, {nameLength, saltLength, digestLength}, status, offset))
            return false;
        takeNameSaltDigest(d, p + kHashFixed, nameLength, saltLength, digestLength);
        return true;
    }
    case TagKernelCmdline: {
        if (!needFixed(kCmdlineFixed))
            return false;
        d.flags = getBe32(p);
        const std::uint32_t length = getBe32(p + 4);
        if (!takeParts(d, kCmdlineFixed, body, {length}, status, offset))
            return false;
        // The command line is taken as raw bytes with no terminator expected; any bytes after
        // length are the body's padding to a multiple of 8.
        d.commandLine = bytesString(p + kCmdlineFixed, length);
        return true;
    }
    case TagChainPartition: {
        if (!needFixed(kChainFixed))
            return false;
        d.rollbackIndexLocation = getBe32(p);
        const std::uint32_t nameLength = getBe32(p + 4);
        const std::uint32_t keyLength = getBe32(p + 8);
        d.flags = getBe32(p + 12);
        if (!takeParts(d, kChainFixed, body, {nameLength, keyLength}, status, offset))
            return false;
        const unsigned char *q = p + kChainFixed;
        d.partitionName = bytesString(q, nameLength);
        // The key bytes are copied undecoded.
        d.publicKey.assign(q + nameLength, q + nameLength + keyLength);
        return true;
    }
    default:
        // Unknown tags are not an error: parseImage still keeps their tag and whole raw bytes, so
        // buildImage can write them back.
        return true; // kept as raw bytes
    }
}

// Hashes two separate byte ranges as one stream, so the header and auxiliary block are digested in
// place without being copied together. out is sized to the largest possible digest and then
// trimmed to the length reported; false means an OpenSSL call failed.
bool digestOf(const EVP_MD *md, const unsigned char *a, std::size_t aLength, const unsigned char *b, std::size_t bLength,
              std::vector<unsigned char> &out)
{
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned int n = 0;
    out.resize(EVP_MAX_MD_SIZE);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 || EVP_DigestUpdate(ctx.get(), a, aLength) != 1
        || EVP_DigestUpdate(ctx.get(), b, bLength) != 1 || EVP_DigestFinal_ex(ctx.get(), out.data(), &n) != 1)
        return false;
    out.resize(n);
    return true;
}

// Rebuilds an RSA public key from a big-endian modulus and the fixed exponent 65537, the only
// exponent SigningKey::load accepts, since the key blob carries no exponent. Returns null if any
// step fails, including EVP_PKEY_fromdata leaving key unset.
Pkey rsaPublicKey(const std::vector<unsigned char> &modulus)
{
    Bn n(BN_bin2bn(modulus.data(), int(modulus.size()), nullptr));
    Bn e(BN_new());
    if (!n || !e || BN_set_word(e.get(), 65537) != 1)
        return nullptr;
    // The builder and its output are raw pointers freed by hand, so after this point every path
    // falls through to the two free calls instead of returning early.
    OSSL_PARAM_BLD *build = OSSL_PARAM_BLD_new();
    if (!build)
        return nullptr;
    OSSL_PARAM *params = nullptr;
    EVP_PKEY *key = nullptr;
    if (OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n.get()) == 1
        && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e.get()) == 1
        && (params = OSSL_PARAM_BLD_to_param(build)) != nullptr) {
        PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
        if (ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1)
            EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params);
    }
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    return Pkey(key);
}

// PKCS#1 v1.5 verification of the stored hash. With the signature digest set, OpenSSL wraps hash
// in that digest's DigestInfo before comparing, so hash must be the raw digest. Any failure,
// including a key that cannot be built, reads as a signature that does not verify.
bool verifySignature(const AlgorithmInfo &alg, const std::vector<unsigned char> &modulus,
                     const std::vector<unsigned char> &hash, const std::vector<unsigned char> &signature)
{
    Pkey key = rsaPublicKey(modulus);
    if (!key)
        return false;
    PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1
        && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1
        && EVP_PKEY_CTX_set_signature_md(ctx.get(), digestByName(alg.digest)) == 1
        && EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), hash.data(), hash.size()) == 1;
}

// The levels of a hash tree: size of each, bottom first.
bool treeLevels(std::uint64_t imageSize, std::uint32_t dataBlockSize, std::uint32_t hashBlockSize,
                std::uint32_t paddedDigest, std::vector<std::uint64_t> &levels)
{
    levels.clear();
    std::uint64_t size = imageSize;
    std::uint32_t block = dataBlockSize;
    // Each pass turns a level into the digests of its blocks: the image with data blocks first,
    // then each level with hash blocks, stopping once a level fits one block. Example: a 1 MiB
    // image, 4096-byte blocks and SHA-256 padded to 32 bytes: 256 blocks give 8192 bytes, then 2
    // blocks give 64 bytes, rounded to 4096, which fits, so the levels are {8192, 4096}.
    while (size > block) {
        const std::uint64_t blocks = size / block + (size % block ? 1 : 0);
        const std::uint64_t digests = blocks * paddedDigest; // blocks <= 2^64 / 512, paddedDigest <= 64
        // Each level is rounded up to whole hash blocks, so the tail of its last block is zero
        // padding.
        const std::uint64_t levelSize = (digests + hashBlockSize - 1) / hashBlockSize * hashBlockSize;
        levels.push_back(levelSize);
        size = levelSize;
        block = hashBlockSize;
    }
    return true;
}

// Smallest power of two not below digestSize, which is the stride between digests within a tree
// level: 32 and 64 stay as they are, and 20 becomes 32.
std::uint32_t paddedDigestSize(std::uint32_t digestSize)
{
    std::uint32_t p = 1;
    while (p < digestSize)
        p <<= 1;
    return p;
}

} // namespace

const AlgorithmInfo *algorithmInfo(std::uint32_t algorithm)
{
    // An algorithm number past the table gives null rather than an out-of-range read.
    return algorithm < sizeof kAlgorithms / sizeof kAlgorithms[0] ? &kAlgorithms[algorithm] : nullptr;
}

// Used only to name a tag in messages; any tag not listed reads as unknown.
const char *tagName(std::uint64_t tag)
{
    switch (tag) {
    case TagProperty: return "property";
    case TagHashtree: return "hashtree";
    case TagHash: return "hash";
    case TagKernelCmdline: return "kernel command line";
    case TagChainPartition: return "chain partition";
    default: return "unknown";
    }
}

// Lowercase, two characters per byte, high nibble first: {0x0f, 0xa0} becomes "0fa0".
std::string hexString(const std::vector<unsigned char> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The key blob is a 4-byte bit count, a 4-byte n0inv, then the modulus and rr of bits / 8 bytes
// each, all big-endian. A 2048-bit key therefore takes 8 + 2 * 256 = 520 bytes.
bool decodePublicKey(const unsigned char *data, std::size_t size, std::uint32_t &bits,
                     std::vector<unsigned char> &modulus, std::string &error)
{
    if (size < 8) {
        error = formatMessage("public key of %zu bytes, shorter than its 8-byte header", size);
        return false;
    }
    bits = getBe32(data);
    if (bits != 2048 && bits != 4096 && bits != 8192) {
        error = formatMessage("public key of %u bits (2048, 4096 or 8192 expected)", bits);
        return false;
    }
    const std::size_t bytes = bits / 8;
    if (size != 8 + 2 * bytes) {
        error = formatMessage("public key of %u bits takes %zu bytes, not %zu", bits, 8 + 2 * bytes, size);
        return false;
    }
    // Instead of checking n0inv and rr one by one, the blob is rebuilt from its modulus and
    // compared byte for byte. An empty result from encodePublicKey, for a modulus it refuses, also
    // fails this comparison on size.
    modulus.assign(data + 8, data + 8 + bytes);
    const std::vector<unsigned char> again = encodePublicKey(modulus);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) {
        error = "public key: its n0inv or rr does not belong to its modulus";
        return false;
    }
    return true;
}

std::vector<unsigned char> encodePublicKey(const std::vector<unsigned char> &modulus)
{
    const std::size_t bytes = modulus.size();
    // Only 256, 512 or 1024-byte moduli with the top bit set are accepted, so the bit count
    // written is exactly bytes * 8. The low bit must be set because an even modulus has no inverse
    // mod 2^32.
    if ((bytes != 256 && bytes != 512 && bytes != 1024) || !(modulus[0] & 0x80) || !(modulus[bytes - 1] & 1))
        return {};
    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    Bn n(BN_bin2bn(modulus.data(), int(bytes), nullptr));
    Bn r(BN_new()), rr(BN_new()), b(BN_new()), n0(BN_new()), inv(BN_new());
    if (!ctx || !n || !r || !rr || !b || !n0 || !inv)
        return {};
    // rr = 2^(2 * bits) mod n; n0inv = -1 / n mod 2^32.
    if (BN_set_bit(r.get(), int(bytes * 8 * 2)) != 1 || BN_mod(rr.get(), r.get(), n.get(), ctx.get()) != 1
        || BN_set_bit(b.get(), 32) != 1 || BN_set_word(n0.get(), getBe32(modulus.data() + bytes - 4)) != 1
        || !BN_mod_inverse(inv.get(), n0.get(), b.get(), ctx.get()))
        return {};
    // BN_mod_inverse gives 1/n0 mod 2^32, where n0 is the modulus's low 32 bits, its last four
    // bytes since it is big-endian. Subtracting from zero in 32-bit arithmetic negates the
    // inverse: an inverse of 1 would give 0xffffffff.
    const std::uint32_t n0inv = std::uint32_t(0u - std::uint32_t(BN_get_word(inv.get())));
    std::vector<unsigned char> out(8 + 2 * bytes);
    putBe32(out.data(), std::uint32_t(bytes * 8));
    putBe32(out.data() + 4, n0inv);
    std::memcpy(out.data() + 8, modulus.data(), bytes);
    // rr is left-padded with zeros to the full modulus width, which keeps the blob size fixed.
    if (BN_bn2binpad(rr.get(), out.data() + 8 + bytes, int(bytes)) != int(bytes))
        return {};
    return out;
}

// Parses an image held in memory and, for a signed algorithm, authenticates it. image is reset
// first, so after a failure it holds only what was parsed before the failure, and signedImage
// stays false. signedImage becomes true only after the hash matches and the signature verifies.
// Bytes past the header and the two blocks are ignored; image.size records how many were used.
bool parseImage(const unsigned char *data, std::size_t size, Image &image, ImageStatus &status)
{
    image = Image();
    if (size < kHeaderSize)
        return status.fail(IMG_E_TRUNCATED, formatMessage("vbmeta: %zu bytes, shorter than its %zu-byte header", size,
                                                          kHeaderSize));
    if (std::memcmp(data, "AVB0", 4) != 0)
        return status.fail(IMG_E_FORMAT, "vbmeta: bad magic (not a vbmeta image)");
    Header &h = image.header;
    // Header offsets: magic at 0, versions at 4 and 8, block sizes at 12 and 20, algorithm at 28,
    // six offset/size pairs from 32 to 104, rollback index at 112, flags at 120, rollback index
    // location at 124 and the release string at 128.
    h.requiredMajor = getBe32(data + 4);
    h.requiredMinor = getBe32(data + 8);
    h.authenticationSize = getBe64(data + 12);
    h.auxiliarySize = getBe64(data + 20);
    h.algorithm = getBe32(data + 28);
    h.hashOffset = getBe64(data + 32);
    h.hashSize = getBe64(data + 40);
    h.signatureOffset = getBe64(data + 48);
    h.signatureSize = getBe64(data + 56);
    h.publicKeyOffset = getBe64(data + 64);
    h.publicKeySize = getBe64(data + 72);
    h.publicKeyMetadataOffset = getBe64(data + 80);
    h.publicKeyMetadataSize = getBe64(data + 88);
    h.descriptorsOffset = getBe64(data + 96);
    h.descriptorsSize = getBe64(data + 104);
    h.rollbackIndex = getBe64(data + 112);
    h.flags = getBe32(data + 120);
    h.rollbackIndexLocation = getBe32(data + 124);
    // Requiring the field's last byte to be zero guarantees that fixedString finds a NUL inside
    // the field.
    if (data[128 + kReleaseStringSize - 1] != 0)
        return status.fail(IMG_E_FORMAT, "vbmeta: release string not NUL-terminated");
    h.releaseString = fixedString(data + 128, kReleaseStringSize);

    // Only the major version is checked; any minor version is accepted.
    if (h.requiredMajor != kVersionMajor)
        return status.fail(IMG_E_FORMAT, formatMessage("vbmeta: version %u.%u (only major version 1 is known)",
                                                       h.requiredMajor, h.requiredMinor));
    if (h.authenticationSize % kBlockAlignment || h.auxiliarySize % kBlockAlignment)
        return status.fail(IMG_E_FORMAT,
                           formatMessage("vbmeta: block sizes %llu and %llu are not multiples of 64",
                                         static_cast<unsigned long long>(h.authenticationSize),
                                         static_cast<unsigned long long>(h.auxiliarySize)));
    // size >= kHeaderSize was checked first, so this cannot wrap.
    const std::uint64_t available = size - kHeaderSize;
    if (!inside(h.authenticationSize, h.auxiliarySize, available))
        return status.fail(IMG_E_TRUNCATED,
                           formatMessage("vbmeta: authentication block (%llu bytes) and auxiliary block (%llu bytes) "
                                         "run past the %zu bytes of the image",
                                         static_cast<unsigned long long>(h.authenticationSize),
                                         static_cast<unsigned long long>(h.auxiliarySize), size));
    const unsigned char *auth = data + kHeaderSize;
    const unsigned char *aux = auth + h.authenticationSize;
    // This fits in size_t because inside() has just shown that the two blocks fit within size
    // minus the header.
    image.size = std::size_t(kHeaderSize + h.authenticationSize + h.auxiliarySize);

    // Each region named in the header must lie inside its own block, not merely inside the image:
    // hash and signature in the authentication block; key, metadata and descriptors in the
    // auxiliary block.
    struct Range
    {
        const char *what;
        std::uint64_t offset, length, limit;
    } ranges[] = {
        {"hash", h.hashOffset, h.hashSize, h.authenticationSize},
        {"signature", h.signatureOffset, h.signatureSize, h.authenticationSize},
        {"public key", h.publicKeyOffset, h.publicKeySize, h.auxiliarySize},
        {"public key metadata", h.publicKeyMetadataOffset, h.publicKeyMetadataSize, h.auxiliarySize},
        {"descriptors", h.descriptorsOffset, h.descriptorsSize, h.auxiliarySize},
    };
    for (const Range &r : ranges)
        if (!inside(r.offset, r.length, r.limit))
            return status.fail(IMG_E_TRUNCATED,
                               formatMessage("vbmeta: %s (%llu bytes at %llu) runs past its block of %llu bytes", r.what,
                                             static_cast<unsigned long long>(r.length),
                                             static_cast<unsigned long long>(r.offset),
                                             static_cast<unsigned long long>(r.limit)));
    // All four regions are copied out, so image holds no pointers into data once parsing returns.
    image.hash.assign(auth + h.hashOffset, auth + h.hashOffset + h.hashSize);
    image.signature.assign(auth + h.signatureOffset, auth + h.signatureOffset + h.signatureSize);
    image.publicKey.assign(aux + h.publicKeyOffset, aux + h.publicKeyOffset + h.publicKeySize);
    image.publicKeyMetadata.assign(aux + h.publicKeyMetadataOffset,
                                   aux + h.publicKeyMetadataOffset + h.publicKeyMetadataSize);

    // Descriptors.
    const unsigned char *d = aux + h.descriptorsOffset;
    // Descriptors are walked back to back from the start of the area: 16 bytes of tag and body
    // length, then the body. Because each body length is a multiple of 8, at stays a multiple of
    // 8.
    std::uint64_t at = 0;
    while (at < h.descriptorsSize) {
        const std::uint64_t left = h.descriptorsSize - at;
        const std::uint64_t where = h.descriptorsOffset + at;
        if (left < 16)
            return status.fail(IMG_E_TRUNCATED,
                               formatMessage("vbmeta: descriptor at offset %llu: %llu bytes left, less than its 16-byte header",
                                             static_cast<unsigned long long>(where), static_cast<unsigned long long>(left)));
        Descriptor desc;
        desc.tag = getBe64(d + at);
        const std::uint64_t body = getBe64(d + at + 8);
        // left is at least 16 here, so left - 16 cannot wrap, and comparing body against it avoids
        // adding body to at.
        if (body > left - 16)
            return status.fail(IMG_E_TRUNCATED,
                               formatMessage("vbmeta: %s descriptor at offset %llu: %llu bytes run past the descriptor "
                                             "area (%llu bytes left)",
                                             tagName(desc.tag), static_cast<unsigned long long>(where),
                                             static_cast<unsigned long long>(body),
                                             static_cast<unsigned long long>(left - 16)));
        // Bodies must be 8-byte aligned, the alignment encodeDescriptor pads them to.
        if (body % 8)
            return status.fail(IMG_E_FORMAT, formatMessage("vbmeta: %s descriptor at offset %llu: length %llu is not a "
                                                           "multiple of 8",
                                                           tagName(desc.tag), static_cast<unsigned long long>(where),
                                                           static_cast<unsigned long long>(body)));
        // where is the offset within the auxiliary block and is used only in messages.
        if (!parseDescriptor(d + at + 16, body, where, desc, status))
            return false;
        // raw keeps the whole descriptor, its 16-byte header included, so buildImage can write it
        // back unchanged.
        desc.raw.assign(d + at, d + at + 16 + body);
        image.descriptors.push_back(std::move(desc));
        at += 16 + body;
    }

    // Algorithm, key, hash and signature.
    const AlgorithmInfo *alg = algorithmInfo(h.algorithm);
    if (!alg)
        return status.fail(IMG_E_FORMAT, formatMessage("vbmeta: unknown algorithm %u", h.algorithm));
    // An unsigned image is accepted without its hash, signature or key being examined; signedImage
    // stays false so callers can tell it apart.
    if (h.algorithm == AlgNone)
        return true;
    if (h.hashSize != alg->digestSize)
        return status.fail(IMG_E_FORMAT, formatMessage("vbmeta: hash of %llu bytes for %s (%u expected)",
                                                       static_cast<unsigned long long>(h.hashSize), alg->name,
                                                       alg->digestSize));
    // The signature is exactly one modulus long, for example 256 bytes for 2048 bits.
    if (h.signatureSize != alg->keyBits / 8)
        return status.fail(IMG_E_FORMAT, formatMessage("vbmeta: signature of %llu bytes for %s (%u expected)",
                                                       static_cast<unsigned long long>(h.signatureSize), alg->name,
                                                       alg->keyBits / 8));
    std::uint32_t bits = 0;
    std::vector<unsigned char> modulus;
    std::string error;
    // The key comes from the image itself, and decodePublicKey also rejects a blob whose n0inv or
    // rr do not match its modulus.
    if (!decodePublicKey(image.publicKey.data(), image.publicKey.size(), bits, modulus, error))
        return status.fail(IMG_E_FORMAT, "vbmeta: " + error);
    if (bits != alg->keyBits)
        return status.fail(IMG_E_FORMAT, formatMessage("vbmeta: public key of %u bits for %s", bits, alg->name));
    std::vector<unsigned char> computed;
    // The hash covers the header and the auxiliary block, not the authentication block that holds
    // it. The header's own offset and size fields are hashed, so none of them can change without
    // changing the hash.
    if (!digestOf(digestByName(alg->digest), data, kHeaderSize, aux, std::size_t(h.auxiliarySize), computed))
        return status.fail(IMG_E_MEMORY, "vbmeta: cannot compute the hash");
    // The signature is verified over the stored hash, so the stored hash must first equal the
    // recomputed one; together the two checks tie the signature to the header and auxiliary block.
    if (computed != image.hash)
        return status.fail(IMG_E_DAMAGED, "vbmeta: the hash of header and auxiliary block does not match the stored hash");
    if (!verifySignature(*alg, modulus, image.hash, image.signature))
        return status.fail(IMG_E_DAMAGED, "vbmeta: the signature does not verify with the embedded public key");
    image.signedImage = true;
    return true;
}

// data must hold the kFooterSize bytes taken from the end of a partition of partitionSize bytes.
// The original image and the vbmeta must each lie within the room before the footer. The vbmeta
// size is also held between kHeaderSize and kMaxVbmetaSize, which bounds what readFooterImage
// allocates.
bool parseFooter(const unsigned char *data, std::uint64_t partitionSize, Footer &footer, ImageStatus &status)
{
    footer = Footer();
    if (partitionSize < kFooterSize)
        return status.fail(IMG_E_TRUNCATED, "vbmeta footer: the partition is shorter than a footer");
    if (std::memcmp(data, "AVBf", 4) != 0)
        return status.fail(IMG_E_FORMAT, "vbmeta footer: bad magic (no footer at the end of the partition)");
    footer.versionMajor = getBe32(data + 4);
    footer.versionMinor = getBe32(data + 8);
    footer.originalImageSize = getBe64(data + 12);
    footer.vbmetaOffset = getBe64(data + 20);
    footer.vbmetaSize = getBe64(data + 28);
    if (footer.versionMajor != kFooterVersionMajor)
        return status.fail(IMG_E_FORMAT, formatMessage("vbmeta footer: version %u.%u (only major version 1 is known)",
                                                       footer.versionMajor, footer.versionMinor));
    // partitionSize >= kFooterSize was checked first, so this cannot wrap.
    const std::uint64_t room = partitionSize - kFooterSize;
    if (footer.originalImageSize > room)
        return status.fail(IMG_E_TRUNCATED,
                           formatMessage("vbmeta footer: original image size %llu is past the %llu bytes before the footer",
                                         static_cast<unsigned long long>(footer.originalImageSize),
                                         static_cast<unsigned long long>(room)));
    if (!inside(footer.vbmetaOffset, footer.vbmetaSize, room))
        return status.fail(IMG_E_TRUNCATED,
                           formatMessage("vbmeta footer: vbmeta (%llu bytes at %llu) runs past the %llu bytes before the footer",
                                         static_cast<unsigned long long>(footer.vbmetaSize),
                                         static_cast<unsigned long long>(footer.vbmetaOffset),
                                         static_cast<unsigned long long>(room)));
    if (footer.vbmetaSize < kHeaderSize || footer.vbmetaSize > kMaxVbmetaSize)
        return status.fail(IMG_E_FORMAT, formatMessage("vbmeta footer: vbmeta size %llu out of range",
                                                       static_cast<unsigned long long>(footer.vbmetaSize)));
    return true;
}

// A quick probe: a partition too short for a footer, or a tail that cannot be read, counts as
// having no footer, and no status is set.
bool hasFooter(const ReadAt &read, std::uint64_t partitionSize)
{
    unsigned char magic[4];
    return partitionSize >= kFooterSize && read(partitionSize - kFooterSize, magic, 4)
        && std::memcmp(magic, "AVBf", 4) == 0;
}

// Reads the footer from the last kFooterSize bytes, then reads exactly vbmetaSize bytes at
// vbmetaOffset and parses them as an image. parseFooter's size range bounds the buffer before it
// is allocated. Offsets given to read are counted from the start of the partition.
bool readFooterImage(const ReadAt &read, std::uint64_t partitionSize, Footer &footer, Image &image,
                     ImageStatus &status)
{
    unsigned char raw[kFooterSize];
    if (partitionSize < kFooterSize)
        return status.fail(IMG_E_TRUNCATED, "vbmeta footer: the partition is shorter than a footer");
    if (!read(partitionSize - kFooterSize, raw, kFooterSize))
        return status.fail(IMG_E_READ, "vbmeta footer: cannot read the end of the partition");
    if (!parseFooter(raw, partitionSize, footer, status))
        return false;
    std::vector<unsigned char> bytes(std::size_t(footer.vbmetaSize));
    if (!read(footer.vbmetaOffset, bytes.data(), bytes.size()))
        return status.fail(IMG_E_READ, "vbmeta footer: cannot read the vbmeta it points to");
    return parseImage(bytes.data(), bytes.size(), image, status);
}

// The salt is hashed before the data, which is read in chunks of at most kReadChunk. The max with
// 1 keeps the buffer non-empty; with imageSize 0 no read happens and the digest covers the salt
// alone.
bool computeHashDigest(const std::string &algorithm, const std::vector<unsigned char> &salt, const ReadAt &read,
                       std::uint64_t imageSize, std::vector<unsigned char> &digest, ImageStatus &status)
{
    const EVP_MD *md = digestByName(algorithm);
    if (!md)
        return status.fail(IMG_E_FORMAT, "unknown hash algorithm \"" + algorithm + "\"");
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 || EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) != 1)
        return status.fail(IMG_E_MEMORY, "cannot start a digest");
    std::vector<unsigned char> buffer(std::size_t(std::min<std::uint64_t>(kReadChunk, std::max<std::uint64_t>(imageSize, 1))));
    for (std::uint64_t at = 0; at < imageSize;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), imageSize - at));
        if (!read(at, buffer.data(), n))
            return status.fail(IMG_E_READ, formatMessage("cannot read %zu bytes at offset %llu", n,
                                                         static_cast<unsigned long long>(at)));
        EVP_DigestUpdate(ctx.get(), buffer.data(), n);
        at += n;
    }
    unsigned int n = 0;
    digest.resize(EVP_MAX_MD_SIZE);
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &n) != 1)
        return status.fail(IMG_E_MEMORY, "cannot finish a digest");
    digest.resize(n);
    return true;
}

// Validates the parameters that computeHashTree uses and sums the level sizes. Both block sizes
// must be powers of two from 512 bytes to 1 MiB, and a padded digest may take at most half a hash
// block, so every hash block holds at least two digests. An image that fits one data block has no
// levels and a tree size of 0. Example: a 1 MiB image, 4096-byte blocks and sha256 give 8192 +
// 4096 = 12288.
bool hashTreeSize(const std::string &algorithm, std::uint32_t dataBlockSize, std::uint32_t hashBlockSize,
                  std::uint64_t imageSize, std::uint64_t &treeSize)
{
    const EVP_MD *md = digestByName(algorithm);
    if (!md || !isPowerOfTwoBetween(dataBlockSize, 512, 1u << 20) || !isPowerOfTwoBetween(hashBlockSize, 512, 1u << 20))
        return false;
    const std::uint32_t padded = paddedDigestSize(std::uint32_t(EVP_MD_get_size(md)));
    if (padded > hashBlockSize / 2)
        return false;
    std::vector<std::uint64_t> levels;
    treeLevels(imageSize, dataBlockSize, hashBlockSize, padded, levels);
    treeSize = 0;
    for (std::uint64_t l : levels)
        treeSize += l;
    return true;
}

// Builds the whole tree in memory in tree.tree, with levels stored top first, and the root digest
// in tree.rootDigest. Every block, data or hash, is hashed as the salt, then the block, then zeros
// up to the full block size. Each digest takes a slot of paddedDigestSize bytes whose unused bytes
// stay zero. read must cover imageSize bytes from offset 0.
bool computeHashTree(const std::string &algorithm, std::uint32_t dataBlockSize, std::uint32_t hashBlockSize,
                     const std::vector<unsigned char> &salt, const ReadAt &read, std::uint64_t imageSize,
                     HashTree &tree, ImageStatus &status)
{
    std::uint64_t total = 0;
    if (!hashTreeSize(algorithm, dataBlockSize, hashBlockSize, imageSize, total))
        return status.fail(IMG_E_FORMAT,
                           formatMessage("hash tree: algorithm \"%s\" with blocks of %u and %u bytes is not supported",
                                         algorithm.c_str(), dataBlockSize, hashBlockSize));
    // md is non-null and the sizes are valid here, because hashTreeSize has accepted the same
    // arguments.
    const EVP_MD *md = digestByName(algorithm);
    const std::uint32_t digestSize = std::uint32_t(EVP_MD_get_size(md));
    const std::uint32_t padded = paddedDigestSize(digestSize);
    std::vector<std::uint64_t> levels;
    treeLevels(imageSize, dataBlockSize, hashBlockSize, padded, levels);
    // Caps the allocation at half the range of size_t before total is converted.
    if (total > SIZE_MAX / 2)
        return status.fail(IMG_E_MEMORY, "hash tree: too large");
    tree.tree.assign(std::size_t(total), 0);
    // Levels are stored top first: level i starts after all levels above it.
    std::vector<std::uint64_t> start(levels.size());
    {
        std::uint64_t at = 0;
        // Walks from the top level down, so each start is the sum of the levels above it. Example:
        // levels {8192, 4096} give start[1] = 0 and start[0] = 4096.
        for (std::size_t i = levels.size(); i-- > 0;) {
            start[i] = at;
            at += levels[i];
        }
    }
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx)
        return status.fail(IMG_E_MEMORY, "hash tree: cannot start a digest");
    // One context serves every block, reset by EVP_DigestInit_ex each time. Padding is fed from a
    // static zero buffer in pieces of up to 4096 bytes, so a short block hashes as if zero-filled
    // to blockSize.
    auto hashBlock = [&](const unsigned char *block, std::size_t length, std::size_t blockSize, unsigned char *out) {
        static const unsigned char zeros[4096] = {};
        EVP_DigestInit_ex(ctx.get(), md, nullptr);
        EVP_DigestUpdate(ctx.get(), salt.data(), salt.size());
        EVP_DigestUpdate(ctx.get(), block, length);
        for (std::size_t left = blockSize - length; left > 0;) {
            const std::size_t n = std::min(left, sizeof zeros);
            EVP_DigestUpdate(ctx.get(), zeros, n);
            left -= n;
        }
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx.get(), out, &n);
    };
    // Sized to the true digest size, not the padded one.
    tree.rootDigest.assign(digestSize, 0);
    if (levels.empty()) {
        // The whole image fits one data block: the root is that block's digest.
        std::vector<unsigned char> block(dataBlockSize, 0);
        // block starts zeroed and imageSize is at most one data block here, so the bytes past the
        // image hash as zeros. An imageSize of 0 skips the read and hashes a block of zeros.
        if (imageSize && !read(0, block.data(), std::size_t(imageSize)))
            return status.fail(IMG_E_READ, "hash tree: cannot read the image");
        hashBlock(block.data(), dataBlockSize, dataBlockSize, tree.rootDigest.data());
        return true;
    }
    // Level 0 from the image, read in large pieces of whole blocks.
    {
        // A whole number of data blocks, about 1 MiB (256 blocks of 4096), so only the final read
        // can end inside a block. With 1 MiB blocks each read is one block.
        const std::size_t chunk = std::max<std::size_t>(dataBlockSize, kReadChunk / dataBlockSize * dataBlockSize);
        std::vector<unsigned char> buffer(chunk);
        unsigned char *out = tree.tree.data() + start[0];
        for (std::uint64_t at = 0; at < imageSize;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(chunk, imageSize - at));
            if (!read(at, buffer.data(), n))
                return status.fail(IMG_E_READ, formatMessage("hash tree: cannot read %zu bytes at offset %llu", n,
                                                             static_cast<unsigned long long>(at)));
            for (std::size_t b = 0; b < n; b += dataBlockSize) {
                // The image's last block may be shorter than a data block; hashBlock zero-pads it
                // to dataBlockSize.
                hashBlock(buffer.data() + b, std::min<std::size_t>(dataBlockSize, n - b), dataBlockSize, out);
                out += padded;
            }
            at += n;
        }
    }
    // Each next level from the one below.
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const unsigned char *below = tree.tree.data() + start[i - 1];
        unsigned char *out = tree.tree.data() + start[i];
        // The level below is a whole number of hash blocks, so every block hashed here is full.
        for (std::uint64_t b = 0; b < levels[i - 1]; b += hashBlockSize) {
            hashBlock(below + b, hashBlockSize, hashBlockSize, out);
            out += padded;
        }
    }
    // The top level is exactly one hash block, because the level loop stops once a level fits one
    // block and every level is rounded up to whole blocks. Its digest is the root.
    hashBlock(tree.tree.data() + start.back(), std::size_t(levels.back()), std::size_t(levels.back()),
              tree.rootDigest.data());
    return true;
}

// Size of the parity for inputSize bytes. The input is counted in kFecBlockSize blocks, each
// codeword carries 255 - roots data bytes, and each round of that many blocks adds roots blocks of
// parity. Example with 4096-byte blocks: 1 MiB is 256 blocks; with 2 roots, 253 data bytes per
// codeword need 2 rounds, giving 2 * 2 * 4096 = 16384 bytes. A root count out of range, or an
// empty input, gives 0.
std::uint64_t fecDataSize(std::uint64_t inputSize, std::uint32_t roots)
{
    if (roots < kFecMinRoots || roots > kFecMaxRoots)
        return 0;
    const std::uint64_t blocks = inputSize / kFecBlockSize + (inputSize % kFecBlockSize != 0);
    const std::uint64_t rsn = 255 - roots;
    return (blocks + rsn - 1) / rsn * roots * kFecBlockSize;
}

// Computes all the parity into fec in memory. The input, zero-extended to rounds * rsn blocks, is
// split into rsn stripes of stripe bytes. Codeword i takes byte i of each stripe, so its data byte
// j is input byte j * stripe + i, and its roots parity bytes go to fec at i * roots. There are
// stripe codewords, for stripe * roots = size bytes in all.
bool computeFec(const ReadAt &read, std::uint64_t inputSize, std::uint32_t roots, std::vector<unsigned char> &fec,
                ImageStatus &status)
{
    const std::uint64_t size = fecDataSize(inputSize, roots);
    // A zero size with a valid root count means an empty input, which yields an empty fec and
    // true.
    if (size == 0 && (roots < kFecMinRoots || roots > kFecMaxRoots))
        return status.fail(IMG_E_FORMAT, formatMessage("FEC: %u roots (2 to 24 are possible)", roots));
    // Caps the parity held in memory at 2^36 bytes.
    if (size > (std::uint64_t(1) << 36))
        return status.fail(IMG_E_ARGUMENT, "FEC: the input is too large");
    const std::uint32_t rsn = 255 - roots;
    const std::uint64_t stripe = size / roots; // rounds * 4096: the codewords, and each data byte's stride
    // 8-bit symbols with roots parity symbols per codeword. The coder is freed by free_rs_char on
    // every return path.
    std::unique_ptr<void, void (*)(void *)> rs(init_rs_char(8, 0x11d, 0, 1, int(roots), 0), free_rs_char);
    if (!rs)
        return status.fail(IMG_E_MEMORY, "FEC: cannot set up the Reed-Solomon coder");
    fec.assign(std::size_t(size), 0);
    // Codewords are taken a run at a time: the run's bytes of every stripe
    // read at once, then each codeword gathered across the stripes.
    const std::size_t run = std::size_t(std::min<std::uint64_t>(stripe, 16384));
    // One row of run bytes per stripe: rsn * 16384 bytes, about 4 MiB with 2 roots.
    std::vector<unsigned char> columns(std::size_t(rsn) * run);
    std::vector<unsigned char> word(rsn);
    for (std::uint64_t first = 0; first < stripe; first += run) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(run, stripe - first));
        for (std::uint32_t j = 0; j < rsn; ++j) {
            unsigned char *column = columns.data() + std::size_t(j) * run;
            const std::uint64_t start = std::uint64_t(j) * stripe + first;
            // A stripe that starts past the input, or runs past its end, is zero-filled, matching
            // the zero extension counted by fecDataSize.
            const std::size_t have = start < inputSize ? std::size_t(std::min<std::uint64_t>(n, inputSize - start)) : 0;
            if (have > 0 && !read(start, column, have))
                return status.fail(IMG_E_READ, formatMessage("FEC: cannot read %zu bytes at offset %llu", have,
                                                             static_cast<unsigned long long>(start)));
            std::memset(column + have, 0, n - have);
        }
        for (std::size_t k = 0; k < n; ++k) {
            for (std::uint32_t j = 0; j < rsn; ++j)
                word[j] = columns[std::size_t(j) * run + k];
            // The parity for codeword first + k goes to its own fixed slot, and encode_rs_char
            // writes roots bytes there.
            encode_rs_char(rs.get(), word.data(), fec.data() + (first + k) * roots);
        }
    }
    return true;
}

namespace {

// The FEC data a hash tree descriptor names, against the partition: its
// size, its bytes, and the FEC header after it when there is one.
bool checkFec(const Descriptor &d, const ReadAt &read, std::uint64_t partitionSize, ImageStatus &status)
{
    const char *name = d.partitionName.c_str();
    if (d.fecNumRoots < kFecMinRoots || d.fecNumRoots > kFecMaxRoots)
        return status.fail(IMG_E_FORMAT, formatMessage("%s: FEC with %u roots (2 to 24 are possible)", name, d.fecNumRoots));
    // The FEC covers the partition from offset 0 up to fecOffset, so the size the descriptor must
    // state is derived from fecOffset.
    const std::uint64_t expected = fecDataSize(d.fecOffset, d.fecNumRoots);
    if (d.fecSize != expected)
        return status.fail(IMG_E_DAMAGED, formatMessage("%s: the descriptor's FEC data is %llu bytes, the image needs %llu",
                                                        name, static_cast<unsigned long long>(d.fecSize),
                                                        static_cast<unsigned long long>(expected)));
    if (!inside(d.fecOffset, d.fecSize, partitionSize))
        return status.fail(IMG_E_TRUNCATED, formatMessage("%s: the stored FEC data runs past the partition", name));
    std::vector<unsigned char> fec;
    // A separate status keeps computeFec's code and message so the message can be prefixed with
    // the partition name.
    ImageStatus inner;
    if (!computeFec(read, d.fecOffset, d.fecNumRoots, fec, inner))
        return status.fail(inner.code(), std::string(name) + ": " + inner.message());
    // Compares in chunks of up to kReadChunk against the computed parity and stops at the first
    // chunk that differs.
    std::vector<unsigned char> stored(std::size_t(std::min<std::uint64_t>(d.fecSize, kReadChunk)));
    for (std::uint64_t at = 0; at < d.fecSize;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(stored.size(), d.fecSize - at));
        if (!read(d.fecOffset + at, stored.data(), n))
            return status.fail(IMG_E_READ, formatMessage("%s: cannot read the stored FEC data", name));
        if (std::memcmp(stored.data(), fec.data() + at, n) != 0)
            return status.fail(IMG_E_DAMAGED, formatMessage("%s: the FEC data stored at offset %llu differs from the image's",
                                                            name, static_cast<unsigned long long>(d.fecOffset)));
        at += n;
    }
    // A FEC header after the data vouches for it with its own digest.
    const std::uint64_t headerAt = d.fecOffset + d.fecSize;
    unsigned char header[kFecHeaderSize];
    // A header that does not fit in the partition, cannot be read or lacks the magic counts as
    // absent, and the check passes on the data alone.
    if (!inside(headerAt, kFecHeaderSize, partitionSize) || !read(headerAt, header, kFecHeaderSize)
        || getLe32(header) != kFecMagic)
        return true;
    unsigned char digest[32];
    unsigned int length = 0;
    // The header's digest is SHA-256 over the parity, and the computed parity has just been shown
    // equal to the stored one.
    if (EVP_Digest(fec.data(), fec.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return status.fail(IMG_E_MEMORY, "cannot compute a digest");
    // Header fields are little-endian: roots at 12, FEC size at 16 (32 bits), FEC offset at 20 (64
    // bits) and the digest from 28 to 60.
    if (getLe32(header + 12) != d.fecNumRoots || getLe32(header + 16) != d.fecSize
        || getLe64(header + 20) != d.fecOffset)
        return status.fail(IMG_E_DAMAGED, formatMessage("%s: the FEC header at offset %llu does not describe the FEC data",
                                                        name, static_cast<unsigned long long>(headerAt)));
    if (std::memcmp(header + 28, digest, 32) != 0)
        return status.fail(IMG_E_DAMAGED, formatMessage("%s: FEC header hash mismatch: the FEC data has %s, the header says %s",
                                                        name, hexString(std::vector<unsigned char>(digest, digest + 32)).c_str(),
                                                        hexString(std::vector<unsigned char>(header + 28, header + 60)).c_str()));
    return true;
}

} // namespace

// Recomputes, from the partition through read, what a hash or hashtree descriptor vouches for and
// compares the results; other tags pass unchecked. For a hash tree the order is root, tree size,
// tree position, stored tree bytes, then FEC when roots or size is set, so the first mismatch in
// that order is the one reported.
bool checkDescriptor(const Descriptor &d, const ReadAt &read, std::uint64_t partitionSize, ImageStatus &status)
{
    const char *name = d.partitionName.c_str();
    if (d.tag != TagHash && d.tag != TagHashtree)
        return true;
    if (d.imageSize > partitionSize)
        return status.fail(IMG_E_TRUNCATED,
                           formatMessage("%s: the descriptor covers %llu bytes, the partition has only %llu", name,
                                         static_cast<unsigned long long>(d.imageSize),
                                         static_cast<unsigned long long>(partitionSize)));
    if (d.tag == TagHash) {
        std::vector<unsigned char> digest;
        // computeHashDigest has already failed status; it is failed again with the same code and
        // its message prefixed with the partition name.
        if (!computeHashDigest(d.hashAlgorithm, d.salt, read, d.imageSize, digest, status))
            return status.fail(status.code(), std::string(name) + ": " + status.message());
        if (digest != d.digest)
            return status.fail(IMG_E_DAMAGED, formatMessage("%s: hash mismatch: the image has %s, the descriptor says %s",
                                                            name, hexString(digest).c_str(), hexString(d.digest).c_str()));
        return true;
    }
    HashTree tree;
    ImageStatus inner;
    if (!computeHashTree(d.hashAlgorithm, d.dataBlockSize, d.hashBlockSize, d.salt, read, d.imageSize, tree, inner))
        return status.fail(inner.code(), std::string(name) + ": " + inner.message());
    if (tree.rootDigest != d.digest)
        return status.fail(IMG_E_DAMAGED,
                           formatMessage("%s: hash tree root mismatch: the image has %s, the descriptor says %s", name,
                                         hexString(tree.rootDigest).c_str(), hexString(d.digest).c_str()));
    // The root can match while the descriptor's stored layout is wrong, so the tree size it
    // records is compared as well.
    if (d.treeSize != tree.tree.size())
        return status.fail(IMG_E_DAMAGED, formatMessage("%s: the descriptor's tree is %llu bytes, the image needs %zu", name,
                                                        static_cast<unsigned long long>(d.treeSize), tree.tree.size()));
    if (!inside(d.treeOffset, d.treeSize, partitionSize))
        return status.fail(IMG_E_TRUNCATED, formatMessage("%s: the stored hash tree runs past the partition", name));
    // The stored tree must be the computed one: the device reads it, not ours.
    std::vector<unsigned char> stored(std::size_t(std::min<std::uint64_t>(d.treeSize, kReadChunk)));
    for (std::uint64_t at = 0; at < d.treeSize;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(stored.size(), d.treeSize - at));
        if (!read(d.treeOffset + at, stored.data(), n))
            return status.fail(IMG_E_READ, formatMessage("%s: cannot read the stored hash tree", name));
        if (std::memcmp(stored.data(), tree.tree.data() + at, n) != 0)
            return status.fail(IMG_E_DAMAGED,
                               formatMessage("%s: the hash tree stored at offset %llu differs from the image's", name,
                                             static_cast<unsigned long long>(d.treeOffset)));
        at += n;
    }
    // FEC is optional; a descriptor with zero roots and zero size has none.
    if (d.fecNumRoots != 0 || d.fecSize != 0)
        return checkFec(d, read, partitionSize, status);
    return true;
}

// Returns a reader for the window [base, base + length) of fd, taking offsets relative to base. It
// does not own fd, which must stay open while the reader is in use. A read that would leave the
// window fails without touching the file, and short reads continue until n bytes have arrived.
ReadAt fileReader(int fd, std::uint64_t base, std::uint64_t length)
{
    return [fd, base, length](std::uint64_t offset, unsigned char *buffer, std::size_t n) {
        if (!inside(offset, n, length) || base > UINT64_MAX - offset)
            return false;
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd, buffer + done, n - done, off_t(base + offset + done));
            // An interrupted pread is retried; end of file (a result of 0) or any other error
            // fails the read.
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            done += std::size_t(r);
        }
        return true;
    };
}

// ---- Writing ----

SigningKey::~SigningKey()
{
    // pkey may be null, and EVP_PKEY_free does nothing with null.
    EVP_PKEY_free(pkey);
}

// Loads an RSA private key from a PEM file and precomputes publicBlob, the key blob that
// buildImage puts in the auxiliary block. Any key held before is released first. The key must use
// exponent 65537, since the blob carries no exponent and rsaPublicKey assumes it. It must also be
// 2048, 4096 or 8192 bits, which encodePublicKey enforces.
bool SigningKey::load(const std::string &pemPath, std::string &error)
{
    EVP_PKEY_free(pkey);
    pkey = nullptr;
    std::FILE *f = std::fopen(pemPath.c_str(), "rb");
    if (!f) {
        error = pemPath + ": " + std::strerror(errno);
        return false;
    }
    // A key protected by a passphrase is refused, never asked for: the
    // default would wait on the terminal (or read standard input) in the
    // middle of a pack.
    pem_password_cb *noPassphrase = [](char *, int, int, void *) { return -1; };
    pkey = PEM_read_PrivateKey(f, nullptr, noPassphrase, nullptr);
    std::fclose(f);
    if (!pkey || EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA) {
        error = pemPath + ": not an unencrypted PEM RSA private key";
        return false;
    }
    keyBits = std::uint32_t(EVP_PKEY_get_bits(pkey));
    BIGNUM *n = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) != 1) {
        error = pemPath + ": cannot read the modulus";
        return false;
    }
    Bn modulusBn(n);
    BIGNUM *e = nullptr;
    // A missing exponent leaves e null, which the check below reports as the wrong exponent.
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e);
    Bn exponent(e);
    if (!exponent || !BN_is_word(exponent.get(), 65537)) {
        error = pemPath + ": the public exponent must be 65537";
        return false;
    }
    // keyBits / 8 bytes, left-padded with zeros. encodePublicKey then accepts only 256, 512 or
    // 1024 bytes with the top bit set.
    std::vector<unsigned char> modulus(keyBits / 8);
    if (BN_bn2binpad(modulusBn.get(), modulus.data(), int(modulus.size())) != int(modulus.size())) {
        error = pemPath + ": cannot read the modulus";
        return false;
    }
    publicBlob = encodePublicKey(modulus);
    if (publicBlob.empty()) {
        error = formatMessage("%s: an RSA key of %u bits (2048, 4096 or 8192 needed)", pemPath.c_str(), keyBits);
        return false;
    }
    return true;
}

namespace {

// Overwrites the digest in place inside raw. The new digest must be the same length as the old
// one, so the length of raw and its padding stay valid; if it is not, raw and digest are left
// unchanged.
bool patchDigest(Descriptor &d, std::size_t digestAt, const std::vector<unsigned char> &digest, ImageStatus &status)
{
    if (digest.size() != d.digest.size() || digestAt + digest.size() > d.raw.size())
        return status.fail(IMG_E_ARGUMENT,
                           formatMessage("%s: a digest of %zu bytes for a descriptor that holds %zu",
                                         d.partitionName.c_str(), digest.size(), d.digest.size()));
    std::memcpy(d.raw.data() + digestAt, digest.data(), digest.size());
    d.digest = digest;
    return true;
}

} // namespace

// Serialises the fields of d into d.raw: 16 bytes of tag and body length, then the body in the
// layout parseDescriptor reads, zero-padded to a multiple of 8. The digest is written at its
// current length, so a descriptor to be filled in later by the update functions needs a
// placeholder digest of the final size.
bool encodeDescriptor(Descriptor &d, ImageStatus &status)
{
    std::vector<unsigned char> body;
    auto be32 = [&body](std::uint32_t v) {
        unsigned char b[4];
        putBe32(b, v);
        body.insert(body.end(), b, b + 4);
    };
    auto be64 = [&body](std::uint64_t v) {
        unsigned char b[8];
        putBe64(b, v);
        body.insert(body.end(), b, b + 8);
    };
    auto bytes = [&body](const void *p, std::size_t n) {
        body.insert(body.end(), static_cast<const unsigned char *>(p), static_cast<const unsigned char *>(p) + n);
    };
    // Writes the name NUL-padded to 32 bytes. For hash and hashtree tags the length check below
    // keeps the name under 32 bytes, so a NUL always follows it.
    auto algorithm = [&]() {
        unsigned char a[32] = {};
        std::memcpy(a, d.hashAlgorithm.data(), std::min<std::size_t>(d.hashAlgorithm.size(), 31));
        bytes(a, 32);
    };
    if ((d.tag == TagHash || d.tag == TagHashtree) && d.hashAlgorithm.size() >= 32)
        return status.fail(IMG_E_ARGUMENT, "descriptor: hash algorithm name too long");
    // Source of the 60 reserved zero bytes in the hash, hashtree and chain layouts.
    const unsigned char reserved[60] = {};
    switch (d.tag) {
    // The lengths exclude the NULs that follow key and value. Example: key "ab" and value "c" give
    // a body of 16 + 3 + 2 = 21 bytes, padded to 24.
    case TagProperty:
        be64(d.key.size());
        be64(d.value.size());
        bytes(d.key.data(), d.key.size());
        body.push_back(0);
        bytes(d.value.data(), d.value.size());
        body.push_back(0);
        break;
    case TagHashtree:
        be32(d.dmVerityVersion);
        be64(d.imageSize);
        be64(d.treeOffset);
        be64(d.treeSize);
        be32(d.dataBlockSize);
        be32(d.hashBlockSize);
        be32(d.fecNumRoots);
        be64(d.fecOffset);
        be64(d.fecSize);
        algorithm();
        // Lengths are narrowed to the 32 bits the layout holds.
        be32(std::uint32_t(d.partitionName.size()));
        be32(std::uint32_t(d.salt.size()));
        be32(std::uint32_t(d.digest.size()));
        be32(d.flags);
        bytes(reserved, 60);
        bytes(d.partitionName.data(), d.partitionName.size());
        bytes(d.salt.data(), d.salt.size());
        bytes(d.digest.data(), d.digest.size());
        break;
    case TagHash:
        be64(d.imageSize);
        algorithm();
        be32(std::uint32_t(d.partitionName.size()));
        be32(std::uint32_t(d.salt.size()));
        be32(std::uint32_t(d.digest.size()));
        be32(d.flags);
        bytes(reserved, 60);
        bytes(d.partitionName.data(), d.partitionName.size());
        bytes(d.salt.data(), d.salt.size());
        bytes(d.digest.data(), d.digest.size());
        break;
    case TagKernelCmdline:
        be32(d.flags);
        be32(std::uint32_t(d.commandLine.size()));
        bytes(d.commandLine.data(), d.commandLine.size());
        break;
    case TagChainPartition:
        be32(d.rollbackIndexLocation);
        be32(std::uint32_t(d.partitionName.size()));
        be32(std::uint32_t(d.publicKey.size()));
        be32(d.flags);
        bytes(reserved, 60);
        bytes(d.partitionName.data(), d.partitionName.size());
        bytes(d.publicKey.data(), d.publicKey.size());
        break;
    default:
        return status.fail(IMG_E_ARGUMENT, formatMessage("descriptor: unknown tag %llu", static_cast<unsigned long long>(d.tag)));
    }
    // Padding makes the body length a multiple of 8, which parseImage requires.
    body.resize((body.size() + 7) / 8 * 8, 0);
    d.raw.assign(16, 0);
    putBe64(d.raw.data(), d.tag);
    putBe64(d.raw.data() + 8, body.size());
    d.raw.insert(d.raw.end(), body.begin(), body.end());
    return true;
}

// Patches the image size and digest into the raw bytes of a hash descriptor once its data has been
// hashed, and keeps the parsed fields in step. The digest starts after the 16-byte header, the 116
// fixed bytes, the name and the salt, so partitionName and salt must match what raw holds. The
// digest is patched first, so a digest of the wrong size changes nothing.
bool updateHashDescriptor(Descriptor &d, std::uint64_t imageSize, const std::vector<unsigned char> &digest,
                          ImageStatus &status)
{
    if (d.tag != TagHash || d.raw.size() < 16 + kHashFixed)
        return status.fail(IMG_E_ARGUMENT, "not a hash descriptor");
    if (!patchDigest(d, 16 + kHashFixed + d.partitionName.size() + d.salt.size(), digest, status))
        return false;
    putBe64(d.raw.data() + 16, imageSize);
    d.imageSize = imageSize;
    return true;
}

// Same as the hash case for a hashtree descriptor: image size at body offset 4, tree offset at 12
// and tree size at 20, each shifted by the 16-byte descriptor header.
bool updateHashtreeDescriptor(Descriptor &d, std::uint64_t imageSize, std::uint64_t treeOffset, std::uint64_t treeSize,
                              const std::vector<unsigned char> &rootDigest, ImageStatus &status)
{
    if (d.tag != TagHashtree || d.raw.size() < 16 + kHashtreeFixed)
        return status.fail(IMG_E_ARGUMENT, "not a hash tree descriptor");
    if (!patchDigest(d, 16 + kHashtreeFixed + d.partitionName.size() + d.salt.size(), rootDigest, status))
        return false;
    putBe64(d.raw.data() + 16 + 4, imageSize);
    putBe64(d.raw.data() + 16 + 12, treeOffset);
    putBe64(d.raw.data() + 16 + 20, treeSize);
    d.imageSize = imageSize;
    d.treeOffset = treeOffset;
    d.treeSize = treeSize;
    return true;
}

// Patches the FEC offset and size at body offsets 40 and 48; fecNumRoots keeps the value it was
// encoded with.
bool updateHashtreeFec(Descriptor &d, std::uint64_t fecOffset, std::uint64_t fecSize, ImageStatus &status)
{
    if (d.tag != TagHashtree || d.raw.size() < 16 + kHashtreeFixed)
        return status.fail(IMG_E_ARGUMENT, "not a hash tree descriptor");
    putBe64(d.raw.data() + 16 + 40, fecOffset);
    putBe64(d.raw.data() + 16 + 48, fecSize);
    d.fecOffset = fecOffset;
    d.fecSize = fecSize;
    return true;
}

// Lays out an image and, unless the algorithm is NONE, signs it. The authentication block holds
// the hash, then the signature; the auxiliary block holds the descriptors, public key and
// metadata, in that order. The offsets and sizes in header are ignored and recomputed; its
// versions, algorithm, rollback fields, flags and release string are used. For AlgNone no key is
// needed, and both the authentication block and the public key are empty.
bool buildImage(const Header &header, const std::vector<Descriptor> &descriptors,
                const std::vector<unsigned char> &publicKeyMetadata, const SigningKey *key,
                std::vector<unsigned char> &image, ImageStatus &status)
{
    const AlgorithmInfo *alg = algorithmInfo(header.algorithm);
    if (!alg)
        return status.fail(IMG_E_ARGUMENT, formatMessage("vbmeta: unknown algorithm %u", header.algorithm));
    if (header.algorithm != AlgNone && (!key || !key->key()))
        return status.fail(IMG_E_ARGUMENT, formatMessage("vbmeta: %s needs a signing key", alg->name));
    if (header.algorithm != AlgNone && key->bits() != alg->keyBits)
        return status.fail(IMG_E_ARGUMENT, formatMessage("vbmeta: a key of %u bits cannot sign %s (%u bits)",
                                                         key->bits(), alg->name, alg->keyBits));
    if (header.releaseString.size() >= kReleaseStringSize)
        return status.fail(IMG_E_ARGUMENT, "vbmeta: release string too long");
    const std::vector<unsigned char> noKey;
    // key is non-null here for any signed algorithm, as checked above.
    const std::vector<unsigned char> &publicKey = header.algorithm == AlgNone ? noKey : key->publicKey();

    std::vector<unsigned char> aux;
    for (const Descriptor &d : descriptors)
        aux.insert(aux.end(), d.raw.begin(), d.raw.end());
    const std::uint64_t descriptorsSize = aux.size();
    aux.insert(aux.end(), publicKey.begin(), publicKey.end());
    aux.insert(aux.end(), publicKeyMetadata.begin(), publicKeyMetadata.end());
    // Example for SHA256_RSA2048: 200 bytes of descriptors and a 520-byte key give 720 bytes,
    // padded to 768.
    aux.resize((aux.size() + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment, 0);
    const std::uint64_t hashSize = alg->digestSize;
    const std::uint64_t signatureSize = alg->keyBits / 8;
    // Hash and signature share one block: 32 + 256 = 288 rounds up to 320 for SHA256_RSA2048, and
    // the block is 0 bytes for AlgNone.
    const std::uint64_t authSize = (hashSize + signatureSize + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    if (kHeaderSize + authSize + aux.size() > kMaxVbmetaSize)
        return status.fail(IMG_E_ARGUMENT, "vbmeta: the descriptors make the image too large");

    // Zero-filled, so the release string keeps a NUL after it (it is shorter than its field) and
    // header bytes not written below stay zero.
    image.assign(std::size_t(kHeaderSize + authSize + aux.size()), 0);
    unsigned char *h = image.data();
    std::memcpy(h, "AVB0", 4);
    putBe32(h + 4, header.requiredMajor);
    putBe32(h + 8, header.requiredMinor);
    putBe64(h + 12, authSize);
    putBe64(h + 20, aux.size());
    putBe32(h + 28, header.algorithm);
    // The hash is at 0 and the signature follows it in the authentication block; the descriptors
    // are at 0 in the auxiliary block, with the key after them and the metadata after the key.
    putBe64(h + 32, 0);
    putBe64(h + 40, hashSize);
    putBe64(h + 48, hashSize);
    putBe64(h + 56, signatureSize);
    putBe64(h + 64, descriptorsSize);
    putBe64(h + 72, publicKey.size());
    putBe64(h + 80, descriptorsSize + publicKey.size());
    putBe64(h + 88, publicKeyMetadata.size());
    putBe64(h + 96, 0);
    putBe64(h + 104, descriptorsSize);
    putBe64(h + 112, header.rollbackIndex);
    putBe32(h + 120, header.flags);
    putBe32(h + 124, header.rollbackIndexLocation);
    std::memcpy(h + 128, header.releaseString.data(), header.releaseString.size());
    std::memcpy(h + kHeaderSize + authSize, aux.data(), aux.size());
    if (header.algorithm == AlgNone)
        return true;

    const EVP_MD *md = digestByName(alg->digest);
    std::vector<unsigned char> hash;
    // The hash covers only the finished header and the auxiliary block, so writing hash and
    // signature into the authentication block afterwards does not change it; this matches what
    // parseImage recomputes.
    if (!digestOf(md, h, kHeaderSize, aux.data(), aux.size(), hash))
        return status.fail(IMG_E_MEMORY, "vbmeta: cannot compute the hash");
    PkeyCtx ctx(EVP_PKEY_CTX_new(key->key(), nullptr));
    std::size_t signatureLength = std::size_t(signatureSize);
    // Signs straight into the image after the hash. signatureLength goes in as the room available
    // and must come back as exactly one modulus length.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1
        || EVP_PKEY_sign(ctx.get(), h + kHeaderSize + hashSize, &signatureLength, hash.data(), hash.size()) != 1
        || signatureLength != signatureSize)
        return status.fail(IMG_E_ARGUMENT, "vbmeta: signing failed");
    // Copied only after signing succeeds.
    std::memcpy(h + kHeaderSize, hash.data(), hash.size());
    return true;
}

// Reads the data from a file, bounded by the size fstat gives; if fstat fails the size is 0 and no
// byte can be read. The file is closed once writing ends.
bool writeFooterImage(const std::string &source, const std::string &destination, const FooterLayout &layout,
                      ImageStatus &status)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return status.fail(IMG_E_READ, source + ": " + std::strerror(errno));
    struct stat st {};
    const std::uint64_t size = ::fstat(in, &st) == 0 ? std::uint64_t(st.st_size) : 0;
    const bool ok = writeFooterImage(fileReader(in, 0, size), destination, layout, status);
    ::close(in);
    return ok;
}

// Writes a partition image in order: the data copied from source, the tree at treeOffset, the FEC
// at fecOffset, the vbmeta at vbmetaOffset and a footer in the last kFooterSize bytes, with zeros
// filling every gap. The check first requires that order and that the vbmeta ends before the
// footer, because zerosTo only writes forward from the current position. commit is reached only
// when every earlier step has succeeded.
bool writeFooterImage(const ReadAt &source, const std::string &destination, const FooterLayout &layout,
                      ImageStatus &status)
{
    // An empty tree or FEC ends where the part before it ends, so the next part need only start
    // after that point.
    const std::uint64_t treeEnd = layout.tree.empty() ? layout.dataSize : layout.treeOffset + layout.tree.size();
    const std::uint64_t fecEnd = layout.fec.empty() ? treeEnd : layout.fecOffset + layout.fec.size();
    if ((!layout.tree.empty() && layout.treeOffset < layout.dataSize)
        || (!layout.fec.empty() && layout.fecOffset < treeEnd) || layout.vbmetaOffset < fecEnd
        || layout.partitionSize < kFooterSize
        || !inside(layout.vbmetaOffset, layout.vbmeta.size(), layout.partitionSize - kFooterSize))
        return status.fail(IMG_E_ARGUMENT,
                           formatMessage("%s: image, tree and vbmeta (%llu bytes up to the vbmeta's end) do not fit a "
                                         "partition of %llu bytes with its footer",
                                         destination.c_str(),
                                         static_cast<unsigned long long>(layout.vbmetaOffset + layout.vbmeta.size()),
                                         static_cast<unsigned long long>(layout.partitionSize)));
    AtomicOutput out;
    std::string error;
    bool ok = out.open(destination, error);
    std::vector<unsigned char> buffer(std::size_t(std::min<std::uint64_t>(kReadChunk, std::max<std::uint64_t>(layout.dataSize, 1))));
    // A failed read or write clears ok, which ends the loop; if open failed, the loop is skipped
    // and the error from open is kept.
    for (std::uint64_t at = 0; ok && at < layout.dataSize;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), layout.dataSize - at));
        if (!source(at, buffer.data(), n)) {
            error = formatMessage("cannot read %zu bytes at offset %llu of the image", n, static_cast<unsigned long long>(at));
            ok = false;
        } else {
            ok = out.write(buffer.data(), n);
        }
        at += n;
    }
    // Fills from the current position up to at; the order check above keeps at from falling behind
    // the position.
    auto zerosTo = [&out](std::uint64_t at) { return out.writeZeros(at - out.position()); };
    if (ok && !layout.tree.empty())
        ok = zerosTo(layout.treeOffset) && out.write(layout.tree.data(), layout.tree.size());
    if (ok && !layout.fec.empty())
        ok = zerosTo(layout.fecOffset) && out.write(layout.fec.data(), layout.fec.size());
    // Footer: magic, major version, minor version 0, the original image size (the data size), and
    // the vbmeta offset and size; the remaining bytes stay zero.
    unsigned char footer[kFooterSize] = {};
    std::memcpy(footer, "AVBf", 4);
    putBe32(footer + 4, kFooterVersionMajor);
    putBe32(footer + 8, 0);
    putBe64(footer + 12, layout.dataSize);
    putBe64(footer + 20, layout.vbmetaOffset);
    putBe64(footer + 28, layout.vbmeta.size());
    if (ok)
        ok = zerosTo(layout.vbmetaOffset) && out.write(layout.vbmeta.data(), layout.vbmeta.size())
            && zerosTo(layout.partitionSize - kFooterSize) && out.write(footer, kFooterSize) && out.commit(error);
    // A failure that left no message is reported as "cannot write".
    if (!ok)
        return status.fail(IMG_E_WRITE, destination + ": " + (error.empty() ? std::string("cannot write") : error));
    return true;
}

} // namespace vbmeta
