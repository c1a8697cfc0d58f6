// Folder helpers: read-only, hidden and linked entries, copying with and
// without replace, missing sources.

#include "core/dirhelpers.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void makeReadOnly(const QString &path)
{
    // Owner read is the only permission given, so the owner can no longer write. The result of
    // setPermissions is not checked.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser);
}

} // namespace

// removeDirTree is expected to delete the whole tree, read-only file included. clearDirFiles is
// expected to skip a read-only file and delete a writable one beside it.
TEST(DirHelpers, RemoveDirTreeRemovesReadOnlyFilesClearDirFilesLeavesThem)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("t1/ro.txt"), "x"));
    ASSERT_TRUE(writeFile(ws.file("t2/ro.txt"), "x"));
    ASSERT_TRUE(writeFile(ws.file("t2/rw.txt"), "x"));
    makeReadOnly(ws.file("t1/ro.txt"));
    makeReadOnly(ws.file("t2/ro.txt"));

    removeDirTree(QStringLiteral("t1"));
    EXPECT_FALSE(QFileInfo::exists(ws.file("t1")));

    clearDirFiles(QStringLiteral("t2"));
    EXPECT_TRUE(QFileInfo::exists(ws.file("t2/ro.txt")));
    EXPECT_FALSE(QFileInfo::exists(ws.file("t2/rw.txt")));
}

// Both helpers leave a dot-file in place. Because the hidden file stays, removeDirTree cannot
// delete "t" either, so only the plain file is gone at the end.
TEST(DirHelpers, HiddenFilesAreLeftByBothAndKeepTheFolder)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("t/.hidden"), "x"));
    ASSERT_TRUE(writeFile(ws.file("t/plain"), "x"));
    clearDirFiles(QStringLiteral("t"));
    EXPECT_TRUE(QFileInfo::exists(ws.file("t/.hidden")));
    removeDirTree(QStringLiteral("t"));
    EXPECT_TRUE(QFileInfo::exists(ws.file("t/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(ws.file("t/plain")));
}

// clearDirFiles deletes files at every depth but keeps each folder, down to the innermost one.
TEST(DirHelpers, ClearDirFilesKeepsTheFolderTree)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("a/b/c.txt"), "x"));
    clearDirFiles(QStringLiteral("a"));
    EXPECT_TRUE(QFileInfo(ws.file("a/b")).isDir());
    EXPECT_FALSE(QFileInfo::exists(ws.file("a/b/c.txt")));
}

// A link to a folder outside the tree is removed as a link; what it points
// to is never touched, by any of the three removals.
TEST(DirHelpers, RemovalsNeverFollowALinkOutOfTheTree)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("outside/keep.txt"), "keep"));
    // Three identical trees are built, one for each removal helper. Each holds a link to the
    // outside folder and a link to the file in it.
    for (const char *tree : {"r1", "r2", "r3"}) {
        QDir().mkpath(ws.file(tree));
        ASSERT_TRUE(QFile::link(ws.file("outside"), ws.file(QString(tree) + "/link")));
        ASSERT_TRUE(QFile::link(ws.file("outside/keep.txt"), ws.file(QString(tree) + "/filelink")));
    }
    clearDirFiles(QStringLiteral("r1"));
    removeDirTree(QStringLiteral("r2"));
    EXPECT_TRUE(removeDirByShell(QStringLiteral("r3")));

    // The text of the outside file is unchanged, so none of the three helpers followed either
    // link.
    EXPECT_EQ(readFile(ws.file("outside/keep.txt")), QByteArray("keep"));
    // isSymLink is false once the entry is gone, so this checks that clearDirFiles deleted the
    // link itself.
    EXPECT_FALSE(QFileInfo(ws.file("r1/link")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(ws.file("r2")));
    EXPECT_FALSE(QFileInfo::exists(ws.file("r3")));
}

TEST(DirHelpers, RemoveDirByShellRemovesReadOnlyAndHiddenEntries)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("t/.hidden"), "x"));
    ASSERT_TRUE(writeFile(ws.file("t/ro/deep/file"), "x"));
    makeReadOnly(ws.file("t/ro/deep/file"));
    // The owner has no write bit on this folder, so entries inside it cannot be unlinked as they
    // are. The shell removal must still succeed.
    QFile::setPermissions(ws.file("t/ro"), QFile::ReadOwner | QFile::ExeOwner); // a folder nobody may write
    EXPECT_TRUE(removeDirByShell(QStringLiteral("t")));
    EXPECT_FALSE(QFileInfo::exists(ws.file("t")));
    // A folder that does not exist counts as removed.
    EXPECT_TRUE(removeDirByShell(QStringLiteral("does-not-exist")));
}

TEST(DirHelpers, CopyDirTreeWithAndWithoutReplace)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("src/a.txt"), "new"));
    ASSERT_TRUE(writeFile(ws.file("src/sub/b.txt"), "b"));
    ASSERT_TRUE(writeFile(ws.file("src/.hidden"), "h"));
    ASSERT_TRUE(writeFile(ws.file("dst/a.txt"), "old"));

    // Without replace, an existing destination file makes the copy return false, and that file
    // keeps its old text.
    EXPECT_FALSE(copyDirTree(QStringLiteral("src"), QStringLiteral("dst"), false));
    EXPECT_EQ(readFile(ws.file("dst/a.txt")), QByteArray("old"));

    // With replace, the same copy succeeds. It overwrites a.txt and brings over the nested folder
    // and the dot-file.
    EXPECT_TRUE(copyDirTree(QStringLiteral("src"), QStringLiteral("dst"), true));
    EXPECT_EQ(readFile(ws.file("dst/a.txt")), QByteArray("new"));
    EXPECT_EQ(readFile(ws.file("dst/sub/b.txt")), QByteArray("b"));
    EXPECT_EQ(readFile(ws.file("dst/.hidden")), QByteArray("h")) << "hidden files are copied too";
}

TEST(DirHelpers, CopyDirTreeFromAMissingSource)
{
    TempWorkspace ws(false);
    // A missing source is not an error. The destination is created empty and the call returns
    // true.
    EXPECT_TRUE(copyDirTree(QStringLiteral("missing"), QStringLiteral("fresh"), false));
    EXPECT_TRUE(QFileInfo(ws.file("fresh")).isDir());
    EXPECT_TRUE(QDir(ws.file("fresh")).isEmpty());
    // An existing destination cannot be created again: false.
    EXPECT_FALSE(copyDirTree(QStringLiteral("missing"), QStringLiteral("fresh"), false));
}

TEST(DirHelpers, CopyDirTreeCopiesLinksAsLinks)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("elsewhere/target"), "t"));
    QDir().mkpath(ws.file("src"));
    // The link text is relative, so it resolves against wherever the link sits.
    ASSERT_TRUE(QFile::link(QStringLiteral("../elsewhere/target"), ws.file("src/rel")));
    EXPECT_TRUE(copyDirTree(QStringLiteral("src"), QStringLiteral("dst"), false));
    EXPECT_TRUE(QFileInfo(ws.file("dst/rel")).isSymLink());
    // Resolved from dst, the copied link reaches ws/elsewhere/target, the same file as the source
    // link. So the copy is a link to that file, not a copy of it. Both paths go through encodeName
    // so they are compared as bytes.
    EXPECT_EQ(QFile::encodeName(QFileInfo(ws.file("dst/rel")).symLinkTarget()),
              QFile::encodeName(QDir::cleanPath(ws.file("dst/../elsewhere/target"))));
}

TEST(DirHelpers, DirHasEntryAndFirstNonBlankIndex)
{
    TempWorkspace ws(false);
    ASSERT_TRUE(writeFile(ws.file("d/Boot.img"), "x"));
    EXPECT_TRUE(dirHasEntry(QDir(ws.file("d")), QStringLiteral("Boot.img")));
    // The name match is case-sensitive: "boot.img" does not find "Boot.img".
    EXPECT_FALSE(dirHasEntry(QDir(ws.file("d")), QStringLiteral("boot.img")));
    // The "." entry does not count.
    EXPECT_FALSE(dirHasEntry(QDir(ws.file("d")), QStringLiteral(".")));

    // Each case is a text and its expected index. Spaces, tabs and newlines are skipped:
    // "\t\nvalue" gives 2. A text that is empty or all blank gives 0. " \r" gives 1, so a carriage
    // return counts as non-blank.
    const struct { const char *text; int index; } cases[] = {
        {"  x", 2}, {"   ", 0}, {"", 0}, {"\t\nvalue", 2}, {"x", 0}, {" \r", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(firstNonBlankIndex(QString::fromLatin1(c.text)), c.index) << c.text;
}
