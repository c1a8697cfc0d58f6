/*
 * Unpacks and repacks a package's super image. The unpack extracts each non-empty listed logical
 * partition of the current slot to a raw file and reads its ext4 tree into ./tmp/level2/<name>. It
 * stores a fingerprint of that tree and writes the super layout. The pack reopens the same super
 * and carries over each partition whose tree still matches its fingerprint. It rebuilds changed
 * ones through the caller's maker, restores any hash tree footer, then writes the new super, so
 * the pack depends on the fingerprints the unpack left.
 */
#include "pipeline/superstage.h"

#include "core/runlog.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/extimage.h"
#include "imageformats/superimage.h"
#include "imageformats/vbmeta.h"
#include "pipeline/vbmetacheck.h"
#include "pipeline/vbmetastage.h"
#include "pipeline/worktree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString kLevel2 = QStringLiteral("./tmp/level2/");
const QString kSuperFolder = QStringLiteral("./tmp/level2/super");
const QString kLayoutName = QStringLiteral("super.layout");

// The logical partitions whose file systems the unpack extracts.
const QStringList kExtracted{QStringLiteral("system"), QStringLiteral("vendor"), QStringLiteral("product"),
                             QStringLiteral("odm"), QStringLiteral("system_ext")};

// The image readers and writers take std::string paths, so Qt paths are turned into the file
// system's byte encoding first.
std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The name of a logical partition of the current slot without its slot
// suffix; empty for a partition of another slot.
QString currentSlotName(const std::string &name, std::uint32_t slotCount)
{
    QString n = QString::fromStdString(name);
    // With two slots, "system_a" gives "system" while "system_b" gives empty and is skipped; with
    // one slot names pass unchanged.
    if (slotCount > 1) {
        if (n.endsWith(QLatin1String("_a")))
            return n.chopped(2);
        if (n.size() > 2 && n.at(n.size() - 2) == QLatin1Char('_'))
            return {};
    }
    return n;
}

QString fingerprintFile(const QString &name)
{
    return kSuperFolder + QLatin1Char('/') + name + QStringLiteral(".tree");
}

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    // At most 4096 bytes are read; a missing file gives an empty array, which never equals a
    // 64-character hex fingerprint.
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// Logs the text, hands it to the caller when asked, and returns false so callers can return it
// directly.
bool failWith(QString *error, const QString &text)
{
    logInfo(text);
    if (error)
        *error = text;
    return false;
}

} // namespace

// One line per entry: path relative to folder, octal mode, size, and modification time as
// seconds.nanoseconds. lstat describes links themselves, and entries it cannot read are left out.
// Sorting makes the hash independent of iteration order.
QByteArray treeFingerprint(const QString &folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st{};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        lines << QStringLiteral("%1 %2 %3 %4.%5")
                     .arg(path.mid(folder.size()))
                     .arg(st.st_mode, 0, 8)
                     .arg(qint64(st.st_size))
                     .arg(qint64(st.st_mtim.tv_sec))
                     .arg(qint64(st.st_mtim.tv_nsec));
    }
    lines.sort();
    return QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex();
}

bool packageHasSuper()
{
    // A package holding both images is treated as one with system.partition.
    return !level1FileExists(QStringLiteral("system.partition")) && level1FileExists(QStringLiteral("super.partition"));
}

bool unpackSuperPartitions(const SuperStatus &status, qint64 *systemBytes, QString *error)
{
    const QString image = level1File(QStringLiteral("super.partition"));
    logInfo(QStringLiteral("Unpack super image ") + image);
    SuperImage super;
    if (!super.open(local(image)))
        return failWith(error, QString::fromStdString(super.status().message()));
    // Clearing the folder drops raw images and fingerprints left by an earlier unpack.
    QDir(kSuperFolder).removeRecursively();
    if (!QDir().mkpath(kSuperFolder))
        return failWith(error, QStringLiteral("cannot create ") + kSuperFolder);

    const std::uint32_t slot = 0;
    const dynpart::Metadata &m = super.metadata(slot);
    for (const dynpart::Partition &p : m.partitions) {
        const QString name = currentSlotName(p.name, super.geometry().slotCount);
        // Partitions without extents, such as empty slot-b ones, and names outside kExtracted are
        // not extracted.
        if (!p.extentCount || !kExtracted.contains(name))
            continue;
        if (status)
            status(name);
        const QString raw = kSuperFolder + QLatin1Char('/') + name + QStringLiteral(".raw");
        logInfo(QStringLiteral("Extract logical partition %1 to %2").arg(QString::fromStdString(p.name), raw));
        if (!super.extractPartition(slot, p.name, local(raw)))
            return failWith(error, QString::fromStdString(super.status().message()));
        const QString folder = kLevel2 + name;
        QDir(folder).removeRecursively();
        ExtractLog::open();
        ExtImageReader reader;
        const int rc = reader.extract(local(raw), local(folder));
        ExtractLog::close();
        // The system size is taken from the raw image before it is removed.
        if (name == QLatin1String("system") && systemBytes)
            *systemBytes = QFileInfo(raw).size();
        QFile::remove(raw);
        // A partial read only warns; a negative result fails the whole unpack.
        if (rc == IMG_PARTIAL)
            logWarning(QStringLiteral("Some entries of %1 were skipped, see ext2explorelog.log").arg(name));
        if (rc < 0)
            return failWith(error, QStringLiteral("No ext4 filesystem could be read from the logical partition %1 (%2), "
                                                  "see ext2explorelog.log")
                                       .arg(name)
                                       .arg(rc));
        std::string why;
        // The fingerprint is taken right after extraction, so any later change of size, mode or
        // time in the tree makes the pack rebuild the partition.
        if (!writeFileAtomically(local(fingerprintFile(name)), treeFingerprint(folder).toStdString(), why, 0666, false))
            return failWith(error, QString::fromStdString(why));
    }
    std::string why;
    if (!writeFileAtomically(local(kSuperFolder + QLatin1Char('/') + kLayoutName), formatSuperLayout(layoutOf(super, slot)),
                             why))
        return failWith(error, QString::fromStdString(why));
    return true;
}

bool packSuperPartitions(const SuperStatus &status, const SuperImageMaker &make, int systemSizeMb, QString *error)
{
    const QString image = level1File(QStringLiteral("super.partition"));
    logInfo(QStringLiteral("Pack super image ") + image);
    SuperImage super;
    if (!super.open(local(image)))
        return failWith(error, QString::fromStdString(super.status().message()));
    const std::uint32_t slot = 0;
    SuperLayout layout = layoutOf(super, slot);
    QStringList made;
    bool ok = true;
    for (SuperPartitionSource &p : layout.partitions) {
        const QString name = currentSlotName(p.name, layout.geometry.slotCount);
        const QString folder = kLevel2 + name;
        // Partitions that were never extracted, or whose folder is gone, keep their old contents.
        if (!p.carryFrom || !QFileInfo::exists(fingerprintFile(name)) || !QFileInfo(folder).isDir())
            continue;
        if (treeFingerprint(folder) == readSmallFile(fingerprintFile(name))) {
            logInfo(QStringLiteral("Logical partition %1 unchanged: carried over").arg(QString::fromStdString(p.name)));
            continue;
        }
        if (status)
            status(name);
        const dynpart::Partition *old = super.metadata(slot).find(p.name);
        // A partition that carried a hash tree footer keeps its file-system
        // size and gets a new tree and footer after it (same salt, block
        // sizes and algorithm, and new forward error correction data when it
        // had some); vbmeta takes the new root digest from there.
        vbmeta::Descriptor verity;
        const bool hasVerity = logicalPartitionHashtree(super, p.name, verity);
        // With a hash tree, imageSize is the file-system part before the tree; otherwise the whole
        // partition size is used.
        const std::uint64_t oldBytes = hasVerity ? verity.imageSize : super.metadata(slot).partitionSize(*old);
        // Rounded up to whole MiB: 1,572,864 bytes gives (1572864 + 1048575) >> 20 = 2.
        const qint64 oldMb = qint64((oldBytes + (1u << 20) - 1) >> 20);
        // Only system takes the caller's size, and only when it is positive.
        const int sizeMb = name == QLatin1String("system") && systemSizeMb > 0 ? systemSizeMb : int(oldMb);
        const QString imageName = QStringLiteral("super_%1.img").arg(name);
        // The image is listed before it is made, so it is removed even when making it fails.
        made << level1File(imageName);
        if (!make(name, sizeMb, imageName, folder + QLatin1Char('/'))) {
            ok = failWith(error, QStringLiteral("cannot make the logical partition %1").arg(name));
            break;
        }
        QString why;
        if (hasVerity && !appendHashTreeFooter(level1File(imageName), verity, &why)) {
            ok = failWith(error, QStringLiteral("cannot add the hash tree of %1: %2").arg(name, why));
            break;
        }
        // Clearing carryFrom makes writeSuperImage take the new image instead of the old extents.
        p.imagePath = local(level1File(imageName));
        p.carryFrom = nullptr;
    }
    if (ok) {
        ImageStatus written;
        // The new super replaces the old only when whole; the old one stays
        // open for the partitions carried over.
        if (!writeSuperImage(layout, local(image), written))
            ok = failWith(error, QString::fromStdString(written.message()));
    }
    // The built images are removed whether or not the super was written.
    for (const QString &file : made)
        QFile::remove(file);
    return ok;
}
