#pragma once
// The work-tree roots, the Android version of the unpacked system and the
// product properties in its build.prop.
//
// build.prop is handled as bytes, not as a key/value map: a property is found
// by searching for its key text including the "=", and a change splices the new
// text into the file image and writes the whole image back. Everything else in
// the file (other lines, their order, comments, line endings) stays as it is.

#include <QByteArray>
#include <QString>

#include <optional>

// ---- Work-tree roots --------------------------------------------------------

// Logs "Init Apk info" and records the three roots: the absolute level-2 folder
// (./tmp/level2/), the apk folder below it (./tmp/level2/apk/) and the current
// folder, each with forward slashes and a trailing "/". Creates the apk folder
// when missing. Returns 0.
int initApkInfo();

// The recorded roots; empty until initApkInfo has run, so names formed from
// them are relative to the current folder.
QString level2Root();
QString apkRoot();
QString toolRoot();

// level2Root() + "system/build.prop"
QString buildPropPath();

// ---- Android version --------------------------------------------------------

struct SystemVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    QString text = QStringLiteral("0.0.0"); // "%1.%2.%3"

    SystemVersion() = default;
    SystemVersion(int major, int minor, int patch);

    // (major, minor, patch) >= other's, compared in that order.
    bool atLeast(const SystemVersion &other) const;
};

// Parses "4.4.2", "5.1" (patch 0) and the like. A part that is not a whole
// number counts as 0. Fails, leaving version unchanged, when there is no ".".
bool parseSystemVersion(const QByteArray &text, SystemVersion &version);

// The version of build.prop's release text (getVersion); 0.0.0 when it is
// missing or does not parse, so version-dependent choices take their oldest
// branch. releaseText receives the raw text when given.
SystemVersion systemVersionFromBuildProp(QByteArray *releaseText = nullptr);

// ---- Properties -------------------------------------------------------------

// The value of the property: the first occurrence of key (which includes its
// "=") at the start of a line (blanks before it allowed), as Android reads it;
// a key behind "#" is a comment. The value runs up to the line's end, without
// the carriage return of a CR LF line, or up to the end of the file on a last
// line without a line feed. Nothing when the file cannot be read or the key is
// absent.
std::optional<QByteArray> getBuildProp(const QByteArray &key);

// Replaces the value on the line getBuildProp reads, keeping that line's
// ending. An absent key is appended as its own line (after ending a last line
// that has no line feed, in the file's line-ending style) when appendIfMissing
// is set and value is not empty; otherwise the file stays untouched. Returns
// 0, or -1 when the file cannot be read or is empty, or when key or value hold
// a line break. The file is replaced as a whole, never left half written.
int setBuildProp(const QByteArray &key, const QByteArray &value, bool appendIfMissing);

// Whether getBuildProp finds a value.
bool hasBuildProp(const QByteArray &key);

// The keys, with their "=".
inline constexpr const char kPropModel[] = "ro.product.model=";
inline constexpr const char kPropVendor[] = "ro.product.manufacturer=";
inline constexpr const char kPropProduct[] = "ro.product.device=";
inline constexpr const char kPropDiskName[] = "ro.media.partition.label=";
inline constexpr const char kPropVersion[] = "ro.build.version.release=";
inline constexpr const char kPropTimeZone[] = "persist.sys.timezone=";
inline constexpr const char kPropLocale[] = "ro.product.locale="; // "fr-FR", Android 5 and later
inline constexpr const char kPropLanguage[] = "ro.product.locale.language=";
inline constexpr const char kPropRegion[] = "ro.product.locale.region=";
inline constexpr const char kPropFingerprint[] = "ro.build.fingerprint=";
inline constexpr const char kPropQbxUiMode[] = "ro.platform.has.qbxuimode=";

// Typed wrappers. Only the time zone is appended when missing.
std::optional<QByteArray> getModel();
int setModel(const QByteArray &value);
std::optional<QByteArray> getVendor();
int setVendor(const QByteArray &value);
std::optional<QByteArray> getProduct();
int setProduct(const QByteArray &value);
std::optional<QByteArray> getDiskName();
int setDiskName(const QByteArray &value);
std::optional<QByteArray> getVersion(); // the raw release text
std::optional<QByteArray> getTimeZone();
int setTimeZone(const QByteArray &value);
std::optional<QByteArray> getFingerprint();
int setFingerprint(const QByteArray &value);

// The default locale as a tag with "_" ("fr_FR"): from ro.product.locale
// ("fr-FR") where build.prop carries it (Android 5 and later), else language
// + "_" + region of the two older properties, or the language alone when the
// region is absent; nothing without either. At most 31 characters.
std::optional<QByteArray> getLanguage();

// Writes tag ("fr_FR") in each form build.prop carries: ro.product.locale as
// "fr-FR", and the two older properties split at the first "_". Nothing is
// added. 0; -1 when build.prop cannot be read or written; -2 when it carries
// neither form, so nothing was written.
int setLanguage(const QByteArray &tag);

// ---- Display resolution -----------------------------------------------------

// The target's display resolution. From 4.3 on: the "display_size_default"
// value of the "tarvofb" node in ./tmp/level1/tarvo_target.dtd when that file
// exists, else 1920 by 1080 when build.prop says ro.platform.has.qbxuimode=true.
// On 4.2: the "fbset -fb /dev/graphics/fb0 -g W H" line of the "panel)" case in
// ./tmp/level2/system/bin/set_display_mode.sh. Returns false and leaves both
// values unchanged when nothing gives a size.
bool getDisplaySize(int &width, int &height);
