// The unpack and pack commands refuse what they cannot do before they touch
// the work tree.

#include "workflow_fixtures.h"
#include "testsupport.h"

#include "../android/signedapk.h"
#include "android/defaultkeys.h"
#include "android/signingcheck.h"
#include "core/process.h"

#include <QDir>
#include <QFileInfo>

TEST(PipelineCommands, RefuseBeforeTouchingTheWorkTree)
{
    TempWorkspace ws;
    // Every case must leave this file byte for byte as written. The pack cases still expect "holds
    // no unpacked package", so a tree holding only this kernel file does not count as an unpacked
    // package.
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("tmp/level2/kernel/initrd/init.rc")), "keep me\n"));
    // Each case gives the arguments, the exit status expected and a piece of text the output must
    // contain. Status 2 goes with a command line the parser rejects (unknown depth, missing
    // PACKAGE, a zero media size, an unknown option). Status 1 goes with arguments that parse but
    // cannot be acted on.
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
    // All cases share one workspace, so the first case that clears the tree or writes out.img
    // fails its own checks and every case after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ProcessResult r = runCli(ws.path(), c.args);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.output.contains(c.says)) << r.output.toStdString();
        // This check and the next one are what "before touching the work tree" means here: the
        // seeded file keeps its contents and no output package appears.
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
    // The channels are merged, so the refusal text reaches r.output whichever stream the command
    // prints it on.
    options.mergeChannels = true;
    options.log = false;
    // The process starts in a folder apart from the workspace named by --workdir. The expected
    // path is therefore elsewhere/relative.img, not one inside ws.
    options.workingDirectory = elsewhere.path();
    const ProcessResult r = runProcess(buildDir() + QStringLiteral("/imagewright-cli"),
                                       {QStringLiteral("--workdir"), ws.path(), QStringLiteral("unpack"),
                                        QStringLiteral("relative.img")},
                                       options);
    // Status 1 is expected because relative.img exists in neither folder. The message must carry
    // the full path it tried, which shows which folder the name was resolved against.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains(QDir(elsewhere.path()).filePath(QStringLiteral("relative.img")).toUtf8()))
        << r.output.toStdString();
}

namespace {

// imagewright-cli started in folder, as a user starts it there.
ProcessResult cliIn(const QString &folder, const QStringList &args,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    // This passes no --workdir, so each caller either adds one to args or leaves the program to
    // choose its own workspace.
    ProcessOptions options;
    options.timeoutMs = 120000;
    options.log = false;
    options.workingDirectory = folder;
    options.environment = environment;
    return runProcess(buildDir() + QStringLiteral("/imagewright-cli"), args, options);
}

QStringList entriesOf(const QString &folder)
{
    // Hidden entries are included and the list is sorted by name, so a comparison with a literal
    // list is order-stable and catches a stray dot-file.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Relative inputs and outputs of commands are the user's, whatever the
// workspace: a FAT image made from a relative folder (with a hidden file and a
// sub-folder) and extracted again, and a ramdisk whose option (a relative
// path too) stands after the positional arguments.
TEST(CommandLine, RelativePathsAreTheUsersAndTheWorkspaceIsApart)
{
    QTemporaryDir user, workspace;
    ASSERT_TRUE(writeFile(user.filePath(QStringLiteral("fs/a.txt")), "a\n"));
    ASSERT_TRUE(writeFile(user.filePath(QStringLiteral("fs/.hidden")), "hidden\n"));
    ASSERT_TRUE(writeFile(user.filePath(QStringLiteral("fs/sub/b.txt")), "b\n"));
    ASSERT_TRUE(writeFile(user.filePath(QStringLiteral("initrd/init.rc")), "on boot\n"));
    ASSERT_TRUE(writeFile(user.filePath(QStringLiteral("perms")), " 0 0 600\n"));
    // The "--workdir=path" spelling is used here. In the ramdisk run it comes last, after the
    // positional arguments and -f.
    const QString ws = QStringLiteral("--workdir=") + workspace.path();

    // The arguments are DIR, SIZE, IMAGE and LABEL in that order, the order the usage error at the
    // end of the next test names.
    ProcessResult r = cliIn(user.path(), {ws, QStringLiteral("fat"), QStringLiteral("make"), QStringLiteral("fs"),
                                          QStringLiteral("64m"), QStringLiteral("fat.img"), QStringLiteral("MEDIA")});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    r = cliIn(user.path(), {ws, QStringLiteral("fat"), QStringLiteral("extract"), QStringLiteral("fat.img"),
                            QStringLiteral("back")});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    EXPECT_EQ(readFile(user.filePath(QStringLiteral("back/a.txt"))), QByteArray("a\n"));
    // The hidden file must survive the round trip through the FAT image.
    EXPECT_EQ(readFile(user.filePath(QStringLiteral("back/.hidden"))), QByteArray("hidden\n"));
    EXPECT_EQ(readFile(user.filePath(QStringLiteral("back/sub/b.txt"))), QByteArray("b\n"));

    // "-f perms" follows the positional arguments OUT and DIR, and both perms and initrd are
    // relative to the user's folder.
    r = cliIn(user.path(), {QStringLiteral("ramdisk"), QStringLiteral("pack"), QStringLiteral("out.cpio"),
                            QStringLiteral("initrd"), QStringLiteral("-f"), QStringLiteral("perms"), ws});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    const QByteArray archive = readFile(user.filePath(QStringLiteral("out.cpio")));
    // "070701" is the magic of the newc cpio format.
    EXPECT_TRUE(archive.startsWith("070701"));
    EXPECT_TRUE(archive.contains("init.rc"));

    // The exact listing shows that the commands wrote nothing into the user's folder beyond the
    // named outputs.
    EXPECT_EQ(entriesOf(user.path()),
              (QStringList{"back", "fat.img", "fs", "initrd", "out.cpio", "perms"}));
    // The workspace got the run log and the resources, none of the outputs.
    const QStringList kept = entriesOf(workspace.path());
    EXPECT_TRUE(kept.contains(QStringLiteral("log"))) << kept.join(' ').toStdString();
    EXPECT_TRUE(kept.contains(QStringLiteral("res")));
    for (const char *output : {"fat.img", "back", "out.cpio"})
        EXPECT_FALSE(kept.contains(QLatin1String(output))) << output;
}

// Started in a folder without res/, a command uses the user's data folder as
// its workspace: the folder it ran in gets its output and nothing else.
TEST(CommandLine, ACommandInAnEmptyFolderLeavesOnlyItsOutput)
{
    QTemporaryDir user, home, logos;
    ASSERT_TRUE(writeFile(logos.filePath(QStringLiteral("poweron")), "BM on"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME is redirected and XDG_DATA_HOME removed, so the user's data folder falls back to
    // HOME/.local/share, checked below.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));

    const ProcessResult r = cliIn(user.path(), {QStringLiteral("logo"), QStringLiteral("pack"), logos.path(),
                                                QStringLiteral("logo.img")},
                                  environment);
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    // Only the image appears here: no res/ or log/ is made in the folder the command ran in.
    EXPECT_EQ(entriesOf(user.path()), QStringList{QStringLiteral("logo.img")});
    const QString data = home.filePath(QStringLiteral(".local/share/imagewright"));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/res")).isDir());
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/log")).isDir());
}

// Every command answers --help wherever it stands; a command line that does
// not fit is refused with status 2 before any workspace is made.
TEST(CommandLine, HelpEverywhereAndUsageErrorsTouchNothing)
{
    QTemporaryDir user, home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));

    const ProcessResult overview = cliIn(user.path(), {QStringLiteral("--help")}, environment);
    ASSERT_EQ(overview.exitCode, 0);
    QStringList commands;
    bool inCommandList = false;
    // Every line starting with two spaces after the "Commands:" header counts as a command, and
    // its first word is taken as the name.
    for (const QByteArray &line : overview.output.split('\n')) {
        if (line.startsWith("Commands:"))
            inCommandList = true;
        else if (inCommandList && line.startsWith("  "))
            commands << QString::fromUtf8(line.trimmed().split(' ').first());
    }
    // The floor of 12 guards against the parse silently finding few or no commands and leaving the
    // loop below with little to test.
    ASSERT_GE(commands.size(), 12) << overview.output.toStdString();
    for (const QString &command : commands) {
        SCOPED_TRACE(command.toStdString());
        // A stray positional "x" stands before --help, so help must win even when the other
        // arguments would not fit.
        const ProcessResult help = cliIn(user.path(), {command, QStringLiteral("x"), QStringLiteral("--help")}, environment);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.output.startsWith("Usage: ")) << help.output.toStdString();
    }

    // Each entry is a command line that must be refused with status 2, and the text the error
    // output must contain.
    const struct
    {
        QStringList args;
        const char *says;
    } refused[] = {
        {{"logo", "pack", "only-one"}, "expected DIR and IMAGE"},
        {{"fat", "make", "fs"}, "expected DIR, SIZE and IMAGE and optionally LABEL"},
        {{"package", "frobnicate", "p.img"}, "unknown subcommand frobnicate"},
        {{"sparse2raw", "a", "b", "--fast"}, "unknown option --fast"},
        {{"ramdisk", "pack", "out", "dir", "-f"}, "option -f needs a value"},
        {{"dtb-combine", "extra"}, "takes no arguments"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProcessResult r = cliIn(user.path(), c.args, environment);
        // Here the messages are expected on the error stream, unlike the runCli cases, which read
        // r.output.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.errorOutput.contains(c.says)) << r.errorOutput.toStdString();
    }
    // Both folders must stay empty: a refused command line created no workspace, either in the
    // starting folder or in the data folder under HOME.
    EXPECT_TRUE(entriesOf(user.path()).isEmpty());
    EXPECT_TRUE(entriesOf(home.path()).isEmpty());
}

// A system signed with the product's own platform key, packed with the
// installation's default keys: refused unless the key change is allowed.
TEST(PipelineCommands, PackRefusesAKeyChangeUnlessAllowed)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("tmp/level2/system/build.prop")), "ro.build.version.release=4.4.2\n"));
    ASSERT_TRUE(writeFile(ws.file(QStringLiteral("tmp/level1/image.cfg")), "[LIST_NORMAL]\r\n"));
    ASSERT_TRUE(QDir().mkpath(ws.file(QStringLiteral("tmp/level2/apk/framework-res"))));
    ASSERT_TRUE(QDir().mkpath(ws.file(QStringLiteral("mine"))));
    std::string error;
    // The generated key pair appears as mine/platform.x509.pem and mine/platform.pk8, the two
    // files used next to sign framework-res.apk.
    ASSERT_TRUE(generateKeyPair(QFile::encodeName(ws.file(QStringLiteral("mine"))).toStdString(), "platform", &error));
    const QString cert = ws.file(QStringLiteral("mine/platform.x509.pem"));
    const QString apk = ws.file(QStringLiteral("tmp/level2/system/framework/framework-res.apk"));
    ASSERT_TRUE(writeSignedApk(apk, cert, ws.file(QStringLiteral("mine/platform.pk8"))));
    // The refusal must quote this fingerprint of the certificate now on the apk.
    const QByteArray mine = certificateFingerprint(cert).toUtf8();

    ProcessResult r = runCli(ws.path(), {QStringLiteral("pack"), QStringLiteral("out.img"), QStringLiteral("--depth"),
                                         QStringLiteral("default")});
    // Status 1 comes with the apk name, its "(platform)" role, the fingerprint and the option that
    // allows the change. The absence of "Pack system apk" shows the refusal came before that step.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.output.contains("framework-res.apk (platform): signed now by " + mine)) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("--allow-key-change"));
    EXPECT_FALSE(r.output.contains("Pack system apk"));

    // Allowed: the pack goes on (and fails later on this apk-less tree).
    r = runCli(ws.path(), {QStringLiteral("pack"), QStringLiteral("out.img"), QStringLiteral("--depth"),
                           QStringLiteral("default"), QStringLiteral("--allow-key-change")});
    EXPECT_TRUE(r.output.contains("Key change allowed")) << r.output.toStdString();

    // Signed with the default key the pack uses: no question at all.
    ASSERT_TRUE(writeSignedApk(apk, ws.file(QStringLiteral("security/default/platform.x509.pem")),
                               ws.file(QStringLiteral("security/default/platform.pk8"))));
    r = runCli(ws.path(), {QStringLiteral("pack"), QStringLiteral("out.img"), QStringLiteral("--depth"),
                           QStringLiteral("default")});
    // With the keys matching, no key-change message is printed at all.
    EXPECT_FALSE(r.output.contains("signed now by")) << r.output.toStdString();
}

// The sample's boot header version is 0 to 4; --slots goes with
// --dynamic-partitions and takes 1 or 2.
TEST(CommandLine, SampleRefusesBootHeaderVersionsItCannotMake)
{
    TempWorkspace ws(false);
    const struct
    {
        QStringList options;
        const char *says;
    } refused[] = {{{"--boot-header-version", "5"}, "--boot-header-version needs 0 to 4"},
                   {{"--boot-header-version", "two"}, "--boot-header-version needs 0 to 4"},
                   {{"--boot-header-version", "-1"}, "--boot-header-version needs 0 to 4"},
                   {{"--slots", "2"}, "--slots takes 1 or 2, with --dynamic-partitions"},
                   {{"--dynamic-partitions", "--slots", "3"}, "--slots takes 1 or 2, with --dynamic-partitions"}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.options.join(QLatin1Char(' ')).toStdString());
        const ProcessResult r =
            runCli(ws.path(), QStringList{QStringLiteral("sample"), ws.file(QStringLiteral("s.img"))} + c.options);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.output.contains(c.says)) << r.output.toStdString();
        // A refused option must leave no sample image behind.
        EXPECT_FALSE(QFileInfo::exists(ws.file(QStringLiteral("s.img"))));
    }
}
