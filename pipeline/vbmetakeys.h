#pragma once
// The verified-boot keys of a work tree, as the window assigns them: one
// slot for vbmeta and one for each vbmeta it chains to (vbmeta_system), the
// algorithm each is signed with, and the check of a PEM private key the user
// offers for a slot. The pack (pipeline/vbmetastage.h) signs with the keys
// assigned; nothing here signs or copies a key, and no key's content is
// logged.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct VbmetaKeySlot
{
    QString name;          // "vbmeta", "vbmeta_system"
    QString parent;        // the vbmeta that chains to it; empty for vbmeta itself
    quint32 algorithm = 0; // of its header (vbmeta::Algorithm)
    QString algorithmName; // "SHA256_RSA4096", "NONE"; empty when its image could not be read
    quint32 keyBits = 0;   // the RSA size its algorithm needs; 0 for NONE or an unread image
    QByteArray signedWith; // the public key its image carries now (the vbmeta key format)
    QByteArray chainedKey; // a chained slot: the public key the parent's chain descriptor names
    QString problem;       // why its image could not be read (untranslated); empty when it was
};

struct VbmetaKeySlots
{
    bool hasVbmeta = false; // the folder holds vbmeta.PARTITION
    QString error;          // why vbmeta itself could not be read (untranslated)
    QList<VbmetaKeySlot> keySlots;
};

// The slots of the first-level images in folder (NAME.PARTITION, found
// without regard to case): vbmeta, then each chain descriptor's partition
// in vbmeta's order. A chained image that cannot be read still gives its
// slot, with the problem set and the size taken from the chain's key.
VbmetaKeySlots readVbmetaKeySlots(const QString &folder);

// Why a key cannot be assigned to a slot.
enum class VbmetaKeyProblem {
    None,
    Unreadable,    // the file cannot be read (detail: the reason), or is larger than a key file
    Encrypted,     // a PEM private key protected by a passphrase
    NotPrivateKey, // no PEM private key in it (a certificate, a public key, anything else)
    NotRsa,        // a private key of another type (keyType: "EC", "ED25519", ...)
    WrongSize,     // an RSA key of bits, not the size the slot's algorithm needs
    BadExponent,   // an RSA key whose public exponent is not 65537, which vbmeta signing needs
    NotChained,    // a chained slot: not the key the parent's chain descriptor names
};

struct VbmetaKeyCheck
{
    VbmetaKeyProblem problem = VbmetaKeyProblem::None;
    quint32 bits = 0;     // the RSA key's size, once it was read
    QString keyType;      // NotRsa: the key's type
    QString detail;       // Unreadable: why
    QByteArray publicKey; // the key's public half in the vbmeta key format (when read)
    bool ok() const { return problem == VbmetaKeyProblem::None; }
};

// Reads pemPath as an unencrypted PEM RSA private key (PKCS#1 or PKCS#8;
// never asks for a passphrase) and checks it against slot: the size its
// algorithm needs (2048, 4096 or 8192 bits for a slot signed with NONE or
// one whose image could not be read) and, for a chained slot, the public
// key its parent names.
VbmetaKeyCheck checkVbmetaKey(const QString &pemPath, const VbmetaKeySlot &slot);

// After a pack stopped in its verified-boot step: the vbmeta slots that
// cover a changed partition and were given no key in keys, and those
// partitions, by the same check the pack makes (checkFolderVbmeta). Empty
// when the stop had another cause (a damaged vbmeta, a partition missing).
struct VbmetaKeysNeeded
{
    QStringList slotNames;
    QStringList partitions;
    bool empty() const { return slotNames.isEmpty(); }
};
VbmetaKeysNeeded vbmetaKeysNeeded(const QString &folder, const QMap<QString, QString> &keys);
