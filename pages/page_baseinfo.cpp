// Base Info page: the partition table inside the bootloader images.

#include "page_baseinfo.h"

#include "wrightbench.h"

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

// The library's diagnostic line, on the error stream as the program always
// wrote it.
void toErrorStream(const std::string &message)
{
    std::fputs(message.c_str(), stderr);
}

} // namespace

void BaseInfoPageState::reset()
{
    if (model)
        model->removeRows(0, model->rowCount());
    records.clear();
    sizes = PartitionSizes();
}

void Wrightbench::setUpBaseInfoPage()
{
    QStandardItemModel *&model = baseInfoPage->model;
    model = new QStandardItemModel(0, 3, this);
    setPartitionHeaderLabels();
    uiBaseInfo->tableView_Partion->setModel(model);
    uiBaseInfo->tableView_Partion->setEditTriggers(QAbstractItemView::NoEditTriggers);
    uiBaseInfo->tableView_Partion->setColumnWidth(kNameColumn, 180);
    uiBaseInfo->tableView_Partion->setColumnWidth(kImageSizeColumn, 180);
    uiBaseInfo->tableView_Partion->horizontalHeader()->setStretchLastSection(true);
    connect(uiBaseInfo->tableView_Partion, &QTableView::doubleClicked, this, &Wrightbench::handleTableViewPartion);
    connect(uiBaseInfo->ModifyPartionBtn, &QPushButton::clicked, this, &Wrightbench::handleModifyPartionBtn);
}

void Wrightbench::setPartitionHeaderLabels()
{
    baseInfoPage->model->setHorizontalHeaderLabels({tr("name"), tr("image size(Hex)"), tr("partition size(Hex)")});
}

void Wrightbench::handleLoadPartion()
{
    QStandardItemModel *model = baseInfoPage->model;
    // Rows, records and sizes all come from this load: a table that cannot
    // be read leaves none of the previous package's.
    baseInfoPage->reset();

    const PartitionTable table = read_partition_table(QFile::encodeName(bootloaderPath()).toStdString());
    switch (table.result) {
    case BL_OK:
        break;
    case BL_E_OPEN:
        toErrorStream(table.message);
        return;
    case BL_E_POINTER: // too short for a settings pointer: nothing to show
        return;
    case BL_E_NO_TABLE: // the rows stay empty; the image sizes are still looked up
        toErrorStream(table.message);
        break;
    default:
        toErrorStream(table.message);
        errorBox(this, tr("error"), tr("Open Uboot file failed!"));
        return;
    }
    for (const PartitionEntry &entry : table.entries) {
        baseInfoPage->records.append(entry);
        const bool last = is_last_partition(entry);
        QList<QStandardItem *> row;
        row << new QStandardItem(QString::fromLocal8Bit(partition_name(entry)));
        row << new QStandardItem();
        row << new QStandardItem(last ? QString() : QString::number(entry.size, 16));
        // Only the sizes are typed in, never the last partition's.
        row[kNameColumn]->setEditable(false);
        row[kImageSizeColumn]->setEditable(false);
        row[kPartitionSizeColumn]->setEditable(!last);
        model->appendRow(row);
    }

    // The size of each first-level image beside its partition's row. The
    // suffix is compared exactly: "system.partition" names no partition here.
    const QFileInfoList files = QDir(QStringLiteral("./tmp/level1")).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.suffix() != QLatin1String("PARTITION"))
            continue;
        const QString base = file.fileName().section(QLatin1Char('.'), 0, 0);
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row, kNameColumn)->text().compare(base, Qt::CaseInsensitive) == 0) {
                model->item(row, kImageSizeColumn)->setText(QString::number(file.size(), 16));
                break;
            }
        }
    }

    // Rows take the four colours in turn: red, grey, yellow, green.
    static const int colourOrder[4] = {0, 3, 2, 1};
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            model->item(row, column)->setBackground(rowColours[colourOrder[row % 4]]);

    refreshPartitionSizes();
}

void Wrightbench::handleTableViewPartion(const QModelIndex &index)
{
    const bool editable =
        index.column() == kPartitionSizeColumn && index.row() != baseInfoPage->model->rowCount() - 1;
    uiBaseInfo->tableView_Partion->setEditTriggers(editable ? QAbstractItemView::DoubleClicked
                                                            : QAbstractItemView::NoEditTriggers);
}

// The table to write: each loaded record with the size typed into its row,
// the last row's size all ones. A typed size is refused, with the whole
// table, when it is not hexadecimal (it would otherwise be written as 0 and
// destroy the partition), when it is 0, or when the partition would reach
// past the start of the next one (where the table gives offsets). The box
// names the row.
bool Wrightbench::partitionTableFromModel(std::vector<PartitionEntry> &table)
{
    const QStandardItemModel *model = baseInfoPage->model;
    table.assign(kMaxPartitions, PartitionEntry{});
    const int rows = std::min<int>(model->rowCount(), baseInfoPage->records.size());
    for (int row = 0; row < rows; ++row) {
        PartitionEntry entry = baseInfoPage->records.at(row);
        if (row == rows - 1) {
            entry.size = kLastPartitionSize;
        } else {
            const QString text = model->item(row, kPartitionSizeColumn)->text();
            const QString name = model->item(row, kNameColumn)->text();
            QString problem;
            const PartitionEntry &next = baseInfoPage->records.at(row + 1);
            if (!parseHexSize(text, &entry.size))
                problem = tr("The size \"%1\" in row %2 (%3) is not a hexadecimal number. Nothing was changed.")
                              .arg(text)
                              .arg(row + 1)
                              .arg(name);
            else if (entry.size == 0)
                problem = tr("The size \"%1\" in row %2 (%3) must be greater than zero. Nothing was changed.")
                              .arg(text)
                              .arg(row + 1)
                              .arg(name);
            else if (next.offset > entry.offset && entry.size > next.offset - entry.offset)
                problem = tr("The size \"%1\" in row %2 (%3) reaches past the start of %4 at 0x%5. Nothing was changed.")
                              .arg(text)
                              .arg(row + 1)
                              .arg(name, QString::fromLocal8Bit(partition_name(next)),
                                   QString::number(next.offset, 16));
            if (!problem.isEmpty()) {
                errorBox(this, tr("error"), problem);
                return false;
            }
        }
        table[row] = entry;
    }
    return rows > 0;
}

QStringList Wrightbench::unappliedPartitionSizes() const
{
    const QStandardItemModel *model = baseInfoPage->model;
    QStringList rows;
    const int count = std::min<int>(model->rowCount(), baseInfoPage->records.size());
    for (int row = 0; row + 1 < count; ++row) {
        uint64_t typed = 0;
        if (!parseHexSize(model->item(row, kPartitionSizeColumn)->text(), &typed)
            || typed != baseInfoPage->records.at(row).size)
            rows << QStringLiteral("%1 (%2)").arg(row + 1).arg(model->item(row, kNameColumn)->text());
    }
    return rows;
}

bool Wrightbench::confirmUnappliedPartitionSizes()
{
    const QStringList rows = unappliedPartitionSizes();
    if (rows.isEmpty())
        return true;
    logWarning(QStringLiteral("Partition sizes typed but not applied with Modify: ") + rows.join(QStringLiteral(", ")));
    const QMessageBox::StandardButton answer =
        warningBox(this, tr("Warning"),
                   tr("The partition sizes typed in row %1 were not applied with Modify. Apply them before packing? "
                      "(No packs the partition table as it is.)")
                       .arg(rows.join(QStringLiteral(", "))),
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes)
        return applyPartitionSizes(false);
    if (answer == QMessageBox::No) {
        logInfo(QStringLiteral("Pack goes on without the partition sizes typed"));
        return true;
    }
    logInfo(QStringLiteral("Pack stopped: partition sizes not applied"));
    return false;
}

namespace {

enum class TableWrite { Done, CannotOpen, Failed };

// Writes table over the partition table of the bootloader-format image at path.
TableWrite writePartitionTable(const QString &path, const std::vector<PartitionEntry> &table)
{
    SettingsFile file;
    if (file.open(QFile::encodeName(path).toStdString()) != BL_OK) {
        toErrorStream(file.message());
        return TableWrite::CannotOpen;
    }
    if (file.writePartitions(table.data(), sizeof(PartitionEntry)) != BL_OK) {
        toErrorStream(file.message());
        return TableWrite::Failed;
    }
    return TableWrite::Done;
}

} // namespace

void Wrightbench::handleModifyPartionBtn()
{
    applyPartitionSizes(true);
}

bool Wrightbench::applyPartitionSizes(bool announce)
{
    std::vector<PartitionEntry> table;
    if (!partitionTableFromModel(table))
        return false;

    switch (writePartitionTable(bootloaderPath(), table)) {
    case TableWrite::CannotOpen:
        errorBox(this, tr("error"), tr("Open Uboot file failed!"));
        return false;
    case TableWrite::Failed:
        errorBox(this, tr("error"), tr("modify partition step1 failed!"));
        return false;
    case TableWrite::Done:
        break;
    }
    // The records follow the bootloader image: what is typed now differs
    // from them only when it is not applied yet.
    for (qsizetype row = 0; row < baseInfoPage->records.size() && row < qsizetype(table.size()); ++row)
        baseInfoPage->records[row].size = table[size_t(row)].size;
    // The DDR image carries the same table: it becomes a copy, entry for entry.
    if (writePartitionTable(ddrImagePath(), table) != TableWrite::Done) {
        errorBox(this, tr("error"), tr("modify partition step2 failed!"));
        return false;
    }
    if (announce)
        infoBox(this, tr("Info"), tr("Modify partition size Success!"));
    else
        logInfo(QStringLiteral("Partition sizes applied before the pack"));
    refreshPartitionSizes();
    return true;
}

void Wrightbench::refreshPartitionSizes()
{
    // Sizes belong to the table now on disk; a table without a partition of
    // that name leaves 0.
    PartitionSizes &sizes = baseInfoPage->sizes;
    sizes = PartitionSizes();
    const PartitionTable table = read_partition_table(QFile::encodeName(bootloaderPath()).toStdString());
    if (table.result == BL_E_SETTINGS) {
        toErrorStream(table.message);
        errorBox(this, tr("error"), tr("Open Uboot file failed!"));
        return;
    }
    constexpr double GiB = 1024.0 * 1024.0 * 1024.0;
    for (const PartitionEntry &entry : table.entries) {
        const QString name = QString::fromLocal8Bit(partition_name(entry));
        if (name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0) {
            sizes.systemSizeMB = int(entry.size >> 20);
        } else if (name.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
            sizes.hasDataPartition = true;
            sizes.dataSizeGB = is_last_partition(entry) ? 0.0f : float(double(entry.size) / GiB);
        } else if (name.compare(QLatin1String("media"), Qt::CaseInsensitive) == 0) {
            sizes.hasMediaPartition = true;
            sizes.mediaSizeGB = float(double(entry.size) / GiB);
        }
    }
    uiDataMedia->lineEdit_DataPartitionSize->setText(QString::number(sizes.dataSizeGB, 'g', 4));
}
