#pragma once
// Default settings kept in the decoded system apks (apk root + name, see
// apkpipeline.h): the settings provider's defaults, the browser's home page and
// bookmarks, the launcher's hotseat and the framework's default wallpaper.
//
// Every operation loads its XML file afresh; a write changes the document in
// memory and replaces the file only when every change succeeded, keeping the
// rest of the document (element order, attributes, namespaces, comments).

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Value types of res/values, by index: element name and file name.
enum ResourceType { ResInteger = 0, ResString = 1, ResFraction = 2, ResBool = 3, ResStringArray = 4 };

// ---- String values as the resource compiler reads them -------------------------
//
// A string in res/values is not taken literally when the apk is rebuilt: an
// apostrophe or a double quote must be escaped with a backslash (or the
// apostrophe stand inside double quotes), a backslash starts an escape, a
// leading "@" or "?" makes a reference, and outside double quotes every run of
// blanks becomes one blank and blanks at either end are dropped.

// The stored form of text, which the resource compiler reads back as text:
// backslash, quotes, line feed and tab escaped, a leading "@" or "?" escaped,
// and the whole text in double quotes when blanks at its ends or runs of
// blanks inside it must survive.
QString escapeResourceString(const QString &text);

// The text the resource compiler makes of a stored string (the reverse of
// escapeResourceString, and the reading of strings a decoder wrote).
QString unescapeResourceString(const QString &stored);

// Longest item text returned, in UTF-8 bytes (cut between whole characters).
inline constexpr int kResourceItemMaxBytes = 511;

// The text of the item named itemName in apk root + apkFolder +
// "/res/values/<type file>": empty when the type or the item is missing,
// nothing when the file is missing or cannot be parsed. A string (ResString)
// is given as the app sees it (unescapeResourceString).
std::optional<QString> getResourceItem(const QString &apkFolder, int type, const QString &itemName);

// Replaces the item's text. 0 on success; -1 file missing, unreadable or not
// parsable; -2 no element of the type; -3 no element of the type with that
// name (a missing item is never added). A string (ResString) is stored
// escaped (escapeResourceString), so it reads back as given.
int setResourceItem(const QString &apkFolder, int type, const QString &itemName, const QString &value);

// ---- Typed accessors ---------------------------------------------------------

int getScreenOffTimeout();                 // ms; 0 when missing
int setScreenOffTimeout(int milliseconds);
int getScreenBrightness();                 // -1 when the file is missing
int setScreenBrightness(int value);
bool hasFontSize();
int getFontSize();                         // 0..3 for 85/100/115/130 %, -1 unreadable
int setFontSize(int index);                // outside 0..3 writes "100%"
bool hasTimeFormat();
QString getTimeFormat();                   // "12" or "24"
int setTimeFormat(const QString &value);
QString getDefaultInputMethod();           // package/service
int setDefaultInputMethod(const QString &value);
QString getHomePage();
int setHomePage(const QString &url);

// ---- Browser bookmarks --------------------------------------------------------

// One bookmark of the browser's "bookmarks" string-array (title item, then
// address item), as the browser shows it: both are stored escaped like every
// string value (escapeResourceString). The title is in the locale's 8-bit encoding, at most 127
// bytes; the address at most 255 bytes. Both are cut between whole characters.
struct BookMark
{
    QByteArray title;
    QByteArray url;
};
inline constexpr int kBookMarkTitleMaxBytes = 127;
inline constexpr int kBookMarkUrlMaxBytes = 255;

// Reads the bookmarks in file order into list (emptied first). 0, or -1.
int getBookMarks(QList<BookMark> &list);

// Replaces the whole bookmark array by list. 0; -1 file missing or not
// parsable; -2 no string-array; -3 no "bookmarks" array.
int setBookMarks(const QList<BookMark> &list);

// ---- Launcher hotseat -------------------------------------------------------------

struct HotseatItem
{
    QString packageName;
    QString className;
    int screen = 0;
    int x = 0;
    int y = 0;
    // The element's other attributes (name, value) in file order, as read:
    // written back as they were.
    QList<std::pair<QByteArray, QByteArray>> otherAttributes = {};
};

// The layout file for the display: apk root + "Launcher2/res/xml-sw720dp/",
// "xml-sw600dp/" or "xml/" + "default_workspace.xml" by the smaller display
// side (720 or more, 600 or more, below 600; 0 when it cannot be detected).
// A launcher built by a newer packaging tool keeps its smallest-width layouts
// in "xml-sw720dp-v13" and "xml-sw600dp-v13"; those are used when the plain
// folder has no layout file.
QString hotseatLayoutPath();

// The "favorite" elements in the hotseat (container -101), in document
// order; shortcuts, folders and widgets there are not listed. 0 (also for an
// empty layout element); -2 when the layout has children but no such
// favorite; -1 file missing or not parsable.
int getHotseatLayout(QList<HotseatItem> &list);

// Replaces the elements getHotseatLayout lists by the list, appended as
// "favorite" elements after all other children; every other element stays
// as it is. 0; -1 file missing or not parsable; -2 no layout element.
int setHotseatLayout(const QList<HotseatItem> &list);

// ---- Wallpaper ------------------------------------------------------------------------

// apk root + the framework's default wallpaper for the display and the
// Android version (drawable-nodpi, -sw600dp-nodpi, -sw720dp-nodpi, or from 6.0
// -sw720dp-nodpi-v13 with a .png fallback). As for the layout file, the folder
// name with the version suffix of newer packaging tools (drawable-nodpi-v4,
// -sw600dp-nodpi-v13, -sw720dp-nodpi-v13) is used when only that one holds
// the file.
QString getDefaultWallpaperPath();
