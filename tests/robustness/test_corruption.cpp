// Broken and hostile packages end to end: each variant of the sample package
// goes through "imagewright-cli unpack --depth all" in a box. Every run must
// end by itself within its time with status 0 or 1 (1 with an error line),
// stay under its memory limit, write nothing outside the workspace's work
// tree and leave the input package as it was (it is opened read-only).

#include "hostile_fixtures.h"

#include "testsupport.h"

#include "core/gziphelper.h"
#include "core/toolargv.h"
#include "imageformats/bootimg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// Each boxed run gets 120 s; the failure message divides by 1000 to report the limit in seconds.
constexpr int kTimeLimitMs = 120000;
// Passed to the box as the run's address-space limit, so a parser that allocates from a hostile
// size field hits the limit instead of exhausting the machine.
constexpr int kAddressSpaceMb = 3072;

// Damage done to a copy of the sample's first level (a folder); false when
// the damage could not be made.
using Damage = std::function<bool(const QString &level1)>;

// A variant: damage to the first level (packed afterwards), or the package
// bytes themselves; both may use the box the run happens in (whose victim/
// folder nothing may reach).
struct Variant
{
    // Shown through SCOPED_TRACE, so every failed expectation names the variant that caused it.
    QString name;
    // Receives a fresh copy of the first level and the box root; used only when raw is empty, and
    // the damaged folder is then packed with correct checksums.
    std::function<bool(const QString &level1, const QString &box)> damage;
    // When set, its bytes become the package as they stand, skipping both the damage and the
    // packing.
    std::function<QByteArray(const QString &box)> raw;
};

// Adapts damage that only needs the first-level folder, ignoring the box path; raw stays empty so
// runVariants takes the damage-and-pack path.
Variant damaged(const QString &name, Damage damage)
{
    return {name, [damage](const QString &l1, const QString &) { return damage(l1); }, {}};
}

// Only joins the path; whether the file exists is left to each damage.
QString file(const QString &level1, const QString &name) { return level1 + QLatin1Char('/') + name; }

// at maps the current size to the new one, e.g. half turns 10,000 bytes into 5,000; a missing
// image gives false, so a misspelt name fails the assertion instead of running an undamaged
// package.
Damage cutTo(const QString &name, std::function<qint64(qint64)> at)
{
    return [name, at](const QString &l1) {
        QFile f(file(l1, name));
        return f.exists() && f.resize(at(f.size()));
    };
}

// Overwrites in place and keeps the file's length; a patch that would run past the end is refused,
// e.g. four bytes at 36 need a file of at least 40 bytes.
Damage patchAt(const QString &name, qint64 at, const QByteArray &bytes)
{
    return [name, at, bytes](const QString &l1) {
        QByteArray b = readFile(file(l1, name));
        if (at + bytes.size() > b.size())
            return false;
        b.replace(at, bytes.size(), bytes);
        return writeFile(file(l1, name), b);
    };
}

// XOR with 0xFF inverts all eight bits of one byte, e.g. 0x3A becomes 0xC5; an offset at or past
// the end, including any offset in an empty file, gives false.
Damage flipAt(const QString &name, qint64 at)
{
    return [name, at](const QString &l1) {
        QByteArray b = readFile(file(l1, name));
        if (at >= b.size())
            return false;
        b[at] = char(b[at] ^ 0xFF);
        return writeFile(file(l1, name), b);
    };
}

// The raw ext image inside a sparse first-level image, edited with debugfs
// commands and patches, then made sparse again.
Damage editExt(const QString &name, const QStringList &commands,
               std::function<bool(QByteArray &raw)> patch = {}, const QString &localFolder = {})
{
    // The raw image is written beside the level folder rather than inside it, so it is not packed
    // with the other images.
    return [=](const QString &l1) {
        const QString sparse = file(l1, name);
        const QString raw = l1 + QStringLiteral(".raw");
        if (!sparseToRaw(sparse, raw))
            return false;
        if (!commands.isEmpty()) {
            ProcessOptions options;
            options.timeoutMs = 120000;
            options.mergeChannels = true;
            options.log = false;
            // debugfs reads its commands from standard input, one per line; the final newline ends
            // the last command too.
            options.input = commands.join(QLatin1Char('\n')).toUtf8() + '\n';
            // debugfs resolves the local file of a write command against this folder; empty by
            // default.
            options.workingDirectory = localFolder;
            // -w opens the raw image for writing; a failed status aborts the damage before the
            // sparse file is touched.
            const ProcessResult r = runProcess(findTool(QStringLiteral("debugfs")), {QStringLiteral("-w"), raw}, options);
            if (!r.ok())
                return false;
        }
        // Runs after the commands so it can find bytes they created, such as the directory entry
        // of a file just written.
        if (patch) {
            QByteArray bytes = readFile(raw);
            if (!patch(bytes) || !writeFile(raw, bytes))
                return false;
        }
        // The old sparse image goes first so rawToSparse writes a new file; the raw copy is
        // removed whether or not the conversion worked.
        QFile::remove(sparse);
        const bool ok = rawToSparse(raw, sparse);
        QFile::remove(raw);
        return ok;
    };
}

// Replaces the only occurrence of from (same length as to).
std::function<bool(QByteArray &)> replaceUnique(const QByteArray &from, const QByteArray &to)
{
    // A second occurrence or a length mismatch gives false, so the patch lands on exactly one spot
    // and every other offset in the image stays where it was.
    return [from, to](QByteArray &b) {
        const qsizetype at = b.indexOf(from);
        if (at < 0 || b.indexOf(from, at + 1) >= 0 || from.size() != to.size())
            return false;
        b.replace(at, to.size(), to);
        return true;
    };
}

// A boot image with the ramdisk given (gzip'd here).
Damage bootWithRamdisk(const QString &name, const QByteArray &cpio)
{
    // Built in a work folder beside the level folder; the 4096-byte kernel is filler, since only
    // the ramdisk carries the hostile entries.
    return [=](const QString &l1) {
        const QString work = l1 + QStringLiteral(".boot");
        QDir().mkpath(work);
        if (!writeFile(work + QStringLiteral("/kernel"), QByteArray(4096, 'k'))
            || !writeFile(work + QStringLiteral("/ramdisk.cpio"), cpio))
            return false;
        // The cpio is gzip'd at level 9 before mkbootimg takes it as the ramdisk.
        if (!gzipFile(work + QStringLiteral("/ramdisk.cpio"), work + QStringLiteral("/ramdisk.gz"), 9).ok)
            return false;
        // The program's own builder, as a pack uses it.
        const ToolArgv args({QStringLiteral("mkbootimg"), QStringLiteral("--kernel"), work + QStringLiteral("/kernel"),
                             QStringLiteral("--ramdisk"), work + QStringLiteral("/ramdisk.gz"), QStringLiteral("--output"),
                             file(l1, name)});
        CapturedStream quiet(CapturedStream::Stdout);
        // mkbootimg is called in-process with a command-line argv and returns 0 on success; the
        // work folder is removed either way.
        const bool made = mkbootimg(args.argc(), args.argv()) == 0;
        QDir(work).removeRecursively();
        return made;
    };
}

// A zip made by Python's zipfile: entries "name" or "name -> target" (a link).
QByteArray zipWith(const QString &path, const QStringList &entries)
{
    // The zip's path reaches the script as sys.argv[1]; names are placed inside single quotes as
    // they stand, so no entry may contain a quote.
    QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n");
    for (const QString &e : entries) {
        const qsizetype arrow = e.indexOf(QStringLiteral(" -> "));
        if (arrow < 0) {
            script += QStringLiteral("z.writestr(%1, 'hostile')\n").arg(QStringLiteral("'%1'").arg(e));
        } else {
            // The upper 16 bits of external_attr hold the Unix mode: 0o120777 marks a symbolic
            // link, and the data written is its target; mid(arrow + 4) skips the four characters
            // of " -> ".
            script += QStringLiteral("i=zipfile.ZipInfo('%1')\ni.external_attr=(0o120777<<16)\nz.writestr(i,'%2')\n")
                          .arg(e.left(arrow), e.mid(arrow + 4));
        }
    }
    script += QStringLiteral("z.close()\n");
    ProcessOptions options;
    options.mergeChannels = true;
    options.log = false;
    const ProcessResult r = runProcess(findTool(QStringLiteral("python3")), {QStringLiteral("-c"), script, path}, options);
    // An empty result on failure is what the bootanimation variant tests before editing the image.
    return r.ok() ? readFile(path) : QByteArray();
}

class Corruption : public ::testing::Test
{
protected:
    // Runs once for the suite: the cache folder holds the unpacked sample and every box, and an
    // empty level1 marks a failed build that each test asserts against.
    static void SetUpTestSuite()
    {
        cache = std::make_unique<QTemporaryDir>();
        TempWorkspace ws;
        level1 = sampleLevel1(cache->path());
    }
    // Deleting the temporary folder takes the sample and any boxes left by a failed assertion with
    // it.
    static void TearDownTestSuite() { cache.reset(); }

    // Builds each variant, runs the unpack on it in a box of its own and
    // checks the run.
    void runVariants(const QList<Variant> &variants)
    {
        ASSERT_FALSE(level1.isEmpty());
        int n = 0;
        for (const Variant &v : variants) {
            SCOPED_TRACE(v.name.toStdString());
            // Each variant gets its own numbered box (box1, box2, …), removed at the end of its
            // iteration, so no run sees another's leftovers.
            const QString boxRoot = cache->path() + QStringLiteral("/box%1").arg(++n);
            HostileBox box(boxRoot);
            const QString package = box.input(QStringLiteral("variant.img"));
            if (v.raw) {
                ASSERT_TRUE(writeFile(package, v.raw(boxRoot)));
            } else {
                // The same copy folder is reused; copyFolderFiles replaces its contents, so each
                // variant starts from the undamaged sample.
                const QString copy = cache->path() + QStringLiteral("/variant-level1");
                ASSERT_TRUE(copyFolderFiles(level1, copy));
                // The box root lets the damage aim names and links at that box's victim folder.
                ASSERT_TRUE(v.damage(copy, boxRoot)) << "the damage could not be made";
                QString error;
                ASSERT_TRUE(packLevel1(copy, package, &error)) << error.toStdString();
            }
            // The package path is both the watched input and the unpack argument.
            const BoxedRun run = box.run(package, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), QStringLiteral("all")},
                                         kTimeLimitMs, kAddressSpaceMb);
            const QString output = QString::fromLocal8Bit(run.process.output);
            // A run that ran out of time, crashed or exited with any status other than 0 or 1
            // fails here, with the last 1500 characters of its output.
            EXPECT_TRUE(run.process.finished) << "no end within " << kTimeLimitMs / 1000 << " s";
            EXPECT_FALSE(run.process.crashed) << output.right(1500).toStdString();
            EXPECT_TRUE(run.process.exitCode == 0 || run.process.exitCode == 1)
                << run.process.exitCode << "\n" << output.right(1500).toStdString();
            // Status 1 is accepted only with a visible reason: an "error: " line or the word
            // "failed".
            if (run.process.exitCode == 1) {
                EXPECT_TRUE(output.contains(QStringLiteral("error: ")) || output.contains(QStringLiteral("failed")))
                    << "a failure without a message:\n" << output.right(1500).toStdString();
            }
            // The run may change only ws/tmp and the logs, must leave the package untouched, and
            // must not reach the victim file, whose content is compared byte for byte.
            EXPECT_EQ(run.changedOutside, QStringList());
            EXPECT_FALSE(run.packageTouched);
            EXPECT_EQ(readFile(boxRoot + QStringLiteral("/victim/precious.txt")), QByteArray("keep me"));
            QDir(boxRoot).removeRecursively();
        }
    }

    // Static, so the sample is built once and shared by every test of the suite.
    static std::unique_ptr<QTemporaryDir> cache;
    static QString level1;
};

std::unique_ptr<QTemporaryDir> Corruption::cache;
QString Corruption::level1;

// Truncation and damaged headers of every kind of first-level image (the
// images the command line only carries along, such as the bootloader and the
// device tree, included).
[[maybe_unused]] QList<Variant> damagedHeaders()
{
    // Used only when IMAGEWRIGHT_ROBUSTNESS_LARGE is defined; hence maybe_unused.
    QList<Variant> v;
    const auto half = [](qint64 size) { return size / 2; };
    const auto zero = [](qint64) { return qint64(0); };
    // Caps the cut at 100 bytes; a file already shorter keeps its size, e.g. a 60-byte file stays
    // at 60.
    const auto small = [](qint64 size) { return std::min<qint64>(size, 100); };
    // The explicit length keeps all four 0xFF bytes.
    const QByteArray ff("\xff\xff\xff\xff", 4);
    // Ten images, four damages each: 40 variants, covering images the command line only carries
    // along.
    for (const QString &kind : {QStringLiteral("boot.PARTITION"), QStringLiteral("system.PARTITION"),
                                QStringLiteral("data.PARTITION"), QStringLiteral("media.PARTITION"),
                                QStringLiteral("logo.PARTITION"), QStringLiteral("bootloader.PARTITION"),
                                QStringLiteral("DDR.USB"), QStringLiteral("tarvo.dtb"),
                                QStringLiteral("tarvo_target.dtd"), QStringLiteral("recovery.PARTITION")}) {
        v << damaged(kind + QStringLiteral(" cut to nothing"), cutTo(kind, zero))
          << damaged(kind + QStringLiteral(" cut after 100 bytes"), cutTo(kind, small))
          << damaged(kind + QStringLiteral(" cut in half"), cutTo(kind, half))
          << damaged(kind + QStringLiteral(" first byte flipped"), flipAt(kind, 0));
    }
    // Fields of the boot image header: sizes and the page size.
    for (const QString &kind : {QStringLiteral("boot.PARTITION"), QStringLiteral("recovery.PARTITION")}) {
        // Offsets of the Android boot image header: kernel size at 8, ramdisk size at 16,
        // second-stage size at 24, page size at 36, each 32 bits.
        v << damaged(kind + QStringLiteral(" kernel size 0xFFFFFFFF"), patchAt(kind, 8, ff))
          << damaged(kind + QStringLiteral(" ramdisk size 0xFFFFFFFF"), patchAt(kind, 16, ff))
          << damaged(kind + QStringLiteral(" second size 0xFFFFFFFF"), patchAt(kind, 24, ff))
          << damaged(kind + QStringLiteral(" page size 3"), patchAt(kind, 36, le32(3)))
          << damaged(kind + QStringLiteral(" page size 0"), patchAt(kind, 36, le32(0)))
          << damaged(kind + QStringLiteral(" page size 0xFFFFFFFF"), patchAt(kind, 36, ff));
    }
    // Sparse headers: block size, block count, the first chunk.
    for (const QString &kind : {QStringLiteral("system.PARTITION"), QStringLiteral("data.PARTITION")}) {
        // Android sparse header: block size at 12, total blocks at 16, total chunks at 20; the
        // first chunk header follows the 28-byte file header, with its block count at +4 and its
        // total byte size at +8; offset 8 is the low byte of the file header size.
        v << damaged(kind + QStringLiteral(" block size 0xFFFFFFFF"), patchAt(kind, 12, ff))
          << damaged(kind + QStringLiteral(" block count 0xFFFFFFFF"), patchAt(kind, 16, ff))
          << damaged(kind + QStringLiteral(" chunk count 0xFFFFFFFF"), patchAt(kind, 20, ff))
          << damaged(kind + QStringLiteral(" first chunk of 0xFFFFFFFF blocks"), patchAt(kind, 28 + 4, ff))
          << damaged(kind + QStringLiteral(" first chunk running past the end"), patchAt(kind, 28 + 8, le32(0x7FFFFFF0)))
          << damaged(kind + QStringLiteral(" header size byte flipped"), flipAt(kind, 8));
    }
    // FAT boot sector of the media image; a device tree blob's header.
    v << damaged(QStringLiteral("media.PARTITION bytes per sector 0"), patchAt(QStringLiteral("media.PARTITION"), 11, le16(0)))
      << damaged(QStringLiteral("media.PARTITION sector count 0xFFFFFFFF"), patchAt(QStringLiteral("media.PARTITION"), 32, ff))
      << damaged(QStringLiteral("media.PARTITION FAT size 0xFFFFFFFF"), patchAt(QStringLiteral("media.PARTITION"), 36, ff))
      << damaged(QStringLiteral("tarvo.dtb total size 0xFFFFFFFF"), patchAt(QStringLiteral("tarvo.dtb"), 4, ff))
      << damaged(QStringLiteral("logo.PARTITION entry count 0xFFFFFFFF"), patchAt(QStringLiteral("logo.PARTITION"), 16, ff));
    return v;
}

// Images whose structure is valid but whose names or links try to leave:
// ".." entries climbing exactly to the box's victim folder from where they
// are extracted, and links to it.
QList<Variant> hostileArchives()
{
    QList<Variant> v;
    // The victim path as local 8-bit bytes, for cpio names and link targets.
    const auto victim = [](const QString &box) { return QFile::encodeName(box + QStringLiteral("/victim")); };
    // From ws/tmp/level2/kernel/initrd up to the box.
    const QByteArray fromInitrd = "../../../../../";
    // The link comes before the file whose path passes through it, so extracting in order would
    // write into the victim folder if the link were followed.
    v << Variant{QStringLiteral("ramdisk with ../ entries and a link out"),
                 [=](const QString &l1, const QString &box) {
                     // bootWithRamdisk yields a Damage, applied at once to this copy.
                     return bootWithRamdisk(QStringLiteral("boot.PARTITION"),
                                            cpioArchive({{"init.rc", 0100644, "on init\n"},
                                                         {"../escape.txt", 0100644, "out"},
                                                         {fromInitrd + "victim/cpio-evil.txt", 0100644, "out"},
                                                         {"sneaky", 0120777, victim(box)},
                                                         {"sneaky/through.txt", 0100644, "through the link"}}))(l1);
                 },
                 {}};
    // An absolute entry naming a file inside the victim folder, next to an ordinary one.
    v << Variant{QStringLiteral("recovery ramdisk with an absolute entry"),
                 [=](const QString &l1, const QString &box) {
                     return bootWithRamdisk(QStringLiteral("recovery.PARTITION"),
                                            cpioArchive({{victim(box) + "/absolute.txt", 0100644, "out"},
                                                         {"ok.txt", 0100644, "x"}}))(l1);
                 },
                 {}};
    // From ws/tmp/level2/system/media/bootanimation up to the box.
    v << Variant{QStringLiteral("bootanimation.zip with ../ entries and a link out"),
                 [=](const QString &l1, const QString &box) {
                     const QString zipFolder = l1 + QStringLiteral(".zip");
                     QDir().mkpath(zipFolder);
                     // Six levels climb from ws/tmp/level2/system/media/bootanimation back to the
                     // box root.
                     const QByteArray zip = zipWith(zipFolder + QStringLiteral("/bootanimation.zip"),
                                                    {QStringLiteral("desc.txt"), QStringLiteral("../zip-escape.txt"),
                                                     QStringLiteral("../../../../../../victim/zip-evil.txt"),
                                                     QStringLiteral("sneaky -> ") + QString::fromLocal8Bit(victim(box)),
                                                     QStringLiteral("sneaky/zip-through.txt")});
                     // The existing zip is removed and replaced by the hostile one, which debugfs
                     // finds in zipFolder by its relative name; an empty zip skips the edit.
                     const bool ok = !zip.isEmpty()
                                     && editExt(QStringLiteral("system.PARTITION"),
                                                {QStringLiteral("cd /media"), QStringLiteral("rm bootanimation.zip"),
                                                 QStringLiteral("write bootanimation.zip bootanimation.zip")},
                                                {}, zipFolder)(l1);
                     QDir(zipFolder).removeRecursively();
                     return ok;
                 },
                 {}};

    return v;
}

QList<Variant> hostileFileSystems()
{
    QList<Variant> v;
    // A hard link to /etc inside /etc itself, so walking the tree never reaches a leaf.
    v << damaged(QStringLiteral("system with a directory loop"),
                 editExt(QStringLiteral("system.PARTITION"), {QStringLiteral("link /etc /etc/loop")}));
    // An ext directory entry holds name length, file type and name in a row: 2, 1 (regular file),
    // "qz" is /qz's entry, renamed here to "q/".
    v << damaged(QStringLiteral("system with a name containing a slash"),
                 editExt(QStringLiteral("system.PARTITION"), {QStringLiteral("write /dev/null /qz")},
                         replaceUnique(QByteArray("\x02\x01qz", 4), QByteArray("\x02\x01q/", 4))));
    // The same entry made a second ".." of directory type (2) pointing at an empty regular file.
    v << damaged(QStringLiteral("system with a name .."),
                 editExt(QStringLiteral("system.PARTITION"), {QStringLiteral("write /dev/null /qz")},
                         replaceUnique(QByteArray("\x02\x01qz", 4), QByteArray("\x02\x02..", 4))));
    // Only the recorded size grows; the file keeps no blocks.
    v << damaged(QStringLiteral("data with a file claiming an absurd size"),
                 editExt(QStringLiteral("data.PARTITION"),
                         {QStringLiteral("write /dev/null /huge"), QStringLiteral("sif /huge size 0x7fffffffffffffff")}));
    return v;
}

QList<Variant> hostilePackages()
{
    QList<Variant> v;
    // Packages written byte by byte: every checksum right, the names hostile.
    v << Variant{QStringLiteral("image list naming ../outside"), {}, [](const QString &) {
                     return rawPackage("[LIST_NORMAL]\nfile=\"../outside\" main_type=\"x\" sub_type=\"y\"\n",
                                       {{"../outside", "x", "y", "evil"}});
                 }};
    // From ws/tmp/level1 up to the box.
    v << Variant{QStringLiteral("image list naming a path out of the box"), {}, [](const QString &) {
                     // Three levels climb from ws/tmp/level1 back to the box root.
                     return rawPackage("[LIST_NORMAL]\nfile=\"../../../victim/pkg-evil\" main_type=\"x\" sub_type=\"y\"\n",
                                       {{"../../../victim/pkg-evil", "x", "y", "evil"}});
                 }};
    // The list names a.bin once while the table holds two entries of that name; the next variant
    // reverses the counts.
    v << Variant{QStringLiteral("table naming one entry twice"), {}, [](const QString &) {
                     return rawPackage("[LIST_NORMAL]\nfile=\"a.bin\" main_type=\"bin\" sub_type=\"a\"\n",
                                       {{"a.bin", "bin", "a", "first"}, {"a.bin", "bin", "a", "second"}});
                 }};
    v << Variant{QStringLiteral("list naming one entry twice"), {}, [](const QString &) {
                     return rawPackage("[LIST_NORMAL]\nfile=\"a.bin\" main_type=\"bin\" sub_type=\"a\"\n"
                                       "file=\"a.bin\" main_type=\"bin\" sub_type=\"a\"\n",
                                       {{"a.bin", "bin", "a", "first"}});
                 }};
    return v;
}

} // namespace

#ifndef IMAGEWRIGHT_ROBUSTNESS_LARGE

TEST_F(Corruption, HostileArchiveEntriesAndLinksStayInTheWorkTree)
{
    runVariants(hostileArchives());
}

TEST_F(Corruption, HostileFileSystemTreesStayInTheWorkTree)
{
    runVariants(hostileFileSystems());
}

TEST_F(Corruption, HostilePackagesAreRefused)
{
    runVariants(hostilePackages());
}

// A selection of the damage below: each image the unpack opens, cut short
// and with its size fields out of range.
TEST_F(Corruption, DamagedImagesEndWithAMessage)
{
    const QByteArray ff("\xff\xff\xff\xff", 4);
    const auto half = [](qint64 size) { return size / 2; };
    const QString boot = QStringLiteral("boot.PARTITION");
    const QString system = QStringLiteral("system.PARTITION");
    const QString data = QStringLiteral("data.PARTITION");
    const QString media = QStringLiteral("media.PARTITION");
    const QString logo = QStringLiteral("logo.PARTITION");
    // Nine variants, one or more for each of boot, system, data, media and logo, drawn from the
    // damages of damagedHeaders.
    runVariants({damaged(QStringLiteral("boot cut in half"), cutTo(boot, half)),
                 damaged(QStringLiteral("boot page size 3"), patchAt(boot, 36, le32(3))),
                 damaged(QStringLiteral("boot ramdisk size 0xFFFFFFFF"), patchAt(boot, 16, ff)),
                 damaged(QStringLiteral("system cut in half"), cutTo(system, half)),
                 damaged(QStringLiteral("system chunk running past the end"), patchAt(system, 28 + 8, le32(0x7FFFFFF0))),
                 damaged(QStringLiteral("system chunk of 0xFFFFFFFF blocks"), patchAt(system, 28 + 4, ff)),
                 damaged(QStringLiteral("data cut in half"), cutTo(data, half)),
                 damaged(QStringLiteral("media cut in half"), cutTo(media, half)),
                 damaged(QStringLiteral("logo entry count 0xFFFFFFFF"), patchAt(logo, 16, ff))});
}

// The sample as it is, with the system apks decoded: under the same limits
// and read-only, it unpacks whole.
TEST_F(Corruption, TheSampleItselfUnpacksInTheBox)
{
    ASSERT_FALSE(level1.isEmpty());
    HostileBox box(cache->path() + QStringLiteral("/clean"));
    const QString package = box.input(QStringLiteral("sample.img"));
    QString error;
    ASSERT_TRUE(packLevel1(level1, package, &error)) << error.toStdString();
    const BoxedRun run = box.run(package, {QStringLiteral("unpack"), package, QStringLiteral("--depth"), QStringLiteral("all")},
                                 kTimeLimitMs, kAddressSpaceMb);
    // Unlike the variants, status 1 is not accepted: ok() requires a clean run.
    EXPECT_TRUE(run.process.ok()) << run.process.output.right(2000).toStdString();
    EXPECT_EQ(run.changedOutside, QStringList());
    EXPECT_FALSE(run.packageTouched);
    // The decoded framework-res folder shows the unpack reached the apk level within the limits.
    EXPECT_TRUE(QFileInfo(box.workspace() + QStringLiteral("/tmp/level2/apk/framework-res")).isDir());
}

#else

TEST_F(Corruption, EveryKindOfDamageToEveryImage)
{
    // All four lists run in one test, each variant still in its own box.
    runVariants(damagedHeaders() + hostileArchives() + hostileFileSystems() + hostilePackages());
}

#endif
