// The Advance page: the folder buttons ask the desktop to open their folders
// (observed through the file-opener seam), the editor buttons edit their
// files or say they are missing, and the spare buttons stay out of reach.

#include "pagetesting.h"

#include "filemanager.h"

#include <QGroupBox>
#include <QPlainTextEdit>

namespace {

// Each test swaps the file opener for a lambda, so a folder button's request lands in opened
// instead of reaching the desktop. TearDown puts back whatever opener was installed before.
class AdvancePage : public PageWindowTest
{
protected:
    void SetUp() override
    {
        // setFileOpener hands back the opener it replaces, and previous keeps it for TearDown.
        previous = setFileOpener([this](const QString &path) { opened << path; });
    }
    void TearDown() override { setFileOpener(previous); }
    // Finds the button by its object name and clicks it. A click on a disabled button does
    // nothing, which the first test relies on.
    void click(const char *name) { child<QPushButton>(*window, QLatin1String(name))->click(); }

    // Paths in the order the opener received them. The tests compare whole lists, so both order
    // and count matter.
    QStringList opened;
    FileOpener previous;
};

} // namespace

TEST_F(AdvancePage, FolderButtonsOpenTheirFoldersOnceTheSystemIsUnpacked)
{
    // Before an unpack the group is disabled: nothing opens.
    window->show();
    click("OpenWorkDirButton");
    click("KeyBoardmap_Btn");
    // An empty list shows that none of the folder slots ran before the unpack.
    EXPECT_TRUE(opened.isEmpty());

    // Showing the System level enables the group, so the same clicks now reach their slots.
    showPage(ShowLevel::System, 0, QStringLiteral("tab_AdvanceSet"));
    click("OpenWorkDirButton");
    click("KeyBoardmap_Btn");
    click("SystemButton");
    // The expected paths are absolute, built from the current directory that tmp/ is relative to.
    const QString cwd = QDir::currentPath();
    // One path per click, in click order: the work directory is the current directory itself, the
    // keyboard map sits under system/usr/keylayout, and the system button opens the system folder.
    EXPECT_EQ(opened, (QStringList{cwd, cwd + QStringLiteral("/tmp/level2/system/usr/keylayout"),
                                   cwd + QStringLiteral("/tmp/level2/system")}));

    // The partitions' OpenDir buttons, once their trees are shown.
    opened.clear();
    // The partition folders must exist before the loads below, which report success (0) and show a
    // tree over each folder.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level2/media")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level2/data")));
    showPage(ShowLevel::DataMedia, 0, QStringLiteral("tab_DataMedia"));
    window->handleLoadMedia(0);
    window->handleLoadData(0);
    click("MediaAdvBtn");
    click("DataAdvBtn");
    EXPECT_EQ(opened,
              (QStringList{cwd + QStringLiteral("/tmp/level2/media"), cwd + QStringLiteral("/tmp/level2/data")}));

    // The spare buttons: one hidden, the other never enabled by any step.
    for (int level = 1; level <= 10; ++level)
        window->handleShowWidgets(level, level == 9 ? 0 : 1);
    // Even after every level from 1 to 10 is shown, with level 9 passed 0 and the rest 1, one
    // spare button stays hidden and the other stays disabled.
    EXPECT_TRUE(child<QWidget>(*window, QStringLiteral("Cus_ConfigButton"))->isHidden());
    EXPECT_FALSE(child<QWidget>(*window, QStringLiteral("WifiConfig_Btn"))->isEnabled());
}

TEST_F(AdvancePage, EditorButtonsEditTheirFilesOrSayTheyAreMissing)
{
    showPage(ShowLevel::System, 0, QStringLiteral("tab_AdvanceSet"));
    // The kernel level is shown too, since three of the four cases edit files under kernel/initrd.
    window->handleShowWidgets(int(ShowLevel::Kernel), 0);
    struct Case
    {
        const char *button;
        const char *file;
        const char *title;
        const char *missing;
    };
    // Each case gives a button, the file it edits relative to the current directory, the editor's
    // window title, and the text that follows "Error: " when the file is absent.
    const Case cases[] = {
        {"BuildpropButton", "tmp/level2/system/build.prop", "Edit build.prop", "build.prop is not exist!"},
        {"InitRc_Btn", "tmp/level2/kernel/initrd/init.rc", "Edit init.rc", "the rc file is not exist!"},
        {"InitOrvanixRc_Btn", "tmp/level2/kernel/initrd/init.orvanix.rc", "Edit init.orvanix.rc",
         "the rc file is not exist!"},
        {"InitOrvanixBoardRc_Btn", "tmp/level2/kernel/initrd/init.orvanix.board.rc", "Edit init.orvanix.board.rc",
         "the rc file is not exist!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const QString file = QLatin1String(c.file);
        {
            // First pass, with no file: the error box is the only dialog. The file still not
            // existing afterwards shows the button does not create it.
            ModalAnswerer answerer;
            click(c.button);
            EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Error: ") + QLatin1String(c.missing)});
            EXPECT_FALSE(QFileInfo::exists(file));
        }
        ASSERT_TRUE(writeFile(file, "line one\n"));
        QString shown;
        // This handler plays the user. It records the title and text, appends a line, saves with
        // DTSSaveBtn, then rejects. The file can therefore only change through the save button,
        // not through accepting the dialog.
        ModalAnswerer answerer({[&shown](QWidget *w) {
            auto *editor = w->findChild<QPlainTextEdit *>(QStringLiteral("DTSplainTextEdit"));
            shown = w->windowTitle() + QLatin1Char('|') + editor->toPlainText();
            editor->moveCursor(QTextCursor::End);
            editor->insertPlainText(QStringLiteral("line two\n"));
            w->findChild<QPushButton *>(QStringLiteral("DTSSaveBtn"))->click();
            static_cast<QDialog *>(w)->reject();
        }});
        click(c.button);
        // For example, for BuildpropButton this is "Edit build.prop|line one\n".
        EXPECT_EQ(shown, QLatin1String(c.title) + QStringLiteral("|line one\n"));
        EXPECT_EQ(readFile(file), QByteArray("line one\nline two\n"));
    }
}

// A boot image of header version 3 or 4 leaves the board's scripts to
// vendor_boot: the editor opens the vendor ramdisk's init.rc.
TEST_F(AdvancePage, InitScriptOfTheVendorRamdisk)
{
    showPage(ShowLevel::System, 0, QStringLiteral("tab_AdvanceSet"));
    window->handleShowWidgets(int(ShowLevel::Kernel), 0);
    // Only ramdisk_platform gets an init.rc. The editor must pick it over the kernel's initrd.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/vendor_boot/ramdisks.txt"),
                          "ramdisk_platform platform 1\nramdisk_dlkm dlkm 3\n"));
    const QString file = QStringLiteral("tmp/level2/vendor_boot/ramdisk_platform/initrd/init.rc");
    ASSERT_TRUE(writeFile(file, "on boot\n"));
    QString shown;
    ModalAnswerer answerer({[&shown](QWidget *w) {
        auto *editor = w->findChild<QPlainTextEdit *>(QStringLiteral("DTSplainTextEdit"));
        shown = w->windowTitle() + QLatin1Char('|') + editor->toPlainText();
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("    start board\n"));
        w->findChild<QPushButton *>(QStringLiteral("DTSSaveBtn"))->click();
        static_cast<QDialog *>(w)->reject();
    }});
    click("InitRc_Btn");
    EXPECT_EQ(shown, QStringLiteral("Edit init.rc|on boot\n"));
    EXPECT_EQ(readFile(file), QByteArray("on boot\n    start board\n"));
    // The kernel's init.rc is neither edited nor created when the vendor ramdisk's one is used.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp/level2/kernel/initrd/init.rc")));
}
