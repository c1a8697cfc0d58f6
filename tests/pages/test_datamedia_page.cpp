// The Data&&Media page over small media and data trees: showing and hiding a
// partition, drops on the trees, the context menus and their add and delete
// entries, and adding a partition the package did not have.

#include "pagetesting.h"

#include "bootfixtures.h"

#include <QFileInfo>
#include <QLineEdit>

namespace {

// Builds a media tree and a data tree under tmp/level2, then loads both with success (0). The
// tests then drive the slots directly and check the files on disk.
class DataMediaPage : public PageWindowTest
{
protected:
    void SetUp() override
    {
        // Each file holds its own relative path as content. A later read can then tell the
        // original from a replacement: welcome.txt still reading "data/local/welcome.txt" means it
        // was kept.
        for (const char *file : {"media/Read me.txt", "media/Pictures/Sample picture 1.png",
                                 "media/Pictures/Sample picture 2.png", "data/local/welcome.txt",
                                 "data/preset/settings.xml"})
            ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/") + QLatin1String(file), file));
        // The Empty folder is made with mkpath because it holds no file. It is the one folder the
        // delete test expects to go.
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level2/media/Empty")));
        showPage(ShowLevel::DataMedia, 0, QStringLiteral("tab_DataMedia"));
        window->handleLoadMedia(0);
        window->handleLoadData(0);
        // The trees list their top folders before anything is dropped on them.
        ASSERT_EQ(modelNames(mediaModel(), abs(QStringLiteral("media"))).size(), 3);
        ASSERT_EQ(modelNames(dataModel(), abs(QStringLiteral("data"))).size(), 2);
    }
    // Gives the absolute form of tmp/level2/relative, the form the models' index and filePath work
    // with.
    static QString abs(const QString &relative)
    {
        return QDir(QStringLiteral("tmp/level2/") + relative).absolutePath();
    }
    QTreeView *mediaTree() { return child<QTreeView>(*window, QStringLiteral("treeView")); }
    QTreeView *dataTree() { return child<QTreeView>(*window, QStringLiteral("treeView_Data")); }
    // The media and data models are the window's first and second QFileSystemModel children. This
    // depends on their order among those children.
    QFileSystemModel *mediaModel() { return window->findChildren<QFileSystemModel *>().at(0); }
    QFileSystemModel *dataModel() { return window->findChildren<QFileSystemModel *>().at(1); }
    // Makes the entry at tmp/level2/relative the tree's current one.
    void makeCurrent(QTreeView *tree, const QString &relative)
    {
        // An ASSERT here only returns from this helper. The calling test goes on after a failure.
        auto *model = qobject_cast<QFileSystemModel *>(tree->model());
        ASSERT_NE(model, nullptr);
        // The index is valid only once the model has read the entry's parent folder. That is why
        // callers list the parent with modelNames first.
        const QModelIndex index = model->index(abs(relative));
        ASSERT_TRUE(index.isValid()) << relative.toStdString();
        tree->setCurrentIndex(index);
    }
    // Writes a file outside tmp/level2, under the workspace's desk folder. This is the source side
    // of drops and file choices.
    QString userFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = ws.file(QStringLiteral("desk/") + name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
};

} // namespace

TEST_F(DataMediaPage, LoadShowsAPartitionAndNoPartitionLeavesNothingInView)
{
    struct Case
    {
        const char *tree;
        const char *size;
        const char *button;
        bool media;
    };
    // Each case pairs a tree with its size field and advanced button. Media is then reloaded with
    // 1 (no such partition) and data with 2 (could not extract).
    for (const Case &c : {Case{"treeView", "lineEdit_MediaPartition", "MediaAdvBtn", true},
                          Case{"treeView_Data", "lineEdit_DataPartitionSize", "DataAdvBtn", false}}) {
        SCOPED_TRACE(c.tree);
        auto *tree = child<QTreeView>(*window, QLatin1String(c.tree));
        auto *size = child<QLineEdit>(*window, QLatin1String(c.size));
        auto *button = child<QPushButton>(*window, QLatin1String(c.button));
        auto *model = qobject_cast<QFileSystemModel *>(tree->model());
        ASSERT_NE(model, nullptr);
        const QString folder = abs(c.media ? QStringLiteral("media") : QStringLiteral("data"));
        // A successful load roots the tree at the partition's folder, not at its parent.
        EXPECT_EQ(model->filePath(tree->rootIndex()), folder);
        EXPECT_TRUE(tree->isEnabled() && size->isEnabled() && button->isEnabled());
        EXPECT_EQ(tree->columnWidth(0), 150);

        // An unpack that found no such partition (1) or could not extract it (2).
        size->setText(QStringLiteral("1.5"));
        c.media ? window->handleLoadMedia(1) : window->handleLoadData(2);
        EXPECT_FALSE(tree->isEnabled() || size->isEnabled() || button->isEnabled());
        EXPECT_TRUE(size->text().isEmpty());
        // With the model removed there is no tree to drop on, so a drag over the tree's centre
        // finds no target.
        EXPECT_EQ(tree->model(), nullptr);
        EXPECT_FALSE(dragWouldLandAt(*window, centreOf(*window, tree)));
    }
}

TEST_F(DataMediaPage, DropsLandInTheTopFolderAndAskBeforeReplacing)
{
    const QString notes = userFile(QStringLiteral("notes.txt"), "first");
    const QString album = ws.file(QStringLiteral("desk/Album"));
    ASSERT_TRUE(writeFile(album + QStringLiteral("/a.png"), "a"));
    ASSERT_TRUE(writeFile(album + QStringLiteral("/sub/b.png"), "b"));
    // A hidden file, used to check that folder copies include hidden entries.
    ASSERT_TRUE(writeFile(album + QStringLiteral("/sub/.nomedia"), ""));

    // Over the Pictures folder of the media tree: still the media folder's top.
    mediaTree()->expandAll();
    const QModelIndex pictures = mediaModel()->index(abs(QStringLiteral("media/Pictures")));
    const QPoint overPictures =
        mediaTree()->viewport()->mapTo(window.get(), mediaTree()->visualRect(pictures).center());
    // Confirms the point is really over the media tree's viewport, so the drop below is handled by
    // that tree.
    ASSERT_EQ(window->childAt(overPictures), mediaTree()->viewport());
    {
        // No answers are queued: these first drops meet no existing names and must show no box.
        ModalAnswerer answerer;
        EXPECT_TRUE(dragWouldLandAt(*window, overPictures));
        EXPECT_TRUE(dropAt(*window, overPictures, {notes}));
        // A single drop of two sources, folder first, onto the data tree.
        EXPECT_TRUE(dropAt(*window, centreOf(*window, dataTree()), {album, notes}));
        EXPECT_TRUE(answerer.shown.isEmpty());
    }
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/media/notes.txt")), QByteArray("first"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp/level2/media/Pictures/notes.txt")));
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/data/notes.txt")), QByteArray("first"));
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/data/Album/sub/b.png")), QByteArray("b"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tmp/level2/data/Album/sub/.nomedia"))) << "hidden files come too";
    EXPECT_EQ(modelNames(dataModel(), abs(QStringLiteral("data"))),
              (QStringList{QStringLiteral("Album"), QStringLiteral("local"), QStringLiteral("notes.txt"),
                           QStringLiteral("preset")}));

    // The same names again: No keeps what is there, Yes replaces it whole.
    ASSERT_TRUE(writeFile(notes, "second"));
    ASSERT_TRUE(QFile::remove(album + QStringLiteral("/sub/b.png")));
    {
        // Answers are used in order: No for media's notes.txt, Yes for data's notes.txt, Yes for
        // Album.
        ModalAnswerer answerer({answer(QMessageBox::No), answer(QMessageBox::Yes), answer(QMessageBox::Yes)});
        EXPECT_TRUE(dropAt(*window, overPictures, {notes}));
        EXPECT_TRUE(dropAt(*window, centreOf(*window, dataTree()), {notes, album}));
        EXPECT_EQ(boxes(answerer),
                  (QStringList{QStringLiteral("Warning: The notes.txt has already existed. Do you want to replace it?"),
                               QStringLiteral("Warning: The notes.txt has already existed. Do you want to replace it?"),
                               QStringLiteral("Warning: The Album has already existed. Do you want to replace it?")}));
    }
    // Media keeps "first" because of the No; data takes "second" because of the Yes.
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/media/notes.txt")), QByteArray("first"));
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/data/notes.txt")), QByteArray("second"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tmp/level2/data/Album/a.png")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp/level2/data/Album/sub/b.png")));
    // No copy is left beside them.
    const QDir data(QStringLiteral("tmp/level2/data"));
    // Four entries: Album, local, notes.txt and preset. No extra or hidden entry is left from the
    // replacements.
    EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
}

TEST_F(DataMediaPage, FailedOrRefusedCopiesAreReportedAndChangeNothing)
{
    const QPoint onMedia = centreOf(*window, mediaTree());
    const QStringList before = modelNames(mediaModel(), abs(QStringLiteral("media")));
    const QByteArray picture = readFile(QStringLiteral("tmp/level2/media/Pictures/Sample picture 1.png"));
    // The three answers cover the first three boxes: two closes for the reported errors and Yes to
    // replacing Pictures. That Yes lets the Pictures copy go on and fail as a folder copied into
    // itself.
    ModalAnswerer answerer({ModalAnswerer::close, ModalAnswerer::close, answer(QMessageBox::Yes)});
    // The three sources are handled one after another in a single drop, each failing its own way.
    EXPECT_TRUE(dropAt(*window, onMedia,
                       {ws.file(QStringLiteral("desk/gone.txt")), // not there
                        QStringLiteral("file:///tmp/.."),          // no name of its own
                        abs(QStringLiteral("media/Pictures"))}));  // a folder onto itself
    const QStringList shown = boxes(answerer);
    // Four boxes: one for each source, plus the replace question for Pictures.
    ASSERT_EQ(shown.size(), 4);
    const QString gone = ws.file(QStringLiteral("desk/gone.txt"));
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error: Failed to copy %1 to ").arg(gone))) << qPrintable(shown[0]);
    EXPECT_EQ(shown[1], QStringLiteral("warning: /tmp/.. cannot be added: the name is not allowed."));
    EXPECT_EQ(shown[2], QStringLiteral("Warning: The Pictures has already existed. Do you want to replace it?"));
    EXPECT_TRUE(shown[3].endsWith(QStringLiteral(": a folder cannot be copied into itself"))) << shown[3].toStdString();
    // Nothing in the media folder changed, the Yes to replacing Pictures included, and the level2
    // folder itself still exists.
    EXPECT_EQ(modelNames(mediaModel(), abs(QStringLiteral("media"))), before);
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/media/Pictures/Sample picture 1.png")), picture);
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tmp/level2")));
}

TEST_F(DataMediaPage, ContextMenusFollowTheEntryAndAddFileAsksBeforeReplacing)
{
    makeCurrent(mediaTree(), QStringLiteral("media/Pictures"));
    // The slots are called directly. The point is the same each time, so the menu depends only on
    // the current entry set by makeCurrent.
    window->on_treeView_customContextMenuRequested(QPoint(5, 5));
    // A folder offers adding a file and deleting the folder; a file only offers deletion.
    EXPECT_EQ(poppedMenu(*window), (QStringList{QStringLiteral("Add file"), QStringLiteral("Del dir")}));
    closeMenus(*window);
    makeCurrent(dataTree(), QStringLiteral("data/local/welcome.txt"));
    window->on_treeViewData_customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(poppedMenu(*window), QStringList{QStringLiteral("Del file")});
    closeMenus(*window);
    // A link to a folder is no folder to add files to.
    ASSERT_TRUE(QFile::link(ws.path(), QStringLiteral("tmp/level2/data/linked")));
    // Lists the data folder so the model holds the new link before makeCurrent looks it up.
    modelNames(dataModel(), abs(QStringLiteral("data")));
    makeCurrent(dataTree(), QStringLiteral("data/linked"));
    window->on_treeViewData_customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(poppedMenu(*window), QStringList{QStringLiteral("Del file")});
    closeMenus(*window);

    // "Add file" on a folder copies into it; on a file, beside it.
    const QString photo = userFile(QStringLiteral("photo.png"), "new photo");
    makeCurrent(mediaTree(), QStringLiteral("media/Pictures"));
    {
        // chooseFile answers the file dialog with photo's path.
        ModalAnswerer answerer({chooseFile(photo)});
        QMenu *menu = nullptr;
        window->on_treeView_customContextMenuRequested(QPoint(5, 5));
        ASSERT_FALSE(poppedMenu(*window, &menu).isEmpty());
        // The first action is "Add file", triggered as if chosen from the menu.
        menu->actions().constFirst()->trigger();
        closeMenus(*window);
        // Only the file dialog appeared, because Pictures held no photo.png.
        EXPECT_EQ(answerer.shown.size(), 1);
    }
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/media/Pictures/photo.png")), QByteArray("new photo"));
    // A whole folder the same way (a slot no menu offers).
    const QString album = ws.file(QStringLiteral("desk/Album"));
    ASSERT_TRUE(writeFile(album + QStringLiteral("/a.png"), "a"));
    {
        ModalAnswerer answerer({chooseFile(album)});
        // Pictures is still current in the media tree, so the chosen folder is copied into it.
        window->AddMediaDir();
    }
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/media/Pictures/Album/a.png")), QByteArray("a"));
    const QString welcome = userFile(QStringLiteral("welcome.txt"), "new welcome");
    // The current entry is a file, so the chosen file goes beside it in data/local, where a file
    // of the same name already exists.
    makeCurrent(dataTree(), QStringLiteral("data/local/welcome.txt"));
    {
        ModalAnswerer answerer({chooseFile(welcome), answer(QMessageBox::No)});
        window->AddDataPartitionFile();
        // Box 0 is the file dialog; box 1 is the replace question.
        EXPECT_EQ(boxes(answerer).value(1),
                  QStringLiteral("Warning: The welcome.txt has already existed. Do you want to replace it?"));
    }
    // The No kept SetUp's content, which is the file's own relative path.
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/data/local/welcome.txt")), QByteArray("data/local/welcome.txt"));
    {
        ModalAnswerer answerer({chooseFile(welcome), answer(QMessageBox::Yes)});
        window->AddDataPartitionFile();
    }
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/data/local/welcome.txt")), QByteArray("new welcome"));
}

TEST_F(DataMediaPage, DeletesFilesAndOnlyEmptyFolders)
{
    struct Case
    {
        const char *entry;
        // A pointer to one of the window's delete slots, called on the window below.
        void (Wrightbench::*slot)();
        const char *failure; // empty: deleted
    };
    // Pictures and preset hold entries and must fail. Empty, the files and the link must go.
    const Case cases[] = {
        {"media/Pictures", &Wrightbench::DelMediaDir, "Remove: Failed to remove the folder Pictures. Is it empty?"},
        {"media/Empty", &Wrightbench::DelMediaDir, ""},
        {"media/Read me.txt", &Wrightbench::DelMediaFile, ""},
        {"data/preset", &Wrightbench::DelDataPartitionDir, "Remove: Failed to remove the folder preset. Is it empty?"},
        {"data/local/welcome.txt", &Wrightbench::DelDataPartitionFile, ""},
        // A link to a folder outside the tree is an entry of its own: only the
        // link goes.
        {"data/outside", &Wrightbench::DelDataPartitionFile, ""},
    };
    const QString outside = ws.file(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    // The link sits in the data tree but points to a folder outside tmp/level2.
    ASSERT_TRUE(QFile::link(outside, QStringLiteral("tmp/level2/data/outside")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const QString entry = QLatin1String(c.entry);
        // Lists the entry's parent so makeCurrent can find the entry in its model.
        modelNames(entry.startsWith(QLatin1String("media")) ? mediaModel() : dataModel(), QFileInfo(abs(entry)).path());
        makeCurrent(entry.startsWith(QLatin1String("media")) ? mediaTree() : dataTree(), entry);
        const QString name = QFileInfo(entry).fileName();
        {
            // No keeps it.
            ModalAnswerer answerer({answer(QMessageBox::No)});
            (window.get()->*c.slot)();
            // For example, "Warning: Do you want to delete Empty ?". With No, nothing else is
            // shown.
            EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Warning: Do you want to delete %1 ?").arg(name)});
        }
        EXPECT_TRUE(QFileInfo::exists(abs(entry)));
        ModalAnswerer answerer({answer(QMessageBox::Yes)});
        (window.get()->*c.slot)();
        const QString failure = QLatin1String(c.failure);
        // Box 0 is the question. value(1) gives an empty string when no second box appeared, which
        // matches the cases whose failure text is empty.
        EXPECT_EQ(boxes(answerer).value(1), failure);
        // The entry survives exactly when a failure is expected.
        EXPECT_EQ(QFileInfo::exists(abs(entry)), !failure.isEmpty());
    }
    // Deleting the link left its target folder and the target's content in place.
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

TEST_F(DataMediaPage, AddingAPartitionStartsAnEmptyTreeOnce)
{
    // The package had no data partition.
    window->handleLoadData(1);
    ASSERT_TRUE(QDir(QStringLiteral("tmp/level2/data")).removeRecursively());
    {
        ModalAnswerer answerer({answer(QMessageBox::No)});
        window->handleAddDataPartition();
        // Answering No shows only the question and creates no folder.
        EXPECT_EQ(boxes(answerer), QStringList{QStringLiteral("Info: Do you want to Add Data Partition?")});
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp/level2/data")));
    {
        ModalAnswerer answerer({answer(QMessageBox::Yes)});
        window->handleAddDataPartition();
        // Yes shows nothing beyond the question.
        EXPECT_EQ(answerer.shown.size(), 1);
    }
    // The new partition has a folder, an enabled tree and size field, and a model rooted at the
    // folder. A drop then lands in it.
    EXPECT_TRUE(QFileInfo(QStringLiteral("tmp/level2/data")).isDir());
    EXPECT_TRUE(dataTree()->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(*window, QStringLiteral("lineEdit_DataPartitionSize"))->isEnabled());
    EXPECT_EQ(dataModel()->filePath(dataTree()->rootIndex()), abs(QStringLiteral("data")));
    EXPECT_TRUE(dropAt(*window, centreOf(*window, dataTree()), {userFile(QStringLiteral("first.txt"), "1")}));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tmp/level2/data/first.txt")));

    // Twice: the page already shows one. The same for media, which was there.
    for (auto slot : {&Wrightbench::handleAddDataPartition, &Wrightbench::handleAddMediaPartition}) {
        ModalAnswerer answerer({answer(QMessageBox::Yes)});
        (window.get()->*slot)();
        // Box 1 is the warning that the partition is already shown, and the existing files stay
        // untouched.
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown[1].title, QStringLiteral("Warning"));
        EXPECT_TRUE(answerer.shown[1].text.startsWith(QStringLiteral("you already have ")));
    }
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tmp/level2/data/first.txt")));
}

TEST_F(DataMediaPage, ASecondLoadTakesSizesAndTreesFromTheNewPackage)
{
    // The first package: media 0.25 GB in its partition table.
    const auto writeTable = [](uint64_t mediaBytes) {
        BootImagePlan plan;
        plan.partitions = {make_partition_entry("system", 0x20000000, 0x3000000, 2),
                           make_partition_entry("media", mediaBytes, 0x23000000, 2),
                           make_partition_entry("data", kLastPartitionSize, 0x63000000, 4)};
        ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/bootloader.PARTITION"), bootImageBytes(plan)));
    };
    writeTable(0x10000000);
    // The table is read first, so the media load below can show its size.
    window->handleLoadPartion();
    window->handleLoadMedia(0);
    auto *mediaSize = child<QLineEdit>(*window, QStringLiteral("lineEdit_MediaPartition"));
    ASSERT_EQ(mediaSize->text(), QStringLiteral("0.25"));

    // The second package, loaded as the unpack does it: table, media, then
    // data (hidden while its old folder goes, shown once extracted again).
    writeTable(0x40000000);
    // A 3 MiB data image: 3 << 20 = 3145728 bytes.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/data.PARTITION"), QByteArray(3 << 20, '\0')));
    window->handleLoadPartion();
    window->handleLoadMedia(0);
    // Data is hidden (1) while its old folder is replaced by a new tree, then loaded again (0), in
    // the same order an unpack uses.
    window->handleLoadData(1);
    ASSERT_TRUE(QDir(QStringLiteral("tmp/level2/data")).removeRecursively());
    for (const char *file : {"data/app/a.apk", "data/local/tmp/x", "data/media/0/.nomedia", "data/system/s.xml"})
        ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/") + QLatin1String(file), file));
    window->handleLoadData(0);

    // 0x40000000 bytes is 1024 MiB, shown as "1".
    EXPECT_EQ(mediaSize->text(), QStringLiteral("1"));
    auto *model = qobject_cast<QFileSystemModel *>(dataTree()->model());
    ASSERT_NE(model, nullptr);
    // The data tree lists the new package's folders, not the old ones.
    EXPECT_EQ(modelNames(model, abs(QStringLiteral("data"))),
              (QStringList{QStringLiteral("app"), QStringLiteral("local"), QStringLiteral("media"),
                           QStringLiteral("system")}));
    // And the pack takes the new sizes.
    ASSERT_TRUE(window->CheckPack());
    EXPECT_EQ(window->lastPackOptions().mediaSizeMb, 1024);
    // 3145728 bytes / 2^20 = 3 MB, taken from the image file's size.
    EXPECT_EQ(window->lastPackOptions().dataSizeMb, 3) << "the last partition: the size of the image it came in";
}

// An empty tree has no entry to right-click: its empty area offers adding
// files and folders to the partition's top folder.
TEST_F(DataMediaPage, TheEmptyAreaOfATreeAddsFilesAndFoldersAtTheTop)
{
    // Loading with 1 and removing the folder, then adding the partition, leaves the data tree
    // enabled with nothing in it.
    window->handleLoadData(1);
    ASSERT_TRUE(QDir(QStringLiteral("tmp/level2/data")).removeRecursively());
    {
        ModalAnswerer answerer({answer(QMessageBox::Yes)});
        window->handleAddDataPartition();
    }
    ASSERT_TRUE(dataTree()->isEnabled());
    const QString album = ws.file(QStringLiteral("desk/Album"));
    ASSERT_TRUE(writeFile(album + QStringLiteral("/a.png"), "a"));
    ASSERT_TRUE(writeFile(album + QStringLiteral("/.nomedia"), ""));
    const QString notes = userFile(QStringLiteral("notes.txt"), "n");
    // Index 1 is "Add folder", answered with the album; index 0 is "Add file", answered with the
    // notes.
    for (const auto &[entry, chosen] : {std::pair{1, album}, std::pair{0, notes}}) {
        ModalAnswerer answerer({chooseFile(chosen)});
        QMenu *menu = nullptr;
        // With no entry under the point, the menu offers adding to the partition's top folder.
        window->on_treeViewData_customContextMenuRequested(QPoint(5, 5));
        ASSERT_EQ(poppedMenu(*window, &menu), (QStringList{QStringLiteral("Add file"), QStringLiteral("Add folder")}));
        menu->actions().at(entry)->trigger();
        closeMenus(*window);
        EXPECT_EQ(answerer.shown.size(), 1);
    }
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/data/Album/a.png")), QByteArray("a"));
    // The hidden file inside the album was copied along with the folder.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tmp/level2/data/Album/.nomedia")));
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/data/notes.txt")), QByteArray("n"));
}
