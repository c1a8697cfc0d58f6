// KernelDTD page: the device tree of the unpacked firmware through its DTD
// files, and the generation of the device-tree blob.

#include "wrightbench.h"

#include "ui_page_kerneldtd.h"

#include <QRegularExpression>

void Wrightbench::setUpKernelDtdPage()
{
    // The device table shows first; the property table and the value panel
    // take its place as the user goes down the tree.
    uiDtd->tableWidget_DTD_2->hide();
    uiDtd->groupBox_Prop->hide();
    // The option slots show only the alternatives of a choice.
    for (QWidget *slot : uiDtd->groupBox_Prop->findChildren<QWidget *>(
             QRegularExpression(QStringLiteral("^(lineEdit|pushButton)_ChoiceOption(_\\d+)?$"))))
        slot->hide();
    uiDtd->comboBox_DTDShowLevel->setCurrentIndex(2);

    connect(uiDtd->treeView_Kernal, &QTreeView::clicked, this, &Wrightbench::HandleTreeViewClicked);
    connect(uiDtd->tableWidget_DTD_2, &QTableWidget::itemDoubleClicked, this, &Wrightbench::handleDoubleClickShowProp);
    connect(uiDtd->comboBox_DTDShowLevel, &QComboBox::currentIndexChanged, this,
            &Wrightbench::handleDtdShowListLevelChange);
    connect(uiDtd->DTDModifyButton, &QPushButton::clicked, this, &Wrightbench::handleDTDModifyBtn);
    connect(uiDtd->MatchBackButton, &QPushButton::clicked, this, &Wrightbench::handleMatchBackButton);
    connect(uiDtd->DTDKernelFindBtn, &QPushButton::clicked, this, &Wrightbench::handleDTDKernelFindBtn);
    connect(uiDtd->DTDKernelPreBtn, &QPushButton::clicked, this, &Wrightbench::handleDTDKernelPreBtn);
    connect(uiDtd->DTDKernelNextBtn, &QPushButton::clicked, this, &Wrightbench::handleDTDKernelNextBtn);
    connect(uiDtd->DTDFileEdit_Btn, &QPushButton::clicked, this, &Wrightbench::handleDTDFileEditBtn);
    connect(uiDtd->DTSShowBtn, &QPushButton::clicked, this, &Wrightbench::handleDTSBtn);
    connect(uiDtd->DTBGenerateBtn, &QPushButton::clicked, this, &Wrightbench::handleDTBGenerateBtn);
}

void Wrightbench::handleLoadVellum()
{
    // Lists the DTD files, generates their DTS files and loads the first.
}

void Wrightbench::LoadVellum(const QString &path)
{
    // Parses one DTD file into the tree.
    Q_UNUSED(path);
}

void Wrightbench::HandleTreeViewClicked(const QModelIndex &index)
{
    // Shows the module, device or property chosen in the tree.
    Q_UNUSED(index);
}

void Wrightbench::handleDtdFileChange()
{
    // Loads the DTD file chosen in the combo box.
}

void Wrightbench::handleDtdShowListLevelChange()
{
    // Refills the property table for the chosen show level.
}

void Wrightbench::handleDeviceEnablechange(int row, int column)
{
    // Switches a device on or off in the DTD file.
    Q_UNUSED(row);
    Q_UNUSED(column);
}

void Wrightbench::handlePropChoice()
{
    // Goes to the node of a choice alternative.
}

void Wrightbench::handleDTDModifyBtn()
{
    // Edits the shown property's value.
}

void Wrightbench::handleDoubleClickShowProp(QTableWidgetItem *item)
{
    // Goes to the property double-clicked in the property table.
    Q_UNUSED(item);
}

void Wrightbench::handleDTDKernelPreBtn()
{
    // Shows the previous search result.
}

void Wrightbench::handleDTDKernelNextBtn()
{
    // Shows the next search result.
}

void Wrightbench::handleDTDKernelFindBtn()
{
    // Searches the tree.
}

void Wrightbench::handleMatchBackButton()
{
    // Goes back in the tree history.
}

void Wrightbench::handleDTBGenerateBtn()
{
    // Compiles the DTS files into the device-tree blob.
}
