#include "worktree.h"

#include "bootloader/ascsetting.h"
#include "imageformats/sparseformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <climits>
#include <cstdio>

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
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
        return false;
    }
    const QFileInfo target(destination);
    QTemporaryFile out(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!out.open()) {
        if (error)
            *error = QStringLiteral("cannot write beside %1: %2").arg(destination, out.errorString());
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0 || (n > 0 && out.write(buffer.constData(), n) != n)) {
            if (error)
                *error = QStringLiteral("cannot copy %1 to %2: %3")
                             .arg(source, destination, n < 0 ? in.errorString() : out.errorString());
            return false;
        }
        if (n == 0)
            break;
    }
    if (!out.flush()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(destination, out.errorString());
        return false;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::ReadOther);
    // rename() replaces the old file in one step; QFile::rename would refuse.
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(destination).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot replace %1").arg(destination);
        return false;
    }
    out.setAutoRemove(false);
    return true;
}

qint64 declaredImageSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    unsigned char header[sparse::kFileHeaderSize];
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
    if (entry && !is_last_partition(*entry))
        if (const std::optional<int> mib = wholeMegabytes(entry->size))
            return mib;
    const qint64 declared = declaredImageSize(level1File(name + QStringLiteral(".PARTITION")));
    return declared > 0 ? wholeMegabytes(quint64(declared)) : std::nullopt;
}
