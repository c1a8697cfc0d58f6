/*
 * Puts a copy of a folder in place all at once. copyFolderWhole first refuses a destination that
 * isInsideFolder finds within the source. It then copies the folder into a hidden scratch folder
 * beside the destination, removes the old destination and renames the copy into its place.
 * isInsideFolder compares canonical paths, and through resolved it can also judge a destination
 * that does not exist yet.
 */
#include "worktreecopy.h"

#include "core/dirhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>


namespace {

// The path with its links resolved; for a path that does not exist (yet),
// its resolved parent plus its name.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    // A parent that cannot be resolved either gives an empty string, which isInsideFolder reads as
    // not inside.
    return parent.isEmpty() ? QString() : parent + QLatin1Char('/') + info.fileName();
}

} // namespace

bool copyFolderWhole(const QString &source, const QString &destination, QString *error)
{
    if (isInsideFolder(destination, source)) {
        *error = QCoreApplication::translate("Wrightbench", "a folder cannot be copied into itself");
        return false;
    }
    const QFileInfo target(destination);
    // Beside the destination, hidden, so the trees do not show it meanwhile.
    QTemporaryDir scratch(target.absolutePath() + QStringLiteral("/.copy-XXXXXX"));
    if (!scratch.isValid()) {
        *error = scratch.errorString();
        return false;
    }
    // The copy keeps the destination's name, so the final rename is the only step that changes
    // what is at destination. QTemporaryDir removes the scratch folder, and anything left in it,
    // when scratch goes out of scope.
    const QString copy = scratch.path() + QLatin1Char('/') + target.fileName();
    if (!copyDirTree(source, copy, false)) {
        *error = QCoreApplication::translate("Wrightbench", "cannot copy every file of %1").arg(source);
        return false;
    }
    if (target.exists() || target.isSymLink()) {
        // A link is removed as a link and never followed: isDir is also true for a link to a
        // folder, so only a real folder goes to removeDirByShell.
        if (target.isDir() && !target.isSymLink())
            removeDirByShell(destination);
        else
            QFile::remove(destination);
        if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink()) {
            *error = QCoreApplication::translate("Wrightbench", "cannot remove the old %1").arg(destination);
            return false;
        }
    }
    if (!QDir().rename(copy, destination)) {
        *error = QCoreApplication::translate("Wrightbench", "cannot move the copy into place");
        return false;
    }
    return true;
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    const QString inner = resolved(path);
    const QString outer = QFileInfo(folder).canonicalFilePath();
    if (inner.isEmpty() || outer.isEmpty())
        return false;
    // The added slash keeps /a/bc from counting as inside /a/b.
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}
