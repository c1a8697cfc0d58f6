// Base Info page: the partition table inside the bootloader images.

#include "wrightbench.h"

#include "bootloader/ascsetting.h"
#include "core/runlog.h"
#include "pipeline/worktree.h"
#include "messageboxes.h"

#include "ui_page_baseinfo.h"
#include "ui_page_datamedia.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardItemModel>

#include <cstdio>

namespace {

constexpr int kNameColumn = 0;
constexpr int kImageSizeColumn = 1;
constexpr int kPartitionSizeColumn = 2;

QString bootloaderPath() { return level1File(QStringLiteral("bootloader.PARTITION")); }
QString ddrImagePath() { return level1File(QStringLiteral("DDR.USB")); }

// A size as typed into the table: hexadecimal, "0x" allowed.
bool parseHexSize(const QString &text, uint64_t *size)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    bool ok = false;
    *size = t.toULongLong(&ok, 16);
    return ok && !t.isEmpty();
}

} // namespace

void Wrightbench::setUpBaseInfoPage()
{
    partitionModel = new QStandardItemModel(0, 3, this);
    setPartitionHeaderLabels();
    uiBaseInfo->tableView_Partion->setModel(partitionModel);
    uiBaseInfo->tableView_Partion->setEditTriggers(QAbstractItemView::NoEditTriggers);
    uiBaseInfo->tableView_Partion->setColumnWidth(kNameColumn, 180);
    uiBaseInfo->tableView_Partion->setColumnWidth(kImageSizeColumn, 180);
    uiBaseInfo->tableView_Partion->horizontalHeader()->setStretchLastSection(true);
    connect(uiBaseInfo->tableView_Partion, &QTableView::doubleClicked, this, &Wrightbench::handleTableViewPartion);
    connect(uiBaseInfo->ModifyPartionBtn, &QPushButton::clicked, this, &Wrightbench::handleModifyPartionBtn);
}

void Wrightbench::setPartitionHeaderLabels()
{
    partitionModel->setHorizontalHeaderLabels({tr("name"), tr("image size(Hex)"), tr("partition size(Hex)")});
}

void Wrightbench::handleLoadPartion()
{
    partitionModel->removeRows(0, partitionModel->rowCount());
    partitionRecords.clear();

    const QByteArray boot = QFile::encodeName(bootloaderPath());
    uint32_t pointer = 0;
    if (read_settings_pointer(boot.constData(), &pointer) != 0)
        return;
    if (pointer == 0) {
        std::fprintf(stderr, "bootloader.PARTITION not have partition table! \n");
    } else {
        if (read_asc_setting(boot.constData(), nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
            errorBox(this, tr("error"), tr("Open Uboot file failed!"));
            return;
        }
        PartitionEntry entries[kMaxPartitions] = {};
        const int read = read_partitions(entries, sizeof(PartitionEntry));
        close_asc_setting();
        if (read != 0) {
            errorBox(this, tr("error"), tr("Open Uboot file failed!"));
            return;
        }
        for (const PartitionEntry &entry : entries) {
            partitionRecords.append(entry);
            const bool last = is_last_partition(entry);
            QList<QStandardItem *> row;
            row << new QStandardItem(QString::fromLocal8Bit(partition_name(entry)));
            row << new QStandardItem();
            row << new QStandardItem(last ? QString() : QString::number(entry.size, 16));
            // Only the sizes are typed in, never the last partition's.
            row[kNameColumn]->setEditable(false);
            row[kImageSizeColumn]->setEditable(false);
            row[kPartitionSizeColumn]->setEditable(!last);
            partitionModel->appendRow(row);
            if (last)
                break;
        }
    }

    // The size of each first-level image beside its partition's row. The
    // suffix is compared exactly: "system.partition" names no partition here.
    const QFileInfoList files = QDir(QStringLiteral("./tmp/level1")).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.suffix() != QLatin1String("PARTITION"))
            continue;
        const QString base = file.fileName().section(QLatin1Char('.'), 0, 0);
        for (int row = 0; row < partitionModel->rowCount(); ++row) {
            if (partitionModel->item(row, kNameColumn)->text().compare(base, Qt::CaseInsensitive) == 0) {
                partitionModel->item(row, kImageSizeColumn)->setText(QString::number(file.size(), 16));
                break;
            }
        }
    }

    // Rows take the four colours in turn: red, grey, yellow, green.
    static const int colourOrder[4] = {0, 3, 2, 1};
    for (int row = 0; row < partitionModel->rowCount(); ++row)
        for (int column = 0; column < partitionModel->columnCount(); ++column)
            partitionModel->item(row, column)->setBackground(rowColours[colourOrder[row % 4]]);

    refreshPartitionSizes();
}

void Wrightbench::handleTableViewPartion(const QModelIndex &index)
{
    const bool editable = index.column() == kPartitionSizeColumn && index.row() != partitionModel->rowCount() - 1;
    uiBaseInfo->tableView_Partion->setEditTriggers(editable ? QAbstractItemView::DoubleClicked
                                                            : QAbstractItemView::NoEditTriggers);
}

// The table to write: each loaded record with the size typed into its row,
// the last row's size all ones. A size that is not hexadecimal refuses the
// whole table (it would otherwise be written as 0 and destroy the partition).
bool Wrightbench::partitionTableFromModel(std::vector<PartitionEntry> &table)
{
    table.assign(kMaxPartitions, PartitionEntry{});
    const int rows = std::min<int>(partitionModel->rowCount(), partitionRecords.size());
    for (int row = 0; row < rows; ++row) {
        PartitionEntry entry = partitionRecords.at(row);
        if (row == rows - 1) {
            entry.size = kLastPartitionSize;
        } else {
            const QString text = partitionModel->item(row, kPartitionSizeColumn)->text();
            if (!parseHexSize(text, &entry.size)) {
                errorBox(this, tr("error"),
                         tr("The size \"%1\" in row %2 (%3) is not a hexadecimal number. Nothing was changed.")
                             .arg(text)
                             .arg(row + 1)
                             .arg(partitionModel->item(row, kNameColumn)->text()));
                return false;
            }
        }
        table[row] = entry;
    }
    return rows > 0;
}

namespace {

enum class TableWrite { Done, CannotOpen, Failed };

// Writes table over the partition table of the bootloader-format image at path.
TableWrite writePartitionTable(const QString &path, const std::vector<PartitionEntry> &table)
{
    const QByteArray image = QFile::encodeName(path);
    if (read_asc_setting(image.constData(), nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return TableWrite::CannotOpen;
    const int written = write_partitions(table.data(), sizeof(PartitionEntry));
    close_asc_setting();
    return written == 0 ? TableWrite::Done : TableWrite::Failed;
}

} // namespace

void Wrightbench::handleModifyPartionBtn()
{
    std::vector<PartitionEntry> table;
    if (!partitionTableFromModel(table))
        return;

    switch (writePartitionTable(bootloaderPath(), table)) {
    case TableWrite::CannotOpen:
        errorBox(this, tr("error"), tr("Open Uboot file failed!"));
        return;
    case TableWrite::Failed:
        errorBox(this, tr("error"), tr("modify partition step1 failed!"));
        return;
    case TableWrite::Done:
        break;
    }
    // The DDR image carries the same table: it becomes a copy, entry for entry.
    if (writePartitionTable(ddrImagePath(), table) != TableWrite::Done) {
        errorBox(this, tr("error"), tr("modify partition step2 failed!"));
        return;
    }
    infoBox(this, tr("Info"), tr("Modify partition size Success!"));
    refreshPartitionSizes();
}

void Wrightbench::refreshPartitionSizes()
{
    // Sizes belong to the table now on disk; a table without a partition of
    // that name leaves 0.
    partSizes = PartitionSizes{};
    const QByteArray boot = QFile::encodeName(bootloaderPath());
    uint32_t pointer = 0;
    if (read_settings_pointer(boot.constData(), &pointer) == 0 && pointer != 0) {
        if (read_asc_setting(boot.constData(), nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
            errorBox(this, tr("error"), tr("Open Uboot file failed!"));
            return;
        }
        PartitionEntry entries[kMaxPartitions] = {};
        read_partitions(entries, sizeof(PartitionEntry));
        close_asc_setting();
        constexpr double GiB = 1024.0 * 1024.0 * 1024.0;
        for (const PartitionEntry &entry : entries) {
            const QString name = QString::fromLocal8Bit(partition_name(entry));
            if (name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0) {
                partSizes.systemSizeMB = int(entry.size >> 20);
            } else if (name.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
                partSizes.hasDataPartition = true;
                partSizes.dataSizeGB = is_last_partition(entry) ? 0.0f : float(double(entry.size) / GiB);
            } else if (name.compare(QLatin1String("media"), Qt::CaseInsensitive) == 0) {
                partSizes.hasMediaPartition = true;
                partSizes.mediaSizeGB = float(double(entry.size) / GiB);
            }
        }
    }
    uiDataMedia->lineEdit_DataPartitionSize->setText(QString::number(partSizes.dataSizeGB, 'g', 4));
}
