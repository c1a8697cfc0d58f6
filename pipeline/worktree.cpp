#include "worktree.h"

#include "bootloader/ascsetting.h"
#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>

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
