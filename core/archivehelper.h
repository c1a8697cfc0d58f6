#pragma once
// Archive helper on libarchive: extracts zip, rar, cpio and tar archives into a
// folder and creates zip archives. Extraction checks every entry path by the
// one name rule (imageformats/safename.h: zip and rar names are Windows-born,
// tar and cpio names Posix), so entries with absolute paths, ".." or (in a
// Windows-born archive) a backslash are refused, and it never writes through
// a symbolic link. Zip archives are written through AtomicOutput.

#include <QString>
#include <QStringList>

struct ArchiveResult
{
    bool ok = false;          // the archive was read to its end and every kept entry written
    QStringList extracted;    // relative paths written (or stored, when creating)
    QStringList refused;      // "path: reason" for each entry left out
    QString error;            // why the operation failed, with the entry where known
};

struct ExtractOptions
{
    // Links whose targets leave the destination (absolute or through "..")
    // are refused by default. A ramdisk tree keeps them as plain link entries:
    // nothing is ever written through a link either way.
    bool keepOutsideLinks = false;
    // Keep the owner, group and permission bits stored in the archive.
    bool keepPermissions = true;
};

// Extracts every entry below destination (created when missing), overwriting
// existing files without asking.
ArchiveResult extractArchive(const QString &archivePath, const QString &destination,
                             const ExtractOptions &options = {});

// Creates (replaces) a zip archive holding each file under its own file name.
ArchiveResult createZip(const QString &archivePath, const QStringList &files);

// Creates (replaces) a zip archive of every file below folder, under its path
// relative to folder, in name order. With store, entries are not compressed
// (a boot animation must be stored so it can be read in place).
ArchiveResult createZipFromFolder(const QString &archivePath, const QString &folder, bool store = false);

// Sets a UTF-8 character type for this process when the environment's locale
// is not one: libarchive converts entry names through the C library's locale
// and gives no names for non-ASCII entries in the "C" locale.
void ensureUtf8Locale();
