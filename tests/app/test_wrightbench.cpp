// The main window frame: its state after start-up, its connections, page
// enabling after each unpack step and the reset before the next, the checks
// before a pack, the status area, the workers' result slots and the start of
// an unpack.

#include "core/runlog.h"
#include "guitesting.h"
#include "pageenabling.h"
#include "pipeline/samplepackage.h"
#include "pipeline/showlevel.h"
#include "testsupport.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMovie>
#include <QPushButton>
#include <QTabWidget>
#include <QValidator>

#include <set>

namespace {

// Object names of the menu's enabled, non-separator actions, in menu order.
QStringList enabledActions(Wrightbench &window, const char *menuName)
{
    QStringList names;
    for (QAction *action : child<QMenu>(window, QLatin1String(menuName))->actions())
        if (!action->isSeparator() && action->isEnabled())
            names << action->objectName();
    return names;
}

// Runs the event loop until the run has ended (the Load button is back).
void waitUntilEnabled(QWidget *load)
{
    QElapsedTimer timer;
    timer.start();
    // Polls in 50 ms slices for at most 60 s. On timeout it returns all the same, so callers check
    // the outcome themselves.
    while (!load->isEnabled() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

QString logText()
{
    // The whole current run log, decoded as local 8-bit text.
    return QString::fromLocal8Bit(readFile(RunLog::instance().fileName()));
}

} // namespace

TEST(Wrightbench, StartsIdleWithOnlyTheDepthActionAndLoad)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();

    // The start size is the form's size, 1044×692, which the language tests also give as the
    // minimum.
    EXPECT_EQ(window->size(), QSize(1044, 692));
    // Of the unpack menu's actions, only the depth action is enabled.
    EXPECT_EQ(enabledActions(*window, "menuUnpack"), QStringList{QStringLiteral("actionUnpackDepth")});
    EXPECT_EQ(child<QMenu>(*window, QStringLiteral("menuUnpack"))->title(), QStringLiteral("Setting"));
    EXPECT_TRUE(child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"))->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*window, QStringLiteral("usbPackBtn"))->isEnabled());

    auto *tabs = child<QTabWidget>(*window, QStringLiteral("tabWidget"));
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
        EXPECT_FALSE(tabs->isTabEnabled(i)) << i;
    }
    // Nine tabs, all disabled. "&&" is how a literal "&" is written in a tab text, since a single
    // "&" marks a shortcut.
    EXPECT_EQ(titles, (QStringList{"Product Info", "Default Set", "Base Info", "System APK", "Signature",
                                   "Kernel DTD", "Keys", "Advance", "Data&&Media"}));
    // The DDR page exists but is no longer a tab.
    QWidget *ddrPage = child(*window, QStringLiteral("tab"));
    // The DDR page is not in the tab widget, but it still holds its tree.
    EXPECT_EQ(tabs->indexOf(ddrPage), -1);
    EXPECT_NE(ddrPage->findChild<QWidget *>(QStringLiteral("treeView_DDR")), nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);

    auto *images = child<QTabWidget>(*window, QStringLiteral("imageConfig"));
    for (int i = 0; i < images->count(); ++i)
        EXPECT_FALSE(images->isTabEnabled(i)) << i;
    EXPECT_EQ(images->currentIndex(), 0);
    // Image tab 0 is current, and the button reads "Set" on it.
    EXPECT_EQ(child<QPushButton>(*window, QStringLiteral("imageBtn"))->text(), QStringLiteral("Set"));

    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("label_StatusText"))->text(), QStringLiteral("Ready"));
    // About opens a box; it has no check mark to show.
    EXPECT_FALSE(child<QAction>(*window, QStringLiteral("actionAbout"))->isCheckable());
    EXPECT_TRUE(window->acceptDrops());
    // These controls exist but are hidden from the start.
    for (const char *hidden : {"checkBox_DataVerify", "checkBox_MediaVerify", "ExtractSettingBtn", "ImportSettingBtn",
                               "PartionAdd_Btn", "PartionDel_Btn", "ModifyPartionBtn", "Cus_ConfigButton"})
        EXPECT_TRUE(child(*window, QLatin1String(hidden))->isHidden()) << hidden;
    for (const char *disabled : {"groupBox_Rootfs", "groupBox_Root", "groupBox_Image", "WifiConfig_Btn"})
        EXPECT_FALSE(child(*window, QLatin1String(disabled))->isEnabled()) << disabled;
}

// Every object name that code or tests look up must name one object only.
TEST(Wrightbench, ObjectNamesAreUnique)
{
    // Only constructed, not initialised, so every name checked here comes from building the
    // window.
    Wrightbench window(nullptr, {});
    QMap<QString, int> count;
    for (QObject *o : window.findChildren<QObject *>()) {
        // Parts Qt widgets make for themselves are not ours.
        const bool internal = o->objectName().startsWith(QStringLiteral("qt_"))
                              || (o->parent() && o->parent()->inherits("QTabBar"));
        // Unnamed objects are ignored. Each remaining name is counted, and every count must come
        // out at 1.
        if (!o->objectName().isEmpty() && !internal)
            ++count[o->objectName()];
    }
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

// Every connection target: the controls the page-enabling table names are
// there, of their kind, and no connection made while the window is built
// and initialised misses its signal or slot.
TEST(Wrightbench, EveryConnectionTargetExists)
{
    QStringList warnings;
    // A static pointer, because the handler must be a plain function pointer, so the lambda cannot
    // capture.
    static QStringList *seen = nullptr;
    seen = &warnings;
    // Qt reports a connection to a missing signal or slot as a warning that mentions
    // QObject::connect. Only those messages are collected.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        if (m.contains(QLatin1String("QObject::connect")))
            seen->append(m);
    });
    auto window = makeInitializedWindow();
    // The earlier handler is restored before any assertion, so the checks' output goes where it
    // normally would.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    // Every name the page-enabling table uses, across levels 1 to 10 with both inside values, plus
    // the controls an unpack resets.
    QStringList widgets = unpackControls().widgets, actions = unpackControls().actions;
    for (int level = 1; level <= 10; ++level)
        for (int inside : {0, 1}) {
            const PageEnabling e = pageEnablingFor(level, inside);
            widgets << e.enableWidgets << e.disableWidgets;
            actions << e.enableActions;
        }
    for (const QString &name : widgets)
        EXPECT_NE(window->findChild<QWidget *>(name), nullptr) << name.toStdString();
    for (const QString &name : actions)
        EXPECT_NE(window->findChild<QAction *>(name), nullptr) << name.toStdString();
}

// What each unpack step enables, from the start state of an unpack.
TEST(Wrightbench, ShowWidgetsEnablesWhatEachStepMadeUsable)
{
    const QStringList fields = {"modelEdit", "diskEdit", "vendorEdit", "productEdit"};
    const QStringList watched = QStringList{"groupBox_Image", "groupBox_Root", "groupBox_Rootfs"} + fields;
    const QStringList actions = {"actionPack_Key", "actionAdd_MediaPartition", "actionAdd_DataPartition",
                                 "actionNand_Size", "actionAddSystemPatch", "actionExportSetting",
                                 "actionImportSetting"};
    // One or more handleShowWidgets steps and what must be enabled afterwards.
    struct Case
    {
        const char *what;
        QList<QPair<int, int>> steps; // (ShowLevel, TabInsideShow)
        // Set on the product fields before the steps, so a step that disables them can be told
        // apart from one that leaves them alone.
        bool fieldsEnabledBefore;     // the product fields before the steps
        // Indices of the main tabs that must end up enabled. Every other tab must be disabled.
        std::set<int> tabs;
        QStringList enabledActions;
        QStringList enabledWidgets; // of `watched`
        std::set<int> imageTabs;
    };
    // Level 2 enables no tab because the DDR page is not a tab. Level 7 with inside 1 disables
    // product fields that were enabled and opens image tabs 1 and 2. Level 9 with inside 0 enables
    // the fields and the rootfs group. Logo then system ends with the union. Levels 0, 11 and -1
    // change nothing.
    const Case cases[] = {
        {"device tree", {{1, 0}}, false, {5}, {}, {}, {}},
        {"DDR: its tab is gone", {{2, 0}}, false, {}, {}, {}, {}},
        {"keys", {{3, 0}}, false, {6}, {"actionPack_Key"}, {}, {}},
        {"partition table", {{4, 0}}, false, {2}, {}, {}, {}},
        {"image replacement", {{5, 1}}, false, {7}, {}, {"groupBox_Image"}, {}},
        {"image replacement, no group", {{5, 0}}, false, {7}, {}, {}, {}},
        {"media", {{6, 0}}, false, {8}, {"actionAdd_MediaPartition", "actionAdd_DataPartition", "actionNand_Size"},
         {}, {}},
        {"data", {{6, 1}}, false, {8}, {"actionAdd_MediaPartition", "actionAdd_DataPartition", "actionNand_Size"},
         {}, {}},
        {"logo disables the product fields", {{7, 1}}, true, {0}, {}, {}, {1, 2}},
        {"logo without images", {{7, 0}}, true, {0}, {}, fields, {}},
        {"kernel", {{8, 0}}, false, {7}, {}, {"groupBox_Root"}, {}},
        {"system", {{9, 0}}, false, {3, 0, 7}, {"actionAddSystemPatch"}, QStringList{"groupBox_Rootfs"} + fields, {3}},
        {"system, no fields", {{9, 1}}, false, {3, 0, 7}, {"actionAddSystemPatch"}, {}, {}},
        {"default settings", {{10, 0}}, false, {1, 4}, {"actionExportSetting", "actionImportSetting"}, {}, {0}},
        {"logo then system leaves the fields enabled", {{7, 1}, {9, 0}}, true, {0, 3, 7}, {"actionAddSystemPatch"},
         QStringList{"groupBox_Rootfs"} + fields, {1, 2, 3}},
        {"unknown levels", {{0, 0}, {11, 1}, {-1, 0}}, false, {}, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window for each case, so what earlier cases enabled does not carry over.
        auto window = makeInitializedWindow();
        for (const QString &name : fields)
            child(*window, name)->setEnabled(c.fieldsEnabledBefore);
        for (const auto &[level, inside] : c.steps)
            window->handleShowWidgets(level, inside);

        auto *tabs = child<QTabWidget>(*window, QStringLiteral("tabWidget"));
        // Nine tabs are asserted first, so the index checks mean the same tabs in every case.
        ASSERT_EQ(tabs->count(), 9);
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_EQ(tabs->isTabEnabled(i), c.tabs.count(i) == 1) << "tab " << i;
        for (const QString &name : actions)
            EXPECT_EQ(child<QAction>(*window, name)->isEnabled(), c.enabledActions.contains(name))
                << name.toStdString();
        for (const QString &name : watched)
            EXPECT_EQ(child(*window, name)->isEnabled(), c.enabledWidgets.contains(name)) << name.toStdString();
        auto *images = child<QTabWidget>(*window, QStringLiteral("imageConfig"));
        for (int i = 0; i < images->count(); ++i)
            EXPECT_EQ(images->isTabEnabled(i), c.imageTabs.count(i) == 1) << "image tab " << i;
        // No unpack step on its own enables the pack button.
        EXPECT_FALSE(child(*window, QStringLiteral("usbPackBtn"))->isEnabled());
    }
}

TEST(Wrightbench, ImageButtonReadsSetOnWallpaperAndOpenElsewhere)
{
    auto window = makeInitializedWindow();
    // Following the cases above, these three steps enable image tabs 1 and 2, then 3, then 0.
    // Every image tab is therefore reachable.
    window->handleShowWidgets(7, 1);
    window->handleShowWidgets(9, 0);
    window->handleShowWidgets(10, 0);
    auto *images = child<QTabWidget>(*window, QStringLiteral("imageConfig"));
    auto *button = child<QPushButton>(*window, QStringLiteral("imageBtn"));
    // Visiting 3, then 0, then 3 again checks the label changes in both directions: "Set" on tab
    // 0, "Open" elsewhere.
    for (int index : {1, 2, 3, 0, 3}) {
        images->setCurrentIndex(index);
        EXPECT_EQ(button->text(), index == 0 ? QStringLiteral("Set") : QStringLiteral("Open")) << index;
    }
}

TEST(Wrightbench, BusyStatusRunsTheMovieUntilDone)
{
    auto window = makeInitializedWindow();
    auto *busy = child<QLabel>(*window, QStringLiteral("label_ShowIcon"));
    auto *text = child<QLabel>(*window, QStringLiteral("label_StatusText"));
    auto *icon = child<QLabel>(*window, QStringLiteral("label_StatusIcon"));

    // The busy status starts the loading movie in its own label and sets a 16×16 icon beside the
    // text.
    window->showBusyStatus(QStringLiteral("./res/Unpacking.png"), QStringLiteral("Unpack images ..."));
    ASSERT_NE(busy->movie(), nullptr);
    EXPECT_TRUE(busy->movie()->isValid()) << "res/loading.gif must load";
    EXPECT_EQ(busy->movie()->state(), QMovie::Running);
    EXPECT_EQ(text->text(), QStringLiteral("Unpack images ..."));
    EXPECT_EQ(icon->pixmap().size(), QSize(16, 16));

    // A worker message replaces only the text.
    window->handleShowMessage(QStringLiteral("Unpack logo image ..."));
    EXPECT_EQ(text->text(), QStringLiteral("Unpack logo image ..."));

    // The done status removes both the movie and any pixmap from the busy label and sets a 15×15
    // icon.
    window->showDoneStatus(QStringLiteral("./res/Greenpot1.png"), QStringLiteral("Unpack success"));
    EXPECT_EQ(busy->movie(), nullptr);
    EXPECT_TRUE(busy->pixmap().isNull());
    EXPECT_EQ(text->text(), QStringLiteral("Unpack success"));
    EXPECT_EQ(icon->pixmap().size(), QSize(15, 15));
}

TEST(Wrightbench, WorkerResultsEnableTheRunControlsAndTellTheUser)
{
    struct Case
    {
        const char *what;
        std::function<void(Wrightbench &)> call;
        // The pack button after the call. An unpack error leaves it disabled, while a pack error
        // re-enables it.
        bool packEnabled; // the unpack button and the depth action always come back
        QString status;
        QString boxTitle;
        QString boxText;
        // Success texts are expected in the log. The error texts given here are not.
        bool logged; // the box text reaches the run log
    };
    const QString tip = QStringLiteral("Unpack logo.partition failed");
    const Case cases[] = {
        {"unpack error", [&](Wrightbench &w) { w.handleShowUnpackError(tip); }, false, tip, "Unpack Error", tip,
         false},
        {"pack error", [&](Wrightbench &w) { w.handleShowPackError(tip); }, true, tip, "Pack Error", tip, false},
        {"unpack success", [](Wrightbench &w) { w.handleUnpackSuccess(); }, true, "Unpack success", "Success",
         "Unpack success!", true},
        {"pack success", [](Wrightbench &w) { w.handlePackSuccess(); }, true, "Pack success", "Success",
         "Pack success!", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        // Results are checked against a window whose run controls were disabled, as they are while
        // a worker runs.
        auto window = makeInitializedWindow();
        // As while a worker runs.
        for (const char *name : {"usbUnpackBtn", "usbPackBtn"})
            child(*window, QLatin1String(name))->setEnabled(false);
        child<QAction>(*window, QStringLiteral("actionUnpackDepth"))->setEnabled(false);

        // Each result slot must show exactly one box.
        ModalAnswerer answerer;
        c.call(*window);

        EXPECT_TRUE(child(*window, QStringLiteral("usbUnpackBtn"))->isEnabled());
        EXPECT_TRUE(child<QAction>(*window, QStringLiteral("actionUnpackDepth"))->isEnabled());
        EXPECT_EQ(child(*window, QStringLiteral("usbPackBtn"))->isEnabled(), c.packEnabled);
        EXPECT_EQ(child<QLabel>(*window, QStringLiteral("label_StatusText"))->text(), c.status);
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].title, c.boxTitle);
        EXPECT_EQ(answerer.shown[0].text, c.boxText);
        EXPECT_EQ(logText().contains(c.boxText), c.logged);
    }
}

TEST(Wrightbench, AcceptsDragsOfFilesOnly)
{
    auto window = makeInitializedWindow();
    // The same bytes are offered as a URI list and as plain text. Only the format decides whether
    // the drag is accepted.
    for (const auto &[format, accepted] : {std::pair{"text/uri-list", true}, std::pair{"text/plain", false}}) {
        QMimeData mime;
        mime.setData(QLatin1String(format), "file:///tmp/a.apk\r\n");
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Cleared first so that acceptance can only come from the window's handler.
        event.ignore();
        QApplication::sendEvent(window.get(), &event);
        EXPECT_EQ(event.isAccepted(), accepted) << format;
    }
}

TEST(Wrightbench, DepthMenuKeepsTheDepthWhenCancelled)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    auto *depthAction = child<QAction>(*window, QStringLiteral("actionUnpackDepth"));
    {
        // Ticking Media alone gives depth 0x24, which the log writes as 36.
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Media")})});
        depthAction->trigger();
    }
    EXPECT_EQ(window->unpackDepth(), 0x24);
    EXPECT_TRUE(logText().contains(QStringLiteral("Set Depth level 36")));
    {
        // OK with no box ticked is treated like cancel: the depth stays 0x24.
        ModalAnswerer answerer({tickDepth({})}); // OK with nothing ticked
        depthAction->trigger();
    }
    EXPECT_EQ(window->unpackDepth(), 0x24);
}

TEST(Wrightbench, LoadAsksForDepthThenPackage)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("upgrade.img"));
    ASSERT_TRUE(writeFile(package, "not a package"));
    auto window = makeInitializedWindow();
    // The Default case relies on no JDK being found.
    ASSERT_FALSE(window->jdkAvailable);
    auto *load = child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"));

    // Cancelling the depth dialog leaves everything as it was.
    {
        // Closing the depth dialog ends the click after one dialog, with the depth still at its
        // start value of 0.
        ModalAnswerer answerer({[](QWidget *w) { ModalAnswerer::close(w); }});
        load->click();
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].className, QStringLiteral("CustomizItemDlg"));
    }
    EXPECT_EQ(window->unpackDepth(), 0);

    // Cancelling the file dialog keeps the new depth.
    {
        // The depth is saved as soon as the depth dialog is accepted, so cancelling the file
        // dialog that follows keeps 0x80.
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Logo")})});
        load->click();
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown[1].title, QStringLiteral("Open USB package"));
    }
    EXPECT_EQ(window->unpackDepth(), 0x80);
    EXPECT_TRUE(load->isEnabled());

    // Default settings need Java: refused, nothing started.
    {
        // The depth 0x61f is saved even though the Java check refuses the unpack. The log must
        // have no unpack entry.
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Default")}), chooseFile(package)});
        load->click();
        ASSERT_EQ(answerer.shown.size(), 3);
        EXPECT_EQ(answerer.shown[2].title, QStringLiteral("error"));
        EXPECT_EQ(answerer.shown[2].text, QStringLiteral("No JDK found! Please install a JDK first."));
    }
    EXPECT_EQ(window->unpackDepth(), 0x61f);
    EXPECT_TRUE(load->isEnabled());
    EXPECT_FALSE(logText().contains(QStringLiteral("handleUsbUnpackBtn Unpack")));

    // Media needs no Java: the unpack starts, and ends with the error of a
    // file that is no package, in words; the Load button comes back when it
    // has ended, and the window keeps the depth and the path of the tree it
    // still has.
    {
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_Media")}), chooseFile(package)});
        load->click();
        // The Load button is disabled from the moment the unpack starts until its run ends.
        EXPECT_FALSE(load->isEnabled());
        waitUntilEnabled(load);
        ASSERT_EQ(answerer.shown.size(), 3);
        EXPECT_EQ(answerer.shown[2].title, QStringLiteral("Unpack Error"));
        // What was refused and that nothing was lost, then the library's reason.
        EXPECT_TRUE(answerer.shown[2].text.startsWith(
            QStringLiteral("%1 is not an upgrade package.\nThe current work tree was kept as it was; the run log has "
                           "the details.\n\nReason: ")
                .arg(package)))
            << answerer.shown[2].text.toStdString();
    }
    EXPECT_TRUE(load->isEnabled());
    EXPECT_EQ(window->unpackDepth(), 0x61f);
    EXPECT_TRUE(logText().contains(QStringLiteral("handleUsbUnpackBtn Unpack ") + package));
    // No earlier unpack made a tree, so the path field stays empty after the failed one.
    EXPECT_EQ(child<QLineEdit>(*window, QStringLiteral("pathLabel"))->text(), QString());
}

// The checks before a pack: brightness, then each partition size in use,
// read once into the options the pack is given.
TEST(Wrightbench, CheckPackReadsTheSizesIntoThePackOptions)
{
    // Brightness and partition fields for one CheckPack call, with the box expected, if any, and
    // the sizes read.
    struct Case
    {
        const char *brightness;
        // A null media or data text means that field is disabled and filled with "7", which must
        // then be ignored.
        const char *media; // null: the field is disabled
        const char *data;
        QString box;       // empty: accepted
        // Sizes in MB: the typed gigabytes times 1024.
        int mediaMb = 0, dataMb = 0;
    };
    // 1.5 GB gives 1536 MB and 0.25 GB gives 256 MB. 255 is accepted as brightness but 256 is
    // refused. Empty brightness is accepted, while an empty size counts as 0. The upper limit
    // holds because 2097151 × 1024 = 2147482624 MB stays below 2^31.
    const Case cases[] = {
        {"255", "1.5", "2", QString(), 1536, 2048},
        {"256", "1.5", nullptr, QStringLiteral("Brightness value out of range!")},
        {"", nullptr, "0.25", QString(), 0, 256},
        {"", "0", nullptr, QStringLiteral("MediaPartition size is 0!")},
        {"", "", nullptr, QStringLiteral("MediaPartition size is 0!")},
        {"", "1", "0", QStringLiteral("DataPartition size is 0!")},
        {"", "-1", nullptr, QStringLiteral("MediaPartition size -1 is negative!")},
        {"", "nan", nullptr, QStringLiteral("MediaPartition size nan is not a number!")},
        {"", nullptr, "inf", QStringLiteral("DataPartition size inf is not a number!")},
        {"", nullptr, "3000000", QStringLiteral("DataPartition size 3000000 is too large: at most 2097151 GB!")},
    };
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    // The system size must pass unchanged into the pack options, as 300.
    window->handleSystemImgValue(300);
    window->handleShowWidgets(int(ShowLevel::DataMedia), 0); // the page's fields are inside its tab
    auto *brightness = child<QLineEdit>(*window, QStringLiteral("lineEdit_Brightness"));
    auto *media = child<QLineEdit>(*window, QStringLiteral("lineEdit_MediaPartition"));
    auto *data = child<QLineEdit>(*window, QStringLiteral("lineEdit_DataPartitionSize"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.media ? c.media : "-") + " " + (c.data ? c.data : "-"));
        brightness->setText(QLatin1String(c.brightness));
        // setText bypasses the validator, so CheckPack itself must refuse texts such as "-1" or
        // "nan".
        media->setEnabled(c.media != nullptr);
        media->setText(QLatin1String(c.media ? c.media : "7"));
        data->setEnabled(c.data != nullptr);
        data->setText(QLatin1String(c.data ? c.data : "7"));
        ModalAnswerer answerer;
        // CheckPack returns true exactly when it showed no box.
        EXPECT_EQ(window->CheckPack(), c.box.isEmpty());
        if (!c.box.isEmpty()) {
            ASSERT_EQ(answerer.shown.size(), 1);
            EXPECT_EQ(answerer.shown[0].text, c.box);
            continue;
        }
        EXPECT_TRUE(answerer.shown.isEmpty());
        // The options are read only after an accepted check.
        const PackOptions &options = window->lastPackOptions();
        EXPECT_EQ(options.systemSizeMb, 300);
        EXPECT_EQ(options.mediaEnabled, c.media != nullptr);
        EXPECT_EQ(options.mediaSizeMb, c.mediaMb);
        EXPECT_EQ(options.dataEnabled, c.data != nullptr);
        EXPECT_EQ(options.dataSizeMb, c.dataMb);
    }
    // The fields take sizes in gigabytes only: no sign, no words, no exponent.
    for (QLineEdit *field : {media, data}) {
        // Each typed text is refused outright as Invalid, not left Intermediate. This includes
        // "1,5", which uses a comma as the decimal mark.
        for (const char *typed : {"-1", "nan", "inf", "1e3", "1,5"}) {
            QString text = QLatin1String(typed);
            int at = text.size();
            EXPECT_EQ(field->validator()->validate(text, at), QValidator::Invalid) << typed;
        }
        QString good = QStringLiteral("1.25");
        int at = good.size();
        EXPECT_EQ(field->validator()->validate(good, at), QValidator::Acceptable);
    }
}

// An unpack starts from nothing: once its tree replaced the previous one,
// what the previous package enabled is disabled again and what the pages
// kept is gone.
TEST(Wrightbench, AnUnpackTakesBackWhatThePreviousOneHandedOut)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("upgrade.img"));
    QString error;
    // makeSamplePackage returns 0 on success, and fills `error` otherwise.
    ASSERT_EQ(makeSamplePackage(package, {}, &error), 0) << error.toStdString();
    auto window = makeInitializedWindow();
    // Stands in for a previous package: a system size, every step handed out (level 9 with inside
    // 0, which enables the product fields), and every reset control enabled.
    window->handleSystemImgValue(300);
    for (int level = 1; level <= 10; ++level)
        window->handleShowWidgets(level, level == 9 ? 0 : 1);
    for (const QString &name : unpackControls().widgets)
        child(*window, name)->setEnabled(true);

    auto *load = child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"));
    {
        // The device tree only: its step hands out none of these controls.
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_DTD")}), chooseFile(package)});
        load->click();
        waitUntilEnabled(load);
        ASSERT_EQ(answerer.shown.size(), 3);
        // The third box must report success, so the new tree really replaced the old one.
        EXPECT_EQ(answerer.shown[2].title, QStringLiteral("Success"));
    }
    for (const QString &name : unpackControls().actions)
        EXPECT_FALSE(child<QAction>(*window, name)->isEnabled()) << name.toStdString();
    for (const QString &name : unpackControls().widgets)
        EXPECT_FALSE(child(*window, name)->isEnabled()) << name.toStdString();
    auto *images = child<QTabWidget>(*window, QStringLiteral("imageConfig"));
    for (int i = 0; i < images->count(); ++i)
        EXPECT_FALSE(images->isTabEnabled(i)) << i;
    // With everything disabled the pack check passes. It reads a system size of 0 and no patch
    // folder, so neither value survives from the previous package.
    ASSERT_TRUE(window->CheckPack());
    EXPECT_EQ(window->lastPackOptions().systemSizeMb, 0);
    EXPECT_TRUE(window->lastPackOptions().patchFolder.isEmpty());
}

