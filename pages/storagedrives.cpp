#include "storagedrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

StorageDriveLister &currentLister()
{
    static StorageDriveLister lister;
    return lister;
}

// The disk a block device belongs to: the device itself, or for a partition
// the folder above it in sysfs (/sys/class/block/sdb1 -> .../block/sdb/sdb1).
QString diskOf(const QString &deviceName, const QString &sysRoot)
{
    const QString sys = QFileInfo(sysRoot + QStringLiteral("/class/block/") + deviceName).canonicalFilePath();
    if (sys.isEmpty())
        return deviceName;
    if (QFileInfo::exists(sys + QStringLiteral("/partition")))
        return QFileInfo(QFileInfo(sys).absolutePath()).fileName();
    return QFileInfo(sys).fileName();
}

bool isRemovableDevice(const QByteArray &device, const QString &sysRoot)
{
    if (!device.startsWith("/dev/"))
        return false;
    // A link such as /dev/disk/by-label/X names its node; a device whose node
    // cannot be seen here is taken by its own name.
    const QString path = QString::fromLocal8Bit(device);
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString name = (canonical.isEmpty() ? path : canonical).section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    QFile flag(sysRoot + QStringLiteral("/block/") + diskOf(name, sysRoot) + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.read(4).trimmed() == "1";
}

} // namespace

QList<StorageDrive> storageDrivesOf(const QList<MountedVolume> &volumes, const QString &sysRoot)
{
    QList<StorageDrive> drives;
    for (const MountedVolume &volume : volumes)
        if (volume.usable)
            drives.append({volume.rootPath, isRemovableDevice(volume.device, sysRoot), volume.bytesTotal});
    return drives;
}

QList<StorageDrive> systemStorageDrives()
{
    QList<MountedVolume> volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        volumes.append({volume.rootPath(), volume.device(), volume.bytesTotal(), volume.isValid() && volume.isReady()});
    return storageDrivesOf(volumes);
}

StorageDriveLister storageDriveLister()
{
    return currentLister() ? currentLister() : StorageDriveLister(systemStorageDrives);
}

void setStorageDriveLister(StorageDriveLister lister) { currentLister() = std::move(lister); }
