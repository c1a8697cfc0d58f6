#pragma once
// Checks the verified-boot metadata of a whole upgrade package: vbmeta's
// own signature, every hash and hash tree descriptor against the partition
// image it names (an entry NAME.PARTITION of the package, else the logical
// partition NAME or NAME_a inside super.PARTITION), the footers those images
// carry, and each chained vbmeta (vbmeta_system) with the key vbmeta chains
// to. Each check gives one line; a mismatch names the partition and what
// differs.

#include <QString>
#include <QStringList>

#include <string>

// A hash or hash tree descriptor that no longer matches its partition.
struct StaleDescriptor
{
    QString vbmeta;    // the vbmeta that holds it: "vbmeta", "vbmeta_system"
    int index = 0;     // its place among that vbmeta's descriptors
    QString partition; // the partition it describes
    bool hashtree = false;
};

struct VbmetaCheckResult
{
    bool opened = false;      // the package could be read and holds a vbmeta
    QStringList passed;       // "boot: hash ok", ...
    QStringList mismatches;   // "system: hash tree root mismatch: ...", ...
    QList<StaleDescriptor> stale; // the mismatches that are a changed partition
    QString error;            // why the package could not be checked
    bool ok() const { return opened && mismatches.isEmpty(); }
    // The mismatches that are not a changed partition (its descriptor, or
    // the footer it carries): a missing partition, a damaged vbmeta, ...
    QStringList otherMismatches() const;
};

// A super.PARTITION entry is read in place inside the package, a sparse one
// through its chunk map; the logical partitions through their extents.
VbmetaCheckResult checkPackageVbmeta(const QString &package);

// The same for a folder of first-level images (NAME.PARTITION files, found
// without regard to case).
VbmetaCheckResult checkFolderVbmeta(const QString &folder);

namespace vbmeta { struct Descriptor; }
class SuperImage;

// The hash tree descriptor that the footer of a partition carries, when the
// footer is sound and the descriptor matches the partition as it is: the
// partition NAME.PARTITION of folder, else the logical partition NAME or
// NAME_a of folder's super.PARTITION. False otherwise.
bool footerHashtreeDescriptor(const QString &folder, const QString &partition, vbmeta::Descriptor &descriptor);

// The hash tree descriptor in the footer of a logical partition of an open
// super image (slot 0), without checking it against the data. False when the
// partition carries no such footer.
bool logicalPartitionHashtree(SuperImage &super, const std::string &partition, vbmeta::Descriptor &descriptor);
