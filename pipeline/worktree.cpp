/*
 * Shared work-tree helpers. The first group guards an unpack. setAsideWorkTree first recovers any
 * interrupted earlier unpack, renames ./tmp to kPreviousWorkTree and makes a fresh ./tmp carrying
 * kUnpackingMarker. restorePreviousWorkTree or dropPreviousWorkTree then ends the unpack. The rest
 * locate level-1 files regardless of case, size images from a sparse header or file length, and
 * pick default partition sizes from the bootloader's partition table.
 */
#include "worktree.h"

#include "bootloader/ascsetting.h"
#include "core/dirhelpers.h"
#include "core/runlog.h"
#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// The exact spelling wins when several spellings coexist. Otherwise the name-sorted listing gives
// the first case-insensitive match, e.g. "system.partition" finds "system.PARTITION". Directories
// never match.
QString findFileIgnoringCase(const QString &folder, const QString &name)
{
    const QString spelled = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    if (QFileInfo(spelled).isFile())
        return spelled;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder.endsWith(QLatin1Char('/')) ? folder + entry : folder + QLatin1Char('/') + entry;
    return spelled;
}

// Unlike findFileIgnoringCase, gives an empty string rather than the would-be path when no file
// exists.
QString partitionImageIn(const QString &folder, const QString &name)
{
    const QString path = findFileIgnoringCase(folder, name + QStringLiteral(".PARTITION"));
    return QFileInfo(path).isFile() ? path : QString();
}

namespace {

const QString kTmp = QStringLiteral("./tmp");

// A plain rename copies nothing and leaves errno set for the callers' messages.
bool renameFolder(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A tree an interrupted unpack left: the previous one waits beside it.
void recoverInterruptedUnpack()
{
    const QString previous = QString::fromLatin1(kPreviousWorkTree);
    // Three cases: no previous tree, nothing to do; ./tmp without the marker, the new tree was
    // complete; ./tmp missing or still marked, the previous tree goes back.
    if (!QFileInfo(previous).isDir())
        return;
    if (QFileInfo::exists(kTmp) && !QFileInfo::exists(QString::fromLatin1(kUnpackingMarker))) {
        // The new tree was complete; only the removal of the old one was cut short.
        removeDirByShell(previous);
        return;
    }
    logInfo(QStringLiteral("An unpack was interrupted: the work tree before it is put back"));
    removeDirByShell(kTmp);
    if (!renameFolder(previous, kTmp))
        logWarning(QStringLiteral("Cannot rename %1 to %2: %3").arg(previous, kTmp, QString::fromLocal8Bit(strerror(errno))));
}

} // namespace

bool setAsideWorkTree(QString *error)
{
    // Recovery runs first, so a leftover previous tree is dropped or put back before a new one is
    // set aside; one still present afterwards blocks the unpack.
    recoverInterruptedUnpack();
    const QString previous = QString::fromLatin1(kPreviousWorkTree);
    if (QFileInfo::exists(previous)) {
        *error = QStringLiteral("%1 is in the way and cannot be removed").arg(previous);
        return false;
    }
    // A dangling symlink at ./tmp fails exists() but must still be moved aside.
    const bool hadTree = QFileInfo::exists(kTmp) || QFileInfo(kTmp).isSymLink();
    if (hadTree && !renameFolder(kTmp, previous)) {
        *error = QStringLiteral("Cannot rename %1 to %2: %3").arg(kTmp, previous, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // NewOnly fails when a marker already exists. On any failure the half-made ./tmp is removed
    // and the old tree renamed back.
    if (!QDir().mkdir(kTmp)
        || !QFile(QString::fromLatin1(kUnpackingMarker)).open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = QStringLiteral("Cannot create %1").arg(kTmp);
        removeDirByShell(kTmp);
        if (hadTree)
            renameFolder(previous, kTmp);
        return false;
    }
    return true;
}

bool restorePreviousWorkTree()
{
    // ./tmp is removed even when there is no previous tree; true then, with nothing to put back.
    removeDirByShell(kTmp);
    const QString previous = QString::fromLatin1(kPreviousWorkTree);
    if (!QFileInfo(previous).isDir())
        return true;
    if (!renameFolder(previous, kTmp)) {
        logWarning(QStringLiteral("Cannot rename %1 back to %2: %3")
                       .arg(previous, kTmp, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    logInfo(QStringLiteral("The previous work tree was kept"));
    return true;
}

void dropPreviousWorkTree()
{
    // The marker goes before the old tree. If the removal is cut short, recovery sees an unmarked
    // ./tmp and only finishes removing the old tree.
    QFile::remove(QString::fromLatin1(kUnpackingMarker));
    removeDirByShell(QString::fromLatin1(kPreviousWorkTree));
}

QString level1File(const QString &name)
{
    return findFileIgnoringCase(QStringLiteral("./tmp/level1"), name);
}

bool level1FileExists(const QString &name)
{
    return QFileInfo(level1File(name)).isFile();
}

bool replaceFileWithCopy(const QString &source, const QString &destination, QString *error)
{
    std::string why;
    if (rangecopy::copyFile(QFile::encodeName(source).toStdString(), QFile::encodeName(destination).toStdString(),
                            0644, why))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(why.c_str());
    return false;
}

qint64 declaredImageSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    unsigned char header[sparse::kFileHeaderSize];
    // A short read or a foreign magic falls back to the file length. Sparse header 262144 blocks ×
    // 4096 gives 1073741824, multiplied in 64 bits.
    if (file.read(reinterpret_cast<char *>(header), sizeof header) == qint64(sizeof header)) {
        const sparse::FileHeader h = sparse::decodeFileHeader(header);
        if (h.magic == sparse::kMagic)
            return qint64(h.totalBlocks) * qint64(h.blockSize);
    }
    return file.size();
}

namespace {

// A size in whole MiB that an int holds, from a size in bytes; nothing for
// sizes below 1 MiB or beyond.
std::optional<int> wholeMegabytes(quint64 bytes)
{
    // Truncates to whole MiB: 1572864 bytes gives 1, 1048575 gives 0 and so nothing.
    const quint64 mib = bytes >> 20;
    if (mib == 0 || mib > quint64(INT_MAX))
        return std::nullopt;
    return int(mib);
}

} // namespace

std::optional<int> defaultPartitionSizeMb(const QString &name)
{
    const PartitionTable table =
        read_partition_table(QFile::encodeName(level1File(QStringLiteral("bootloader.PARTITION"))).toStdString());
    const PartitionEntry *entry = table.find(name.toStdString());
    // The table size is skipped for a missing entry, the last partition, or a size under 1 MiB;
    // the image's size is then used.
    if (entry && !is_last_partition(*entry))
        if (const std::optional<int> mib = wholeMegabytes(entry->size))
            return mib;
    const qint64 declared = declaredImageSize(level1File(name + QStringLiteral(".PARTITION")));
    // A read failure (-1) or an empty image gives nothing.
    return declared > 0 ? wholeMegabytes(quint64(declared)) : std::nullopt;
}
