#pragma once
// The small search dialog of the text editor: a text to find, "Match Case",
// and a search backwards or forwards from the editor's cursor. Not modal;
// it belongs to the editor dialog that created it.

#include <QDialog>
#include <QString>
#include <QTextDocument>

#include <memory>

class QPlainTextEdit;

namespace Ui {
class FindDialog;
}

class FindDialog : public QDialog
{
    Q_OBJECT

public:
    // Searches editor; parent is the editor's dialog.
    FindDialog(QPlainTextEdit *editor, QWidget *parent = nullptr);
    ~FindDialog() override;

    // What is searched for, and how: FindBackward (bit 0) and
    // FindCaseSensitively (bit 1).
    QString findWhat() const { return textToFind; }
    QTextDocument::FindFlags flags() const { return searchFlags; }

public slots:
    // Escape or closing: the dialog goes away, the search text stays.
    void reject() override;
    void checkBoxCaseSensitiveChanged(int state);
    void handleFindPrevBtn();
    void handleFindNextBtn();
    void handleFindWhatChanged(const QString &text);

private:
    // Searches from the editor's cursor with the current flags; tells the
    // user when nothing is found (the cursor then stays where it was).
    void search();

    std::unique_ptr<Ui::FindDialog> ui;
    QPlainTextEdit *editor;
    QString textToFind;
    QTextDocument::FindFlags searchFlags;
};
