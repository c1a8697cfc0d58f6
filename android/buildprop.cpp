/*
 * Keeps the work-tree roots behind a mutex, reads the Android release of the unpacked system, and
 * reads and rewrites build.prop properties as raw bytes. Getters and setters share findProperty,
 * so a setter changes exactly the line a getter reads. Each setter loads the file afresh and
 * writes the whole spliced image through writeFileAtomically. The roots stay empty until
 * initApkInfo runs, so buildPropPath and everything built on it depend on that call coming first.
 * The display size is read from one of three target files, chosen by the release parsed from
 * build.prop.
 */
#include "buildprop.h"

#include "androidutil.h"
#include "core/runlog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

// The three roots and the mutex that guards them. Each accessor copies a string out under the
// lock, so a reader never sees a root that initApkInfo has only half assigned.
struct Roots
{
    QMutex mutex;
    QString level2;
    QString apk;
    QString tool;
};

// A function-local static, which the language builds on first use in a thread-safe way, so the
// mutex exists before any caller locks it.
Roots &roots()
{
    static Roots r;
    return r;
}

// Position of the first occurrence of key that starts a line (after blanks at
// most): the line Android reads the property from. A key behind "#" or inside
// another line's value is not it.
qsizetype findProperty(const QByteArray &data, const QByteArray &key)
{
    // Every occurrence of key is tried in turn. For data "a=1\n#x=2\n  x=3" and key "x=", the one
    // behind "#" fails because "#" is not a blank; the one after two blanks walks back to the line
    // feed and is returned.
    for (qsizetype pos = data.indexOf(key); pos >= 0; pos = data.indexOf(key, pos + 1)) {
        qsizetype before = pos;
        while (before > 0 && (data.at(before - 1) == ' ' || data.at(before - 1) == '\t'))
            --before;
        if (before == 0 || data.at(before - 1) == '\n')
            return pos;
    }
    return -1;
}

// End of the line that starts at or before pos: the next line feed, or the end
// of the data on a last line without one.
qsizetype lineEnd(const QByteArray &data, qsizetype pos)
{
    const qsizetype lf = data.indexOf('\n', pos);
    return lf < 0 ? data.size() : lf;
}

// End of the value that starts at pos: the line end without the carriage
// return of a CR LF line.
qsizetype valueEnd(const QByteArray &data, qsizetype pos)
{
    const qsizetype end = lineEnd(data, pos);
    // For "x=5\r\n" with the value starting at 2, the line ends at 4 and the value at 3. The end >
    // pos test keeps an empty value from reaching back before pos.
    return end > pos && data.at(end - 1) == '\r' ? end - 1 : end;
}

// The line ending the file uses: CR LF when its first line ends so.
QByteArray lineEnding(const QByteArray &data)
{
    const qsizetype lf = data.indexOf('\n');
    // lf > 0 also covers a file that starts with a line feed, which leaves no room for a carriage
    // return before it. A file with no line feed at all gets a plain LF.
    return lf > 0 && data.at(lf - 1) == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

// A base-10 whole number (surrounding blanks allowed), 0 for anything else.
int wholeNumberOrZero(const QByteArray &text)
{
    bool ok = false;
    // toInt fails on a sign of other text or on a value beyond int, so " 12 " gives 12, while
    // "2_r1" or "99999999999" give 0.
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

// ---- Roots --------------------------------------------------------------------

int initApkInfo()
{
    logInfo(QStringLiteral("Init Apk info"));
    // absolutePath drops the trailing slash, so the roots below add it back. The path is resolved
    // against the current folder at this moment, and later changes of the current folder do not
    // move the roots.
    const QString level2 = QDir(QStringLiteral("./tmp/level2/")).absolutePath();
    const QString cwd = QDir::currentPath();
    {
        Roots &r = roots();
        QMutexLocker lock(&r.mutex);
        r.level2 = level2 + QLatin1Char('/');
        r.apk = level2 + QStringLiteral("/apk/");
        r.tool = cwd + QLatin1Char('/');
    }
    // Runs outside the lock, since creating the folder touches no shared state. An existing folder
    // is left as it is.
    QDir().mkdir(level2 + QStringLiteral("/apk"));
    return 0;
}

QString level2Root()
{
    QMutexLocker lock(&roots().mutex);
    return roots().level2;
}

QString apkRoot()
{
    QMutexLocker lock(&roots().mutex);
    return roots().apk;
}

QString toolRoot()
{
    QMutexLocker lock(&roots().mutex);
    return roots().tool;
}

QString buildPropPath()
{
    return level2Root() + QStringLiteral("system/build.prop");
}

// ---- SystemVersion ----------------------------------------------------------------

SystemVersion::SystemVersion(int major_, int minor_, int patch_)
    : major(major_), minor(minor_), patch(patch_),
      text(QStringLiteral("%1.%2.%3").arg(major_).arg(minor_).arg(patch_))
{
}

bool SystemVersion::atLeast(const SystemVersion &other) const
{
    // Compared field by field: 4.4.2 against 4.3.0 is decided at the minor part (4 > 3), and equal
    // versions give true.
    if (major != other.major)
        return major > other.major;
    if (minor != other.minor)
        return minor > other.minor;
    return patch >= other.patch;
}

bool parseSystemVersion(const QByteArray &text, SystemVersion &version)
{
    // For "4.4.2" the dots are at 1 and 3, giving 4, then the single "4" between them, then "2".
    // For "5.1" there is no second dot, so minor is everything after the first and patch is 0.
    // "4.4.2_r1" gets patch 0 because "2_r1" is not a whole number.
    const qsizetype first = text.indexOf('.');
    if (first < 0)
        return false;
    const qsizetype second = text.indexOf('.', first + 1);
    const int major = wholeNumberOrZero(text.left(first));
    const int minor = wholeNumberOrZero(second < 0 ? text.mid(first + 1) : text.mid(first + 1, second - first - 1));
    const int patch = second < 0 ? 0 : wholeNumberOrZero(text.mid(second + 1));
    version = SystemVersion(major, minor, patch);
    return true;
}

SystemVersion systemVersionFromBuildProp(QByteArray *releaseText)
{
    // A missing release becomes an empty text, which has no "." to parse, so the default 0.0.0
    // stays.
    const QByteArray release = getVersion().value_or(QByteArray());
    if (releaseText)
        *releaseText = release;
    SystemVersion version;
    parseSystemVersion(release, version);
    return version;
}

// ---- Properties -------------------------------------------------------------------

std::optional<QByteArray> getBuildProp(const QByteArray &key)
{
    QByteArray data;
    if (!readWholeFile(buildPropPath(), data)) {
        logError(QStringLiteral("open build.prop failed"));
        return std::nullopt;
    }
    // The empty-key check comes after the read, so an unreadable file is still logged. An empty
    // key would otherwise match at position 0.
    if (key.isEmpty())
        return std::nullopt;
    const qsizetype pos = findProperty(data, key);
    if (pos < 0)
        return std::nullopt;
    // The value starts right after the key's "=", so blanks around it are kept as part of the
    // value.
    const qsizetype start = pos + key.size();
    return data.mid(start, valueEnd(data, start) - start);
}

int setBuildProp(const QByteArray &key, const QByteArray &value, bool appendIfMissing)
{
    QByteArray data;
    if (!readWholeFile(buildPropPath(), data)) {
        logError(QStringLiteral("open build.prop failed"));
        return -1;
    }
    // An empty file fails here, so even a set with appendIfMissing cannot start a build.prop from
    // nothing.
    if (data.isEmpty()) {
        consoleTrace("read build.prop faild! \n");
        logError(QStringLiteral("read build.prop failed"));
        return -1;
    }
    // A line break in the key or the value would add lines of its own.
    if (key.isEmpty() || key.contains('\n') || key.contains('\r') || key.contains('\0')
        || value.contains('\n') || value.contains('\r') || value.contains('\0')) {
        logError(QStringLiteral("invalid build.prop value for %1").arg(QString::fromLatin1(key)));
        return -1;
    }
    consoleTrace("tag:" + key + " \n");

    // Stays null when nothing changes, which skips the write below and still returns 0.
    QByteArray updated;
    // The same line the getter reads; its line ending stays as it is.
    const qsizetype pos = findProperty(data, key);
    if (pos >= 0) {
        const QByteArray text = key + value;
        consoleTrace("replace: " + text + " \n");
        const qsizetype start = pos + key.size();
        // Everything from the old value's end onward is kept, so the carriage return and line feed
        // after it survive: "x=5\r\n" set to 7 becomes "x=7\r\n".
        updated = data.left(pos) + text + data.mid(valueEnd(data, start));
    } else {
        consoleTrace("pos is NULL ! \n");
        if (appendIfMissing && !value.isEmpty()) {
            // A last line without a line feed ends first, so the new line
            // stays a line of its own.
            const QByteArray eol = lineEnding(data);
            updated = data;
            // For "a=1" with no final line feed, appending key "k=" with value "v" yields
            // "a=1\nk=v\n".
            if (!updated.endsWith('\n'))
                updated += eol;
            updated += key + value + eol;
        }
    }
    if (!updated.isNull() && !writeFileAtomically(buildPropPath(), updated)) {
        logError(QStringLiteral("write build.prop failed"));
        return -1;
    }
    consoleTrace("close the build.prop \n");
    return 0;
}

bool hasBuildProp(const QByteArray &key)
{
    return getBuildProp(key).has_value();
}

// Each setter except setTimeZone passes appendIfMissing false, so setting a property the file
// lacks writes nothing and still returns 0. The release text has no setter.
std::optional<QByteArray> getModel() { return getBuildProp(kPropModel); }
int setModel(const QByteArray &value) { return setBuildProp(kPropModel, value, false); }
std::optional<QByteArray> getVendor() { return getBuildProp(kPropVendor); }
int setVendor(const QByteArray &value) { return setBuildProp(kPropVendor, value, false); }
std::optional<QByteArray> getProduct() { return getBuildProp(kPropProduct); }
int setProduct(const QByteArray &value) { return setBuildProp(kPropProduct, value, false); }
std::optional<QByteArray> getDiskName() { return getBuildProp(kPropDiskName); }
int setDiskName(const QByteArray &value) { return setBuildProp(kPropDiskName, value, false); }
std::optional<QByteArray> getVersion() { return getBuildProp(kPropVersion); }
std::optional<QByteArray> getTimeZone() { return getBuildProp(kPropTimeZone); }
int setTimeZone(const QByteArray &value) { return setBuildProp(kPropTimeZone, value, true); }
std::optional<QByteArray> getFingerprint() { return getBuildProp(kPropFingerprint); }
int setFingerprint(const QByteArray &value) { return setBuildProp(kPropFingerprint, value, false); }

std::optional<QByteArray> getLanguage()
{
    // The newer property wins whenever it holds any non-blank text, so " fr-FR " becomes "fr_FR".
    // Only otherwise is the older pair consulted.
    if (const std::optional<QByteArray> locale = getBuildProp(kPropLocale); locale && !locale->trimmed().isEmpty())
        return QByteArray(locale->trimmed()).replace('-', '_').left(31);
    const std::optional<QByteArray> language = getBuildProp(kPropLanguage);
    if (!language)
        return std::nullopt;
    // The language is cut to 31 before the region is added, and the whole tag is cut again after:
    // "fr" with region "FR" gives "fr_FR".
    QByteArray tag = language->left(31);
    const std::optional<QByteArray> region = getBuildProp(kPropRegion);
    consoleTrace("LANGUAGE_TAG: [" + (region ? *region : QByteArray("(null)")) + "] \n");
    if (region)
        tag += '_' + *region;
    return tag.left(31);
}

int setLanguage(const QByteArray &tag)
{
    // Each has-check reads build.prop afresh, as does each setter below.
    const bool locale = hasBuildProp(kPropLocale);
    const bool older = hasBuildProp(kPropLanguage);
    if (!locale && !older)
        return QFileInfo(buildPropPath()).isReadable() ? -2 : -1;
    int rc = 0;
    if (locale) {
        const QByteArray value = QByteArray(tag).replace('_', '-');
        consoleTrace("locale: " + value + " \n");
        // Setters return 0 or -1, so OR-ing the results gives -1 once any of them has failed. The
        // later writes still run after a failure.
        rc |= setBuildProp(kPropLocale, value, false);
    }
    if (older) {
        const qsizetype sep = tag.indexOf('_');
        // For "fr_FR" the split gives "fr" and "FR". For "fr" there is no "_", so the language is
        // the whole tag and the region line is left as it was.
        const QByteArray language = sep < 0 ? tag : tag.left(sep);
        consoleTrace("language: " + language + " \n");
        rc |= setBuildProp(kPropLanguage, language, false);
        if (sep >= 0) {
            const QByteArray region = tag.mid(sep + 1);
            consoleTrace("region: " + region + " \n");
            rc |= setBuildProp(kPropRegion, region, false);
        }
    }
    return rc == 0 ? 0 : -1;
}

// ---- Display size ---------------------------------------------------------------

namespace {

bool displaySizeFromAnnotation(const QByteArray &text, int &width, int &height)
{
    // The node's name, then its "{" after any blanks ("tarvofb {" as the
    // device-tree compiler writes it, or "tarvofb{").
    qsizetype node = -1;
    // at + 7 is just past the seven letters of the node name. An occurrence not followed by "{"
    // (after any blanks), such as a reference to the node, is skipped.
    for (qsizetype at = text.indexOf("tarvofb"); at >= 0 && node < 0; at = text.indexOf("tarvofb", at + 1)) {
        qsizetype i = at + 7;
        while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t'))
            ++i;
        if (i < text.size() && text.at(i) == '{')
            node = i;
    }
    if (node < 0)
        return false;
    const qsizetype prop = text.indexOf("display_size_default", node);
    if (prop < 0)
        return false;
    const qsizetype open = text.indexOf('<', prop);
    if (open < 0)
        return false;
    const qsizetype close = text.indexOf('>', open);
    if (close < 0)
        return false;
    // The cells between the angle brackets: "<1920 1080>".
    const QList<QByteArray> parts = text.mid(open + 1, close - open - 1).simplified().split(' ');
    if (parts.size() < 2 || parts.at(0).isEmpty())
        return false;
    width = wholeNumberOrZero(parts.at(0));
    height = wholeNumberOrZero(parts.at(1));
    return true;
}

bool displaySizeFromQbxUiMode(int &width, int &height)
{
    QByteArray text;
    if (!readWholeFile(QStringLiteral("./tmp/level2/system/build.prop"), text))
        return false;
    const QByteArray key(kPropQbxUiMode);
    // A plain search for the key, where the first occurrence anywhere counts. A value that merely
    // begins with "true" is enough.
    const qsizetype pos = text.indexOf(key);
    if (pos < 0)
        return false;
    const qsizetype start = pos + key.size();
    if (!text.mid(start, lineEnd(text, start) - start).startsWith("true"))
        return false;
    // A fixed 1920 by 1080 whenever the mode is on; nothing in the file gives the size.
    width = 1920;
    height = 1080;
    return true;
}

bool displaySizeFromModeScript(int &width, int &height)
{
    QByteArray text;
    if (!readWholeFile(QStringLiteral("./tmp/level2/system/bin/set_display_mode.sh"), text))
        return false;
    const qsizetype panel = text.indexOf("panel)");
    if (panel < 0)
        return false;
    const qsizetype end = text.indexOf(";;", panel);
    if (end < 0)
        return false;
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression fbset(
        QStringLiteral("fbset[ \\t]+-fb[ \\t]+/dev/graphics/fb0[ \\t]+-g[ \\t]+(\\d+)[ \\t]+(\\d+)"));
    // Search in the Latin-1 view so offsets stay byte offsets.
    const QString view = QString::fromLatin1(text);
    // The match starts at the "panel)" case and must begin before that case's ";;", so an fbset
    // line of a later case is rejected.
    const QRegularExpressionMatch m = fbset.match(view, panel);
    if (!m.hasMatch() || m.capturedStart() > end)
        return false;
    // The captures are runs of digits, so toInt fails only on overflow, which gives 0.
    width = m.captured(1).toInt();
    height = m.captured(2).toInt();
    return true;
}

} // namespace

bool getDisplaySize(int &width, int &height)
{
    // Below 4.2, including the 0.0.0 of an unreadable release, no source is known, and false is
    // returned.
    const SystemVersion version = systemVersionFromBuildProp();
    if (version.atLeast(SystemVersion(4, 3, 0))) {
        const QString annotation = QStringLiteral("./tmp/level1/tarvo_target.dtd");
        // When the annotation file exists, its answer is final: a failed read or a missing node
        // gives false without trying build.prop.
        if (QFileInfo::exists(annotation)) {
            QByteArray text;
            return readWholeFile(annotation, text) && displaySizeFromAnnotation(text, width, height);
        }
        return displaySizeFromQbxUiMode(width, height);
    }
    if (version.atLeast(SystemVersion(4, 2, 0)))
        return displaySizeFromModeScript(width, height);
    return false;
}
