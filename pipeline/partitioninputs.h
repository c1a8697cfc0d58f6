#pragma once
// What each first-level partition image of the work tree was made from, so a
// pack carries over byte for byte every image whose inputs nobody changed.
//
// The unpack, once the tree is complete, writes ./tmp/partition-inputs.txt:
// one line per partition image it took to the second level, with a digest of
// that image's inputs and a stamp of the first-level image itself. The inputs
// are the partition's folder (every entry's relative name, type, mode, owner,
// size, modification and change times, inode and link target: an edit through
// any program changes at least the change time), and for some images a value
// the pack builds them with (the size of system, data and media, the media
// volume label, the device tree the boot images of header version 0 to 2
// carry). The pack asks
// partitionUnchanged() before each image and notes every image it rebuilt
// with notePartitionBuilt(), so the record always says what the image in
// ./tmp/level1 was made from. Anything in doubt (no record, an unreadable
// folder, an image replaced since) counts as changed.
//
// The device-tree description (the .dtd files of ./tmp/level1) is recorded
// the same way, by content: the DTB in the package was made from the
// description the package carried, and a pack generates the DTB again when
// the description changed since (deviceTreeDescriptionChanged).

#include <QString>
#include <QStringList>

// The partition images the record knows: "system", "data", "media", "logo",
// "boot", "recovery", "vendor_boot".
QStringList recordedPartitionNames();

// The first-level file name of a partition image ("system" gives
// "system.PARTITION"), as the pack's log names it.
QString partitionImageName(const QString &name);

// A value a partition image is built with besides its folder.
struct PartitionBuild
{
    int sizeMb = 0; // system, data, media: the size the image is made in
    QString label;  // media: the volume label
};

// The record, ./tmp/partition-inputs.txt.
QString partitionInputsPath();

// Writes the record of an unpack: every partition whose folder exists, built
// as the unpack found it (systemSizeMb as measured; data and media in their
// default sizes, defaultPartitionSizeMb; the media label from build.prop),
// and the device-tree description. False (logged) when it cannot be written;
// a pack then rebuilds everything, as before.
bool recordUnpackedInputs(int systemSizeMb);

// Whether the first-level image of the partition still is what the record
// says it was made from, and its inputs, built with build, are unchanged.
bool partitionUnchanged(const QString &name, const PartitionBuild &build = {});

// After the pack rebuilt the image from its current inputs.
void notePartitionBuilt(const QString &name, const PartitionBuild &build = {});

// Whether a .dtd file of ./tmp/level1 (tarvo.dtd left out) was added,
// removed or changed since the DTB was last made from the description. False
// without a record (an older work tree: nothing to compare with).
bool deviceTreeDescriptionChanged();

// After the DTB was generated from the current description.
void noteDeviceTreeGenerated();
