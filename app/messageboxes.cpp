/*
 * Each box function logs its text at its own level before showing the box, so the log entry is
 * written while the modal box waits. warningBox logs a warning but uses the information style.
 * showRunLogLines builds a dialog on the stack; the dialog owns the layout, text view and buttons
 * and deletes them when it returns.
 */
#include "messageboxes.h"

#include "core/runlog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QMessageBox::StandardButton errorBox(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    logError(text);
    return QMessageBox::critical(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton infoBox(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    logInfo(text);
    return QMessageBox::information(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warningBox(QWidget *parent, const QString &title, const QString &text,
                                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    logWarning(text);
    return QMessageBox::information(parent, title, text, buttons, defaultButton);
}

void showRunLogLines(QWidget *parent, const QString &title, const QStringList &lines)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RunLogLinesDialog"));
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("plainTextEdit_RunLog"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, so it emits rejected; reject then ends exec and the
    // function returns.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Sized before exec so the dialog opens at 760 by 420, wide enough for unwrapped log lines.
    dialog.resize(760, 420);
    // The end is where the run failed.
    text->moveCursor(QTextCursor::End);
    dialog.exec();
}
