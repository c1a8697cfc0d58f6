#pragma once
// Message boxes that also write their text (never the title) to the run log.

#include <QMessageBox>

QMessageBox::StandardButton errorBox(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton infoBox(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Logged as a warning but shown in the information style.
QMessageBox::StandardButton warningBox(QWidget *parent, const QString &title, const QString &text,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Shows lines of the run log (a run's own, for its error box) in a modal,
// read-only window with a Close button.
void showRunLogLines(QWidget *parent, const QString &title, const QStringList &lines);
