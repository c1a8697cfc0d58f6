// First-level names in another letter case than the program spells them:
// a package that lists logo.partition and Media.partition unpacks whole, and
// its pack replaces those files and lists each once.

#include "hostile_fixtures.h"

#include "testsupport.h"

#include "outside/orvimagepack/orvimagepack.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString kDepth = QStringLiteral("dtd,ddr,partition,key,replace,media,data,logo,kernel,product");
// The sample's media partition is 1 GiB; packs here build a small one.
const QString kSmallMedia = QStringLiteral("0.0625");

ProcessResult cli(const QString &workspace, const QStringList &args)
{
    ProcessOptions options;
    options.timeoutMs = 300000;
    options.mergeChannels = true;
    options.log = false;
    return runProcess(buildDir() + QStringLiteral("/imagewright-cli"), QStringList{QStringLiteral("--workdir"), workspace} + args,
                      options);
}

// Rewrites the entry file="from" in the level-1 image.cfg as file="to", then renames the file on
// disk, so the list and the folder keep matching. Matching is exact and case-sensitive, and every
// occurrence is replaced. The names pass through toLatin1. If the entry is missing, it returns
// false before writing anything. If the list is written but the rename fails, the list is already
// changed when false comes back.
bool renameListed(const QString &level1, const QString &from, const QString &to)
{
    QByteArray list = readFile(level1 + QStringLiteral("/image.cfg"));
    const QByteArray old = "file=\"" + from.toLatin1() + "\"";
    if (!list.contains(old))
        return false;
    list.replace(old, "file=\"" + to.toLatin1() + "\"");
    return writeFile(level1 + QStringLiteral("/image.cfg"), list)
           && QFile::rename(level1 + QLatin1Char('/') + from, level1 + QLatin1Char('/') + to);
}

} // namespace

TEST(WorkTreeNames, ImagesSpelledInAnotherCaseUnpackAndPackOnce)
{
    QTemporaryDir cache;
    TempWorkspace scratch; // the sample is made from its resources
    // sampleLevel1 gives an empty path when it cannot build the sample, so the test stops here
    // instead of copying from nowhere.
    const QString level1 = sampleLevel1(cache.path());
    ASSERT_FALSE(level1.isEmpty());
    const QString spelled = cache.path() + QStringLiteral("/spelled");
    // The renames act on this copy, which leaves the level1 folder as it was made.
    ASSERT_TRUE(copyFolderFiles(level1, spelled));
    // The sample spells both images with an upper-case extension. After these two calls the
    // package lists logo.partition and Media.partition, names that differ from the program's
    // spelling only in letter case.
    ASSERT_TRUE(renameListed(spelled, QStringLiteral("logo.PARTITION"), QStringLiteral("logo.partition")));
    ASSERT_TRUE(renameListed(spelled, QStringLiteral("media.PARTITION"), QStringLiteral("Media.partition")));
    const QString package = cache.path() + QStringLiteral("/spelled.img");
    QString error;
    // Packs the renamed folder straight into a package with the library, without the command-line
    // program, and prints the library's error text if it fails.
    ASSERT_TRUE(packLevel1(spelled, package, &error)) << error.toStdString();

    const QString ws = scratch.file(QStringLiteral("ws"));
    QDir().mkpath(ws);
    const ProcessResult unpacked = cli(ws, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), kDepth});
    ASSERT_TRUE(unpacked.ok()) << unpacked.output.right(2000).toStdString();
    // Both folders hold files only if the unpack matched the two images despite their spelling.
    EXPECT_FALSE(QDir(ws + QStringLiteral("/tmp/level2/logo_res")).isEmpty());
    EXPECT_FALSE(QDir(ws + QStringLiteral("/tmp/level2/media")).isEmpty());

    const QString output = scratch.file(QStringLiteral("new.img"));
    const ProcessResult packed = cli(ws, {QStringLiteral("pack"), output, QStringLiteral("--media-size"), kSmallMedia});
    ASSERT_TRUE(packed.ok()) << packed.output.right(2000).toStdString();
    // Only the case-variant files may be in the work tree's level1 folder after the pack. A file
    // under the program's own spelling beside them would mean the pack wrote a second image
    // instead of replacing the first.
    const QStringList level1Files = QDir(ws + QStringLiteral("/tmp/level1")).entryList(QDir::Files);
    EXPECT_FALSE(level1Files.contains(QStringLiteral("logo.PARTITION"))) << "a second logo image beside the first";
    EXPECT_FALSE(level1Files.contains(QStringLiteral("media.PARTITION"))) << "a second media image beside the first";

    const QString back = scratch.file(QStringLiteral("back"));
    // The result is unpacked by the library, not by the command-line program, so image.cfg is read
    // exactly as the package stores it.
    COrvImagePack library;
    ASSERT_GE(library.OrvImg_unpack(QFile::encodeName(output).constData(), QFile::encodeName(back).constData()), 0)
        << library.lastError();
    const QString list = QString::fromLatin1(readFile(back + QStringLiteral("/image.cfg")));
    // The count ignores case, so both spellings are caught. A count of 0 means media is gone, and
    // 2 means it is listed twice.
    EXPECT_EQ(list.count(QRegularExpression(QStringLiteral("file=\"media\\.partition\""),
                                            QRegularExpression::CaseInsensitiveOption)),
              1)
        << list.toStdString();
    EXPECT_TRUE(QFile::exists(back + QStringLiteral("/logo.partition")));
}
