/*
 * Resolves first-level work-tree names by their exact spelling first, then by a case-insensitive
 * match.
 */
#include "level1files.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kLevel1 = QStringLiteral("./tmp/level1");

QString findFile(const QString &name)
{
    const QDir dir(kLevel1);
    // An exact match returns without listing the folder. Otherwise the first name-sorted entry
    // that matches ignoring case wins, hidden files included.
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

} // namespace

QString level1File(const QString &name)
{
    const QString found = findFile(name);
    // With no match, the path as spelled is still returned, so callers can create the file there.
    return found.isEmpty() ? kLevel1 + QLatin1Char('/') + name : found;
}

bool level1FileExists(const QString &name) { return !findFile(name).isEmpty(); }
