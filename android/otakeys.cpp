/*
 * Installs the user's own keys into the installation and into the unpacked image. installKeyFile
 * and rewriteBuildTags each work on one file. installOtaKeys runs dumpkey over the certificates
 * and writes what it prints as the recovery's key list. It then stages one copy of each distinct
 * certificate, each under its own name, in a temporary folder beside otacerts.zip and zips that
 * folder over the archive. The work-tree paths are relative (./tmp/level2/...), so they resolve
 * against the current directory.
 */
#include "otakeys.h"

#include "androidutil.h"
#include "core/archivehelper.h"
#include "core/process.h"
#include "core/runlog.h"
#include "imageformats/rangecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

bool installKeyFile(const QString &source, const QString &destination, bool privateKey, QString *error)
{
    // The destination's parent folder is created first, because the copy needs it to exist.
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    std::string why;
    if (!rangecopy::copyFile(QFile::encodeName(source).toStdString(), QFile::encodeName(destination).toStdString(),
                             privateKey ? 0600 : 0644, why)) {
        if (error)
            *error = QString::fromLocal8Bit(why.c_str());
        return false;
    }
    return true;
}

bool rewriteBuildTags(const QString &path, QString *error)
{
    QByteArray bytes;
    if (!readWholeFile(path, bytes)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // Turning every CR LF into LF first means the final LF to CR LF step gives exactly one CR per
    // line; without it an existing "\r\n" would become "\r\r\n".
    bytes.replace("\r\n", "\n");
    // Replaced everywhere in the file, not only in ro.build.tags, so lines such as
    // ro.build.display.id and ro.build.fingerprint change too.
    bytes.replace("test-keys", "release-keys");
    bytes.replace("dev-keys", "release-keys");
    bytes.replace("\n", "\r\n");
    if (!writeFileAtomically(path, bytes)) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

QString recoveryKeyListPath()
{
    // Gives "./tmp/level2/recovery/initrd/res/keys".
    return QStringLiteral("%1/initrd/res/keys").arg(QStringLiteral("./tmp/level2/recovery"));
}

QString otaCertificateEntryName(const QString &fileName, const QStringList &taken)
{
    if (!taken.contains(fileName))
        return fileName;
    // "releasekey.x509.pem" → "releasekey-2.x509.pem", "-3", ...
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    const QString rest = dot < 0 ? QString() : fileName.mid(dot);
    // Ends because taken is finite, so some number is always free.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(rest);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString systemOtaCertsPath()
{
    return QStringLiteral("./tmp/level2/system/") + QStringLiteral("etc/security/otacerts.zip");
}

OtaKeysResult installOtaKeys(const QStringList &certificates, QString *detail)
{
    auto fail = [detail](OtaKeysResult result, const QString &why) {
        if (detail)
            *detail = why;
        return result;
    };
    // The key list goes inside the unpacked recovery ramdisk, so nothing is done when that folder
    // is absent.
    if (!QFileInfo(QStringLiteral("./tmp/level2/recovery/initrd")).isDir())
        return fail(OtaKeysResult::NoRecovery, QStringLiteral("./tmp/level2/recovery/initrd is not unpacked"));

    // An empty result falls back to the bare program name.
    const QString dumpkey = resolveProgram(QStringLiteral("dumpkey"));
    logInfo(QStringLiteral("run ") + commandLineText(dumpkey.isEmpty() ? QStringLiteral("dumpkey") : dumpkey, certificates));
    ProcessOptions options;
    options.log = false; // logged above
    const ProcessResult run =
        runProcess(dumpkey.isEmpty() ? QStringLiteral("dumpkey") : dumpkey, certificates, options);
    // Empty output counts as a failure, so the key list is never replaced with nothing.
    if (!run.ok() || run.output.trimmed().isEmpty()) {
        // The reason is the start error when dumpkey never ran, otherwise its stderr; either can
        // be empty.
        const QString why = !run.started ? run.errorString
                                         : QString::fromLocal8Bit(run.errorOutput.trimmed());
        if (!why.isEmpty())
            logInfo(QStringLiteral("dumpkey: ") + why);
        return fail(OtaKeysResult::DumpkeyFailed, why);
    }
    const QString keyList = recoveryKeyListPath();
    QDir().mkpath(QFileInfo(keyList).absolutePath());
    // The key list is written before the archive is made, so a later archive failure leaves the
    // new key list in place.
    if (!writeFileAtomically(keyList, run.output))
        return fail(OtaKeysResult::KeyListNotWritten, QStringLiteral("cannot write %1").arg(keyList));

    const QString archive = systemOtaCertsPath();
    QDir().mkpath(QFileInfo(archive).absolutePath());
    logInfo(QStringLiteral("run ") + commandLineText(QStringLiteral("7z.exe"),
                                                      QStringList{QStringLiteral("a"), QStringLiteral("-tzip"), archive}
                                                          + certificates));
    // Each certificate once, each under a name of its own: two files of the
    // same name from different folders must not give two entries of one name.
    QTemporaryDir staging(QFileInfo(archive).absolutePath() + QStringLiteral("/.otacerts.XXXXXX"));
    if (!staging.isValid())
        return fail(OtaKeysResult::ArchiveFailed, QStringLiteral("cannot create a folder beside %1").arg(archive));
    QStringList seen;
    QStringList names;
    for (const QString &certificate : certificates) {
        // canonicalFilePath is empty for a missing file, so such entries are never treated as
        // duplicates and their copy below fails instead.
        const QString canonical = QFileInfo(certificate).canonicalFilePath();
        if (!canonical.isEmpty() && seen.contains(canonical))
            continue;
        seen << canonical;
        // Example: two "releasekey.x509.pem" files from different folders become
        // "releasekey.x509.pem" and "releasekey-2.x509.pem".
        const QString name = otaCertificateEntryName(QFileInfo(certificate).fileName(), names);
        names << name;
        std::string why;
        if (!rangecopy::copyFile(QFile::encodeName(certificate).toStdString(),
                                 QFile::encodeName(staging.path() + QLatin1Char('/') + name).toStdString(), 0644, why))
            return fail(OtaKeysResult::ArchiveFailed, certificate + QStringLiteral(": ") + QString::fromLocal8Bit(why.c_str()));
    }
    // Written through a temporary file: a failure leaves the old archive.
    const ArchiveResult zipped = createZipFromFolder(archive, staging.path());
    if (!zipped.ok)
        return fail(OtaKeysResult::ArchiveFailed, zipped.error);
    return OtaKeysResult::Ok;
}
