#pragma once
// Helpers for widget tests (offscreen): answering the modal dialogs a slot
// opens, and a main window made the way the program makes it.

#include "wrightbench.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// While it lives, every modal dialog that opens is handed to the next handler
// in order; a dialog with no handler left is closed (a message box by its Ok
// or escape button, any other dialog rejected). What was shown is recorded.
class ModalAnswerer
{
public:
    using Handler = std::function<void(QWidget *)>;
    struct Shown
    {
        QString className;
        QString title;
        QString text; // a message box's text
    };

    explicit ModalAnswerer(QList<Handler> handlers = {})
        : pending(std::move(handlers))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start(10);
    }

    QList<Shown> shown;

    static void close(QWidget *w)
    {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        } else if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
        } else {
            w->close();
        }
    }

private:
    void poll()
    {
        // A dialog may process events while it is being shown, before its
        // own event loop runs; closing it then would leave exec() waiting
        // forever. Act only from inside a loop deeper than the test's own.
        if (QThread::currentThread()->loopLevel() <= baseLoopLevel)
            return;
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        for (auto &[dialog, handler] : answered) {
            if (dialog != w)
                continue;
            // Still open (the answer came too early, or was refused):
            // answer again after a while.
            if (sinceAnswer.elapsed() > 300) {
                sinceAnswer.restart();
                handler(w);
            }
            return;
        }
        Shown s{QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), QString()};
        if (auto *box = qobject_cast<QMessageBox *>(w))
            s.text = box->text();
        shown.append(s);
        const Handler handler = pending.isEmpty() ? Handler(&ModalAnswerer::close) : pending.takeFirst();
        answered.append({QPointer<QWidget>(w), handler});
        sinceAnswer.restart();
        handler(w);
    }

    QList<Handler> pending;
    const int baseLoopLevel = QThread::currentThread()->loopLevel();
    QTimer timer;
    QList<std::pair<QPointer<QWidget>, Handler>> answered;
    QElapsedTimer sinceAnswer;
};

// The named child of window, failing the test when there is none.
template <typename T = QWidget>
T *child(QObject &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Answers the depth dialog: ticks the named boxes, then presses OK.
inline ModalAnswerer::Handler tickDepth(const QStringList &boxes)
{
    return [boxes](QWidget *dialog) {
        for (const QString &name : boxes)
            dialog->findChild<QCheckBox *>(name)->click();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_OK"))->click();
    };
}

// Answers a file dialog with path, typed into its name field: selectFile()
// leaves that field alone while it has the focus, and the dialog then
// refuses to accept an empty name forever.
inline ModalAnswerer::Handler chooseFile(const QString &path)
{
    return [path](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own, which checks the choice
    };
}

// Runs the event loop until a run of window has ended (its Load button is
// back) or the time is up; the finished worker is released.
inline bool waitForRunEnd(QWidget &window, int timeoutMs = 300000)
{
    auto *load = window.findChild<QPushButton *>(QStringLiteral("usbUnpackBtn"));
    QElapsedTimer timer;
    timer.start();
    while (!load->isEnabled() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return load->isEnabled();
}

// A main window constructed and initialised as the program does it. The Java
// probe is kept from finding java, so the window starts without a JDK and
// without the probe's start-up time.
inline std::unique_ptr<Wrightbench> makeInitializedWindow()
{
    auto window = std::make_unique<Wrightbench>(nullptr, Qt::WindowFlags());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "");
    window->initialize();
    qputenv("PATH", path);
    return window;
}
