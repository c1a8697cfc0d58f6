// The property dialog of the device-tree page.

#include "dtdprop.h"

#include "messageboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

// Top of the first value widget, just below the "Value" row that spans 153 to 175; every value
// layout counts its rows down from here.
constexpr int kValueTop = 180;

// The int is shown as unsigned 32 bits, so -1 becomes "4294967295", or "0xffffffff" when hex;
// readIntegers reads both forms back to the same bits.
QString cellText(int value, bool hex)
{
    const quint32 v = quint32(value);
    return hex ? QStringLiteral("0x") + QString::number(v, 16) : QString::number(v);
}

// A child widget at a fixed place, named for the tests and the style sheet.
template <typename W>
W *placed(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

} // namespace

// Builds only the fixed 475 by 417 frame with name, descriptions and buttons; one of the edit
// calls adds the value widgets afterwards and enlarges the frame when they do not fit.
DtdProp::DtdProp(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DtdProp"));
    setWindowTitle(tr("DtdProp"));
    setFont(QFont(QStringLiteral("Times New Roman"), 12));
    setFixedSize(475, 417);

    placed<QLabel>(this, "label_Name", QRect(30, 7, 200, 20))->setText(tr("Name"));
    lineEditName = placed<QLineEdit>(this, "lineEdit_Name", QRect(30, 27, 411, 22));
    placed<QLabel>(this, "label_Descripts", QRect(30, 52, 200, 20))->setText(tr("Descripts"));
    textEditDescripts = placed<QTextEdit>(this, "textEdit_Descripts", QRect(30, 72, 411, 75));
    placed<QLabel>(this, "label_Value", QRect(30, 153, 120, 22))->setText(tr("Value"));
    labelType = placed<QLabel>(this, "label_Type", QRect(90, 153, 350, 22));
    okButton = placed<QPushButton>(this, "pushButton_OK", QRect(300, 370, 75, 31));
    okButton->setText(tr("Ok"));
    okButton->setDefault(true);
    cancelButton = placed<QPushButton>(this, "pushButton_CanCel", QRect(390, 370, 75, 31));
    cancelButton->setText(tr("Cancel"));
    connect(okButton, &QPushButton::clicked, this, &DtdProp::handleOKBtn);
    connect(cancelButton, &QPushButton::clicked, this, &DtdProp::handleCancelBtn);
}

// Strings still in chosen are owned here; those handed out by takeChosenNames are no longer in it.
DtdProp::~DtdProp()
{
    for (std::string *s : chosen)
        delete s;
}

void DtdProp::setDescription(const QString &name, const QString &descripts, const QString &typeWord)
{
    lineEditName->setText(name);
    textEditDescripts->setPlainText(descripts);
    labelType->setText(QStringLiteral("(%1)").arg(typeWord));
}

// Cancel stays 90 pixels right of Ok, as the constructor's 300 and 390 place them.
void DtdProp::enlarge(int width, int height, int buttonsX, int buttonsY)
{
    setFixedSize(width, height);
    okButton->move(buttonsX, buttonsY);
    cancelButton->move(buttonsX + 90, buttonsY);
}

// Each cell is appended to cells in call order, so cells[i] matches the i-th value; the tool tip
// repeats the full text where the cell is too narrow to show it.
QLineEdit *DtdProp::addLineEdit(int index, int x, int y, int w, int h, const QString &text)
{
    auto *edit = new QLineEdit(text, this);
    edit->setObjectName(QStringLiteral("lineEdit_Value_%1").arg(index));
    edit->setGeometry(x, y, w, h);
    edit->setToolTip(text);
    cells << edit;
    return edit;
}

void DtdProp::editIntegers(std::list<int> *values, const std::list<int> *hexFlags)
{
    kind = Kind::Integers;
    intValues = values;
    const int count = int(values->size());
    // Flags pair with values by position; with no flag list, or once it runs out, the remaining
    // cells are decimal. Only a flag of 1 means hex.
    auto flag = hexFlags ? hexFlags->begin() : std::list<int>::const_iterator();
    int i = 0;
    for (int v : *values) {
        const bool hex = hexFlags && flag != hexFlags->end() && *flag == 1;
        if (hexFlags && flag != hexFlags->end())
            ++flag;
        // With 56 cells or fewer, cell 9 lands in column 1 at x 140, row 1 at y 204; in longer
        // lists cell 17 lands at x 70, y 202, and 256 cells fill sixteen columns ending at x 660.
        if (count <= 56) {
            // Eight to a column, seven columns.
            addLineEdit(i, 30 + (i / 8) * 110, kValueTop + (i % 8) * 24, 100, 20, cellText(v, hex));
        } else {
            // Long lists: sixteen narrow cells to a column.
            addLineEdit(i, 30 + (i / 16) * 40, kValueTop + (i % 16) * 22, 30, 20, cellText(v, hex));
        }
        cellHex << hex;
        ++i;
    }
    // Over 56 cells need the 740 by 600 frame; 17 to 56 cells take up to seven 110-pixel columns,
    // ending at 790, hence 800 wide; up to 16 fit the default frame.
    if (count > 56)
        enlarge(740, 600, 490, 550);
    else if (count > 16)
        enlarge(800, 440, 520, 390);
}

void DtdProp::editStrings(std::list<std::string *> *values)
{
    kind = Kind::Strings;
    stringValues = values;
    int i = 0;
    // A null string shows as an empty cell; on Ok it is skipped but still takes its position.
    for (const std::string *s : *values) {
        addLineEdit(i, 30 + (i / 8) * 170, kValueTop + (i % 8) * 24, 160, 22,
                    QString::fromLocal8Bit(s ? s->c_str() : ""));
        ++i;
    }
    // The fifth column ends at 870: the enlarged dialog is made wide enough for it.
    if (i > 32)
        enlarge(900, 440, 700, 390);
    else if (i > 16)
        enlarge(720, 440, 520, 390);
}

void DtdProp::editChoice(const std::list<std::string *> &alternatives, const std::list<std::string *> &current)
{
    QStringList names;
    for (const std::string *s : alternatives)
        names << QString::fromLocal8Bit(s ? s->c_str() : "");
    QStringList references;
    for (const std::string *s : current)
        references << QString::fromLocal8Bit(s ? s->c_str() : "");
    // No current reference, or one, gives a single choice in a combo box; two or more give one
    // check box per alternative, ticked where it is referenced.
    if (references.size() <= 1) {
        kind = Kind::ChoiceOne;
        choiceBox = new QComboBox(this);
        choiceBox->setObjectName(QStringLiteral("comboBox_Choice"));
        choiceBox->setGeometry(30, kValueTop, 160, 28);
        choiceBox->addItems(names);
        // A reference that is not among the alternatives gives index -1, which leaves the combo
        // blank, and Ok then stores no choice.
        if (!references.isEmpty())
            choiceBox->setCurrentIndex(int(names.indexOf(references.front())));
    } else {
        kind = Kind::ChoiceMany;
        for (int i = 0; i < names.size(); ++i) {
            auto *box = new QCheckBox(names[i], this);
            box->setObjectName(QStringLiteral("checkBox_Choice_%1").arg(i));
            box->setGeometry(30 + (i / 8) * 180, kValueTop + (i % 8) * 24, 160, 22);
            box->setChecked(references.contains(names[i]));
            choiceChecks << box;
        }
    }
    // Beyond 32 names the width follows the column count: 40 names give (40 + 7) / 8 = 5 columns,
    // 30 + 5 * 180 = 930 pixels.
    if (names.size() > 32)
        enlarge(30 + ((int(names.size()) + 7) / 8) * 180, 440, 520, 390);
    else if (names.size() > 16)
        enlarge(720, 440, 520, 390);
}

// Swapping empties chosen, so the destructor no longer deletes what the caller now owns; a second
// call gives an empty list.
std::list<std::string *> DtdProp::takeChosenNames()
{
    std::list<std::string *> names;
    names.swap(chosen);
    return names;
}

// Reads every cell before any is stored: a refused cell leaves the whole
// value as it was, so Cancel after a refusal changes nothing.
bool DtdProp::readIntegers()
{
    QList<quint32> read;
    QString text;
    for (int i = 0; i < cells.size(); ++i) {
        const QString cell = cells[i]->text().trimmed();
        bool ok = false;
        quint32 v = 0;
        // Hex cells need the 0x or 0X prefix with at least one digit after it: "0x" alone or "1f"
        // is refused.
        if (cellHex[i]) {
            if (cell.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && cell.size() > 2)
                v = cell.mid(2).toUInt(&ok, 16);
            if (!ok) {
                cells[i]->setFocus();
                errorBox(this, tr("error"), tr("please input hex data"));
                return false;
            }
        } else {
            v = cell.toUInt(&ok, 10);
            if (!ok) {
                cells[i]->setFocus();
                infoBox(this, tr("error"), tr("please input decimal data"));
                return false;
            }
        }
        read << v;
        // The summary keeps each cell as typed and trimmed, for example "0x1f; 12; ".
        text += cell + QStringLiteral("; ");
    }
    // Values are written back in order, one per cell; a value above 0x7fffffff lands as the
    // negative int with the same bits.
    auto live = intValues->begin();
    for (quint32 v : read)
        *live++ = int(v);
    summaryText = text;
    return true;
}

void DtdProp::handleOKBtn()
{
    // Name and descriptions are kept before the value is checked, so they change even when a
    // refused value keeps the dialog open.
    keptName = lineEditName->text();
    keptDescripts = textEditDescripts->toPlainText();
    switch (kind) {
    case Kind::Integers:
        if (!readIntegers())
            return;
        break;
    case Kind::Strings: {
        summaryText.clear();
        auto live = stringValues->begin();
        // Stops at whichever runs out first, cells or the live list; the summary joins the cell
        // texts, each followed by ';'.
        for (QLineEdit *cell : cells) {
            if (live == stringValues->end())
                break;
            if (*live)
                **live = cell->text().toLocal8Bit().toStdString();
            ++live;
            summaryText += cell->text() + QLatin1Char(';');
        }
        break;
    }
    case Kind::ChoiceOne:
        // Strings from an earlier Ok are freed first, so repeated Ok leaves only the latest
        // choice.
        for (std::string *s : chosen)
            delete s;
        chosen.clear();
        summaryText.clear();
        if (choiceBox->currentIndex() >= 0) {
            chosen.push_back(new std::string(choiceBox->currentText().toLocal8Bit().toStdString()));
            summaryText = choiceBox->currentText() + QLatin1Char(';');
        }
        break;
    case Kind::ChoiceMany: {
        for (std::string *s : chosen)
            delete s;
        chosen.clear();
        summaryText.clear();
        for (QCheckBox *box : choiceChecks)
            if (box->isChecked()) {
                chosen.push_back(new std::string(box->text().toLocal8Bit().toStdString()));
                summaryText += box->text() + QLatin1Char(';');
            }
        // Fewer than two ticks is refused: everything just collected is freed and the dialog stays
        // open.
        if (chosen.size() < 2) {
            for (std::string *s : chosen)
                delete s;
            chosen.clear();
            summaryText.clear();
            infoBox(this, tr("error"), tr("please choice above two options"));
            return;
        }
        break;
    }
    case Kind::None:
        // No edit call was made, so Ok accepts with only the name and descriptions kept.
        break;
    }
    accept();
}

void DtdProp::handleCancelBtn()
{
    reject();
}
