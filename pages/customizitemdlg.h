#pragma once
// The depth dialog: the user ticks the areas to customise before an unpack.
// exec() gives Accepted with a non-zero depth(), or Rejected (Cancel, or OK with
// nothing ticked). "Select all" ticks every area. Every box starts unchecked; nothing is remembered.

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;

namespace Ui {
class CustomizItemDlg;
}

class CustomizItemDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CustomizItemDlg(QWidget *parent = nullptr);
    ~CustomizItemDlg() override;

    // The depth computed by OK (an OR of the DEPTH_ flags); 0 before.
    int depth() const { return chosenDepth; }

private slots:
    void checkBox_DTD_changed(int state);
    void checkBox_DDR_changed(int state);
    void checkBox_PARTITION_changed(int state);
    void checkBox_SettingKey_changed(int state);
    void checkBox_ReplaceUboot_Kernel_changed(int state);
    void checkBox_Media_changed(int state);
    void checkBox_Data_changed(int state);
    void checkBox_Kernel_changed(int state);
    void checkBox_Logo_changed(int state);
    void checkBox_Product_changed(int state);
    void checkBox_Default_changed(int state);
    void handleOKBtn();

private:
    // The area boxes the user sees (the hidden DDR box is not one).
    QList<QCheckBox *> areaBoxes() const;

    std::unique_ptr<Ui::CustomizItemDlg> ui;
    int chosenDepth = 0;
};
