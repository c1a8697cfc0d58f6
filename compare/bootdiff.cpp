// Boot, recovery and vendor_boot images compared through the boot image
// unpacker: its header fields, each payload by digest, the device tree
// property by property and every ramdisk entry by entry.

#include "compare/difflayers.h"

#include "imageformats/bootimg.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

namespace {

struct RamdiskEntry
{
    QString mode;  // type and permission bits, octal
    QString owner; // "uid:gid"
    QString link;  // a link's target
    qint64 size = 0;
    QByteArray digest;
};

// Reads every entry of a (compressed) cpio archive. Empty on a damaged one.
bool readRamdisk(const QString &path, QMap<QString, RamdiskEntry> &entries, QString &why)
{
    archive *a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_cpio(a);
    const QByteArray name = QFile::encodeName(path);
    bool ok = archive_read_open_filename(a, name.constData(), 1 << 16) == ARCHIVE_OK;
    archive_entry *entry = nullptr;
    qint64 total = 0;
    while (ok) {
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN || entries.size() > 200000) {
            ok = false;
            break;
        }
        RamdiskEntry e;
        e.mode = QString::number(archive_entry_mode(entry), 8);
        e.owner = QStringLiteral("%1:%2").arg(archive_entry_uid(entry)).arg(archive_entry_gid(entry));
        if (const char *target = archive_entry_symlink(entry))
            e.link = QString::fromUtf8(target);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const void *buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int d;
        while ((d = archive_read_data_block(a, &buffer, &size, &offset)) == ARCHIVE_OK) {
            hash.addData(QByteArrayView(static_cast<const char *>(buffer), qsizetype(size)));
            e.size += qint64(size);
            total += qint64(size);
        }
        if (d != ARCHIVE_EOF || total > (qint64(4) << 30)) {
            ok = false;
            break;
        }
        e.digest = hash.result();
        const char *p = archive_entry_pathname(entry);
        QString key = QString::fromUtf8(p ? p : "");
        while (key.startsWith(QLatin1String("./")))
            key.remove(0, 2);
        entries.insert(key, e);
    }
    if (!ok)
        why = QStringLiteral("a damaged ramdisk archive (%1)")
                  .arg(QString::fromUtf8(archive_error_string(a) ? archive_error_string(a) : "unreadable"));
    archive_read_free(a);
    return ok;
}

void compareRamdisks(const QString &area, const QString &label, const QMap<QString, RamdiskEntry> &a,
                     const QMap<QString, RamdiskEntry> &b, DiffCollector &out)
{
    const QString lead = label + QStringLiteral(" ");
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QString item = lead + it.key();
        if (!b.contains(it.key())) {
            out.add(area, PackageChange::Removed, item);
            continue;
        }
        const RamdiskEntry &x = it.value(), &y = b[it.key()];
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

LayerError diffBootImages(const QString &area, const QString &oldImage, const QString &newImage, const QString &work,
                          DiffCollector &out)
{
    const QString a = work + QStringLiteral("/boot-old"), b = work + QStringLiteral("/boot-new");
    QString why = unpackInto(oldImage, a);
    if (why.isEmpty())
        why = unpackInto(newImage, b);
    if (!why.isEmpty())
        return area + QStringLiteral(": ") + why;

    // Header fields are "<image name>-<field>" text files; the image names
    // are the same (the entry's name), so the field files pair up.
    const QString base = QFileInfo(oldImage).fileName() + QLatin1Char('-');
    const QStringList oldFiles = QDir(a).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QStringList newFiles = QDir(b).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList names = oldFiles;
    for (const QString &n : newFiles)
        if (!names.contains(n))
            names.append(n);
    for (const QString &name : names) {
        const bool inOld = oldFiles.contains(name), inNew = newFiles.contains(name);
        const bool field = name.startsWith(base);
        const QString label = field ? QStringLiteral("header ") + name.mid(base.size()) : name;
        if (!inOld || !inNew) {
            out.add(area, inOld ? PackageChange::Removed : PackageChange::Added, label);
            continue;
        }
        const QString pa = a + QLatin1Char('/') + name, pb = b + QLatin1Char('/') + name;
        if (field) {
            const QByteArray x = readFileHead(pa, 1 << 16).trimmed(), y = readFileHead(pb, 1 << 16).trimmed();
            if (x != y)
                out.add(area, PackageChange::Changed, label, QString::fromLatin1(x), QString::fromLatin1(y));
            continue;
        }
        if (sameFileContent(pa, pb))
            continue;
        if (isRamdiskName(name)) {
            QMap<QString, RamdiskEntry> ra, rb;
            QString error;
            if (!readRamdisk(pa, ra, error) || !readRamdisk(pb, rb, error))
                return area + QStringLiteral(": ") + name + QStringLiteral(": ") + error;
            compareRamdisks(area, name, ra, rb, out);
            continue;
        }
        const QByteArray headA = readFileHead(pa, 8), headB = readFileHead(pb, 8);
        if (isDeviceTreeName(name) && looksLikeDeviceTree(headA) && looksLikeDeviceTree(headB)) {
            if (QFileInfo(pa).size() > (64 << 20) || QFileInfo(pb).size() > (64 << 20))
                return area + QStringLiteral(": a device tree larger than 64 MiB");
            const LayerError e =
                diffDeviceTrees(area, readFileHead(pa, 64 << 20), readFileHead(pb, 64 << 20), name + QLatin1Char(':'), out);
            if (!e.isEmpty())
                return e;
            continue;
        }
        out.add(area, PackageChange::Changed, name, QStringLiteral("%1 bytes").arg(QFileInfo(pa).size()),
                QStringLiteral("%1 bytes").arg(QFileInfo(pb).size()));
    }
    return LayerError();
}
