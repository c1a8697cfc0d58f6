#pragma once
// Helpers for the widget tests of the System APK, Data&&Media and Advance
// pages: a shown main window over a fresh workspace, drops made as the
// desktop makes them, and waiting for the file trees.

#include "guitesting.h"
#include "testsupport.h"

#include "pipeline/showlevel.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

// Gives window a drop of paths at pos (window coordinates), as a drag from
// the desktop ends; returns whether the window accepted it.
inline bool dropAt(Wrightbench &window, const QPoint &pos, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << (path.contains(QStringLiteral("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    // Straight to the window: the application would pass drag events only
    // to the target of a drag it runs itself.
    static_cast<QObject &>(window).event(&drop);
    return drop.isAccepted();
}

// Whether a drag over pos would be taken.
inline bool dragWouldLandAt(Wrightbench &window, const QPoint &pos)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/x/a.apk"))});
    QDragMoveEvent move(QPoint(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    static_cast<QObject &>(window).event(&move);
    return move.isAccepted();
}

// The centre of widget (or of a rectangle of its viewport) in window coordinates.
inline QPoint centreOf(Wrightbench &window, QWidget *widget)
{
    return widget->mapTo(&window, widget->rect().center());
}

// Runs the event loop until done() holds or ten seconds have passed.
template <typename F>
bool waitUntil(F done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The names the model lists under the folder at path, sorted; waits until it
// has listed the folder.
inline QStringList modelNames(QFileSystemModel *model, const QString &path)
{
    const QModelIndex parent = model->index(path);
    if (!parent.isValid())
        return {};
    if (model->canFetchMore(parent))
        model->fetchMore(parent);
    const int onDisk = int(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    waitUntil([&] { return model->rowCount(parent) == onDisk; });
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    names.sort();
    return names;
}

// The context menu a slot popped up, its action texts.
inline QStringList poppedMenu(Wrightbench &window, QMenu **menuOut = nullptr)
{
    for (QMenu *menu : window.findChildren<QMenu *>())
        if (menu->isVisible()) {
            if (menuOut)
                *menuOut = menu;
            QStringList texts;
            for (QAction *action : menu->actions())
                texts << action->text();
            return texts;
        }
    return {};
}

inline void closeMenus(Wrightbench &window)
{
    for (QMenu *menu : window.findChildren<QMenu *>())
        menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers a question box with the button given.
inline ModalAnswerer::Handler answer(QMessageBox::StandardButton button)
{
    return [button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr) << w->metaObject()->className();
        box->button(button)->click();
    };
}

// "title: text" of every box shown.
inline QStringList boxes(const ModalAnswerer &answerer)
{
    QStringList list;
    for (const ModalAnswerer::Shown &s : answerer.shown)
        list << (s.text.isEmpty() ? s.title : s.title + QStringLiteral(": ") + s.text);
    return list;
}

// A shown window in a fresh workspace; the page of showLevel enabled and
// made current.
class PageWindowTest : public ::testing::Test
{
protected:
    void showPage(ShowLevel level, int inside, const QString &tabName)
    {
        window->handleShowWidgets(int(level), inside);
        tabs()->setCurrentWidget(child<QWidget>(*window, tabName));
        window->show();
        QCoreApplication::processEvents();
    }
    QTabWidget *tabs() { return child<QTabWidget>(*window, QStringLiteral("tabWidget")); }

    TempWorkspace ws;
    std::unique_ptr<Wrightbench> window = makeInitializedWindow();
};
