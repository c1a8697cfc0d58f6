/*
 * Fixture for the adb tests. StandInAdb writes an "adb" shell script into root + ".bin" and puts
 * that folder first on PATH until the object is destroyed. DeviceLayout::write lays out the files
 * under root that the script's pull copies. A device path is appended to root as is, so "/data/x"
 * is read from root/data/x.
 */
#include "devicefixture.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

// PATH is saved before it changes and restored by the destructor, so overlapping instances must be
// destroyed in reverse order.
StandInAdb::StandInAdb(const QString &root) : rootFolder(root), previousPath(qgetenv("PATH"))
{
    const QString bin = root + QStringLiteral(".bin");
    QDir().mkpath(bin);
    QDir().mkpath(root);
    // The script exits 2 for anything but pull and 1 when root + $2 is not a file; otherwise it
    // copies into folder $3. The root is embedded in single quotes, so it must not contain one.
    const QByteArray script = "#!/bin/sh\n"
                              "# stand-in adb: pull DEVICE_PATH FOLDER\n"
                              "[ \"$1\" = pull ] || exit 2\n"
                              "src='" + QFile::encodeName(root) + "'\"$2\"\n"
                              "[ -f \"$src\" ] || { echo \"adb: error: remote object '$2' does not exist\" >&2; exit 1; }\n"
                              "cp \"$src\" \"$3/\"\n";
    writeFile(bin + QStringLiteral("/adb"), script);
    // Owner read, write and execute, so the shell can run it through PATH.
    QFile::setPermissions(bin + QStringLiteral("/adb"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Prepended so this script is found before any other adb on PATH.
    qputenv("PATH", QFile::encodeName(bin) + ':' + previousPath);
}

StandInAdb::~StandInAdb()
{
    qputenv("PATH", previousPath);
}

namespace {

void runSql(const QString &path, const QList<QPair<QByteArray, QList<QByteArray>>> &statements)
{
    // section(..., 0, -2) drops the file name, creating the database's parent folder.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    for (const auto &[sql, values] : statements) {
        sqlite3_stmt *stmt = nullptr;
        // Each statement is prepared, bound with its values as text ?1, ?2, ..., stepped once and
        // finalized; SQLITE_TRANSIENT makes SQLite copy the bound text.
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        for (int i = 0; i < values.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, values[i].constData(), int(values[i].size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

} // namespace

void DeviceLayout::write(const QString &root) const
{
    // Clearing root/data first means repeated writes do not append rows to existing databases.
    QDir(root + QStringLiteral("/data")).removeRecursively();
    const QString settings = root + QStringLiteral("/data/data/com.android.providers.settings/databases/settings.db");
    QList<QPair<QByteArray, QList<QByteArray>>> s = {
        {"create table system(_id integer primary key, name text, value text)", {}},
        {"create table secure(_id integer primary key, name text, value text)", {}},
        {"insert into system(name,value) values(?1,?2)", {"screen_off_timeout", "600000"}},
        {"insert into system(name,value) values(?1,?2)", {"screen_brightness", "150"}},
        {"insert into system(name,value) values(?1,?2)", {"font_scale", fontScale}},
        {"insert into system(name,value) values(?1,?2)", {"time_12_24", "24"}},
        {"insert into secure(name,value) values(?1,?2)", {"default_input_method", "com.a/.Ime"}},
    };
    runSql(settings, s);
    QList<QPair<QByteArray, QList<QByteArray>>> b = {{"create table bookmarks(_id integer primary key, title text, url text)", {}}};
    for (const auto &[title, url] : bookmarks)
        b.append({"insert into bookmarks(title,url) values(?1,?2)", {title, url}});
    runSql(root + QStringLiteral("/data/data/com.android.browser/databases/browser2.db"), b);
    if (browserPreferences)
        writeFile(root + QStringLiteral("/data/data/com.android.browser/shared_prefs/com.android.browser_preferences.xml"),
                  "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n"
                  "    <string name=\"last_paused\">1</string>\n"
                  "    <string name=\"homepage\">http://home/?a=1&amp;b='2'</string>\n</map>\n");
    // Each property file holds just the value, with no trailing newline.
    if (properties) {
        writeFile(root + QStringLiteral("/data/property/persist.sys.timezone"), "Europe/Berlin");
        writeFile(root + QStringLiteral("/data/property/persist.sys.language"), "de");
        writeFile(root + QStringLiteral("/data/property/persist.sys.country"), "DE");
    }
}
