/*
 * Writes and reads the settings databases as SQLite files: the product information as rows of a
 * "system" table, the default settings as "system" rows plus a "bookmarks" table, and the
 * partition table as one table per index. Every writer goes through createDatabase, makes its
 * tables and adds rows with insertPair. Every reader goes through openForReading, gathers rows by
 * name with queryValues and parses numbers with storedNumber. A bad number does not fail a read:
 * it is reported in *invalid and replaced by an absent value. The Database holder closes the
 * handle on every return path.
 */
#include "settingsdb.h"

#include "core/runlog.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// The name/value table shared by the product and default databases; ID grows with each insert,
// which gives the row order the readers sort by.
const char kCreateSystem[] =
    "create table if not exists system(ID integer primary key autoincrement,name nvarchar(32),value nvarchar(256))";
const char kCreateBookmarks[] =
    "create table if not exists bookmarks(ID integer primary key autoincrement,name nvarchar(256),url nvarchar(256))";

// With a handle, SQLite's message for its last error; with none (the open never produced one),
// only the generic text for rc.
QString sqliteError(sqlite3 *db, int rc)
{
    return QStringLiteral("errno:%1 reason:%2").arg(rc).arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// One open database, closed when it goes.
class Database
{
public:
    // sqlite3_close does nothing on a null handle, so a Database that was never opened is
    // harmless, and a handle left behind by a failed open is still released.
    ~Database() { sqlite3_close(db); }
    sqlite3 *db = nullptr;
};

// Deletes whatever stands at path (a file, or a link, which is removed and
// never followed, dangling or not) and creates the database afresh in a new
// file made here, so SQLite never writes through an existing path.
bool createDatabase(Database &d, const QString &path)
{
    const QFileInfo info(path);
    // isSymLink is tested as well because exists() follows the link and is false for a dangling
    // one.
    if (info.exists() || info.isSymLink()) {
        std::printf("Warning:%s is areadly exist! just delete it! \n", QFile::encodeName(path).constData());
        std::fflush(stdout);
        QFile::remove(path);
    }
    // O_EXCL with O_NOFOLLOW fails instead of reusing anything still at path (a failed remove, or
    // something put there after it), so the database is always a file this call created.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        logError(QStringLiteral("create db failed! %1").arg(path));
        return false;
    }
    ::close(fd);
    // No SQLITE_OPEN_CREATE: SQLite opens the empty file just made, which it treats as an empty
    // database.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        logError(QStringLiteral("create db failed!"));
        return false;
    }
    return true;
}

// openFailure is the text logged when SQLite cannot open the file; the callers pass their own.
bool openForReading(Database &d, const QString &path, const char *openFailure)
{
    if (path.isEmpty()) {
        logError(QStringLiteral("invalid param!"));
        return false;
    }
    // Only a regular file: opening a named pipe would wait for a writer.
    QFile probe(path);
    // The probe open also refuses a file this process cannot read before SQLite sees it.
    if (!QFileInfo(path).isFile() || !probe.open(QIODevice::ReadOnly)) {
        logError(QStringLiteral("Err:%1 is not found!").arg(path));
        return false;
    }
    probe.close();
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &d.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        logError(QString::fromLatin1(openFailure));
        return false;
    }
    return true;
}

// Runs a statement without parameters; the result code.
int execute(sqlite3 *db, const char *sql)
{
    // No callback or error text is requested; callers turn the code into a message with
    // sqliteError.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Inserts one row (NULL, first, second) into table with both values bound.
int insertPair(sqlite3 *db, const QByteArray &table, const QByteArray &first, const QByteArray &second)
{
    // Only the values are bound; table is pasted into the SQL text, so callers pass the fixed
    // table names only.
    const QByteArray sql = "insert into " + table + " values (NULL,?1,?2)";
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the arrays only need to live for this
        // call.
        sqlite3_bind_text(stmt, 1, first.constData(), int(first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, second.constData(), int(second.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    // Also reached when prepare failed and stmt is still null, which finalize accepts.
    sqlite3_finalize(stmt);
    return rc;
}

// The rows of a query with two text columns, in row order; the result code.
int queryPairs(sqlite3 *db, const QByteArray &sql, QList<QPair<QByteArray, QByteArray>> &rows)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // The loop stops at the first code that is not SQLITE_ROW; rows read before an error stay
        // in rows and the error code is returned.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            auto column = [stmt](int i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                // A NULL column gives an empty array, which the readers treat like an absent
                // value.
                return text ? QByteArray(text, sqlite3_column_bytes(stmt, i)) : QByteArray();
            };
            rows.append({column(0), column(1)});
        }
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    return rc;
}

// The name/value rows of a value table, by name (the first row of a name wins).
int queryValues(sqlite3 *db, const QByteArray &table, QHash<QByteArray, QByteArray> &values, int *rowCount)
{
    QList<QPair<QByteArray, QByteArray>> rows;
    // Sorting by ID puts the earliest insert first, so of two rows named "Model" the first one
    // written is kept. rowCount counts every row, duplicates included.
    const int rc = queryPairs(db, "SELECT name,value FROM " + table + " ORDER BY ID", rows);
    for (const auto &row : rows) {
        if (!values.contains(row.first))
            values.insert(row.first, row.second);
    }
    *rowCount = int(rows.size());
    return rc;
}

QByteArray partitionTable(int index)
{
    // Index 3 gives "Partition3".
    return "Partition" + QByteArray::number(index);
}

} // namespace

// Writes the Product, Model and Vendor rows in that order; the first insert that fails ends the
// write with -1 and leaves a partly filled file.
int writeProductInfoDb(const ProductInfo &info, const QString &path)
{
    if (path.isEmpty()) {
        logError(QStringLiteral("invalid param!"));
        return -1;
    }
    Database d;
    if (!createDatabase(d, path))
        return -1;
    if (int rc = execute(d.db, kCreateSystem); rc != SQLITE_OK) {
        logError(QStringLiteral("create table failed, ") + sqliteError(d.db, rc));
        return -1;
    }
    const QPair<QByteArray, QByteArray> rows[] = {{"Product", info.product}, {"Model", info.model}, {"Vendor", info.vendor}};
    for (const auto &row : rows) {
        if (int rc = insertPair(d.db, "system", row.first, row.second); rc != SQLITE_OK) {
            logError(QStringLiteral("insert '%1' failed, ").arg(QString::fromLatin1(row.first)) + sqliteError(d.db, rc));
            return -1;
        }
    }
    return 0;
}

int readProductInfoDb(ProductInfo &info, const QString &path)
{
    Database d;
    if (!openForReading(d, path, "create db failed!"))
        return -1;
    QHash<QByteArray, QByteArray> values;
    int rows = 0;
    if (int rc = queryValues(d.db, "system", values, &rows); rc != SQLITE_OK) {
        logError(QStringLiteral("query system table failed, ") + sqliteError(d.db, rc));
        return -1;
    }
    // An empty system table counts as a failure, not as three empty values.
    if (rows == 0)
        return -1;
    // A name without a row reads as an empty array: with only a Product row, model and vendor come
    // back empty.
    info.product = values.value("Product");
    info.model = values.value("Model");
    info.vendor = values.value("Vendor");
    return 0;
}

int writeDefaultSettingDb(const DefaultSettings &s, const QString &path)
{
    if (path.isEmpty()) {
        logError(QStringLiteral("invalid param!"));
        return -1;
    }
    Database d;
    if (!createDatabase(d, path))
        return -1;
    if (int rc = execute(d.db, kCreateSystem); rc != SQLITE_OK) {
        logError(QStringLiteral("create table failed, ") + sqliteError(d.db, rc));
        return -1;
    }
    // Numbers are stored as decimal text and texts as UTF-8, the forms readDefaultSettingDb parses
    // back.
    const QPair<QByteArray, QByteArray> rows[] = {
        {"ScreenOffTimeout", QByteArray::number(s.screenOffTimeout)},
        {"ScreenBrightness", QByteArray::number(s.screenBrightness)},
        {"FontSize", QByteArray::number(s.fontSize)},
        {"TimeFormat", s.timeFormat.toUtf8()},
        {"TimeZone", s.timeZone.toUtf8()},
        {"Language", s.language.toUtf8()},
        {"DefaultInputMethod", s.defaultInputMethod.toUtf8()},
        {"HomePage", s.homePage.toUtf8()},
    };
    for (const auto &row : rows) {
        if (int rc = insertPair(d.db, "system", row.first, row.second); rc != SQLITE_OK)
            logError(QStringLiteral("insert '%1' failed, ").arg(QString::fromLatin1(row.first)) + sqliteError(d.db, rc));
    }
    // Reached even after failed system inserts, so the bookmarks are still written.
    if (int rc = execute(d.db, kCreateBookmarks); rc != SQLITE_OK) {
        logError(QStringLiteral("create table 'bookmarks' failed, ") + sqliteError(d.db, rc));
        return -1;
    }
    for (const BookMark &mark : s.bookmarks) {
        if (int rc = insertPair(d.db, "bookmarks", mark.title, mark.url); rc != SQLITE_OK) {
            logError(QStringLiteral("insert '%1' failed, ").arg(QString::fromLocal8Bit(mark.title)) + sqliteError(d.db, rc));
            return -1;
        }
    }
    return 0;
}

namespace {

// A stored number: optional minus sign and decimal digits, nothing else
// (blanks around it tolerated). Anything else names the row in *invalid.
template <typename T>
bool storedNumber(const QHash<QByteArray, QByteArray> &values, const char *name, T &out, T absent, QString *invalid)
{
    // A missing row is not an error: out takes the absent value and the result is true.
    if (!values.contains(name)) {
        out = absent;
        return true;
    }
    const QByteArray text = values.value(name).trimmed();
    bool ok = !text.isEmpty();
    if constexpr (std::is_signed_v<T>) {
        // The range check keeps a value that fits qlonglong but not T out: "3000000000" for an int
        // is refused and out becomes absent.
        const qlonglong v = text.toLongLong(&ok);
        ok = ok && v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
        out = ok ? T(v) : absent;
    } else {
        // No sign at all: an unsigned reader may take "-1" as the largest number.
        const qulonglong v = text.toULongLong(&ok);
        // toULongLong would accept "+5" or "-1"; both are refused here, as is a value wider than
        // T, such as "4294967296" for a uint32_t.
        ok = ok && !text.startsWith('-') && !text.startsWith('+') && v <= std::numeric_limits<T>::max();
        out = ok ? T(v) : absent;
    }
    // Only the first bad row is kept: once *invalid holds text, later failures leave it alone. The
    // untrimmed stored text is quoted.
    if (!ok && invalid && invalid->isEmpty())
        *invalid = QStringLiteral("%1='%2'").arg(QLatin1String(name), QString::fromUtf8(values.value(name)));
    return ok;
}

} // namespace

// Returns 0 even when a number was invalid; the caller learns of it only through *invalid.
int readDefaultSettingDb(DefaultSettings &s, const QString &path, QString *invalid)
{
    Database d;
    if (!openForReading(d, path, "open db failed!"))
        return -1;
    QHash<QByteArray, QByteArray> values;
    int rows = 0;
    if (int rc = queryValues(d.db, "system", values, &rows); rc != SQLITE_OK) {
        logError(QStringLiteral("query system table failed, ") + sqliteError(d.db, rc));
        return -1;
    }
    if (rows == 0)
        return -1;
    auto text = [&values](const char *name) { return QString::fromUtf8(values.value(name)); };
    // Every field is assigned, so nothing of the caller's earlier values survives: a missing text
    // becomes an empty QString.
    storedNumber(values, "ScreenOffTimeout", s.screenOffTimeout, 0, invalid);
    storedNumber(values, "ScreenBrightness", s.screenBrightness, -1, invalid);
    storedNumber(values, "FontSize", s.fontSize, -1, invalid);
    s.timeFormat = text("TimeFormat");
    s.timeZone = text("TimeZone");
    s.language = text("Language");
    s.defaultInputMethod = text("DefaultInputMethod");
    s.homePage = text("HomePage");

    QList<QPair<QByteArray, QByteArray>> marks;
    if (int rc = queryPairs(d.db, "SELECT name,url FROM bookmarks ORDER BY ID", marks); rc != SQLITE_OK) {
        logError(QStringLiteral("query bookmarks table failed, ") + sqliteError(d.db, rc));
        return -1;
    }
    // An empty table is an empty list: the package had no bookmarks.
    s.bookmarks.clear();
    int row = 0;
    for (const auto &mark : marks) {
        // Each bookmark is echoed to stdout, numbered from 1.
        std::printf("azResult[%d] = %s   %s \n", ++row, mark.first.constData(), mark.second.constData());
        s.bookmarks.append(BookMark{mark.first, mark.second});
    }
    std::fflush(stdout);
    return 0;
}

// For each index, one table with Name, Size and Offset rows and a Flag row; a failed Size or
// Offset insert is only logged, while a failed Name or Flag insert ends the write with -1.
int writePartitionDb(const PartitionRecords &records, const QString &path)
{
    if (path.isEmpty()) {
        logError(QStringLiteral("invalid param!"));
        return -1;
    }
    Database d;
    if (!createDatabase(d, path))
        return -1;
    for (int i = 0; i < kMaxPartitions; ++i) {
        const PartitionEntry &entry = records[size_t(i)];
        const QByteArray table = partitionTable(i);
        const QByteArray create = "create table if not exists " + table +
                                  "(ID integer primary key autoincrement,name nvarchar(32),value nvarchar(256))";
        if (int rc = execute(d.db, create.constData()); rc != SQLITE_OK) {
            logError(QStringLiteral("create table failed, ") + sqliteError(d.db, rc));
            return -1;
        }
        const QByteArray name = QByteArray::fromStdString(partition_name(entry));
        if (int rc = insertPair(d.db, table, "Name", name); rc != SQLITE_OK) {
            logError(QStringLiteral("insert 'name' failed, ") + sqliteError(d.db, rc));
            return -1;
        }
        // The cast to quint64 stores the unsigned decimal form that storedNumber's unsigned branch
        // accepts.
        if (int rc = insertPair(d.db, table, "Size", QByteArray::number(quint64(entry.size))); rc != SQLITE_OK)
            logError(QStringLiteral("insert 'Size' failed, ") + sqliteError(d.db, rc));
        if (int rc = insertPair(d.db, table, "Offset", QByteArray::number(quint64(entry.offset))); rc != SQLITE_OK)
            logError(QStringLiteral("insert 'Offset' failed, ") + sqliteError(d.db, rc));
        if (int rc = insertPair(d.db, table, "Flag", QByteArray::number(entry.mask_flags)); rc != SQLITE_OK) {
            logError(QStringLiteral("insert 'Flag' failed, ") + sqliteError(d.db, rc));
            return -1;
        }
    }
    return 0;
}

int readPartitionDb(PartitionRecords &records, const QString &path, QString *invalid)
{
    Database d;
    if (!openForReading(d, path, "create db failed!"))
        return -1;
    for (int i = 0; i < kMaxPartitions; ++i) {
        QHash<QByteArray, QByteArray> values;
        int rows = 0;
        // A table that does not exist makes the query fail, so it also ends the read with -1.
        // Entries of lower indexes have already been overwritten by then.
        if (int rc = queryValues(d.db, partitionTable(i), values, &rows); rc != SQLITE_OK) {
            logError(QStringLiteral("query bookmarks table failed, ") + sqliteError(d.db, rc));
            return -1;
        }
        if (rows == 0)
            return -1;
        // Zero-initialised, so a name shorter than the field is padded with NUL bytes and an
        // absent number stays 0.
        PartitionEntry entry{};
        const QByteArray name = values.value("Name");
        QString bad;
        // A name that is too long is reported but still stored, cut to the field's size; a name of
        // exactly the field's size is kept whole, with no NUL after it.
        if (name.size() > qsizetype(sizeof(entry.name)))
            bad = QStringLiteral("Name='%1' is longer than %2 bytes").arg(QString::fromUtf8(name)).arg(sizeof(entry.name));
        std::memcpy(entry.name, name.constData(), size_t(std::min<qsizetype>(name.size(), sizeof(entry.name))));
        // bad collects this partition's first problem; the name check runs first, so a long name
        // is reported over a bad number.
        storedNumber(values, "Size", entry.size, uint64_t(0), &bad);
        storedNumber(values, "Offset", entry.offset, uint64_t(0), &bad);
        storedNumber(values, "Flag", entry.mask_flags, uint32_t(0), &bad);
        // The table name is put in front of the partition's problem, as in "Partition3:
        // Size='abc'"; only the first partition with a problem is reported.
        if (!bad.isEmpty() && invalid && invalid->isEmpty())
            *invalid = QStringLiteral("%1: %2").arg(QString::fromLatin1(partitionTable(i)), bad);
        records[size_t(i)] = entry;
    }
    return 0;
}
