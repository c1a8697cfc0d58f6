#include "dts.h"

#include "core/runlog.h"
#include "finddialog.h"
#include "imageformats/atomicoutput.h"
#include "messageboxes.h"

#include "ui_dts.h"

#include <QFile>
#include <QMessageBox>
#include <QShortcut>
#include <QStringDecoder>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The permission bits of an existing file, so a rewritten script keeps them;
// 0666 (before the umask) when there is none.
unsigned fileMode(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0666;
    return unsigned(st.st_mode) & 07777;
}

} // namespace

DTS::DTS(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DTS>())
{
    ui->setupUi(this);
    finder = new FindDialog(ui->DTSplainTextEdit, this);

    ui->DTSplainTextEdit->setUndoRedoEnabled(true);
    connect(ui->DTSplainTextEdit, &QPlainTextEdit::textChanged, this, &DTS::handleTextChanged);
    ui->DTSSaveBtn->setEnabled(false);
    connect(ui->DTSFindBtn, &QPushButton::clicked, this, &DTS::handleFindBtn);
    connect(ui->DTSSaveBtn, &QPushButton::clicked, this, &DTS::handleSaveBtn);
    connect(ui->DTSUndoBtn, &QPushButton::clicked, this, &DTS::handleUndoBtn);
    connect(ui->DTSRedoBtn, &QPushButton::clicked, this, &DTS::handleRedoBtn);
    auto *ctrlF = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(ctrlF, &QShortcut::activated, this, &DTS::handleCtrlFShortcutActivated);
}

DTS::~DTS() = default;

void DTS::setText(const QString &text)
{
    ui->DTSplainTextEdit->setPlainText(text);
    // Showing the file is no change to save.
    ui->DTSSaveBtn->setEnabled(false);
    saved = false;
}

void DTS::setFile(const QString &path, EditorEncoding fileEncoding)
{
    filePath = path;
    encoding = fileEncoding;
}

QPlainTextEdit *DTS::editor() const
{
    return ui->DTSplainTextEdit;
}

void DTS::handleTextChanged()
{
    ui->DTSSaveBtn->setEnabled(true);
}

void DTS::handleSaveBtn()
{
    ui->DTSSaveBtn->setEnabled(false);
    const QString text = ui->DTSplainTextEdit->toPlainText();
    if (encoding == EditorEncoding::Latin1
        && !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; })) {
        // One byte per character cannot hold what was typed: written so, it
        // would become question marks. UTF-8 holds it, if the user agrees.
        const QString question = tr("%1 is kept one byte per character (Latin-1), which cannot hold some of the "
                                    "characters typed. Save it as UTF-8 instead?")
                                     .arg(filePath);
        logInfo(question);
        if (QMessageBox::question(this, tr("Save"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes) {
            logInfo(QStringLiteral("Not saved: %1").arg(filePath));
            ui->DTSSaveBtn->setEnabled(true);
            return;
        }
        encoding = EditorEncoding::Utf8;
    }
    const QByteArray bytes = encoding == EditorEncoding::Utf8 ? text.toUtf8() : text.toLatin1();
    // The whole text replaces the file in one step, synced to the disk; a
    // write that fails leaves the file as it was before this Save.
    std::string error;
    if (!writeFileAtomically(QFile::encodeName(filePath).toStdString(),
                             std::string_view(bytes.constData(), size_t(bytes.size())), error, fileMode(filePath))) {
        ui->DTSSaveBtn->setEnabled(true);
        errorBox(this, tr("Error"), tr("Failed to save %1: %2").arg(filePath, QString::fromStdString(error)));
        return;
    }
    logInfo(QStringLiteral("Save %1").arg(filePath));
    saved = true;
}

void DTS::handleFindBtn()
{
    finder->show();
    finder->raise();
    finder->setFocus();
    finder->activateWindow();
}

void DTS::handleCtrlFShortcutActivated()
{
    handleFindBtn();
}

void DTS::handleUndoBtn()
{
    ui->DTSplainTextEdit->undo();
}

void DTS::handleRedoBtn()
{
    ui->DTSplainTextEdit->redo();
}

EditOutcome editTextFile(QWidget *parent, const QString &path, const QString &title)
{
    // Opened for reading and writing, as the editor will write it back; a
    // missing file is not created.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return EditOutcome::NotOpened;
    const QByteArray bytes = file.readAll();
    file.close();

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    EditorEncoding encoding = EditorEncoding::Utf8;
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
        encoding = EditorEncoding::Latin1;
    }

    DTS dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setText(text);
    dialog.setFile(path, encoding);
    dialog.exec();
    return dialog.isSaved() ? EditOutcome::Saved : EditOutcome::Closed;
}
