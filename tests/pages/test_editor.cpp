// The text editor and its search dialog: what Save writes (and keeps when it
// cannot write), Undo and Redo, the searches, Ctrl+F, and the run on a file.

#include "guitesting.h"
#include "testsupport.h"

#include "pages/dts.h"
#include "pages/finddialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Finds a push button of the editor by object name through the shared child helper.
QPushButton *button(QWidget &dialog, const char *name)
{
    return child<QPushButton>(dialog, QLatin1String(name));
}

// An editor on path as a caller prepares it, shown (not run modally).
std::unique_ptr<DTS> openEditor(const QString &path, const QString &text)
{
    // The editor is shown non-modally, so the test can click its buttons and read its state
    // between steps. The search tests pass an empty path because they never save.
    auto dialog = std::make_unique<DTS>();
    dialog->setWindowTitle(QStringLiteral("Edit"));
    dialog->setText(text);
    dialog->setFile(path);
    dialog->show();
    return dialog;
}

void typeAtEnd(DTS &dialog, const QString &text)
{
    // Moving the cursor to the end first makes the insert append. The expected file contents are
    // therefore the old text followed by the typed text.
    dialog.editor()->moveCursor(QTextCursor::End);
    dialog.editor()->insertPlainText(text);
}

unsigned modeOf(const QString &path)
{
    // Returns the permission and special bits of the file (mask 07777), or 0 when stat fails. For
    // example, a file chmod-ed to 0750 reads back as 0750 whatever its file type bits are.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode) & 07777 : 0;
}

} // namespace

TEST(Editor, ShownFileIsNoChangeAndSavesKeepTheLatestText)
{
    TempWorkspace ws(false);
    const QString path = ws.file(QStringLiteral("init.rc"));
    ASSERT_TRUE(writeFile(path, "on init\n"));
    ::chmod(QFile::encodeName(path).constData(), 0750);

    auto dialog = openEditor(path, QStringLiteral("on init\n"));
    auto *save = button(*dialog, "DTSSaveBtn");
    // Text given through setText counts as unchanged. Save therefore starts disabled and isSaved()
    // false until the user types.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(dialog->isSaved());

    typeAtEnd(*dialog, QStringLiteral("    start first\n"));
    EXPECT_TRUE(save->isEnabled());
    // A successful save disables Save again until the next edit, and the file then holds exactly
    // the shown text.
    save->click();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(dialog->isSaved());
    EXPECT_EQ(readFile(path), QByteArray("on init\n    start first\n"));

    // A second save in the same opening writes the whole text again.
    typeAtEnd(*dialog, QStringLiteral("    start 二\n"));
    // The second save writes the full text again, not only the newly typed line.
    save->click();
    EXPECT_EQ(readFile(path), QByteArray("on init\n    start first\n    start 二\n"));
    // The script keeps its permissions; no temporary file stays behind.
    EXPECT_EQ(modeOf(path), 0750u);
    // Hidden files are listed too, so a leftover temporary file fails this check even when its
    // name starts with a dot.
    EXPECT_EQ(QDir(ws.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("init.rc")});

    // Undo and Redo step through the typing.
    button(*dialog, "DTSUndoBtn")->click();
    // One Undo takes away the whole second line, because it was inserted by a single
    // insertPlainText call. Redo puts it back.
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("on init\n    start first\n"));
    button(*dialog, "DTSRedoBtn")->click();
    EXPECT_EQ(dialog->editor()->toPlainText(), QStringLiteral("on init\n    start first\n    start 二\n"));
}

TEST(Editor, FailedSaveKeepsTheOldFileAndSaysSo)
{
    TempWorkspace ws(false);
    const QString path = ws.file(QStringLiteral("build.prop"));
    ASSERT_TRUE(writeFile(path, "ro.a=1\n"));
    auto dialog = openEditor(path, QStringLiteral("ro.a=1\n"));
    // The 4096 added characters make the text far longer than the 64-byte size limit set below, so
    // the write cannot complete.
    typeAtEnd(*dialog, QString(4096, QLatin1Char('x')));

    // Files of this process may not grow past 64 bytes: the write fails half
    // way, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // The current limit is saved so it can be restored straight after the click, before the checks
    // below run.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The answerer records each modal box shown during the click; here the only one expected is
    // the error box of the failed save.
    ModalAnswerer answerer;
    button(*dialog, "DTSSaveBtn")->click();
    ::setrlimit(RLIMIT_FSIZE, &previous);

    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, QStringLiteral("Error"));
    EXPECT_TRUE(answerer.shown[0].text.startsWith(QStringLiteral("Failed to save ") + path))
        << answerer.shown[0].text.toStdString();
    // The file keeps its old contents and isSaved() stays false.
    EXPECT_EQ(readFile(path), QByteArray("ro.a=1\n"));
    EXPECT_FALSE(dialog->isSaved());
    EXPECT_TRUE(button(*dialog, "DTSSaveBtn")->isEnabled()); // the user can try again
    // No partial or temporary file is left next to the original.
    EXPECT_EQ(QDir(ws.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("build.prop")});
}

TEST(Editor, FindsForwardsBackwardsAndByCase)
{
    auto dialog = openEditor(QString(), QStringLiteral("status line\nStatus line\nend\n"));
    FindDialog *find = dialog->findDialog();
    ASSERT_NE(find, nullptr);
    auto *what = child<QLineEdit>(*find, QStringLiteral("lineEditFindWhat"));
    auto *matchCase = child<QCheckBox>(*find, QStringLiteral("checkCaseSensitive"));
    // Starting with the cursor at position 0 makes the first forward search find the first line.
    QTextCursor start = dialog->editor()->textCursor();
    start.setPosition(0);
    dialog->editor()->setTextCursor(start);

    struct Case
    {
        const char *text;
        bool caseSensitive;
        const char *button;
        int selectionStart; // -1: not found, the cursor stays
    };
    // Cases run in order on one editor, each starting from where the previous one left the cursor.
    // "status line\n" is 12 characters long, so the capital "Status" starts at 12. Searching back
    // from that match finds 0, and a case-sensitive search forward from 6 skips the lowercase word
    // and finds 12 again.
    const Case cases[] = {
        {"Status", false, "pushFindNext", 0},  // any case: the first line
        {"Status", false, "pushFindNext", 12}, // then the second
        {"Status", false, "pushFindPrev", 0},  // and back
        {"Status", true, "pushFindNext", 12},  // only the capital one
        {"Status", true, "pushFindNext", -1},  // none after it
        {"missing", false, "pushFindPrev", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.button);
        what->clear();
        QTest::keyClicks(what, QLatin1String(c.text)); // the user's typing sets the text to find
        matchCase->setChecked(c.caseSensitive);
        // The position is taken before the click, so a failed search can be checked to leave the
        // cursor where it was.
        const int cursorBefore = dialog->editor()->textCursor().position();
        ModalAnswerer answerer;
        child<QPushButton>(*find, QLatin1String(c.button))->click();
        const QTextCursor cursor = dialog->editor()->textCursor();
        if (c.selectionStart < 0) {
            ASSERT_EQ(answerer.shown.size(), 1);
            EXPECT_EQ(answerer.shown[0].title, QStringLiteral("Information"));
            EXPECT_EQ(answerer.shown[0].text, QStringLiteral("Cannot find \"%1\"").arg(QLatin1String(c.text)));
            EXPECT_EQ(cursor.position(), cursorBefore);
        } else {
            EXPECT_TRUE(answerer.shown.isEmpty());
            EXPECT_EQ(cursor.selectionStart(), c.selectionStart);
            // The text is lowercased because a case-insensitive match selects whichever case the
            // document has.
            EXPECT_EQ(cursor.selectedText().toLower(), QStringLiteral("status"));
        }
    }
    // The flags are those of the last search, a case-insensitive backward one, so only
    // FindBackward is set.
    EXPECT_EQ(find->flags(), QTextDocument::FindBackward);
}

TEST(Editor, CtrlFOpensTheSearchLikeTheFindButton)
{
    auto dialog = openEditor(QString(), QStringLiteral("text\n"));
    // The test waits until the editor's window is active before sending the key, so the shortcut
    // can be delivered.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    FindDialog *find = dialog->findDialog();
    EXPECT_FALSE(find->isVisible());
    dialog->editor()->setFocus();
    QTest::keyClick(dialog->editor(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(find->isVisible());
    // The search dialog is modeless, so the editor stays usable while it is open.
    EXPECT_FALSE(find->isModal());
    // Escape closes it; the Find button brings it back.
    find->reject();
    EXPECT_FALSE(find->isVisible());
    button(*dialog, "DTSFindBtn")->click();
    EXPECT_TRUE(find->isVisible());
}

// The run callers use: a missing file is not made; a file that is not UTF-8
// comes back byte for byte apart from what was typed.
TEST(Editor, EditTextFileOpensOnlyExistingFilesAndKeepsOtherBytes)
{
    TempWorkspace ws(false);
    const QString missing = ws.file(QStringLiteral("init.orvanix.rc"));
    // A path that does not exist gives NotOpened, and no file is created at it.
    EXPECT_EQ(editTextFile(nullptr, missing, QStringLiteral("Edit")), EditOutcome::NotOpened);
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString path = ws.file(QStringLiteral("build.prop"));
    // The lone byte 0xE9 is not valid UTF-8, yet the editor is expected to show it as é.
    const QByteArray latin = "ro.product.model=Caf\xe9\nro.x=1\n";
    ASSERT_TRUE(writeFile(path, latin));
    {
        QString shown;
        // The handler records the title and the text shown, then closes without editing. The
        // outcome is Closed, and the file bytes stay unchanged.
        ModalAnswerer closeUnchanged({[&](QWidget *w) {
            shown = w->windowTitle() + QLatin1Char('|') + w->findChild<QPlainTextEdit *>()->toPlainText();
            static_cast<QDialog *>(w)->reject();
        }});
        EXPECT_EQ(editTextFile(nullptr, path, QStringLiteral("Edit build.prop")), EditOutcome::Closed);
        EXPECT_EQ(shown, QStringLiteral("Edit build.prop|ro.product.model=Caf\u00e9\nro.x=1\n"));
        EXPECT_EQ(readFile(path), latin);
    }
    // The handler appends a line, saves, then closes. The outcome is Saved, and the original
    // bytes, 0xE9 included, come back with the new line after them.
    ModalAnswerer typeAndSave({[](QWidget *w) {
        auto *editor = w->findChild<QPlainTextEdit *>();
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("ro.y=2\n"));
        w->findChild<QPushButton *>(QStringLiteral("DTSSaveBtn"))->click();
        static_cast<QDialog *>(w)->reject();
    }});
    EXPECT_EQ(editTextFile(nullptr, path, QStringLiteral("Edit build.prop")), EditOutcome::Saved);
    EXPECT_EQ(readFile(path), latin + "ro.y=2\n");
}

TEST(Editor, TextALatin1FileCannotHoldIsSavedAsUtf8OnlyWhenAgreed)
{
    TempWorkspace ws(false);
    const QString path = ws.file(QStringLiteral("build.prop"));
    const QByteArray latin = "ro.product.model=Caf\xe9\n";
    ASSERT_TRUE(writeFile(path, latin));
    // Appends two CJK characters that Latin-1 cannot hold, then queues the Save click to run
    // inside the editor's own event loop. The save's question box then becomes the next modal the
    // answerer handles.
    const auto typeCjkAndSave = [](QWidget *w) {
        auto *editor = w->findChild<QPlainTextEdit *>();
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText(QStringLiteral("ro.product.brand=\u76d2\u5b50\n"));
        // Saved from the dialog's own loop, so the question it asks is answered.
        QTimer::singleShot(0, w, [w] {
            w->findChild<QPushButton *>(QStringLiteral("DTSSaveBtn"))->click();
            static_cast<QDialog *>(w)->reject();
        });
    };
    // Builds a handler that records the question text and clicks the chosen button of the message
    // box.
    const auto answer = [](QMessageBox::StandardButton which, QString *text) {
        return [which, text](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            *text = box->text();
            box->button(which)->click();
        };
    };
    QString asked;
    {
        // Declined: nothing written, no question marks.
        ModalAnswerer answerer({typeCjkAndSave, answer(QMessageBox::No, &asked)});
        // Answering No writes nothing and the editor closes with outcome Closed. The question must
        // mention UTF-8.
        EXPECT_EQ(editTextFile(nullptr, path, QStringLiteral("Edit")), EditOutcome::Closed);
        EXPECT_TRUE(asked.contains(QLatin1String("UTF-8"))) << asked.toStdString();
        EXPECT_EQ(readFile(path), latin);
    }
    {
        ModalAnswerer answerer({typeCjkAndSave, answer(QMessageBox::Yes, &asked)});
        EXPECT_EQ(editTextFile(nullptr, path, QStringLiteral("Edit")), EditOutcome::Saved);
        // Answering Yes rewrites the whole file in UTF-8: the old é becomes the two bytes C3 A9,
        // and each CJK character takes three bytes.
        EXPECT_EQ(readFile(path), "ro.product.model=Caf\xc3\xa9\nro.product.brand=\xe7\x9b\x92\xe5\xad\x90\n");
    }
}
