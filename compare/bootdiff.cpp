// Boot, recovery and vendor_boot images compared through the boot image
// unpacker: its header fields, each payload by digest, the device tree
// property by property and every ramdisk entry by entry.

#include "compare/difflayers.h"

#include "imageformats/bootimg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Reads every entry of a (compressed) cpio archive.
bool readRamdisk(const QString &path, QMap<QString, ArchiveMember> &entries, QString &why)
{
    // zip is false, so the file is read as a cpio archive through whatever compression libarchive
    // detects. The empty keep function means no member's data is held, only its digest and size.
    // On failure the reader's reason is wrapped.
    if (readArchiveMembers(path, false, {}, entries, why))
        return true;
    why = QStringLiteral("a damaged ramdisk archive (%1)").arg(why);
    return false;
}

// Each entry of a is either reported removed or checked against b, and entries only in b are
// reported added afterwards. Content, mode, owner and link are separate changes. Example: an entry
// "init" of ramdisk.img whose mode differs yields the item "ramdisk.img init mode", with both mode
// strings.
void compareRamdisks(const QString &area, const QString &label, const QMap<QString, ArchiveMember> &a,
                     const QMap<QString, ArchiveMember> &b, DiffCollector &out)
{
    const QString lead = label + QStringLiteral(" ");
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QString item = lead + it.key();
        if (!b.contains(it.key())) {
            out.add(area, PackageChange::Removed, item);
            continue;
        }
        // operator[] on a const QMap returns the value and inserts nothing; the key is known to be
        // present here.
        const ArchiveMember &x = it.value(), &y = b[it.key()];
        if (x.digest != y.digest || x.size != y.size)
            out.add(area, PackageChange::Changed, item + QStringLiteral(" content"),
                    QStringLiteral("%1 bytes").arg(x.size), QStringLiteral("%1 bytes").arg(y.size));
        if (x.mode != y.mode)
            out.add(area, PackageChange::Changed, item + QStringLiteral(" mode"), x.mode, y.mode);
        if (x.owner != y.owner)
            out.add(area, PackageChange::Changed, item + QStringLiteral(" owner"), x.owner, y.owner);
        if (x.link != y.link)
            out.add(area, PackageChange::Changed, item + QStringLiteral(" link"), x.link, y.link);
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            out.add(area, PackageChange::Added, lead + it.key());
}

bool isRamdiskName(const QString &name)
{
    return name == QLatin1String("ramdisk.img") || name == QLatin1String("vendor_ramdisk");
}

bool isDeviceTreeName(const QString &name)
{
    return name == QLatin1String("kernel.dtb") || name == QLatin1String("dtb");
}

// Returns an empty string on success, else a reason. QuietStdio lives only in the inner block, so
// only the unpacker's own printing is silenced. A negative result from unpackbootimg counts as
// failure.
QString unpackInto(const QString &image, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create %1").arg(folder);
    int result;
    {
        QuietStdio quiet;
        result = unpackbootimg(QFile::encodeName(image).constData(), QFile::encodeName(folder).constData());
    }
    if (result < 0)
        return QStringLiteral("%1 is not a sound boot image").arg(QFileInfo(image).fileName());
    return QString();
}

} // namespace

// Both images are unpacked into work/boot-old and work/boot-new, and the resulting files are
// paired by name. Header fields are compared as trimmed text, and identical payloads are skipped.
// Ramdisks are compared entry by entry and device trees through diffDeviceTrees; anything else is
// reported by size. The first error ends the whole layer.
LayerError diffBootImages(const QString &area, const QString &oldImage, const QString &newImage, const QString &work,
                          DiffCollector &out)
{
    const QString a = work + QStringLiteral("/boot-old"), b = work + QStringLiteral("/boot-new");
    QString why = unpackInto(oldImage, a);
    // The new image is unpacked only when the old one succeeded, so a failure reports the first
    // reason alone.
    if (why.isEmpty())
        why = unpackInto(newImage, b);
    if (!why.isEmpty())
        return area + QStringLiteral(": ") + why;

    // Header fields are "<image name>-<field>" text files; the image names
    // are the same (the entry's name), so the field files pair up.
    const QString base = QFileInfo(oldImage).fileName() + QLatin1Char('-');
    // QDir::Hidden keeps dot-named files in the listing. The union keeps the old side's sorted
    // order, with names found only in the new side appended.
    const QStringList oldFiles = QDir(a).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QStringList newFiles = QDir(b).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList names = oldFiles;
    for (const QString &n : newFiles)
        if (!names.contains(n))
            names.append(n);
    for (const QString &name : names) {
        const bool inOld = oldFiles.contains(name), inNew = newFiles.contains(name);
        // The prefix comes from the old image's file name. Example: an image named boot.img gives
        // the field file "boot.img-pagesize" the label "header pagesize".
        const bool field = name.startsWith(base);
        const QString label = field ? QStringLiteral("header ") + name.mid(base.size()) : name;
        if (!inOld || !inNew) {
            out.add(area, inOld ? PackageChange::Removed : PackageChange::Added, label);
            continue;
        }
        const QString pa = a + QLatin1Char('/') + name, pb = b + QLatin1Char('/') + name;
        if (field) {
            // Each field file is read up to 64 KiB and trimmed, so a trailing newline alone does
            // not count as a change.
            const QByteArray x = readFileHead(pa, 1 << 16).trimmed(), y = readFileHead(pb, 1 << 16).trimmed();
            if (x != y)
                out.add(area, PackageChange::Changed, label, QString::fromLatin1(x), QString::fromLatin1(y));
            continue;
        }
        // Byte-identical payloads are skipped before any heavier parsing.
        if (sameFileContent(pa, pb))
            continue;
        if (isRamdiskName(name)) {
            QMap<QString, ArchiveMember> ra, rb;
            QString error;
            // Both reads share one error string. Either failure aborts the comparison of the whole
            // image, not just this file.
            if (!readRamdisk(pa, ra, error) || !readRamdisk(pb, rb, error))
                return area + QStringLiteral(": ") + name + QStringLiteral(": ") + error;
            compareRamdisks(area, name, ra, rb, out);
            continue;
        }
        const QByteArray headA = readFileHead(pa, 8), headB = readFileHead(pb, 8);
        // A payload is parsed as a device tree only when its name and the first bytes of both
        // sides agree. Otherwise it falls through to the size report.
        if (isDeviceTreeName(name) && looksLikeDeviceTree(headA) && looksLikeDeviceTree(headB)) {
            // 64 << 20 is 67,108,864 bytes. Checking first means the readFileHead calls below read
            // each whole file.
            if (QFileInfo(pa).size() > (64 << 20) || QFileInfo(pb).size() > (64 << 20))
                return area + QStringLiteral(": a device tree larger than 64 MiB");
            const LayerError e =
                diffDeviceTrees(area, readFileHead(pa, 64 << 20), readFileHead(pb, 64 << 20), name + QLatin1Char(':'), out);
            if (!e.isEmpty())
                return e;
            continue;
        }
        // Only the sizes are shown, so the two may be equal even though the bytes differ.
        out.add(area, PackageChange::Changed, name, QStringLiteral("%1 bytes").arg(QFileInfo(pa).size()),
                QStringLiteral("%1 bytes").arg(QFileInfo(pb).size()));
    }
    return LayerError();
}
