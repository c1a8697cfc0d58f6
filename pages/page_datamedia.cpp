// Data&&Media page: the files of the media and data partitions; also the
// drop of files on the apk table and the partition trees.

#include "wrightbench.h"

#include "ui_page_datamedia.h"

#include <QDropEvent>

void Wrightbench::setUpDataMediaPage()
{
    // The file-system models of the two trees are created here.
    connect(uiDataMedia->MediaAdvBtn, &QPushButton::clicked, this, &Wrightbench::handleAdvMediaBtn);
    connect(uiDataMedia->DataAdvBtn, &QPushButton::clicked, this, &Wrightbench::handleAdvDataBtn);
    connect(uiDataMedia->treeView, &QWidget::customContextMenuRequested, this,
            &Wrightbench::on_treeView_customContextMenuRequested);
    connect(uiDataMedia->treeView_Data, &QWidget::customContextMenuRequested, this,
            &Wrightbench::on_treeViewData_customContextMenuRequested);
}

void Wrightbench::dropEvent(QDropEvent *event)
{
    // Copies dropped apks into the system, or files into a partition.
    Q_UNUSED(event);
}

void Wrightbench::handleLoadMedia(int result)
{
    // Shows or hides the media partition tree.
    Q_UNUSED(result);
}

void Wrightbench::handleLoadData(int result)
{
    // Shows or hides the data partition tree.
    Q_UNUSED(result);
}

void Wrightbench::handleAdvMediaBtn()
{
    // Opens the media folder in the file manager.
}

void Wrightbench::handleAdvDataBtn()
{
    // Opens the data folder in the file manager.
}

void Wrightbench::on_treeView_customContextMenuRequested(const QPoint &pos)
{
    // Offers adding and deleting media files.
    Q_UNUSED(pos);
}

void Wrightbench::AddMediaFile()
{
    // Copies chosen files into the media folder.
}

void Wrightbench::AddMediaDir()
{
    // Adds a folder to the media partition.
}

void Wrightbench::DelMediaFile()
{
    // Deletes a media file.
}

void Wrightbench::DelMediaDir()
{
    // Deletes an empty media folder.
}

void Wrightbench::on_treeViewData_customContextMenuRequested(const QPoint &pos)
{
    // Offers adding and deleting data files.
    Q_UNUSED(pos);
}

void Wrightbench::AddDataPartitionFile()
{
    // Copies chosen files into the data folder.
}

void Wrightbench::DelDataPartitionFile()
{
    // Deletes a data file.
}

void Wrightbench::DelDataPartitionDir()
{
    // Deletes an empty data folder.
}

void Wrightbench::handleAddDataPartition()
{
    // Creates an empty data partition folder.
}

void Wrightbench::handleAddMediaPartition()
{
    // Creates an empty media partition folder.
}
