// The output writer and the name rule every format shares, and every writer
// of a kept file driven into a failure.

#include "extimage_fixtures.h"
#include "testsupport.h"

#include "android/defaultkeys.h"
#include "core/archivehelper.h"
#include "dtparser/vellum.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/bootimg.h"
#include "imageformats/byteorder.h"
#include "imageformats/dtbcombine.h"
#include "imageformats/extimage.h"
#include "imageformats/ramdisk.h"
#include "imageformats/safename.h"
#include "imageformats/sparseimage.h"
#include "outside/orvimagepack/orvimagepack.h"
#include "outside/respack/respack.h"
#include "pipeline/imagelist.h"
#include "pipeline/outsidelibs.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    // The "<missing>" marker makes a file that cannot be opened fail any comparison with real
    // contents, including an expected empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists hidden and system entries too, sorted by name, so a hidden temporary file left beside an
// output shows up in the comparisons.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Converts to the local 8-bit file name encoding that the C-style APIs under test expect.
std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// While it lives, no file of this process (or of the programs it starts)
// may grow beyond limit bytes: every writer fails part way through, as on a
// full disk, whoever runs the test.
class FileSizeLimit
{
public:
    // Ignoring SIGXFSZ turns a write past the limit into a failing write call instead of a killed
    // test process. A limit of 0 leaves the size limit untouched, so active stays false, but the
    // signal is still ignored until destruction.
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        active = limit > 0 && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Restores the limits saved at construction and the earlier signal handler, whether or not the
    // limit was lowered.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    // Callers check this, because an unlowered limit would let a writer succeed and the failure
    // case would prove nothing.
    bool active = false;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

// All strings are built before any pointer is taken, because push_back may reallocate and move
// them, which would leave earlier c_str pointers dangling; strings must outlive the call.
int runArgv(int (*tool)(int, const char *const *), const QStringList &args)
{
    std::vector<std::string> strings;
    for (const QString &a : args)
        strings.push_back(local(a));
    std::vector<const char *> argv;
    for (const std::string &a : strings)
        argv.push_back(a.c_str());
    return tool(int(argv.size()), argv.data());
}

} // namespace

TEST(AtomicOutput, CommitReplacesAndAbandonLeavesOldFileAndNoTemporary)
{
    QTemporaryDir dir;
    const std::string target = (dir.path() + QStringLiteral("/out.bin")).toStdString();
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, "old", error)) << error;
    {
        AtomicOutput out;
        ASSERT_TRUE(out.open(target, error)) << error;
        ASSERT_TRUE(out.write("half-"));
        // While writing, the folder holds the old out.bin plus exactly one temporary file.
        EXPECT_EQ(entriesOf(dir.path()).size(), 2);
        // Goes without a commit: an interrupted writer.
    }
    // The scope ended without commit: the old bytes remain and the temporary is gone.
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/out.bin")), QByteArray("old"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("out.bin")});

    AtomicOutput out;
    ASSERT_TRUE(out.open(target, error));
    ASSERT_TRUE(out.write("new "));
    // writeAt replaces byte 0 of "new " with "N", and the later fputs still lands after it, giving
    // "New bytes": writeAt does not move the appending position.
    ASSERT_TRUE(out.writeAt(0, "N", 1));
    std::FILE *f = out.stream();
    ASSERT_NE(f, nullptr);
    std::fputs("bytes", f);
    ASSERT_TRUE(out.commit(error)) << error;
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/out.bin")), QByteArray("New bytes"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("out.bin")});
}

TEST(AtomicOutput, RefusedRenameKeepsOldFileAndRemovesTemporary)
{
    QTemporaryDir dir;
    // A folder where the destination should be: the rename cannot happen.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("target")));
    std::string error;
    AtomicOutput out;
    // With a folder at the destination, open itself fails and fills error.
    EXPECT_FALSE(out.open((dir.path() + QStringLiteral("/target")).toStdString(), error));
    EXPECT_FALSE(error.empty());

    // A folder that refuses new files.
    const QString locked = dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    ASSERT_TRUE(writeFileAtomically((locked + QStringLiteral("/keep")).toStdString(), "kept", error));
    ::chmod(locked.toLocal8Bit().constData(), 0500);
    // The access check skips the refusal when the process can still write, as root can.
    if (::access(locked.toLocal8Bit().constData(), W_OK) != 0) { // root writes anyway
        EXPECT_FALSE(writeFileAtomically((locked + QStringLiteral("/keep")).toStdString(), "lost", error));
        EXPECT_EQ(readAll(locked + QStringLiteral("/keep")), QByteArray("kept"));
    }
    ::chmod(locked.toLocal8Bit().constData(), 0700);
    EXPECT_EQ(entriesOf(locked), QStringList{QStringLiteral("keep")});
}

TEST(AtomicOutput, ModeAppliesToTheNewFile)
{
    QTemporaryDir dir;
    const std::string key = (dir.path() + QStringLiteral("/key.pk8")).toStdString();
    std::string error;
    // The mode argument sets the permissions of the new file; masking with 0777 drops the file
    // type bits before comparing.
    ASSERT_TRUE(writeFileAtomically(key, "secret", error, 0600)) << error;
    struct stat st;
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ByteOrder, RoundTripsAndKnownBytes)
{
    unsigned char b[8];
    // Little-endian puts the low byte first: 0x11223344 stores 0x44 at b[0] and 0x11 at b[3];
    // big-endian reverses that, and putLe64 puts 0x88, the high byte, at b[7].
    putLe32(b, 0x11223344u);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(b[3], 0x11);
    EXPECT_EQ(getLe32(b), 0x11223344u);
    putBe32(b, 0x11223344u);
    EXPECT_EQ(b[0], 0x11);
    EXPECT_EQ(getBe32(b), 0x11223344u);
    putLe64(b, 0x8877665544332211ull);
    EXPECT_EQ(b[7], 0x88);
    EXPECT_EQ(getLe64(b), 0x8877665544332211ull);
    putLe16(b, 0xBEEF);
    EXPECT_EQ(getLe16(b), 0xBEEF);
}

TEST(SafeName, HostileNamesAreRefused)
{
    struct Case
    {
        std::string_view name;
        // Expected results for isSafeEntryName with the default origin, isSafeEntryName with
        // WindowsBorn, and isSafeRelativePath.
        bool entryPosix, entryWindows, pathPosix;
    };
    using namespace std::string_view_literals;
    // "a\\..\\b" passes the default checks but fails as WindowsBorn; the sv suffix keeps the bytes
    // after the embedded NUL in the name tested.
    const Case cases[] = {
        {"system.img", true, true, true},
        {"..", false, false, false},
        {".", false, false, false},
        {"", false, false, false},
        {"a/b", false, false, true},
        {"/etc/passwd", false, false, false},
        {"../outside", false, false, false},
        {"a/../../b", false, false, false},
        {"a\\..\\b", true, false, true},
        {"nul\0inside"sv, false, false, false},
        {"./media/x.png", false, false, true},
        {"dir/", false, false, true},
        {"a//b", false, false, false},
        {"...", true, true, true},
        {"..a/b..", false, false, true},
        {"a/.", false, false, false},
        {"名字.txt", true, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isSafeEntryName(c.name), c.entryPosix) << c.name;
        EXPECT_EQ(isSafeEntryName(c.name, NameOrigin::WindowsBorn), c.entryWindows) << c.name;
        EXPECT_EQ(isSafeRelativePath(c.name), c.pathPosix) << c.name;
    }
    EXPECT_FALSE(isSafeRelativePath("a\\..\\b", NameOrigin::WindowsBorn));
}

// Every writer of a file the user or the pipeline keeps, driven into a
// failure half way (a file size limit, as a full disk) or by a damaged input:
// the file it would replace keeps its bytes, and nothing temporary is left
// beside it.
TEST(AtomicOutput, EveryWriterThatFailsKeepsTheOldFileAndLeavesNoTemporary)
{
    TempWorkspace ws;
    const QString w = ws.path();
    // 64 KiB of pattern bytes, far past the usual 1024-byte limit, so each writer is cut off part
    // way.
    const QByteArray big = patternBytes(64 * 1024, 7);
    // The trailing comment line of 4096 x characters makes the DTD longer than the 1024-byte
    // limit.
    const QString dtd = QStringLiteral("/dts-v1/;\n//$$ MODULE = audio\n/ {\n//$$ DEVICE = i2s\n//$$ PROP_STR 1 = status\n"
                                       "\ti2s {\n\t\tstatus = \"okay\";\n\t};\n};\n// ")
                        + QString(4096, QLatin1Char('x')) + QLatin1Char('\n');
    // Shared by the DTD save and DTS generation cases: the DTS case prepares nothing and relies on
    // the init done by the DTD save case before it, so their order in the array matters.
    dtd_parser parser;

    struct Case
    {
        const char *writer;
        QString destination;            // relative to the workspace
        std::function<void()> prepare;  // the inputs
        std::function<bool()> write;    // true when the writer reports success
        rlim_t limit = 1024;            // 0: no limit, the input itself is bad
        QStringList mayAppear = {};     // what the writer may add beside the destination
    };
    // Cases run in array order and some use files of earlier ones: the package unpack case packs
    // the l1 files written for the package writer.
    const Case cases[] = {
        {"sparse converter, damaged input", "sparse/old.raw",
         [&] {
             SparseBuilder b;
             b.raw(big.left(4096));
             // A CRC that does not match the data makes the input damaged, so this case runs with
             // limit 0 and must fail on its own.
             b.crc(0x12345678);
             writeFile(w + "/in.simg", b.image());
         },
         [&] { return SparseImageConverter(local(w + "/in.simg"), local(w + "/sparse/old.raw")).convert(); }, 0},
        {"sparse converter, write failure", "sparse2/old.raw",
         [&] {
             SparseBuilder b;
             b.raw(big);
             writeFile(w + "/ok.simg", b.image());
         },
         [&] { return SparseImageConverter(local(w + "/ok.simg"), local(w + "/sparse2/old.raw")).convert(); }},
        {"boot image builder", "boot/old.img", [&] { writeFile(w + "/kernel", big); },
         [&] { return runArgv(mkbootimg, {"mkbootimg", "--kernel", w + "/kernel", "--ramdisk", "NONE", "-o", w + "/boot/old.img"}) == 0; }},
        {"boot image unpacker", "unpacked/uImage",
         [&] {
             writeFile(w + "/k2", big);
             // Prepare runs before the size limit is set, so this image is built whole; only the
             // unpack runs under the limit.
             runArgv(mkbootimg, {"mkbootimg", "--kernel", w + "/k2", "--ramdisk", "NONE", "-o", w + "/unpack.img"});
         },
         [&] { return unpackbootimg(local(w + "/unpack.img").c_str(), local(w + "/unpacked").c_str()) == IMG_OK; }},
        {"ramdisk archive writer", "ramdisk/old.cpio", [&] { writeFile(w + "/initrd/init", big); },
         [&] { return runArgv(make_ramdisk_archive, {w + "/ramdisk/old.cpio", w + "/initrd"}) == 0; }},
        {"multi-DTB combiner", "tmp/dt.img",
         [&] {
             writeFile(w + "/tmp/a.dtb", big);
             writeFile(w + "/tmp/a.dts", "orvanix-dt-id = \"abc_x100_2g\";\n");
         },
         [&] { return combine_dtbs() == 0; }},
        {"ext extractor", "tree/big.bin",
         [&] {
             writeFile(w + "/ext/big.bin", big);
             makeExtImage(w + "/ext.img", w + "/ext", Mke2fsOptions());
         },
         [&] {
             ExtImageReader reader;
             return reader.extract(local(w + "/ext.img"), local(w + "/tree")) == IMG_OK;
         },
         1024, {"lost+found", "orv_fs_config"}},
        {"package writer", "package/old.img",
         [&] {
             writeFile(w + "/l1/image.cfg", "[LIST_NORMAL]\r\nfile=\"a.bin\" main_type=\"PARTITION\" sub_type=\"a\"\r\n");
             writeFile(w + "/l1/a.bin", big);
         },
         [&] {
             COrvImagePack pack;
             return pack.OrvImg_pack(local(w + "/l1/image.cfg").c_str(), local(w + "/l1").c_str(),
                                     local(w + "/package/old.img").c_str(), 2) == 0;
         }},
        {"package unpack", "unpacked-package/a.bin",
         [&] {
             COrvImagePack pack;
             // Packed without a limit to give the unpack case a complete package.
             pack.OrvImg_pack(local(w + "/l1/image.cfg").c_str(), local(w + "/l1").c_str(), local(w + "/new.img").c_str(), 2);
         },
         [&] {
             COrvImagePack pack;
             return pack.OrvImg_unpack(local(w + "/new.img").c_str(), local(w + "/unpacked-package").c_str()) == 0;
         }},
        {"logo writer", "logo/old.img", [&] { writeFile(w + "/logo_res/bootup", big); },
         [&] { return res_img_pack(local(w + "/logo_res").c_str(), local(w + "/logo/old.img").c_str()) == 0; }},
        {"FAT image", "fat/media.img", [&] { writeFile(w + "/media/a.bin", big); },
         [&] { return makeFatImage(w + "/media", "34m", w + "/fat/media.img", "MEDIA") == 0; }},
        {"ext4 image maker", "ext4/system.img", [&] { writeFile(w + "/system/a.bin", big); },
         [&] {
             return runTool(QStringLiteral("orv_make_ext4fs"),
                            {"-l", "8m", "-s", "-a", "system", w + "/ext4/system.img", w + "/system"})
                 .ok();
         }},
        {"DTD save", "dtd/board.dtd",
         [&] {
             writeFile(w + "/board.dtd", dtd.toUtf8());
             const std::string path = local(w + "/board.dtd");
             parser.init(const_cast<char *>(path.c_str()));
         },
         [&] { return parser.saveFile(local(w + "/dtd/board.dtd").c_str()) == 0; }},
        {"DTS generation", "dtd/board.dts", [] {},
         [&] { return parser.genDtsFile(local(w + "/dtd/board.dts").c_str()) == 0; }},
        {"default keys", "keys/testkey.pk8", [] {},
         [&] { return generateKeyPair(local(w + "/keys"), "testkey", nullptr); }, 512},
        {"image list", "tmp/level1/image.cfg",
         [&] { writeFile(w + "/tmp/level1/media.PARTITION", "media"); },
         [&] {
             listMediaPartition();
             // The call reports nothing here, so only the check that image.cfg keeps its old bytes
             // and gains no neighbour tells the result.
             return false; // the list tells
         }},
        {"work-tree copy", "worktree/boot.partition", [&] { writeFile(w + "/boot_new.img", big); },
         [&] { return replaceFileWithCopy(w + "/boot_new.img", w + "/worktree/boot.partition"); }},
        {"zip archive", "zip/settings.zip", [&] { writeFile(w + "/settings.bin", big); },
         [&] { return createZip(w + "/zip/settings.zip", {w + "/settings.bin"}).ok; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writer);
        const QString destination = w + QLatin1Char('/') + c.destination;
        const QString folder = QFileInfo(destination).absolutePath();
        // The old file: for the image list a real list, longer than the limit.
        const QByteArray old = c.destination.endsWith("image.cfg")
                                   ? "[LIST_NORMAL]\r\n" + QByteArray(2048, '#') + "\r\n"
                                   : QByteArray("old bytes of ") + c.writer;
        ASSERT_TRUE(writeFile(destination, old));
        c.prepare();
        // Taken after prepare, so inputs written into the destination's folder (such as tmp/a.dtb)
        // do not count as leftovers.
        const QStringList before = entriesOf(folder);
        bool reported;
        {
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(c.limit == 0 || limit.active);
            // Output is captured only to keep the log quiet; it is discarded.
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            reported = c.write();
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
        }
        EXPECT_FALSE(reported);
        EXPECT_EQ(readAll(destination), old);
        QStringList after = entriesOf(folder);
        // A name may be added by the writer only if it was not already there; anything else new in
        // the folder fails the comparison.
        for (const QString &name : c.mayAppear)
            if (!before.contains(name))
                after.removeAll(name);
        EXPECT_EQ(after, before);
    }
}
