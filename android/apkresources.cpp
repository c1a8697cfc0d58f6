/*
 * Reads and edits default settings inside the apk trees that apktool decoded into the apk root, so
 * the files exist only once the apks have been decoded there. Typed values come from
 * SettingsProvider's and Browser's res/values files, the bookmarks from Browser's "bookmarks"
 * string-array, and the hotseat from a Launcher2 default_workspace.xml chosen by the smaller
 * display side. The wallpaper path is picked in framework-res the same way. Each accessor parses
 * the whole file with tinyxml2, finds its element, and on a write replaces the element's content
 * and writes the whole file back. No state is kept between calls: every call reads the file again.
 */
#include "apkresources.h"

#include "androidutil.h"
#include "buildprop.h"
#include "core/runlog.h"

#include <QFileInfo>

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

// Pairs a resource element name with the values file that holds elements of that name.
struct TypeInfo
{
    const char *element;
    const char *file;
};

// A type number selects the entry at that position (0 integer ... 4 string-array), so reordering
// this table changes what every caller's type number means.
constexpr TypeInfo kTypes[] = {
    {"integer", "integers.xml"},
    {"string", "strings.xml"},
    {"fraction", "fractions.xml"},
    {"bool", "bools.xml"},
    {"string-array", "arrays.xml"},
};

// Out-of-range numbers such as -1 or 5 give null, which the accessors turn into their "no such
// type" result.
const TypeInfo *typeInfo(int type)
{
    return type >= 0 && type < int(std::size(kTypes)) ? &kTypes[type] : nullptr;
}

// For example "SettingsProvider" with the integer entry gives apkRoot() +
// "SettingsProvider/res/values/integers.xml".
QString valuesFile(const QString &apkFolder, const TypeInfo &type)
{
    return apkRoot() + apkFolder + QStringLiteral("/res/values/") + QLatin1String(type.file);
}

// Parses a whole file into doc; false when it cannot be read or parsed.
bool loadDocument(const QString &path, XMLDocument &doc)
{
    QByteArray bytes;
    if (!readWholeFile(path, bytes))
        return false;
    // The size is passed explicitly, so parsing reads exactly the bytes that were loaded.
    return doc.Parse(bytes.constData(), size_t(bytes.size())) == tinyxml2::XML_SUCCESS;
}

// Writes the document back in one piece.
bool saveDocument(const QString &path, const XMLDocument &doc)
{
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the closing NUL, which is dropped here. An empty printer gives empty bytes
    // rather than a size of -1.
    const QByteArray bytes(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    if (!writeFileAtomically(path, bytes)) {
        logError(QStringLiteral("save xml file failed! %1").arg(path));
        return false;
    }
    return true;
}

// The element of that type and name among the children of "resources".
XMLElement *findNamed(XMLElement *first, const char *element, const QByteArray &name)
{
    // Only siblings with the same element name are visited, starting at first. Elements without a
    // name attribute are skipped, and the first match wins, so a later duplicate is never seen.
    for (XMLElement *e = first; e; e = e->NextSiblingElement(element)) {
        const char *attr = e->Attribute("name");
        if (attr && name == attr)
            return e;
    }
    return nullptr;
}

QByteArray textOf(const XMLElement *e)
{
    // A null element, or one whose first child is not text, yields an empty array.
    const char *text = e ? e->GetText() : nullptr;
    return QByteArray(text ? text : "");
}

// Decimal only, after trimming: " 42 " gives 42, while "4a", "0x10" and "" give 0.
int toIntOrZero(const QByteArray &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

// ---- bookmark texts: the locale's 8-bit encoding in memory, UTF-8 in the file

QByteArray textFromXml(const QByteArray &stored, int maxBytes)
{
    // Bytes that are not valid UTF-8 skip unescaping and are only cut to maxBytes. A valid result
    // with a byte above 127 is re-encoded whole characters at a time, and plain ASCII is cut
    // byte-wise.
    const QByteArray utf8 = isValidUtf8(stored) ? unescapeResourceString(QString::fromUtf8(stored)).toUtf8() : stored;
    if (isValidUtf8(utf8) && hasHighByte(utf8))
        return encodeWholeCharacters(QString::fromUtf8(utf8), maxBytes, true);
    return truncateUtf8(utf8, maxBytes);
}

// At most maxUnits UTF-16 units, never half a surrogate pair.
QString leftWholeCharacters(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    qsizetype cut = maxUnits;
    // With maxUnits 3 and a high surrogate at index 2, the cut moves to 2 so the pair is dropped
    // whole.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

QByteArray textToXml(const QByteArray &text)
{
    // UTF-8 already (plain ASCII included), or the locale's 8-bit encoding.
    const QString typed = isValidUtf8(text) ? QString::fromUtf8(text) : leftWholeCharacters(QString::fromLocal8Bit(text), 255);
    return escapeResourceString(typed).toUtf8();
}

constexpr char kBookmarkFile[] = "Browser/res/values/arrays.xml";
// Written on new hotseat favorites; isHotseatFavorite recognises the same container by its numeric
// value.
constexpr char kHotseatContainer[] = "-101";

// The "bookmarks" string-array; result -1 (file), -2 (no string-array) or -3
// (no bookmarks array) with the matching log line, 0 with array set.
int findBookmarkArray(XMLDocument &doc, const QString &path, bool forWriting, XMLElement *&array)
{
    array = nullptr;
    if (!isReadableFile(path)) {
        logError(QStringLiteral("xml file is not exists!"));
        return -1;
    }
    if (!loadDocument(path, doc)) {
        logError(QStringLiteral("load xml file failed! "));
        return -1;
    }
    XMLElement *resources = doc.FirstChildElement("resources");
    XMLElement *first = resources ? resources->FirstChildElement("string-array") : nullptr;
    if (!first) {
        logError(QStringLiteral("XmlElement is null! "));
        // A reader gets -1 for every failure; a writer gets -2 or -3 so that setBookMarks can pass
        // the reason on.
        return forWriting ? -2 : -1;
    }
    array = findNamed(first, "string-array", QByteArrayLiteral("bookmarks"));
    if (!array) {
        logError(forWriting ? QStringLiteral("Unable to set item bookmarks ") : QStringLiteral("can found bookmarks element! "));
        return forWriting ? -3 : -1;
    }
    return 0;
}

// The first candidate that exists, else the first. Newer packaging tools add
// the platform version a qualifier needs to the folder name (drawable-nodpi-v4,
// xml-sw600dp-v13), so a decoded tree has one or the other.
QString firstExisting(const QString &root, const QStringList &candidates)
{
    // For example, with only "xml-sw600dp-v13/..." present under root, that path is returned. When
    // none exists, the first candidate is returned anyway.
    for (const QString &c : candidates) {
        if (QFileInfo::exists(root + c))
            return root + c;
    }
    return root + candidates.first();
}

int smallerDisplaySide()
{
    // 0 when the display size cannot be read, which leads both path choosers to their
    // smallest-screen folder.
    int width = 0;
    int height = 0;
    if (!getDisplaySize(width, height))
        return 0;
    return std::min(width, height);
}

// What the hotseat table shows and its writer replaces: a "favorite" in the
// hotseat container. Shortcuts and folders there stay untouched.
bool isHotseatFavorite(const XMLElement *e)
{
    const char *container = e->Attribute("launcher:container");
    // The container is compared as a number, so " -101" also matches. The element must be named
    // "favorite" and must have the attribute.
    return container && std::strcmp(e->Name(), "favorite") == 0 && toIntOrZero(container) == -101;
}

// The attributes a hotseat row stands for; the others are carried over.
bool isHotseatRowAttribute(const char *name)
{
    // These six are rebuilt from HotseatItem fields by setHotseatLayout; any other attribute goes
    // to otherAttributes.
    for (const char *known : {"launcher:packageName", "launcher:className", "launcher:container", "launcher:screen",
                              "launcher:x", "launcher:y"})
        if (std::strcmp(name, known) == 0)
            return true;
    return false;
}

} // namespace

// ---- String values ------------------------------------------------------------------

namespace {

bool isResourceBlank(QChar c)
{
    // Only these four count as blanks when unquoted values are collapsed.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

} // namespace

// Produces text that unescapeResourceString reads back unchanged. For example "a  b" becomes "\"a
// b\"", "it's" becomes "it\'s" and "@home" becomes "\@home".
QString escapeResourceString(const QString &text)
{
    // Blanks at the ends, or more than one in a row, survive only in quotes.
    bool quote = !text.isEmpty() && (text.front() == QLatin1Char(' ') || text.back() == QLatin1Char(' '));
    // Only spaces decide quoting. Tabs and newlines are written as \t and \n escapes instead.
    for (qsizetype i = 1; i < text.size() && !quote; ++i)
        quote = text.at(i) == QLatin1Char(' ') && text.at(i - 1) == QLatin1Char(' ');
    QString out;
    out.reserve(text.size() + 8);
    // Unquoted, a leading @ or ? would be read as a reference, so it gets a backslash. The
    // unescaper drops the backslash and keeps the character.
    if (!quote && (text.startsWith(QLatin1Char('@')) || text.startsWith(QLatin1Char('?'))))
        out += QLatin1Char('\\');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

QString unescapeResourceString(const QString &stored)
{
    QString out;
    out.reserve(stored.size());
    // Blanks outside quotes collapse to one and are dropped at the ends;
    // firstKept/lastKept bound what is not such a blank.
    qsizetype firstKept = -1;
    qsizetype lastKept = -1;
    bool inQuotes = false;
    bool pendingBlank = false;
    auto keep = [&](QChar c) {
        if (pendingBlank) {
            out += QLatin1Char(' ');
            pendingBlank = false;
        }
        out += c;
        if (firstKept < 0)
            firstKept = out.size() - 1;
        lastKept = out.size() - 1;
    };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        // The quote characters themselves are never kept, and they do not cancel a pending blank:
        // "a \"b\"" gives "a b".
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
        } else if (!inQuotes && isResourceBlank(c)) {
            // Blanks before the first kept character are dropped; later runs become one space,
            // added only when another character follows.
            pendingBlank = lastKept >= 0;
        } else if (c == QLatin1Char('\\') && i + 1 < stored.size()) {
            const QChar e = stored.at(++i);
            if (e == QLatin1Char('n')) {
                keep(QLatin1Char('\n'));
            } else if (e == QLatin1Char('t')) {
                keep(QLatin1Char('\t'));
            } else if (e == QLatin1Char('u') && i + 4 < stored.size()) {
                bool ok = false;
                const ushort code = stored.mid(i + 1, 4).toUShort(&ok, 16);
                if (ok) {
                    keep(QChar(code));
                    i += 4;
                } else {
                    keep(e);
                }
            } else {
                keep(e);
            }
        } else {
            // A backslash that is the last character lands here and is kept as is.
            keep(c);
        }
    }
    // When nothing was kept (empty, only blanks, or "\"\"") the result is a null QString.
    return lastKept < 0 ? QString() : out.left(lastKept + 1);
}

// ---- Generic accessors -------------------------------------------------------------

std::optional<QString> getResourceItem(const QString &apkFolder, int type, const QString &itemName)
{
    const TypeInfo *info = typeInfo(type);
    if (!info)
        return QString();
    const QString path = valuesFile(apkFolder, *info);
    if (!QFileInfo::exists(path)) {
        logError(QStringLiteral("xml file is not exists!"));
        return std::nullopt;
    }
    XMLDocument doc;
    if (!loadDocument(path, doc)) {
        logError(QStringLiteral("load xml file failed!"));
        return std::nullopt;
    }
    XMLElement *resources = doc.FirstChildElement("resources");
    XMLElement *first = resources ? resources->FirstChildElement(info->element) : nullptr;
    if (!first) {
        logError(QStringLiteral("XmlElement is null! "));
        return QString();
    }
    const XMLElement *item = findNamed(first, info->element, itemName.toUtf8());
    QByteArray text = textOf(item);
    if (type == ResString)
        text = unescapeResourceString(QString::fromUtf8(text)).toUtf8();
    return QString::fromUtf8(truncateUtf8(text, kResourceItemMaxBytes));
}

// Returns 0 on success. It returns -1 when the file is unreadable, unparsable or cannot be
// written, -2 for an unknown type or no element of that type, and -3 when the named item is
// missing. Nothing is written unless the item is found.
int setResourceItem(const QString &apkFolder, int type, const QString &itemName, const QString &value)
{
    const TypeInfo *info = typeInfo(type);
    if (!info)
        return -2;
    const QString path = valuesFile(apkFolder, *info);
    XMLDocument doc;
    if (!isReadableFile(path)) {
        logError(QStringLiteral("xml file is not exists!"));
        return -1;
    }
    if (!loadDocument(path, doc)) {
        logError(QStringLiteral("load xml file failed!"));
        return -1;
    }
    XMLElement *resources = doc.FirstChildElement("resources");
    XMLElement *first = resources ? resources->FirstChildElement(info->element) : nullptr;
    if (!first) {
        logError(QStringLiteral("XmlElement is null!"));
        return -2;
    }
    XMLElement *item = findNamed(first, info->element, itemName.toUtf8());
    if (!item) {
        logError(QStringLiteral("Unable to set item %1=%2 ").arg(itemName, value));
        return -3;
    }
    // Any child nodes are removed first so the new text replaces the whole content. Only string
    // values are escaped; integers and fractions are written as given.
    item->DeleteChildren();
    item->SetText((type == ResString ? escapeResourceString(value) : value).toUtf8().constData());
    return saveDocument(path, doc) ? 0 : -1;
}

// ---- Typed accessors ------------------------------------------------------------------

namespace {

// Folder names under the apk root, passed as apkFolder.
const QString kSettingsProvider = QStringLiteral("SettingsProvider");
const QString kBrowser = QStringLiteral("Browser");

QString itemOrEmpty(const QString &apk, int type, const char *name)
{
    return getResourceItem(apk, type, QLatin1String(name)).value_or(QString());
}

// Index i is what getFontSize returns for that scale: 85% gives 0 and 130% gives 3.
const char *const kFontScales[] = {"85%", "100%", "115%", "130%"};

} // namespace

int getScreenOffTimeout()
{
    // A file failure, a missing item and a non-numeric value all read as 0.
    return itemOrEmpty(kSettingsProvider, ResInteger, "def_screen_off_timeout").toInt();
}

int setScreenOffTimeout(int milliseconds)
{
    return setResourceItem(kSettingsProvider, ResInteger, QStringLiteral("def_screen_off_timeout"),
                           QString::number(milliseconds));
}

int getScreenBrightness()
{
    // Only a file failure gives -1; a missing item or a non-number still gives 0.
    const std::optional<QString> text = getResourceItem(kSettingsProvider, ResInteger, QStringLiteral("def_screen_brightness"));
    return text ? text->toInt() : -1;
}

int setScreenBrightness(int value)
{
    return setResourceItem(kSettingsProvider, ResInteger, QStringLiteral("def_screen_brightness"), QString::number(value));
}

bool hasFontSize()
{
    return !itemOrEmpty(kSettingsProvider, ResFraction, "def_font_scale").isEmpty();
}

int getFontSize()
{
    // Traced: "115.0%" leaves "115.0", whose leading three ASCII digits give 115 and so index 2.
    // "90%" gives 0, and "%" or "abc%" give -1.
    const QString text = itemOrEmpty(kSettingsProvider, ResFraction, "def_font_scale");
    // "100%" or, as apktool writes fractions, "100.0%": the whole percent counts.
    int percent = -1;
    if (!text.isEmpty() && text.endsWith(QLatin1Char('%'))) {
        const QString number = text.left(text.size() - 1).left(29);
        qsizetype digits = 0;
        // The check below 128 keeps out non-ASCII digits that isDigit accepts but toInt would not
        // parse.
        while (digits < number.size() && number.at(digits).isDigit() && number.at(digits).unicode() < 128)
            ++digits;
        if (digits > 0)
            percent = number.left(digits).toInt();
    }
    if (percent < 0) {
        logError(QStringLiteral("Unable to get font size !"));
        return -1;
    }
    if (percent >= 130)
        return 3;
    if (percent >= 115)
        return 2;
    if (percent >= 100)
        return 1;
    return 0;
}

int setFontSize(int index)
{
    // Any index outside 0..3 writes "100%".
    const char *scale = index >= 0 && index < 4 ? kFontScales[index] : "100%";
    return setResourceItem(kSettingsProvider, ResFraction, QStringLiteral("def_font_scale"), QLatin1String(scale));
}

bool hasTimeFormat()
{
    return !getTimeFormat().isEmpty();
}

QString getTimeFormat()
{
    return itemOrEmpty(kSettingsProvider, ResString, "def_time_12_24");
}

int setTimeFormat(const QString &value)
{
    return setResourceItem(kSettingsProvider, ResString, QStringLiteral("def_time_12_24"), value);
}

QString getDefaultInputMethod()
{
    return itemOrEmpty(kSettingsProvider, ResString, "config_defaultIME");
}

int setDefaultInputMethod(const QString &value)
{
    return setResourceItem(kSettingsProvider, ResString, QStringLiteral("config_defaultIME"), value);
}

QString getHomePage()
{
    return itemOrEmpty(kBrowser, ResString, "homepage_base");
}

int setHomePage(const QString &url)
{
    return setResourceItem(kBrowser, ResString, QStringLiteral("homepage_base"), url);
}

// ---- Bookmarks --------------------------------------------------------------------------

int getBookMarks(QList<BookMark> &list)
{
    // The list is emptied first, so on -1 it stays empty.
    list.clear();
    XMLDocument doc;
    XMLElement *array = nullptr;
    if (findBookmarkArray(doc, apkRoot() + QLatin1String(kBookmarkFile), false, array) != 0)
        return -1;
    // Items are taken in pairs, title then URL. An odd count gives a last bookmark with an empty
    // URL.
    for (XMLElement *item = array->FirstChildElement("item"); item;) {
        BookMark mark;
        mark.title = textFromXml(textOf(item), kBookMarkTitleMaxBytes);
        XMLElement *urlItem = item->NextSiblingElement("item");
        if (urlItem)
            mark.url = textFromXml(textOf(urlItem), kBookMarkUrlMaxBytes);
        list.append(mark);
        item = urlItem ? urlItem->NextSiblingElement("item") : nullptr;
    }
    return 0;
}

int setBookMarks(const QList<BookMark> &list)
{
    XMLDocument doc;
    XMLElement *array = nullptr;
    const QString path = apkRoot() + QLatin1String(kBookmarkFile);
    if (const int rc = findBookmarkArray(doc, path, true, array); rc != 0)
        return rc;
    // Every child of the array is removed, comments included, and each bookmark writes exactly two
    // items. An empty list leaves an empty array.
    array->DeleteChildren();
    for (const BookMark &mark : list) {
        for (const QByteArray &text : {mark.title, mark.url}) {
            XMLElement *item = doc.NewElement("item");
            item->SetText(textToXml(text).constData());
            array->InsertEndChild(item);
        }
    }
    return saveDocument(path, doc) ? 0 : -1;
}

// ---- Hotseat -------------------------------------------------------------------------------

QString hotseatLayoutPath()
{
    // For example a smaller side of 800 picks sw720dp and 600 to 719 picks sw600dp. Below 600, or
    // an unknown size of 0, picks plain "xml", which is used without checking that it exists.
    const QString root = apkRoot() + QStringLiteral("Launcher2/res/");
    const QString file = QStringLiteral("/default_workspace.xml");
    const int side = smallerDisplaySide();
    if (side >= 720)
        return firstExisting(root, {QStringLiteral("xml-sw720dp") + file, QStringLiteral("xml-sw720dp-v13") + file});
    if (side >= 600)
        return firstExisting(root, {QStringLiteral("xml-sw600dp") + file, QStringLiteral("xml-sw600dp-v13") + file});
    return root + QStringLiteral("xml") + file;
}

int getHotseatLayout(QList<HotseatItem> &list)
{
    const QString path = hotseatLayoutPath();
    if (!QFileInfo::exists(path)) {
        logError(QStringLiteral("xml file is not exists!"));
        return -1;
    }
    XMLDocument doc;
    if (!loadDocument(path, doc)) {
        logError(QStringLiteral("load xml file failed! "));
        return -1;
    }
    // Cleared only after the file loads, so on -1 the caller's list keeps its old content.
    list.clear();
    XMLElement *favorites = doc.FirstChildElement("favorites");
    // No favorites element, or one with no children, returns 0 with an empty list. Children that
    // are all non-hotseat return -2 below.
    if (!favorites || !favorites->FirstChildElement()) {
        logError(QStringLiteral("XmlElement is null! "));
        return 0;
    }
    // Comments between the items are passed over, not taken as the end.
    for (XMLElement *e = favorites->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!isHotseatFavorite(e))
            continue;
        HotseatItem item;
        // Extra attributes are kept in order so the writer can put them back on the rebuilt
        // element.
        for (const tinyxml2::XMLAttribute *a = e->FirstAttribute(); a; a = a->Next())
            if (!isHotseatRowAttribute(a->Name()))
                item.otherAttributes.append({QByteArray(a->Name()), QByteArray(a->Value())});
        item.packageName = QString::fromUtf8(e->Attribute("launcher:packageName"));
        item.className = QString::fromUtf8(e->Attribute("launcher:className"));
        item.screen = toIntOrZero(e->Attribute("launcher:screen"));
        item.x = toIntOrZero(e->Attribute("launcher:x"));
        item.y = toIntOrZero(e->Attribute("launcher:y"));
        list.append(item);
    }
    return list.isEmpty() ? -2 : 0;
}

int setHotseatLayout(const QList<HotseatItem> &list)
{
    const QString path = hotseatLayoutPath();
    if (!isReadableFile(path)) {
        logError(QStringLiteral("xml file is not exists!"));
        return -1;
    }
    XMLDocument doc;
    if (!loadDocument(path, doc)) {
        logError(QStringLiteral("load xml file failed! "));
        return -1;
    }
    // An empty layout element takes the first items.
    XMLElement *favorites = doc.FirstChildElement("favorites");
    if (!favorites) {
        logError(QStringLiteral("XmlElement is null! "));
        return -2;
    }
    // Matches are collected first and then deleted, because stepping on from an element that was
    // just deleted would read freed memory.
    QList<XMLElement *> hotseat;
    for (XMLElement *e = favorites->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (isHotseatFavorite(e))
            hotseat.append(e);
    }
    for (XMLElement *e : hotseat)
        favorites->DeleteChild(e);
    // New favorites go to the end of the favorites element, after every other child, in the list's
    // order.
    for (const HotseatItem &item : list) {
        XMLElement *e = doc.NewElement("favorite");
        e->SetAttribute("launcher:packageName", item.packageName.toUtf8().constData());
        e->SetAttribute("launcher:className", item.className.toUtf8().constData());
        e->SetAttribute("launcher:container", kHotseatContainer);
        e->SetAttribute("launcher:screen", item.screen);
        e->SetAttribute("launcher:x", item.x);
        e->SetAttribute("launcher:y", item.y);
        for (const auto &[name, value] : item.otherAttributes)
            e->SetAttribute(name.constData(), value.constData());
        favorites->InsertEndChild(e);
    }
    return saveDocument(path, doc) ? 0 : -1;
}

// ---- Wallpaper ----------------------------------------------------------------------------

QString getDefaultWallpaperPath()
{
    // A smaller side below 600, including an unknown size, picks the nodpi folders, and 600 to 719
    // picks sw600dp. From 6.0 on, a large display checks only the -v13 folder, and its png path is
    // returned even when no file exists there.
    const QString root = apkRoot();
    const QString file = QStringLiteral("/default_wallpaper.jpg");
    const QString res = QStringLiteral("framework-res/res/");
    const int side = smallerDisplaySide();
    if (side < 600)
        return firstExisting(root, {res + QStringLiteral("drawable-nodpi") + file,
                                    res + QStringLiteral("drawable-nodpi-v4") + file});
    if (side < 720)
        return firstExisting(root, {res + QStringLiteral("drawable-sw600dp-nodpi") + file,
                                    res + QStringLiteral("drawable-sw600dp-nodpi-v13") + file});
    if (systemVersionFromBuildProp().atLeast(SystemVersion(6, 0, 0))) {
        const QString jpg = res + QStringLiteral("drawable-sw720dp-nodpi-v13") + file;
        if (QFileInfo::exists(root + jpg))
            return root + jpg;
        return root + res + QStringLiteral("drawable-sw720dp-nodpi-v13/default_wallpaper.png");
    }
    return firstExisting(root, {res + QStringLiteral("drawable-sw720dp-nodpi") + file,
                                res + QStringLiteral("drawable-sw720dp-nodpi-v13") + file});
}
