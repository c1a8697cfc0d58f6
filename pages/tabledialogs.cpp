/*
 * Builds two small dialogs in code: a bookmark form with a name and an address, and a hotseat form
 * whose numeric fields are parsed on save. Both use addField for labelled line edits with fixed
 * object names, and addButtons for a save and cancel row. Save is the default button, so Enter
 * saves. Save copies the fields into members and accepts the dialog. The getters read those
 * members, so they return the entered values only after a save.
 */
#include "tabledialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Returns the new edit so the caller can read it on save; the label becomes the form row's text.
QLineEdit *addField(QFormLayout *form, const QString &objectName, const QString &label)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    form->addRow(label, edit);
    return edit;
}

// The "save" and "cancel" row under a form.
void addButtons(QVBoxLayout *layout, const QString &saveText, const QString &cancelText, QPushButton *&save,
                QPushButton *&cancel)
{
    save = new QPushButton(saveText);
    save->setObjectName(QStringLiteral("SaveBtn"));
    // As the default button, save is the one pressed by Enter.
    save->setDefault(true);
    cancel = new QPushButton(cancelText);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(save);
    row->addWidget(cancel);
    layout->addLayout(row);
}

// Set on the whole dialog, so the child widgets built afterwards take the font too.
QFont dialogFont()
{
    return QFont(QStringLiteral("Times New Roman"), 11);
}

} // namespace

BrowerBookmark::BrowerBookmark(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BrowerBookmark"));
    setWindowTitle(tr("Browser bookmark"));
    setFont(dialogFont());
    setMinimumSize(341, 178);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    nameEdit = addField(form, QStringLiteral("lineEdit_Name"), tr("Name"));
    urlEdit = addField(form, QStringLiteral("lineEdit_Url"), tr("Url"));
    layout->addLayout(form);
    layout->addStretch();
    QPushButton *save = nullptr;
    QPushButton *cancel = nullptr;
    addButtons(layout, tr("save"), tr("cancel"), save, cancel);
    connect(save, &QPushButton::clicked, this, &BrowerBookmark::handleSaveBtn);
    connect(cancel, &QPushButton::clicked, this, &BrowerBookmark::handleCancelBtn);
}

void BrowerBookmark::handleSaveBtn()
{
    bookmarkName = nameEdit->text();
    bookmarkUrl = urlEdit->text();
    accept();
}

void BrowerBookmark::handleCancelBtn()
{
    reject();
}

Destoplayoutdlg::Destoplayoutdlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Destoplayoutdlg"));
    setWindowTitle(tr("Hotseat layout"));
    setFont(dialogFont());
    setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    packageEdit = addField(form, QStringLiteral("lineEdit_packagename"), tr("packagename"));
    classEdit = addField(form, QStringLiteral("lineEdit_classname"), tr("classname"));
    // The order of this table is the index into numberEdits and values. It matches the getters in
    // order: screen, x, y, spanX, spanY, type, container.
    const struct
    {
        const char *name;
        QString label;
        bool shown;
    } numbers[7] = {
        {"lineEdit_screen", tr("screen"), true}, {"lineEdit_X", tr("X"), true},
        {"lineEdit_Y", tr("Y"), true},           {"lineEdit_spanX", tr("spanX"), false},
        {"lineEdit_spanY", tr("spanY"), false},  {"lineEdit_type", tr("type"), false},
        {"lineEdit_container", tr("container"), false},
    };
    for (int i = 0; i < 7; ++i) {
        numberEdits[i] = addField(form, QLatin1String(numbers[i].name), numbers[i].label);
        // spanX, spanY, type and container are built but hidden, so they stay empty and save as 0.
        if (!numbers[i].shown)
            form->setRowVisible(numberEdits[i], false);
    }
    layout->addLayout(form);
    QPushButton *save = nullptr;
    QPushButton *cancel = nullptr;
    addButtons(layout, tr("save"), tr("cancel"), save, cancel);
    connect(save, &QPushButton::clicked, this, &Destoplayoutdlg::handleSaveBtn);
    // Cancel goes straight to reject and leaves the stored values at their defaults.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Destoplayoutdlg::handleSaveBtn()
{
    package = packageEdit->text();
    classText = classEdit->text();
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        // Text that is not a base-10 integer after trimming stores 0; for example, "" or "3a"
        // gives 0, while " 12 " gives 12.
        const int v = numberEdits[i]->text().trimmed().toInt(&ok, 10);
        values[i] = ok ? v : 0;
    }
    accept();
}
