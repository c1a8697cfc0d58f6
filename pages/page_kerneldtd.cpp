// KernelDTD page: the device tree of the unpacked firmware through its DTD
// files, and the generation of the device-tree blob.

#include "page_kerneldtd.h"

#include "wrightbench.h"

#include "ui_page_kerneldtd.h"

#include <QRegularExpression>

void KernelDtdPageState::reset()
{
    *this = KernelDtdPageState();
}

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
    // No DTD file is loaded yet: the page's controls wait for it.
    markNotAvailableYet({uiDtd->treeView_Kernal, uiDtd->tableWidget_DTD, uiDtd->tableWidget_DTD_2,
                         uiDtd->comboBox_DTDChoose, uiDtd->comboBox_DTDShowLevel, uiDtd->DTDModifyButton,
                         uiDtd->MatchBackButton, uiDtd->lineEdit_KernelDTD, uiDtd->DTDKernelFindBtn,
                         uiDtd->DTDKernelPreBtn, uiDtd->DTDKernelNextBtn, uiDtd->DTDFileEdit_Btn, uiDtd->DTSShowBtn,
                         uiDtd->DTBGenerateBtn});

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
    // not implemented yet: lists the DTD files, generates their DTS files and loads the first.
}

void Wrightbench::LoadVellum(const QString &path)
{
    // not implemented yet: parses one DTD file into the tree (not connected).
    Q_UNUSED(path);
}

void Wrightbench::HandleTreeViewClicked(const QModelIndex &index)
{
    // not implemented yet: shows the module, device or property chosen in the tree.
    Q_UNUSED(index);
}

void Wrightbench::handleDtdFileChange()
{
    // not implemented yet: loads the DTD file chosen in the combo box (not connected).
}

void Wrightbench::handleDtdShowListLevelChange()
{
    // not implemented yet: refills the property table for the chosen show level.
}

void Wrightbench::handleDeviceEnablechange(int row, int column)
{
    // not implemented yet: switches a device on or off in the DTD file (not connected).
    Q_UNUSED(row);
    Q_UNUSED(column);
}

void Wrightbench::handlePropChoice()
{
    // not implemented yet: goes to the node of a choice alternative (not connected).
}

void Wrightbench::handleDTDModifyBtn()
{
    // not implemented yet: edits the shown property's value.
}

void Wrightbench::handleDoubleClickShowProp(QTableWidgetItem *item)
{
    // not implemented yet: goes to the property double-clicked in the property table.
    Q_UNUSED(item);
}

void Wrightbench::handleDTDKernelPreBtn()
{
    // not implemented yet: shows the previous search result.
}

void Wrightbench::handleDTDKernelNextBtn()
{
    // not implemented yet: shows the next search result.
}

void Wrightbench::handleDTDKernelFindBtn()
{
    // not implemented yet: searches the tree.
}

void Wrightbench::handleMatchBackButton()
{
    // not implemented yet: goes back in the tree history.
}

void Wrightbench::handleDTBGenerateBtn()
{
    // not implemented yet: compiles the DTS files into the device-tree blob and lists them in deviceTreeFiles.
}
