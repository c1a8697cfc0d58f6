/*
 * Keeps one replaceable opener in a function-local static. openInFileManager makes the path
 * absolute and hands it to that opener, or to QDesktopServices when the opener is empty.
 */
#include "filemanager.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace {

FileOpener &currentOpener()
{
    static FileOpener opener;
    return opener;
}

} // namespace

void openInFileManager(const QString &path)
{
    // Resolves against the current directory: with that at /w, "out/../log" becomes "/w/log".
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (const FileOpener &opener = currentOpener())
        opener(absolute);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
}

FileOpener setFileOpener(FileOpener opener)
{
    FileOpener previous = std::move(currentOpener());
    currentOpener() = std::move(opener);
    return previous;
}
