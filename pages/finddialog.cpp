/*
 * Keeps the search text and flags between clicks and searches the editor it was given. Typing and
 * the case box only update that state. Previous and Next set the direction bit and then search, so
 * the direction is always that of the last button pressed.
 */
#include "finddialog.h"

#include "messageboxes.h"

#include "ui_finddialog.h"

#include <QDebug>
#include <QPlainTextEdit>

FindDialog::FindDialog(QPlainTextEdit *editor, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FindDialog>())
    , editor(editor)
{
    ui->setupUi(this);
    // textEdited fires only on user edits, so text set from code does not change textToFind.
    connect(ui->lineEditFindWhat, &QLineEdit::textEdited, this, &FindDialog::handleFindWhatChanged);
    connect(ui->checkCaseSensitive, &QCheckBox::stateChanged, this, &FindDialog::checkBoxCaseSensitiveChanged);
    connect(ui->pushFindPrev, &QPushButton::clicked, this, &FindDialog::handleFindPrevBtn);
    connect(ui->pushFindNext, &QPushButton::clicked, this, &FindDialog::handleFindNextBtn);
    ui->lineEditFindWhat->setFocus();
}

FindDialog::~FindDialog() = default;

void FindDialog::reject()
{
    qDebug() << "dialog was canceled";
    QDialog::reject(); // hides it; the editor keeps it for the next search
}

void FindDialog::checkBoxCaseSensitiveChanged(int state)
{
    searchFlags.setFlag(QTextDocument::FindCaseSensitively, state == Qt::Checked);
}

void FindDialog::handleFindPrevBtn()
{
    searchFlags.setFlag(QTextDocument::FindBackward, true);
    search();
}

void FindDialog::handleFindNextBtn()
{
    searchFlags.setFlag(QTextDocument::FindBackward, false);
    search();
}

void FindDialog::handleFindWhatChanged(const QString &text)
{
    textToFind = text;
}

void FindDialog::search()
{
    if (!editor->find(textToFind, searchFlags))
        infoBox(this, tr("Information"), tr("Cannot find \"%1\"").arg(textToFind), QMessageBox::Ok);
    // Runs after any message box, and makes the editor's window the active one again instead of
    // this dialog.
    editor->window()->activateWindow();
}
