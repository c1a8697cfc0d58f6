// Multi-DTB combiner: trees compiled by dtc from small sources, layouts
// computed by hand.

#include "android_fixtures.h"
#include "testsupport.h"

#include "imageformats/dtbcombine.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

// A part as it lies in the file: space-padded to 16, each group of four
// characters reversed.
QByteArray storedPart(const QByteArray &text)
{
    // Truncating at 16 keeps any longer part to 16 bytes. For "abc" the padded text is "abc" plus
    // 13 spaces, and its first group "abc " is stored as " cba". The other three groups are all
    // spaces, so reversing leaves them unchanged.
    const QByteArray padded = text.leftJustified(16, ' ', true);
    QByteArray out;
    for (int k = 0; k < 16; k += 4) {
        QByteArray group = padded.mid(k, 4);
        std::reverse(group.begin(), group.end());
        out += group;
    }
    return out;
}

// Gives the 48 bytes that fill one header entry's id field: three stored parts of 16 bytes each.
QByteArray storedId(const char *a, const char *b, const char *c)
{
    return storedPart(a) + storedPart(b) + storedPart(c);
}

// Writes tmp/NAME.dts with the given id line and compiles it to tmp/NAME.dtb
// of at least minSize bytes. Returns the blob.
QByteArray makeTree(const QString &name, const QByteArray &idValue, int minSize = 0)
{
    const QString dtc = findTool(QStringLiteral("dtc"));
    EXPECT_FALSE(dtc.isEmpty()) << "dtc is missing: run scripts/setup";
    // The tree gets a model string and the orvanix-dt-id property. The combiner finds that
    // property by the text 'orvanix-dt-id = "' and splits its value at underscores.
    const QByteArray source = "/dts-v1/;\n/ {\n\tmodel = \"" + name.toLatin1() + "\";\n\torvanix-dt-id = \"" + idValue
                              + "\";\n};\n";
    EXPECT_TRUE(writeFile("tmp/" + name + ".dts", source));
    QStringList args{"-I", "dts", "-O", "dtb", "-o", "tmp/" + name + ".dtb", "tmp/" + name + ".dts"};
    // dtc's -S pads the blob to at least minSize bytes, which lets tests pick exact sizes such as
    // 30000 or a whole 4096.
    if (minSize)
        args << "-S" << QString::number(minSize);
    const ProcessResult r = runTool(dtc, args);
    EXPECT_TRUE(r.ok()) << r.errorOutput.constData();
    return readFile("tmp/" + name + ".dtb");
}

int combine(std::string *printed = nullptr)
{
    // combine_dtbs reports its progress on stdout. The tests capture it and search it for exact
    // lines.
    testing::internal::CaptureStdout();
    const int rc = combine_dtbs();
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed)
        *printed = out;
    return rc;
}

std::vector<DtbIdentifier> scan(const QByteArray &text)
{
    QByteArray copy = text;
    // fmemopen needs a writable buffer, so the scan reads a local copy. That copy outlives the
    // stream, which is closed below.
    FILE *f = fmemopen(copy.data(), size_t(copy.size()), "r");
    EXPECT_NE(f, nullptr);
    auto ids = dtb_scan_ids(f);
    std::fclose(f);
    return ids;
}

QByteArray plainId(const DtbIdentifier &id)
{
    // Each part is a fixed 16-char array with no terminator, so it is read by length. The '|'
    // separators make the result comparable to the expected ids built in IdentifierGroups.
    return QByteArray(id.part[0], 16) + "|" + QByteArray(id.part[1], 16) + "|" + QByteArray(id.part[2], 16);
}

} // namespace

TEST(DtbScan, IdentifierGroups)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QList<QByteArray> ids;
    };
    // Expected parts are only padded here, not cut, so each must already be 16 characters or
    // fewer.
    const auto id = [](const char *a, const char *b, const char *c) {
        return QByteArray(a).leftJustified(16, ' ') + "|" + QByteArray(b).leftJustified(16, ' ') + "|"
               + QByteArray(c).leftJustified(16, ' ');
    };
    // The cases show that each run of three underscore-separated parts makes one id and a shorter
    // leftover is dropped. Only the first tagged line counts, and the tag is still found after
    // 1100 leading spaces.
    const Case cases[] = {
        {"three parts", "\torvanix-dt-id = \"abc_x100_2g\";\n", {id("abc", "x100", "2g")}},
        {"two groups", "orvanix-dt-id = \"abc_x200_2g_abc_x201_2g\";\n", {id("abc", "x200", "2g"), id("abc", "x201", "2g")}},
        {"two parts only", "orvanix-dt-id = \"abc_x200\";\n", {}},
        {"fourth part dropped", "orvanix-dt-id = \"a_b_c_d\";\n", {id("a", "b", "c")}},
        {"empty value", "orvanix-dt-id = \"\";\n", {}},
        {"no tag", "model = \"abc_x100_2g\";\n", {}},
        {"first tagged line only", "x\norvanix-dt-id = \"a_b_c\";\norvanix-dt-id = \"d_e_f\";\n", {id("a", "b", "c")}},
        {"part cut at 16", "orvanix-dt-id = \"0123456789abcdefXYZ_b_c\";\n", {id("0123456789abcdef", "b", "c")}},
        {"tag past the first 1023 bytes of a line",
         QByteArray(1100, ' ') + "orvanix-dt-id = \"a_b_c\";\n", {id("a", "b", "c")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QByteArray> got;
        for (const DtbIdentifier &i : scan(c.text))
            got << plainId(i);
        EXPECT_EQ(got, c.ids);
    }
}

// One tree of 30,000 bytes: the header page, then the tree padded to 30,720.
TEST(DtbCombine, SingleTreeLayout)
{
    TempWorkspace ws(false);
    const QByteArray tree = makeTree("board", "abc_x100_2g", 30000);
    ASSERT_EQ(tree.size(), 30000);
    std::string printed;
    ASSERT_EQ(combine(&printed), 0) << printed;
    const QByteArray img = readFile("tmp/dt.img");
    // 30000 rounds up to 15 pages of 2048, giving 30720. Adding the 2048-byte header page makes
    // 32768.
    ASSERT_EQ(img.size(), 32768);
    // The header starts with "ORV_", a 32-bit 2, and the entry count 1. The first 56-byte entry
    // follows: the 48-byte id, then the tree offset at 60 and the padded size at 64.
    QByteArray header = "ORV_" + QByteArray("\2\0\0\0\1\0\0\0", 8) + storedId("abc", "x100", "2g");
    EXPECT_EQ(img.left(60), header);
    EXPECT_EQ(header.mid(12, 4), QByteArray(" cba"));
    EXPECT_EQ(le32At(img, 60), 2048u);
    EXPECT_EQ(le32At(img, 64), 30720u);
    // One entry ends at 68, and the header page is filled with zeros up to 2048.
    EXPECT_EQ(img.mid(68, 2048 - 68), QByteArray(1980, '\0')); // terminator, then 1976 zeros
    EXPECT_EQ(img.mid(2048, 30000), tree);
    // 30720 - 30000 = 720 bytes of padding after the tree, from 32048 to the end of the image.
    EXPECT_EQ(img.mid(32048), QByteArray(720, '\0'));
    EXPECT_NE(printed.find("=> Found 1 unique DTB(s)\n"), std::string::npos);
    EXPECT_NE(printed.find("Total wrote 32768 bytes\ncompleted\n"), std::string::npos) << printed;
}

// A tree of a whole number of pages still gets a page of padding; two ids of
// one tree share it; trees are stored in the order of their first entries.
TEST(DtbCombine, SharedTreesAndOrder)
{
    TempWorkspace ws(false);
    const QByteArray a = makeTree("a", "zzz_x1_1g", 4096);
    const QByteArray b = makeTree("b", "abc_x201_2g_abc_x200_2g");
    ASSERT_EQ(a.size(), 4096);
    std::string printed;
    ASSERT_EQ(combine(&printed), 0) << printed;
    const QByteArray img = readFile("tmp/dt.img");
    // The padding always adds up to a full page. A size of 4096 therefore becomes 6144, not 4096,
    // as tree a shows below.
    const uint32_t bPadded = uint32_t(b.size() + 2048 - b.size() % 2048);
    ASSERT_EQ(le32At(img, 8), 3u);
    // Sorted: abc_x200_2g, abc_x201_2g (both tree b), zzz_x1_1g (tree a).
    EXPECT_EQ(img.mid(12, 48), storedId("abc", "x200", "2g"));
    EXPECT_EQ(img.mid(68, 48), storedId("abc", "x201", "2g"));
    EXPECT_EQ(img.mid(124, 48), storedId("zzz", "x1", "1g"));
    EXPECT_EQ(le32At(img, 60), 2048u);
    EXPECT_EQ(le32At(img, 116), 2048u);
    EXPECT_EQ(le32At(img, 64), bPadded);
    EXPECT_EQ(le32At(img, 120), bPadded);
    EXPECT_EQ(le32At(img, 172), 2048u + bPadded);
    EXPECT_EQ(le32At(img, 176), 6144u);
    // A zero word follows the last entry: 12 + 3 * 56 = 180.
    EXPECT_EQ(le32At(img, 180), 0u);
    EXPECT_EQ(img.size(), qsizetype(2048 + bPadded + 6144));
    EXPECT_EQ(img.mid(2048, b.size()), b);
    EXPECT_EQ(img.mid(2048 + bPadded, 4096), a);
    EXPECT_EQ(img.mid(2048 + bPadded + 4096), QByteArray(2048, '\0'));
}

// What is left out, and which of two equal ids wins.
TEST(DtbCombine, SkippedFiles)
{
    TempWorkspace ws(false);
    const QByteArray first = makeTree("m1", "abc_x100_2g");
    // Names are taken in alphabetical order, so m1's entry is kept and m2 is reported as a
    // duplicate.
    makeTree("m2", "abc_x100_2g");               // same id: the later name loses
    makeTree("two", "abc_x200");                  // two parts only
    makeTree("tarvo", "tar_vo_1g");               // never combined
    makeTree("upper", "up_per_1g");
    // With an upper-case extension the file is not picked up at all; the check at the end confirms
    // it is never printed.
    ASSERT_TRUE(QFile::rename("tmp/upper.dtb", "tmp/upper.DTB"));
    makeTree("nosrc", "no_src_1g");
    ASSERT_TRUE(QFile::remove("tmp/nosrc.dts"));
    // An empty .dtb is skipped at the size check, even though a .dts with a usable id lies beside
    // it.
    ASSERT_TRUE(writeFile("tmp/empty.dtb", ""));
    ASSERT_TRUE(writeFile("tmp/empty.dts", "orvanix-dt-id = \"em_pt_y\";\n"));
    ASSERT_TRUE(QDir().mkpath("tmp/folder.dtb"));
    ASSERT_TRUE(writeFile("tmp/.dtb", ""));

    // An older, longer image must not keep its tail.
    ASSERT_TRUE(writeFile("tmp/dt.img", QByteArray(100000, 'x')));
    std::string printed;
    ASSERT_EQ(combine(&printed), 0) << printed;
    const QByteArray img = readFile("tmp/dt.img");
    ASSERT_EQ(le32At(img, 8), 1u);
    EXPECT_EQ(img.mid(12, 48), storedId("abc", "x100", "2g"));
    EXPECT_EQ(img.mid(2048, first.size()), first);
    // The image size matches the single padded tree, so nothing of the 100000-byte file survives.
    EXPECT_EQ(img.size(), 2048 + first.size() + 2048 - first.size() % 2048);

    const char *expected[] = {
        "Found file: empty.dtb ... skip, failed to get DTB size\n",
        "Found file: m2.dtb ... ... duplicate info, skipped\n",
        "Found file: nosrc.dtb ... ... skip, fail to decompile dtb\nskip, failed to scan for 'orvanix-dt-id = \"' tag\n",
        "Found file: two.dtb ... skip, failed to scan for 'orvanix-dt-id = \"' tag\n",
        "=> Found 1 unique DTB(s)\n",
    };
    // The search start advances after each hit, so the lines must appear in this order. After a
    // miss it stays put, so later lines are still checked.
    size_t at = 0;
    for (const char *line : expected) {
        const size_t found = printed.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n--- in ---\n" << printed;
        at = found == std::string::npos ? at : found;
    }
    // None of these names may appear, including the directory named folder.dtb and the bare ".dtb"
    // file.
    for (const char *never : {"tarvo", "upper", "folder", "Found file: .dtb"})
        EXPECT_EQ(printed.find(never), std::string::npos) << never;
}

TEST(DtbCombine, NothingToCombine)
{
    TempWorkspace ws(false);
    std::string printed;
    // A missing tmp directory is only reported; the return code is still 0.
    EXPECT_EQ(combine(&printed), 0);
    EXPECT_NE(printed.find("Failed to open input directory './tmp/'\n"), std::string::npos);

    QDir().mkpath("tmp");
    makeTree("two", "abc_x200");
    EXPECT_EQ(combine(&printed), 0);
    EXPECT_NE(printed.find("=> Found 0 unique DTB(s)\n"), std::string::npos);
    // With no usable id, the count is 0 and no image is written.
    EXPECT_FALSE(QFileInfo::exists("tmp/dt.img"));
}

// Through imagewright-cli on a workspace: an old image is replaced; no usable
// tree is a failure.
TEST(DtbCombine, CommandLine)
{
    TempWorkspace ws(false);
    const QString cli = buildDir() + QStringLiteral("/imagewright-cli");
    const QByteArray tree = makeTree("board", "abc_x100_2g");
    ASSERT_TRUE(writeFile("tmp/dt.img", "old"));
    // --workdir points the tool at the workspace, so the same relative tmp/ paths are used.
    const ProcessResult r = runTool(cli, {"--workdir", ws.path(), "dtb-combine"});
    ASSERT_TRUE(r.ok()) << r.errorOutput.constData();
    EXPECT_TRUE(r.output.contains("completed\n"));
    EXPECT_EQ(readFile("tmp/dt.img").mid(2048, tree.size()), tree);

    ASSERT_TRUE(QFile::remove("tmp/board.dts"));
    const ProcessResult none = runTool(cli, {"--workdir", ws.path(), "dtb-combine"});
    // Through the command line, no usable tree means exit code 1, and the image from the first run
    // is gone too. An extra argument gives exit code 2.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists("tmp/dt.img"));
    EXPECT_EQ(runTool(cli, {"dtb-combine", "extra"}).exitCode, 2);
}
