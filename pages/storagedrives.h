#pragma once
// Mounted storage as the storage-size dialog needs it: a name to choose, and
// whether the drive is removable, and its total size.

#include <QList>
#include <QString>

#include <functional>

struct StorageDrive
{
    QString name;        // the mount point
    bool removable = false;
    qint64 bytesTotal = 0;
};

using StorageDriveLister = std::function<QList<StorageDrive>()>;

// A mounted volume as the system reports it.
struct MountedVolume
{
    QString rootPath;
    QByteArray device; // such as /dev/sdb1
    qint64 bytesTotal = 0;
    bool usable = true; // valid and ready
};

// The drives of the volumes given, the unusable ones left out: a volume is
// removable when the block device behind it (the disk of a partition) says
// so in <sysRoot>/block/<disk>/removable.
QList<StorageDrive> storageDrivesOf(const QList<MountedVolume> &volumes, const QString &sysRoot = QStringLiteral("/sys"));

// storageDrivesOf the mounted volumes of this machine.
QList<StorageDrive> systemStorageDrives();

// The lister the storage-size slot asks; tests put in their own. An empty
// function brings back systemStorageDrives.
StorageDriveLister storageDriveLister();
void setStorageDriveLister(StorageDriveLister lister);
