/*
 * Picks and prepares the folder the program works in. installedResourceDir finds the read-only
 * resource tree, and chooseWorkspace takes the current folder or the user's data folder.
 * enterWorkspace copies in resource files the workspace lacks, then makes it the current folder,
 * against which later relative paths resolve.
 */
#include "workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

QString installedResourceDir()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    if (QFileInfo(appDir + QStringLiteral("/res")).isDir())
        return appDir;
    const QString shared = QDir::cleanPath(appDir + QStringLiteral("/../share/imagewright"));
    if (QFileInfo(shared + QStringLiteral("/res")).isDir())
        return shared;
    return QString();
}

QString chooseWorkspace()
{
    // This is relative to the current folder, so starting inside a tree that has res/ works in
    // place.
    if (QFileInfo(QStringLiteral("res")).isDir())
        return QDir::currentPath();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

namespace {

void copyMissing(const QString &from, const QString &to)
{
    if (!QFileInfo(from).isDir())
        return;
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        // Existing files are never overwritten, so a user's edits survive.
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (QFile::copy(source, target))
            QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
}

} // namespace

bool enterWorkspace(const QString &workspace, const QString &resourceDir)
{
    if (workspace.isEmpty() || !QDir().mkpath(workspace))
        return false;
    const QString ws = QDir(workspace).absolutePath();
    // When the resources are the workspace itself, nothing is copied.
    if (!resourceDir.isEmpty() && QDir(resourceDir).absolutePath() != ws) {
        for (const char *sub : {"res", "translations", "Manual"})
            copyMissing(resourceDir + QLatin1Char('/') + QLatin1String(sub), ws + QLatin1Char('/') + QLatin1String(sub));
    }
    // The result reflects only the folder change; a failed copy does not make it false.
    return QDir::setCurrent(ws);
}

bool setUpWorkspace(const QString &explicitWorkspace)
{
    const QString ws = explicitWorkspace.isEmpty() ? chooseWorkspace() : explicitWorkspace;
    return enterWorkspace(ws, installedResourceDir());
}
