// Edits made on the System APK and Data&&Media pages reach the package: an
// apk added and one deleted, a file added to data and one to media, packed
// through the window and unpacked again into a fresh workspace, where the apk
// list and both trees show exactly those changes.

#include "workflow_fixtures.h"

#include "guitesting.h"
#include "testsupport.h"

#include "pipeline/packoptions.h"
#include "pipeline/samplepackage.h"
#include "pipeline/worktree.h"

#include <QFileSystemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>

namespace {

const QStringList kDepth = {QStringLiteral("checkBox_Product"), QStringLiteral("checkBox_Media"),
                            QStringLiteral("checkBox_Data")};

// Unpacks package through the Load button; false when it did not succeed.
bool unpackThroughWindow(Wrightbench &window, const QString &package)
{
    // The answerer is built before the click, so the dialogs the click opens are answered in the
    // listed order: first the depth choice is ticked with kDepth, then the package file is chosen.
    ModalAnswerer answerer({tickDepth(kDepth), chooseFile(package)});
    child<QPushButton>(window, QStringLiteral("usbUnpackBtn"))->click();
    // A run that never ends counts as a failed unpack, and no message box is looked at.
    if (!waitForRunEnd(window))
        return false;
    // Success is judged only by the last message box shown reading exactly "Unpack success!"; an
    // empty list means no box appeared, which also counts as failure.
    return !answerer.shown.isEmpty() && answerer.shown.constLast().text == QStringLiteral("Unpack success!");
}

// Reads column 0 of the System APK table row by row, in the model's own order, which is the order
// the later comparisons see.
QStringList apkNames(Wrightbench &window)
{
    // The table's model is taken to be a QStandardItemModel; the loop below uses it without a
    // check.
    auto *model = qobject_cast<QStandardItemModel *>(
        child<QTableView>(window, QStringLiteral("tableViewSystemAPK"))->model());
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->item(row, 0)->text();
    return names;
}

void showTab(Wrightbench &window, const QString &tab)
{
    // Makes the named page the current tab before its buttons or trees are used, as a user would.
    child<QTabWidget>(window, QStringLiteral("tabWidget"))->setCurrentWidget(child<QWidget>(window, tab));
}

// Makes the entry at path (below the workspace) current in the tree, once
// the tree's model has found it.
bool makeCurrent(Wrightbench &window, const QString &treeName, const QString &path)
{
    auto *tree = child<QTreeView>(window, treeName);
    auto *model = qobject_cast<QFileSystemModel *>(tree->model());
    if (!model)
        return false;
    // QFileSystemModel indexes entries by absolute path, so the workspace-relative path is made
    // absolute first.
    const QModelIndex index = model->index(QFileInfo(path).absoluteFilePath());
    // The index stays invalid until the model has loaded the folder holding the entry, so callers
    // load it first with treeNames.
    if (!index.isValid())
        return false;
    tree->setCurrentIndex(index);
    return true;
}

// What the tree's model lists in the folder at path, once it has read it.
QStringList treeNames(Wrightbench &window, const QString &treeName, const QString &path)
{
    auto *model = qobject_cast<QFileSystemModel *>(child<QTreeView>(window, treeName)->model());
    if (!model)
        return {};
    const QModelIndex parent = model->index(QFileInfo(path).absoluteFilePath());
    // The folder's entry count on disk, without "." and "..", is what the model must reach before
    // its listing counts as complete.
    const int onDisk = int(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    QElapsedTimer clock;
    clock.start();
    // QFileSystemModel reads folders in the background, so this polls for up to 10000 ms. It asks
    // for more rows when it can and runs events in 20 ms slices. With 3 entries on disk, it loops
    // until rowCount is 3; on timeout it returns whatever rows the model has by then.
    while (model->rowCount(parent) != onDisk && clock.elapsed() < 10000) {
        if (model->canFetchMore(parent))
            model->fetchMore(parent);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    // Sorted, so callers compare names without depending on the model's row order.
    names.sort();
    return names;
}

} // namespace

TEST(PageEdits, ApkMediaAndDataChangesSurviveAPackAndAnUnpack)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("sample.img"));
    QString error;
    // makeSamplePackage returns 0 on success and puts its reason in error otherwise.
    ASSERT_EQ(makeSamplePackage(package, {}, &error), 0) << error.toStdString();
    const QString extraApk = ws.file(QStringLiteral("desk/Extra.apk"));
    const QString dataFile = ws.file(QStringLiteral("desk/added data.txt"));
    const QString mediaFile = ws.file(QStringLiteral("desk/Added picture.png"));
    // The files to add are written under desk, outside the unpacked tree, so only the page actions
    // can bring them into the package.
    ASSERT_TRUE(writeFile(extraApk, patternBytes(50000, 3)));
    ASSERT_TRUE(writeFile(dataFile, "preloaded by the factory\n"));
    ASSERT_TRUE(writeFile(mediaFile, patternBytes(70000, 4)));
    const QString output = ws.file(QStringLiteral("edited.img"));

    QStringList apksBefore;
    QStringList mediaBefore;
    QStringList dataBefore;
    {
        // The window lives only in this block, so it is gone before the fresh workspace and second
        // window below.
        auto window = makeInitializedWindow();
        ASSERT_TRUE(unpackThroughWindow(*window, package));
        // The state before any edit; each expectation after the repack is this state plus or minus
        // exactly the edits.
        apksBefore = apkNames(*window);
        mediaBefore = treeListing(QStringLiteral("tmp/level2/media"));
        dataBefore = treeListing(QStringLiteral("tmp/level2/data"));
        // The entries edited below must be there, or the test would check nothing.
        ASSERT_TRUE(apksBefore.contains(QStringLiteral("PinyinIME.apk")));
        ASSERT_TRUE(mediaBefore.contains(QStringLiteral("Pictures/")));
        ASSERT_TRUE(dataBefore.contains(QStringLiteral("local/")));

        showTab(*window, QStringLiteral("tab_SystemAPK"));
        {
            ModalAnswerer answerer({chooseFile(extraApk)});
            child<QPushButton>(*window, QStringLiteral("AddApkBtn"))->click();
        }
        auto *table = child<QTableView>(*window, QStringLiteral("tableViewSystemAPK"));
        table->selectRow(int(apkNames(*window).indexOf(QStringLiteral("PinyinIME.apk"))));
        {
            // Deleting asks for confirmation; the answer is Yes, and exactly one box must appear.
            ModalAnswerer answerer({[](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); }});
            child<QPushButton>(*window, QStringLiteral("DelApkBtn"))->click();
            ASSERT_EQ(answerer.shown.size(), 1);
        }

        showTab(*window, QStringLiteral("tab_DataMedia"));
        // Called only to wait until both trees have loaded their folders, so makeCurrent below can
        // find the target folders.
        treeNames(*window, QStringLiteral("treeView_Data"), QStringLiteral("tmp/level2/data"));
        treeNames(*window, QStringLiteral("treeView"), QStringLiteral("tmp/level2/media"));
        ASSERT_TRUE(makeCurrent(*window, QStringLiteral("treeView_Data"), QStringLiteral("tmp/level2/data/local")));
        {
            ModalAnswerer answerer({chooseFile(dataFile)});
            // The data file goes into the folder made current in treeView_Data, which is why it is
            // expected later as local/added data.txt.
            window->AddDataPartitionFile();
        }
        ASSERT_TRUE(makeCurrent(*window, QStringLiteral("treeView"), QStringLiteral("tmp/level2/media/Pictures")));
        {
            ModalAnswerer answerer({chooseFile(mediaFile)});
            window->AddMediaFile();
        }
        // The pack builds both partitions. Their sizes start as the package
        // has them: media's from the partition table, data's (the last
        // partition, without a size there) from the image the package carried.
        auto *mediaSize = child<QLineEdit>(*window, QStringLiteral("lineEdit_MediaPartition"));
        auto *dataSize = child<QLineEdit>(*window, QStringLiteral("lineEdit_DataPartitionSize"));
        EXPECT_EQ(mediaSize->text(), QStringLiteral("1"));
        int dataMb = 0;
        // The field holds gigabytes; it must convert without a problem to whole megabytes equal to
        // the data image's declared size shifted down by 20 bits.
        EXPECT_EQ(megabytesFromGigabytes(dataSize->text(), &dataMb), SizeProblem::None) << qPrintable(dataSize->text());
        EXPECT_EQ(dataMb, declaredImageSize(level1File(QStringLiteral("data.PARTITION"))) >> 20);
        // Smaller ones keep the test quick.
        mediaSize->setText(QStringLiteral("0.03"));
        dataSize->setText(QStringLiteral("0.05"));

        // The success box offers the changes against the loaded package:
        // asked for, they name what was edited.
        QString changesReport;
        // One handler serves each remaining modal. It presses "Changes..." on a box that has that
        // button, keeps the text of the ChangesDialog, and closes everything else.
        const ModalAnswerer::Handler changes = [&changesReport](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == QLatin1String("Changes...")) {
                        b->click();
                        return;
                    }
            } else if (w->objectName() == QLatin1String("ChangesDialog")) {
                changesReport = child<QPlainTextEdit>(*w, QStringLiteral("plainTextEdit_Changes"))->toPlainText();
            }
            ModalAnswerer::close(w);
        };
        // The file chooser takes the output path. The handler is listed three times so every
        // further modal, whichever comes, is answered.
        ModalAnswerer answerer({chooseFile(output), changes, changes, changes});
        child<QPushButton>(*window, QStringLiteral("usbPackBtn"))->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_GE(answerer.shown.size(), 2);
        // The changes dialog opens after the success box, so the success box is second to last.
        ASSERT_EQ(answerer.shown[answerer.shown.size() - 2].text, QStringLiteral("Pack success!"));
        for (const char *line : {"system.PARTITION", "+ file /app/Extra.apk", "- file /app/PinyinIME.apk",
                                 "data.PARTITION", "+ file /local/"})
            EXPECT_TRUE(changesReport.contains(QLatin1String(line))) << line << "\n" << changesReport.toStdString();
        // The same report is written beside the output with ".changes.txt" appended to its name.
        EXPECT_EQ(QString::fromUtf8(readFile(output + QStringLiteral(".changes.txt"))), changesReport);
        EXPECT_TRUE(runLogText().contains(QStringLiteral("Pack Media image ...")));
        // This log line shows the data image was rebuilt from level1's data.PARTITION.
        EXPECT_TRUE(runLogText().contains(QStringLiteral("-a data ./tmp/level1/data.PARTITION")));
    }

    TempWorkspace fresh;
    auto window = makeInitializedWindow();
    // The edited output is unpacked into an empty workspace, so nothing from the first run can
    // leak into the checks.
    ASSERT_TRUE(unpackThroughWindow(*window, output));

    QStringList apksExpected = apksBefore;
    apksExpected.removeAll(QStringLiteral("PinyinIME.apk"));
    apksExpected << QStringLiteral("Extra.apk");
    // Compared with a sorted list, so the APK table is expected to list names in sorted order.
    apksExpected.sort();
    EXPECT_EQ(apkNames(*window), apksExpected);
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/system/app/Extra.apk")), readFile(extraApk));

    // treeListing gives paths relative to the tree root, with a trailing slash on folders, as in
    // "Pictures/".
    QStringList mediaExpected = mediaBefore + QStringList{QStringLiteral("Pictures/Added picture.png")};
    mediaExpected.sort();
    EXPECT_EQ(treeListing(QStringLiteral("tmp/level2/media")), mediaExpected);
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/media/Pictures/Added picture.png")), readFile(mediaFile));
    QStringList dataExpected = dataBefore + QStringList{QStringLiteral("local/added data.txt")};
    dataExpected.sort();
    EXPECT_EQ(treeListing(QStringLiteral("tmp/level2/data")), dataExpected);
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/data/local/added data.txt")), readFile(dataFile));

    // The trees of the new window show them.
    EXPECT_TRUE(treeNames(*window, QStringLiteral("treeView"), QStringLiteral("tmp/level2/media/Pictures"))
                    .contains(QStringLiteral("Added picture.png")));
    // Besides the files on disk, the new window's trees must list the added entries once their
    // folders are read.
    EXPECT_TRUE(treeNames(*window, QStringLiteral("treeView_Data"), QStringLiteral("tmp/level2/data/local"))
                    .contains(QStringLiteral("added data.txt")));
}

TEST(PageEdits, AGeneratedDeviceTreeBecomesTheBootImagesSecondStage)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("sample.img"));
    QString error;
    ASSERT_EQ(makeSamplePackage(package, {}, &error), 0) << error.toStdString();
    const QString output = ws.file(QStringLiteral("edited.img"));
    // The DTD and kernel levels give the device-tree page its modules and the kernel folder its
    // dtb.
    const QStringList depth = {QStringLiteral("checkBox_DTD"), QStringLiteral("checkBox_Kernel")};
    // Same as unpackThroughWindow, but with this test's depth boxes.
    auto unpack = [&depth](Wrightbench &window, const QString &path) {
        ModalAnswerer answerer({tickDepth(depth), chooseFile(path)});
        child<QPushButton>(window, QStringLiteral("usbUnpackBtn"))->click();
        return waitForRunEnd(window) && !answerer.shown.isEmpty()
               && answerer.shown.constLast().text == QStringLiteral("Unpack success!");
    };

    QByteArray blob;
    {
        auto window = makeInitializedWindow();
        ASSERT_TRUE(unpack(*window, package));
        showTab(*window, QStringLiteral("tab_KernalDTD"));
        auto *model = qobject_cast<QStandardItemModel *>(
            child<QTreeView>(*window, QStringLiteral("treeView_Kernal"))->model());
        ASSERT_NE(model, nullptr);
        // findItems looks for an exact match among top-level items only, so exactly one
        // "peripherals" module must exist.
        const QList<QStandardItem *> module = model->findItems(QStringLiteral("peripherals"));
        ASSERT_EQ(module.size(), 1);
        // Called directly to fill the device table with this module's devices.
        window->HandleTreeViewClicked(module.front()->index());
        auto *devices = child<QTableWidget>(*window, QStringLiteral("tableWidget_DTD"));
        ASSERT_EQ(devices->item(0, 0)->text(), QStringLiteral("uart_AO"));
        // Unchecking column 1 of uart_AO is the one edit; the last assertion looks for it as a
        // "disabled" status in the target dtd.
        devices->item(0, 1)->setCheckState(Qt::Unchecked);
        {
            ModalAnswerer answerer;
            child<QPushButton>(*window, QStringLiteral("DTBGenerateBtn"))->click();
            ASSERT_EQ(answerer.shown.size(), 1);
            EXPECT_EQ(answerer.shown[0].text, QStringLiteral("Generate dtb file success! "));
        }
        blob = readFile(QStringLiteral("tmp/tarvo.dtb"));
        ASSERT_FALSE(blob.isEmpty());
        // The generate step writes the same blob to both places that the pack reads a generated
        // tree from.
        EXPECT_EQ(readFile(QStringLiteral("tmp/level1/tarvo.dtb")), blob);

        ModalAnswerer answerer({chooseFile(output)});
        child<QPushButton>(*window, QStringLiteral("usbPackBtn"))->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_FALSE(answerer.shown.isEmpty());
        ASSERT_EQ(answerer.shown.constLast().text, QStringLiteral("Pack success!"));
    }

    TempWorkspace fresh;
    auto window = makeInitializedWindow();
    ASSERT_TRUE(unpack(*window, output));
    // After the repack, the boot image's kernel.dtb read back equals the generated blob, so the
    // pack used that blob for the boot image.
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/kernel/kernel.dtb")), blob);
    EXPECT_TRUE(readFile(QStringLiteral("tmp/level1/tarvo_target.dtd")).contains("\tstatus = \"disabled\"; /** Switch the console"));
}
