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

// ---- apktool ------------------------------------------------------------------------

// The framework folder given to every apktool run ("-p"): apk root +
// "framework". apktool keeps the registered framework there instead of in the
// user's home, whose default entry links into the system's own framework file.
QString apktoolFrameworkDir();

// Runs apktool with the arguments (standard output and error merged, at most
// 60 s), logs "apktool output: \n" with what it printed and "apktool cmd
// execute success" or "... failed". Returns 0 always; callers check the files
// apktool should have written. output, when given, receives what it printed.
int runApktool(const QStringList &arguments, QByteArray *output = nullptr);

// The signing tool's jar: signapk.jar beside the program or in the current
// folder, else the system's installed copy. Empty when none is found.
QString signApkJar();

// Logs "System Version: %1" with build.prop's release text, records the
// version it gives (0.0.0 when it does not parse) and decodes the four apks in
// order. Returns 0, or -1 at the first apk that cannot be found or decoded
// (the remaining ones are not decoded).
int decodeAllApks();

// Looks the apk up in the key map ("./res/KeyMap_4.3.db" when the recorded
// version is at least 4.3.0, otherwise "./res/KeyMap.db"), opened read-only.
// Returns 0 and the key type (testkey, platform, media, shared, ...), or -1.
int getApkKeyType(const QString &apkName, QString &keyType);

// Rebuilds, signs and copies back the four apks in order for the version of
// build.prop's release text. Returns 0, or -1 at the first apk that fails (the
// ones before it stay copied back).
int rebuildAllApks();
