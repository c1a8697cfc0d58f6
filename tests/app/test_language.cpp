// Interface language, user guide, About and self-upgrade of the main window.

#include "core/configitem.h"
#include "filemanager.h"
#include "guitesting.h"
#include "testsupport.h"
#include "updatefixture.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Records what the window hands to the desktop, for as long as it lives.
struct OpenedPaths
{
    OpenedPaths()
    {
        previous = setFileOpener([this](const QString &path) { paths << path; });
    }
    ~OpenedPaths() { setFileOpener(previous); }
    QStringList paths;
    FileOpener previous;
};

// A few texts of the frame, a page and a menu, and the language actions.
struct Shown
{
    QString load, menu, tab, pageLabel, header, status;
    bool english, chinese;
};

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

TEST(Language, SwitchingToChineseAndBackSavesEachChoice)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    expectEnglish(*window, true);

    child<QAction>(*window, QStringLiteral("actionChinese_2"))->trigger();
    expectChinese(*window);
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QStringLiteral("zh_CN"));

    child<QAction>(*window, QStringLiteral("actionEnglish_2"))->trigger();
    expectEnglish(*window, true);
    EXPECT_EQ(getConfigItem(QStringLiteral("UILanguage")), QStringLiteral("en_US"));
    EXPECT_EQ(readFile(QStringLiteral("res/ConfigItem.xml")).count("<ItemName>UILanguage</ItemName>"), 1);
    // The form's title, not the versioned one of the start.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvanix Imagewright"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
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

TEST(Language, AnyOtherLanguageAppliesNothing)
{
    TempWorkspace ws;
    ASSERT_TRUE(setConfigItem(QStringLiteral("UILanguage"), QStringLiteral("de_DE")));
    auto window = makeInitializedWindow();
    expectEnglish(*window, false);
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
    ASSERT_TRUE(QFile::remove(QStringLiteral("res/ConfigItem.xml")));
    ModalAnswerer answerer;
    window->handlSwitchToChineseUI();
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].text, QStringLiteral("无法找到 ./res/ConfigItem.xml！"));
    expectChinese(*window);
}

TEST(Language, ManualFollowsTheSavedLanguage)
{
    const QString english = QStringLiteral("Orvanix Imagewright User Guide.html");
    const QString chinese = QStringLiteral("Orvanix Imagewright 用户指南.html");
    struct Case
    {
        const char *what;
        QString language;
        QStringList files;
        QString opened; // in Manual/; empty: the folder
    };
    const Case cases[] = {
        {"English", "en_US", {"a.txt", chinese, english}, english},
        {"Chinese", "zh_CN", {english, chinese}, chinese},
        {"other language", "de_DE", {english, chinese}, ""},
        {"no guide of the language", "zh_CN", {english}, ""},
        {"the title must begin the name", "en_US", {"Copy of " + english}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        QDir(QStringLiteral("Manual")).removeRecursively();
        for (const QString &name : c.files)
            ASSERT_TRUE(writeFile(QStringLiteral("Manual/") + name, "<html></html>"));
        ASSERT_TRUE(setConfigItem(QStringLiteral("UILanguage"), c.language));
        auto window = makeInitializedWindow();
        OpenedPaths opened;
        child<QAction>(*window, QStringLiteral("actionManual_2"))->trigger();
        const QString folder = QDir(ws.path()).absoluteFilePath(QStringLiteral("Manual"));
        EXPECT_EQ(opened.paths, QStringList{c.opened.isEmpty() ? folder : folder + QLatin1Char('/') + c.opened});
    }
}

// The build makes both guides.
TEST(Language, BothGuidesAreBuilt)
{
    for (const char *name : {"Orvanix Imagewright User Guide.html", "Orvanix Imagewright 用户指南.html"}) {
        const QByteArray html = readFile(buildDir() + QStringLiteral("/Manual/") + QString::fromUtf8(name));
        EXPECT_TRUE(html.contains("<img src=\"data:image/png;base64,")) << name;
        EXPECT_TRUE(html.contains("imagewright-cli")) << name;
    }
}

TEST(Language, AboutNeverStaysChecked)
{
    TempWorkspace ws;
    auto window = makeInitializedWindow();
    auto *about = child<QAction>(*window, QStringLiteral("actionAbout"));
    ModalAnswerer answerer;
    about->trigger();
    EXPECT_FALSE(about->isChecked());
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, QStringLiteral("About Imagewright"));
    for (const char *part : {"Imagewright v2.0.10", "Qt", "OpenSSL", "GNU LGPL v3", "Apache License 2.0"})
        EXPECT_TRUE(answerer.shown[0].text.contains(QLatin1String(part))) << part;
}

TEST(Language, UpgradeHandsOnlyAVerifiedArchiveToTheDesktop)
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    const UpdateKey release = makeUpdateKey();
    const QByteArray archive = patternBytes(100000, 5);
    const QByteArray digest = sha256Hex(archive);
    QTemporaryDir served;
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("new.zip")), archive));
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("good.json")),
                          updateManifest(QStringLiteral("new.zip"), archive.size(), digest,
                                         signUpdate(release.privatePem, archive.size(), digest))));
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("forged.json")),
                          updateManifest(QStringLiteral("new.zip"), archive.size(), digest,
                                         signUpdate(makeUpdateKey().privatePem, archive.size(), digest))));
    // The running version offered again, signed as such.
    ASSERT_TRUE(writeFile(served.filePath(QStringLiteral("same.json")),
                          updateManifest(QStringLiteral("new.zip"), archive.size(), digest,
                                         signUpdate(release.privatePem, archive.size(), digest, IMAGEWRIGHT_VERSION),
                                         IMAGEWRIGHT_VERSION)));
    UpdateServer server(served.path());
    ASSERT_TRUE(server.isRunning());

    struct Case
    {
        const char *what;
        QString manifest;
        QMessageBox::StandardButton answer;
        QString box;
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
        useUpdateSource(server.url(c.manifest), release.publicPem);
        auto window = makeInitializedWindow();
        OpenedPaths opened;
        ModalAnswerer answerer({[&](QWidget *w) {
            static_cast<QMessageBox *>(w)->button(c.answer)->click();
        }});
        child<QAction>(*window, QStringLiteral("actionUpgrade"))->trigger();
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].text, c.box);
        EXPECT_EQ(opened.paths, c.handedOver ? QStringList{ws.file(QStringLiteral("Imagewright.zip"))} : QStringList());
        const bool kept = c.box.startsWith(QLatin1String("Download complete"));
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("Imagewright.zip")), kept);
        // The run log says why a download was not kept.
        QByteArray log;
        QDirIterator logs(QStringLiteral("log"), QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext())
            log += readFile(logs.next());
        EXPECT_EQ(log.contains("Update failed: the manifest's signature does not match the release key"),
                  QLatin1String(c.what) == QLatin1String("forged"));
        EXPECT_EQ(log.contains("is not newer than the running version"), QLatin1String(c.what) == QLatin1String("not newer"));
    }
}
