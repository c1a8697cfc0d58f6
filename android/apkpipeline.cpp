#include "apkpipeline.h"

#include "androidutil.h"
#include "defaultkeys.h"
#include "core/process.h"
#include "core/runlog.h"
#include "imageformats/rangecopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTime>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>

namespace {

constexpr int kApktoolTimeoutMs = 60000;
constexpr int kSignTimeoutMs = 60000;
constexpr int kSignTimeoutFrom50Ms = 100000;
constexpr int kPauseMs = 50;
constexpr int kKeyTypeMaxChars = 31;

QMutex versionMutex;
SystemVersion processVersion;

std::atomic<bool> assignedKeys[5];

QString clockText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

void pause()
{
    QThread::msleep(kPauseMs);
}

// The first readable candidate for the apk; empty when none is, with the last
// path tried in lastTried.
QString findSource(const QString &name, ApkLayout layout, QString *lastTried)
{
    for (const QString &relative : apkSourceCandidates(name, layout)) {
        const QString path = level2Root() + relative;
        if (lastTried)
            *lastTried = path;
        if (isReadableFile(path))
            return path;
    }
    return QString();
}

int decodeApk(const QString &name, ApkLayout layout)
{
    logInfo(QStringLiteral("unpack %1.apk:").arg(name));
    QString lastTried;
    const QString source = findSource(name, layout, &lastTried);
    if (source.isEmpty()) {
        logError(QStringLiteral("Err:%1 is not found!").arg(lastTried));
        return -1;
    }
    QDir().mkpath(apkRoot());
    const QString frame = apktoolFrameworkDir();

    if (name == kSystemApkNames.first()) {
        // Registers the system's own framework for the decodes that follow.
        runApktool({QStringLiteral("if"), level2Root() + QStringLiteral("system/framework/") + name + QStringLiteral(".apk"),
                    QStringLiteral("-p"), frame});
    }

    const QString target = apkRoot() + name;
    const QStringList args{QStringLiteral("d"), QStringLiteral("-f"), source, QStringLiteral("-o"), target,
                           QStringLiteral("-p"), frame};
    if (layout == ApkLayout::Before44)
        consoleTrace("unpackApk cmd: " + commandLineText(QStringLiteral("apktool"), args).toLocal8Bit() + " \n");
    runApktool(args);

    // apktool reports its failures only in its output: a decode that left no
    // tree would otherwise pass as success and fail much later, at the pack.
    if (!QFileInfo::exists(target + QStringLiteral("/apktool.yml"))) {
        logError(QStringLiteral("Err: apktool did not decode %1").arg(source));
        return -1;
    }
    return 0;
}


int rebuildApk(const QString &name, ApkLayout layout)
{
    const QString signDir = apkRoot() + QStringLiteral("sign");
    if (!QFileInfo(signDir).isDir()) {
        QDir().mkpath(signDir);
        logInfo(QStringLiteral("Create ./tmp/level2/apk/sign"));
    }
    const QString unsignedApk = apkRoot() + name + QStringLiteral(".apk");
    const QString signedApk = signDir + QLatin1Char('/') + name + QStringLiteral(".apk");
    // Outputs of an earlier pack must not stand in for a build that fails now.
    QFile::remove(unsignedApk);
    QFile::remove(signedApk);

    runApktool({QStringLiteral("b"), apkRoot() + name, QStringLiteral("-o"), unsignedApk,
                QStringLiteral("-p"), apktoolFrameworkDir()});
    if (layout == ApkLayout::Before44) {
        pause();
        logInfo(QStringLiteral("now Time: %1").arg(clockText()));
    }
    if (!QFileInfo::exists(unsignedApk)) {
        logError(QStringLiteral("Not generate %1").arg(unsignedApk));
        return -1;
    }
    if (layout == ApkLayout::Before44)
        pause();

    QString keyType;
    getApkKeyType(name, keyType);
    const SigningKeyPair pair = signingKeyPairFor(keyType);

    ProcessOptions options;
    options.timeoutMs = layout == ApkLayout::From50 ? kSignTimeoutFrom50Ms : kSignTimeoutMs;
    options.mergeChannels = true;
    const QString jar = signApkJar();
    const ProcessResult signing = runProcess(
        QStringLiteral("java"),
        {QStringLiteral("-jar"), jar.isEmpty() ? QStringLiteral("signapk.jar") : jar, pair.certificate,
         pair.privateKey, unsignedApk, signedApk},
        options);
    pause();
    if (layout == ApkLayout::Before44)
        logInfo(QStringLiteral("Signed apk Time: %1").arg(clockText()));
    // A signing run that was stopped or failed may leave a partial file.
    if (!signing.ok())
        QFile::remove(signedApk);
    if (!QFileInfo::exists(signedApk)) {
        if (!signing.output.isEmpty())
            logInfo(QStringLiteral("signapk output: \n") + QString::fromLocal8Bit(signing.output));
        logError(QStringLiteral("Not generate %1").arg(signedApk));
        return -1;
    }

    // Back to the file the apk was decoded from.
    const QStringList candidates = apkSourceCandidates(name, layout);
    QString target;
    if (candidates.size() == 1) {
        target = level2Root() + candidates.first();
    } else {
        target = findSource(name, layout, nullptr);
        if (target.isEmpty()) {
            if (name == QLatin1String("Launcher2"))
                logError(QStringLiteral("Launcher apk is not system/app/Launcher3.apk or system/priv-app/Launcher2.apk"));
            else
                logError(QStringLiteral("Launcher apk is not system/app/Browser/Browser.apk or system/app/Browser2/Browser2.apk"));
            return -1;
        }
    }
    std::string why;
    if (!rangecopy::copyFile(QFile::encodeName(signedApk).toStdString(), QFile::encodeName(target).toStdString(), 0644,
                             why)) {
        logError(QStringLiteral("Copy %1 to %2 failed").arg(signedApk, target));
        return -1;
    }
    return 0;
}

bool isPlainKeyName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_') && c != QLatin1Char('-')
            && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

ApkLayout apkLayoutFor(const SystemVersion &version)
{
    if (version.atLeast(SystemVersion(5, 0, 0)))
        return ApkLayout::From50;
    if (version.atLeast(SystemVersion(4, 4, 0)))
        return ApkLayout::From44;
    return ApkLayout::Before44;
}

QStringList apkSourceCandidates(const QString &name, ApkLayout layout)
{
    if (name == QLatin1String("framework-res"))
        return {QStringLiteral("system/framework/framework-res.apk")};
    if (name == QLatin1String("SettingsProvider")) {
        switch (layout) {
        case ApkLayout::Before44: return {QStringLiteral("system/app/SettingsProvider.apk")};
        case ApkLayout::From44: return {QStringLiteral("system/priv-app/SettingsProvider.apk")};
        case ApkLayout::From50: return {QStringLiteral("system/priv-app/SettingsProvider/SettingsProvider.apk")};
        }
    }
    if (name == QLatin1String("Browser")) {
        if (layout == ApkLayout::From50)
            return {QStringLiteral("system/app/Browser/Browser.apk"), QStringLiteral("system/app/Browser2/Browser2.apk")};
        return {QStringLiteral("system/app/Browser.apk")};
    }
    if (name == QLatin1String("Launcher2")) {
        switch (layout) {
        case ApkLayout::Before44: return {QStringLiteral("system/app/Launcher2.apk")};
        case ApkLayout::From44:
            return {QStringLiteral("system/priv-app/Launcher2.apk"), QStringLiteral("system/app/Launcher3.apk")};
        case ApkLayout::From50:
            return {QStringLiteral("system/priv-app/Launcher2/Launcher2.apk"),
                    QStringLiteral("system/app/Launcher3/Launcher3.apk")};
        }
    }
    return {};
}

SystemVersion apkSystemVersion()
{
    QMutexLocker lock(&versionMutex);
    return processVersion;
}

void setApkSystemVersion(const SystemVersion &version)
{
    QMutexLocker lock(&versionMutex);
    processVersion = version;
}

void setKeyAssigned(SigningKey key, bool assigned)
{
    assignedKeys[int(key)] = assigned;
}

bool isKeyAssigned(SigningKey key)
{
    return assignedKeys[int(key)];
}

void clearAssignedKeys()
{
    for (auto &flag : assignedKeys)
        flag = false;
}

SigningKeyPair signingKeyPairFor(const QString &keyType)
{
    const QString security = toolRoot() + QStringLiteral("security/");
    auto userPair = [&](const char *name) {
        const QString base = security + QLatin1String(name);
        return SigningKeyPair{base + QStringLiteral(".x509.pem"), base + QStringLiteral(".pk8")};
    };
    if (keyType == QLatin1String("testkey") && isKeyAssigned(SigningKey::Testkey))
        return userPair("testkey");
    if (keyType == QLatin1String("testkey") && isKeyAssigned(SigningKey::Releasekey))
        return userPair("releasekey");
    if (keyType == QLatin1String("platform") && isKeyAssigned(SigningKey::Platform))
        return userPair("platform");
    if (keyType == QLatin1String("media") && isKeyAssigned(SigningKey::Media))
        return userPair("media");
    if (keyType == QLatin1String("shared") && isKeyAssigned(SigningKey::Shared))
        return userPair("shared");
    const QString base = security + QStringLiteral("default/") + keyType;
    return SigningKeyPair{base + QStringLiteral(".x509.pem"), base + QStringLiteral(".pk8")};
}

QString apktoolFrameworkDir()
{
    return apkRoot() + QStringLiteral("framework");
}

int runApktool(const QStringList &arguments, QByteArray *output)
{
    ProcessOptions options;
    options.timeoutMs = kApktoolTimeoutMs;
    options.mergeChannels = true;
    const ProcessResult result = runProcess(QStringLiteral("apktool"), arguments, options);
    logInfo(QStringLiteral("apktool output: \n") + QString::fromLocal8Bit(result.output));
    logInfo(QStringLiteral("apktool cmd execute %1").arg(result.ok() ? QStringLiteral("success") : QStringLiteral("failed")));
    if (output)
        *output = result.output;
    return 0;
}

QString signApkJar()
{
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/signapk.jar");
    candidates << QDir::currentPath() + QStringLiteral("/signapk.jar")
               << QStringLiteral("/usr/share/signapk/signapk.jar")
               << QStringLiteral("/usr/share/java/signapk.jar")
               << QStringLiteral("/usr/local/share/signapk/signapk.jar");
    for (const QString &path : candidates) {
        if (isReadableFile(path))
            return path;
    }
    return QString();
}

int decodeAllApks()
{
    QByteArray release;
    const SystemVersion version = systemVersionFromBuildProp(&release);
    logInfo(QStringLiteral("System Version: %1").arg(QString::fromLocal8Bit(release)));
    setApkSystemVersion(version);
    const ApkLayout layout = apkLayoutFor(version);
    for (const QString &name : kSystemApkNames) {
        if (decodeApk(name, layout) != 0)
            return -1;
    }
    return 0;
}

int getApkKeyType(const QString &apkName, QString &keyType)
{
    const QString dbPath = apkSystemVersion().atLeast(SystemVersion(4, 3, 0)) ? QStringLiteral("./res/KeyMap_4.3.db")
                                                                              : QStringLiteral("./res/KeyMap.db");
    sqlite3 *db = nullptr;
    // Read-only: a missing map must not turn into an empty database in ./res.
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        logError(QStringLiteral("Can't open database:%1").arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory")));
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt *stmt = nullptr;
    int rows = 0;
    QString found;
    if (sqlite3_prepare_v2(db, "SELECT key_type FROM keymap WHERE apk_name=?1", -1, &stmt, nullptr) == SQLITE_OK) {
        const QByteArray name = apkName.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            found = QString::fromUtf8(text ? text : "").left(kKeyTypeMaxChars);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rows == 0)
        return -1;
    // The key type becomes part of a file name under security/default/.
    if (!found.isEmpty() && !isPlainKeyName(found)) {
        logError(QStringLiteral("Invalid key type %1 for %2").arg(found, apkName));
        return -1;
    }
    keyType = found;
    return 0;
}

int rebuildAllApks()
{
    const SystemVersion version = systemVersionFromBuildProp();
    // The key map follows the system being packed, also when this process
    // did not decode it (a pack started on its own, as the command line does).
    setApkSystemVersion(version);

    std::string keyError;
    const QString defaultKeys = toolRoot() + QStringLiteral("security/default");
    const int made = ensureDefaultKeys(QFile::encodeName(defaultKeys).toStdString(), &keyError);
    if (made < 0)
        logError(QStringLiteral("Cannot make the default signing keys: %1").arg(QString::fromStdString(keyError)));
    else if (made > 0)
        logInfo(QStringLiteral("Made %1 default signing key pairs in %2").arg(made).arg(defaultKeys));

    const ApkLayout layout = apkLayoutFor(version);
    for (const QString &name : kSystemApkNames) {
        if (rebuildApk(name, layout) != 0)
            return -1;
    }
    return 0;
}
