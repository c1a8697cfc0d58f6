// The Load and Pack buttons of the main window driving real runs: the
// dialogs answered as a user would, the result boxes, and the run controls,
// which stay disabled until the worker has finished.

#include "workflow_fixtures.h"

#include "guitesting.h"
#include "testsupport.h"

#include "outside/orvimagepack/orvimagepack.h"
#include "pipeline/samplepackage.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Closes a message box after noting whether the run controls were enabled
// while it was up (the worker waits for it, so it is still running).
ModalAnswerer::Handler noteControlsAndClose(Wrightbench &window, QList<bool> &loadEnabled)
{
    return [&window, &loadEnabled](QWidget *w) {
        loadEnabled << (window.findChild<QPushButton *>(QStringLiteral("usbUnpackBtn"))->isEnabled()
                        || window.findChild<QPushButton *>(QStringLiteral("usbPackBtn"))->isEnabled());
        ModalAnswerer::close(w);
    };
}

// The tabs and the work-tree actions that are enabled: while a run goes on
// there must be none.
QStringList enabledPagesAndActions(Wrightbench &window)
{
    QStringList out;
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabEnabled(i))
            out << QStringLiteral("tab %1").arg(i);
    for (const char *name : {"actionAddSystemPatch", "actionPack_Key", "actionImportSetting", "actionAdd_DataPartition",
                             "actionAdd_MediaPartition"})
        if (window.findChild<QAction *>(QLatin1String(name))->isEnabled())
            out << QLatin1String(name);
    return out;
}

QString statusText(Wrightbench &window)
{
    return window.findChild<QLabel *>(QStringLiteral("label_StatusText"))->text();
}

} // namespace

TEST(RunButtons, UnpackAndPackTheSampleThroughTheButtons)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("sample.img"));
    QString error;
    ASSERT_EQ(makeSamplePackage(package, {}, &error), 0) << error.toStdString();
    auto window = makeInitializedWindow();
    auto *load = child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"));
    auto *pack = child<QPushButton>(*window, QStringLiteral("usbPackBtn"));
    QList<bool> controlsDuringBoxes;

    {
        // Everything but the system apks (decoding them needs Java, which the
        // window's start-up probe was kept from finding).
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Kernel"), QStringLiteral("checkBox_Product"),
                                           QStringLiteral("checkBox_Logo"), QStringLiteral("checkBox_Media"),
                                           QStringLiteral("checkBox_Data")}),
                                chooseFile(package), noteControlsAndClose(*window, controlsDuringBoxes)});
        load->click();
        EXPECT_FALSE(load->isEnabled());
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_EQ(answerer.shown.size(), 3);
        EXPECT_EQ(answerer.shown[2].title, QStringLiteral("Success"));
        EXPECT_EQ(answerer.shown[2].text, QStringLiteral("Unpack success!"));
    }
    EXPECT_EQ(controlsDuringBoxes, QList<bool>{false});
    const QStringList afterUnpack = enabledPagesAndActions(*window);
    EXPECT_TRUE(afterUnpack.contains(QStringLiteral("tab 0"))) << afterUnpack.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(pack->isEnabled());
    EXPECT_EQ(statusText(*window), QStringLiteral("Unpack success"));
    EXPECT_EQ(child<QLineEdit>(*window, QStringLiteral("pathLabel"))->text(), package);
    for (const char *path : {"./tmp/level2/system/build.prop", "./tmp/level2/kernel/initrd/init.rc",
                             "./tmp/level2/recovery/initrd/default.prop", "./tmp/level2/logo_res/poweron",
                             "./tmp/level2/media/Pictures", "./tmp/level2/data/local/welcome.txt"})
        EXPECT_TRUE(QFileInfo::exists(QLatin1String(path))) << path;

    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/kernel/initrd/init.rc"), "on init\n    start edited\n"));
    const QString output = ws.file(QStringLiteral("packed.img"));
    QList<QStringList> pagesDuringPack;
    {
        const ModalAnswerer::Handler noteControls = noteControlsAndClose(*window, controlsDuringBoxes);
        ModalAnswerer answerer({chooseFile(output), [&](QWidget *w) {
                                    pagesDuringPack << enabledPagesAndActions(*window);
                                    noteControls(w);
                                }});
        pack->click();
        EXPECT_FALSE(pack->isEnabled());
        // The tabs and the actions that change the work tree wait for the
        // pack: a patch imported now would be deleted under its copy.
        EXPECT_EQ(enabledPagesAndActions(*window), QStringList());
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown[0].title, QStringLiteral("Pack package"));
        EXPECT_EQ(answerer.shown[1].title, QStringLiteral("Success"));
        EXPECT_EQ(answerer.shown[1].text, QStringLiteral("Pack success!"));
    }
    EXPECT_EQ(controlsDuringBoxes, (QList<bool>{false, false}));
    EXPECT_EQ(pagesDuringPack, QList<QStringList>{QStringList()}) << "enabled while the pack still ran";
    EXPECT_EQ(enabledPagesAndActions(*window), afterUnpack) << "the state before the pack comes back";
    EXPECT_TRUE(pack->isEnabled());
    EXPECT_TRUE(child<QAction>(*window, QStringLiteral("actionUnpackDepth"))->isEnabled());
    EXPECT_EQ(statusText(*window), QStringLiteral("Pack success"));
    COrvImagePack library;
    EXPECT_GE(library.OrvImg_check(QFile::encodeName(output).constData()), 0) << library.lastError();
    // Only the boot image held the edit: the others, the media image in the
    // sizes the page showed among them, go into the package as they came.
    const QString log = runLogText();
    for (const char *kept : {"system.PARTITION", "data.PARTITION", "media.PARTITION", "logo.PARTITION",
                             "recovery.PARTITION"})
        EXPECT_TRUE(log.contains(QLatin1String(kept) + QStringLiteral(" unchanged, kept as is"))) << kept;
    EXPECT_FALSE(log.contains(QStringLiteral("boot.PARTITION unchanged")));
    EXPECT_LE(QFileInfo(output).size(), QFileInfo(package).size() + 1024 * 1024);
}

// After the data step's conversion error the run goes on; the run controls
// must stay disabled until it has really ended.
TEST(RunButtons, ControlsStayDisabledAfterAnErrorTheRunSurvives)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("broken data.img"));
    FixtureOptions options;
    options.dataPartition = QByteArray(8192, 'x');
    writeFixturePackage(package, options);
    auto window = makeInitializedWindow();
    auto *load = child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"));
    QList<bool> controlsDuringBoxes;
    ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Data"), QStringLiteral("checkBox_Kernel")}),
                            chooseFile(package), noteControlsAndClose(*window, controlsDuringBoxes),
                            noteControlsAndClose(*window, controlsDuringBoxes)});
    load->click();
    ASSERT_TRUE(waitForRunEnd(*window));
    ASSERT_EQ(answerer.shown.size(), 4);
    EXPECT_EQ(answerer.shown[2].title, QStringLiteral("Unpack Error"));
    // The failing step, then the converter's reason.
    EXPECT_TRUE(answerer.shown[2].text.startsWith(QStringLiteral("image Convert to ext4 form failed!\n\nReason: ")))
        << answerer.shown[2].text.toStdString();
    EXPECT_EQ(answerer.shown[3].text, QStringLiteral("Unpack success!"));
    EXPECT_EQ(controlsDuringBoxes, (QList<bool>{false, false}));
    EXPECT_TRUE(load->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("./tmp/level2/kernel/initrd/init.rc")));
}

// A load of a file that is not a package, after a good one: refused in the
// user's words before anything is cleared; the work tree, the pages and what
// is enabled stay as they were.
TEST(RunButtons, ALoadOfANonPackageKeepsTheTreeAndThePages)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("sample.img"));
    QString error;
    ASSERT_EQ(makeSamplePackage(package, {}, &error), 0) << error.toStdString();
    auto window = makeInitializedWindow();
    auto *load = child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"));
    auto *pack = child<QPushButton>(*window, QStringLiteral("usbPackBtn"));
    const QStringList areas = {QStringLiteral("checkBox_Kernel"), QStringLiteral("checkBox_Product"),
                               QStringLiteral("checkBox_Media"), QStringLiteral("checkBox_Data"),
                               QStringLiteral("checkBox_DTD")};
    {
        ModalAnswerer answerer({tickDepth(areas), chooseFile(package), ModalAnswerer::close});
        load->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_EQ(answerer.shown.size(), 3);
        ASSERT_EQ(answerer.shown[2].text, QStringLiteral("Unpack success!"));
    }
    // What a user sees of the loaded package.
    auto pageState = [&] {
        QStringList state = enabledPagesAndActions(*window);
        for (const char *name : {"modelEdit", "lineEdit_MediaPartition", "lineEdit_DataPartitionSize", "pathLabel"}) {
            auto *edit = child<QLineEdit>(*window, QLatin1String(name));
            state << QStringLiteral("%1=%2 %3").arg(QLatin1String(name), edit->text()).arg(edit->isEnabled());
        }
        for (const char *name : {"treeView", "treeView_Data", "treeView_Kernal"}) {
            auto *view = child<QAbstractItemView>(*window, QLatin1String(name));
            state << QStringLiteral("%1 rows %2 %3")
                         .arg(QLatin1String(name))
                         .arg(view->model() ? view->model()->rowCount(view->rootIndex()) : -1)
                         .arg(view->isEnabled());
        }
        state << QStringLiteral("pack %1").arg(pack->isEnabled());
        return state;
    };
    const QStringList pagesBefore = pageState();
    ASSERT_TRUE(pagesBefore.contains(QStringLiteral("pack 1")));
    ASSERT_TRUE(writeFile(QStringLiteral("./tmp/level2/system/my-work.txt"), "kept\n"));
    const QMap<QString, QByteArray> treeBefore = treeContents(QStringLiteral("./tmp"));

    const QString notAPackage = ws.file(QStringLiteral("notes.img"));
    ASSERT_TRUE(writeFile(notAPackage, "a text file renamed\n"));
    // And a whole package that fails half-way, its first level written.
    const QString broken = ws.file(QStringLiteral("no recovery.img"));
    FixtureOptions noRecovery;
    noRecovery.recovery = false;
    writeFixturePackage(broken, noRecovery);
    const struct
    {
        QString file;
        QString area;
        QString says;
    } loads[] = {
        {notAPackage, QStringLiteral("checkBox_Logo"), notAPackage + QStringLiteral(" is not an upgrade package.")},
        {broken, QStringLiteral("checkBox_Kernel"), QStringLiteral("Unpack recovery.partition failed!")},
    };
    for (const auto &bad : loads) {
        SCOPED_TRACE(bad.file.toStdString());
        {
            ModalAnswerer answerer({tickDepth({bad.area}), chooseFile(bad.file), ModalAnswerer::close});
            load->click();
            ASSERT_TRUE(waitForRunEnd(*window));
            ASSERT_EQ(answerer.shown.size(), 3);
            EXPECT_EQ(answerer.shown[2].title, QStringLiteral("Unpack Error"));
            EXPECT_TRUE(answerer.shown[2].text.startsWith(bad.says)) << answerer.shown[2].text.toStdString();
        }
        // Let the views take in what changed on disk, as they would for a user.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(treeContents(QStringLiteral("./tmp")), treeBefore);
        EXPECT_EQ(pageState(), pagesBefore);
        EXPECT_TRUE(load->isEnabled());
        EXPECT_TRUE(child<QAction>(*window, QStringLiteral("actionUnpackDepth"))->isEnabled());
    }
}
