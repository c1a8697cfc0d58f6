// Data&&Media page: the files of the media and data partitions; also the
// drop of files on the apk table and the partition trees.

#include "page_datamedia.h"

#include "wrightbench.h"

#include "ui_page_datamedia.h"

#include <QDropEvent>
#include <QRegularExpressionValidator>

void DataMediaPageState::reset()
{
    *this = DataMediaPageState();
}

void Wrightbench::setUpDataMediaPage()
{
    // Sizes in gigabytes: digits with an optional fraction, no sign, no
    // exponent. CheckPack reads and checks them before a pack.
    const QRegularExpression gigabytes(QStringLiteral("^[0-9]{1,7}(\\.[0-9]{1,6})?$"));
    uiDataMedia->lineEdit_MediaPartition->setValidator(new QRegularExpressionValidator(gigabytes, this));
    uiDataMedia->lineEdit_DataPartitionSize->setValidator(new QRegularExpressionValidator(gigabytes, this));
    // The trees, their buttons and the size fields stay disabled (they are
    // among the controls each unpack disables) until the page loads its
    // partitions.
    connect(uiDataMedia->MediaAdvBtn, &QPushButton::clicked, this, &Wrightbench::handleAdvMediaBtn);
    connect(uiDataMedia->DataAdvBtn, &QPushButton::clicked, this, &Wrightbench::handleAdvDataBtn);
    connect(uiDataMedia->treeView, &QWidget::customContextMenuRequested, this,
            &Wrightbench::on_treeView_customContextMenuRequested);
    connect(uiDataMedia->treeView_Data, &QWidget::customContextMenuRequested, this,
            &Wrightbench::on_treeViewData_customContextMenuRequested);
}

void Wrightbench::dropEvent(QDropEvent *event)
{
    // not implemented yet: copies dropped apks into the system, or files into a partition.
    Q_UNUSED(event);
}

void Wrightbench::handleLoadMedia(int result)
{
    // not implemented yet: shows the media partition tree and enables its controls.
    Q_UNUSED(result);
}

void Wrightbench::handleLoadData(int result)
{
    // not implemented yet: shows the data partition tree and enables its controls.
    Q_UNUSED(result);
}

void Wrightbench::handleAdvMediaBtn()
{
    // not implemented yet: opens the media folder in the file manager.
}

void Wrightbench::handleAdvDataBtn()
{
    // not implemented yet: opens the data folder in the file manager.
}

void Wrightbench::on_treeView_customContextMenuRequested(const QPoint &pos)
{
    // not implemented yet: offers adding and deleting media files.
    Q_UNUSED(pos);
}

void Wrightbench::AddMediaFile()
{
    // not implemented yet: copies chosen files into the media folder (not connected).
}

void Wrightbench::AddMediaDir()
{
    // not implemented yet: adds a folder to the media partition (not connected).
}

void Wrightbench::DelMediaFile()
{
    // not implemented yet: deletes a media file (not connected).
}

void Wrightbench::DelMediaDir()
{
    // not implemented yet: deletes an empty media folder (not connected).
}

void Wrightbench::on_treeViewData_customContextMenuRequested(const QPoint &pos)
{
    // not implemented yet: offers adding and deleting data files.
    Q_UNUSED(pos);
}

void Wrightbench::AddDataPartitionFile()
{
    // not implemented yet: copies chosen files into the data folder (not connected).
}

void Wrightbench::DelDataPartitionFile()
{
    // not implemented yet: deletes a data file (not connected).
}

void Wrightbench::DelDataPartitionDir()
{
    // not implemented yet: deletes an empty data folder (not connected).
}

void Wrightbench::handleAddDataPartition()
{
    // not implemented yet: creates an empty data partition folder.
    notAvailableYet(tr("Add DataPartition"));
}

void Wrightbench::handleAddMediaPartition()
{
    // not implemented yet: creates an empty media partition folder.
    notAvailableYet(tr("Add MediaPartition"));
}
