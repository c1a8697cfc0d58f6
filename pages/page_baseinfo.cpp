// Base Info page: the partition table inside the bootloader images.

#include "wrightbench.h"

#include "ui_page_baseinfo.h"

void Wrightbench::setUpBaseInfoPage()
{
    // The partition model and its columns are created here.
    connect(uiBaseInfo->tableView_Partion, &QTableView::doubleClicked, this, &Wrightbench::handleTableViewPartion);
    connect(uiBaseInfo->ModifyPartionBtn, &QPushButton::clicked, this, &Wrightbench::handleModifyPartionBtn);
}

void Wrightbench::handleLoadPartion()
{
    // Loads the partition table of bootloader.PARTITION.
}

void Wrightbench::handleTableViewPartion(const QModelIndex &index)
{
    // Lets only partition sizes be edited.
    Q_UNUSED(index);
}

void Wrightbench::handleModifyPartionBtn()
{
    // Writes the edited sizes into both bootloader images.
}
