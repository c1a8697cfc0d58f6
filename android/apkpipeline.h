#pragma once
// Decoding, rebuilding and signing the four system apks whose resources hold
// the default settings (framework-res, SettingsProvider, Browser, Launcher2).
//
// Unpacking decodes each apk with apktool into apk root + name; packing
// rebuilds each decoded tree, signs it with the key Android expects for it and
// copies it back over the file it was decoded from. Where the apk files are
// depends on the Android version of the system (4.2/4.3, 4.4, 5.0 and later).

#include "android/buildprop.h"

#include <QString>
#include <QStringList>

// The four apks in processing order; framework-res comes first because it is
// registered as apktool's framework before the others are decoded.
inline const QStringList kSystemApkNames = {
    QStringLiteral("framework-res"), QStringLiteral("SettingsProvider"),
    QStringLiteral("Browser"), QStringLiteral("Launcher2")};

// The three apk file layouts.
enum class ApkLayout { Before44, From44, From50 };

// At least 5.0.0: From50; at least 4.4.0: From44; anything else Before44.
ApkLayout apkLayoutFor(const SystemVersion &version);

// Where the apk of that name lies, relative to the level-2 root: the main
// path, then its alternative where the layout has one (Launcher3, Browser2).
QStringList apkSourceCandidates(const QString &name, ApkLayout layout);

// The Android version the latest decode (or rebuild) found; it chooses the key
// map. 0.0.0 until then.
SystemVersion apkSystemVersion();
void setApkSystemVersion(const SystemVersion &version);

// ---- Assigned-key flags ---------------------------------------------------------

// The signing keys a user can assign on the Signature page. A set flag makes
// the rebuild sign with tool root + "security/<name>.x509.pem/.pk8" instead of
// the shipped pair in security/default/.
enum class SigningKey { Testkey, Releasekey, Platform, Media, Shared };
void setKeyAssigned(SigningKey key, bool assigned);
bool isKeyAssigned(SigningKey key);
void clearAssignedKeys();

// The pair a rebuild signs with for an apk of that key type, in this order:
// testkey with the testkey flag, testkey with the releasekey flag, platform,
// media or shared with their flag: the user's pair in tool root + "security/";
// otherwise the shipped pair tool root + "security/default/" + keyType.
struct SigningKeyPair
{
    QString certificate; // .x509.pem
    QString privateKey;  // .pk8
};
SigningKeyPair signingKeyPairFor(const QString &keyType);

// Whether the user assigned the pair that signs apks of this key type (the
// rebuild would sign them with it rather than with the shipped pair).
bool keyAssignedFor(const QString &keyType);

// ---- apktool ------------------------------------------------------------------------

// The framework folder given to every apktool run ("-p"): apk root +
// "framework". apktool keeps the registered framework there instead of in the
// user's home, whose default entry links into the system's own framework file.
QString apktoolFrameworkDir();

// Runs apktool with the arguments (standard output and error merged, at most
// 60 s), logs "apktool output: \n" with what it printed and "apktool cmd
// execute success" or "... failed". Returns 0 always; callers check the files
// apktool should have written. output, when given, receives what it printed.
// While the apks are handled side by side, apktool's JVM (and the signing
// tool's) starts with options for short runs: the quick compiler only and the
// serial collector.
int runApktool(const QStringList &arguments, QByteArray *output = nullptr);

// The signing tool's jar: signapk.jar beside the program or in the current
// folder, else the system's installed copy. Empty when none is found.
QString signApkJar();

// How many apks the decode and the rebuild handle side by side: 0 one per
// processor; 1 one after the other, with every apk rebuilt whether it changed
// or not and no digests recorded (the way a benchmark compares against); more
// than 1 that many at most.
//
// Side by side, every apk's run-log lines still come together, the apks in
// their list order, and a failure is reported at the first failing apk of the
// list.

// Logs "System Version: %1" with build.prop's release text, records the
// version it gives (0.0.0 when it does not parse) and decodes the four apks.
// framework-res is registered as apktool's framework first; the decodes run
// side by side after that. Returns 0, or -1 when an apk cannot be found or
// decoded (the apks after a missing one are not decoded). On success it
// records, in decodedApkManifestPath(), the digest of each decoded tree and
// of the apk it came from, and keeps that apk in unpackedApkFolder().
int decodeAllApks(int jobs = 0);

// Looks the apk up in the key map ("./res/KeyMap_4.3.db" when the recorded
// version is at least 4.3.0, otherwise "./res/KeyMap.db"), opened read-only.
// Returns 0 and the key type (testkey, platform, media, shared, ...), or -1.
int getApkKeyType(const QString &apkName, QString &keyType);

// Rebuilds, signs and copies back the four apks for the version of
// build.prop's release text. An apk kept as unpacked (apkKeptAsUnpacked) is
// not rebuilt: it stays, or is put back, byte for byte as it came out of the
// package, with the log line "<name> unchanged, kept as is". The others are
// built and signed side by side and copied back only when all of them
// succeeded. Returns 0, or -1 at the first apk that fails.
// One after the other (jobs 1), every apk is rebuilt and copied back at once;
// a failure stops there, and the ones before it stay copied back.
int rebuildAllApks(int jobs = 0);

// The decode's record of the decoded trees, in the apk root.
QString decodedApkManifestPath();
// Where the decode keeps the apks as they came out of the package.
QString unpackedApkFolder();

// SHA-256 over a decoded tree: every entry's relative name, its type and
// mode bits, and the contents of files (the targets of links), in the sorted
// order of the names; apktool's build folder at the top is left out. Empty
// when the tree cannot be read whole.
QString apkTreeDigest(const QString &folder);

// Whether a pack leaves this apk as it came out of the package: its decoded
// tree still has the digest the decode recorded, no key is assigned for its
// key type, and the apk as unpacked is at hand (still in the system, or kept
// beside the trees). A missing or unreadable record means no.
bool apkKeptAsUnpacked(const QString &name);
