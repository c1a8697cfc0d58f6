#pragma once
// Lookups in the work tree (./tmp) that both pipelines and the command-line
// companion share.
//
// The package library writes first-level files under the names the image list
// gives them, and the list spells some of them in capitals
// ("system.PARTITION") where the program spells them in lower case
// ("system.partition"); on a case-sensitive file system both must reach the
// same file.

#include <QString>

#include <optional>

// The system's boot animation, and where the unpack extracts it for the
// animation page to play: beside the system tree, not inside it, so the
// extracted frames never reach the packed system partition.
inline constexpr const char *kBootAnimationZip = "./tmp/level2/system/media/bootanimation.zip";
inline constexpr const char *kBootAnimationFolder = "./tmp/level2/bootanimation";

// While an unpack makes a new work tree, the previous one waits beside it
// under this name: an unpack that fails or is refused puts it back, one that
// succeeds removes it. The new tree carries kUnpackingMarker until it is
// complete, so a tree left half-made by an interrupted unpack is recognised
// and the previous one put back before anything else.
inline constexpr const char *kPreviousWorkTree = "./tmp-previous";
inline constexpr const char *kUnpackingMarker = "./tmp/.unpacking";

// Moves ./tmp aside to kPreviousWorkTree (a rename: nothing is copied or
// deleted) and creates an empty ./tmp carrying kUnpackingMarker. False, with
// the reason in error and ./tmp as it was, when that is not possible.
bool setAsideWorkTree(QString *error);

// The unpack failed: removes the new ./tmp and renames the previous tree back
// (when there was one). False (logged) when the previous tree could not be
// put back; it then stays under kPreviousWorkTree.
bool restorePreviousWorkTree();

// The unpack succeeded: the new tree is complete (its marker goes) and the
// previous one is removed.
void dropPreviousWorkTree();

// The file called name in folder, matched without regard to case: the exact
// name when it is a file, else the first file whose name equals it ignoring
// case (in name order), else folder + "/" + name as spelled (for a file that
// is to be created).
QString findFileIgnoringCase(const QString &folder, const QString &name);

// The image NAME.PARTITION in folder, found as findFileIgnoringCase finds
// it; empty when folder has none.
QString partitionImageIn(const QString &folder, const QString &name);

// findFileIgnoringCase in ./tmp/level1, and whether such a file exists.
QString level1File(const QString &name);
bool level1FileExists(const QString &name);

// Replaces destination by a copy of source: the copy is written beside
// destination and renamed over it only when complete, so a failure leaves the
// old destination as it was. Fills error on failure.
bool replaceFileWithCopy(const QString &source, const QString &destination, QString *error = nullptr);

// The size of the filesystem an ext image holds: for an Android sparse image
// the block count times the block size its header declares, for a raw image
// its length. -1 when the file cannot be read.
qint64 declaredImageSize(const QString &path);

// The size in whole MiB to build the media or data partition (name "media" or
// "data") in when the user gave none: its size in the partition table of
// ./tmp/level1/bootloader.PARTITION, else (for the last partition, which has
// none, or without a table) the size of the image the package carried
// (name + ".PARTITION"). Nothing when neither is known.
std::optional<int> defaultPartitionSizeMb(const QString &name);
