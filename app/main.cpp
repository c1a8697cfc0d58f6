// Entry point of the Imagewright program.

#include "core/configitem.h"
#include "core/runlog.h"
#include "core/singleinstance.h"
#include "core/workspace.h"
#include "wrightbench.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstring>

#ifdef IMAGEWRIGHT_ANSWERS_MODAL_BOXES
namespace {

// Only in the copy of the program that the tests build and start as a real
// process (the shipped program takes no such seam): modal boxes are answered
// with their default button shortly after they open.
void answerModalBoxes()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    timer->start(200);
}

} // namespace
#endif

int main(int argc, char *argv[])
{
    // Answered before the window system is asked for anything.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("imagewright %s\n", IMAGEWRIGHT_VERSION);
        return 0;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("imagewright"));
    // The desktop entry and the icon theme's icon of an installed program.
    QGuiApplication::setDesktopFileName(QStringLiteral("imagewright"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("imagewright")));
#ifdef IMAGEWRIGHT_ANSWERS_MODAL_BOXES
    answerModalBoxes();
#endif

    // Every relative path of the program means the workspace.
    setUpWorkspace();

    const auto instanceLock = acquireSingleInstance();
    if (!instanceLock) {
        // In the user's language, though the window and its translators do
        // not exist yet.
        QTranslator programTexts;
        QTranslator qtTexts;
        if (QFileInfo::exists(QLatin1String(kConfigItemFile)))
            loadLanguage(getConfigItem(QStringLiteral("UILanguage")), programTexts, qtTexts);
        QMessageBox::warning(nullptr, QString(), QObject::tr("An instance has already been running."), QMessageBox::Ok);
        return 1;
    }

    RunLog::instance().open(QDir::currentPath(), QDateTime::currentDateTime());
    logStartBanner();

    int exitCode = 0;
    {
        Wrightbench window(nullptr, {});
        prepareMainWindow(window);
        window.show();
        exitCode = app.exec();

        logExitBanner();
    }
    return exitCode;
}
