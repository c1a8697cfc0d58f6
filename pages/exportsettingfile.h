#pragma once
// The dialog that asks which groups a settings archive export or import
// takes: product information, default settings, partition table.

#include <QDialog>

class QCheckBox;

class ExportSettingFile : public QDialog
{
    Q_OBJECT

public:
    // mode: 1 export, 0 import. With the unpack depth exactly DEPTH_DTD only
    // the partition table can be chosen.
    ExportSettingFile(QWidget *parent, int mode, int depth);

    // The boxes checked when OK was pressed (SettingGroup flags).
    int groups() const { return chosen; }
    int mode() const { return exportMode; }

private:
    void handleOKBtn();
    void handleCancelBtn();
    void retranslate();

    QCheckBox *product = nullptr;
    QCheckBox *defaults = nullptr;
    QCheckBox *partition = nullptr;
    int exportMode = 1;
    int chosen = 0;
};
