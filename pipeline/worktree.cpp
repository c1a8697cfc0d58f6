#include "worktree.h"

#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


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
