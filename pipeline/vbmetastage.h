#pragma once
// The verified-boot stage of the pack: after the partitions were rebuilt
// and before the package is written, vbmeta (and a chained vbmeta such as
// vbmeta_system) is brought in line with the first-level images.
//
// Every hash and hash tree descriptor is checked against its partition. A
// hash descriptor whose partition changed gets the new image size and
// digest (its salt and algorithm kept), and the vbmeta holding it is signed
// again with the key assigned to it; every other descriptor, the rollback
// index and its location, the flags, the release string and the key
// metadata stay byte for byte. A chained vbmeta must be signed with the key
// its parent chains to. With verification disabled the top vbmeta gets the
// flags that tell an unlocked bootloader to skip the checks, signed with its
// key when one is assigned, else without a signature.
//
// Without a key where one is needed the stage fails and names the
// partitions and both ways out; nothing is ever signed with a key the user
// did not assign. A logical partition remade inside super gets its new hash
// tree and footer from the super stage (appendHashTreeFooter); its
// descriptor takes the new root digest (and the place of its new forward
// error correction data, when it carried some) from that footer.

#include <QMap>
#include <QString>
#include <QStringList>

struct VbmetaPackKeys
{
    QMap<QString, QString> keyFiles; // "vbmeta" -> PEM file, "vbmeta_system" -> ...
    bool disableVerification = false;
};

// Brings ./tmp/level1's vbmeta in line (see above). True when there is no
// vbmeta or it matches afterwards; notes receives a line per change. False
// with error set otherwise: then no vbmeta file was changed.
bool packVbmeta(const VbmetaPackKeys &keys, QStringList *notes, QString *error);

// A boot, recovery or vendor_boot image built again gets back the
// verified-boot footer that previous (the image it replaces) carried: the
// same partition size, each hash descriptor of the footer's vbmeta with the
// new image size and its digest over rebuilt (salt and algorithm kept),
// everything else of that vbmeta byte for byte. A signed one is signed again
// with the key assigned to the vbmeta it belongs to (the partition's own
// slot when vbmeta chains to it, else the vbmeta that holds its hash
// descriptor), which must be the key it was signed with; without one it
// stops, or with verification disabled is written without a signature.
// rebuilt is rewritten in place; nothing is done when previous carried no
// footer. False with error set (rebuilt then as it was).
bool restoreFooter(const QString &name, const QString &previous, const QString &rebuilt, const VbmetaPackKeys &keys,
                   QStringList *notes, QString *error);

namespace vbmeta { struct Descriptor; }

// Adds a hash tree and a footer to a partition image (plain or sparse; the
// result is plain): the tree after the data (rounded up to whole data
// blocks), the forward error correction data after the tree when the
// descriptor has FEC roots, a vbmeta holding the hash tree descriptor, the
// footer. The descriptor brings the partition name, algorithm, block sizes,
// salt and FEC roots and receives the image size, tree place and size, root
// digest and FEC place and size.
bool appendHashTreeFooter(const QString &image, vbmeta::Descriptor &descriptor, QString *error);
