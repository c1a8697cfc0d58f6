/*
 * Moves device settings between the values the getters and setters handle, three database files
 * under ./tmp/Setting, a zip of those files and the partition tables of the bootloader images. The
 * export functions read current values (or the table in bootloader.PARTITION) and write one
 * database per group, and createSettingArchive zips the chosen databases. extractSettingArchive
 * reads an archive into a staging folder beside the setting folder, checking each entry's name,
 * type, size and SQLite header, then renames the staging folder into place. The import functions
 * read the databases back, refuse control characters or out-of-range numbers before writing
 * anything, then write through the setters and report what went in before any failure. The setting
 * folder's path is relative, so everything here resolves against the current working directory.
 */
#include "settingsarchive.h"

#include "android/apkresources.h"
#include "android/buildprop.h"
#include "core/archivehelper.h"
#include "core/runlog.h"
#include "imageformats/rangecopy.h"
#include "imageformats/safename.h"
#include "pipeline/imagelist.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstring>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each group is used as a bit flag: createSettingArchive tests groups & g, and readSettingEntries
// ORs the groups it finds into its result.
const SettingGroup kGroups[] = {SettingProduct, SettingDefault, SettingPartition};

// The path level1File gives for name, encoded with QFile::encodeName for SettingsFile::open.
std::string bootloaderImage(const QString &name)
{
    return QFile::encodeName(level1File(name)).toStdString();
}

// Writes the records over the partition table of an image already open.
bool writeRecords(SettingsFile &file, const PartitionRecords &records)
{
    // The whole record array goes in one call with the size of one entry; a failure is logged with
    // the file's trimmed message.
    if (file.writePartitions(records.data(), sizeof(PartitionEntry)) != BL_OK) {
        logError(QString::fromLocal8Bit(file.message()).trimmed());
        return false;
    }
    return true;
}

} // namespace

QString settingFolder()
{
    // Relative, so its parent ./tmp must already exist in the working directory;
    // extractSettingArchive checks this before staging.
    return QStringLiteral("./tmp/Setting");
}

QString settingDbName(SettingGroup group)
{
    // Any value other than SettingProduct or SettingDefault, combined flags included, maps to the
    // partition database.
    switch (group) {
    case SettingProduct:
        return QStringLiteral("ProductInfoSetting.db");
    case SettingDefault:
        return QStringLiteral("DefaultSetting.db");
    default:
        return QStringLiteral("PartitionSetting.db");
    }
}

QString settingDbPath(SettingGroup group)
{
    return settingFolder() + QLatin1Char('/') + settingDbName(group);
}

bool makeSettingFolder()
{
    // A link (or a file) at the folder's place would take the databases
    // elsewhere: it goes, and a real folder is made.
    const QFileInfo info(settingFolder());
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        QFile::remove(settingFolder());
    // A real folder that already exists passes; false also when a link still stands there after
    // the removal.
    return QDir().mkpath(settingFolder()) && !QFileInfo(settingFolder()).isSymLink();
}

bool exportProductInfoDb()
{
    // A getter that returns nothing leaves its field empty rather than failing the export.
    ProductInfo info;
    info.product = getProduct().value_or(QByteArray());
    info.model = getModel().value_or(QByteArray());
    info.vendor = getVendor().value_or(QByteArray());
    return writeProductInfoDb(info, settingDbPath(SettingProduct)) == 0;
}

DefaultExport exportDefaultSettingDb()
{
    DefaultSettings s;
    s.screenOffTimeout = getScreenOffTimeout();
    s.screenBrightness = getScreenBrightness();
    s.fontSize = getFontSize();
    s.timeFormat = getTimeFormat();
    s.timeZone = QString::fromUtf8(getTimeZone().value_or(QByteArray()));
    s.language = QString::fromUtf8(getLanguage().value_or(QByteArray()));
    s.defaultInputMethod = getDefaultInputMethod();
    s.homePage = getHomePage();
    // A failed bookmark read returns before the database is written, so no DefaultSetting.db comes
    // from this call.
    if (getBookMarks(s.bookmarks) != 0)
        return DefaultExport::NoBookmarks;
    return writeDefaultSettingDb(s, settingDbPath(SettingDefault)) == 0 ? DefaultExport::Done : DefaultExport::WriteFailed;
}

PartitionExport exportPartitionDb()
{
    SettingsFile file;
    if (file.open(bootloaderImage(QStringLiteral("bootloader.PARTITION"))) != BL_OK) {
        logError(QString::fromLocal8Bit(file.message()).trimmed());
        return PartitionExport::CannotOpen;
    }
    // Records the table does not reach stay zero.
    PartitionRecords records{};
    // A failed read is only logged and does not stop the export: the database is still written
    // from whatever records holds.
    if (file.readPartitions(records.data(), sizeof(PartitionEntry)) != BL_OK)
        logError(QString::fromLocal8Bit(file.message()).trimmed());
    file.close();
    return writePartitionDb(records, settingDbPath(SettingPartition)) == 0 ? PartitionExport::Done
                                                                            : PartitionExport::WriteFailed;
}

namespace {

bool isControl(uint c)
{
    // C0 controls and DEL only; bytes from 0x80 up, such as parts of UTF-8 sequences, never count.
    return c < 0x20 || c == 0x7f;
}

bool hasControlCharacter(const QByteArray &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return isControl(uchar(c)); });
}

// The text with its control characters shown as \xNN, for a message.
QString shown(const QByteArray &text)
{
    // Decodes as UTF-8 first, so each UTF-16 unit is tested; for example "a<TAB>b" becomes
    // "a\x09b".
    QString out;
    for (const QChar c : QString::fromUtf8(text)) {
        if (isControl(c.unicode()))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString controlProblem(const char *name, const QByteArray &value)
{
    return QStringLiteral("%1='%2' holds a control character").arg(QLatin1String(name), shown(value));
}

GroupImport outcome(ImportOutcome o, const QString &message)
{
    // Every outcome, refusals and failures included, is logged at info level and returned with its
    // message.
    logInfo(message);
    return GroupImport{o, message};
}

// The message of a write that failed after others went in.
QString failedAfter(const QString &what, const QStringList &written)
{
    // Example: what "Model" with written {"Product"} gives "Model could not be written; written
    // before it: Product".
    return written.isEmpty() ? QStringLiteral("%1 could not be written; nothing was written").arg(what)
                             : QStringLiteral("%1 could not be written; written before it: %2").arg(what, written.join(QStringLiteral(", ")));
}

} // namespace

GroupImport importProductInfoDb(ProductInfo &info)
{
    // info is filled by the read and keeps those values even when the import is refused.
    if (readProductInfoDb(info, settingDbPath(SettingProduct)) != 0)
        return outcome(ImportOutcome::Failed, QStringLiteral("cannot read %1").arg(settingDbName(SettingProduct)));
    const struct
    {
        const char *name;
        QByteArray value;
        int (*set)(const QByteArray &);
    } fields[] = {{"Product", info.product, setProduct}, {"Model", info.model, setModel}, {"Vendor", info.vendor, setVendor}};
    // All three fields are checked before any is written, so a refusal leaves every value
    // unchanged.
    for (const auto &f : fields) {
        if (hasControlCharacter(f.value))
            return outcome(ImportOutcome::Refused, controlProblem(f.name, f.value));
    }
    QStringList written;
    // Writes go in the order Product, Model, Vendor and skip empty fields; a failure stops the
    // loop without undoing earlier writes.
    for (const auto &f : fields) {
        if (f.value.isEmpty())
            continue;
        if (f.set(f.value) != 0)
            return outcome(ImportOutcome::Failed, failedAfter(QLatin1String(f.name), written));
        written << QLatin1String(f.name);
    }
    if (written.isEmpty())
        return outcome(ImportOutcome::NothingToWrite, QStringLiteral("the product information holds no value to write"));
    return outcome(ImportOutcome::Written, QStringLiteral("written: ") + written.join(QStringLiteral(", ")));
}

GroupImport importDefaultSettingDb(DefaultSettings &s)
{
    QString invalid;
    // readDefaultSettingDb names a value that is not a number in invalid, which refuses the whole
    // group.
    if (readDefaultSettingDb(s, settingDbPath(SettingDefault), &invalid) != 0)
        return outcome(ImportOutcome::Failed, QStringLiteral("cannot read %1").arg(settingDbName(SettingDefault)));
    if (!invalid.isEmpty())
        return outcome(ImportOutcome::Refused, invalid + QStringLiteral(" is not a number of its range"));
    // Ranges as the pages offer them; an absent value reads below them.
    if (s.screenOffTimeout < 0)
        return outcome(ImportOutcome::Refused, QStringLiteral("ScreenOffTimeout='%1' is out of range").arg(s.screenOffTimeout));
    // -1 passes as "absent" and is then skipped at the write, which needs a value of 0 or more;
    // 256 is refused.
    if (s.screenBrightness < -1 || s.screenBrightness > 255)
        return outcome(ImportOutcome::Refused, QStringLiteral("ScreenBrightness='%1' is out of range 0..255").arg(s.screenBrightness));
    if (s.fontSize < -1 || s.fontSize > 3)
        return outcome(ImportOutcome::Refused, QStringLiteral("FontSize='%1' is out of range 0..3").arg(s.fontSize));
    // An empty TimeFormat counts as absent; any other text but "12" or "24" is refused.
    if (!s.timeFormat.isEmpty() && s.timeFormat != QLatin1String("12") && s.timeFormat != QLatin1String("24"))
        return outcome(ImportOutcome::Refused, QStringLiteral("TimeFormat='%1' is neither 12 nor 24").arg(shown(s.timeFormat.toUtf8())));
    const QPair<const char *, QString> texts[] = {{"TimeZone", s.timeZone},
                                                  {"Language", s.language},
                                                  {"DefaultInputMethod", s.defaultInputMethod},
                                                  {"HomePage", s.homePage}};
    for (const auto &[name, value] : texts) {
        if (hasControlCharacter(value.toUtf8()))
            return outcome(ImportOutcome::Refused, controlProblem(name, value.toUtf8()));
    }
    // The message numbers bookmarks from 1, so the third entry is reported as bookmark 3.
    for (qsizetype i = 0; i < s.bookmarks.size(); ++i) {
        const BookMark &mark = s.bookmarks.at(i);
        if (hasControlCharacter(mark.title) || hasControlCharacter(mark.url))
            return outcome(ImportOutcome::Refused,
                           QStringLiteral("bookmark %1 ('%2', '%3') holds a control character").arg(i + 1).arg(shown(mark.title), shown(mark.url)));
    }

    // Each setting the database holds, then the bookmark list (which always
    // goes in: an empty list is the source package's list).
    struct Write
    {
        const char *name;
        bool wanted;
        std::function<int()> run;
    };
    // The lambdas capture s by reference and run within this call. The order sets what is already
    // written when a later setter fails; FontSize and TimeFormat are skipped, unlisted, when
    // hasFontSize or hasTimeFormat is false, and a zero ScreenOffTimeout passes the check but is
    // not written.
    const Write writes[] = {
        {"HomePage", !s.homePage.isEmpty(), [&] { return setHomePage(s.homePage); }},
        {"DefaultInputMethod", !s.defaultInputMethod.isEmpty(), [&] { return setDefaultInputMethod(s.defaultInputMethod); }},
        {"ScreenBrightness", s.screenBrightness >= 0, [&] { return setScreenBrightness(s.screenBrightness); }},
        {"FontSize", s.fontSize >= 0 && hasFontSize(), [&] { return setFontSize(s.fontSize); }},
        {"Language", !s.language.isEmpty(), [&] { return setLanguage(s.language.toUtf8()); }},
        {"TimeZone", !s.timeZone.isEmpty(), [&] { return setTimeZone(s.timeZone.toUtf8()); }},
        {"ScreenOffTimeout", s.screenOffTimeout > 0, [&] { return setScreenOffTimeout(s.screenOffTimeout); }},
        {"TimeFormat", !s.timeFormat.isEmpty() && hasTimeFormat(), [&] { return setTimeFormat(s.timeFormat); }},
        {"bookmarks", true, [&] { return setBookMarks(s.bookmarks); }},
    };
    QStringList written;
    for (const Write &w : writes) {
        if (!w.wanted)
            continue;
        if (w.run() != 0)
            return outcome(ImportOutcome::Failed, failedAfter(QLatin1String(w.name), written));
        written << QLatin1String(w.name);
    }
    return outcome(ImportOutcome::Written, QStringLiteral("written: ") + written.join(QStringLiteral(", ")));
}

PartitionImport importPartitionDb()
{
    // The read, opened, step1, step2 and refused members tell the caller how far the import got.
    PartitionImport result;
    PartitionRecords records{};
    // A read failure returns with read still false; readPartitionDb may also name a refusal in
    // refused.
    if (readPartitionDb(records, settingDbPath(SettingPartition), &result.refused) != 0)
        return result;
    result.read = true;
    // The scan stops at the first name with a control character or after the entry
    // is_last_partition marks.
    for (int i = 0; i < kMaxPartitions && result.refused.isEmpty(); ++i) {
        const QByteArray name = QByteArray::fromStdString(partition_name(records[size_t(i)]));
        if (hasControlCharacter(name))
            result.refused = QStringLiteral("Partition%1: ").arg(i) + controlProblem("Name", name);
        if (is_last_partition(records[size_t(i)]))
            break; // the entries after the last partition are never written
    }
    if (!result.refused.isEmpty()) {
        logError(QStringLiteral("Partition table refused: ") + result.refused);
        return result;
    }
    SettingsFile file;
    if (file.open(bootloaderImage(QStringLiteral("bootloader.PARTITION"))) != BL_OK) {
        logError(QString::fromLocal8Bit(file.message()).trimmed());
        return result;
    }
    // From here the table is written to bootloader.PARTITION (step1) and then to DDR.USB (step2);
    // step2 is tried whether or not step1 succeeded.
    result.opened = true;
    result.step1 = writeRecords(file, records);
    file.close();
    // The DDR image carries the same table.
    if (file.open(bootloaderImage(QStringLiteral("DDR.USB"))) != BL_OK)
        logError(QString::fromLocal8Bit(file.message()).trimmed());
    else
        result.step2 = writeRecords(file, records);
    // close is called even when the DDR.USB open failed.
    file.close();
    // The package's verify entry follows the bootloader image it describes.
    if (result.step1)
        refreshVerifyEntries();
    return result;
}

// error is written without a null check, so callers must pass one. A selected group whose database
// is missing fails before any zip is made.
bool createSettingArchive(const QString &archive, int groups, QString *error)
{
    QStringList files;
    for (SettingGroup g : kGroups) {
        if (!(groups & g))
            continue;
        if (!QFileInfo(settingDbPath(g)).isFile()) {
            *error = QStringLiteral("%1 is missing").arg(settingDbPath(g));
            return false;
        }
        files << settingDbPath(g);
    }
    logInfo(QStringLiteral("Create settings archive %1 from %2").arg(archive, files.join(QLatin1Char(' '))));
    const ArchiveResult r = createZip(archive, files);
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    return true;
}

namespace {

// Removes whatever stands at path without following it: a link goes as a
// link, a folder with its contents (links inside are removed, never followed).
bool removeEntryAt(const QString &path)
{
    const QFileInfo info(path);
    // Nothing at the path counts as removed; a dangling link does not exist but is still a link,
    // so it is removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Why an entry of the given type cannot be a settings database.
QString entryTypeProblem(archive_entry *entry)
{
    // Tested before the file type, since a hard-link entry can report a regular type; an empty
    // result means a regular file.
    if (archive_entry_hardlink(entry))
        return QStringLiteral("a hard link");
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return QString();
    case AE_IFLNK:
        return QStringLiteral("a symbolic link");
    case AE_IFDIR:
        return QStringLiteral("a folder");
    case AE_IFIFO:
        return QStringLiteral("a named pipe");
    case AE_IFCHR:
    case AE_IFBLK:
        return QStringLiteral("a device");
    case AE_IFSOCK:
        return QStringLiteral("a socket");
    default:
        return QStringLiteral("not a regular file");
    }
}

QString entryPathOf(archive_entry *entry)
{
    // Prefers the UTF-8 form and falls back to the locale's encoding; an entry with no path gives
    // an empty name, which readSettingEntries skips like the root folder.
    const char *utf8 = archive_entry_pathname_utf8(entry);
    if (utf8)
        return QString::fromUtf8(utf8);
    const char *mbs = archive_entry_pathname(entry);
    return mbs ? QString::fromLocal8Bit(mbs) : QString();
}

// Reads the three databases of an open archive into folder (fresh, made by
// the caller). Each must be a regular file under its own name; anything
// else, or more bytes than the caps allow, ends the read with error.
int readSettingEntries(archive *in, const QString &folder, QString *error)
{
    // The result is the bit set of groups read; 0 with error set means refusal, and 0 with error
    // empty means no known entry was found.
    int groups = 0;
    qint64 total = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(in, &entry);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings are accepted; only worse results end the read.
        if (r < ARCHIVE_WARN) {
            *error = QString::fromLocal8Bit(archive_error_string(in));
            return 0;
        }
        QString name = entryPathOf(entry);
        // Repeated prefixes go too: "././DefaultSetting.db" becomes "DefaultSetting.db".
        while (name.startsWith(QLatin1String("./")))
            name.remove(0, 2);
        if (name.isEmpty() || name == QLatin1String("."))
            continue; // the archive's own root folder
        SettingGroup group = SettingProduct;
        bool known = false;
        // Names match exactly and case-sensitively, so "x/DefaultSetting.db" is unknown.
        for (SettingGroup g : kGroups) {
            if (name == settingDbName(g)) {
                group = g;
                known = true;
            }
        }
        if (!known) {
            // The message says whether an unknown name is also an unsafe path, as
            // isSafeRelativePath judges it for Windows-born names.
            const bool safe = isSafeRelativePath(name.toUtf8().toStdString(), NameOrigin::WindowsBorn);
            *error = safe ? QStringLiteral("the entry \"%1\" is not one of %2, %3, %4")
                                .arg(name, settingDbName(SettingProduct), settingDbName(SettingDefault),
                                     settingDbName(SettingPartition))
                          : QStringLiteral("the entry \"%1\" has an unsafe path").arg(name);
            return 0;
        }
        if (const QString problem = entryTypeProblem(entry); !problem.isEmpty()) {
            *error = QStringLiteral("the entry \"%1\" is %2, not a regular file").arg(name, problem);
            return 0;
        }
        // A second entry with a name already read is refused instead of overwriting the first.
        if (groups & group) {
            *error = QStringLiteral("the entry \"%1\" is stored twice").arg(name);
            return 0;
        }
        const auto tooLarge = [&] {
            *error = QStringLiteral("the entry \"%1\" is larger than the %2 MiB a settings database may have")
                         .arg(name)
                         .arg(kSettingEntryMaxBytes >> 20);
            return 0;
        };
        // A declared size is checked before anything is written; the bytes are counted below as
        // well, since the size may be unset or wrong.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kSettingEntryMaxBytes)
            return tooLarge();

        // A fresh file in a fresh folder: nothing stands there to be followed.
        const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + name);
        // O_EXCL and O_NOFOLLOW make the open fail if anything, a link included, already stands at
        // target.
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            *error = QStringLiteral("cannot create %1: %2").arg(QFile::decodeName(target), QString::fromLocal8Bit(std::strerror(errno)));
            return 0;
        }
        qint64 size = 0;
        // The first 16 bytes, gathered across reads: a first read of 10 bytes fills head[0..9] and
        // the next read supplies 6 more.
        char head[16] = {};
        for (;;) {
            const la_ssize_t got = archive_read_data(in, buffer.data(), buffer.size());
            if (got == 0)
                break;
            if (got < 0) {
                *error = QStringLiteral("the entry \"%1\": %2").arg(name, QString::fromLocal8Bit(archive_error_string(in)));
                ::close(fd);
                return 0;
            }
            if (size < qint64(sizeof head))
                std::memcpy(head + size, buffer.data(), size_t(std::min<qint64>(got, qint64(sizeof head) - size)));
            size += got;
            // total runs across all entries, so three entries within their own cap can still
            // exceed the archive cap together.
            total += got;
            if (size > kSettingEntryMaxBytes) {
                ::close(fd);
                return tooLarge();
            }
            if (total > kSettingArchiveMaxBytes) {
                ::close(fd);
                *error = QStringLiteral("the archive holds more than the %1 MiB the settings databases may have together")
                             .arg(kSettingArchiveMaxBytes >> 20);
                return 0;
            }
            // Each chunk goes at its own offset, size - got: after one full 65536-byte buffer, the
            // second chunk starts at 65536.
            if (!rangecopy::writeExact(fd, quint64(size - got), buffer.data(), size_t(got))) {
                *error = QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(target), QString::fromLocal8Bit(std::strerror(errno)));
                ::close(fd);
                return 0;
            }
        }
        if (::close(fd) != 0) {
            *error = QStringLiteral("cannot write %1").arg(QFile::decodeName(target));
            return 0;
        }
        // The SQLite header is "SQLite format 3" followed by a NUL, 16 bytes; the literal's
        // terminating NUL is part of the comparison.
        if (size < qint64(sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0) {
            *error = QStringLiteral("the entry \"%1\" is not an SQLite database").arg(name);
            return 0;
        }
        groups |= group;
    }
    return groups;
}

} // namespace

int extractSettingArchive(const QString &archive, QString *error)
{
    ensureUtf8Locale();
    // A database left by an earlier run must never pass for one of this
    // archive's; whatever stands at the folder's place goes, unfollowed.
    removeEntryAt(settingFolder());
    logInfo(QStringLiteral("Extract settings archive %1 into %2").arg(archive, settingFolder()));
    // Refusals return 0; success returns the bit set of groups read, for example SettingDefault |
    // SettingPartition.
    const auto fail = [&](const QString &why) {
        *error = why;
        logError(QStringLiteral("Settings archive %1 refused: %2").arg(archive, why));
        return 0;
    };

    // Only a regular file is opened, and without blocking: a named pipe
    // would otherwise hold the caller until something writes to it.
    const QByteArray path = QFile::encodeName(archive);
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(archive, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("%1 is not a regular file").arg(archive));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    const QString parent = QFileInfo(settingFolder()).path();
    if (!QFileInfo(parent).isDir()) {
        ::close(fd);
        return fail(QStringLiteral("the work tree %1 is missing").arg(parent));
    }
    // The databases go into a fresh folder beside the destination, which
    // takes its place only when the whole archive was read.
    QTemporaryDir staging(parent + QStringLiteral("/Setting.XXXXXX"));
    if (!staging.isValid()) {
        ::close(fd);
        return fail(QStringLiteral("cannot create a folder in %1").arg(parent));
    }

    struct archive *in = archive_read_new();
    archive_read_support_format_all(in);
    archive_read_support_filter_all(in);
    int groups = 0;
    QString why;
    // Reads in 1 MiB blocks; an open failure leaves groups at 0 with libarchive's message in why.
    if (archive_read_open_fd(in, fd, 1 << 20) != ARCHIVE_OK)
        why = QString::fromLocal8Bit(archive_error_string(in));
    else
        groups = readSettingEntries(in, staging.path(), &why);
    archive_read_free(in);
    ::close(fd);
    if (groups == 0) {
        // An empty reason with no groups means the archive held no known entry, such as one that
        // holds only its root folder.
        if (why.isEmpty())
            why = QStringLiteral("it holds none of %1, %2, %3")
                      .arg(settingDbName(SettingProduct), settingDbName(SettingDefault), settingDbName(SettingPartition));
        return fail(QStringLiteral("%1: %2").arg(archive, why));
    }
    // The setting folder was removed at the start, so the rename moves the staging folder into an
    // empty place.
    if (!QDir().rename(staging.path(), settingFolder()))
        return fail(QStringLiteral("cannot move the databases into %1").arg(settingFolder()));
    // The folder now lives at the setting folder's path, so the staging object must no longer
    // remove anything.
    staging.setAutoRemove(false);
    return groups;
}
