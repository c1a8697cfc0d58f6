#pragma once
// The user's own keys: the signing pairs copied into the installation's key
// folder ./security/, and the OTA certificates installed into the unpacked
// image (the recovery's key list, the system's certificate archive, and the
// build tags that say the image is signed with release keys).

#include <QString>
#include <QStringList>

// Copies the chosen file over destination in ./security/ (created when
// missing), whole or not at all: a private key (privateKey) readable by its
// owner only, a certificate by everyone. False with a reason in error.
bool installKeyFile(const QString &source, const QString &destination, bool privateKey, QString *error = nullptr);

// Rewrites "test-keys" and then "dev-keys" to "release-keys" in a property
// file, which is written back with CR LF line ends (the ends it had are read
// as LF), whole or not at all. False with a reason in error when the file
// cannot be read or written.
bool rewriteBuildTags(const QString &path, QString *error = nullptr);

// Where the OTA keys go in the work tree.
QString recoveryKeyListPath();  // ./tmp/level2/recovery/initrd/res/keys
QString systemOtaCertsPath();   // ./tmp/level2/system/etc/security/otacerts.zip

// The name a certificate takes in otacerts.zip: its file name, or, when an
// earlier certificate took that, the name with "-2" ("-3", ...) before its
// first dot.
QString otaCertificateEntryName(const QString &fileName, const QStringList &taken);

enum class OtaKeysResult { Ok, NoRecovery, DumpkeyFailed, KeyListNotWritten, ArchiveFailed };

// Runs dumpkey on the certificates (an argument each, so paths with blanks
// work) and replaces the recovery's key list with what it printed, only when
// it finished with status 0 and printed something; then replaces the
// system's otacerts.zip with an archive of the certificates, each under its
// own file name (otaCertificateEntryName: never two entries of one name; a
// file given twice is stored once). Whatever failed leaves the earlier file in place; detail
// receives the reason.
OtaKeysResult installOtaKeys(const QStringList &certificates, QString *detail = nullptr);
