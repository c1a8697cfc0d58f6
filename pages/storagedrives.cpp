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
QString diskOf(const QString &deviceName)
{
    const QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + deviceName).canonicalFilePath();
    if (sys.isEmpty())
        return deviceName;
    if (QFileInfo::exists(sys + QStringLiteral("/partition")))
        return QFileInfo(QFileInfo(sys).absolutePath()).fileName();
    return QFileInfo(sys).fileName();
}

bool isRemovableDevice(const QByteArray &device)
{
    if (!device.startsWith("/dev/"))
        return false;
    const QString name = QFileInfo(QString::fromLocal8Bit(device)).canonicalFilePath().section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    QFile flag(QStringLiteral("/sys/block/") + diskOf(name) + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.read(4).trimmed() == "1";
}

} // namespace

QList<StorageDrive> systemStorageDrives()
{
    QList<StorageDrive> drives;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        drives.append({volume.rootPath(), isRemovableDevice(volume.device()), volume.bytesTotal()});
    }
    return drives;
}

StorageDriveLister storageDriveLister()
{
    return currentLister() ? currentLister() : StorageDriveLister(systemStorageDrives);
}

void setStorageDriveLister(StorageDriveLister lister) { currentLister() = std::move(lister); }
