// The Load and Pack buttons of the main window driving real runs: the
// dialogs answered as a user would, the result boxes, and the run controls,
// which stay disabled until the worker has finished.

#include "workflow_fixtures.h"

#include "guitesting.h"
#include "testsupport.h"

#include "outside/orvimagepack/orvimagepack.h"
#include "pipeline/samplepackage.h"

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
