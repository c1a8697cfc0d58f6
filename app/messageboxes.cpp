#include "messageboxes.h"

#include "core/runlog.h"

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
