#include "dirhelpers.h"

#include "imageformats/rangecopy.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes everything inside the folder open as dirFd, never leaving it: names
// are resolved relative to the open folder and links are unlinked, not followed.
void removeContentsAt(int dirFd)
{
    DIR *d = fdopendir(dirFd);
    if (!d) {
        close(dirFd);
        return;
    }
    while (dirent *e = readdir(d)) {
        const char *name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // A read-only folder cannot be emptied until it is writable again.
            if ((st.st_mode & S_IRWXU) != S_IRWXU)
                fchmodat(dirFd, name, st.st_mode | S_IRWXU, 0);
            int sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                removeContentsAt(sub);
            unlinkat(dirFd, name, AT_REMOVEDIR);
        } else {
            unlinkat(dirFd, name, 0);
        }
    }
    closedir(d);
}

// Recreates a link with its stored target text, relative or absolute.
bool copySymLink(const QString &link, const QString &target)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(QFile::encodeName(link).constData(), buf, sizeof(buf) - 1);
    if (n < 0)
        return false;
    buf[n] = 0;
    return symlink(buf, QFile::encodeName(target).constData()) == 0;
}

} // namespace

bool removeDirByShell(const QString &path)
{
    const QByteArray abs = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat st;
    if (lstat(abs.constData(), &st) != 0)
        return true;
    if (!S_ISDIR(st.st_mode)) {
        // A link or file in place of the folder goes; what it points to stays.
        unlink(abs.constData());
        return true;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        chmod(abs.constData(), st.st_mode | S_IRWXU);
    int fd = open(abs.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        removeContentsAt(fd);
    rmdir(abs.constData());
    return true;
}

void removeDirTree(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Drives | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isDir()) {
            if (!entry.isSymLink())
                QFile::setPermissions(entry.absoluteFilePath(),
                                      QFile::permissions(entry.absoluteFilePath()) | QFile::WriteOwner);
            QFile::remove(entry.absoluteFilePath());
        } else {
            removeDirTree(entry.absoluteFilePath());
        }
    }
    QDir().rmpath(dir.absolutePath());
}

void clearDirFiles(const QString &path)
{
    QDir dir(path);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            QFile::remove(entry.absoluteFilePath());
        else if (entry.isFile() && (entry.permissions() & QFile::WriteOwner))
            QFile::remove(entry.absoluteFilePath()); // read-only files stay: no permission is changed here
        else if (entry.isDir())
            clearDirFiles(entry.absoluteFilePath());
    }
}

bool copyDirTree(const QString &source, const QString &destination, bool replace)
{
    QDir sourceDir(source);
    QDir destDir(destination);
    if (!destDir.exists() || !sourceDir.exists()) {
        if (!QDir().mkdir(destDir.absolutePath()))
            return false;
    }
    // Hidden entries too: a copy that drops ".nomedia" changes what the
    // device does with the folder.
    const QFileInfoList entries =
        sourceDir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString target = destDir.absolutePath() + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink()) {
            // Links are copied as links: following one could copy a whole
            // tree from outside, or loop.
            if (replace && dirHasEntry(destDir, entry.fileName()))
                QFile::remove(target);
            if (!copySymLink(entry.absoluteFilePath(), target))
                return false;
        } else if (entry.isDir()) {
            if (!copyDirTree(entry.absoluteFilePath(), target, replace))
                return false;
        } else {
            if (!replace && dirHasEntry(destDir, entry.fileName()))
                return false;
            // Replaced whole: a copy that fails leaves the old file as it was.
            std::string why;
            if (!rangecopy::copyFile(QFile::encodeName(entry.absoluteFilePath()).toStdString(),
                                     QFile::encodeName(target).toStdString(), rangecopy::kSourceMode, why))
                return false;
        }
    }
    return true;
}

bool dirHasEntry(const QDir &dir, const QString &name)
{
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return names.contains(name, Qt::CaseSensitive);
}

int firstNonBlankIndex(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            return i;
    }
    return 0;
}
