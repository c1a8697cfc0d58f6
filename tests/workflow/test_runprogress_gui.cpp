// The window's progress bar and Cancel button during real runs, and the
// error box of a failed run with its reason and the run's log lines.

#include "workflow_fixtures.h"

#include "guitesting.h"
#include "testsupport.h"

#include "pipeline/samplepackage.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

QString statusText(Wrightbench &window)
{
    return window.findChild<QLabel *>(QStringLiteral("label_StatusText"))->text();
}

// Chooses a file that exists, as the user who answered yes to "replace it?".
ModalAnswerer::Handler chooseExistingFile(const QString &path)
{
    const ModalAnswerer::Handler choose = chooseFile(path);
    return [choose](QWidget *w) {
        if (auto *dialog = qobject_cast<QFileDialog *>(w))
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
        choose(w);
    };
}

} // namespace

TEST(RunProgressWindow, PackShowsTheBarMovingCancelKeepsThePreviousPackageAndErrorsSayWhy)
{
    TempWorkspace ws;
    const QString package = ws.file(QStringLiteral("sample.img"));
    SamplePackageOptions sample;
    sample.extraSystemBytes = qint64(192) << 20; // writing and checking take a while
    QString error;
    ASSERT_EQ(makeSamplePackage(package, sample, &error), 0) << error.toStdString();
    auto window = makeInitializedWindow();
    auto *load = child<QPushButton>(*window, QStringLiteral("usbUnpackBtn"));
    auto *pack = child<QPushButton>(*window, QStringLiteral("usbPackBtn"));
    auto *bar = child<QProgressBar>(*window, QStringLiteral("progressBar_Run"));
    auto *cancel = child<QPushButton>(*window, QStringLiteral("pushButton_CancelRun"));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(cancel->isHidden());
    {
        // The first level only: a pack then writes and checks the package.
        ModalAnswerer answerer({tickDepth({QStringLiteral("checkBox_PARTITION")}), chooseFile(package)});
        load->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_EQ(answerer.shown.size(), 3);
        EXPECT_EQ(answerer.shown[2].text, QStringLiteral("Unpack success!"));
    }
    EXPECT_TRUE(bar->isHidden());

    // A whole pack: the bar and the Cancel button show while it runs, and
    // the percentage rises.
    const QString output = ws.file(QStringLiteral("out/packed.img"));
    QDir().mkpath(ws.file(QStringLiteral("out")));
    QList<int> values;
    bool cancelShown = false;
    const QMetaObject::Connection watch = QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        cancelShown = cancelShown || (!bar->isHidden() && !cancel->isHidden() && cancel->isEnabled());
        if (bar->maximum() == 100 && value >= 0)
            values << value;
    });
    {
        ModalAnswerer answerer({chooseFile(output)});
        pack->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown[1].text, QStringLiteral("Pack success!"));
    }
    QObject::disconnect(watch);
    EXPECT_TRUE(cancelShown);
    EXPECT_GE(values.size(), 2) << "the bar did not move";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(cancel->isHidden());

    // Cancel while the package is being written: no new package, the
    // previous one byte for byte, nothing left beside it, and the window is
    // ready again without an error box.
    const QByteArray previous = fileDigest(output);
    ASSERT_FALSE(previous.isEmpty());
    const QStringList besides = QDir(ws.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    bool clicked = false;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (!clicked && statusText(*window).startsWith(QStringLiteral("Pack images to")) && cancel->isEnabled()) {
            clicked = true;
            cancel->click();
        }
    });
    canceller.start(1);
    {
        ModalAnswerer answerer({chooseExistingFile(output)});
        pack->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        EXPECT_TRUE(clicked);
        for (const ModalAnswerer::Shown &s : answerer.shown)
            EXPECT_NE(s.title, QStringLiteral("Pack Error")) << s.text.toStdString();
        ASSERT_EQ(answerer.shown.size(), 1);
    }
    canceller.stop();
    EXPECT_EQ(fileDigest(output), previous);
    EXPECT_EQ(QDir(ws.file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), besides);
    EXPECT_EQ(statusText(*window), QStringLiteral("Ready"));
    EXPECT_TRUE(pack->isEnabled());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(runLogText().contains(QStringLiteral("]:cancelled")));

    // A pack that fails: the box names the failing step and its cause, and
    // "Details" shows this run's log lines (not the earlier runs').
    ASSERT_TRUE(QFile::remove(QStringLiteral("tmp/level1/boot.PARTITION")));
    QString boxText;
    QString details;
    {
        ModalAnswerer answerer({chooseExistingFile(output),
                                [&](QWidget *w) {
                                    auto *box = qobject_cast<QMessageBox *>(w);
                                    ASSERT_NE(box, nullptr);
                                    boxText = box->text();
                                    for (QAbstractButton *b : box->buttons())
                                        if (b->text() == QStringLiteral("Details"))
                                            b->click();
                                },
                                [&](QWidget *w) {
                                    auto *text = w->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_RunLog"));
                                    ASSERT_NE(text, nullptr) << w->metaObject()->className();
                                    details = text->toPlainText();
                                    ModalAnswerer::close(w);
                                }});
        pack->click();
        ASSERT_TRUE(waitForRunEnd(*window));
        ASSERT_EQ(answerer.shown.size(), 4); // file dialog, error, details, error again
        EXPECT_EQ(answerer.shown[3].title, QStringLiteral("Pack Error"));
    }
    EXPECT_TRUE(boxText.startsWith(QStringLiteral("Fail to pack images to complete image\n\nReason: ")))
        << boxText.toStdString();
    EXPECT_TRUE(boxText.contains(QStringLiteral("boot.PARTITION"))) << boxText.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("Fail to image_pack,return: -11"))) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("Pack images to the complete image"))) << details.toStdString();
    EXPECT_FALSE(details.contains(QStringLiteral("]:cancelled"))) << "an earlier run's lines";
    EXPECT_EQ(fileDigest(output), previous);
}
