// Interface language, user guide, About and self-upgrade of the main window.

#include "core/configitem.h"
#include "core/runlog.h"
#include "filemanager.h"
#include "guitesting.h"
#include "testsupport.h"
#include "updatefixture.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeView>

#include <functional>

namespace {

// Records what the window hands to the desktop, for as long as it lives.
struct OpenedPaths
{
    // Installs a recorder as the file opener and keeps the one it replaced. The lambda captures
    // `this`, so the object must stay where it was built while the recorder is installed.
    OpenedPaths()
    {
        previous = setFileOpener([this](const QString &path) { paths << path; });
    }
    // Puts back the opener that was in place before. An OpenedPaths made inside one loop pass
    // therefore stops recording when that pass ends, and the next pass starts from the earlier
    // opener.
    ~OpenedPaths() { setFileOpener(previous); }
    // Every path handed to the opener, in the order it came. Empty means nothing was opened.
    QStringList paths;
    // The opener that was installed before this one; the destructor restores it.
    FileOpener previous;
};

// A few texts of the frame, a page and a menu, and the language actions.
struct Shown
{
    // `load` is the Load button, `menu` the unpack menu's title and `tab` the third main tab.
    // `pageLabel` is the BTN_changeUboot button, `header` the first column header of the partition
    // table and `status` the status line.
    QString load, menu, tab, pageLabel, header, status;
    // The checked state of the English and Chinese language actions.
    bool english, chinese;
};

// Reads each text from the live widgets, found by object name, so the values reflect the current
// language rather than any cached copy. Tab index 2 is the third tab, which reads "Base Info" in
// English.
Shown shown(Wrightbench &w)
{
    auto *tabs = child<QTabWidget>(w, QStringLiteral("tabWidget"));
    auto *partitions = child<QTableView>(w, QStringLiteral("tableView_Partion"));
    return {child<QPushButton>(w, QStringLiteral("usbUnpackBtn"))->text(),
            child<QMenu>(w, QStringLiteral("menuUnpack"))->title(),
            tabs->tabText(2),
            child<QPushButton>(w, QStringLiteral("BTN_changeUboot"))->text(),
            partitions->model()->headerData(0, Qt::Horizontal).toString(),
            child<QLabel>(w, QStringLiteral("label_StatusText"))->text(),
            child<QAction>(w, QStringLiteral("actionEnglish_2"))->isChecked(),
            child<QAction>(w, QStringLiteral("actionChinese_2"))->isChecked()};
}

// `englishChecked` is false when the saved language is neither English nor Chinese, because then
// no language action is checked. The Chinese action must be unchecked in every English state.
// `pageLabel` is not checked here.
void expectEnglish(Wrightbench &w, bool englishChecked)
{
    const Shown s = shown(w);
    EXPECT_EQ(s.load, QStringLiteral("Load"));
    EXPECT_EQ(s.menu, QStringLiteral("Setting"));
    EXPECT_EQ(s.tab, QStringLiteral("Base Info"));
    EXPECT_EQ(s.header, QStringLiteral("name"));
    EXPECT_EQ(s.status, QStringLiteral("Ready"));
    EXPECT_EQ(s.english, englishChecked);
    EXPECT_FALSE(s.chinese);
}

// Beyond the fixed Chinese texts, the button label must no longer hold the English word "Replace".
// This catches a widget that was left out of retranslation.
void expectChinese(Wrightbench &w)
{
    const Shown s = shown(w);
    EXPECT_EQ(s.load, QStringLiteral("加载"));
    EXPECT_EQ(s.menu, QStringLiteral("设置"));
    EXPECT_EQ(s.tab, QStringLiteral("基本信息"));
    EXPECT_EQ(s.header, QStringLiteral("名称"));
    EXPECT_EQ(s.status, QStringLiteral("就绪"));
    EXPECT_FALSE(s.pageLabel.contains(QStringLiteral("Replace"))) << s.pageLabel.toStdString();
    EXPECT_FALSE(s.english);
    EXPECT_TRUE(s.chinese);
    // Qt's own dialogs follow.
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

} // namespace

// Each trigger must switch the texts and also store its code under UILanguage.
TEST(Language, SwitchingToChineseAndBackSavesEachChoice)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    // A fresh workspace starts in English with the English action checked.
    expectEnglish(*window, true);

    child<QAction>(*window, QStringLiteral("actionChinese_2"))->trigger();
    expectChinese(*window);
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QStringLiteral("zh_CN"));

    child<QAction>(*window, QStringLiteral("actionEnglish_2"))->trigger();
    expectEnglish(*window, true);
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QStringLiteral("en_US"));
    // After two saves the file must hold a single UILanguage entry, so each save replaces the item
    // instead of adding another.
    EXPECT_EQ(readFile(QStringLiteral("res/ConfigItem.xml")).count("<ItemName>UILanguage</ItemName>"), 1);
    // The title keeps the program's version.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvanix ") + QLatin1String(kAppNameVersion));
    // Qt's own "Cancel" is English again, so switching back also removes Qt's translator and does
    // not only change the window's.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// The status line shows again in the new language whoever set it, a
// worker's text with its arguments too; the title keeps the version.
TEST(Language, SwitchingRetranslatesTheStatusLineAndKeepsTheVersion)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    auto *status = child<QLabel>(*window, QStringLiteral("label_StatusText"));
    const QString title = QStringLiteral("Orvanix ") + QLatin1String(kAppNameVersion);
    // One way of setting the status line, with the expected text in each language.
    struct Case
    {
        const char *what;
        std::function<void()> show;
        QString english, chinese; // English as en.ts spells it; Chinese from ch.ts
    };
    // Three sources are covered. One is a text the window sets itself. One is a worker text
    // translated in the PackThread context with %1 filled in, which must be retranslated with its
    // argument kept. The last is a bare path, which has no translation and must come through
    // unchanged.
    const Case cases[] = {
        {"the frame's own text", [&] { window->handleUnpackSuccess(); }, "Unpack success", "解包成功"},
        {"a worker's text with an argument",
         [&] { window->handleShowMessage(QCoreApplication::translate("PackThread", "Pack images to %1 ...").arg("/tmp/new.img")); },
         "Pack images to /tmp/new.img ...", "正在打包镜像到 /tmp/new.img ..."},
        {"a text from no translation stays", [&] { window->handleShowMessage(QStringLiteral("/tmp/new.img")); },
         "/tmp/new.img", "/tmp/new.img"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // handleUnpackSuccess shows a message box, so each pass keeps an answerer in scope to
        // dismiss it.
        ModalAnswerer answerer;
        // Each case sets its text under English and then goes to Chinese and back, so
        // retranslation is checked in both directions. The title must keep the version after each
        // switch.
        window->applyLanguage(QStringLiteral("en_US"), false);
        c.show();
        EXPECT_EQ(status->text(), c.english);
        window->applyLanguage(QStringLiteral("zh_CN"), false);
        EXPECT_EQ(status->text(), c.chinese);
        EXPECT_EQ(window->windowTitle(), title);
        window->applyLanguage(QStringLiteral("en_US"), false);
        EXPECT_EQ(status->text(), c.english);
        EXPECT_EQ(window->windowTitle(), title);
    }
}

// The window starts at the form's size, which is its smallest; it can grow,
// and the pages grow with it.
TEST(Language, TheWindowGrowsBeyondItsSmallestSize)
{
    TempWorkspace ws;
    // The window is built and prepared by hand here instead of through makeInitializedWindow.
    auto window = std::make_unique<Wrightbench>(nullptr, Qt::WindowFlags());
    const QByteArray path = qgetenv("PATH");
    // PATH is empty only while the window is prepared. It is restored right after, so the rest of
    // the run sees the usual search path.
    qputenv("PATH", "");
    prepareMainWindow(*window);
    qputenv("PATH", path);
    // The smallest size is the same 1044×692 the window starts at.
    EXPECT_EQ(window->minimumSize(), QSize(1044, 692));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvanix ") + QLatin1String(kAppNameVersion));
    window->show();
    auto *tabs = child<QTabWidget>(*window, QStringLiteral("tabWidget"));
    auto *hotseat = child<QTableView>(*window, QStringLiteral("tableViewDesktop"));
    // The Default Set page holds the hotseat table, so it is made current. processEvents lets the
    // layout run before the sizes are taken.
    tabs->setCurrentWidget(child<QWidget>(*window, QStringLiteral("tab_Default")));
    QCoreApplication::processEvents();
    const QSize tabsBefore = tabs->size();
    const QSize hotseatBefore = hotseat->size();
    window->resize(1400, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(1400, 900));
    EXPECT_GT(tabs->width(), tabsBefore.width());
    EXPECT_GT(tabs->height(), tabsBefore.height());
    EXPECT_GT(hotseat->width(), hotseatBefore.width());
    // A request below the minimum is clamped. Asking for 800×600 leaves the window at 1044×692.
    window->resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(1044, 692));
}

// The Data&Media trees show our own column names and kinds of file, and
// dates in the interface's locale.
TEST(Language, TheFileTreesSpeakTheInterfaceLanguage)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/data/notes.txt"), "text"));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/data/README"), "text"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level2/data/app")));
    // A fixed modification time of 9 March 2024, 14:05 makes the date column predictable in both
    // locales.
    const QDateTime stamp(QDate(2024, 3, 9), QTime(14, 5));
    for (const char *name : {"notes.txt", "README"}) {
        QFile f(QStringLiteral("tmp/level2/data/") + QLatin1String(name));
        // setFileTime needs an open file. ReadWrite opens it without truncating the text just
        // written.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    auto window = makeInitializedWindow();
    window->handleLoadData(0);
    auto *tree = child<QTreeView>(*window, QStringLiteral("treeView_Data"));
    QAbstractItemModel *model = tree->model();
    ASSERT_NE(model, nullptr);
    // Polls for up to 10 s, processing events between scans, because the rows can appear only
    // after events run. It returns the Type and Date Modified columns (2 and 3) of the named row.
    // If the row never shows up it returns an empty list, so value(0) gives an empty string and
    // the check fails without crashing.
    auto row = [&](const QString &name) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
                const QModelIndex index = model->index(r, 0, tree->rootIndex());
                if (index.data().toString() == name)
                    return QStringList{model->index(r, 2, tree->rootIndex()).data().toString(),
                                       model->index(r, 3, tree->rootIndex()).data().toString()};
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return QStringList();
    };
    // The header texts of the first four columns: name, size, type and date.
    auto headers = [&] {
        QStringList texts;
        for (int c = 0; c < 4; ++c)
            texts << model->headerData(c, Qt::Horizontal).toString();
        return texts;
    };

    window->applyLanguage(QStringLiteral("zh_CN"), false);
    EXPECT_EQ(headers(), (QStringList{"名称", "大小", "类型", "修改日期"}));
    // Each row must get a translated type. A folder gets its own word. notes.txt gets its suffix
    // in capitals followed by the word for file. README has no suffix and gets the plain word for
    // file.
    EXPECT_EQ(row("app").value(0), QStringLiteral("文件夹"));
    EXPECT_EQ(row("notes.txt").value(0), QStringLiteral("TXT 文件"));
    EXPECT_EQ(row("README").value(0), QStringLiteral("文件"));
    // zh_CN's short date: year first, "2024/3/9"; en_US's: month first, "3/9/24".
    EXPECT_TRUE(row("notes.txt").value(1).startsWith(QStringLiteral("2024/3/9"))) << row("notes.txt").value(1).toStdString();

    // Switching back retranslates the same rows in place. The date is matched only as a prefix
    // because the time follows it.
    window->applyLanguage(QStringLiteral("en_US"), false);
    EXPECT_EQ(headers(), (QStringList{"Name", "Size", "Type", "Date Modified"}));
    EXPECT_EQ(row("app").value(0), QStringLiteral("Folder"));
    EXPECT_EQ(row("notes.txt").value(0), QStringLiteral("TXT file"));
    EXPECT_TRUE(row("notes.txt").value(1).startsWith(QStringLiteral("3/9/24"))) << row("notes.txt").value(1).toStdString();
}

// The Signature page's key kinds and the Default Set page's languages and
// time zones follow the interface language; the codes the page reads back
// stay in the entries.
TEST(Language, KeyKindsLanguagesAndTimeZonesAreTranslated)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    auto *languages = child<QComboBox>(*window, QStringLiteral("comboBox_Language"));
    auto *zones = child<QComboBox>(*window, QStringLiteral("comboBox_TimeZone"));
    auto *keys = child<QLabel>(*window, QStringLiteral("label_KeyFingerprints"));
    // Matches an entry by its start or its end. Language entries end with their code, such as
    // "(de_DE)", and time zone entries begin with their zone id. Returns an empty string when
    // nothing matches.
    auto entry = [](QComboBox *box, const QString &start) {
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).startsWith(start) || box->itemText(i).endsWith(start))
                return box->itemText(i);
        return QString();
    };
    window->applyLanguage(QStringLiteral("zh_CN"), false);
    EXPECT_EQ(entry(languages, "(de_DE)"), QStringLiteral("德语，德国 (de_DE)"));
    // The trailing space makes "Asia/Shanghai" match only as a whole id. In Chinese, the zone's
    // name follows the offset.
    EXPECT_EQ(entry(zones, "Asia/Shanghai "), QStringLiteral("Asia/Shanghai GMT+8:00 中国标准时间"));
    for (const char *kind : {"OTA 升级", "平台", "媒体", "共享"})
        EXPECT_TRUE(keys->text().contains(QString::fromUtf8(kind))) << kind;
    // The English kind must be gone, not merely joined by the Chinese one.
    EXPECT_FALSE(keys->text().contains(QStringLiteral("Platform")));

    window->applyLanguage(QStringLiteral("en_US"), false);
    EXPECT_EQ(entry(languages, "(de_DE)"), QStringLiteral("German, Germany (de_DE)"));
    // In English the zone entry ends at the offset, with no name after it.
    EXPECT_EQ(entry(zones, "Asia/Shanghai "), QStringLiteral("Asia/Shanghai GMT+8:00"));
    EXPECT_TRUE(keys->text().contains(QStringLiteral("Platform")));
}

// A text cut by its column is elided in the middle and shown whole as the
// cell's tooltip; a combo box shows its whole current text as its tooltip.
TEST(Language, CutTextsShowWholeInATooltip)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    // At its smallest size the window leaves the column too narrow for the long name. The
    // ASSERT_LT below guards that premise.
    window->resize(window->minimumSize());
    window->show();
    auto *tabs = child<QTabWidget>(*window, QStringLiteral("tabWidget"));
    // Every tab starts disabled before an unpack, so tab 1 is enabled by hand to reach the table.
    tabs->setTabEnabled(1, true);
    tabs->setCurrentIndex(1);
    auto *hotseat = child<QTableView>(*window, QStringLiteral("tableViewDesktop"));
    auto *model = qobject_cast<QStandardItemModel *>(hotseat->model());
    ASSERT_NE(model, nullptr);
    const QString longName = QStringLiteral("com.example.launcher.with.a.very.long.package.path.MainLauncherActivity");
    // The table has four columns, and the long name goes into column 1, the cell the tooltip is
    // asked for.
    model->appendRow({new QStandardItem(QStringLiteral("com.example")), new QStandardItem(longName),
                      new QStandardItem(QStringLiteral("0")), new QStandardItem(QStringLiteral("0"))});
    QCoreApplication::processEvents();
    EXPECT_EQ(hotseat->textElideMode(), Qt::ElideMiddle);

    const QRect cell = hotseat->visualRect(model->index(0, 1));
    ASSERT_LT(cell.width(), hotseat->fontMetrics().horizontalAdvance(longName));
    // A tooltip request at the cell's centre is sent to the viewport, which is where item views
    // handle tooltip events.
    QHelpEvent help(QEvent::ToolTip, cell.center(), hotseat->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(hotseat->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), longName);
    // Hidden again so the tooltip does not carry into later tests.
    QToolTip::hideText();

    auto *ime = child<QComboBox>(*window, QStringLiteral("comboBox_InputMethod"));
    ime->addItem(longName);
    // The tooltip must follow a change of the current item, not only the text set when the box was
    // filled.
    ime->setCurrentIndex(ime->count() - 1);
    EXPECT_EQ(ime->toolTip(), longName);
}

TEST(Language, AFreshStartAfterChoosingChineseStartsInChinese)
{
    TempWorkspace ws;
    {
        auto window = makeInitializedWindow();
        window->handlSwitchToChineseUI();
    }
    // The window's translators went with it.
    EXPECT_EQ(QCoreApplication::translate("Wrightbench", "Ready"), QStringLiteral("Ready"));
    auto window = makeInitializedWindow();
    expectChinese(*window);
}

// A saved language other than en_US or zh_CN leaves the window in English with neither action
// checked.
TEST(Language, AnyOtherLanguageAppliesNothing)
{
    TempWorkspace ws;
    ASSERT_TRUE(setConfigItem(QStringLiteral("UILanguage"), QStringLiteral("de_DE")));
    auto window = makeInitializedWindow();
    expectEnglish(*window, false);
    // "zh" is not the zh_CN code. Even with true as the second argument, nothing switches and the
    // saved value stays de_DE.
    window->applyLanguage(QStringLiteral("zh"), true);
    expectEnglish(*window, false);
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QStringLiteral("de_DE"));
}

// A configuration that cannot be written: the box says so, the language
// switches for this run all the same.
TEST(Language, AFailedSaveShowsTheErrorAndStillSwitches)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    // With the configuration file gone, the save in the switch fails.
    ASSERT_TRUE(QFile::remove(QStringLiteral("res/ConfigItem.xml")));
    ModalAnswerer answerer;
    window->handlSwitchToChineseUI();
    ASSERT_EQ(answerer.shown.size(), 1);
    // The error box is already in Chinese, which shows the language was applied before the failed
    // save was reported.
    EXPECT_EQ(answerer.shown[0].text, QStringLiteral("无法找到 ./res/ConfigItem.xml！"));
    expectChinese(*window);
}

TEST(Language, ManualFollowsTheSavedLanguage)
{
    const QString english = QStringLiteral("Orvanix Imagewright User Guide.html");
    const QString chinese = QStringLiteral("Orvanix Imagewright 用户指南.html");
    // One layout of the Manual folder and the path the Manual action must hand to the desktop.
    struct Case
    {
        const char *what;
        QString language;
        QStringList files;
        QString opened; // in Manual/; empty: the folder
    };
    // The expected guide is picked by language from among other files, and a.txt is ignored. An
    // unknown language, a missing guide, or a name that does not begin with the guide's title all
    // fall back to opening the folder.
    const Case cases[] = {
        {"English", "en_US", {"a.txt", chinese, english}, english},
        {"Chinese", "zh_CN", {english, chinese}, chinese},
        {"other language", "de_DE", {english, chinese}, ""},
        {"no guide of the language", "zh_CN", {english}, ""},
        {"the title must begin the name", "en_US", {"Copy of " + english}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own workspace. Manual is cleared so that only the case's files are in
        // it.
        TempWorkspace ws;
        QDir(QStringLiteral("Manual")).removeRecursively();
        for (const QString &name : c.files)
            ASSERT_TRUE(writeFile(QStringLiteral("Manual/") + name, "<html></html>"));
        ASSERT_TRUE(setConfigItem(QStringLiteral("UILanguage"), c.language));
        auto window = makeInitializedWindow();
        OpenedPaths opened;
        child<QAction>(*window, QStringLiteral("actionManual_2"))->trigger();
        const QString folder = QDir(ws.path()).absoluteFilePath(QStringLiteral("Manual"));
        // Exactly one path must be handed over, given as an absolute path under the workspace.
        EXPECT_EQ(opened.paths, QStringList{c.opened.isEmpty() ? folder : folder + QLatin1Char('/') + c.opened});
    }
}

// The build makes both guides.
TEST(Language, BothGuidesAreBuilt)
{
    // Checks the guides in the build directory, not in a workspace. Each must embed its images as
    // base64 PNG data and must name the command-line tool.
    for (const char *name : {"Orvanix Imagewright User Guide.html", "Orvanix Imagewright 用户指南.html"}) {
        const QByteArray html = readFile(buildDir() + QStringLiteral("/Manual/") + QString::fromUtf8(name));
        EXPECT_TRUE(html.contains("<img src=\"data:image/png;base64,")) << name;
        EXPECT_TRUE(html.contains("imagewright-cli")) << name;
    }
}

TEST(Language, AboutIsAPlainMenuEntry)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    auto *about = child<QAction>(*window, QStringLiteral("actionAbout"));
    ModalAnswerer answerer;
    about->trigger();
    // The About action stays unchecked after being triggered.
    EXPECT_FALSE(about->isChecked());
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, QStringLiteral("About Imagewright"));
    for (const char *part : {"Imagewright v2.0.10", "Qt", "OpenSSL", "GNU LGPL v3", "Apache License 2.0"})
        EXPECT_TRUE(answerer.shown[0].text.contains(QLatin1String(part))) << part;
}

TEST(Language, UpgradeHandsOnlyAVerifiedArchiveToTheDesktop)
{
    // Proxy variables are removed so requests to the local server are not sent through a proxy.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    const UpdateKey release = makeUpdateKey();
    // A 100000-byte archive. Its SHA-256 digest and size are what each manifest is signed over.
    const QByteArray archive = patternBytes(100000, 5);
    const QByteArray digest = sha256Hex(archive);
    QTemporaryDir served;
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("new.zip")), archive));
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("good.json")),
                          updateManifest(QStringLiteral("new.zip"), archive.size(), digest,
                                         signUpdate(release.privatePem, archive.size(), digest))));
    // Same archive, size and digest, but signed by a newly made key, so only the signature check
    // can reject it.
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("forged.json")),
                          updateManifest(QStringLiteral("new.zip"), archive.size(), digest,
                                         signUpdate(makeUpdateKey().privatePem, archive.size(), digest))));
    // The running version offered again, signed as such.
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("same.json")),
                          updateManifest(QStringLiteral("new.zip"), archive.size(), digest,
                                         signUpdate(release.privatePem, archive.size(), digest, IMAGEWRIGHT_VERSION),
                                         IMAGEWRIGHT_VERSION)));
    // Serves the archive and all three manifests from the temporary folder.
    UpdateServer server(served.path());
    ASSERT_TRUE(server.isRunning());

    struct Case
    {
        const char *what;
        QString manifest;
        // The button the single message box is answered with.
        QMessageBox::StandardButton answer;
        QString box;
        // Whether the downloaded archive must reach the desktop opener.
        bool handedOver;
    };
    const Case cases[] = {
        {"verified, install", "good.json", QMessageBox::Yes,
         "Download complete! Do you want to quit and install the new version?", true},
        {"verified, not now", "good.json", QMessageBox::No,
         "Download complete! Do you want to quit and install the new version?", false},
        {"forged", "forged.json", QMessageBox::Ok, "Download failed!", false},
        {"not newer", "same.json", QMessageBox::Ok, "No newer version is offered: this one is up to date.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        // Set before the window is made, with the release key as the key manifests are checked
        // against.
        useUpdateSource(server.url(c.manifest), release.publicPem);
        auto window = makeInitializedWindow();
        OpenedPaths opened;
        // Assumes the box shown is a QMessageBox and clicks the case's button on it.
        ModalAnswerer answerer({[&](QWidget *w) {
            static_cast<QMessageBox *>(w)->button(c.answer)->click();
        }});
        child<QAction>(*window, QStringLiteral("actionUpgrade"))->trigger();
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].text, c.box);
        // Only "install" hands the archive over, as Imagewright.zip in the workspace.
        EXPECT_EQ(opened.paths, c.handedOver ? QStringList{ws.file(QStringLiteral("Imagewright.zip"))} : QStringList());
        // A verified download stays on disk even when it is declined. A forged or not-newer offer
        // leaves no archive behind.
        const bool kept = c.box.startsWith(QLatin1String("Download complete"));
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("Imagewright.zip")), kept);
        // The run log says why a download was not kept.
        QByteArray log;
        // Joins every file under log, including subfolders, so the check holds wherever the run
        // log was written.
        QDirIterator logs(QStringLiteral("log"), QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext())
            log += readFile(logs.next());
        // Each reason must appear in its own case only.
        EXPECT_EQ(log.contains("Update failed: the manifest's signature does not match the release key"),
                  QLatin1String(c.what) == QLatin1String("forged"));
        EXPECT_EQ(log.contains("is not newer than the running version"), QLatin1String(c.what) == QLatin1String("not newer"));
    }
}
