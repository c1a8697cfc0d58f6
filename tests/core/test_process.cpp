// The process helper: argument lists, bounded waits, exit status and output.

#include "core/process.h"
#include "core/runlog.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <QThread>

#include <csignal>
#include <cstdio>

#include <sys/types.h>

#include <gtest/gtest-spi.h>

TEST(Process, ExitStatusAndSeparateChannels)
{
    TempWorkspace ws(false);
    const ProcessResult r = runProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 3")});
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.output, QByteArray("out\n"));
    EXPECT_EQ(r.errorOutput, QByteArray("err\n"));
}

TEST(Process, MergedChannelsAndInput)
{
    TempWorkspace ws(false);
    ProcessOptions o;
    o.mergeChannels = true;
    o.input = "piped";
    const ProcessResult r = runProcess(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat; echo; echo err >&2")}, o);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.output, QByteArray("piped\nerr\n"));
    EXPECT_TRUE(r.errorOutput.isEmpty());
}

// Arguments reach the program as they are: no shell ever sees them.
TEST(Process, ArgumentsAreNotInterpreted)
{
    TempWorkspace ws(false);
    const QString tricky = QStringLiteral("a b; touch pwned \"$(id)\" *");
    const ProcessResult r = runProcess(QStringLiteral("printf"), {QStringLiteral("%s"), tricky});
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(QString::fromUtf8(r.output), tricky);
    EXPECT_FALSE(QFileInfo::exists(ws.file("pwned")));
}

TEST(Process, TimeoutKillsAndReportsNotFinished)
{
    TempWorkspace ws(false);
    ProcessOptions o;
    o.timeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    const ProcessResult r = runProcess(QStringLiteral("sleep"), {QStringLiteral("30")}, o);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.finished);
    EXPECT_FALSE(r.ok());
    EXPECT_LT(clock.elapsed(), 20000); // killed, not waited out
}

TEST(Process, MissingProgramIsReportedAndLogged)
{
    TempWorkspace ws(false);
    const ProcessResult r = runProcess(QStringLiteral("no-such-program-here"), {QStringLiteral("x")});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.finished);
    EXPECT_FALSE(r.errorString.isEmpty());
    EXPECT_TRUE(readFile(RunLog::instance().fileName()).contains("Cmd: no-such-program-here x"));
}

TEST(Process, OutputFileAndWorkingDirectory)
{
    TempWorkspace ws(false);
    QDir().mkpath(ws.file("sub"));
    ProcessOptions o;
    o.outputFile = ws.file("report.txt");
    o.workingDirectory = ws.file("sub");
    const ProcessResult r = runProcess(QStringLiteral("pwd"), {}, o);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(readFile(ws.file("report.txt")).trimmed(), QFile::encodeName(QFileInfo(ws.file("sub")).canonicalFilePath()));
}

TEST(Process, ProgramsBesideTheProgramComeFirst)
{
    // Tests run from the build folder, where the companion programs are built.
    EXPECT_EQ(resolveProgram(QStringLiteral("imagewright-cli")), buildDir() + QStringLiteral("/imagewright-cli"));
    EXPECT_EQ(resolveProgram(QStringLiteral("sh")), QStandardPaths::findExecutable(QStringLiteral("sh")));
    EXPECT_TRUE(resolveProgram(QStringLiteral("no-such-program-here")).isEmpty());
}

// A capture left open by a failed assertion would abort the next capture and
// with it every later test of the program.
TEST(TestSupport, CaptureEndsWhenAFatalFailureLeavesItsScope)
{
    EXPECT_FATAL_FAILURE(
        {
            CapturedStream output(CapturedStream::Stdout);
            std::printf("lost\n");
            ASSERT_TRUE(false) << "stops here";
        },
        "stops here");
    CapturedStream output(CapturedStream::Stdout);
    std::printf("kept\n");
    std::fflush(stdout);
    EXPECT_EQ(output.take(), "kept\n");
}

// A cancel asked while the program runs stops it at once, well before its
// own end or the wait, and says so.
TEST(Process, CancelKillsAndReportsCancelled)
{
    TempWorkspace ws(false);
    ProcessOptions o;
    o.timeoutMs = 600000;
    int asked = 0;
    o.cancelled = [&asked] { return ++asked >= 2; };
    const ProcessResult r = runProcess(QStringLiteral("sleep"), {QStringLiteral("600")}, o);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.finished);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.errorString, QStringLiteral("cancelled"));
    EXPECT_EQ(asked, 2);

    // A program that ends on its own is never reported as cancelled.
    o.cancelled = [] { return false; };
    const ProcessResult quick = runProcess(QStringLiteral("true"), {}, o);
    EXPECT_TRUE(quick.ok());
    EXPECT_FALSE(quick.cancelled);
}

// A cancelled or timed-out program does not leave what it started running:
// the shell here starts a sleep of its own, as the image maker starts mke2fs.
TEST(Process, ACancelOrTimeoutAlsoStopsTheProgramsChildren)
{
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "cancel" : "timeout");
        TempWorkspace ws(false);
        const QString pidFile = ws.file(QStringLiteral("child.pid"));
        ProcessOptions o;
        o.timeoutMs = byCancel ? 600000 : 1500;
        if (byCancel)
            o.cancelled = [&pidFile] { return QFileInfo(pidFile).size() > 0; };
        const ProcessResult r = runProcess(QStringLiteral("sh"),
                                           {QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $! > \"$1\"; wait"),
                                            QStringLiteral("sh"), pidFile},
                                           o);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.cancelled, byCancel);
        const pid_t child = pid_t(readFile(pidFile).trimmed().toLongLong());
        ASSERT_GT(child, 0);
        // Killed, the orphaned sleep is gone or a zombie waiting to be reaped.
        const auto running = [child] {
            if (::kill(child, 0) != 0)
                return false;
            const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(child));
            const qsizetype close = stat.lastIndexOf(')');
            return close < 0 || stat.mid(close + 2, 1) != "Z";
        };
        QElapsedTimer clock;
        clock.start();
        while (running() && clock.elapsed() < 10000)
            QThread::msleep(50);
        EXPECT_FALSE(running()) << "the child " << child << " still runs";
        if (running())
            ::kill(child, SIGKILL);
    }
}
