// imagewright-cli package, logo and fat: exit statuses, files and messages.

#include "core/process.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs the built imagewright-cli with the given arguments and returns its exit status and captured
// output, with a two-minute (120000 ms) limit per run.
ProcessResult cli(const QStringList &args)
{
    ProcessOptions o;
    o.timeoutMs = 120000;
    return runProcess(buildDir() + "/imagewright-cli", args, o);
}

} // namespace

// The exit statuses checked here are 0 for success, 1 for an operation that fails (a corrupted
// package, a file the list names but the folder lacks), and 2 for a malformed command line (a
// missing argument, an unknown subcommand or an unknown option).
TEST(OutsideCli, PackageCommands)
{
    QTemporaryDir dir;
    const QString ws = dir.filePath("ws");
    // The size is 9000 bytes so that the list output can be checked for that exact number.
    writeFile(dir.filePath("in/boot.PARTITION"), QByteArray(9000, 'b'));
    writeFile(dir.filePath("in/DDR.USB"), "ddr");
    // The list uses CRLF line ends, and unpack must return it byte for byte, as checked against
    // out/image.cfg.
    const QByteArray list = "[LIST_NORMAL]\r\nfile=\"boot.PARTITION\" main_type=\"PARTITION\" sub_type=\"boot\"\r\n"
                            "file=\"DDR.USB\" main_type=\"USB\" sub_type=\"DDR\"\r\n";
    writeFile(dir.filePath("in/image.cfg"), list);
    const QString pkg = dir.filePath("p.img");

    // Every run shares the workdir ws, so any state a run keeps there is seen by the later runs.
    ProcessResult r = cli({"--workdir", ws, "package", "pack", dir.filePath("in/image.cfg"), dir.filePath("in"), pkg});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    r = cli({"--workdir", ws, "package", "list", pkg});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("boot.PARTITION")) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("9000"));
    EXPECT_TRUE(r.output.contains("USB"));
    EXPECT_EQ(cli({"--workdir", ws, "package", "check", pkg}).exitCode, 0);
    r = cli({"--workdir", ws, "package", "unpack", pkg, dir.filePath("out")});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    EXPECT_EQ(readFile(dir.filePath("out/image.cfg")), list);
    EXPECT_EQ(readFile(dir.filePath("out/DDR.USB")), QByteArray("ddr"));

    QByteArray bytes = readFile(pkg);
    // Only the byte next to the end of the package is altered, so check must find a checksum
    // mismatch and report it with status 1.
    bytes[bytes.size() - 2] = 'X';
    writeFile(pkg, bytes);
    r = cli({"--workdir", ws, "package", "check", pkg});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errorOutput.contains("checksum")) << r.errorOutput.toStdString();

    // Once DDR.USB is gone from the input folder, pack must fail and name the file the list still
    // refers to.
    QFile::remove(dir.filePath("in/DDR.USB"));
    r = cli({"--workdir", ws, "package", "pack", dir.filePath("in/image.cfg"), dir.filePath("in"), pkg});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errorOutput.contains("DDR.USB")) << r.errorOutput.toStdString();

    // unpack has no destination folder here, which counts as a usage error.
    EXPECT_EQ(cli({"--workdir", ws, "package", "unpack", pkg}).exitCode, 2);
    EXPECT_EQ(cli({"--workdir", ws, "package", "frobnicate", pkg}).exitCode, 2);
    EXPECT_EQ(cli({"--workdir", ws, "package", "check", pkg, "--bogus"}).exitCode, 2);
}

TEST(OutsideCli, LogoAndFatCommands)
{
    QTemporaryDir dir;
    const QString ws = dir.filePath("ws");
    writeFile(dir.filePath("logo/poweron"), "BM on");
    writeFile(dir.filePath("logo/bootup_1080"), "BM 1080");
    ProcessResult r = cli({"--workdir", ws, "logo", "pack", dir.filePath("logo"), dir.filePath("logo.img")});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    r = cli({"--workdir", ws, "logo", "unpack", dir.filePath("logo.img"), dir.filePath("logo-out")});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    EXPECT_EQ(readFile(dir.filePath("logo-out/bootup_1080")), QByteArray("BM 1080"));
    // A plain logo file, not a packed logo image, is refused by unpack with status 1.
    EXPECT_EQ(cli({"--workdir", ws, "logo", "unpack", dir.filePath("logo/poweron"), dir.filePath("x")}).exitCode, 1);
    EXPECT_EQ(cli({"--workdir", ws, "logo", "pack", dir.filePath("logo")}).exitCode, 2);

    // A folder name with a blank and a long file name check that such names survive make and
    // extract.
    writeFile(dir.filePath("media/Sub Dir/long file name.txt"), "text");
    r = cli({"--workdir", ws, "fat", "make", dir.filePath("media"), "40m", dir.filePath("media.img"), "MEDIA"});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    // For the size "40m", 40 * 1024 * 1024 = 41943040 must appear on stderr, so the suffix counts
    // units of 1024 * 1024 bytes.
    EXPECT_TRUE(r.errorOutput.contains(QByteArray::number(40 * 1024 * 1024))) << r.errorOutput.toStdString();
    r = cli({"--workdir", ws, "fat", "extract", dir.filePath("media.img"), dir.filePath("media-out")});
    ASSERT_EQ(r.exitCode, 0) << r.errorOutput.toStdString();
    EXPECT_EQ(readFile(dir.filePath("media-out/Sub Dir/long file name.txt")), QByteArray("text"));
    // A size that is not a number is a failed operation (status 1) whose message mentions the
    // size, not a usage error.
    r = cli({"--workdir", ws, "fat", "make", dir.filePath("media"), "lots", dir.filePath("media.img")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errorOutput.contains("size")) << r.errorOutput.toStdString();
    EXPECT_EQ(cli({"--workdir", ws, "fat", "make", dir.filePath("media")}).exitCode, 2);
}

// A program with no FAT library beside it (and none installed) says so in its
// run log and fails the step instead of writing a media image.
TEST(OutsideCli, MissingFatLibraryFailsTheStep)
{
    QTemporaryDir dir;
    const QString ws = dir.filePath("ws");
    // The program is copied into a folder of its own, so no FAT library sits beside it.
    const QString lonely = dir.filePath("lonely/imagewright-cli");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("lonely")));
    ASSERT_TRUE(QFile::copy(buildDir() + "/imagewright-cli", lonely));
    writeFile(dir.filePath("media/a.txt"), "a");
    ProcessOptions o;
    o.timeoutMs = 120000;
    const ProcessResult r =
        runProcess(lonely, {"--workdir", ws, "fat", "make", dir.filePath("media"), "40m", dir.filePath("media.img")}, o);
    EXPECT_EQ(r.exitCode, 1) << r.errorOutput.toStdString();
    // The failed step must leave no media image behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("media.img")));
    QByteArray logs;
    // Every .log and .txt file under the workdir, at any depth, is gathered so the expected
    // message can be found wherever the run log was written.
    for (QDirIterator it(ws, {"*.log", "*.txt"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        logs += readFile(it.next());
    EXPECT_TRUE(logs.contains("Load mkfatimg.dll failed!")) << logs.toStdString();
}
