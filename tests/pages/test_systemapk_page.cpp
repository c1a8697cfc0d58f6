// The System APK page on the sample system trees (Android 4.4 and 5.1): the
// list and its icons, adding and replacing through the dialog and by drops,
// deleting with the button, the menu and the Delete key.

#include "pagetesting.h"

#include "../android/androidtestsupport.h"

#include <QFileInfo>
#include <QTest>

namespace {

// The trailing slash lets names and subpaths be appended directly.
const QString kApp = QStringLiteral("tmp/level2/system/app/");

// Each test loads a sample system itself through load. The helpers read the table and its model
// anew on every call, so they always see the list as it stands after a reload.
class SystemApkPage : public PageWindowTest
{
protected:
    // load returns false when the sample or the PinyinIME copy fails, and in that case the page is
    // never shown. On success the System level is shown with the System APK tab in front, and the
    // list is loaded.
    bool load(SampleLayout layout)
    {
        SampleSystemOptions options;
        options.layout = layout;
        if (!makeSampleSystem(options))
            return false;
        // A third app, as the sample package has.
        const QString latin = layout == SampleLayout::Android51 ? QStringLiteral("LatinIME/LatinIME.apk")
                                                                : QStringLiteral("LatinIME.apk");
        const QString pinyin = layout == SampleLayout::Android51 ? QStringLiteral("PinyinIME/PinyinIME.apk")
                                                                 : QStringLiteral("PinyinIME.apk");
        // For 5.1 this creates PinyinIME/. For 4.4 the path is app/ itself, which already exists.
        // QFile::copy fails when the target exists, so the tree must not hold a PinyinIME already.
        QDir().mkpath(QFileInfo(kApp + pinyin).path());
        if (!QFile::copy(kApp + latin, kApp + pinyin))
            return false;
        showPage(ShowLevel::System, 0, QStringLiteral("tab_SystemAPK"));
        window->handleLoadApks();
        return true;
    }
    QTableView *table() { return child<QTableView>(*window, QStringLiteral("tableViewSystemAPK")); }
    // This is null if the table's model is not a QStandardItemModel. The helpers below dereference
    // it without a check.
    QStandardItemModel *model() { return qobject_cast<QStandardItemModel *>(table()->model()); }
    // Column 0 is read row by row in model order, so comparing with a sorted list also checks the
    // order in which the rows are shown.
    QStringList names()
    {
        QStringList list;
        for (int row = 0; row < model()->rowCount(); ++row)
            list << model()->item(row, 0)->text();
        return list;
    }
    // The result is -1 when the name is not listed.
    int rowOf(const QString &name) { return int(names().indexOf(name)); }
    // The selection is replaced by the whole rows of the given names, and the first name becomes
    // current without changing the selection. rowNames must not be empty, because first() is
    // taken.
    void selectRows(const QStringList &rowNames)
    {
        table()->clearSelection();
        for (const QString &name : rowNames)
            table()->selectionModel()->select(model()->index(rowOf(name), 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table()->selectionModel()->setCurrentIndex(model()->index(rowOf(rowNames.first()), 0),
                                                   QItemSelectionModel::NoUpdate);
    }
    // An apk of the user's, outside the work tree.
    QString userApk(const QString &name)
    {
        // This writes 3000 bytes from patternBytes under desk/ in the workspace. A failed write is
        // recorded as a failure, but the path is still returned.
        const QString path = ws.file(QStringLiteral("desk/") + name);
        EXPECT_TRUE(writeFile(path, patternBytes(3000, 7)));
        return path;
    }
};

} // namespace

TEST_F(SystemApkPage, ListsTheAppFolderSortedWithSizesAndIcons)
{
    ASSERT_TRUE(load(SampleLayout::Android44));
    // An icon folder without a png gives no icon; one with a png gives it.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level2/appIcon/Browser")));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/appIcon/Browser/readme.txt"), "x"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level2/appIcon/LatinIME")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("res/Redpot1.png"), QStringLiteral("tmp/level2/appIcon/LatinIME/icon.png")));
    // Something that is not an apk is not listed.
    ASSERT_TRUE(writeFile(kApp + QStringLiteral("notes.APK.txt"), "x"));
    window->handleLoadApks();

    // The expected list is the *.apk files in app/, sorted, and each file is a row.
    QStringList onDisk = QDir(kApp).entryList({QStringLiteral("*.apk")}, QDir::Files);
    onDisk.sort();
    ASSERT_FALSE(onDisk.isEmpty());
    EXPECT_EQ(names(), onDisk);
    EXPECT_EQ(model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("name"));
    EXPECT_EQ(model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("size"));
    const int browser = rowOf(QStringLiteral("Browser.apk"));
    ASSERT_GE(browser, 0);
    // The size column is bytes / 1024 + 1 followed by "k". For example, 3000 bytes gives 2 + 1 =
    // "3k", and 1024 bytes gives "2k".
    EXPECT_EQ(model()->item(browser, 1)->text(),
              QStringLiteral("%1k").arg(QFileInfo(kApp + QStringLiteral("Browser.apk")).size() / 1024 + 1));
    // An icon folder without a png leaves the icon null; there is no fallback to the default icon.
    EXPECT_TRUE(model()->item(browser, 0)->icon().isNull());
    EXPECT_FALSE(model()->item(rowOf(QStringLiteral("LatinIME.apk")), 0)->icon().isNull());
    // Icons are compared as the 36-pixel images rendered from them.
    const QImage defaultIcon = QIcon(QStringLiteral("res/Default_applicationIcon.png")).pixmap(36).toImage();
    ASSERT_FALSE(defaultIcon.isNull());
    EXPECT_EQ(model()->item(rowOf(QStringLiteral("PinyinIME.apk")), 0)->icon().pixmap(36).toImage(), defaultIcon);

    // Loading again does not list anything twice.
    window->handleLoadApks();
    EXPECT_EQ(names(), onDisk);
}

// Names are matched regardless of case. Adding browser.apk next to Browser.apk asks first; No
// keeps both the old file and the list, and Yes swaps the file and its row.
TEST_F(SystemApkPage, SameNameInAnotherCaseAsksAndNoKeepsBoth)
{
    ASSERT_TRUE(load(SampleLayout::Android44));
    const QByteArray browserBytes = readFile(kApp + QStringLiteral("Browser.apk"));
    const QString lower = userApk(QStringLiteral("browser.apk"));
    const QStringList before = names();
    {
        // The file dialog opens first, then the question box.
        ModalAnswerer answerer({chooseFile(lower), answer(QMessageBox::No)});
        child<QPushButton>(*window, QStringLiteral("AddApkBtn"))->click();
        ASSERT_EQ(answerer.shown.size(), 2);
        // The file dialog is told apart by its title.
        EXPECT_EQ(answerer.shown[0].title, QStringLiteral("Add apk(support multi-selection)"));
        // The question uses the spelling of the file being added.
        EXPECT_EQ(boxes(answerer)[1],
                  QStringLiteral("Warning: The Apk browser.apk has already existed. Do you want to replace it?"));
    }
    EXPECT_EQ(names(), before);
    EXPECT_EQ(readFile(kApp + QStringLiteral("Browser.apk")), browserBytes);
    EXPECT_FALSE(QFileInfo::exists(kApp + QStringLiteral("browser.apk")));

    // Yes replaces it: the old file and row go, the new one comes.
    ModalAnswerer answerer({chooseFile(lower), answer(QMessageBox::Yes)});
    child<QPushButton>(*window, QStringLiteral("AddApkBtn"))->click();
    EXPECT_EQ(answerer.shown.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(kApp + QStringLiteral("Browser.apk")));
    EXPECT_EQ(readFile(kApp + QStringLiteral("browser.apk")), readFile(lower));
    EXPECT_TRUE(names().contains(QStringLiteral("browser.apk")));
    EXPECT_FALSE(names().contains(QStringLiteral("Browser.apk")));
    // The row count is unchanged because one row was replaced.
    EXPECT_EQ(names().size(), before.size());
}

// On 5.1 the added apk goes to app/Foo/Foo.apk rather than app/Foo.apk, and the list stays sorted
// after the add.
TEST_F(SystemApkPage, OnFiveOneAnApkGetsItsOwnFolderAndLosesItWithItsRow)
{
    ASSERT_TRUE(load(SampleLayout::Android51));
    const QString foo = userApk(QStringLiteral("Foo.apk"));
    {
        ModalAnswerer answerer({chooseFile(foo)});
        child<QPushButton>(*window, QStringLiteral("AddApkBtn"))->click();
        EXPECT_EQ(answerer.shown.size(), 1);
    }
    EXPECT_EQ(readFile(kApp + QStringLiteral("Foo/Foo.apk")), readFile(foo));
    EXPECT_FALSE(QFileInfo::exists(kApp + QStringLiteral("Foo.apk")));
    ASSERT_GE(rowOf(QStringLiteral("Foo.apk")), 0);
    QStringList sorted = names();
    sorted.sort();
    EXPECT_EQ(names(), sorted);

    // Yes removes the whole Foo folder and its row, not just the apk file.
    selectRows({QStringLiteral("Foo.apk")});
    ModalAnswerer answerer({answer(QMessageBox::Yes)});
    child<QPushButton>(*window, QStringLiteral("DelApkBtn"))->click();
    EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Warning: Do you want to delete Foo.apk ?")});
    EXPECT_FALSE(QFileInfo::exists(kApp + QStringLiteral("Foo")));
    EXPECT_LT(rowOf(QStringLiteral("Foo.apk")), 0);
    // The other apps keep their folders.
    EXPECT_TRUE(QFileInfo::exists(kApp + QStringLiteral("LatinIME/LatinIME.apk")));
}

TEST_F(SystemApkPage, DeleteKeyAsksForEachSelectedApkOnThisPageOnly)
{
    ASSERT_TRUE(load(SampleLayout::Android44));
    // The window must be active before focus and the key press are used on the table.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QStringList before = names();
    ASSERT_GE(before.size(), 3);
    // The first and third rows are not adjacent, so the delete has to handle a selection with a
    // gap.
    const QStringList chosen = {before[0], before[2]};
    selectRows(chosen);
    table()->setFocus();
    {
        // There is one Yes answer per selected apk, and the questions come in row order.
        ModalAnswerer answerer({answer(QMessageBox::Yes), answer(QMessageBox::Yes)});
        QTest::keyClick(table(), Qt::Key_Delete);
        EXPECT_EQ(boxes(answerer), (QStringList{QStringLiteral("Warning: Do you want to delete %1 ?").arg(chosen[0]),
                                                QStringLiteral("Warning: Do you want to delete %1 ?").arg(chosen[1])}));
    }
    QStringList expected = before;
    expected.removeAll(chosen[0]);
    expected.removeAll(chosen[1]);
    EXPECT_EQ(names(), expected);
    for (const QString &name : chosen)
        EXPECT_FALSE(QFileInfo::exists(kApp + name)) << name.toStdString();
    // The unselected middle apk is still there.
    EXPECT_TRUE(QFileInfo::exists(kApp + before[1]));

    // With another page in front the key does nothing.
    selectRows({expected[0]});
    // The Kernel level is shown with the Advance tab in front, while a row of the APK list stays
    // selected.
    window->handleShowWidgets(int(ShowLevel::Kernel), 0);
    tabs()->setCurrentWidget(child<QWidget>(*window, QStringLiteral("tab_AdvanceSet")));
    ModalAnswerer answerer;
    // Neither the key nor the handler called directly asks or deletes anything.
    QTest::keyClick(window.get(), Qt::Key_Delete);
    window->handleApkDelBtn(); // the menu's and the button's way in as well
    EXPECT_TRUE(answerer.shown.isEmpty());
    EXPECT_EQ(names(), expected);
}

TEST_F(SystemApkPage, ContextMenuOffersDelForTheCurrentApk)
{
    ASSERT_TRUE(load(SampleLayout::Android44));
    // The same point is used both times. Whether the menu offers Del depends on the current index,
    // not on the row under the point.
    window->Show_contextmenu(QPoint(5, 5));
    EXPECT_TRUE(poppedMenu(*window).isEmpty()); // no current apk yet

    const QString name = names().constFirst();
    selectRows({name});
    window->Show_contextmenu(QPoint(5, 5));
    QMenu *menu = nullptr;
    ASSERT_EQ(poppedMenu(*window, &menu), QStringList{QStringLiteral("Del")});
    // Del asks the same question as the delete button, and No keeps the row and the file.
    ModalAnswerer answerer({answer(QMessageBox::No)});
    menu->actions().constFirst()->trigger();
    closeMenus(*window);
    EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Warning: Do you want to delete %1 ?").arg(name)});
    EXPECT_TRUE(names().contains(name));
    EXPECT_TRUE(QFileInfo::exists(kApp + name));
}

TEST_F(SystemApkPage, DropsOnTheListAddApksWarnAboutOthersAndReportFailedCopies)
{
    ASSERT_TRUE(load(SampleLayout::Android44));
    // This is the centre of the table in window coordinates.
    const QPoint onList = centreOf(*window, table());
    const QString notes = ws.file(QStringLiteral("desk/notes.txt"));
    ASSERT_TRUE(writeFile(notes, "notes"));
    const QString dropped = userApk(QStringLiteral("Dropped.apk"));
    // A folder that is called like an apk cannot be copied as one.
    const QString folderApk = ws.file(QStringLiteral("desk/Folder.apk"));
    ASSERT_TRUE(QDir().mkpath(folderApk));
    const QStringList before = names();

    // The drag must be accepted over the table before the drop is tried.
    EXPECT_TRUE(dragWouldLandAt(*window, onList));
    QStringList shown;
    {
        ModalAnswerer answerer;
        // The three items are dropped at once. The text file gets one warning, the apk is copied
        // without a box, and the folder fails with an error; only the apk gets a row.
        EXPECT_TRUE(dropAt(*window, onList, {notes, dropped, folderApk}));
        shown = boxes(answerer);
    }
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("warning: not apk file!"));
    // The error names the source and "./tmp/level2/system/app/" plus the name, and the system's
    // reason follows the colon.
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Error: Failed to copy %1 to ./tmp/level2/system/app/Folder.apk: ")
                                        .arg(folderApk)))
        << shown[1].toStdString();
    EXPECT_EQ(readFile(kApp + QStringLiteral("Dropped.apk")), readFile(dropped));
    EXPECT_FALSE(QFileInfo::exists(kApp + QStringLiteral("notes.txt")));
    EXPECT_FALSE(QFileInfo::exists(kApp + QStringLiteral("Folder.apk")));
    QStringList expected = before + QStringList{QStringLiteral("Dropped.apk")};
    expected.sort();
    EXPECT_EQ(names(), expected); // the failed copy has no row

    // The same name again asks first ("apk", as drops say it).
    {
        // Drops spell it "apk", while the add dialog's question says "Apk".
        ModalAnswerer again({answer(QMessageBox::No)});
        EXPECT_TRUE(dropAt(*window, onList, {dropped}));
        EXPECT_EQ(boxes(again), QStringList{QStringLiteral(
                                    "Warning: The apk Dropped.apk has already existed. Do you want to replace it?")});
    }

    // Beside the list, or with another page in front, a drop is not taken.
    ModalAnswerer answerer;
    // The button is outside the table, so a drag there would not land on the list.
    const QPoint onButton = centreOf(*window, child<QWidget>(*window, QStringLiteral("AddApkBtn")));
    EXPECT_FALSE(dragWouldLandAt(*window, onButton));
    EXPECT_FALSE(dropAt(*window, onButton, {userApk(QStringLiteral("Beside.apk"))}));
    window->handleShowWidgets(int(ShowLevel::Kernel), 0);
    tabs()->setCurrentWidget(child<QWidget>(*window, QStringLiteral("tab_AdvanceSet")));
    EXPECT_FALSE(dropAt(*window, onList, {userApk(QStringLiteral("Elsewhere.apk"))}));
    EXPECT_EQ(names(), expected);
    EXPECT_TRUE(answerer.shown.isEmpty());
}

// Replacing copies the new apk beside the apps first: a copy that fails
// leaves the old apk, its folder and its row; one that succeeds swaps them.
TEST_F(SystemApkPage, ReplacingAnApkLosesNothingWhenTheCopyFails)
{
    for (SampleLayout layout : {SampleLayout::Android44, SampleLayout::Android51}) {
        SCOPED_TRACE(int(layout));
        // Each round starts from a fresh system, because load's PinyinIME copy fails if the file
        // is left from the round before.
        QDir(QStringLiteral("tmp/level2/system")).removeRecursively();
        ASSERT_TRUE(load(layout));
        const QString old = kApp + (layout == SampleLayout::Android51 ? QStringLiteral("PinyinIME/PinyinIME.apk")
                                                                       : QStringLiteral("PinyinIME.apk"));
        const QByteArray oldBytes = readFile(old);
        const QStringList before = names();
        // A folder by the apk's name cannot be copied as a file.
        const QString unreadable = ws.file(QStringLiteral("desk/bad/PinyinIME.apk"));
        ASSERT_TRUE(QDir().mkpath(unreadable));
        {
            ModalAnswerer answerer({answer(QMessageBox::Yes)});
            EXPECT_TRUE(dropAt(*window, centreOf(*window, table()), {unreadable}));
            // The question comes first, then the error.
            ASSERT_EQ(answerer.shown.size(), 2);
            EXPECT_TRUE(boxes(answerer)[1].startsWith(QStringLiteral("Error: Failed to copy "))) << boxes(answerer)[1].toStdString();
        }
        EXPECT_EQ(readFile(old), oldBytes);
        EXPECT_EQ(names(), before);
        // No entry whose name contains ".replace", hidden ones included, may be left in app/.
        EXPECT_EQ(QDir(kApp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".replace")),
                  QStringList()) << "no staging folder left";

        const QString fresher = userApk(QStringLiteral("PinyinIME.apk"));
        {
            ModalAnswerer answerer({chooseFile(fresher), answer(QMessageBox::Yes)});
            // This calls the add button's handler directly; it opens the file dialog, then asks to
            // replace.
            window->handleApkAddBtn();
            EXPECT_EQ(answerer.shown.size(), 2);
        }
        // The old path now holds the new bytes. That is the same folder in 5.1 and the same file
        // in 4.4, and the list is unchanged.
        EXPECT_EQ(readFile(old), readFile(fresher));
        EXPECT_EQ(names(), before);
        EXPECT_EQ(QDir(kApp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".replace")),
                  QStringList());
    }
}
