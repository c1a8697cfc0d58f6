// Progress and Cancel of the pipeline commands and workers: the one-line
// progress of imagewright-cli on a terminal, a pack cancelled by a signal,
// and unpacks cancelled at their safe points.

#include "workflow_fixtures.h"
#include "testsupport.h"

#include "core/process.h"
#include "core/runlog.h"
#include "pipeline/depth.h"
#include "pipeline/unpackthread.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Runs imagewright-cli on a pseudo-terminal (python3's pty module); the
// transcript holds what it wrote. With interruptOn, SIGINT goes to it once
// that text has appeared.
ProcessResult runCliInTerminal(const QStringList &args, QByteArray *transcript, const QString &interruptOn = {})
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("transcript"));
    QStringList words{sourceDir() + QStringLiteral("/tests/workflow/run_in_terminal.py"), file};
    if (!interruptOn.isEmpty())
        words << QStringLiteral("--interrupt-on") << interruptOn;
    words << QStringLiteral("--") << buildDir() + QStringLiteral("/imagewright-cli") << args;
    ProcessOptions options;
    options.timeoutMs = 600000;
    options.mergeChannels = true;
    options.log = false;
    const ProcessResult r = runProcess(QStringLiteral("python3"), words, options);
    *transcript = readFile(file);
    return r;
}

// The percentages the progress line showed, in order.
QList<int> percentages(const QByteArray &text)
{
    QList<int> out;
    static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
    for (auto it = percent.globalMatch(QString::fromUtf8(text)); it.hasNext();)
        out << it.next().captured(1).toInt();
    return out;
}

// Every run-log file of a workspace, one after the other.
QString workspaceLog(const QString &workspace)
{
    QString text;
    QDirIterator it(workspace + QStringLiteral("/log"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += QString::fromLocal8Bit(readFile(it.next()));
    return text;
}

QStringList filesBeside(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(PipelineProgress, PackShowsARisingPercentageOnATerminalAndASignalCancelsIt)
{
    TempWorkspace ws;
    // Large enough that writing and checking the package take a while.
    const QString sample = ws.file(QStringLiteral("sample.img"));
    ProcessResult r = runCli(ws.path(), {QStringLiteral("sample"), sample, QStringLiteral("--system-extra-mb"),
                                         QStringLiteral("192")});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    // The first level only: the pack then writes and checks the package.
    r = runCli(ws.path(), {QStringLiteral("unpack"), sample, QStringLiteral("--depth"), QStringLiteral("partition")});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    QDir().mkpath(ws.file(QStringLiteral("out")));
    const QString output = ws.file(QStringLiteral("out/packed.img"));

    QByteArray transcript;
    r = runCliInTerminal({QStringLiteral("--workdir"), ws.path(), QStringLiteral("pack"), output}, &transcript);
    ASSERT_EQ(r.exitCode, 0) << transcript.toStdString();
    const QList<int> shown = percentages(transcript);
    ASSERT_GE(QSet<int>(shown.begin(), shown.end()).size(), 2) << transcript.toStdString();
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << transcript.toStdString();
    // Rewritten in place, and wiped before the next line.
    EXPECT_TRUE(transcript.contains("\r")) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains("\r\033[K")) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains("Pack success")) << transcript.toStdString();

    // --quiet on a terminal, and standard error that is not a terminal, show
    // no progress line; --progress shows it anyway.
    r = runCliInTerminal({QStringLiteral("--quiet"), QStringLiteral("--workdir"), ws.path(), QStringLiteral("pack"), output},
                         &transcript);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(transcript.contains("%")) << transcript.toStdString();
    r = runCli(ws.path(), {QStringLiteral("pack"), output});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.output.contains("%") || r.output.contains("\r")) << r.output.toStdString();
    r = runCli(ws.path(), {QStringLiteral("pack"), output, QStringLiteral("--progress")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("%")) << r.output.toStdString();

    // SIGINT while the package is being written: no new package, the
    // previous one byte for byte, nothing left beside it, exit status 1.
    const QByteArray previous = fileDigest(output);
    ASSERT_FALSE(previous.isEmpty());
    const QStringList before = filesBeside(ws.file(QStringLiteral("out")));
    r = runCliInTerminal({QStringLiteral("--workdir"), ws.path(), QStringLiteral("pack"), output}, &transcript,
                         QStringLiteral("Pack images to"));
    EXPECT_EQ(r.exitCode, 1) << transcript.toStdString();
    EXPECT_TRUE(transcript.contains("cancelled")) << transcript.toStdString();
    EXPECT_FALSE(transcript.contains("Pack success")) << transcript.toStdString();
    EXPECT_EQ(fileDigest(output), previous);
    EXPECT_EQ(filesBeside(ws.file(QStringLiteral("out"))), before);
    EXPECT_EQ(workspaceLog(ws.path()).count(QStringLiteral("]:cancelled")), 1);
}

namespace {

struct CancelledUnpack
{
    QStringList statusTexts;
    QStringList errors;
    bool cancelled = false;
    bool succeeded = false;
};

// Runs an unpack that is cancelled when the status text cancelAt comes.
CancelledUnpack unpackCancelledAt(const QString &package, const QString &cancelAt)
{
    CancelledUnpack out;
    UnpackThread worker;
    worker.packagePath = package.toLocal8Bit();
    worker.depth = DEPTH_KERNEL | DEPTH_PRODUCT_INFO;
    const auto direct = Qt::DirectConnection;
    QObject::connect(&worker, &UnpackThread::SendUnpackMessage, &worker, [&](const QString &text) {
        out.statusTexts << text;
        if (text == cancelAt)
            worker.progress.cancel();
    }, direct);
    QObject::connect(&worker, &UnpackThread::SendErrorMessage, &worker, [&](const QString &t) { out.errors << t; }, direct);
    QObject::connect(&worker, &UnpackThread::RunCancelled, &worker, [&] { out.cancelled = true; }, direct);
    QObject::connect(&worker, &UnpackThread::UnpackSuccess, &worker, [&] { out.succeeded = true; }, direct);
    worker.start();
    worker.wait();
    return out;
}

} // namespace

TEST(PipelineProgress, CancelledUnpacksStopCleanly)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("fixture.img"));
    writeFixturePackage(package);
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/image.cfg"), "the previous list\n"));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/kernel/initrd/init.rc"), "the previous init\n"));
    const QStringList tree = treeListing(QStringLiteral("tmp"));

    // At the first status text, before anything is deleted: the work tree
    // stays as it was.
    CancelledUnpack run = unpackCancelledAt(package, QStringLiteral("Delete former image file"));
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.errors, QStringList());
    EXPECT_EQ(treeListing(QStringLiteral("tmp")), tree);
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/kernel/initrd/init.rc")), QByteArray("the previous init\n"));
    EXPECT_TRUE(runLogText().contains(QStringLiteral("]:cancelled")));

    // While the first level comes out of the package: it stops between
    // pieces, as a cancel and not as an error, leaves no half-written image,
    // and the previous tree comes back as it was.
    run = unpackCancelledAt(package, QStringLiteral("Unpack images ..."));
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.errors, QStringList());
    EXPECT_EQ(run.statusTexts.last(), QStringLiteral("Unpack images ..."));
    const QStringList level1 = QDir(QStringLiteral("tmp/level1")).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : level1)
        EXPECT_FALSE(name.startsWith(QLatin1String(".iwtmp-"))) << name.toStdString();
    EXPECT_EQ(treeListing(QStringLiteral("tmp")), tree);
    EXPECT_EQ(readFile(QStringLiteral("tmp/level1/image.cfg")), QByteArray("the previous list\n"));
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/kernel/initrd/init.rc")), QByteArray("the previous init\n"));
}
