// Faults in the middle of a run: the disk fills during an unpack and during a
// pack, an outside tool is missing or killed, the program itself is killed
// while it packs. Each time: a clear error, the input package unchanged, no
// half-written package under the output name (an older one stays as it
// was), and the next run works.

#include "hostile_fixtures.h"

#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <csignal>

#include <sys/statvfs.h>
#include <sys/types.h>

namespace {

// Everything but the system apks, whose decoding needs Java and minutes.
const QString kDepth = QStringLiteral("dtd,ddr,partition,key,replace,media,data,logo,kernel,product");
// The sample's media partition is 1 GiB; packs here build a small one.
const QString kSmallMedia = QStringLiteral("0.0625");

ProcessResult cli(const QString &workspace, const QStringList &args, const QProcessEnvironment &env = {},
                  int timeoutMs = 300000)
{
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    options.mergeChannels = true;
    options.log = false;
    if (!env.isEmpty())
        options.environment = env;
    return runProcess(buildDir() + QStringLiteral("/imagewright-cli"), QStringList{QStringLiteral("--workdir"), workspace} + args,
                      options);
}

std::string text(const ProcessResult &r) { return r.output.right(2000).toStdString(); }

// A failure the user can read: status 1 and an error line.
::testing::AssertionResult failedWithMessage(const ProcessResult &r)
{
    if (!r.finished || r.crashed)
        return ::testing::AssertionFailure() << "did not end by itself:\n" << text(r);
    if (r.exitCode != 1)
        return ::testing::AssertionFailure() << "exit status " << r.exitCode << ":\n" << text(r);
    if (!r.output.contains("error: ") && !r.output.contains("failed"))
        return ::testing::AssertionFailure() << "no message:\n" << text(r);
    return ::testing::AssertionSuccess();
}

// Files of folder other than those named (temporary files left beside an
// output show here).
QStringList strayFiles(const QString &folder, const QStringList &expected)
{
    QStringList out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!expected.contains(name))
            out << name;
    return out;
}

qint64 freeBytes(const QString &path)
{
    struct statvfs st{};
    return ::statvfs(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize) : -1;
}

// A file of zeros that really takes its space (tmpfs gives no holes a page).
bool fillWith(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray block(1 << 20, '\x5a');
    while (bytes > 0) {
        const qint64 n = std::min<qint64>(bytes, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        bytes -= n;
    }
    return true;
}

// A small filesystem of the test's own: a tmpfs where the machine lets the
// test mount one.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &where, int megabytes) : path(where)
    {
        QDir().mkpath(path);
        ProcessOptions options;
        options.mergeChannels = true;
        options.log = false;
        const ProcessResult r = runProcess(QStringLiteral("mount"),
                                           {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                            QStringLiteral("size=%1m").arg(megabytes), QStringLiteral("tmpfs"), path},
                                           options);
        mounted = r.ok();
        why = QString::fromLocal8Bit(r.output) + r.errorString;
    }
    ~SmallDisk()
    {
        if (mounted) {
            ProcessOptions options;
            options.log = false;
            runProcess(QStringLiteral("umount"), {QStringLiteral("-l"), path}, options);
        }
    }
    QString path;
    bool mounted = false;
    QString why;
};

class Faults : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cache = std::make_unique<QTemporaryDir>();
        TempWorkspace ws;
        const QString level1 = sampleLevel1(cache->path());
        package = cache->path() + QStringLiteral("/sample.img");
        if (!level1.isEmpty())
            QFile::setPermissions(package, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        packageBytes = readFile(package);
    }
    static void TearDownTestSuite() { cache.reset(); }

    void SetUp() override { ASSERT_FALSE(packageBytes.isEmpty()); }
    void TearDown() override { EXPECT_EQ(readFile(package), packageBytes) << "the input package changed"; }

    static std::unique_ptr<QTemporaryDir> cache;
    static QString package;
    static QByteArray packageBytes;
};

std::unique_ptr<QTemporaryDir> Faults::cache;
QString Faults::package;
QByteArray Faults::packageBytes;

} // namespace

TEST_F(Faults, DiskFullDuringUnpackAndPack)
{
    SmallDisk disk(cache->path() + QStringLiteral("/small"), 768);
    if (!disk.mounted)
        GTEST_SKIP() << "this machine lets the test mount no small filesystem: " << disk.why.toStdString();
    const QString ws = disk.path + QStringLiteral("/ws");
    const QString out = disk.path + QStringLiteral("/out");
    QDir().mkpath(ws);
    QDir().mkpath(out);
    const QString ballast = disk.path + QStringLiteral("/ballast");

    // What the work tree of a whole unpack takes of the disk; with half of
    // that free the unpack stops on the way.
    ASSERT_TRUE(cli(ws, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), kDepth}).ok());
    const qint64 withTree = freeBytes(disk.path);
    QDir(ws + QStringLiteral("/tmp")).removeRecursively();
    const qint64 withoutTree = freeBytes(disk.path);
    const qint64 treeNeeds = withoutTree - withTree;
    ASSERT_GT(treeNeeds, 0);
    ASSERT_TRUE(fillWith(ballast, withoutTree - treeNeeds / 2));
    const ProcessResult full = cli(ws, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), kDepth});
    EXPECT_TRUE(failedWithMessage(full));

    // With room again the next unpack works, and a pack makes a package.
    QFile::remove(ballast);
    ASSERT_TRUE(cli(ws, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), kDepth}).ok());
    const QString output = out + QStringLiteral("/new.img");
    const ProcessResult first = cli(ws, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia});
    ASSERT_TRUE(first.ok()) << text(first);
    const QByteArray previous = readFile(output);

    // A pack with less room than a package needs: it fails, the package of
    // that name stays as it was and nothing is left beside it.
    ASSERT_TRUE(fillWith(ballast, freeBytes(disk.path) - previous.size() / 2));
    const ProcessResult refused = cli(ws, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia});
    EXPECT_TRUE(failedWithMessage(refused));
    EXPECT_TRUE(readFile(output) == previous) << "the previous package changed";
    EXPECT_EQ(strayFiles(out, {QStringLiteral("new.img")}), QStringList());

    QFile::remove(ballast);
    const ProcessResult again = cli(ws, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia});
    EXPECT_TRUE(again.ok()) << text(again);
    EXPECT_EQ(strayFiles(out, {QStringLiteral("new.img")}), QStringList());
}

TEST_F(Faults, MissingOrKilledToolsFailClearlyAndTheNextRunWorks)
{
    TempWorkspace scratch(false);
    const QString ws = scratch.file(QStringLiteral("ws"));
    const QString out = scratch.file(QStringLiteral("out"));
    QDir().mkpath(ws);
    QDir().mkpath(out);
    ASSERT_TRUE(cli(ws, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), kDepth}).ok());
    const QString output = out + QStringLiteral("/new.img");
    ASSERT_TRUE(cli(ws, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia}).ok());
    const QByteArray previous = readFile(output);
    // An edit: the pack below has to build the system image again (one
    // without edits carries every image over and needs no tool).
    ASSERT_TRUE(writeFile(ws + QStringLiteral("/tmp/level2/system/edited.txt"), "edited\n"));

    // A tool that kills itself, first on the search path.
    const QProcessEnvironment real = QProcessEnvironment::systemEnvironment();
    const auto killing = [&](const QString &name) {
        const QString folder = scratch.file(QStringLiteral("fake-") + name);
        const QString fake = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(fake, "#!/bin/sh\nkill -KILL $$\n"));
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = real;
        env.insert(QStringLiteral("PATH"), folder + QLatin1Char(':') + real.value(QStringLiteral("PATH")));
        return env;
    };
    // A tool missing: a search path of links to every program of the
    // path's folders but that one.
    const auto missing = [&](const QString &name) {
        const QString folder = scratch.file(QStringLiteral("without-") + name);
        QDir().mkpath(folder);
        for (const QString &dir : real.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
            for (const QFileInfo &program : QDir(dir).entryInfoList(QDir::Files | QDir::Executable))
                if (program.fileName() != name && !QFileInfo::exists(folder + QLatin1Char('/') + program.fileName()))
                    QFile::link(program.absoluteFilePath(), folder + QLatin1Char('/') + program.fileName());
        QProcessEnvironment env = real;
        env.insert(QStringLiteral("PATH"), folder);
        return env;
    };

    struct Case
    {
        const char *name;
        QStringList args;
        QProcessEnvironment env;
    };
    const QStringList pack{QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia};
    const QStringList unpackAll{QStringLiteral("unpack"), package};
    const Case cases[] = {
        {"pack, mke2fs killed", pack, killing(QStringLiteral("mke2fs"))},
        {"unpack with the apks, java missing", unpackAll, missing(QStringLiteral("java"))},
        {"unpack with the apks, java killed", unpackAll, killing(QStringLiteral("java"))},
        {"unpack with the apks, apktool missing", unpackAll, missing(QStringLiteral("apktool"))},
        {"unpack with the apks, apktool killed", unpackAll, killing(QStringLiteral("apktool"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = cli(ws, c.args, c.env);
        EXPECT_TRUE(failedWithMessage(r));
        EXPECT_TRUE(readFile(output) == previous) << "the previous package changed";
        EXPECT_EQ(strayFiles(out, {QStringLiteral("new.img")}), QStringList());
    }

    // With the tools back, the next unpack and pack work.
    ASSERT_TRUE(cli(ws, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), kDepth}).ok());
    const ProcessResult again = cli(ws, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia});
    EXPECT_TRUE(again.ok()) << text(again);
}

TEST_F(Faults, ProgramKilledWhilePackingLeavesThePreviousPackage)
{
    TempWorkspace scratch(false);
    const QString ws = scratch.file(QStringLiteral("ws"));
    const QString out = scratch.file(QStringLiteral("out"));
    QDir().mkpath(ws);
    QDir().mkpath(out);
    ASSERT_TRUE(cli(ws, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), kDepth}).ok());
    const QString output = out + QStringLiteral("/new.img");
    ASSERT_TRUE(cli(ws, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia}).ok());
    const QByteArray previous = readFile(output);

    // Killed at several moments of a pack: early, in the partition builds,
    // while the package itself is written.
    for (int delayMs : {300, 1500, 4000}) {
        SCOPED_TRACE(delayMs);
        // An edit each time, so the pack builds the system image again.
        ASSERT_TRUE(writeFile(ws + QStringLiteral("/tmp/level2/system/edited.txt"), QByteArray::number(delayMs)));
        // In a process group of its own, so the tools it runs go with it,
        // as they would when the machine loses power.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("setsid"), {buildDir() + QStringLiteral("/imagewright-cli"), QStringLiteral("--workdir"), ws,
                                          QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia});
        ASSERT_TRUE(p.waitForStarted());
        p.waitForFinished(delayMs);
        if (p.state() != QProcess::NotRunning) {
            ::kill(-pid_t(p.processId()), SIGKILL);
            p.waitForFinished();
        }
        // Whatever is under the name is a whole package that passes its check.
        const ProcessResult check = cli(ws, {QStringLiteral("package"), QStringLiteral("check"), output});
        EXPECT_TRUE(check.ok()) << text(check);
    }
    // The next pack works and leaves nothing beside the output but what a
    // killed run could not remove.
    const ProcessResult again = cli(ws, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia});
    EXPECT_TRUE(again.ok()) << text(again);
    const ProcessResult check = cli(ws, {QStringLiteral("package"), QStringLiteral("check"), output});
    EXPECT_TRUE(check.ok()) << text(check);
}
