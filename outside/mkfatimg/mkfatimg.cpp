/*
 * Builds and unpacks FAT disk images by running the dosfstools and mtools programs as child
 * processes, exported through a C interface. fat_make_image sizes a sparse file beside the target
 * through AtomicOutput, formats it with mkfs.fat, copies the input folder in with mcopy, marks
 * dot-names hidden with mattrib, and commits the file only after every step succeeds.
 * fat_extract_image lists the image with mdir and checks every name before anything is written. It
 * then copies into a staging folder inside the output, refuses anything but plain files and
 * folders, and moves the result into place. Every entry point first clears the thread-local
 * message, and each failure stores its text there for fat_last_error.
 */
#include "mkfatimg.h"

#include "core/dirhelpers.h"
#include "core/process.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/safename.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Trivially destructible, so the library can really be unloaded.
thread_local char lastError[2048];

void setError(const QString &text)
{
    // The "%s" format keeps any percent sign in the text literal, and snprintf cuts longer
    // messages to 2047 bytes plus the terminating NUL.
    std::snprintf(lastError, sizeof lastError, "%s", text.toLocal8Bit().constData());
}

// The message stays with the library (fat_last_error); the caller logs it.
int fail(int code, const QString &text)
{
    setError(text);
    return code;
}

constexpr int kToolWaitMs = 300000;     // mkfs.fat, listings
constexpr int kCopyWaitMs = 3600000;    // copying gigabytes of media files
constexpr qint64 kMiB = 1024 * 1024;
// At 33 MiB or more FAT32 is forced with -F 32; below that no -F is given and mkfs.fat chooses the
// FAT type itself.
constexpr qint64 kFat32MinMiB = 33;     // below this mkfs.fat has too few clusters for FAT32
// Caps how many items one child process receives; see runToolOnEach for how a list is split.
constexpr int kMaxArgsPerCall = 500;

// dosfstools lives in /usr/sbin, which is not on every user's PATH.
QString findTool(const QString &name)
{
    QString path = resolveProgram(name);
    for (const char *dir : {"/usr/sbin", "/sbin"}) {
        // The fallback folders are tried only while nothing has been found, and a candidate must
        // be an executable regular file.
        if (!path.isEmpty())
            break;
        const QFileInfo candidate(QString::fromLatin1(dir) + QLatin1Char('/') + name);
        if (candidate.isFile() && candidate.isExecutable())
            path = candidate.absoluteFilePath();
    }
    return path;
}

// Runs a tool in a UTF-8 locale (mtools converts long names through the
// locale's character set) without the user's mtools configuration.
int runTool(const QString &name, const QStringList &args, int waitMs, ProcessResult *out = nullptr)
{
    const QString program = findTool(name);
    if (program.isEmpty())
        return fail(MKFAT_E_TOOL, name + QStringLiteral(" is not installed"));
    ProcessOptions options;
    options.timeoutMs = waitMs;
    options.environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    options.environment.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    options.environment.insert(QStringLiteral("MTOOLSRC"), QStringLiteral("/dev/null"));
    const ProcessResult r = runProcess(program, args, options);
    // The result is handed back even on failure, so listImage can still read started and output
    // after a failing exit status.
    if (out)
        *out = r;
    if (!r.ok()) {
        // The message prefers what the tool printed, then Qt's error string, then the bare exit
        // status.
        QString why = QString::fromLocal8Bit(r.errorOutput + r.output).trimmed();
        if (why.isEmpty())
            why = r.errorString.isEmpty() ? QStringLiteral("exit status %1").arg(r.exitCode) : r.errorString;
        return fail(MKFAT_E_FAILED, name + QStringLiteral(" failed: ") + why);
    }
    return 0;
}

// Runs a tool once per slice of a long argument list.
int runToolOnEach(const QString &name, const QStringList &fixed, const QStringList &items, const QStringList &tail,
                  int waitMs)
{
    // With 1203 items the tool runs three times, on 500, 500 and 203 items, each time between the
    // fixed and tail arguments. The first failing call stops the loop, but earlier slices have
    // already been applied.
    for (qsizetype i = 0; i < items.size(); i += kMaxArgsPerCall) {
        if (const int rc = runTool(name, fixed + items.mid(i, kMaxArgsPerCall) + tail, waitMs); rc != 0)
            return rc;
    }
    return 0;
}

// Moves everything in `from` into `to`: files replace files (and links) of
// the same name, folders are merged, and nothing is written through a link.
bool mergeInto(const QString &from, const QString &to)
{
    QDir source(from);
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        const QFileInfo existing(target);
        if (entry.isDir() && existing.isDir() && !existing.isSymLink()) {
            // Moving entries out of a folder needs write permission on that folder, so the owner's
            // write bit is added before recursing.
            QFile::setPermissions(entry.absoluteFilePath(),
                                  QFile::permissions(entry.absoluteFilePath()) | QFile::WriteOwner);
            if (!mergeInto(entry.absoluteFilePath(), target))
                return false;
            continue;
        }
        // What stands in the way goes: a link (never followed), a file where
        // a folder comes, a folder where a file comes.
        if (existing.isSymLink() || (entry.isDir() && existing.exists() && !existing.isDir()))
            QFile::remove(target);
        else if (existing.isDir())
            removeDirByShell(target);
        // rename only works within one filesystem; the staging folder is made inside the output
        // folder so this holds. A file over a file of the same name is replaced by the rename
        // itself.
        if (::rename(QFile::encodeName(entry.absoluteFilePath()).constData(), QFile::encodeName(target).constData())
            != 0)
            return false;
    }
    return true;
}

// The paths an image holds, as "::/dir/name" lines; an empty image lists
// nothing (and mdir then exits with a failure status, which is ignored).
int listImage(const QString &image, QStringList &paths)
{
    ProcessResult r;
    runTool(QStringLiteral("mdir"), {QStringLiteral("-i"), image, QStringLiteral("-/"), QStringLiteral("-a"),
                                     QStringLiteral("-b"), QStringLiteral("::")},
            kToolWaitMs, &r);
    setError(QString());
    if (!r.started)
        return fail(MKFAT_E_TOOL, QStringLiteral("mdir cannot be started"));
    for (const QByteArray &line : r.output.split('\n')) {
        QString path = QString::fromUtf8(line).trimmed();
        if (path.startsWith(QLatin1String("::/")))
            paths << path.mid(3);
    }
    return 0;
}

} // namespace

extern "C" const char *fat_last_error(void)
{
    return lastError;
}

extern "C" long long fat_get_partition_size(const char *imagePath)
{
    // Reports the file's byte length, or -1 for a null path or anything that is not a regular
    // file. The image's contents are not examined.
    setError(QString());
    const QFileInfo info(imagePath ? QString::fromLocal8Bit(imagePath) : QString());
    if (!imagePath || !info.isFile()) {
        setError(QStringLiteral("%1 is not a file").arg(info.filePath()));
        return -1;
    }
    return info.size();
}

extern "C" int fat_extract_image(const char *imagePath, const char *outputFolder)
{
    setError(QString());
    if (!imagePath || !*imagePath || !outputFolder || !*outputFolder)
        return fail(MKFAT_E_ARGUMENT, QStringLiteral("an image and an output folder are needed"));
    const QString image = QFileInfo(QString::fromLocal8Bit(imagePath)).absoluteFilePath();
    const QString output = QFileInfo(QString::fromLocal8Bit(outputFolder)).absoluteFilePath();
    if (!QFileInfo(image).isFile())
        return fail(MKFAT_E_IO, image + QStringLiteral(" is not a file"));

    // Every name is checked before anything is written.
    QStringList paths;
    if (const int rc = listImage(image, paths); rc != 0)
        return rc;
    for (const QString &path : paths) {
        QString relative = path;
        // A trailing slash is dropped so folder entries are checked like any other relative path.
        if (relative.endsWith(QLatin1Char('/')))
            relative.chop(1);
        // One unsafe name rejects the whole image before the output folder is even created.
        if (!isSafeRelativePath(relative.toUtf8().toStdString(), NameOrigin::WindowsBorn))
            return fail(MKFAT_E_UNSAFE, image + QStringLiteral(" holds an entry that cannot be extracted safely: ")
                                            + path);
    }

    if (!QDir().mkpath(output))
        return fail(MKFAT_E_IO, QStringLiteral("cannot create ") + output);
    // QTemporaryDir removes the staging folder when the function returns, on failure paths too.
    // After a successful merge it is empty.
    QTemporaryDir staging(output + QStringLiteral("/.fatextract-XXXXXX"));
    if (!staging.isValid())
        return fail(MKFAT_E_IO, QStringLiteral("cannot create a folder in ") + output);
    if (const int rc = runTool(QStringLiteral("mcopy"),
                               {QStringLiteral("-i"), image, QStringLiteral("-s"), QStringLiteral("-m"),
                                QStringLiteral("-n"), QStringLiteral("-Q"), QStringLiteral("::"),
                                staging.path() + QLatin1Char('/')},
                               kCopyWaitMs);
        rc != 0)
        return rc;

    // mtools writes plain files and folders only; anything else is refused.
    QDirIterator it(staging.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The whole staging tree is checked before anything is moved, so a link or special file never
    // reaches the output folder.
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink() || !(entry.isFile() || entry.isDir()))
            return fail(MKFAT_E_UNSAFE, QStringLiteral("unexpected entry extracted: ") + entry.filePath());
    }
    // A failure here can leave part of the extracted tree already moved into the output.
    if (!mergeInto(staging.path(), output))
        return fail(MKFAT_E_IO, QStringLiteral("cannot move the extracted files into ") + output);
    return 0;
}

extern "C" int fat_make_image(const char *inputFolder, const char *sizeText, const char *imagePath,
                              const char *label, int flags)
{
    setError(QString());
    // An empty or missing input folder is accepted and yields an empty formatted image, because
    // the copy step runs only for an existing folder.
    if (!inputFolder || !sizeText || !imagePath || !*imagePath || flags != 0)
        return fail(MKFAT_E_ARGUMENT, QStringLiteral("an input folder, a size, an image path and flags 0 are needed"));
    // Accepts one to nine decimal digits with an optional m or M and surrounding spaces. "1024m"
    // gives 1024, while "2g" or "0" fall through to 0 and are rejected.
    static const QRegularExpression sizePattern(QStringLiteral("^\\s*(\\d{1,9})\\s*[mM]?\\s*$"));
    const QRegularExpressionMatch m = sizePattern.match(QString::fromLocal8Bit(sizeText));
    const qint64 mebibytes = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    if (mebibytes <= 0)
        return fail(MKFAT_E_ARGUMENT, QStringLiteral("bad image size \"%1\" (decimal megabytes and m, e.g. 1024m)")
                                          .arg(QString::fromLocal8Bit(sizeText)));
    const QString input = QString::fromLocal8Bit(inputFolder);
    const QFileInfo inputInfo(input);
    if (inputInfo.exists() && !inputInfo.isDir())
        return fail(MKFAT_E_ARGUMENT, input + QStringLiteral(" is not a folder"));
    const QString image = QFileInfo(QString::fromLocal8Bit(imagePath)).absoluteFilePath();
    // Only the first 11 characters of the label are kept.
    const QString volumeLabel = label ? QString::fromLocal8Bit(label).left(11) : QString();

    // A sparse file of the full size beside the target, put in place at the
    // end; the tools work on it by its name.
    AtomicOutput out;
    std::string why;
    // For 1024 MiB the file is truncated to 1073741824 bytes without writing data. If open
    // succeeded but ftruncate failed, why is empty and errno supplies the reason.
    if (!out.open(QFile::encodeName(image).toStdString(), why)
        || ::ftruncate(out.descriptor(), off_t(mebibytes * kMiB)) != 0)
        return fail(MKFAT_E_IO,
                    QStringLiteral("cannot create a %1 MiB image beside %2: %3")
                        .arg(mebibytes)
                        .arg(image, QString::fromLocal8Bit(why.empty() ? std::strerror(errno) : why.c_str())));
    const QString work = QFile::decodeName(out.temporaryPath().c_str());

    QStringList mkfs;
    if (mebibytes >= kFat32MinMiB)
        mkfs << QStringLiteral("-F") << QStringLiteral("32");
    if (!volumeLabel.isEmpty())
        mkfs << QStringLiteral("-n") << volumeLabel;
    // No size argument is passed, so mkfs.fat formats the whole length the file was truncated to.
    mkfs << work;
    if (const int rc = runTool(QStringLiteral("mkfs.fat"), mkfs, kToolWaitMs); rc != 0)
        return rc;

    if (inputInfo.isDir()) {
        const QDir dir(input);
        QStringList top;
        // Only top-level entries are passed; recursion into folders is left to mcopy's -s, and
        // each slice ends with the "::/" target.
        for (const QFileInfo &e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot))
            top << e.absoluteFilePath();
        if (!top.isEmpty()) {
            const int rc = runToolOnEach(QStringLiteral("mcopy"),
                                         {QStringLiteral("-i"), work, QStringLiteral("-s"), QStringLiteral("-m"),
                                          QStringLiteral("-Q"), QStringLiteral("-D"), QStringLiteral("o")},
                                         top, {QStringLiteral("::/")}, kCopyWaitMs);
            if (rc != 0)
                return rc;
        }
        // Names that start with a dot are hidden on the device's side too.
        QStringList hidden;
        QDirIterator it(input, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // Matches each file or folder whose own name starts with a dot, at any depth,
            // addressed by its path relative to the input prefixed with "::/".
            if (it.fileName().startsWith(QLatin1Char('.')))
                hidden << QStringLiteral("::/") + dir.relativeFilePath(it.filePath());
        }
        if (!hidden.isEmpty()) {
            if (const int rc = runToolOnEach(QStringLiteral("mattrib"), {QStringLiteral("-i"), work, QStringLiteral("+h")},
                                             hidden, {}, kToolWaitMs);
                rc != 0)
                return rc;
        }
    }

    // Reached only when every tool succeeded, so the target path is replaced only by a fully built
    // image.
    if (!out.commit(why))
        return fail(MKFAT_E_IO, QString::fromLocal8Bit(why.c_str()));
    return 0;
}
