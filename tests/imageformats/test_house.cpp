// The output writer and the name rule every format shares.

#include "imageformats/atomicoutput.h"
#include "imageformats/byteorder.h"
#include "imageformats/safename.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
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
        EXPECT_EQ(entriesOf(dir.path()).size(), 2);
        // Goes without a commit: an interrupted writer.
    }
    EXPECT_EQ(readAll(dir.path() + QStringLiteral("/out.bin")), QByteArray("old"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("out.bin")});

    AtomicOutput out;
    ASSERT_TRUE(out.open(target, error));
    ASSERT_TRUE(out.write("new "));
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
    EXPECT_FALSE(out.open((dir.path() + QStringLiteral("/target")).toStdString(), error));
    EXPECT_FALSE(error.empty());

    // A folder that refuses new files.
    const QString locked = dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    ASSERT_TRUE(writeFileAtomically((locked + QStringLiteral("/keep")).toStdString(), "kept", error));
    ::chmod(locked.toLocal8Bit().constData(), 0500);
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
    ASSERT_TRUE(writeFileAtomically(key, "secret", error, 0600)) << error;
    struct stat st;
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ByteOrder, RoundTripsAndKnownBytes)
{
    unsigned char b[8];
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
        bool entryPosix, entryWindows, pathPosix;
    };
    using namespace std::string_view_literals;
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
        {"名字.txt", true, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isSafeEntryName(c.name), c.entryPosix) << c.name;
        EXPECT_EQ(isSafeEntryName(c.name, NameOrigin::WindowsBorn), c.entryWindows) << c.name;
        EXPECT_EQ(isSafeRelativePath(c.name), c.pathPosix) << c.name;
    }
    EXPECT_FALSE(isSafeRelativePath("a\\..\\b", NameOrigin::WindowsBorn));
}
