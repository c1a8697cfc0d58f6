// The unpack and pack commands refuse what they cannot do before they touch
// the work tree.

#include "workflow_fixtures.h"
#include "testsupport.h"

#include "core/process.h"

#include <QDir>
#include <QFileInfo>

TEST(PipelineCommands, RefuseBeforeTouchingTheWorkTree)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("tmp/level2/kernel/initrd/init.rc")), "keep me\n"));
    const struct
    {
        QStringList args;
        int exitCode;
        const char *says;
    } cases[] = {
        {{QStringLiteral("unpack"), QStringLiteral("missing.img")}, 1, "cannot read the package"},
        {{QStringLiteral("unpack"), QStringLiteral("a.img"), QStringLiteral("--depth"), QStringLiteral("everything")},
         2, "unknown depth everything"},
        {{QStringLiteral("unpack")}, 2, "expected PACKAGE"},
        {{QStringLiteral("pack"), QStringLiteral("out.img")}, 1, "holds no unpacked package"},
        {{QStringLiteral("pack"), QStringLiteral("out.img"), QStringLiteral("--media-size"), QStringLiteral("0")}, 2,
         "--media-size needs a size in gigabytes above 0"},
        {{QStringLiteral("pack"), QStringLiteral("out.img"), QStringLiteral("--verbose")}, 2, "unknown option --verbose"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ProcessResult r = runCli(ws.path(), c.args);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.output.contains(c.says)) << r.output.toStdString();
        EXPECT_EQ(readFile(ws.file(QStringLiteral("tmp/level2/kernel/initrd/init.rc"))), QByteArray("keep me\n"));
        EXPECT_FALSE(QFileInfo::exists(ws.file(QStringLiteral("out.img"))));
    }
}

// A relative package path means the folder the command was started in, not
// the workspace.
TEST(PipelineCommands, RelativePathsAreTakenFromTheStartingFolder)
{
    TempWorkspace ws;
    QTemporaryDir elsewhere;
    ProcessOptions options;
    options.timeoutMs = 60000;
    options.mergeChannels = true;
    options.log = false;
    options.workingDirectory = elsewhere.path();
    const ProcessResult r = runProcess(buildDir() + QStringLiteral("/imagewright-cli"),
                                       {QStringLiteral("--workdir"), ws.path(), QStringLiteral("unpack"),
                                        QStringLiteral("relative.img")},
                                       options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains(QDir(elsewhere.path()).filePath(QStringLiteral("relative.img")).toUtf8()))
        << r.output.toStdString();
}
