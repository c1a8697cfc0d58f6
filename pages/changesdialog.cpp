// The Changes dialog after a pack, and the comparison behind it.

#include "changesdialog.h"

#include "compare/packagediff.h"
#include "core/runlog.h"
#include "imageformats/atomicoutput.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>

// Lays out top to bottom: the wrapped summary, then the report in a read-only fixed-width view
// that never wraps and takes all spare height, so report columns line up, then the optional note
// and Close.
ChangesDialog::ChangesDialog(const QString &summary, const QString &report, const QString &savedAs, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangesDialog"));
    setWindowTitle(tr("Changes"));
    auto *layout = new QVBoxLayout(this);
    summaryLabel = new QLabel(summary, this);
    summaryLabel->setObjectName(QStringLiteral("label_ChangesSummary"));
    summaryLabel->setWordWrap(true);
    layout->addWidget(summaryLabel);
    reportView = new QPlainTextEdit(this);
    reportView->setObjectName(QStringLiteral("plainTextEdit_Changes"));
    reportView->setReadOnly(true);
    reportView->setLineWrapMode(QPlainTextEdit::NoWrap);
    reportView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    reportView->setPlainText(report);
    layout->addWidget(reportView, 1);
    // An empty savedAs, as comparePackedWithLoaded leaves it when the report file could not be
    // written, drops the note rather than showing a blank path.
    if (!savedAs.isEmpty()) {
        auto *saved = new QLabel(tr("This report is also kept in %1").arg(savedAs), this);
        saved->setObjectName(QStringLiteral("label_ChangesSaved"));
        saved->setWordWrap(true);
        saved->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(saved);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close is the only button and goes through reject, so exec() on this dialog gives Rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 520);
}

PackChanges comparePackedWithLoaded(const QString &loaded, const QString &packed)
{
    PackChanges changes;
    // Both files must exist as regular files; otherwise compared stays false, error is set, and no
    // thread is started.
    if (loaded.isEmpty() || !QFileInfo(loaded).isFile() || !QFileInfo(packed).isFile()) {
        changes.error = QStringLiteral("no loaded package to compare with");
        return changes;
    }
    PackageDiffResult result;
    // The comparison runs on its own thread while this local loop keeps the window repainting;
    // user input is held back until the thread ends, so no click can start other work meanwhile.
    // result is captured by reference and read only after wait() has returned.
    QEventLoop loop;
    QThread *thread = QThread::create([&] { result = comparePackages(loaded, packed); });
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
    // Only status 2 is taken as a failure here; any other status goes on to format and keep the
    // report.
    if (result.status == 2) {
        changes.error = result.error;
        logWarning(QStringLiteral("Comparing %1 with %2 failed: %3").arg(packed, loaded, result.error));
        return changes;
    }
    changes.compared = true;
    changes.changeCount = int(result.changes.size());
    changes.report = formatDiffText(result, loaded, packed);
    // The report goes beside the package: for packed "out.img" it is "out.img.changes.txt".
    const QString target = packed + QStringLiteral(".changes.txt");
    std::string why;
    const QByteArray bytes = changes.report.toUtf8();
    // A failed write is only logged: compared stays true and savedAs stays empty, so the dialog
    // still shows the report.
    if (writeFileAtomically(QFile::encodeName(target).toStdString(),
                            std::string_view(bytes.constData(), size_t(bytes.size())), why)) {
        changes.savedAs = target;
        logInfo(QStringLiteral("The changes against %1 are in %2").arg(loaded, target));
    } else {
        logWarning(QStringLiteral("Cannot keep the changes report: %1").arg(QString::fromLocal8Bit(why.c_str())));
    }
    return changes;
}
