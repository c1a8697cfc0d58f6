#include "apkpipeline.h"

#include "androidutil.h"
#include "defaultkeys.h"
#include "core/process.h"
#include "core/runlog.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/rangecopy.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kApktoolTimeoutMs = 60000;
constexpr int kSignTimeoutMs = 60000;
constexpr int kSignTimeoutFrom50Ms = 100000;
constexpr int kPauseMs = 50;
constexpr int kKeyTypeMaxChars = 31;

QMutex versionMutex;
SystemVersion processVersion;

std::atomic<bool> assignedKeys[5];

// Set while the apks are handled side by side. Every Java run of the stage
// is short (a few seconds), and several share the processors: the JVM then
// starts with the quick compiler only and a single-threaded collector, which
// spends about a third less processor time on a run of this length than the
// optimizing compiler's and the parallel collector's threads do.
std::atomic<bool> lightJavaRuns{false};

const QStringList kLightJvmOptions = {QStringLiteral("-XX:TieredStopAtLevel=1"), QStringLiteral("-XX:+UseSerialGC")};

// Class data sharing for apktool's own classes. The first decode of a light
// stage (on this machine, for this JVM and this apktool) writes an archive of
// the classes it loaded; later runs map it instead of loading and verifying
// them again, which is about a third of a short run. The archive lives in the
// user's cache, named after the java and apktool programs it was made with
// (path, size and time of each), so a new JDK or apktool gets a new one; a JVM
// that finds an archive unfit runs without it, and one too old to know these
// options ignores them.
class ClassArchive
{
public:
    // The options for the run with these apktool arguments; after the run,
    // done() with its result.
    QStringList optionsFor(const QStringList &arguments)
    {
        const QString archive = path();
        if (archive.isEmpty())
            return {};
        const QStringList base{QStringLiteral("-XX:+IgnoreUnrecognizedVMOptions")};
        if (QFileInfo::exists(archive))
            return base + QStringList{QStringLiteral("-XX:SharedArchiveFile=") + archive};
        // One run writes it, a decode (it loads the most classes).
        if (refused || arguments.value(0) != QLatin1String("d") || writing.exchange(true))
            return {};
        if (!QDir().mkpath(QFileInfo(archive).absolutePath())) {
            writing = false;
            return {};
        }
        const QString dump = QFileInfo(archive).absolutePath() + QLatin1Char('/')
                             + QString::fromStdString(temporaryEntryName()) + QStringLiteral(".jsa");
        return base + QStringList{kWriteOption + dump};
    }

    // False when the run that was to write the archive failed: a JVM refuses
    // to start when it cannot write one (no base archive of its own, a folder
    // it cannot write to), so the run must be made again without it (unless
    // it was stopped), and no further run of this process tries.
    bool done(const QStringList &options, bool ok)
    {
        const QStringList writes = options.filter(kWriteOption);
        if (writes.isEmpty())
            return true;
        const QString dumped = writes.first().mid(kWriteOption.size());
        const QString archive = path();
        if (ok && QFileInfo(dumped).size() > 0
            && ::rename(QFile::encodeName(dumped).constData(), QFile::encodeName(archive).constData()) == 0) {
            // Archives of former JDKs or apktools go.
            const QDir folder = QFileInfo(archive).absoluteDir();
            for (const QString &old : folder.entryList({QStringLiteral("apktool-*.jsa")}, QDir::Files))
                if (folder.filePath(old) != archive)
                    QFile::remove(folder.filePath(old));
        } else {
            QFile::remove(dumped);
            refused = true; // one attempt per process
        }
        writing = false;
        return ok;
    }

private:
    static inline const QString kWriteOption = QStringLiteral("-XX:ArchiveClassesAtExit=");

    // Empty when java or apktool cannot be found.
    static QString path()
    {
        QCryptographicHash key(QCryptographicHash::Sha256);
        for (const QString &program : {QStringLiteral("java"), QStringLiteral("apktool")}) {
            const QFileInfo info(QFileInfo(resolveProgram(program)).canonicalFilePath());
            if (!info.isFile())
                return QString();
            key.addData(QFile::encodeName(info.filePath()) + '\0' + QByteArray::number(info.size()) + '\0'
                        + QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\0');
        }
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty())
            return QString();
        return cache + QStringLiteral("/imagewright/apktool-") + QString::fromLatin1(key.result().toHex().left(16))
               + QStringLiteral(".jsa");
    }

    std::atomic<bool> writing{false};
    std::atomic<bool> refused{false};
};

ClassArchive classArchive;

class LightJavaScope
{
public:
    explicit LightJavaScope(bool on) { lightJavaRuns = on; }
    ~LightJavaScope() { lightJavaRuns = false; }
};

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

// The file a rebuilt apk goes back to: the file it was decoded from. Where
// the layout names one path, that path, untested; where it names an
// alternative, the first readable one. Empty when neither is.
QString copyBackTarget(const QString &name, ApkLayout layout)
{
    const QStringList candidates = apkSourceCandidates(name, layout);
    if (candidates.size() == 1)
        return level2Root() + candidates.first();
    return findSource(name, layout, nullptr);
}

// Registers the system's own framework-res as apktool's framework, which the
// decodes of the other apks need.
void registerFramework()
{
    runApktool({QStringLiteral("if"),
                level2Root() + QStringLiteral("system/framework/") + kSystemApkNames.first() + QStringLiteral(".apk"),
                QStringLiteral("-p"), apktoolFrameworkDir()});
}

// The first step of a decode: logs "unpack <name>.apk:" and finds the apk.
// Empty when it is not there.
QString findForDecode(const QString &name, ApkLayout layout)
{
    logInfo(QStringLiteral("unpack %1.apk:").arg(name));
    QString lastTried;
    const QString source = findSource(name, layout, &lastTried);
    if (source.isEmpty()) {
        logError(QStringLiteral("Err:%1 is not found!").arg(lastTried));
        return QString();
    }
    QDir().mkpath(apkRoot());
    return source;
}

// The decode proper; for any apk but framework-res once the framework is
// registered (framework-res itself needs no framework).
int decodePrepared(const QString &name, const QString &source, ApkLayout layout)
{
    const QString target = apkRoot() + name;
    const QStringList args{QStringLiteral("d"), QStringLiteral("-f"), source, QStringLiteral("-o"), target,
                           QStringLiteral("-p"), apktoolFrameworkDir()};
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

int decodeApk(const QString &name, ApkLayout layout)
{
    const QString source = findForDecode(name, layout);
    if (source.isEmpty())
        return -1;
    if (name == kSystemApkNames.first())
        registerFramework();
    return decodePrepared(name, source, layout);
}

// Builds and signs one apk into apk root + "sign/" and finds the file it goes
// back to. Returns 0 with that file in target, or -1.
int buildAndSign(const QString &name, ApkLayout layout, QString *signedOut, QString *target)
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
    QStringList signArgs = lightJavaRuns ? kLightJvmOptions : QStringList();
    signArgs << QStringLiteral("-jar") << (jar.isEmpty() ? QStringLiteral("signapk.jar") : jar) << pair.certificate
             << pair.privateKey << unsignedApk << signedApk;
    const ProcessResult signing = runProcess(QStringLiteral("java"), signArgs, options);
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
    *target = copyBackTarget(name, layout);
    if (target->isEmpty()) {
        if (name == QLatin1String("Launcher2"))
            logError(QStringLiteral("Launcher apk is not system/app/Launcher3.apk or system/priv-app/Launcher2.apk"));
        else
            logError(QStringLiteral("Launcher apk is not system/app/Browser/Browser.apk or system/app/Browser2/Browser2.apk"));
        return -1;
    }
    *signedOut = signedApk;
    return 0;
}

// Copies a finished apk over the system's file, with the given mode.
int copyBack(const QString &from, const QString &target, unsigned mode = 0644)
{
    std::string why;
    if (!rangecopy::copyFile(QFile::encodeName(from).toStdString(), QFile::encodeName(target).toStdString(), mode,
                             why)) {
        logError(QStringLiteral("Copy %1 to %2 failed").arg(from, target));
        return -1;
    }
    return 0;
}

int rebuildApk(const QString &name, ApkLayout layout)
{
    QString signedApk;
    QString target;
    if (buildAndSign(name, layout, &signedApk, &target) != 0)
        return -1;
    return copyBack(signedApk, target);
}

// Runs work(0) .. work(count - 1) on up to `threads` threads (the calling one
// among them), taking the indexes in order. Once a work returns false, the
// indexes not yet taken are skipped: they all come after the one that failed.
void runSideBySide(int count, int threads, const std::function<bool(int)> &work)
{
    if (count <= 0)
        return;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    auto loop = [&] {
        while (!stop) {
            const int i = next++;
            if (i >= count)
                return;
            if (!work(i))
                stop = true;
        }
    };
    // Real QThreads: the process objects started on them need Qt's per-thread
    // event machinery.
    std::vector<std::unique_ptr<QThread>> helpers;
    for (int t = 1; t < std::clamp(threads, 1, count); ++t) {
        helpers.emplace_back(QThread::create(loop));
        helpers.back()->start();
    }
    loop();
    for (auto &helper : helpers)
        helper->wait();
}

int threadsFor(int jobs)
{
    return jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount());
}

// ---- Unchanged apks ---------------------------------------------------------------

struct DecodedRecord
{
    QString treeDigest; // of apk root + name
    QString apkDigest;  // of the apk it was decoded from
    QString source;     // that apk, relative to the level-2 root
};

using DecodedRecords = std::map<QString, DecodedRecord>;

constexpr char kManifestHeader[] = "# decoded apk trees: name, tree digest, apk digest, apk below tmp/level2";

QString hexDigest(QCryptographicHash &hash)
{
    return QString::fromLatin1(hash.result().toHex());
}

QString fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return hexDigest(hash);
}

QString unpackedCopyPath(const QString &name)
{
    return unpackedApkFolder() + name + QStringLiteral(".apk");
}

// Keeps the apk as it came out of the package beside the decoded trees: a
// second name for the same file where the file system allows it (a pack
// writes a rebuilt apk as a new file, which leaves this one as it was), else
// a copy.
bool keepUnpackedCopy(const QString &name, const QString &source)
{
    const QString copy = unpackedCopyPath(name);
    QDir().mkpath(unpackedApkFolder());
    QFile::remove(copy);
    std::error_code ec;
    std::filesystem::create_hard_link(QFile::encodeName(source).toStdString(), QFile::encodeName(copy).toStdString(),
                                      ec);
    if (!ec)
        return true;
    std::string why;
    return rangecopy::copyFile(QFile::encodeName(source).toStdString(), QFile::encodeName(copy).toStdString(), 0644,
                               why);
}

DecodedRecords readDecodedRecords()
{
    DecodedRecords records;
    QFile file(decodedApkManifestPath());
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // Anything but a whole line with two full digests vouches for nothing.
        if (fields.size() != 4 || fields[1].size() != 64 || fields[2].size() != 64 || fields[3].isEmpty())
            continue;
        records[QString::fromUtf8(fields[0])] =
            DecodedRecord{QString::fromLatin1(fields[1]), QString::fromLatin1(fields[2]), QString::fromUtf8(fields[3])};
    }
    return records;
}

bool writeDecodedRecords(const DecodedRecords &records)
{
    QByteArray text = QByteArray(kManifestHeader) + '\n';
    for (const auto &[name, record] : records)
        text += name.toUtf8() + '\t' + record.treeDigest.toLatin1() + '\t' + record.apkDigest.toLatin1() + '\t'
                + record.source.toUtf8() + '\n';
    std::string why;
    if (!writeFileAtomically(QFile::encodeName(decodedApkManifestPath()).toStdString(),
                             std::string_view(text.constData(), size_t(text.size())), why, 0644, false)) {
        logWarning(QStringLiteral("Cannot write %1: %2").arg(decodedApkManifestPath(), QString::fromStdString(why)));
        return false;
    }
    return true;
}

// What a pack does with an apk nobody changed.
enum class KeepAction { Rebuild, LeaveInPlace, RestoreUnpacked };

struct KeepDecision
{
    KeepAction action = KeepAction::Rebuild;
    QString target; // the system's file of the apk
};

// An apk is left as it came out of the package when its decoded tree still has
// the digest the decode recorded, no key was assigned for its key type, and
// the apk as unpacked is still at hand, in the system or beside the trees.
// Anything in doubt rebuilds.
KeepDecision decideKeep(const QString &name, ApkLayout layout, const DecodedRecords &records)
{
    KeepDecision decision;
    const auto found = records.find(name);
    if (found == records.end())
        return decision;
    const DecodedRecord &record = found->second;
    QString keyType;
    getApkKeyType(name, keyType);
    if (keyAssignedFor(keyType))
        return decision;
    const QString tree = apkTreeDigest(apkRoot() + name);
    if (tree.isEmpty() || tree != record.treeDigest)
        return decision;
    const QString target = copyBackTarget(name, layout);
    if (target.isEmpty() || target != level2Root() + record.source)
        return decision;
    decision.target = target;
    if (fileDigest(target) == record.apkDigest)
        decision.action = KeepAction::LeaveInPlace;
    else if (fileDigest(unpackedCopyPath(name)) == record.apkDigest)
        decision.action = KeepAction::RestoreUnpacked;
    return decision;
}

int decodeSideBySide(ApkLayout layout, int jobs)
{
    struct Job
    {
        QString source;
        HeldLogLines foundLines;
        HeldLogLines decodeLines;
        bool ok = false;
        DecodedRecord record;
    };
    const int count = int(kSystemApkNames.size());
    std::vector<Job> work(count);

    // A manifest from an earlier decode must not vouch for trees it did not see.
    QFile::remove(decodedApkManifestPath());

    // Found one after the other, as they always were: the apks after a missing
    // one are not decoded.
    int decodable = count;
    for (int i = 0; i < count; ++i) {
        HeldLogLines::Scope scope(work[i].foundLines);
        work[i].source = findForDecode(kSystemApkNames[i], layout);
        if (work[i].source.isEmpty()) {
            decodable = i;
            break;
        }
    }

    // Task 0 registers the framework; task 1 + i decodes apk i. framework-res
    // needs no framework and is decoded beside the registration; the others
    // wait for it.
    HeldLogLines registerLines;
    std::promise<void> registered;
    const std::shared_future<void> frameworkReady = registered.get_future().share();
    const int tasks = decodable > 0 ? decodable + 1 : 0;
    runSideBySide(tasks, threadsFor(jobs), [&](int task) {
        if (task == 0) {
            HeldLogLines::Scope scope(registerLines);
            registerFramework();
            registered.set_value();
            return true;
        }
        const int i = task - 1;
        if (i > 0)
            frameworkReady.wait();
        Job &job = work[i];
        HeldLogLines::Scope scope(job.decodeLines);
        const QString &name = kSystemApkNames[i];
        job.ok = decodePrepared(name, job.source, layout) == 0;
        if (!job.ok)
            return false;
        job.record.treeDigest = apkTreeDigest(apkRoot() + name);
        job.record.apkDigest = fileDigest(job.source);
        job.record.source = job.source.mid(level2Root().size());
        if (!keepUnpackedCopy(name, job.source))
            job.record = DecodedRecord();
        return true;
    });

    bool ok = decodable == count;
    DecodedRecords records;
    for (int i = 0; i < count; ++i) {
        work[i].foundLines.release();
        if (i == 0)
            registerLines.release();
        work[i].decodeLines.release();
        if (i >= decodable)
            break;
        ok = ok && work[i].ok;
        if (work[i].ok && !work[i].record.treeDigest.isEmpty() && !work[i].record.apkDigest.isEmpty())
            records[kSystemApkNames[i]] = work[i].record;
    }
    if (!ok)
        return -1;
    writeDecodedRecords(records);
    return 0;
}

int rebuildSideBySide(ApkLayout layout, int jobs)
{
    struct Job
    {
        HeldLogLines lines;
        bool done = false;
        bool ok = false;
        KeepDecision keep;
        QString signedApk;
    };
    const int count = int(kSystemApkNames.size());
    std::vector<Job> work(count);
    const DecodedRecords records = readDecodedRecords();

    const QString signDir = apkRoot() + QStringLiteral("sign");
    if (!QFileInfo(signDir).isDir()) {
        QDir().mkpath(signDir);
        logInfo(QStringLiteral("Create ./tmp/level2/apk/sign"));
    }

    runSideBySide(count, threadsFor(jobs), [&](int i) {
        Job &job = work[i];
        HeldLogLines::Scope scope(job.lines);
        const QString &name = kSystemApkNames[i];
        job.done = true;
        job.keep = decideKeep(name, layout, records);
        if (job.keep.action != KeepAction::Rebuild) {
            logInfo(QStringLiteral("%1 unchanged, kept as is").arg(name));
            job.ok = true;
            return true;
        }
        job.ok = buildAndSign(name, layout, &job.signedApk, &job.keep.target) == 0;
        return job.ok;
    });

    // Nothing goes back into the system unless every apk is ready: a failed
    // one fails the step, and the others' outputs stay unused.
    bool allReady = true;
    for (const Job &job : work)
        allReady = allReady && job.done && job.ok;
    int result = allReady ? 0 : -1;
    for (int i = 0; i < count; ++i) {
        Job &job = work[i];
        job.lines.release();
        if (result != 0)
            continue;
        if (job.keep.action == KeepAction::Rebuild) {
            result = copyBack(job.signedApk, job.keep.target);
        } else if (job.keep.action == KeepAction::RestoreUnpacked) {
            // An earlier pack put a rebuilt apk there: the one as unpacked goes back.
            const QString from = unpackedCopyPath(kSystemApkNames[i]);
            struct stat st{};
            const unsigned mode = ::stat(QFile::encodeName(from).constData(), &st) == 0 ? st.st_mode & 07777 : 0644;
            result = copyBack(from, job.keep.target, mode);
        }
    }
    return result;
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

namespace {

// The user's key that signs apks of this key type, if one is assigned.
const char *assignedKeyName(const QString &keyType)
{
    if (keyType == QLatin1String("testkey") && isKeyAssigned(SigningKey::Testkey))
        return "testkey";
    if (keyType == QLatin1String("testkey") && isKeyAssigned(SigningKey::Releasekey))
        return "releasekey";
    if (keyType == QLatin1String("platform") && isKeyAssigned(SigningKey::Platform))
        return "platform";
    if (keyType == QLatin1String("media") && isKeyAssigned(SigningKey::Media))
        return "media";
    if (keyType == QLatin1String("shared") && isKeyAssigned(SigningKey::Shared))
        return "shared";
    return nullptr;
}

} // namespace

bool keyAssignedFor(const QString &keyType)
{
    return assignedKeyName(keyType) != nullptr;
}

SigningKeyPair signingKeyPairFor(const QString &keyType)
{
    const QString security = toolRoot() + QStringLiteral("security/");
    const char *assigned = assignedKeyName(keyType);
    const QString base = assigned ? security + QLatin1String(assigned) : security + QStringLiteral("default/") + keyType;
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
    const auto run = [&](const QStringList &jvmOptions) {
        // The apktool launcher hands options written -J<option> on to the JVM.
        QStringList args;
        for (const QString &option : jvmOptions)
            args << QStringLiteral("-J") + option.mid(1);
        return runProcess(QStringLiteral("apktool"), args + arguments, options);
    };
    const QStringList light = lightJavaRuns ? kLightJvmOptions : QStringList();
    const QStringList sharing = lightJavaRuns ? classArchive.optionsFor(arguments) : QStringList();
    ProcessResult result = run(light + sharing);
    if (!sharing.isEmpty() && !classArchive.done(sharing, result.ok()) && result.finished)
        result = run(light);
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

int decodeAllApks(int jobs)
{
    QByteArray release;
    const SystemVersion version = systemVersionFromBuildProp(&release);
    logInfo(QStringLiteral("System Version: %1").arg(QString::fromLocal8Bit(release)));
    setApkSystemVersion(version);
    const ApkLayout layout = apkLayoutFor(version);
    if (jobs != 1) {
        const LightJavaScope light(true);
        return decodeSideBySide(layout, jobs);
    }
    QFile::remove(decodedApkManifestPath());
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

int rebuildAllApks(int jobs)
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
    if (jobs != 1) {
        const LightJavaScope light(true);
        return rebuildSideBySide(layout, jobs);
    }
    for (const QString &name : kSystemApkNames) {
        if (rebuildApk(name, layout) != 0)
            return -1;
    }
    return 0;
}

QString decodedApkManifestPath()
{
    return apkRoot() + QStringLiteral("decoded-digests.txt");
}

QString unpackedApkFolder()
{
    return apkRoot() + QStringLiteral("as-unpacked/");
}

QString apkTreeDigest(const QString &folder)
{
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(folder).toStdString());
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return QString();

    // Relative names sorted byte by byte, so the order the file system lists
    // them in does not count.
    std::vector<std::string> names;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        // apktool's own working folder of a build, not part of what was decoded.
        if (it.depth() == 0 && relative == "build") {
            it.disable_recursion_pending();
            continue;
        }
        names.push_back(relative);
    }
    if (ec)
        return QString();
    std::sort(names.begin(), names.end());

    QCryptographicHash tree(QCryptographicHash::Sha256);
    for (const std::string &relative : names) {
        const fs::path path = root / relative;
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0)
            return QString();
        QByteArray entry = QByteArray::fromStdString(relative);
        entry += '\0' + QByteArray::number(uint(st.st_mode), 8) + '\0';
        if (S_ISREG(st.st_mode)) {
            const QString digest = fileDigest(QFile::decodeName(path.c_str()));
            if (digest.isEmpty())
                return QString();
            entry += digest.toLatin1();
        } else if (S_ISLNK(st.st_mode)) {
            entry += QByteArray::fromStdString(fs::read_symlink(path, ec).string());
            if (ec)
                return QString();
        }
        entry += '\n';
        tree.addData(entry);
    }
    return hexDigest(tree);
}

bool apkKeptAsUnpacked(const QString &name)
{
    const ApkLayout layout = apkLayoutFor(systemVersionFromBuildProp());
    return decideKeep(name, layout, readDecodedRecords()).action != KeepAction::Rebuild;
}
