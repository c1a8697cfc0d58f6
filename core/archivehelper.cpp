/*
 * Extracts archives of any format libarchive reads into a folder, and writes zip files from a list
 * of files or from a whole folder. Extraction walks the entries in archive order. It refuses names
 * that fail the safe-path check, symbolic links that would resolve outside the destination (also
 * through links the same archive made earlier) and unsafe hard-link targets. It then rewrites each
 * kept path to an absolute one under the canonical destination before the disk writer sees it. Zip
 * creation goes through writeZip, which streams each file into an atomic output committed over the
 * target only when all was written; both paths call ensureUtf8Locale first.
 */
#include "archivehelper.h"

#include "runlog.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/safename.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <mutex>

void ensureUtf8Locale()
{
    static std::once_flag once;
    // Runs once per process: the environment's locale is kept when its codeset is UTF-8, otherwise
    // LC_CTYPE becomes C.UTF-8, so libarchive's conversions between stored names and UTF-8 go
    // through a UTF-8 multibyte locale. Only LC_CTYPE is changed.
    std::call_once(once, [] {
        std::setlocale(LC_CTYPE, "");
        const char *codeset = nl_langinfo(CODESET);
        if (!codeset || (std::strcmp(codeset, "UTF-8") != 0 && std::strcmp(codeset, "utf8") != 0))
            std::setlocale(LC_CTYPE, "C.UTF-8");
    });
}

namespace {

// Strips a leading "./" and trailing "/" that archivers commonly store.
QString normalisedEntryPath(QString path)
{
    // Repeated, so "././etc/" becomes "etc"; an entry of just "./" becomes empty and
    // extractArchive skips it as the root folder.
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Whether a link stored at entryPath with the given target stays inside the
// destination once resolved. Nothing on disk is consulted, but the links this
// archive made before are: a chain such as a -> ".", b -> "a/.." climbs out
// of the folder although each target alone looks harmless.
bool linkStaysInside(const QString &entryPath, const QString &target, const QHash<QString, QString> &links)
{
    // An empty or absolute target always counts as leaving. The walk starts from the folder
    // holding the link: for entry "a/b/l", "../x" resolves to "a/x", while "../../../x" runs out
    // of folders and fails.
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    QStringList stack = entryPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    stack.removeLast();
    QStringList pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int expansions = 0;
    while (!pending.isEmpty()) {
        const QString p = pending.takeFirst();
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (stack.isEmpty())
                return false;
            stack.removeLast();
            continue;
        }
        stack << p;
        // Each prefix is looked up among earlier links. With a -> "." already written, b -> "a/.."
        // pushes "a", replaces it by ".", and then ".." finds the stack empty and fails.
        const auto link = links.constFind(stack.join(QLatin1Char('/')));
        if (link == links.cend())
            continue;
        // An earlier link of this archive: go on from where it points. A
        // chain too long (or a loop) counts as leaving.
        if (++expansions > 40 || link->startsWith(QLatin1Char('/')))
            return false;
        // The link's own name is popped and its target put before the rest of the path, so
        // resolution goes on from the link's folder.
        stack.removeLast();
        pending = link->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return true;
}

// Archives made on Windows (zip, rar, 7-Zip, cab, lha) may mean "\\" as a
// separator; tar and cpio archives come from Posix systems.
NameOrigin originOf(archive *in)
{
    // The base mask drops the variant bits, so each variant of a format maps to its base code.
    switch (archive_format(in) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_CAB:
    case ARCHIVE_FORMAT_LHA:
        return NameOrigin::WindowsBorn;
    default:
        return NameOrigin::Posix;
    }
}

bool safeEntryPath(const QString &path, NameOrigin origin)
{
    return isSafeRelativePath(path.toUtf8().toStdString(), origin);
}

QString entryName(archive_entry *entry)
{
    // The UTF-8 name is preferred; otherwise the stored name is decoded with the local 8-bit
    // codec, and no name at all becomes empty, which extraction skips.
    const char *utf8 = archive_entry_pathname_utf8(entry);
    if (utf8)
        return QString::fromUtf8(utf8);
    const char *mbs = archive_entry_pathname(entry);
    return mbs ? QString::fromLocal8Bit(mbs) : QString();
}

} // namespace

ArchiveResult extractArchive(const QString &archivePath, const QString &destination,
                             const ExtractOptions &options)
{
    ensureUtf8Locale();
    ArchiveResult result;
    // The destination must exist first, since canonicalFilePath gives an empty string for a
    // missing path.
    if (!QDir().mkpath(destination)) {
        result.error = QStringLiteral("cannot create ") + destination;
        return result;
    }
    // The canonical folder has no links in it, so libarchive's check for links
    // along each written path only ever looks at what the archive made.
    const QString destRoot = QFileInfo(destination).canonicalFilePath();

    archive *in = archive_read_new();
    archive_read_support_format_all(in);
    archive_read_support_filter_all(in);
    archive *out = archive_write_disk_new();
    // Names are checked above and made absolute below the canonical folder;
    // libarchive still refuses ".." and writing through a link. No UNLINK:
    // it would remove links along the way instead of refusing them.
    int flags = ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT;
    if (options.keepPermissions)
        flags |= ARCHIVE_EXTRACT_PERM;
    archive_write_disk_set_options(out, flags);
    // Standard lookup lets the writer map stored owner and group names to ids.
    archive_write_disk_set_standard_lookup(out);

    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(in, path.constData(), 1 << 20) != ARCHIVE_OK) {
        result.error = archivePath + QStringLiteral(": ") + QString::fromLocal8Bit(archive_error_string(in));
        // Both handles are freed here, as the cleanup after the loop is never reached on this
        // path.
        archive_read_free(in);
        archive_write_free(out);
        return result;
    }

    bool failed = false;
    QHash<QString, QString> links; // links written so far: entry path -> target
    for (;;) {
        archive_entry *entry = nullptr;
        int r = archive_read_next_header(in, &entry);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings are accepted; only ARCHIVE_FAILED or ARCHIVE_FATAL on a header stops the whole
        // run.
        if (r < ARCHIVE_WARN) {
            result.error = archivePath + QStringLiteral(": ") + QString::fromLocal8Bit(archive_error_string(in));
            failed = true;
            break;
        }
        const QString name = normalisedEntryPath(entryName(entry));
        if (name.isEmpty())
            continue; // the archive's own root folder
        // The origin decides how this name and any hard-link target are checked for separators.
        const NameOrigin origin = originOf(in);
        if (!safeEntryPath(name, origin)) {
            result.refused << name + QStringLiteral(": unsafe path");
            continue;
        }
        const char *linkTarget = archive_entry_symlink(entry);
        // keepOutsideLinks skips this check. The links map only grows from entries actually
        // written, so a refused link never takes part in later resolution.
        if (archive_entry_filetype(entry) == AE_IFLNK && linkTarget && !options.keepOutsideLinks
            && !linkStaysInside(name, QString::fromLocal8Bit(linkTarget), links)) {
            result.refused << name + QStringLiteral(": link leaves the folder");
            continue;
        }
        const char *hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            const QString hl = normalisedEntryPath(QString::fromLocal8Bit(hardlink));
            if (!safeEntryPath(hl, origin)) {
                result.refused << name + QStringLiteral(": unsafe hard link");
                continue;
            }
            // Hard-link targets are rewritten under destRoot like the entry's own path.
            archive_entry_update_hardlink_utf8(entry, (destRoot + QLatin1Char('/') + hl).toUtf8().constData());
        }
        archive_entry_update_pathname_utf8(entry, (destRoot + QLatin1Char('/') + name).toUtf8().constData());

        r = archive_write_header(out, entry);
        // A header the disk writer refuses is listed under refused and makes ok false, yet the
        // loop goes on to the next entry.
        if (r < ARCHIVE_WARN) {
            result.refused << name + QStringLiteral(": ") + QString::fromLocal8Bit(archive_error_string(out));
            failed = true;
            continue;
        }
        // Blocks are written at their offsets, so holes in sparse entries are kept. Anything but a
        // clean end of data, a failed write included, stops extraction with the entry's name in
        // the error.
        if (archive_entry_size(entry) > 0) {
            const void *buf;
            size_t size;
            la_int64_t offset;
            while ((r = archive_read_data_block(in, &buf, &size, &offset)) == ARCHIVE_OK) {
                if (archive_write_data_block(out, buf, size, offset) < ARCHIVE_WARN) {
                    r = ARCHIVE_FATAL;
                    break;
                }
            }
            if (r != ARCHIVE_EOF) {
                result.error = name + QStringLiteral(": ") + QString::fromLocal8Bit(archive_error_string(in));
                failed = true;
                break;
            }
        }
        if (archive_write_finish_entry(out) < ARCHIVE_WARN) {
            result.error = name + QStringLiteral(": ") + QString::fromLocal8Bit(archive_error_string(out));
            failed = true;
            break;
        }
        // Recorded only once the entry is written, under the normalised relative name that
        // linkStaysInside rebuilds prefixes from.
        if (archive_entry_filetype(entry) == AE_IFLNK && linkTarget)
            links.insert(name, QString::fromLocal8Bit(linkTarget));
        result.extracted << name;
    }
    archive_read_free(in);
    archive_write_free(out);
    // Refused entries alone leave ok true; callers find them in refused.
    result.ok = !failed;
    logInfo(QStringLiteral("Extracted %1 entries of %2 into %3").arg(result.extracted.size()).arg(archivePath, destination));
    for (const QString &r : result.refused)
        logInfo(QStringLiteral("Refused archive entry ") + r);
    if (!result.error.isEmpty())
        logInfo(QStringLiteral("Extraction error: ") + result.error);
    return result;
}

namespace {

// Writes a zip holding each (file, entry name) pair, to a temporary file that
// replaces archivePath only when complete.
ArchiveResult writeZip(const QString &archivePath, const QList<QPair<QString, QString>> &entries, bool store)
{
    ensureUtf8Locale();
    ArchiveResult result;
    AtomicOutput target;
    std::string why;
    // Every failure below returns before commit, so archivePath is replaced only by a complete
    // zip.
    if (!target.open(QFile::encodeName(archivePath).toStdString(), why)) {
        result.error = QStringLiteral("cannot write ") + archivePath;
        return result;
    }

    archive *out = archive_write_new();
    archive_write_set_format_zip(out);
    // Names are stored as UTF-8 in the zip headers; with store, members are written uncompressed.
    archive_write_set_options(out, "hdrcharset=UTF-8");
    if (store)
        archive_write_set_options(out, "compression=store");
    if (archive_write_open_fd(out, target.descriptor()) != ARCHIVE_OK) {
        result.error = QString::fromLocal8Bit(archive_error_string(out));
        archive_write_free(out);
        return result;
    }

    bool failed = false;
    for (const auto &[file, entryName] : entries) {
        QFile in(file);
        const QFileInfo info(file);
        if (!info.isFile() || !in.open(QIODevice::ReadOnly)) {
            result.error = QStringLiteral("cannot read ") + file;
            failed = true;
            break;
        }
        archive_entry *entry = archive_entry_new();
        archive_entry_update_pathname_utf8(entry, entryName.toUtf8().constData());
        // The size comes from the file before reading, and the content then streams in 1 MiB
        // chunks.
        archive_entry_set_size(entry, info.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        // Every member is a regular file with mode 0644 and the source's modification time in
        // whole seconds.
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, info.lastModified().toSecsSinceEpoch(), 0);
        if (archive_write_header(out, entry) != ARCHIVE_OK) {
            result.error = file + QStringLiteral(": ") + QString::fromLocal8Bit(archive_error_string(out));
            archive_entry_free(entry);
            failed = true;
            break;
        }
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty()) {
            if (archive_write_data(out, chunk.constData(), size_t(chunk.size())) < 0) {
                result.error = file + QStringLiteral(": ") + QString::fromLocal8Bit(archive_error_string(out));
                failed = true;
                break;
            }
        }
        archive_entry_free(entry);
        if (failed)
            break;
        result.extracted << entryName;
    }
    // A close error counts only when nothing failed before, so the first error is the one
    // reported.
    if (archive_write_close(out) != ARCHIVE_OK && !failed) {
        result.error = QString::fromLocal8Bit(archive_error_string(out));
        failed = true;
    }
    archive_write_free(out);
    if (!failed && !target.commit(why)) {
        result.error = QString::fromLocal8Bit(why.c_str());
        failed = true;
    }
    if (failed) {
        logInfo(QStringLiteral("Cannot create ") + archivePath + QStringLiteral(": ") + result.error);
        return result;
    }
    result.ok = true;
    logInfo(QStringLiteral("Created %1 holding %2").arg(archivePath, result.extracted.join(QStringLiteral(", "))));
    return result;
}

} // namespace

ArchiveResult createZip(const QString &archivePath, const QStringList &files)
{
    QList<QPair<QString, QString>> entries;
    for (const QString &file : files)
        entries.append({file, QFileInfo(file).fileName()});
    return writeZip(archivePath, entries, false);
}

ArchiveResult createZipFromFolder(const QString &archivePath, const QString &folder, bool store)
{
    QList<QPair<QString, QString>> entries;
    const QDir root(folder);
    // Unlike listFiles in the comparison code, QDir::System is left out, so special files are not
    // stored; folders get no entries, so empty ones are not kept.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        entries.append({file, root.relativeFilePath(file)});
    }
    // Sorting by member name gives the same zip order for the same folder, whatever order the
    // directory is read in.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return writeZip(archivePath, entries, store);
}
