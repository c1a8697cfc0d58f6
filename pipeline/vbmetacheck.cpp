#include "pipeline/vbmetacheck.h"

#include "imageformats/superimage.h"
#include "imageformats/vbmeta.h"
#include "outside/orvimagepack/package.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A partition image to check: a reader over its bytes and its size.
struct PartitionBytes
{
    vbmeta::ReadAt read;
    std::uint64_t size = 0;
    QString where; // "boot.PARTITION", "super.PARTITION: system_a"
};

// Reads a logical partition of an open super image through its pieces.
class LogicalPartitionReader
{
public:
    struct Span
    {
        std::uint64_t start;
        BlockImageFile::Piece piece;
    };
    bool load(SuperImage &super, const std::string &name)
    {
        std::uint64_t at = 0;
        fd = super.image().descriptor();
        const bool ok = super.forEachPiece(0, name, [this, &at](const BlockImageFile::Piece &p) {
            spans.push_back({at, p});
            at += p.length;
            return true;
        });
        total = at;
        return ok;
    }
    std::uint64_t size() const { return total; }
    bool read(std::uint64_t offset, unsigned char *buffer, std::size_t length) const
    {
        if (offset > total || length > total - offset)
            return false;
        auto it = std::upper_bound(spans.begin(), spans.end(), offset,
                                   [](std::uint64_t o, const Span &s) { return o < s.start; });
        if (it == spans.begin())
            return false;
        --it;
        while (length > 0) {
            if (it == spans.end())
                return false;
            const std::uint64_t inPiece = offset - it->start;
            const std::size_t n = std::size_t(std::min<std::uint64_t>(length, it->piece.length - inPiece));
            switch (it->piece.kind) {
            case BlockImageFile::Piece::Data: {
                std::size_t done = 0;
                while (done < n) {
                    const ssize_t r = ::pread(fd, buffer + done, n - done, off_t(it->piece.fileOffset + inPiece + done));
                    if (r <= 0)
                        return false;
                    done += std::size_t(r);
                }
                break;
            }
            case BlockImageFile::Piece::Fill:
                // The fill value repeats every four bytes from the piece start,
                // little-endian as the sparse format stores it.
                for (std::size_t k = 0; k < n; ++k)
                    buffer[k] = std::uint8_t(it->piece.fill >> (8 * ((inPiece + k) % 4)));
                break;
            case BlockImageFile::Piece::Zero:
                std::memset(buffer, 0, n);
                break;
            }
            buffer += n;
            offset += n;
            length -= n;
            ++it;
        }
        return true;
    }

private:
    int fd = -1;
    std::uint64_t total = 0;
    std::vector<Span> spans;
};

QString text(const std::string &s) { return QString::fromStdString(s); }

class PackageChecker
{
public:
    explicit PackageChecker(VbmetaCheckResult &result) : result(result) {}

    bool open(const QString &package)
    {
        packagePath = package;
        std::string why;
        if (!source.open(QFile::encodeName(package).toStdString(), why)) {
            result.error = QStringLiteral("cannot open %1: %2").arg(package, text(why));
            return false;
        }
        if (reader.open(source) != orvpkg::PKG_OK) {
            result.error = QStringLiteral("%1 is not a valid package: %2").arg(package, text(reader.error()));
            return false;
        }
        return true;
    }

    ~PackageChecker()
    {
        for (int fd : folderFiles)
            ::close(fd);
    }

    void openFolder(const QString &path) { folder = path; }

    // The file NAME.PARTITION of the folder, found without regard to case.
    QString folderFile(const std::string &partition) const
    {
        return partitionImageIn(folder, text(partition));
    }

    // The package entry NAME.PARTITION (name matched without regard to case).
    const orvpkg::PackageEntry *entry(const std::string &partition) const
    {
        if (!folder.isEmpty())
            return nullptr;
        const QString wanted = text(partition) + QStringLiteral(".PARTITION");
        for (const orvpkg::PackageEntry &e : reader.entries())
            if (text(e.name).compare(wanted, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }

    bool find(const std::string &partition, PartitionBytes &out)
    {
        if (!folder.isEmpty()) {
            const QString path = folderFile(partition);
            struct stat st {};
            const int fd = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ::fstat(fd, &st) == 0) {
                folderFiles.push_back(fd);
                out.read = vbmeta::fileReader(fd, 0, std::uint64_t(st.st_size));
                out.size = std::uint64_t(st.st_size);
                out.where = QFileInfo(path).fileName();
                return true;
            }
            if (fd >= 0)
                ::close(fd);
        } else if (const orvpkg::PackageEntry *e = entry(partition)) {
            out.read = vbmeta::fileReader(source.descriptor(), e->offset, e->size);
            out.size = e->size;
            out.where = text(e->name);
            return true;
        }
        if (!openSuper())
            return false;
        for (const std::string &name : {partition, partition + "_a"}) {
            const dynpart::Metadata &m = super->metadata(0);
            const bool present = std::any_of(m.partitions.begin(), m.partitions.end(),
                                             [&name](const dynpart::Partition &p) { return p.name == name; });
            if (!present)
                continue;
            auto logical = std::make_shared<LogicalPartitionReader>();
            if (!logical->load(*super, name))
                return false;
            out.size = logical->size();
            out.read = [logical](std::uint64_t o, unsigned char *b, std::size_t n) { return logical->read(o, b, n); };
            out.where = QStringLiteral("super.PARTITION: %1").arg(text(name));
            return true;
        }
        return false;
    }

    // Checks one vbmeta (already read and signature-checked) and what it
    // covers; label names it in the lines.
    void checkImage(const vbmeta::Image &image, const QString &label)
    {
        int index = -1;
        const vbmeta::AlgorithmInfo *alg = vbmeta::algorithmInfo(image.header.algorithm);
        result.passed << QStringLiteral("%1: %2, %3").arg(label, QLatin1String(alg ? alg->name : "?"),
                                                             image.signedImage ? QStringLiteral("signature verified")
                                                                               : QStringLiteral("not signed"));
        if (image.header.flags & (vbmeta::kFlagHashtreeDisabled | vbmeta::kFlagVerificationDisabled))
            result.passed << QStringLiteral("%1: flags 0x%2 (verification disabled on an unlocked device)")
                                 .arg(label)
                                 .arg(image.header.flags, 0, 16);
        for (const vbmeta::Descriptor &d : image.descriptors) {
            ++index;
            if (d.tag == vbmeta::TagHash || d.tag == vbmeta::TagHashtree)
                checkCovered(d, label, index);
            else if (d.tag == vbmeta::TagChainPartition)
                checkChain(d, label);
        }
    }

    void checkCovered(const vbmeta::Descriptor &d, const QString &label, int index)
    {
        const QString name = text(d.partitionName);
        const char *kind = d.tag == vbmeta::TagHash ? "hash" : "hash tree";
        PartitionBytes bytes;
        if (!find(d.partitionName, bytes)) {
            result.mismatches << QStringLiteral("%1: partition %2 named by %3 is not in the package")
                                     .arg(label, name, QLatin1String(kind));
            return;
        }
        ImageStatus status;
        const bool matches = vbmeta::checkDescriptor(d, bytes.read, bytes.size, status);
        if (matches)
            result.passed << QStringLiteral("%1: %2 (%3) %4 ok").arg(label, name, bytes.where, QLatin1String(kind));
        else {
            result.mismatches << QStringLiteral("%1: %2").arg(label, text(status.message()));
            if (status.code() == IMG_E_DAMAGED || status.code() == IMG_E_TRUNCATED)
                result.stale << StaleDescriptor{label, index, name, d.tag == vbmeta::TagHashtree};
        }
        // A partition that carries its own footer: that vbmeta too, once.
        if (footersSeen.insert(d.partitionName).second && vbmeta::hasFooter(bytes.read, bytes.size)) {
            vbmeta::Footer footer;
            vbmeta::Image inner;
            ImageStatus fs;
            if (!vbmeta::readFooterImage(bytes.read, bytes.size, footer, inner, fs)) {
                result.mismatches << QStringLiteral("%1 footer: %2").arg(name, text(fs.message()));
                return;
            }
            for (const vbmeta::Descriptor &fd : inner.descriptors) {
                if (fd.tag != vbmeta::TagHash && fd.tag != vbmeta::TagHashtree)
                    continue;
                ImageStatus s;
                // The footer usually repeats the descriptor just checked:
                // a large partition is read once.
                if (fd.partitionName != d.partitionName)
                    result.mismatches << QStringLiteral("%1 footer: describes partition %2").arg(name, text(fd.partitionName));
                else if (fd.raw == d.raw ? matches : vbmeta::checkDescriptor(fd, bytes.read, bytes.size, s))
                    result.passed << QStringLiteral("%1 footer: %2 ok").arg(name, QLatin1String(kind));
                else
                    result.mismatches << QStringLiteral("%1 footer: %2")
                                             .arg(name, text(fd.raw == d.raw ? status.message() : s.message()));
            }
        }
    }

    void checkChain(const vbmeta::Descriptor &d, const QString &label)
    {
        const QString name = text(d.partitionName);
        if (!chainsSeen.insert(d.partitionName).second) {
            result.mismatches << QStringLiteral("%1: %2 is chained more than once").arg(label, name);
            return;
        }
        PartitionBytes bytes;
        if (!find(d.partitionName, bytes)) {
            result.mismatches << QStringLiteral("%1: chained partition %2 is not in the package").arg(label, name);
            return;
        }
        vbmeta::Image chained;
        ImageStatus status;
        if (!readVbmeta(bytes, chained, status)) {
            result.mismatches << QStringLiteral("%1: %2").arg(name, text(status.message()));
            return;
        }
        if (!chained.signedImage || chained.publicKey != d.publicKey) {
            result.mismatches << QStringLiteral("%1: not signed with the key %2 chains to it").arg(name, label);
            return;
        }
        checkImage(chained, name);
    }

    // A vbmeta partition (the image at its start) or a partition with a footer.
    static bool readVbmeta(const PartitionBytes &bytes, vbmeta::Image &image, ImageStatus &status)
    {
        unsigned char magic[4] = {};
        if (bytes.size >= 4 && bytes.read(0, magic, 4) && std::memcmp(magic, "AVB0", 4) == 0) {
            std::vector<unsigned char> data(std::size_t(std::min<std::uint64_t>(bytes.size, vbmeta::kMaxVbmetaSize)));
            if (!bytes.read(0, data.data(), data.size()))
                return status.fail(IMG_E_READ, "vbmeta: cannot read " + bytes.where.toStdString());
            return vbmeta::parseImage(data.data(), data.size(), image, status);
        }
        vbmeta::Footer footer;
        return vbmeta::readFooterImage(bytes.read, bytes.size, footer, image, status);
    }

private:
    bool openSuper()
    {
        if (superTried)
            return super != nullptr;
        superTried = true;
        if (!folder.isEmpty()) {
            const QString path = folderFile("super");
            if (path.isEmpty())
                return false;
            auto image = std::make_unique<SuperImage>();
            if (!image->open(QFile::encodeName(path).toStdString())) {
                result.mismatches << QStringLiteral("super: %1").arg(text(image->status().message()));
                return false;
            }
            super = std::move(image);
            return true;
        }
        const orvpkg::PackageEntry *e = entry("super");
        if (!e)
            return false;
        // The entry's bytes in place: the package reader checked that they
        // lie inside the file.
        auto image = std::make_unique<SuperImage>();
        if (e->size == 0) {
            result.mismatches << QStringLiteral("super: the entry super.PARTITION is empty");
            return false;
        }
        if (!image->open(QFile::encodeName(packagePath).toStdString(), e->offset, e->size)) {
            result.mismatches << QStringLiteral("super: %1").arg(text(image->status().message()));
            return false;
        }
        super = std::move(image);
        return true;
    }

    VbmetaCheckResult &result;
    QString packagePath;
    QString folder; // first-level images instead of a package
    std::vector<int> folderFiles;
    orvpkg::FileSource source;
    orvpkg::PackageReader reader;
    bool superTried = false;
    std::unique_ptr<SuperImage> super;
    std::set<std::string> footersSeen;
    std::set<std::string> chainsSeen;
};

} // namespace

namespace {

void checkFrom(PackageChecker &checker, const QString &where, VbmetaCheckResult &result)
{
    PartitionBytes top;
    if (!checker.find("vbmeta", top)) {
        result.error = QStringLiteral("%1 holds no vbmeta.PARTITION").arg(where);
        return;
    }
    result.opened = true;
    vbmeta::Image image;
    ImageStatus status;
    if (!PackageChecker::readVbmeta(top, image, status)) {
        result.mismatches << QStringLiteral("vbmeta: %1").arg(text(status.message()));
        return;
    }
    checker.checkImage(image, QStringLiteral("vbmeta"));
}

} // namespace

VbmetaCheckResult checkPackageVbmeta(const QString &package)
{
    VbmetaCheckResult result;
    PackageChecker checker(result);
    if (checker.open(package))
        checkFrom(checker, package, result);
    return result;
}

QStringList VbmetaCheckResult::otherMismatches() const
{
    QStringList other;
    for (const QString &m : mismatches) {
        const bool sameChange = std::any_of(stale.begin(), stale.end(), [&m](const StaleDescriptor &s) {
            return m.startsWith(s.vbmeta + QStringLiteral(": ") + s.partition + QLatin1Char(':'))
                || m.startsWith(s.partition + QStringLiteral(" footer: "));
        });
        if (!sameChange)
            other << m;
    }
    return other;
}

VbmetaCheckResult checkFolderVbmeta(const QString &folder)
{
    VbmetaCheckResult result;
    PackageChecker checker(result);
    checker.openFolder(folder);
    checkFrom(checker, folder, result);
    return result;
}

bool footerHashtreeDescriptor(const QString &folder, const QString &partition, vbmeta::Descriptor &descriptor)
{
    VbmetaCheckResult result;
    PackageChecker checker(result);
    checker.openFolder(folder);
    PartitionBytes bytes;
    if (!checker.find(partition.toStdString(), bytes) || !vbmeta::hasFooter(bytes.read, bytes.size))
        return false;
    vbmeta::Footer footer;
    vbmeta::Image inner;
    ImageStatus status;
    if (!vbmeta::readFooterImage(bytes.read, bytes.size, footer, inner, status))
        return false;
    for (const vbmeta::Descriptor &d : inner.descriptors)
        if (d.tag == vbmeta::TagHashtree && d.partitionName == partition.toStdString()
            && vbmeta::checkDescriptor(d, bytes.read, bytes.size, status)) {
            descriptor = d;
            return true;
        }
    return false;
}

bool logicalPartitionHashtree(SuperImage &super, const std::string &partition, vbmeta::Descriptor &descriptor)
{
    LogicalPartitionReader reader;
    if (!reader.load(super, partition))
        return false;
    const vbmeta::ReadAt read = [&reader](std::uint64_t o, unsigned char *b, std::size_t n) { return reader.read(o, b, n); };
    if (!vbmeta::hasFooter(read, reader.size()))
        return false;
    vbmeta::Footer footer;
    vbmeta::Image inner;
    ImageStatus status;
    if (!vbmeta::readFooterImage(read, reader.size(), footer, inner, status))
        return false;
    // The name in the descriptor has no slot suffix.
    std::string base = partition;
    if (base.size() > 2 && (base.compare(base.size() - 2, 2, "_a") == 0 || base.compare(base.size() - 2, 2, "_b") == 0))
        base.resize(base.size() - 2);
    for (const vbmeta::Descriptor &d : inner.descriptors)
        if (d.tag == vbmeta::TagHashtree && (d.partitionName == partition || d.partitionName == base)) {
            descriptor = d;
            return true;
        }
    return false;
}
