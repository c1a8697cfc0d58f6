// The message boxes and the program's start as a single instance, run as a
// real process the way a user starts it.

#include "core/runlog.h"
#include "messageboxes.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

namespace {

QString lastLogLine()
{
    const QList<QByteArray> lines = readFile(RunLog::instance().fileName()).split('\n');
    return lines.size() >= 2 ? QString::fromUtf8(lines.at(lines.size() - 2)) : QString();
}

} // namespace

TEST(MessageBoxes, LogLevelAndBoxStyle)
{
    TempWorkspace ws(false);
    const struct {
        QMessageBox::StandardButton (*box)(QWidget *, const QString &, const QString &, QMessageBox::StandardButtons,
                                           QMessageBox::StandardButton);
        const char *level;
        QMessageBox::Icon icon;
    } cases[] = {
        {errorBox, "error", QMessageBox::Critical},
        {infoBox, "info", QMessageBox::Information},
        {warningBox, "warning", QMessageBox::Information}, // logged as a warning, shown as information
    };
    for (const auto &c : cases) {
        static QMessageBox::Icon seen;
        QTimer::singleShot(0, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                seen = box->icon();
                box->button(QMessageBox::Ok)->click();
            }
        });
        seen = QMessageBox::NoIcon;
        EXPECT_EQ(c.box(nullptr, QStringLiteral("Title"), QStringLiteral("the text"), QMessageBox::Ok, QMessageBox::NoButton),
                  QMessageBox::Ok);
        EXPECT_EQ(seen, c.icon) << c.level;
        EXPECT_TRUE(lastLogLine().endsWith(QStringLiteral("[%1]:the text").arg(c.level))) << lastLogLine().toStdString();
        EXPECT_FALSE(lastLogLine().contains(QStringLiteral("Title")));
    }
}

namespace {

// A workspace the program adopts (it holds res/) and a runtime folder for
// its lock, shared by the copies one test starts.
struct ProgramRun
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramRun()
    {
        QDir(dir.path()).mkpath(QStringLiteral("res"));
        QDir(dir.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(dir.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path() + "/run");
    }

    std::unique_ptr<QProcess> start()
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The test build of the program, which answers its own modal boxes.
        p->start(buildDir() + QStringLiteral("/imagewright_answering"), {});
        return p;
    }

    QByteArray log() const
    {
        QByteArray all;
        QDirIterator it(dir.path() + "/log", {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            all += readFile(it.next());
        return all;
    }

    // Waits until the log holds the given number of start banners.
    bool waitForStarts(int n) const
    {
        for (int i = 0; i < 300; ++i) {
            if (log().count("Imagewright v2.0.10 start") >= n && log().contains("JDK environment"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
};

} // namespace

TEST(SingleInstance, SecondCopyIsRefusedAndADeadCopysLockIsTakenOver)
{
    ProgramRun run;
    auto first = run.start();
    ASSERT_TRUE(first->waitForStarted());
    ASSERT_TRUE(run.waitForStarts(1)) << run.log().toStdString();

    // A new log opens with an empty line, 66 dashes and the start line.
    const QList<QByteArray> lines = run.log().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QByteArray());
    EXPECT_EQ(lines[1], QByteArray(66, '-'));
    EXPECT_TRUE(QRegularExpression("^\\[[0-9. :]+\\]\\[info\\]:Imagewright v2\\.0\\.10 start$")
                    .match(QString::fromUtf8(lines[2])).hasMatch()) << lines[2].toStdString();

    const QByteArray before = run.log();
    auto second = run.start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_EQ(run.log(), before); // the refused copy writes nothing
    EXPECT_FALSE(first->waitForFinished(100));

    // The first copy dies without releasing its lock; the next start takes it over.
    first->kill();
    first->waitForFinished();
    auto third = run.start();
    ASSERT_TRUE(third->waitForStarted());
    ASSERT_TRUE(run.waitForStarts(2)) << run.log().toStdString();
    EXPECT_FALSE(third->waitForFinished(1000)); // still running: it holds the lock now
    third->kill();
    third->waitForFinished();
}
