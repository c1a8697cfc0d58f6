#pragma once
// The super (dynamic partitions) stages of the pipelines.
//
// A package of a current device holds super.PARTITION instead of
// system.PARTITION. The unpack reads the logical partitions of the current
// slot (slot 0: the unsuffixed names and those ending in "_a") straight out
// of super, plain or sparse, and extracts each ext file system where the
// pages look for it: system to ./tmp/level2/system, vendor, product, odm
// and system_ext beside it. It keeps in ./tmp/level2/super/ the layout
// ("super.layout", see imageformats/superimage.h) and a fingerprint of each
// extracted tree ("NAME.tree": every entry's path, type, size, time and
// mode).
//
// The pack makes again only the logical partitions whose tree no longer
// matches its fingerprint (ext4, through the image maker, at the partition's
// size unless the caller gives another for system), carries every other
// partition over byte for byte, and lays super out again with the same
// geometry, groups, order, attributes and alignment, sparse when it came
// sparse. A partition that no longer fits its group or the device is
// refused with its name, its size and the room left; super.PARTITION is then
// left as it was.

#include <QByteArray>
#include <QString>

#include <functional>

// Every entry below folder (path, type, size, modification time, mode),
// hashed: a tree nobody touched keeps its fingerprint.
QByteArray treeFingerprint(const QString &folder);

// Whether the package in the work tree keeps its system in super.
bool packageHasSuper();

// Status texts for the window, one per step.
using SuperStatus = std::function<void(const QString &)>;

// The unpack of super; systemBytes receives the size of the system
// partition. False with error set on failure.
bool unpackSuperPartitions(const SuperStatus &status, qint64 *systemBytes, QString *error);

// Makes an ext4 image of folder for mountPoint of sizeMb MiB at
// ./tmp/level1/imageName (the pack's image maker); false on failure.
using SuperImageMaker =
    std::function<bool(const QString &mountPoint, int sizeMb, const QString &imageName, const QString &folder)>;

// The pack of super. systemSizeMb: the size for a remade system partition
// (0: its size in the package).
bool packSuperPartitions(const SuperStatus &status, const SuperImageMaker &make, int systemSizeMb, QString *error);
