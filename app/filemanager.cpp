#include "filemanager.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

void openInFileManager(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(path)));
}
