#pragma once
// Which certificate signs a system apk now, and whether the pack would
// re-sign it with another one. A device refuses at boot a framework or
// settings apk signed with a key other than the one that signed the rest of
// its system, so a key change is said before a pack, never found out later.
//
// Fingerprints are SHA-256 over the certificate's DER bytes, as upper-case
// hexadecimal pairs joined by ":".

#include <QList>
#include <QString>

// The fingerprint of a PEM (or DER) certificate file; empty when it cannot be
// read.
QString certificateFingerprint(const QString &certificatePath);

// The fingerprint of the certificate that signs the apk (the signer of its
// META-INF/*.RSA, *.DSA or *.EC block); empty when the apk cannot be read or
// carries no such signature.
QString apkSignerFingerprint(const QString &apkPath);

struct KeyChange
{
    QString apk;            // file name, e.g. framework-res.apk
    QString keyType;        // platform, shared, media, testkey
    QString current;        // fingerprint of the certificate that signs it now
    QString next;           // fingerprint of the certificate the pack signs it with
    QString nextCertificate; // that certificate's path
};

// For each system apk the pack re-signs (in the unpacked system below
// level2Root(), whose build.prop chooses the key map): the apks whose present
// signer differs from the pair the rebuild would sign them with (the assigned
// pair, else the installation's default pair, made here when missing). An apk
// without a signature, or one the key map does not know, is not listed; nor,
// with keepUnchanged, one the pack leaves as unpacked (apkKeptAsUnpacked).
QList<KeyChange> findKeyChanges(bool keepUnchanged = true);

// The rebuild's key-change text for the run log and the command line: one line
// per apk, "APK (KEYTYPE): signed now by CURRENT, the pack signs with NEXT".
QString keyChangeText(const QList<KeyChange> &changes);

// The fingerprint of the certificate that signs, in the unpacked system, the
// first of the re-signed apks of that key type; empty when none is signed.
QString systemFingerprintFor(const QString &keyType);

// The fingerprint of the first certificate in a certificate archive (the
// system's etc/security/otacerts.zip); empty when there is none.
QString archiveCertificateFingerprint(const QString &zipPath);

// Checks a pair chosen to sign apks before it is put in place: privateKeyPath
// must be an unencrypted PKCS#8 private key in DER form (the .pk8 the signer
// reads) of a type the signer accepts (RSA or EC), certificatePath an X.509
// certificate (PEM or DER), and the certificate's public key the private
// key's own. Empty when the pair can sign; else the reason, naming the file.
QString checkSigningPair(const QString &certificatePath, const QString &privateKeyPath);
