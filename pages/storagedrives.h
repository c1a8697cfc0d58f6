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

// The mounted volumes of this machine: a volume is removable when the block
// device behind it (the disk of a partition) says so in
// /sys/block/<disk>/removable.
QList<StorageDrive> systemStorageDrives();

// The lister the storage-size slot asks; tests put in their own. An empty
// function brings back systemStorageDrives.
StorageDriveLister storageDriveLister();
void setStorageDriveLister(StorageDriveLister lister);
