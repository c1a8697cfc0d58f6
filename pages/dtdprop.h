#pragma once
// The dialog that edits one device-tree property's value: integer cells,
// strings, or the alternatives of a choice. The name and descriptions are
// shown above the value; the value widgets are laid out in columns.

#include <QDialog>
#include <QList>
#include <QString>

#include <list>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class DtdProp : public QDialog
{
    Q_OBJECT

public:
    explicit DtdProp(QWidget *parent = nullptr);
    ~DtdProp() override;

    // The most integer cells and strings the dialog lays out.
    static constexpr int kMaxCells = 256;
    static constexpr int kMaxStrings = 40;

    // The property shown: its name, descriptions and type word.
    void setDescription(const QString &name, const QString &descripts, const QString &typeWord);

    // Integer cells: values is the live list, written (all cells at once)
    // only when Ok finds every cell valid; hexFlags says which cells are
    // shown and read as hexadecimal.
    void editIntegers(std::list<int> *values, const std::list<int> *hexFlags);
    // Strings: the live list, replaced one for one on Ok.
    void editStrings(std::list<std::string *> *values);
    // A choice: the alternatives and the current references. One reference
    // gives a combo box, several give one check box per alternative.
    void editChoice(const std::list<std::string *> &alternatives, const std::list<std::string *> &current);

    // After Ok on a choice: the chosen names, new strings the caller takes.
    std::list<std::string *> takeChosenNames();
    // What Ok stored, as the value panel shows it.
    QString summary() const { return summaryText; }
    QString nameText() const { return keptName; }
    QString descriptsText() const { return keptDescripts; }

public slots:
    void handleOKBtn();
    void handleCancelBtn();

private:
    enum class Kind { None, Integers, Strings, ChoiceOne, ChoiceMany };
    void enlarge(int width, int height, int buttonsX, int buttonsY);
    bool readIntegers();
    QLineEdit *addLineEdit(int index, int x, int y, int w, int h, const QString &text);

    Kind kind = Kind::None;
    QLineEdit *lineEditName = nullptr;
    QTextEdit *textEditDescripts = nullptr;
    QLabel *labelType = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QList<QLineEdit *> cells;
    QList<bool> cellHex;
    QComboBox *choiceBox = nullptr;
    QList<QCheckBox *> choiceChecks;
    std::list<int> *intValues = nullptr;
    std::list<std::string *> *stringValues = nullptr;
    std::list<std::string *> chosen;
    QString summaryText;
    QString keptName;
    QString keptDescripts;
};
