/*
 * Brings the vbmeta images under ./tmp/level1 back in line with the partitions rebuilt beside
 * them, and gives rebuilt images their verified-boot footers. packVbmeta runs checkFolderVbmeta,
 * groups the stale descriptors by the vbmeta holding them, loads each vbmeta to rewrite into a
 * Pending, refreshes hash digests or copies hash tree fields from footers, builds and signs every
 * image in memory, and only then writes the files. restoreFooter takes the footer of the image
 * being replaced, recomputes the image's own hash descriptor over the rebuilt file and signs again
 * with the key of the slot signingSlot picks. appendHashTreeFooter computes a hash tree and FEC
 * over zero-padded data and swaps the result in by rename.
 */
#include "pipeline/vbmetastage.h"

#include "core/runlog.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/superimage.h"
#include "imageformats/vbmeta.h"
#include "pipeline/vbmetacheck.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// A relative path, so it is resolved against the process's current directory; every partition
// lookup in this file goes through it.
const QString kLevel1 = QStringLiteral("./tmp/level1");

QString text(const std::string &s) { return QString::fromStdString(s); }

// The first-level file NAME.PARTITION, found without regard to case.
QString partitionFile(const QString &name)
{
    // Callers treat an empty result as the image not being there.
    return partitionImageIn(kLevel1, name);
}

// The size is checked before anything is read, so a file over limit is refused without being
// loaded; an unopenable file also gives false.
bool readWhole(const QString &path, std::vector<unsigned char> &bytes, std::uint64_t limit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || std::uint64_t(f.size()) > limit)
        return false;
    const QByteArray all = f.readAll();
    bytes.assign(all.begin(), all.end());
    return true;
}

// One vbmeta partition to write again.
struct Pending
{
    // The partition name, also the key slot its signature comes from.
    QString name;
    // The file it was read from and is written back to.
    QString path;
    // The file's size on disk, kept so the rewritten partition is padded back to it.
    std::uint64_t fileSize = 0;
    // The image as parsed; its public key and key metadata are reused when it is built again.
    vbmeta::Image image;
    // Working copies that the refresh edits; image.descriptors stays as read.
    std::vector<vbmeta::Descriptor> descriptors;
    vbmeta::Header header;
};

// Fills p from NAME.PARTITION; on a missing, oversized or unparsable file it sets error and
// returns false, leaving p partly filled.
bool loadPending(const QString &name, Pending &p, QString *error)
{
    p.name = name;
    p.path = partitionFile(name);
    std::vector<unsigned char> bytes;
    if (p.path.isEmpty() || !readWhole(p.path, bytes, vbmeta::kMaxVbmetaSize)) {
        *error = QStringLiteral("%1: cannot read %1.PARTITION (a vbmeta partition of at most 16 MiB)").arg(name);
        return false;
    }
    p.fileSize = bytes.size();
    ImageStatus status;
    if (!vbmeta::parseImage(bytes.data(), bytes.size(), p.image, status)) {
        *error = QStringLiteral("%1: %2").arg(name, text(status.message()));
        return false;
    }
    p.descriptors = p.image.descriptors;
    p.header = p.image.header;
    return true;
}

// New size and digest for a hash descriptor from the partition as it is now
// (a partition with its own footer is covered up to its original size).
bool refreshHash(vbmeta::Descriptor &d, QString *error)
{
    // A raw descriptor is opened because vbmeta::fileReader reads through one; it is closed on
    // every path below.
    const QString path = partitionFile(text(d.partitionName));
    const int fd = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        *error = QStringLiteral("%1: cannot read its partition image").arg(text(d.partitionName));
        return false;
    }
    const std::uint64_t fileSize = std::uint64_t(st.st_size);
    const vbmeta::ReadAt read = vbmeta::fileReader(fd, 0, fileSize);
    // A partition whose own footer can be read is hashed only up to the size the footer records.
    // For example, a 64 MiB file whose footer says 40 MiB is digested over its first 40 MiB. When
    // the footer cannot be read, the whole file is covered.
    std::uint64_t covered = fileSize;
    if (vbmeta::hasFooter(read, fileSize)) {
        vbmeta::Footer footer;
        vbmeta::Image inner;
        ImageStatus fs;
        if (vbmeta::readFooterImage(read, fileSize, footer, inner, fs))
            covered = footer.originalImageSize;
    }
    std::vector<unsigned char> digest;
    ImageStatus status;
    const bool ok = vbmeta::computeHashDigest(d.hashAlgorithm, d.salt, read, covered, digest, status)
        && vbmeta::updateHashDescriptor(d, covered, digest, status);
    ::close(fd);
    if (!ok)
        *error = QStringLiteral("%1: %2").arg(text(d.partitionName), text(status.message()));
    return ok;
}

// Why a pack stops when a vbmeta it would change has no key assigned.
QString missingKeyMessage(const QStringList &changed, const QStringList &missingKeys)
{
    // The first missing slot fills the example option, so missingKeys must hold at least one name;
    // both callers pass a non-empty list.
    return QStringLiteral("vbmeta would no longer match %1: assign a verified-boot key for %2 "
                          "(--avb-key %3=FILE.pem) or pack with verification disabled "
                          "(--avb-disable-verification)")
        .arg(changed.join(QStringLiteral(", ")), missingKeys.join(QStringLiteral(", ")), missingKeys.first());
}

// The top vbmeta, or one it chains to, read from ./tmp/level1; false when
// it is not there or not a vbmeta image.
bool readVbmetaPartition(const QString &name, vbmeta::Image &image)
{
    std::vector<unsigned char> bytes;
    const QString path = partitionFile(name);
    ImageStatus status;
    return !path.isEmpty() && readWhole(path, bytes, vbmeta::kMaxVbmetaSize)
        && vbmeta::parseImage(bytes.data(), bytes.size(), image, status);
}

// The key slot that signs a partition's own vbmeta: the partition itself
// when vbmeta chains to it, else the vbmeta (top or chained) holding a
// descriptor of it, else vbmeta.
QString signingSlot(const QString &partition)
{
    // The top vbmeta's descriptors are walked first. A chain descriptor for the partition makes
    // the partition its own slot. A hash or hash tree descriptor for it gives vbmeta. The other
    // chain descriptors are gathered for a second pass.
    const std::string name = partition.toStdString();
    vbmeta::Image top;
    if (!readVbmetaPartition(QStringLiteral("vbmeta"), top))
        return QStringLiteral("vbmeta");
    QStringList chained;
    for (const vbmeta::Descriptor &d : top.descriptors) {
        if (d.partitionName != name) {
            if (d.tag == vbmeta::TagChainPartition)
                chained << text(d.partitionName);
            continue;
        }
        if (d.tag == vbmeta::TagChainPartition)
            return partition;
        if (d.tag == vbmeta::TagHash || d.tag == vbmeta::TagHashtree)
            return QStringLiteral("vbmeta");
    }
    // Chained vbmetas are searched in the top vbmeta's order, and an unreadable one is skipped.
    // For example, boot hashed only in vbmeta_system gives "vbmeta_system"; nothing found, or an
    // unreadable top vbmeta, gives "vbmeta".
    for (const QString &slot : chained) {
        vbmeta::Image image;
        if (!readVbmetaPartition(slot, image))
            continue;
        for (const vbmeta::Descriptor &d : image.descriptors)
            if (d.partitionName == name && (d.tag == vbmeta::TagHash || d.tag == vbmeta::TagHashtree))
                return slot;
    }
    return QStringLiteral("vbmeta");
}

} // namespace

// The previous file's size becomes the partition size of the result, and its raw vbmeta bytes are
// kept so that an unchanged footer is put back exactly as it was.
bool restoreFooter(const QString &name, const QString &previous, const QString &rebuilt, const VbmetaPackKeys &keys,
                   QStringList *notes, QString *error)
{
    // The footer and its vbmeta as the image to be replaced carried them.
    QFile old(previous);
    // An image that cannot be opened has no footer to carry, so the rebuild goes on untouched.
    if (!old.open(QIODevice::ReadOnly))
        return true; // nothing to replace, nothing to carry over
    const std::uint64_t partitionSize = std::uint64_t(old.size());
    const vbmeta::ReadAt readOld = vbmeta::fileReader(old.handle(), 0, partitionSize);
    if (!vbmeta::hasFooter(readOld, partitionSize))
        return true;
    vbmeta::Footer footer;
    vbmeta::Image image;
    ImageStatus status;
    std::vector<unsigned char> oldBytes;
    // status is set either by a failed footer read or by a failed read of the vbmeta bytes, and
    // both are reported together below.
    if (vbmeta::readFooterImage(readOld, partitionSize, footer, image, status)) {
        oldBytes.resize(std::size_t(footer.vbmetaSize));
        if (!readOld(footer.vbmetaOffset, oldBytes.data(), oldBytes.size()))
            status.fail(IMG_E_READ, "cannot read its vbmeta");
    }
    // The old file is closed before rebuilt is touched, because readOld reads through its handle.
    old.close();
    if (!status.ok()) {
        *error = QStringLiteral("%1: the verified-boot footer of %2 cannot be carried over: %3")
                     .arg(name, previous, text(status.message()));
        return false;
    }

    QFile built(rebuilt);
    if (!built.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot read %2").arg(name, rebuilt);
        return false;
    }
    const std::uint64_t size = std::uint64_t(built.size());
    const vbmeta::ReadAt readNew = vbmeta::fileReader(built.handle(), 0, size);
    // Descriptors are edited in a copy; image.descriptors is left as read.
    std::vector<vbmeta::Descriptor> descriptors = image.descriptors;
    bool changed = false;
    for (vbmeta::Descriptor &d : descriptors) {
        if (d.tag == vbmeta::TagHashtree) {
            *error = QStringLiteral("%1: its footer holds a hash tree, which is not rebuilt for a boot image").arg(name);
            return false;
        }
        // A footer may also carry descriptors of other partitions (included
        // from their images): only this image's own takes the new digest.
        if (d.tag != vbmeta::TagHash || d.partitionName != name.toStdString())
            continue;
        std::vector<unsigned char> digest;
        const std::vector<unsigned char> before = d.raw;
        if (!vbmeta::computeHashDigest(d.hashAlgorithm, d.salt, readNew, size, digest, status)
            || !vbmeta::updateHashDescriptor(d, size, digest, status)) {
            *error = QStringLiteral("%1: %2").arg(name, text(status.message()));
            return false;
        }
        // The change is detected by comparing the encoded descriptor. A rebuilt image with the
        // same size and bytes gives the same raw descriptor, so changed stays false and oldBytes
        // go back with no key needed.
        changed = changed || d.raw != before;
    }

    // The same bytes as before need no new signature.
    std::vector<unsigned char> bytes = oldBytes;
    QString note;
    if (changed) {
        vbmeta::Header header = image.header;
        vbmeta::SigningKey key;
        const vbmeta::SigningKey *signer = nullptr;
        // A footer whose vbmeta is unsigned is rebuilt unsigned, with no key asked for.
        if (header.algorithm != vbmeta::AlgNone) {
            const QString slot = signingSlot(name);
            if (keys.keyFiles.contains(slot)) {
                std::string why;
                if (!key.load(QFile::encodeName(keys.keyFiles.value(slot)).toStdString(), why)) {
                    *error = QStringLiteral("%1: %2").arg(slot, text(why));
                    return false;
                }
                // The assigned key must be the one whose public half the old footer's vbmeta
                // carries, so a footer is never signed again with a different key.
                if (key.publicKey() != image.publicKey) {
                    *error = QStringLiteral("%1: the key assigned to %2 is not the one its footer was signed with")
                                 .arg(name, slot);
                    return false;
                }
                signer = &key;
                note = QStringLiteral("%1 footer signed again with %2").arg(name, keys.keyFiles.value(slot));
            } else if (keys.disableVerification) {
                // With AlgNone in the header, buildImage below gets a null signer and writes no
                // signature.
                header.algorithm = vbmeta::AlgNone;
                note = QStringLiteral("%1 footer written without a signature, verification disabled").arg(name);
            } else {
                *error = missingKeyMessage({name}, {slot});
                return false;
            }
        }
        if (!vbmeta::buildImage(header, descriptors, image.publicKeyMetadata, signer, bytes, status)) {
            *error = QStringLiteral("%1: %2").arg(name, text(status.message()));
            return false;
        }
    }

    // The layout of the footer: the image, its vbmeta from the next 4 KiB
    // block, the footer in the last 64 bytes of the same partition size.
    vbmeta::FooterLayout layout;
    layout.dataSize = size;
    // The vbmeta starts at the next 4 KiB boundary past the data: a 10,000-byte image puts it at
    // 12,288.
    layout.vbmetaOffset = (size + 4095) / 4096 * 4096;
    layout.vbmeta = std::move(bytes);
    // The result takes the size of the partition it replaces, so a larger rebuilt image must still
    // fit there.
    layout.partitionSize = partitionSize;
    // The data is read through built's handle, so built is closed only after the write.
    const bool written = vbmeta::writeFooterImage(readNew, QFile::encodeName(rebuilt).toStdString(), layout, status);
    built.close();
    if (!written) {
        *error = QStringLiteral("%1: %2").arg(name, text(status.message()));
        return false;
    }
    if (note.isEmpty())
        note = QStringLiteral("%1 footer put back").arg(name);
    notes->append(note);
    logInfo(note);
    return true;
}

bool packVbmeta(const VbmetaPackKeys &keys, QStringList *notes, QString *error)
{
    // A tree without vbmeta has nothing to bring in line.
    if (partitionFile(QStringLiteral("vbmeta")).isEmpty())
        return true;
    const VbmetaCheckResult check = checkFolderVbmeta(kLevel1);
    if (!check.opened) {
        *error = check.error;
        return false;
    }
    // When all already matches, nothing is written; with verification disabled the top vbmeta is
    // still rewritten to carry the flags.
    if (check.ok() && !keys.disableVerification)
        return true;

    // Everything that does not match and is not a changed partition (a
    // missing partition, a chained vbmeta signed by another key, a damaged
    // vbmeta) stops the pack unless verification is disabled.
    QStringList changed;
    // Keyed by the vbmeta holding each stale descriptor. std::map keeps the names sorted, so
    // missing slots are listed alphabetically.
    std::map<QString, std::vector<StaleDescriptor>> byVbmeta;
    // A remade logical partition carries its new tree in its footer.
    std::map<QString, vbmeta::Descriptor> newTrees;
    bool treeStale = false;
    // changed lists each partition once, in the order the check reported it.
    for (const StaleDescriptor &s : check.stale) {
        if (!changed.contains(s.partition))
            changed << s.partition;
        byVbmeta[s.vbmeta].push_back(s);
        vbmeta::Descriptor fresh;
        // A stale hash tree can be updated only when its partition now carries a footer with a
        // fresh descriptor; any other stale tree sets treeStale.
        if (s.hashtree && footerHashtreeDescriptor(kLevel1, s.partition, fresh))
            newTrees[s.partition] = fresh;
        else
            treeStale = treeStale || s.hashtree;
    }
    if (!keys.disableVerification) {
        // The footer of a changed partition no longer matches either; that
        // is the same change.
        const QStringList other = check.otherMismatches();
        if (!other.isEmpty()) {
            *error = QStringLiteral("vbmeta does not verify: %1").arg(other.join(QStringLiteral("; ")));
            return false;
        }
        QStringList missingKeys;
        for (const auto &[name, list] : byVbmeta)
            if (!keys.keyFiles.contains(name))
                missingKeys << name;
        if (!missingKeys.isEmpty()) {
            *error = missingKeyMessage(changed, missingKeys);
            return false;
        }
        if (treeStale) {
            QStringList trees;
            for (const StaleDescriptor &s : check.stale)
                if (s.hashtree)
                    trees << s.partition;
            *error = QStringLiteral("the hash tree of %1 no longer matches and is not rebuilt inside super: "
                                    "pack with verification disabled (--avb-disable-verification)")
                         .arg(trees.join(QStringLiteral(", ")));
            return false;
        }
    }

    // What to write: each vbmeta with a changed hash, and the top one when
    // verification is disabled.
    std::set<QString> names;
    // Only vbmetas with an assigned key are rewritten for their stale descriptors; one without a
    // key is left as it was, which happens only with verification disabled. The top vbmeta is
    // added in that case whether or not it has a key.
    for (const auto &[name, list] : byVbmeta)
        if (keys.keyFiles.contains(name))
            names.insert(name);
    if (keys.disableVerification)
        names.insert(QStringLiteral("vbmeta"));
    std::vector<std::unique_ptr<Pending>> pending;
    for (const QString &name : names) {
        auto p = std::make_unique<Pending>();
        if (!loadPending(name, *p, error))
            return false;
        // byVbmeta[name] gives an empty list for a vbmeta with no stale descriptor, such as the
        // top one added only for the flags. s.index points into the descriptors as parsed from the
        // same file.
        for (const StaleDescriptor &s : byVbmeta[name]) {
            vbmeta::Descriptor &d = p->descriptors.at(std::size_t(s.index));
            if (!s.hashtree) {
                if (!refreshHash(d, error))
                    return false;
                continue;
            }
            const auto fresh = newTrees.find(s.partition);
            // With no fresh tree, the descriptor keeps its old values.
            if (fresh == newTrees.end())
                continue; // only with verification disabled
            const vbmeta::Descriptor &f = fresh->second;
            ImageStatus status;
            // Only the image size, tree place and size, root digest and FEC place are taken from
            // the footer. The algorithm, salt, block sizes and FEC roots must already agree, or
            // the descriptor would describe a tree built otherwise.
            if (f.hashAlgorithm != d.hashAlgorithm || f.salt != d.salt || f.dataBlockSize != d.dataBlockSize
                || f.hashBlockSize != d.hashBlockSize || f.fecNumRoots != d.fecNumRoots
                || !vbmeta::updateHashtreeDescriptor(d, f.imageSize, f.treeOffset, f.treeSize, f.digest, status)
                || ((d.fecNumRoots != 0 || d.fecSize != 0)
                    && !vbmeta::updateHashtreeFec(d, f.fecOffset, f.fecSize, status))) {
                *error = QStringLiteral("%1: its new hash tree does not fit the descriptor in %2").arg(s.partition, name);
                return false;
            }
        }
        // The flags go on the top vbmeta only, and the header copy carries them into buildImage.
        if (name == QStringLiteral("vbmeta") && keys.disableVerification)
            p->header.flags |= vbmeta::kFlagHashtreeDisabled | vbmeta::kFlagVerificationDisabled;
        pending.push_back(std::move(p));
    }

    // Sign every one first, then write: a refused key changes nothing.
    std::vector<std::vector<unsigned char>> images;
    // Every image is built in memory before any file is written, so a key that fails to load or
    // does not match leaves every vbmeta file untouched.
    for (const auto &p : pending) {
        vbmeta::SigningKey key;
        const bool haveKey = keys.keyFiles.contains(p->name);
        if (haveKey) {
            std::string why;
            if (!key.load(QFile::encodeName(keys.keyFiles.value(p->name)).toStdString(), why)) {
                *error = QStringLiteral("%1: %2").arg(p->name, text(why));
                return false;
            }
            // A chained vbmeta must stay signed with the key its parent names.
            if (p->name != QStringLiteral("vbmeta") && key.publicKey() != p->image.publicKey) {
                *error = QStringLiteral("%1: the key assigned is not the one vbmeta chains to").arg(p->name);
                return false;
            }
        }
        // A signature is made only with a loaded key and an image that was signed before. Any
        // other image is built with AlgNone, which includes one that carried AlgNone even when a
        // key was assigned.
        const bool signing = haveKey && p->header.algorithm != vbmeta::AlgNone;
        if (!signing) {
            // Only with verification disabled: written without a signature.
            p->header.algorithm = vbmeta::AlgNone;
        }
        std::vector<unsigned char> bytes;
        ImageStatus status;
        if (!vbmeta::buildImage(p->header, p->descriptors, p->image.publicKeyMetadata, signing ? &key : nullptr, bytes,
                                status)) {
            *error = QStringLiteral("%1: %2").arg(p->name, text(status.message()));
            return false;
        }
        // The partition keeps its size: the image, then zeros.
        if (bytes.size() < p->fileSize)
            bytes.resize(std::size_t(p->fileSize), 0);
        images.push_back(std::move(bytes));
    }
    // Files are written one after another in name order, each through writeFileAtomically.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        std::string why;
        const std::string data(reinterpret_cast<const char *>(images[i].data()), images[i].size());
        if (!writeFileAtomically(QFile::encodeName(pending[i]->path).toStdString(), data, why)) {
            *error = QStringLiteral("%1: %2").arg(pending[i]->name, text(why));
            return false;
        }
        // The note takes its wording from the header as written: unsigned, or signed with the file
        // assigned to that slot.
        const bool disabled = pending[i]->header.flags & vbmeta::kFlagVerificationDisabled;
        notes->append(pending[i]->header.algorithm == vbmeta::AlgNone
                          ? QStringLiteral("%1 written without a signature%2")
                                .arg(pending[i]->name, disabled ? QStringLiteral(", verification disabled") : QString())
                          : QStringLiteral("%1 signed again with %2%3")
                                .arg(pending[i]->name, keys.keyFiles.value(pending[i]->name),
                                     disabled ? QStringLiteral(", verification disabled") : QString()));
        logInfo(notes->last());
    }
    return true;
}

bool appendHashTreeFooter(const QString &path, vbmeta::Descriptor &d, QString *error)
{
    BlockImageFile image;
    if (!image.open(QFile::encodeName(path).toStdString())) {
        *error = QString::fromStdString(image.status().message());
        return false;
    }
    // The data in whole blocks; anything past the file reads as zeros.
    const std::uint64_t block = d.dataBlockSize ? d.dataBlockSize : 4096;
    // The data is rounded up to whole blocks: 10,000 bytes with 4096-byte blocks becomes 12,288,
    // and the last 2,288 read as zeros.
    const std::uint64_t size = (image.size() + block - 1) / block * block;
    // The buffer is cleared first, so a range that ends past the file, or lies wholly beyond it,
    // reads as zeros; only the part inside the image is read.
    const vbmeta::ReadAt padded = [&image](std::uint64_t offset, unsigned char *buffer, std::size_t length) {
        std::memset(buffer, 0, length);
        const std::uint64_t have = offset < image.size() ? std::min<std::uint64_t>(length, image.size() - offset) : 0;
        return have == 0 || image.read(offset, buffer, std::size_t(have));
    };
    vbmeta::HashTree tree;
    ImageStatus status;
    std::vector<unsigned char> footerMeta;
    bool ok = vbmeta::computeHashTree(d.hashAlgorithm, d.dataBlockSize, d.hashBlockSize, d.salt, padded, size, tree, status);
    // Forward error correction over the data and the tree (zero-padded to
    // whole 4 KiB blocks), stored after them.
    std::vector<unsigned char> fec;
    // FEC starts at the next 4 KiB boundary past the data and the tree: 12,288 bytes of data with
    // a 4,096-byte tree puts it at 16,384.
    const std::uint64_t fecOffset = (size + tree.tree.size() + 4095) / 4096 * 4096;
    if (ok && (d.fecNumRoots != 0 || d.fecSize != 0)) {
        const std::vector<unsigned char> &stored = tree.tree;
        // This reader presents the padded data followed by the tree as one range, splitting a read
        // that crosses their boundary. Past the tree it reads zeros, which fills the gap up to
        // fecOffset.
        const vbmeta::ReadAt withTree = [&](std::uint64_t offset, unsigned char *buffer, std::size_t length) {
            std::memset(buffer, 0, length);
            if (offset < size) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(length, size - offset));
                if (!padded(offset, buffer, n))
                    return false;
                buffer += n;
                offset += n;
                length -= n;
            }
            if (length > 0 && offset - size < stored.size()) {
                const std::size_t at = std::size_t(offset - size);
                std::memcpy(buffer, stored.data() + at, std::min(length, stored.size() - at));
            }
            return true;
        };
        ok = vbmeta::computeFec(withTree, fecOffset, d.fecNumRoots, fec, status);
        // The FEC place and size are written into the descriptor before it is encoded below.
        d.fecOffset = fecOffset;
        d.fecSize = fec.size();
    }
    if (ok) {
        // The tree sits right after the padded data, so the image size and the tree offset are
        // both the padded size.
        d.tag = vbmeta::TagHashtree;
        d.imageSize = size;
        d.treeOffset = size;
        d.treeSize = tree.tree.size();
        d.digest = tree.rootDigest;
        vbmeta::Header header;
        // The footer's vbmeta is built from a default header with no signer and holds this single
        // descriptor.
        ok = vbmeta::encodeDescriptor(d, status) && vbmeta::buildImage(header, {d}, {}, nullptr, footerMeta, status);
    }
    const QString withTree = path + QStringLiteral(".verity");
    if (ok) {
        vbmeta::FooterLayout layout;
        layout.dataSize = size;
        layout.treeOffset = size;
        layout.tree = std::move(tree.tree);
        layout.fecOffset = fecOffset;
        layout.fec = std::move(fec);
        layout.vbmetaOffset = (fecOffset + layout.fec.size() + 4095) / 4096 * 4096;
        layout.vbmeta = footerMeta;
        // The partition size covers the vbmeta rounded up to 4 KiB plus one more 4 KiB block for
        // the footer. With vbmetaOffset 20,480 and a 1,600-byte vbmeta this gives 20,480 + 4,096 +
        // 4,096 = 28,672.
        layout.partitionSize = layout.vbmetaOffset + (footerMeta.size() + 4095) / 4096 * 4096 + 4096;
        ok = vbmeta::writeFooterImage(padded, QFile::encodeName(withTree).toStdString(), layout, status);
    }
    // The source is closed on every path before the rename replaces it.
    image.close();
    if (!ok) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromStdString(status.message()));
        return false;
    }
    // The new image is built beside the old one and renamed over it, so path holds either the old
    // image or the complete new one. If the rename fails, the .verity file is removed.
    if (::rename(QFile::encodeName(withTree).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(withTree);
        *error = QStringLiteral("cannot replace ") + path;
        return false;
    }
    return true;
}
