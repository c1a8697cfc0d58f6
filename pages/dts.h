#pragma once
// The text editor of the program: a modal dialog on one text file of the work
// tree (build.prop, the init scripts of the boot ramdisk, the DTD and DTS
// files) with Find, Save, Undo and Redo. Save replaces the whole file through
// a temporary file, so a failed write keeps the old file. Ctrl+F and Find
// open the small search dialog that the editor owns.

#include <QDialog>
#include <QString>

#include <memory>

class FindDialog;
class QPlainTextEdit;

namespace Ui {
class DTS;
}

// How a file's bytes become the editor's text and go back on Save.
enum class EditorEncoding {
    Utf8,   // the file is UTF-8 (or plain ASCII)
    Latin1, // any other bytes: one character per byte, so every byte the user
            // leaves alone is written back as it was; text typed beyond
            // Latin-1 is saved as UTF-8 when the user agrees, else not at all
};

class DTS : public QDialog
{
    Q_OBJECT

public:
    explicit DTS(QWidget *parent = nullptr);
    ~DTS() override;

    // Preparing the dialog after construction (the caller sets the title):
    // the text shown, and the file Save writes. Save starts disabled.
    void setText(const QString &text);
    void setFile(const QString &path, EditorEncoding encoding = EditorEncoding::Utf8);

    // Whether Save has written the file since the dialog was made.
    bool isSaved() const { return saved; }

    QPlainTextEdit *editor() const;
    FindDialog *findDialog() const { return finder; }

public slots:
    void handleSaveBtn();
    void handleFindBtn();
    void handleRedoBtn();
    void handleUndoBtn();
    void handleTextChanged();
    void handleCtrlFShortcutActivated();

private:
    std::unique_ptr<Ui::DTS> ui;
    FindDialog *finder = nullptr;
    QString filePath;
    EditorEncoding encoding = EditorEncoding::Utf8;
    bool saved = false;
};

// What became of a file given to editTextFile.
enum class EditOutcome {
    NotOpened, // missing, or not readable and writable: nothing was shown
    Closed,    // shown and closed without a save
    Saved,     // shown, and Save wrote it at least once
};

// Runs the editor on path as a modal child of parent, titled title: reads the
// whole file (it must exist and open for reading and writing), shows it as
// UTF-8 text (other bytes one character per byte), and writes it back on Save.
// The caller reports NotOpened in its own words.
EditOutcome editTextFile(QWidget *parent, const QString &path, const QString &title);
