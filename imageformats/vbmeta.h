#pragma once
// Verified-boot metadata ("vbmeta"): the signed description of what the
// bootloader checks before it starts the system. All integers are
// big-endian.
//
//   vbmeta image
//   +---------------------+------------------------------+------------------------------+
//   | header (256 bytes)  | authentication block         | auxiliary block              |
//   |                     | (a multiple of 64 bytes)     | (a multiple of 64 bytes)     |
//   +---------------------+------------------------------+------------------------------+
//                           hash, signature                public key, key metadata,
//                           (offsets inside this block)    descriptors (offsets inside)
//
//   header
//   0   magic "AVB0"               4   required version major u32   8   required version minor u32
//   12  authentication size u64    20  auxiliary size u64           28  algorithm u32
//   32  hash offset u64            40  hash size u64
//   48  signature offset u64       56  signature size u64
//   64  public key offset u64      72  public key size u64
//   80  key metadata offset u64    88  key metadata size u64
//   96  descriptors offset u64     104 descriptors size u64
//   112 rollback index u64         120 flags u32                    124 rollback index location u32
//   128 release string[48] (NUL-terminated)                         176 reserved[80]
//
// The hash (SHA-256 or SHA-512 by the algorithm) covers the header and the
// auxiliary block; the signature is RSA PKCS#1 v1.5 over that hash, made
// with the key whose public half the auxiliary block carries:
//
//   public key   | key bits u32 | n0inv u32 (-1/n mod 2^32) | modulus n (bits/8) | rr = 2^(2*bits) mod n (bits/8) |
//
// Descriptors follow one another, each a multiple of 8 bytes:
//
//   | tag u64 | bytes following u64 | body ... |
//   0 property      | key length u64 | value length u64 | key, NUL | value, NUL |
//   1 hash tree     | dm-verity version u32 | image size u64 | tree offset u64 | tree size u64 |
//                   | data block size u32 | hash block size u32 | fec roots u32 | fec offset u64 |
//                   | fec size u64 | hash algorithm[32] | name length u32 | salt length u32 |
//                   | root digest length u32 | flags u32 | reserved[60] | name | salt | root digest |
//   2 hash          | image size u64 | hash algorithm[32] | name length u32 | salt length u32 |
//                   | digest length u32 | flags u32 | reserved[60] | name | salt | digest |
//   3 command line  | flags u32 | length u32 | command line |
//   4 chain         | rollback index location u32 | name length u32 | public key length u32 |
//                   | flags u32 | reserved[60] | name | public key |
//
//   footer (the last 64 bytes of a partition image that carries its own vbmeta)
//   | magic "AVBf" | version major u32 | version minor u32 | original image size u64 |
//   | vbmeta offset u64 | vbmeta size u64 | reserved[28] |
//
// A hash descriptor's digest is the hash of its salt followed by the first
// image-size bytes of the partition. A hash tree is the dm-verity tree of
// the first image-size bytes: level 0 holds the salted digest of each data
// block (the last one zero-filled), each digest zero-padded to a power of
// two and each level zero-padded to whole hash blocks; every next level
// hashes the blocks of the one below, until a level fits one block, whose
// salted digest is the root. The tree is stored with its top level first.
//
// Result codes (the ImageResult table): IMG_E_FORMAT for a structure that is
// not of the format or a field out of range, IMG_E_TRUNCATED for a block,
// descriptor or field that runs past what holds it, IMG_E_DAMAGED for a
// hash or signature that does not match, IMG_E_READ when the partition
// bytes cannot be read.

#include "imageformats/imageresult.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vbmeta {

inline constexpr std::size_t kHeaderSize = 256;
inline constexpr std::size_t kFooterSize = 64;
inline constexpr std::size_t kBlockAlignment = 64;
inline constexpr std::size_t kReleaseStringSize = 48;
inline constexpr std::uint32_t kVersionMajor = 1;
inline constexpr std::uint32_t kFooterVersionMajor = 1;
// The largest vbmeta this reader takes (real ones are a few KiB).
inline constexpr std::uint64_t kMaxVbmetaSize = 16u << 20;

// Header flags.
inline constexpr std::uint32_t kFlagHashtreeDisabled = 1u << 0;
inline constexpr std::uint32_t kFlagVerificationDisabled = 1u << 1;

enum Algorithm : std::uint32_t {
    AlgNone = 0,
    AlgSha256Rsa2048 = 1,
    AlgSha256Rsa4096 = 2,
    AlgSha256Rsa8192 = 3,
    AlgSha512Rsa2048 = 4,
    AlgSha512Rsa4096 = 5,
    AlgSha512Rsa8192 = 6,
};

struct AlgorithmInfo
{
    const char *name;      // "SHA256_RSA2048"
    const char *digest;    // "sha256"; null for NONE
    std::uint32_t digestSize;
    std::uint32_t keyBits; // 0 for NONE
};
// Null for an algorithm number this reader does not know.
const AlgorithmInfo *algorithmInfo(std::uint32_t algorithm);

enum Tag : std::uint64_t {
    TagProperty = 0,
    TagHashtree = 1,
    TagHash = 2,
    TagKernelCmdline = 3,
    TagChainPartition = 4,
};
const char *tagName(std::uint64_t tag); // "unknown" for others

struct Descriptor
{
    std::uint64_t tag = 0;
    // The whole descriptor as stored (tag and length included), so an
    // unchanged one can be written back byte for byte.
    std::vector<unsigned char> raw;

    // Property.
    std::string key;
    std::string value;
    // Hash, hash tree, chain.
    std::string partitionName;
    // Hash and hash tree.
    std::string hashAlgorithm;
    std::uint64_t imageSize = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> digest; // the hash tree's root digest
    std::uint32_t flags = 0;           // also the command line's flags
    // Hash tree.
    std::uint32_t dmVerityVersion = 0;
    std::uint64_t treeOffset = 0;
    std::uint64_t treeSize = 0;
    std::uint32_t dataBlockSize = 0;
    std::uint32_t hashBlockSize = 0;
    std::uint32_t fecNumRoots = 0;
    std::uint64_t fecOffset = 0;
    std::uint64_t fecSize = 0;
    // Kernel command line.
    std::string commandLine;
    // Chain.
    std::uint32_t rollbackIndexLocation = 0;
    std::vector<unsigned char> publicKey;
};

struct Header
{
    std::uint32_t requiredMajor = kVersionMajor;
    std::uint32_t requiredMinor = 0;
    std::uint64_t authenticationSize = 0;
    std::uint64_t auxiliarySize = 0;
    std::uint32_t algorithm = AlgNone;
    std::uint64_t hashOffset = 0;
    std::uint64_t hashSize = 0;
    std::uint64_t signatureOffset = 0;
    std::uint64_t signatureSize = 0;
    std::uint64_t publicKeyOffset = 0;
    std::uint64_t publicKeySize = 0;
    std::uint64_t publicKeyMetadataOffset = 0;
    std::uint64_t publicKeyMetadataSize = 0;
    std::uint64_t descriptorsOffset = 0;
    std::uint64_t descriptorsSize = 0;
    std::uint64_t rollbackIndex = 0;
    std::uint32_t flags = 0;
    std::uint32_t rollbackIndexLocation = 0;
    std::string releaseString;
};

struct Image
{
    Header header;
    std::vector<Descriptor> descriptors;
    std::vector<unsigned char> hash;
    std::vector<unsigned char> signature;
    std::vector<unsigned char> publicKey;
    std::vector<unsigned char> publicKeyMetadata;
    // True when the algorithm is not NONE and the signature was checked.
    bool signedImage = false;
    // Header and both blocks; bytes after them (padding) are not kept.
    std::size_t size = 0;
};

struct Footer
{
    std::uint32_t versionMajor = kFooterVersionMajor;
    std::uint32_t versionMinor = 0;
    std::uint64_t originalImageSize = 0;
    std::uint64_t vbmetaOffset = 0;
    std::uint64_t vbmetaSize = 0;
};

// Reads a vbmeta image from data (size bytes, which may go on past its end):
// the header, both blocks inside the bytes, every descriptor inside the
// descriptor area, the public key in its format and matching the
// algorithm, the hash of header and auxiliary block, and the signature.
// False with the status naming what is wrong.
bool parseImage(const unsigned char *data, std::size_t size, Image &image, ImageStatus &status);

// Reads the 64 bytes of a footer; partitionSize (the whole partition image)
// bounds the offsets it gives.
bool parseFooter(const unsigned char *data, std::uint64_t partitionSize, Footer &footer, ImageStatus &status);

// Reads length bytes at offset of a partition image; false when they cannot
// be read.
using ReadAt = std::function<bool(std::uint64_t offset, unsigned char *buffer, std::size_t length)>;

// A partition image with a footer: the footer in its last 64 bytes, then the
// vbmeta it points to. False with the status when there is no footer or
// either is damaged.
bool readFooterImage(const ReadAt &read, std::uint64_t partitionSize, Footer &footer, Image &image,
                     ImageStatus &status);
// Whether the last 64 bytes begin with the footer magic.
bool hasFooter(const ReadAt &read, std::uint64_t partitionSize);

// A public key in the format above: the bits and the modulus (big-endian,
// bits/8 bytes). False with error when the bytes are not such a key or its
// n0inv and rr do not belong to its modulus.
bool decodePublicKey(const unsigned char *data, std::size_t size, std::uint32_t &bits,
                     std::vector<unsigned char> &modulus, std::string &error);
// The public key bytes for a modulus (big-endian); empty when the modulus
// is not 2048, 4096 or 8192 bits with its top bit set, or even.
std::vector<unsigned char> encodePublicKey(const std::vector<unsigned char> &modulus);

// The salted digest of the first imageSize bytes ("sha1", "sha256",
// "sha512"), streamed in large reads.
bool computeHashDigest(const std::string &algorithm, const std::vector<unsigned char> &salt, const ReadAt &read,
                       std::uint64_t imageSize, std::vector<unsigned char> &digest, ImageStatus &status);

struct HashTree
{
    std::vector<unsigned char> rootDigest;
    std::vector<unsigned char> tree; // top level first, as stored
};
// Size of the tree for an image (0 when the image fits one data block);
// false when the block sizes are not powers of two from 512 to 1 MiB or the
// algorithm is unknown.
bool hashTreeSize(const std::string &algorithm, std::uint32_t dataBlockSize, std::uint32_t hashBlockSize,
                  std::uint64_t imageSize, std::uint64_t &treeSize);
bool computeHashTree(const std::string &algorithm, std::uint32_t dataBlockSize, std::uint32_t hashBlockSize,
                     const std::vector<unsigned char> &salt, const ReadAt &read, std::uint64_t imageSize,
                     HashTree &tree, ImageStatus &status);

// Forward error correction of a hash tree partition: Reed-Solomon codewords
// RS(255, 255 - roots) over GF(2^8) (field polynomial 0x11d, first root 0,
// primitive element 1), whose data bytes are interleaved across the whole
// input so that one damaged 4096-byte block touches many codewords:
//
//   input     the first fecOffset bytes of the partition (data and hash
//             tree), zero-padded to rounds * (255 - roots) blocks of 4096
//             bytes; rounds = ceil(blocks / (255 - roots))
//   codeword  c, 0 <= c < rounds * 4096: data byte j is input[c + j * rounds * 4096]
//   FEC data  the roots parity bytes of codeword 0, 1, ... one after another:
//             rounds * roots * 4096 bytes at fecOffset
//
// A FEC header may follow the FEC data (the descriptor does not count it),
// little-endian:
//   | magic 0xFECFECFE u32 | version u32 | header size u32 | roots u32 |
//   | FEC data size u32 | input size u64 | SHA-256 of the FEC data [32] |
inline constexpr std::uint32_t kFecBlockSize = 4096;
inline constexpr std::uint32_t kFecMagic = 0xFECFECFE;
inline constexpr std::size_t kFecHeaderSize = 60;
inline constexpr std::uint32_t kFecMinRoots = 2;
inline constexpr std::uint32_t kFecMaxRoots = 24;
// The size of the FEC data for inputSize bytes; 0 for roots outside 2..24.
std::uint64_t fecDataSize(std::uint64_t inputSize, std::uint32_t roots);
// Computes the FEC data of the first inputSize bytes (streamed; the result
// is about roots/253 of the input). False for roots outside 2..24 or a read
// that fails.
bool computeFec(const ReadAt &read, std::uint64_t inputSize, std::uint32_t roots, std::vector<unsigned char> &fec,
                ImageStatus &status);

// Checks a hash or hash tree descriptor against the partition it describes
// (partitionSize bytes readable through read): the digest, or the root
// digest, the tree stored at its offset and, when the descriptor names
// some, the FEC data (and the FEC header after it, when there is one).
// False with the status naming the partition and what differs.
bool checkDescriptor(const Descriptor &descriptor, const ReadAt &read, std::uint64_t partitionSize,
                     ImageStatus &status);

// ReadAt over [base, base + length) of an open file descriptor.
ReadAt fileReader(int fd, std::uint64_t base, std::uint64_t length);

std::string hexString(const std::vector<unsigned char> &bytes);

} // namespace vbmeta

// ---- Writing ----

typedef struct evp_pkey_st EVP_PKEY;

namespace vbmeta {

// An RSA private key read from a PEM file, for signing vbmeta.
class SigningKey
{
public:
    SigningKey() = default;
    ~SigningKey();
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;
    // False with error when the file cannot be read or holds no RSA private
    // key of 2048, 4096 or 8192 bits.
    bool load(const std::string &pemPath, std::string &error);
    std::uint32_t bits() const { return keyBits; }
    // The public key in the format vbmeta and chain descriptors carry.
    const std::vector<unsigned char> &publicKey() const { return publicBlob; }
    EVP_PKEY *key() const { return pkey; }

private:
    EVP_PKEY *pkey = nullptr;
    std::uint32_t keyBits = 0;
    std::vector<unsigned char> publicBlob;
};

// Lays out a descriptor's stored bytes from its fields (by its tag: property,
// hash, hash tree, kernel command line, chain), padded to a multiple of 8,
// reserved bytes zero. False for an unknown tag or a hash algorithm name of
// 32 characters or more.
bool encodeDescriptor(Descriptor &descriptor, ImageStatus &status);

// Sets a hash descriptor's image size and digest (of the same length as
// before) in its fields and in its stored bytes; nothing else changes.
bool updateHashDescriptor(Descriptor &descriptor, std::uint64_t imageSize, const std::vector<unsigned char> &digest,
                          ImageStatus &status);
// Sets a hash tree descriptor's image size, tree offset and size and root
// digest (of the same length), in its fields and stored bytes.
bool updateHashtreeDescriptor(Descriptor &descriptor, std::uint64_t imageSize, std::uint64_t treeOffset,
                              std::uint64_t treeSize, const std::vector<unsigned char> &rootDigest, ImageStatus &status);

// Sets a hash tree descriptor's FEC offset and size, in its fields and
// stored bytes.
bool updateHashtreeFec(Descriptor &descriptor, std::uint64_t fecOffset, std::uint64_t fecSize, ImageStatus &status);

// Lays out a vbmeta image: the header's required version, algorithm,
// rollback index and its location, flags and release string as given; the
// descriptors' stored bytes in order, then the public key and its metadata,
// in the auxiliary block; the hash and the signature made with key in the
// authentication block. The algorithm NONE takes no key and leaves both
// out; any other needs a key of its size.
bool buildImage(const Header &header, const std::vector<Descriptor> &descriptors,
                const std::vector<unsigned char> &publicKeyMetadata, const SigningKey *key,
                std::vector<unsigned char> &image, ImageStatus &status);

// Writes destination as the first dataSize bytes of source, then, when tree
// is not empty, the tree at treeOffset, when fec is not empty the FEC data
// at fecOffset, the vbmeta at vbmetaOffset and a
// footer in the last 64 bytes of partitionSize bytes; the rest zeros. Each
// region must come after the one before it and the footer must fit.
// Written through the output writer: a failure leaves destination as it was.
struct FooterLayout
{
    std::uint64_t dataSize = 0;
    std::uint64_t treeOffset = 0;
    std::vector<unsigned char> tree;
    std::uint64_t fecOffset = 0;
    std::vector<unsigned char> fec;
    std::uint64_t vbmetaOffset = 0;
    std::vector<unsigned char> vbmeta;
    std::uint64_t partitionSize = 0;
};
bool writeFooterImage(const std::string &source, const std::string &destination, const FooterLayout &layout,
                      ImageStatus &status);
// The same with the data read through a reader (a sparse image, a logical
// partition).
bool writeFooterImage(const ReadAt &source, const std::string &destination, const FooterLayout &layout,
                      ImageStatus &status);

} // namespace vbmeta
