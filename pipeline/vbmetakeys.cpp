#include "pipeline/vbmetakeys.h"

#include "imageformats/vbmeta.h"
#include "pipeline/vbmetacheck.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <memory>

namespace {

// A key file is a few KiB; anything much larger is not one.
constexpr qint64 kMaxKeyFileSize = 1 << 20;

QString text(const std::string &s) { return QString::fromStdString(s); }

QByteArray bytesOf(const std::vector<unsigned char> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// The vbmeta a partition holds: at its start (a vbmeta partition) or behind
// its footer. False with why.
bool readVbmetaOf(const QString &path, vbmeta::Image &image, QString *why)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        *why = path.isEmpty() ? QStringLiteral("not in the package") : f.errorString();
        return false;
    }
    const std::uint64_t size = std::uint64_t(f.size());
    ImageStatus status;
    const QByteArray head = f.read(4);
    if (head == "AVB0") {
        f.seek(0);
        const QByteArray all = f.read(qint64(std::min<std::uint64_t>(size, vbmeta::kMaxVbmetaSize)));
        if (vbmeta::parseImage(reinterpret_cast<const unsigned char *>(all.constData()), std::size_t(all.size()), image,
                               status))
            return true;
        *why = text(status.message());
        return false;
    }
    const vbmeta::ReadAt read = vbmeta::fileReader(f.handle(), 0, size);
    vbmeta::Footer footer;
    if (vbmeta::hasFooter(read, size) && vbmeta::readFooterImage(read, size, footer, image, status))
        return true;
    *why = status.message().empty() ? QStringLiteral("no vbmeta in it") : text(status.message());
    return false;
}

void describeAlgorithm(VbmetaKeySlot &slot, std::uint32_t algorithm)
{
    slot.algorithm = algorithm;
    if (const vbmeta::AlgorithmInfo *info = vbmeta::algorithmInfo(algorithm)) {
        slot.algorithmName = QString::fromLatin1(info->name);
        slot.keyBits = info->keyBits;
    }
}

struct PkeyFree
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct BnFree
{
    void operator()(BIGNUM *b) const { BN_free(b); }
};

// Refuses at once instead of asking on the terminal for a passphrase.
int noPassphrase(char *, int, int, void *) { return -1; }

} // namespace

VbmetaKeySlots readVbmetaKeySlots(const QString &folder)
{
    VbmetaKeySlots result;
    const QString top = partitionImageIn(folder, QStringLiteral("vbmeta"));
    if (top.isEmpty())
        return result;
    result.hasVbmeta = true;
    vbmeta::Image image;
    QString why;
    if (!readVbmetaOf(top, image, &why)) {
        result.error = QStringLiteral("vbmeta: %1").arg(why);
        return result;
    }
    VbmetaKeySlot slot;
    slot.name = QStringLiteral("vbmeta");
    describeAlgorithm(slot, image.header.algorithm);
    slot.signedWith = bytesOf(image.publicKey);
    result.keySlots << slot;
    for (const vbmeta::Descriptor &d : image.descriptors) {
        if (d.tag != vbmeta::TagChainPartition)
            continue;
        VbmetaKeySlot chained;
        chained.name = text(d.partitionName);
        chained.parent = slot.name;
        chained.chainedKey = bytesOf(d.publicKey);
        // A name from the image: shown and used as a settings key, never as
        // a path of its own.
        if (chained.name.isEmpty() || chained.name.contains(QLatin1Char('/')) || chained.name.contains(QChar(0))
            || std::any_of(result.keySlots.begin(), result.keySlots.end(),
                           [&chained](const VbmetaKeySlot &s) { return s.name == chained.name; }))
            continue;
        vbmeta::Image inner;
        if (readVbmetaOf(partitionImageIn(folder, chained.name), inner, &why)) {
            describeAlgorithm(chained, inner.header.algorithm);
            chained.signedWith = bytesOf(inner.publicKey);
        } else {
            chained.problem = why;
            // The size at least follows from the key the chain names.
            std::uint32_t bits = 0;
            std::vector<unsigned char> modulus;
            std::string error;
            if (vbmeta::decodePublicKey(d.publicKey.data(), d.publicKey.size(), bits, modulus, error))
                chained.keyBits = bits;
        }
        result.keySlots << chained;
    }
    return result;
}

VbmetaKeyCheck checkVbmetaKey(const QString &pemPath, const VbmetaKeySlot &slot)
{
    VbmetaKeyCheck check;
    QFile f(pemPath);
    if (!f.open(QIODevice::ReadOnly)) {
        check.problem = VbmetaKeyProblem::Unreadable;
        check.detail = f.errorString();
        return check;
    }
    if (f.size() > kMaxKeyFileSize) {
        check.problem = VbmetaKeyProblem::Unreadable;
        check.detail = QStringLiteral("%1 bytes, larger than any key file").arg(f.size());
        return check;
    }
    const QByteArray pem = f.readAll();
    // Both PEM forms of a protected key: PKCS#8 and the older PKCS#1 header.
    if (pem.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----") || pem.contains("Proc-Type: 4,ENCRYPTED")) {
        check.problem = VbmetaKeyProblem::Encrypted;
        return check;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, PkeyFree> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr)
                                                : nullptr);
    ERR_clear_error();
    if (!key) {
        check.problem = VbmetaKeyProblem::NotPrivateKey;
        return check;
    }
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        check.problem = VbmetaKeyProblem::NotRsa;
        const char *type = EVP_PKEY_get0_type_name(key.get());
        check.keyType = type ? QString::fromLatin1(type) : QStringLiteral("?");
        return check;
    }
    check.bits = quint32(EVP_PKEY_get_bits(key.get()));
    const bool supported = check.bits == 2048 || check.bits == 4096 || check.bits == 8192;
    if (slot.keyBits ? check.bits != slot.keyBits : !supported) {
        check.problem = VbmetaKeyProblem::WrongSize;
        return check;
    }
    BIGNUM *n = nullptr;
    BIGNUM *e = nullptr;
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e);
    const std::unique_ptr<BIGNUM, BnFree> modulusBn(n), exponent(e);
    ERR_clear_error();
    if (!exponent || !BN_is_word(exponent.get(), 65537)) {
        check.problem = VbmetaKeyProblem::BadExponent;
        return check;
    }
    std::vector<unsigned char> modulus(check.bits / 8);
    if (!modulusBn || BN_bn2binpad(modulusBn.get(), modulus.data(), int(modulus.size())) != int(modulus.size())) {
        check.problem = VbmetaKeyProblem::NotPrivateKey;
        return check;
    }
    check.publicKey = bytesOf(vbmeta::encodePublicKey(modulus));
    if (check.publicKey.isEmpty()) {
        check.problem = VbmetaKeyProblem::WrongSize;
        return check;
    }
    if (!slot.parent.isEmpty() && check.publicKey != slot.chainedKey)
        check.problem = VbmetaKeyProblem::NotChained;
    return check;
}

VbmetaKeysNeeded vbmetaKeysNeeded(const QString &folder, const QMap<QString, QString> &keys)
{
    VbmetaKeysNeeded needed;
    const VbmetaCheckResult check = checkFolderVbmeta(folder);
    if (!check.opened)
        return needed;
    // Every mismatch must be one of a changed partition: anything else stops
    // the pack for another reason.
    if (!check.otherMismatches().isEmpty())
        return needed;
    for (const StaleDescriptor &s : check.stale) {
        if (keys.contains(s.vbmeta))
            continue;
        if (!needed.slotNames.contains(s.vbmeta))
            needed.slotNames << s.vbmeta;
        if (!needed.partitions.contains(s.partition))
            needed.partitions << s.partition;
    }
    return needed;
}
