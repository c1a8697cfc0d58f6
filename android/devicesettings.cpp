/*
 * Pulls a fixed list of device files over adb into one local folder and answers setting queries
 * from those copies. pullDeviceFiles stores the folder in g_folder, and every reader builds its
 * paths from it through deviceFile, so it has to run before any reader. Settings and bookmarks
 * come from the pulled SQLite databases, the home page from the browser's XML preference file read
 * with tinyxml2, and time zone and locale from small property files. Readers return 0 on success
 * and a negative value on failure, usually after a line on stderr and in the run log.
 */
#include "devicesettings.h"

#include "core/process.h"
#include "core/runlog.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include <sqlite3.h>
#include <tinyxml2.h>

namespace {

// One file to pull: its absolute path on the device and the name its copy has in the local folder.
struct DeviceFile
{
    const char *devicePath;
    const char *localName;
};

// Each localName must equal the last component of its devicePath, because adb pull into a folder
// names the copy after the device file. The -shm and -wal files are pulled beside their database
// so SQLite can read changes still held in the write-ahead log. Only the first entry is required;
// the others may be absent on a device.
const DeviceFile kDeviceFiles[] = {
    {"/data/data/com.android.providers.settings/databases/settings.db", "settings.db"},
    {"/data/data/com.android.providers.settings/databases/settings.db-shm", "settings.db-shm"},
    {"/data/data/com.android.providers.settings/databases/settings.db-wal", "settings.db-wal"},
    {"/data/data/com.android.browser/databases/browser2.db", "browser2.db"},
    {"/data/data/com.android.browser/databases/browser2.db-shm", "browser2.db-shm"},
    {"/data/data/com.android.browser/databases/browser2.db-wal", "browser2.db-wal"},
    {"/data/data/com.android.launcher/databases/launcher.db", "launcher.db"},
    {"/data/data/com.android.browser/shared_prefs/com.android.browser_preferences.xml",
     "com.android.browser_preferences.xml"},
    {"/data/property/persist.sys.timezone", "persist.sys.timezone"},
    {"/data/property/persist.sys.country", "persist.sys.country"},
    {"/data/property/persist.sys.language", "persist.sys.language"},
};

// A pull of a database of a few megabytes over USB.
constexpr int kPullTimeoutMs = 60000;

// Set only by pullDeviceFiles and shared by all readers below.
QString g_folder;

QString deviceFile(const char *name)
{
    // Example: with g_folder "/tmp/dev" and name "launcher.db" this gives "/tmp/dev/launcher.db".
    return g_folder + QLatin1Char('/') + QLatin1String(name);
}

// Opens a pulled database for reading; logs and returns null when it cannot.
// Opened read-write so that SQLite can take in a pulled write-ahead log.
sqlite3 *openDeviceDb(const char *name)
{
    const QString path = deviceFile(name);
    sqlite3 *db = nullptr;
    // The file test comes first because the open is made without SQLITE_OPEN_CREATE, so a missing
    // copy must fail rather than be created; it also supplies the "no such file" text.
    if (!QFileInfo(path).isFile() ||
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // db is null here only when the file test failed; otherwise SQLite allocated a handle that
        // holds the error message.
        std::fprintf(stderr, "Can't open database:%s \n", db ? sqlite3_errmsg(db) : "no such file");
        logError(QStringLiteral("Can't open database:%1").arg(path));
        // SQLite returns a handle even when the open fails, so it is closed here; with a null db
        // the call does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Up to limit bytes of a pulled file; -1 (after the error lines) when it
// cannot be opened.
int readSmallFile(const char *name, qint64 limit, QByteArray &bytes)
{
    QFile file(deviceFile(name));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "open %s failed : %s \n", QFile::encodeName(file.fileName()).constData(),
                     file.errorString().toLocal8Bit().constData());
        logError(QStringLiteral("Can't open %1/%2").arg(g_folder, QLatin1String(name)));
        return -1;
    }
    // Reads at most limit bytes, so a longer file is cut short without error.
    bytes = file.read(limit);
    // The property files end in a line feed when written by hand.
    while (bytes.endsWith('\n') || bytes.endsWith('\r') || bytes.endsWith('\0'))
        bytes.chop(1);
    // A file holding only line ends and NULs gives empty bytes and still counts as success.
    return 0;
}

} // namespace

QString deviceSettingFolder()
{
    return g_folder;
}

int pullDeviceFiles(const QString &folder)
{
    // Recorded before any pull, so readers use this folder even when the pull below fails.
    g_folder = folder;
    for (const DeviceFile &f : kDeviceFiles) {
        const QString local = deviceFile(f.localName);
        // The symlink test catches a dangling link, which exists() reports as missing but which
        // would still be in the way of the copy.
        if (QFileInfo::exists(local) || QFileInfo(local).isSymLink()) {
            std::printf("Err:%s is alread exist,just remove it \n", QFile::encodeName(local).constData());
            std::fflush(stdout);
            // Removed so that a file absent on this device cannot leave behind a copy pulled from
            // an earlier device.
            QFile::remove(local);
        }
        ProcessOptions options;
        options.timeoutMs = kPullTimeoutMs;
        options.mergeChannels = true;
        const ProcessResult r =
            runProcess(QStringLiteral("adb"), {QStringLiteral("pull"), QString::fromLatin1(f.devicePath), folder}, options);
        // Only a failure of the settings database stops the loop; a failed pull of any other file
        // is ignored and just leaves that copy missing.
        if (&f == &kDeviceFiles[0] && !r.ok()) {
            std::fprintf(stderr, "get remote data failed \n");
            // adb's merged output explains the failure; when it printed nothing, the process error
            // text is used instead.
            const QString why = QString::fromLocal8Bit(r.output).trimmed();
            logError(QStringLiteral("adb pull %1 failed: %2").arg(QLatin1String(f.devicePath), why.isEmpty() ? r.errorString : why));
            // adb's own exit code when it ran to its end with a nonzero status; -1 when it did not
            // start, timed out or crashed.
            return r.finished && !r.crashed && r.exitCode != 0 ? r.exitCode : -1;
        }
    }
    return 0;
}

int getDeviceSetting(const QString &table, const QString &name, QString &value)
{
    // A table name cannot be a bound parameter: only the two tables read here pass.
    if (table != QLatin1String("system") && table != QLatin1String("secure"))
        return -1;
    sqlite3 *db = openDeviceDb("settings.db");
    if (!db)
        return -1;
    // Example: table "secure" gives "SELECT value FROM secure WHERE name=?1", with the name bound
    // below rather than pasted in.
    const QByteArray sql = "SELECT value FROM " + table.toLatin1() + " WHERE name=?1";
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        logError(QStringLiteral("query %1 failed: %2").arg(table, QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_close(db);
        return -1;
    }
    const QByteArray key = name.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the lifetime of key does not matter to the
    // statement.
    sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    // Cleared first, so a name with no row gives an empty value and a return of 0.
    value.clear();
    // Every row in turn: the last one wins.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        // A NULL column gives an empty string, which looks the same as an absent row.
        value = text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, 0)) : QString();
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // rc is SQLITE_DONE only when every row was stepped through; after a failed step -1 is
    // returned even though value may already hold an earlier row.
    return rc == SQLITE_DONE ? 0 : -1;
}

namespace {

// -2 means the database could not be read. An absent row or a value that is not a number gives 0
// from toInt instead.
int deviceNumber(const char *name)
{
    QString value;
    if (getDeviceSetting(QStringLiteral("system"), QLatin1String(name), value) != 0)
        return -2;
    return value.trimmed().toInt();
}

} // namespace

int getDeviceScreenOffTimeout()
{
    return deviceNumber("screen_off_timeout");
}

int getDeviceScreenBrightness()
{
    return deviceNumber("screen_brightness");
}

int getDeviceFontScale()
{
    QString value;
    if (getDeviceSetting(QStringLiteral("system"), QStringLiteral("font_scale"), value) != 0)
        return -1;
    // Matched as exact strings after trimming: "1.15" gives 2, while "1" or "1.00" gives -1.
    const QString scales[] = {QStringLiteral("0.85"), QStringLiteral("1.0"), QStringLiteral("1.15"), QStringLiteral("1.3")};
    for (int i = 0; i < 4; ++i) {
        if (value.trimmed() == scales[i])
            return i;
    }
    return -1;
}

int getDeviceTimeFormat(QString &value)
{
    return getDeviceSetting(QStringLiteral("system"), QStringLiteral("time_12_24"), value);
}

int getDeviceDefaultInputMethod(QString &value)
{
    return getDeviceSetting(QStringLiteral("secure"), QStringLiteral("default_input_method"), value);
}

int getDeviceTimeZone(QString &value)
{
    QByteArray bytes;
    if (readSmallFile("persist.sys.timezone", 256, bytes) != 0)
        return -1;
    value = QString::fromUtf8(bytes);
    return 0;
}

int getDeviceLanguage(QString &value)
{
    QByteArray language;
    QByteArray country;
    // Both files are required. Example: "en" and "US" give "en_US"; an empty country file gives
    // "en_".
    if (readSmallFile("persist.sys.language", 64, language) != 0 || readSmallFile("persist.sys.country", 64, country) != 0)
        return -1;
    value = QString::fromUtf8(language + '_' + country);
    return 0;
}

int getDeviceHomePage(QString &value)
{
    const QString path = deviceFile("com.android.browser_preferences.xml");
    if (!QFileInfo::exists(path)) {
        logError(QStringLiteral("%1 is not exists!").arg(path));
        return -1;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    tinyxml2::XMLDocument doc;
    if (doc.Parse(bytes.constData(), size_t(bytes.size())) != tinyxml2::XML_SUCCESS)
        return -1;
    // Expects a root <map> with <string name="..."> children; the first child named "homepage"
    // wins. An element with no text gives an empty value and 0.
    const tinyxml2::XMLElement *map = doc.FirstChildElement("map");
    const tinyxml2::XMLElement *e = map ? map->FirstChildElement("string") : nullptr;
    if (!e) {
        std::fprintf(stderr, "homepage is null! \n");
        return -1;
    }
    for (; e; e = e->NextSiblingElement("string")) {
        const char *name = e->Attribute("name");
        if (name && std::strcmp(name, "homepage") == 0) {
            value = QString::fromUtf8(e->GetText() ? e->GetText() : "");
            return 0;
        }
    }
    return -1;
}

int getDeviceBookMarks(QList<BookMark> &list)
{
    sqlite3 *db = openDeviceDb("browser2.db");
    if (!db)
        return -1;
    sqlite3_stmt *stmt = nullptr;
    list.clear();
    bool readable = false;
    // Every row is read except those whose title is exactly "Bookmarks".
    if (sqlite3_prepare_v2(db, "SELECT title,url FROM bookmarks WHERE title <> ?1", -1, &stmt, nullptr) == SQLITE_OK) {
        readable = true;
        // SQLITE_STATIC is enough because a string literal outlives the statement.
        sqlite3_bind_text(stmt, 1, "Bookmarks", -1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Copies the column into a QByteArray, because SQLite's text pointer is only valid
            // until the next step.
            auto column = [stmt](int i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                return text ? QByteArray(text, sqlite3_column_bytes(stmt, i)) : QByteArray();
            };
            list.append(BookMark{column(0), column(1)});
        }
        // A step that ends in an error (a damaged file) is no empty list.
        readable = sqlite3_errcode(db) == SQLITE_DONE || sqlite3_errcode(db) == SQLITE_OK;
    } else {
        logError(QStringLiteral("query bookmarks failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
    // When prepare failed, stmt is still null and finalizing it does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return readable ? 0 : -1;
}
