// Boot image unpacker and builder, checked against the reference mkbootimg and
// unpack_bootimg and against hand-computed layouts.

#include "android_fixtures.h"
#include "testsupport.h"

#include "imageformats/bootimg.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

std::string str(const QString &s) { return s.toStdString(); }

// Standard output and standard error are both captured on every call, even when the caller passes
// null, so the unpacker's text never leaks into the test log. The return code is passed through
// unchanged.
int runUnpack(const QString &image, const QString &dir, std::string *out = nullptr, std::string *err = nullptr)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int rc = unpackbootimg(str(image).c_str(), str(dir).c_str());
    const std::string o = testing::internal::GetCapturedStdout();
    const std::string e = testing::internal::GetCapturedStderr();
    if (out)
        *out = o;
    if (err)
        *err = e;
    return rc;
}

int runBuild(const QStringList &args, std::string *err = nullptr)
{
    // "mkbootimg" is prepended as the first argument, in the place a program name takes.
    return callWithArgs(mkbootimg, QStringList{QStringLiteral("mkbootimg")} + args, err);
}

// A single case is fed to both the reference builder and ours. Sizes of 0 for second mean no file
// is written and no option is passed.
struct PeerCase
{
    const char *name;
    int pageSize;
    qsizetype kernel, ramdisk, second; // ramdisk 0: none ("NONE" for ours)
    QString cmdline;
    QString board;
    QStringList addresses;             // --base and offsets, given to both tools
};

// The second case's 4096-byte kernel fills exactly two 2048-byte pages. The long-cmdline case uses
// 511 characters and a 15-character board, the longest values the builder accepts; 512 and 16 are
// refused in BuilderOptions.
const PeerCase kPeerCases[] = {
    {"pipeline_2048_second", 2048, 6000, 3000, 1000, QStringLiteral("console=ttyS0,115200 quiet"),
     QStringLiteral("orvbox"), {"--base", "0x0", "--kernel_offset", "0x1080000"}},
    {"defaults_2048_exact_kernel_page", 2048, 4096, 2500, 0, QString(), QString(), {}},
    {"p4096_second", 4096, 9000, 4096, 700, QStringLiteral("init=/init"), QString(),
     {"--base", "0x80000000", "--tags_offset", "0x200", "--ramdisk_offset", "0x2000000", "--second_offset",
      "0x1000"}},
    {"p4096_long_cmdline", 4096, 1, 1, 0, QString(511, QLatin1Char('c')), QStringLiteral("fifteen_chars_x"), {}},
    {"no_ramdisk_2048_second", 2048, 3000, 0, 500, QStringLiteral("a b"), QString(), {}},
};

struct PeerFiles
{
    QString kernel, ramdisk, second;
};

// The kernel is always written. Ramdisk and second stage are written only for nonzero sizes and
// otherwise keep an empty path, which later code reads as absent. Seeds seed, seed + 1 and seed +
// 2 give the three payloads different bytes.
PeerFiles writeInputs(const TempWorkspace &ws, const PeerCase &c, int seed)
{
    PeerFiles f{ws.file(QStringLiteral("in/kernel")), QString(), QString()};
    EXPECT_TRUE(writeFile(f.kernel, patternBytes(c.kernel, seed)));
    if (c.ramdisk) {
        f.ramdisk = ws.file(QStringLiteral("in/ramdisk"));
        EXPECT_TRUE(writeFile(f.ramdisk, patternBytes(c.ramdisk, seed + 1)));
    }
    if (c.second) {
        f.second = ws.file(QStringLiteral("in/second"));
        EXPECT_TRUE(writeFile(f.second, patternBytes(c.second, seed + 2)));
    }
    return f;
}

// --ramdisk is left out because the two builders take it differently: the reference gets it only
// when a ramdisk exists, while ours always gets it, with "NONE" for none. The addresses come last,
// after the page size.
QStringList commonOptions(const PeerCase &c, const PeerFiles &f)
{
    QStringList a{QStringLiteral("--kernel"), f.kernel};
    if (!f.second.isEmpty())
        a << QStringLiteral("--second") << f.second;
    if (!c.cmdline.isEmpty())
        a << QStringLiteral("--cmdline") << c.cmdline;
    if (!c.board.isEmpty())
        a << QStringLiteral("--board") << c.board;
    a << QStringLiteral("--pagesize") << QString::number(c.pageSize) << c.addresses;
    return a;
}

} // namespace

// Images from the reference builder unpack into the very payloads it was given.
TEST(BootImage, UnpacksPeerImages)
{
    ASSERT_TOOL(peer, "mkbootimg");
    int seed = 10;
    for (const PeerCase &c : kPeerCases) {
        SCOPED_TRACE(c.name);
        TempWorkspace ws(false);
        // seed += 10 gives each case its own seeds: 20, 30 and so on.
        const PeerFiles f = writeInputs(ws, c, seed += 10);
        QStringList args = commonOptions(c, f);
        if (!f.ramdisk.isEmpty())
            args << QStringLiteral("--ramdisk") << f.ramdisk;
        const QString image = ws.file(QStringLiteral("boot.partition"));
        const ProcessResult made = runTool(peer, args << QStringLiteral("-o") << image);
        ASSERT_TRUE(made.ok()) << made.errorOutput.constData();

        const QString out = ws.file(QStringLiteral("out"));
        QDir().mkpath(out);
        std::string printed;
        ASSERT_EQ(runUnpack(image, out, &printed), 0);

        // Our unpacker names the kernel uImage and the second stage kernel.dtb. It always writes
        // ramdisk.img, empty when the image has no ramdisk.
        EXPECT_EQ(readFile(out + "/uImage"), readFile(f.kernel));
        EXPECT_EQ(readFile(out + "/ramdisk.img"), f.ramdisk.isEmpty() ? QByteArray() : readFile(f.ramdisk));
        EXPECT_TRUE(QFileInfo::exists(out + "/ramdisk.img"));
        EXPECT_EQ(QFileInfo::exists(out + "/kernel.dtb"), !f.second.isEmpty());
        if (!f.second.isEmpty()) {
            EXPECT_EQ(readFile(out + "/kernel.dtb"), readFile(f.second));
        }

        // The kernel address minus 0x8000: base plus kernel offset, less 0x8000.
        const uint32_t base = le32At(readFile(image), 12) - 0x8000u;
        const QByteArray baseText = QByteArray::number(base, 16).rightJustified(8, '0');
        EXPECT_EQ(readFile(out + "/boot.partition-cmdline"), c.cmdline.toLatin1() + '\n');
        EXPECT_EQ(readFile(out + "/boot.partition-base"), baseText + '\n');
        EXPECT_EQ(readFile(out + "/boot.partition-pagesize"), QByteArray::number(c.pageSize) + '\n');
        EXPECT_EQ(printed, "BOARD_KERNEL_CMDLINE " + str(c.cmdline) + "\nBOARD_KERNEL_BASE " + baseText.toStdString()
                               + "\nBOARD_PAGE_SIZE " + std::to_string(c.pageSize) + "\n");
        // The five files are uImage, ramdisk.img and the cmdline, base and pagesize field files.
        // kernel.dtb is the sixth, present only with a second stage.
        EXPECT_EQ(folderEntries(out).size(), 5 + (f.second.isEmpty() ? 0 : 1));
    }
}

// Our images equal the reference builder's byte for byte, id included, and the
// reference unpacker reads them back. The one place the formats differ: for an
// absent ramdisk or second stage the reference writes load address 0, ours
// base + offset as for a present one.
TEST(BootImage, BuildsPeerIdenticalImages)
{
    ASSERT_TOOL(peer, "mkbootimg");
    ASSERT_TOOL(peerUnpack, "unpack_bootimg");
    int seed = 100;
    for (const PeerCase &c : kPeerCases) {
        SCOPED_TRACE(c.name);
        TempWorkspace ws(false);
        const PeerFiles f = writeInputs(ws, c, seed += 10);
        const QString theirs = ws.file(QStringLiteral("theirs.img"));
        const QString ours = ws.file(QStringLiteral("ours.img"));
        QStringList peerArgs = commonOptions(c, f);
        if (!f.ramdisk.isEmpty())
            peerArgs << QStringLiteral("--ramdisk") << f.ramdisk;
        // --id makes the reference builder print the image id, which is compared with the 32 bytes
        // at 576 below.
        const ProcessResult made = runTool(peer, peerArgs << QStringLiteral("-o") << theirs << QStringLiteral("--id"));
        ASSERT_TRUE(made.ok()) << made.errorOutput.constData();

        // Ours always takes --ramdisk, with "NONE" when there is none, and writes to --output
        // instead of -o.
        const QStringList ourArgs = commonOptions(c, f) << QStringLiteral("--ramdisk")
                                                        << (f.ramdisk.isEmpty() ? QStringLiteral("NONE") : f.ramdisk)
                                                        << QStringLiteral("--output") << ours;
        std::string err;
        ASSERT_EQ(runBuild(ourArgs, &err), 0) << err;

        QByteArray a = readFile(ours);
        const QByteArray b = readFile(theirs);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(a.size() % c.pageSize, 0);
        // The id the reference prints ("0x" + 64 hex digits) is the id field.
        EXPECT_EQ("0x" + a.mid(576, 32).toHex(), made.output.trimmed());
        // Without a ramdisk, our size word at 16 must be 0, and the reference's ramdisk address at
        // 20 must be 0. Copying that address word into ours lets the rest of the header be
        // compared byte for byte.
        if (f.ramdisk.isEmpty()) {
            EXPECT_EQ(le32At(a, 16), 0u);
            EXPECT_EQ(le32At(b, 20), 0u);
            std::memcpy(a.data() + 20, b.constData() + 20, 4);
        }
        // The same applies to the second stage: only its address word at 28 is taken from the
        // reference before comparing.
        if (f.second.isEmpty()) {
            EXPECT_EQ(le32At(b, 28), 0u);
            std::memcpy(a.data() + 28, b.constData() + 28, 4);
        }
        // On a mismatch, the message names the first differing offset, found by std::mismatch, to
        // narrow down the header field.
        EXPECT_TRUE(a == b) << "first difference at byte "
                            << std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();

        const QString back = ws.file(QStringLiteral("back"));
        // The reference unpacker reads our image and must recover each payload under its own
        // names: kernel, ramdisk and second.
        const ProcessResult read = runTool(peerUnpack, {QStringLiteral("--boot_img"), ours, QStringLiteral("--out"), back});
        ASSERT_TRUE(read.ok()) << read.errorOutput.constData();
        EXPECT_EQ(readFile(back + "/kernel"), readFile(f.kernel));
        if (!f.ramdisk.isEmpty()) {
            EXPECT_EQ(readFile(back + "/ramdisk"), readFile(f.ramdisk));
        }
        if (!f.second.isEmpty()) {
            EXPECT_EQ(readFile(back + "/second"), readFile(f.second));
        }
        EXPECT_TRUE(read.output.contains("page size: " + QByteArray::number(c.pageSize)));
        EXPECT_TRUE(read.output.contains("command line args: " + c.cmdline.toLatin1()));
    }
}

// The pipeline's thirteen arguments, a 6,000,000-byte kernel and a short
// second stage after a one-page ramdisk.
TEST(BootImage, PipelineLayout)
{
    TempWorkspace ws(false);
    const QByteArray kernel = patternBytes(6000000, 1), ramdisk = patternBytes(4096, 2), dtb = patternBytes(1000, 3);
    ASSERT_TRUE(writeFile(ws.file("k/uImage"), kernel));
    ASSERT_TRUE(writeFile(ws.file("k/ramdisk.cpio.gz"), ramdisk));
    ASSERT_TRUE(writeFile(ws.file("dt.img"), dtb));
    // Twelve strings. With the program name that runBuild prepends, this is the thirteen-argument
    // call.
    const QStringList pipeline{"--kernel", "k/uImage", "--ramdisk", "k/ramdisk.cpio.gz", "--second", "dt.img",
                               "--output", "k/boot_new.img", "--base", "0x0", "--kernel_offset", "0x1080000"};
    ASSERT_EQ(runBuild(pipeline), 0);
    const QByteArray img = readFile(ws.file("k/boot_new.img"));
    // The header takes one 2048-byte page. The 6000000-byte kernel rounds up to 2930 pages,
    // 6000640 bytes, so the ramdisk starts at 6002688. Two ramdisk pages follow, and one page
    // holds the 1000-byte second stage.
    ASSERT_EQ(img.size(), 6002688 + 4096 + 2048);
    EXPECT_EQ(img.mid(2048, 6000000), kernel);
    // The kernel ends at 2048 + 6000000 = 6002048, so 640 zero bytes pad it to the page boundary
    // at 6002688.
    EXPECT_EQ(img.mid(6002048, 640), QByteArray(640, '\0'));
    EXPECT_EQ(img.mid(6002688, 4096), ramdisk);               // page 2931
    EXPECT_EQ(img.mid(6006784, 1000), dtb);                   // straight after the ramdisk
    // The device tree ends at 6007784, and 1048 zeros complete its page at 6008832.
    EXPECT_EQ(img.mid(6007784), QByteArray(1048, '\0'));      // padded to the page
    // These are the header words from offset 8: kernel size and address, ramdisk size and address,
    // second size and address, tags address, page size, and two zero words at 40 and 44. The
    // addresses are base 0 plus each offset.
    const uint32_t expect[] = {6000000, 0x01080000, 4096, 0x01000000, 1000, 0x00F00000, 0x100, 2048, 0, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(le32At(img, 8 + 4 * i), expect[i]) << "header word " << i;
    // 16 bytes of board name at 48 plus 512 bytes of command line make the 528 zero bytes up to
    // the id at 576.
    EXPECT_EQ(img.mid(48, 528), QByteArray(528, '\0'));      // empty board name and command line

    // Without a device tree the pipeline puts two empty strings in place of
    // "--second" and its value: they are skipped and the image has no second stage.
    QStringList noDtb = pipeline;
    // Elements 4 and 5 are "--second" and "dt.img". Blanking both makes the builder skip them as
    // an empty pair.
    noDtb[4] = QString();
    noDtb[5] = QString();
    ASSERT_EQ(runBuild(noDtb), 0);
    const QByteArray plain = readFile(ws.file("k/boot_new.img"));
    EXPECT_EQ(plain.size(), 6002688 + 4096);
    EXPECT_EQ(le32At(plain, 24), 0u);
    // The first 24 bytes cover magic, kernel size and address, and ramdisk size and address, none
    // of which depend on the second stage.
    EXPECT_EQ(plain.left(24), img.left(24));
}

TEST(BootImage, BuilderOptions)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("k"), patternBytes(100, 1)));
    ASSERT_TRUE(writeFile(ws.file("r"), patternBytes(100, 2)));
    const QStringList io{"--kernel", "k", "--ramdisk", "r", "-o", "out.img"};
    struct Case
    {
        const char *name;
        QStringList args;
        int rc;
        std::string message;
        bool output;
    };
    // Page-size refusals return -1, and the other errors return 1. "0x800" parses as 0, so the
    // page size is read as decimal. A trailing option without a value fails with no message. An
    // unknown option in the middle is skipped together with the value after it.
    const Case cases[] = {
        {"page 8192", io + QStringList{"--pagesize", "8192"}, -1, "error: unsupported page size 8192\n", false},
        {"page 0x800 reads as 0", io + QStringList{"--pagesize", "0x800"}, -1, "error: unsupported page size 0\n", false},
        {"page 4096", io + QStringList{"--pagesize", "4096"}, 0, "", true},
        {"page 16384 in version 0", io + QStringList{"--pagesize", "16384", "--header_version", "0"}, -1,
         "error: unsupported page size 16384\n", false},
        {"page 16384 in version 1", io + QStringList{"--pagesize", "16384", "--header_version", "1"}, 0, "", true},
        {"page 32768 in version 2", io + QStringList{"--header_version", "2", "--pagesize", "32768"}, -1,
         "error: unsupported page size 32768\n", false},
        {"value missing at the end", io + QStringList{"--board"}, 1, "", false},
        {"unknown option in the middle", QStringList{"--kernel", "k", "--foo", "bar", "--ramdisk", "r", "-o", "out.img"}, 0, "", true},
        {"board of 16", io + QStringList{"--board", "0123456789abcdef"}, 1, "error: board name too large\n", false},
        {"board of 15", io + QStringList{"--board", "0123456789abcde"}, 0, "", true},
        {"cmdline of 512", io + QStringList{"--cmdline", QString(512, 'x')}, 1, "error: kernel commandline too large\n", false},
        {"cmdline of 511", io + QStringList{"--cmdline", QString(511, 'x')}, 0, "", true},
        {"no output", {"--kernel", "k", "--ramdisk", "r"}, 1, "error: no output filename specified\n", false},
        {"no kernel", {"--ramdisk", "r", "-o", "out.img"}, 1, "error: no kernel image specified\n", false},
        {"no ramdisk", {"--kernel", "k", "-o", "out.img"}, 1, "error: no ramdisk image specified\n", false},
        {"missing kernel", {"--kernel", "nope", "--ramdisk", "r", "-o", "out.img"}, 1, "error: could not load kernel 'nope'\n", false},
        {"missing ramdisk", {"--kernel", "k", "--ramdisk", "nope", "-o", "out.img"}, 1, "error: could not load ramdisk 'nope'\n", false},
        {"missing second", io + QStringList{"--second", "nope"}, 1, "error: could not load secondstage 'nope'\n", false},
        {"folder as kernel", {"--kernel", ".", "--ramdisk", "r", "-o", "out.img"}, 1, "error: could not load kernel '.'\n", false},
        {"no such output folder", {"--kernel", "k", "--ramdisk", "r", "-o", "no/out.img"}, 1, "error: could not create 'no/out.img'\n", false},
        {"output is the kernel", {"--kernel", "k", "--ramdisk", "r", "-o", "k"}, 1, "error: could not create 'k': it is the kernel input\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // out.img is removed first, so the existence check reflects only this build.
        QFile::remove(ws.file("out.img"));
        std::string err;
        EXPECT_EQ(runBuild(c.args, &err), c.rc);
        EXPECT_EQ(err, c.message);
        // For the case whose output is "k", the file checked is the kernel input itself, which
        // must still exist. Every other case checks out.img.
        EXPECT_EQ(QFileInfo::exists(ws.file(c.args.contains("k") && c.args.last() == "k" ? "k" : "out.img")), c.output);
        // An image from before is replaced only by a build that succeeds.
        const QByteArray previous = "the image from before";
        // A stale image is planted before the second, silent run. A failed build must leave it
        // intact, and a successful one must replace it with an image starting "ANDROID!".
        ASSERT_TRUE(writeFile(ws.file("out.img"), previous));
        EXPECT_EQ(runBuild(c.args), c.rc);
        const QByteArray after = readFile(ws.file("out.img"));
        if (c.rc == 0) {
            EXPECT_TRUE(after.startsWith("ANDROID!"));
        } else {
            EXPECT_EQ(after, previous);
        }
    }
    // The case whose output is "k" must have refused before it wrote anything to the kernel.
    EXPECT_EQ(readFile(ws.file("k")), patternBytes(100, 1)) << "an input named as output must stay intact";

    // The largest OS version and patch level fill the whole word at 44: seven
    // bits each of 127.127.127, then year 2127 - 2000 = 127 in seven bits and
    // month 12 in four: (0x1fffff << 11) | (127 << 4 | 12) = 0xfffffffc.
    ASSERT_EQ(runBuild(io + QStringList{"--header_version", "1", "--os_version", "127.127.127", "--os_patch_level",
                                        "2127-12"}),
              0);
    EXPECT_EQ(le32At(readFile(ws.file("out.img")), 44), 0xfffffffcu);

    // --base reads hexadecimal with or without "0x"; additions wrap at 32 bits.
    for (const char *base : {"10000000", "0x10000000"}) {
        // With the base given in either form, the kernel address at 12 is 0x10000000 + 0x8000.
        ASSERT_EQ(runBuild(io + QStringList{"--base", base}), 0);
        EXPECT_EQ(le32At(readFile(ws.file("out.img")), 12), 0x10008000u) << base;
    }
    ASSERT_EQ(runBuild(io + QStringList{"--base", "0xffffff00", "--kernel_offset", "0x200"}), 0);
    // 0xffffff00 + 0x200 is 0x100000100, which wraps to 0x100 in 32 bits.
    EXPECT_EQ(le32At(readFile(ws.file("out.img")), 12), 0x100u);
}

TEST(BootImage, UnpackerDetails)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("k"), patternBytes(3000, 1)));
    ASSERT_TRUE(writeFile(ws.file("r"), patternBytes(2048, 2)));
    // On a system where "\" is an ordinary name character, this is a single file in the workspace
    // named a\b\boot.partition.
    ASSERT_EQ(runBuild({"--kernel", "k", "--ramdisk", "r", "-o", "a\\b\\boot.partition"}), 0);

    // No second stage: a kernel.dtb from an earlier run stays as it was. "\"
    // separates like "/" when the base name is taken.
    QDir().mkpath(ws.file("out"));
    ASSERT_TRUE(writeFile(ws.file("out/kernel.dtb"), "old"));
    std::string printed;
    // The field files come out as boot.partition-*, because the name is cut at the last backslash.
    ASSERT_EQ(runUnpack(ws.file("a\\b\\boot.partition"), ws.file("out"), &printed), 0);
    EXPECT_EQ(readFile(ws.file("out/kernel.dtb")), QByteArray("old"));
    // Without --base the kernel address is 0x10008000, so the unpacker's base is 0x10000000.
    EXPECT_EQ(readFile(ws.file("out/boot.partition-base")), QByteArray("10000000\n"));
    // An empty command line still gets its trailing newline.
    EXPECT_EQ(readFile(ws.file("out/boot.partition-cmdline")), QByteArray("\n"));
    EXPECT_EQ(printed, "BOARD_KERNEL_CMDLINE \nBOARD_KERNEL_BASE 10000000\nBOARD_PAGE_SIZE 2048\n");
    EXPECT_EQ(readFile(ws.file("out/uImage")), patternBytes(3000, 1));

    // An output folder that does not exist is not created.
    EXPECT_EQ(runUnpack(ws.file("a\\b\\boot.partition"), ws.file("missing")), IMG_E_WRITE);
    EXPECT_FALSE(QFileInfo::exists(ws.file("missing")));
}

// Damaged images are refused before anything is written.
TEST(BootImage, RefusesMalformedImages)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("k"), patternBytes(5000, 1)));
    ASSERT_TRUE(writeFile(ws.file("r"), patternBytes(3000, 2)));
    ASSERT_TRUE(writeFile(ws.file("s"), patternBytes(100, 3)));
    ASSERT_EQ(runBuild({"--kernel", "k", "--ramdisk", "r", "--second", "s", "-o", "good.img"}), 0);
    const QByteArray good = readFile(ws.file("good.img"));
    // Page 0 is the header, pages 1-3 the 5000-byte kernel, pages 4-5 the 3000-byte ramdisk, and
    // page 6 the 100-byte second stage.
    ASSERT_EQ(good.size(), 2048 * 7); // header, 3 kernel pages, 2 ramdisk pages, second stage

    // Each call returns a copy of good with one little-endian word replaced, so the cases never
    // affect each other.
    auto with = [&](qsizetype at, uint32_t v) { return QByteArray(good).replace(at, 4, le32(v)); };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int rc;
    };
    // "header cut short" stops one byte before the end of the 32-byte id at 576. A kernel size of
    // 5000 + 4 * 2048 needs 7 pages instead of 3, which runs past the seventh page. The 0xffffffff
    // sizes must be reported as truncated, not wrapped to small values. A second stage of 2049
    // bytes needs two pages from page 6. A 65536-byte page passes the format check but exceeds the
    // 14336-byte file.
    const Case cases[] = {
        {"bad magic", QByteArray("ANDROID?") + good.mid(8), IMG_E_FORMAT},
        {"empty file", QByteArray(), IMG_E_FORMAT},
        {"header cut short", good.left(607), IMG_E_FORMAT},
        {"page size 0", with(36, 0), IMG_E_FORMAT},
        {"page size 3000", with(36, 3000), IMG_E_FORMAT},
        {"page size 1024", with(36, 1024), IMG_E_FORMAT},
        {"page size 131072", with(36, 131072), IMG_E_FORMAT},
        {"kernel past the end", with(8, 5000 + 4 * 2048), IMG_E_TRUNCATED},
        {"kernel size 0xffffffff", with(8, 0xffffffffu), IMG_E_TRUNCATED},
        {"ramdisk size 0xffffffff", with(16, 0xffffffffu), IMG_E_TRUNCATED},
        {"second past the end", with(24, 2049), IMG_E_TRUNCATED},
        {"file cut inside the second stage", good.left(6 * 2048 + 99), IMG_E_TRUNCATED},
        {"page 65536 on a small file", with(36, 65536), IMG_E_TRUNCATED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(ws.file("bad.img"), c.bytes));
        // Each case gets its own output folder, numbered by its index in the array, so leftovers
        // from one case cannot hide another.
        const QString out = ws.file(QStringLiteral("out_") + QString::number(&c - cases));
        QDir().mkpath(out);
        std::string printed, err;
        EXPECT_EQ(runUnpack(ws.file("bad.img"), out, &printed, &err), c.rc);
        EXPECT_TRUE(folderEntries(out).isEmpty()) << str(folderEntries(out).join(' '));
        EXPECT_TRUE(printed.empty());
        // rfind with position 0 is a starts-with test: the message must begin with "error: ".
        EXPECT_EQ(err.rfind("error: ", 0), 0u) << err;
    }
    // The image as the builder wrote it, cut right after the second stage, is complete.
    ASSERT_TRUE(writeFile(ws.file("cut.img"), good.left(6 * 2048 + 100)));
    QDir().mkpath(ws.file("cut"));
    EXPECT_EQ(runUnpack(ws.file("cut.img"), ws.file("cut")), 0);
    EXPECT_EQ(readFile(ws.file("cut/kernel.dtb")), patternBytes(100, 3));
    // A missing input file gives IMG_E_READ, distinct from the format and truncation codes.
    EXPECT_EQ(runUnpack(ws.file("nothing.img"), ws.file("cut")), IMG_E_READ);
}

// The same tools through imagewright-cli: build, unpack into a new folder,
// and a refused image reported as a failure.
TEST(BootImage, CommandLine)
{
    TempWorkspace ws(false);
    const QString cli = buildDir() + QStringLiteral("/imagewright-cli");
    ASSERT_TRUE(writeFile(ws.file("k"), patternBytes(5000, 1)));
    ASSERT_TRUE(writeFile(ws.file("r"), patternBytes(3000, 2)));
    // --workdir makes the relative names k, r and boot.img resolve inside the workspace.
    const ProcessResult built = runTool(cli, {"--workdir", ws.path(), "bootimg", "build", "--kernel", "k",
                                              "--ramdisk", "r", "--pagesize", "4096", "-o", "boot.img"});
    ASSERT_TRUE(built.ok()) << built.errorOutput.constData();
    // The missing folder "new/dir" is created by the command-line tool.
    const ProcessResult unpacked = runTool(cli, {"--workdir", ws.path(), "bootimg", "unpack", "boot.img", "new/dir"});
    ASSERT_TRUE(unpacked.ok()) << unpacked.errorOutput.constData();
    EXPECT_TRUE(unpacked.output.contains("BOARD_PAGE_SIZE 4096\n"));
    EXPECT_EQ(readFile(ws.file("new/dir/uImage")), patternBytes(5000, 1));
    // The field files are named after the input image, here boot.img.
    EXPECT_EQ(readFile(ws.file("new/dir/boot.img-pagesize")), QByteArray("4096\n"));

    // The kernel payload is not a boot image: exit 1, the message on standard error, and nothing
    // in the target folder.
    const ProcessResult refused = runTool(cli, {"--workdir", ws.path(), "bootimg", "unpack", "k", "bad"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errorOutput.contains("is not a boot image")) << refused.errorOutput.constData();
    EXPECT_TRUE(folderEntries(ws.file("bad")).isEmpty());
    // Without an output folder the call is a usage error, exit code 2, distinct from a refused
    // image.
    EXPECT_EQ(runTool(cli, {"bootimg", "unpack", "boot.img"}).exitCode, 2);
    const ProcessResult noKernel = runTool(cli, {"--workdir", ws.path(), "bootimg", "build", "--ramdisk", "r", "-o", "x"});
    EXPECT_EQ(noKernel.exitCode, 1);
    EXPECT_TRUE(noKernel.errorOutput.contains("error: no kernel image specified\n"));
}

namespace {

// The builder options that rebuild an image from the field files the
// unpacker wrote for it ("<image>-<field>") and its payload files.
QStringList rebuildOptions(const QString &dir, const QString &image, bool vendor)
{
    QStringList a;
    // A field is read from "<dir>/<image>-<name>" without its trailing newline. A missing file
    // gives an empty string.
    auto field = [&](const char *name) {
        const QString path = dir + "/" + image + "-" + name;
        return QFileInfo::exists(path) ? QString::fromLatin1(readFile(path).chopped(1)) : QString();
    };
    const QString version = field("header_version");
    // Version, header size and command line are passed even when empty. The other fields are added
    // only when their file has content.
    a << "--header_version" << version << "--header_size" << field("header_size");
    // Vendor images carry their command line under --vendor_cmdline.
    a << (vendor ? "--vendor_cmdline" : "--cmdline") << field("cmdline");
    for (const char *name : {"os_version", "os_patch_level", "board", "base", "kernel_offset", "ramdisk_offset",
                             "second_offset", "tags_offset", "dtb_offset"}) {
        if (!field(name).isEmpty())
            a << QStringLiteral("--") + name << field(name);
    }
    // An empty version reads as 0, so a page size is passed for versions 0 to 2 and for vendor
    // images, and left out for boot images of versions 3 and 4.
    if (version.toInt() < 3 || vendor)
        a << "--pagesize" << field("pagesize");
    const struct
    {
        const char *file, *option;
    } payloads[] = {{"uImage", "--kernel"},           {"ramdisk.img", "--ramdisk"},
                    {"kernel.dtb", "--second"},       {"recovery_dtbo", "--recovery_dtbo"},
                    {"dtb", "--dtb"},                 {"boot_signature", "--boot_signature"},
                    {"vendor_ramdisk", "--vendor_ramdisk"}, {"vendor_ramdisk_table", "--vendor_ramdisk_table"},
                    {"bootconfig", "--vendor_bootconfig"}};
    // Each payload the unpacker wrote is handed back under the builder option that takes it.
    // Payloads that are absent are skipped.
    for (const auto &p : payloads) {
        if (QFileInfo::exists(dir + "/" + p.file))
            a << p.option << dir + "/" + p.file;
    }
    return a;
}

struct VersionCase
{
    const char *name;
    QStringList options; // besides the payloads
    qsizetype kernel, ramdisk, second, dtb;
    bool vendor; // a vendor_boot image beside the boot image
};

// Every case starts with "--header_version" and its value, which MatchPeerTools reads as
// options.at(1).
const VersionCase kVersionCases[] = {
    {"v1 plain", {"--header_version", "1", "--os_version", "9.0.0", "--os_patch_level", "2019-08"}, 5000, 3000, 0, 0, false},
    {"v1 second 4096", {"--header_version", "1", "--pagesize", "4096", "--board", "box", "--base", "0x80000000"},
     9000, 4096, 700, 0, false},
    {"v2 dtb long cmdline", {"--header_version", "2", "--cmdline", QString(700, 'c'), "--os_version", "10.1",
                             "--os_patch_level", "2020-12-05", "--dtb_offset", "0x2000000"},
     4096, 2500, 0, 900, false},
    {"v2 no ramdisk", {"--header_version", "2", "--base", "0x0", "--kernel_offset", "0x1080000", "--second_offset",
                       "0x1000", "--tags_offset", "0x200"},
     3000, 0, 300, 2048, false},
    {"v3 boot", {"--header_version", "3", "--cmdline", "console=ttyS0", "--os_version", "11.0.0",
                 "--os_patch_level", "2021-06"},
     6000, 5000, 0, 0, false},
    {"v3 boot and vendor", {"--header_version", "3", "--vendor_cmdline", "androidboot.hardware=box", "--board",
                            "tv", "--pagesize", "4096", "--base", "0x1000000", "--dtb_offset", "0x3000000"},
     7000, 1000, 0, 1500, true},
    // Pages above 4096, which the later versions allow.
    {"v1 page 8192", {"--header_version", "1", "--pagesize", "8192", "--os_version", "9.0.0"}, 9000, 8192, 700, 0,
     false},
    {"v2 page 16384", {"--header_version", "2", "--pagesize", "16384", "--os_patch_level", "2020-01"}, 20000, 3000,
     0, 900, false},
    {"v3 vendor page 16384", {"--header_version", "3", "--pagesize", "16384", "--vendor_cmdline",
                              "androidboot.hardware=box", "--board", "tv"},
     7000, 1000, 0, 1500, true},
};

} // namespace

// Images of versions 1 to 3 and vendor_boot v3: ours equal the reference
// builder's for the same options; our unpacker extracts what the reference
// unpacker extracts; the field files rebuild the image byte for byte.
TEST(BootImageVersions, MatchPeerTools)
{
    ASSERT_TOOL(peer, "mkbootimg");
    ASSERT_TOOL(peerUnpack, "unpack_bootimg");
    int seed = 300;
    for (const VersionCase &c : kVersionCases) {
        SCOPED_TRACE(c.name);
        TempWorkspace ws(false);
        QStringList files;
        const struct
        {
            const char *option;
            qsizetype size;
        } inputs[] = {{"--kernel", c.kernel}, {"--ramdisk", c.ramdisk}, {"--second", c.second}, {"--dtb", c.dtb}};
        // Inputs with size 0 are neither written nor passed. Each file is named "in" plus its
        // option, for example in--dtb.
        for (const auto &in : inputs) {
            if (in.size) {
                const QString f = ws.file(QStringLiteral("in") + in.option);
                ASSERT_TRUE(writeFile(f, patternBytes(in.size, seed += 7)));
                files << in.option << f;
            }
        }
        if (c.vendor) {
            ASSERT_TRUE(writeFile(ws.file("in-vendor"), patternBytes(3333, seed += 7)));
            files << "--vendor_ramdisk" << ws.file("in-vendor");
        }
        QStringList theirArgs = c.options + files << "-o" << ws.file("theirs.img");
        QStringList ourArgs = c.options + files << "-o" << ws.file("ours.img");
        // Only ours needs "NONE" for a missing ramdisk; the reference gets no ramdisk option at
        // all.
        if (!c.ramdisk)
            ourArgs << "--ramdisk" << "NONE";
        if (c.vendor) {
            theirArgs << "--vendor_boot" << ws.file("theirs-vendor.img");
            ourArgs << "--vendor_boot" << ws.file("ours-vendor.img");
        }
        const ProcessResult made = runTool(peer, theirArgs);
        ASSERT_TRUE(made.ok()) << made.errorOutput.constData();
        std::string err;
        ASSERT_EQ(runBuild(ourArgs, &err), 0) << err;
        // "" selects the boot images and "-vendor" the vendor_boot images, which are compared only
        // when the case makes them.
        const QStringList images = c.vendor ? QStringList{"", "-vendor"} : QStringList{""};
        for (const QString &which : images) {
            const QByteArray a = readFile(ws.file("ours" + which + ".img")), b = readFile(ws.file("theirs" + which + ".img"));
            ASSERT_EQ(a.size(), b.size()) << str(which);
            EXPECT_TRUE(a == b) << str(which) << ": first difference at byte "
                                << std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
        }

        // Our unpacker against the reference one, on the reference image.
        const ProcessResult read = runTool(peerUnpack, {"--boot_img", ws.file("theirs.img"), "--out", ws.file("peer")});
        ASSERT_TRUE(read.ok()) << read.errorOutput.constData();
        QDir().mkpath(ws.file("out"));
        ASSERT_EQ(runUnpack(ws.file("theirs.img"), ws.file("out")), 0);
        const struct
        {
            const char *ours, *theirs;
        } same[] = {{"uImage", "kernel"}, {"ramdisk.img", "ramdisk"}, {"kernel.dtb", "second"}, {"dtb", "dtb"},
                    {"recovery_dtbo", "recovery_dtbo"}};
        // On either side, a missing file counts as empty content, so a missing file on one side
        // and an empty one on the other compare equal.
        for (const auto &s : same) {
            const QString peerFile = ws.file(QStringLiteral("peer/") + s.theirs);
            const QByteArray theirs = QFileInfo::exists(peerFile) ? readFile(peerFile) : QByteArray();
            const QString ourFile = ws.file(QStringLiteral("out/") + s.ours);
            EXPECT_EQ(QFileInfo::exists(ourFile) ? readFile(ourFile) : QByteArray(), theirs) << s.ours;
        }
        const QByteArray version = c.options.at(1).toLatin1();
        EXPECT_EQ(readFile(ws.file("out/theirs.img-header_version")), version + '\n');
        if (c.options.contains("--os_version")) {
            // The field file keeps its newline, so each printed line must end right after the
            // value.
            EXPECT_TRUE(read.output.contains("os version: " + readFile(ws.file("out/theirs.img-os_version"))));
            EXPECT_TRUE(read.output.contains("os patch level: " + readFile(ws.file("out/theirs.img-os_patch_level"))));
        }

        // Unpack, then build from the fields: the same bytes.
        ASSERT_EQ(runBuild(rebuildOptions(ws.file("out"), "theirs.img", false) << "-o" << ws.file("again.img"), &err), 0)
            << err;
        EXPECT_TRUE(readFile(ws.file("again.img")) == readFile(ws.file("theirs.img")));
        if (c.vendor) {
            QDir().mkpath(ws.file("vout"));
            ASSERT_EQ(runUnpack(ws.file("theirs-vendor.img"), ws.file("vout")), 0);
            EXPECT_EQ(readFile(ws.file("vout/vendor_ramdisk")), readFile(ws.file("in-vendor")));
            EXPECT_EQ(readFile(ws.file("vout/dtb")), readFile(ws.file("in--dtb")));
            EXPECT_EQ(readFile(ws.file("vout/theirs-vendor.img-cmdline")), QByteArray("androidboot.hardware=box\n"));
            EXPECT_EQ(readFile(ws.file("vout/theirs-vendor.img-board")), QByteArray("tv\n"));
            ASSERT_EQ(runBuild(rebuildOptions(ws.file("vout"), "theirs-vendor.img", true)
                                   << "--vendor_boot" << ws.file("again-vendor.img"),
                               &err),
                      0)
                << err;
            EXPECT_TRUE(readFile(ws.file("again-vendor.img")) == readFile(ws.file("theirs-vendor.img")));
        }
    }
}

// What the reference builder cannot write: a recovery DTBO, version 4 with a
// boot signature, vendor_boot v4 with a ramdisk table and bootconfig. Header
// bytes checked by hand, then unpack and build give back the same bytes.
TEST(BootImageVersions, DtboAndVersion4)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("k"), patternBytes(5000, 1)));
    ASSERT_TRUE(writeFile(ws.file("r"), patternBytes(3000, 2)));
    ASSERT_TRUE(writeFile(ws.file("dtbo"), patternBytes(1000, 3)));
    ASSERT_TRUE(writeFile(ws.file("sig"), patternBytes(4096, 4)));
    ASSERT_TRUE(writeFile(ws.file("dtb"), patternBytes(600, 5)));
    ASSERT_TRUE(writeFile(ws.file("boot.cfg"), "androidboot.mode=normal\n"));
    ASSERT_TRUE(writeFile(ws.file("table"), patternBytes(2 * 108, 6)));
    // Entries name parts of the vendor ramdisk: sizes and offsets small enough.
    QByteArray table = patternBytes(2 * 108, 6);
    table.replace(0, 8, le32(1000) + le32(0));
    table.replace(108, 8, le32(2000) + le32(1000));
    ASSERT_TRUE(writeFile(ws.file("table"), table));

    std::string err;
    ASSERT_EQ(runBuild({"--header_version", "1", "--kernel", ws.file("k"), "--ramdisk", ws.file("r"),
                        "--recovery_dtbo", ws.file("dtbo"), "-o", ws.file("v1.img")},
                       &err),
              0)
        << err;
    const QByteArray v1 = readFile(ws.file("v1.img"));
    ASSERT_EQ(v1.size(), 2048 * 7); // header, 3 kernel, 2 ramdisk pages, the DTBO
    // 1 is the header version word. The DTBO size is at 1632 and its offset at 1636, 6 * 2048
    // after six pages. The header size at 1644 is 1648.
    EXPECT_EQ(le32At(v1, 40), 1u);
    EXPECT_EQ(le32At(v1, 1632), 1000u);
    EXPECT_EQ(le32At(v1, 1636), 6u * 2048);
    EXPECT_EQ(le32At(v1, 1644), 1648u);
    EXPECT_EQ(v1.mid(6 * 2048, 1000), patternBytes(1000, 3));

    // Every optional payload of versions 1 and 2 at once. Pages of 2048: the
    // header takes page 0, the kernel (5000 bytes) pages 1-3, the ramdisk
    // (3000) pages 4-5, the second stage (700) page 6, so the DTBO offset is
    // 7 * 2048 = 14336; the DTBO (1000) takes page 7 and the version 2 device
    // tree (600) page 8, at 16384. The reference unpacker takes the DTBO from
    // where the header's offset points, not from the sizes.
    ASSERT_TOOL(peerUnpack, "unpack_bootimg");
    ASSERT_TRUE(writeFile(ws.file("second"), patternBytes(700, 7)));
    for (const char *version : {"1", "2"}) {
        SCOPED_TRACE(version);
        const bool v2 = version[0] == '2';
        const QString image = ws.file(QStringLiteral("full-v%1.img").arg(QLatin1String(version)));
        QStringList args{"--header_version", version,          "--kernel", ws.file("k"),        "--ramdisk",
                         ws.file("r"),       "--second",       ws.file("second"), "--recovery_dtbo", ws.file("dtbo"),
                         "-o",               image};
        if (v2)
            args << "--dtb" << ws.file("dtb");
        ASSERT_EQ(runBuild(args, &err), 0) << err;
        const QByteArray full = readFile(image);
        // Version 1 has eight pages: header, 3 kernel, 2 ramdisk, the second stage and the DTBO.
        // Version 2 adds the device tree page.
        ASSERT_EQ(full.size(), 2048 * (v2 ? 9 : 8));
        EXPECT_EQ(le32At(full, 24), 700u);
        EXPECT_EQ(le32At(full, 1632), 1000u);
        EXPECT_EQ(le32At(full, 1636), 14336u);
        EXPECT_EQ(le32At(full, 1640), 0u);  // the offset's high word
        // The version 2 header is 12 bytes longer: 1660 against 1648, starting with the device
        // tree size at 1648.
        EXPECT_EQ(le32At(full, 1644), v2 ? 1660u : 1648u);
        EXPECT_EQ(full.mid(6 * 2048, 700), patternBytes(700, 7));
        EXPECT_EQ(full.mid(14336, 1000), patternBytes(1000, 3));
        if (v2) {
            EXPECT_EQ(le32At(full, 1648), 600u);
            EXPECT_EQ(full.mid(16384, 600), patternBytes(600, 5));
        }
        const QString peerOut = image + QStringLiteral("-peer");
        const ProcessResult read = runTool(peerUnpack, {"--boot_img", image, "--out", peerOut});
        ASSERT_TRUE(read.ok()) << read.errorOutput.constData();
        EXPECT_EQ(readFile(peerOut + "/recovery_dtbo"), patternBytes(1000, 3));
        EXPECT_EQ(readFile(peerOut + "/second"), patternBytes(700, 7));
        if (v2) {
            EXPECT_EQ(readFile(peerOut + "/dtb"), patternBytes(600, 5));
        }
    }

    ASSERT_EQ(runBuild({"--header_version", "4", "--kernel", ws.file("k"), "--ramdisk", ws.file("r"),
                        "--boot_signature", ws.file("sig"), "--cmdline", "quiet", "--os_version", "12.1.3",
                        "--os_patch_level", "2022-04", "-o", ws.file("v4.img"), "--vendor_boot",
                        ws.file("vendor.img"), "--vendor_ramdisk", ws.file("r"), "--dtb", ws.file("dtb"),
                        "--vendor_ramdisk_table", ws.file("table"), "--vendor_bootconfig", ws.file("boot.cfg")},
                       &err),
              0)
        << err;
    const QByteArray v4 = readFile(ws.file("v4.img"));
    // With 4096-byte pages: one header page, 2 pages for the 5000-byte kernel, 1 for the 3000-byte
    // ramdisk, and 1 for the 4096-byte signature.
    ASSERT_EQ(v4.size(), 4096 * 5); // header, 2 kernel pages, ramdisk, signature
    // The words from offset 8 are kernel size, ramdisk size, the OS word, header size 1584, four
    // zero words, and version 4. In the OS word, 12.1.3 takes seven bits per part and sits above
    // eleven bits of year 22 and month 4.
    const uint32_t v4words[] = {5000, 3000, ((12u << 14 | 1u << 7 | 3u) << 11) | (22u << 4 | 4u), 1584, 0, 0, 0, 0, 4};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(le32At(v4, 8 + 4 * i), v4words[i]) << "word " << i;
    // In version 4 the command line starts at 44, directly after the version word.
    EXPECT_EQ(v4.mid(44, 6), QByteArray("quiet\0", 6));
    EXPECT_EQ(le32At(v4, 1580), 4096u);
    EXPECT_EQ(v4.mid(4 * 4096), patternBytes(4096, 4));

    const QByteArray vendor = readFile(ws.file("vendor.img"));
    // The header takes two 2048-byte pages. After it come 2 pages for the 3000-byte ramdisk, one
    // page for the 600-byte dtb, one for the 216-byte table, and one for the bootconfig.
    ASSERT_EQ(vendor.size(), 2048 * 2 + 2048 * 2 + 2048 + 2048 + 2048); // header, ramdisk, dtb, table, bootconfig
    EXPECT_EQ(vendor.left(8), QByteArray("VNDRBOOT"));
    EXPECT_EQ(le32At(vendor, 8), 4u);
    EXPECT_EQ(le32At(vendor, 2096), 2128u);
    EXPECT_EQ(le32At(vendor, 2100), 600u);
    EXPECT_EQ(le32At(vendor, 2104), 0x11f00000u);
    // The words are table size 2 * 108 = 216, entry count 2, entry size 108, and bootconfig size
    // 24, the length of "androidboot.mode=normal\n".
    const uint32_t tableWords[] = {216, 2, 108, 24};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(le32At(vendor, 2112 + 4 * i), tableWords[i]) << "word " << i;
    // The table starts after two header pages, two ramdisk pages and the dtb page.
    EXPECT_EQ(vendor.mid(4096 + 4096 + 2048, 216), table);

    const struct
    {
        const char *image;
        bool vendor;
        const char *files;
    } trips[] = {{"v1.img", false, "uImage ramdisk.img recovery_dtbo"},
                 {"full-v2.img", false, "uImage ramdisk.img kernel.dtb recovery_dtbo dtb"},
                 {"v4.img", false, "uImage ramdisk.img boot_signature"},
                 {"vendor.img", true, "vendor_ramdisk dtb vendor_ramdisk_table bootconfig"}};
    // Each image is unpacked, its listed payload files must exist, and building from the field
    // files must give the same bytes. The vendor image is written through --vendor_boot.
    for (const auto &t : trips) {
        SCOPED_TRACE(t.image);
        const QString out = ws.file(QStringLiteral("out-") + t.image);
        QDir().mkpath(out);
        ASSERT_EQ(runUnpack(ws.file(t.image), out), 0);
        for (const QString &f : QString::fromLatin1(t.files).split(' '))
            EXPECT_TRUE(QFileInfo::exists(out + "/" + f)) << str(f);
        const QString again = ws.file(QStringLiteral("again-") + t.image);
        ASSERT_EQ(runBuild(rebuildOptions(out, t.image, t.vendor) << (t.vendor ? "--vendor_boot" : "-o") << again, &err),
                  0)
            << err;
        EXPECT_TRUE(readFile(again) == readFile(ws.file(t.image)));
    }
    EXPECT_EQ(readFile(ws.file("out-v4.img/v4.img-os_version")), QByteArray("12.1.3\n"));
    EXPECT_EQ(readFile(ws.file("out-v4.img/v4.img-os_patch_level")), QByteArray("2022-04\n"));
    EXPECT_EQ(readFile(ws.file("out-vendor.img/bootconfig")), QByteArray("androidboot.mode=normal\n"));

    // Without a table, version 4 makes one entry for the whole vendor ramdisk.
    ASSERT_EQ(runBuild({"--header_version", "4", "--vendor_boot", ws.file("plain.img"), "--vendor_ramdisk",
                        ws.file("r")}),
              0);
    const QByteArray plain = readFile(ws.file("plain.img"));
    // Without a given table the builder writes one 108-byte entry: size 3000, offset 0, then 1.
    EXPECT_EQ(le32At(plain, 2112), 108u);
    EXPECT_EQ(plain.mid(4096 + 4096, 12), le32(3000) + le32(0) + le32(1));

    // Damaged headers of the further versions are refused before anything is written.
    auto with = [](QByteArray bytes, qsizetype at, uint32_t v) { return bytes.replace(at, 4, le32(v)); };
    const struct
    {
        const char *name;
        QByteArray bytes;
        int rc;
    } bad[] = {
        {"v1 DTBO past the end", with(v1, 1632, 2049), IMG_E_TRUNCATED},
        {"v1 cut in the header, read as version 0", v1.left(1000), IMG_E_TRUNCATED},
        {"v1 page size 1000", with(v1, 36, 1000), IMG_E_FORMAT},
        {"v4 signature size 0xffffffff", with(v4, 1580, 0xffffffffu), IMG_E_TRUNCATED},
        {"v4 ramdisk past the end", with(v4, 12, 3 * 4096), IMG_E_TRUNCATED},
        {"vendor version 5", with(vendor, 8, 5), IMG_E_FORMAT},
        {"vendor page size 0", with(vendor, 12, 0), IMG_E_FORMAT},
        {"vendor header size 0", with(vendor, 2096, 0), IMG_E_FORMAT},
        {"vendor table entry size 100", with(vendor, 2120, 100), IMG_E_FORMAT},
        {"vendor table count 3", with(vendor, 2116, 3), IMG_E_FORMAT},
        {"vendor table entry beyond the ramdisk", with(vendor, 4096 + 4096 + 2048 + 4, 2001), IMG_E_FORMAT},
        {"vendor bootconfig past the end", with(vendor, 2124, 4096), IMG_E_TRUNCATED},
        {"vendor cut in the header", vendor.left(2100), IMG_E_FORMAT},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(ws.file("bad.img"), c.bytes));
        const QString out = ws.file(QStringLiteral("bad_") + QString::number(&c - bad));
        QDir().mkpath(out);
        std::string printed, message;
        EXPECT_EQ(runUnpack(ws.file("bad.img"), out, &printed, &message), c.rc);
        // A refused image leaves its output folder empty, even when only a later payload is bad.
        EXPECT_TRUE(folderEntries(out).isEmpty()) << str(folderEntries(out).join(' '));
        EXPECT_TRUE(printed.empty());
    }

    // Options that do not fit the version.
    const QStringList io{"--kernel", ws.file("k"), "--ramdisk", ws.file("r"), "-o", ws.file("x.img")};
    const struct
    {
        QStringList args;
        const char *message;
    } refused[] = {
        {io + QStringList{"--header_version", "5"}, "error: unsupported header version '5'\n"},
        {io + QStringList{"--recovery_dtbo", ws.file("dtbo")}, "error: a recovery DTBO needs header version 1 or 2\n"},
        {io + QStringList{"--header_version", "1", "--dtb", ws.file("dtb")}, "error: a device tree needs header version 2\n"},
        {io + QStringList{"--header_version", "3", "--second", ws.file("dtb")},
         "error: header versions 3 and 4 have no second stage or recovery DTBO\n"},
        {io + QStringList{"--header_version", "3", "--boot_signature", ws.file("sig")},
         "error: a boot signature needs header version 4\n"},
        {io + QStringList{"--os_version", "128.0.0"}, "error: invalid OS version '128.0.0'\n"},
        {io + QStringList{"--os_version", "0.128"}, "error: invalid OS version '0.128'\n"},
        {io + QStringList{"--os_version", "0.0.128"}, "error: invalid OS version '0.0.128'\n"},
        {io + QStringList{"--os_patch_level", "1999-01"}, "error: invalid OS patch level '1999-01'\n"},
        {io + QStringList{"--os_patch_level", "2128-01"}, "error: invalid OS patch level '2128-01'\n"},
        {io + QStringList{"--os_patch_level", "2000-13"}, "error: invalid OS patch level '2000-13'\n"},
        {{"--header_version", "4", "--vendor_boot", ws.file("x.img")}, "error: no vendor ramdisk image specified\n"},
        {{"--vendor_boot", ws.file("x.img"), "--vendor_ramdisk", ws.file("r")},
         "error: a vendor_boot image needs header version 3 or 4\n"},
        {{"--header_version", "4", "--vendor_boot", ws.file("x.img"), "--vendor_ramdisk", ws.file("r"),
          "--vendor_ramdisk_table", ws.file("k")},
         "error: vendor ramdisk table '"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.message);
        std::string message;
        // Every refusal returns 1, its message must start with the given text, and x.img must not
        // be created.
        EXPECT_EQ(runBuild(c.args, &message), 1);
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        EXPECT_FALSE(QFileInfo::exists(ws.file("x.img")));
    }
}

// The further options through imagewright-cli, their files taken from the
// working folder; an option the builder does not know is a usage error.
TEST(BootImageVersions, CommandLine)
{
    TempWorkspace ws(false);
    const QString cli = buildDir() + QStringLiteral("/imagewright-cli");
    ASSERT_TRUE(writeFile(ws.file("k"), patternBytes(5000, 1)));
    ASSERT_TRUE(writeFile(ws.file("r"), patternBytes(3000, 2)));
    ASSERT_TRUE(writeFile(ws.file("d"), patternBytes(700, 3)));
    const ProcessResult built = runTool(cli, {"--workdir", ws.path(), "bootimg", "build", "--header_version", "2",
                                              "--kernel", "k", "--ramdisk", "r", "--dtb", "d", "--os_version",
                                              "11.0.0", "-o", "boot.img"});
    ASSERT_TRUE(built.ok()) << built.errorOutput.constData();
    const ProcessResult unpacked = runTool(cli, {"--workdir", ws.path(), "bootimg", "unpack", "boot.img", "out"});
    ASSERT_TRUE(unpacked.ok()) << unpacked.errorOutput.constData();
    EXPECT_TRUE(unpacked.output.contains("BOARD_HEADER_VERSION 2\n"));
    EXPECT_EQ(readFile(ws.file("out/dtb")), patternBytes(700, 3));
    EXPECT_EQ(readFile(ws.file("out/boot.img-os_version")), QByteArray("11.0.0\n"));

    const ProcessResult unknown = runTool(cli, {"--workdir", ws.path(), "bootimg", "build", "--kernel", "k",
                                                "--ramdisk", "r", "--foo", "bar", "-o", "x.img"});
    // The command-line tool rejects an unknown option with usage exit code 2 and writes nothing.
    // The builder called directly skips it, as in BuilderOptions.
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.errorOutput.contains("unknown option --foo")) << unknown.errorOutput.constData();
    EXPECT_FALSE(QFileInfo::exists(ws.file("x.img")));
}
