#pragma once
// Base Info page (pages/page_baseinfo.cpp): the partition table inside the
// bootloader images.

#include "bootloader/ascsetting.h"

#include <QList>

class QStandardItemModel;

// Sizes derived from the partition table of bootloader.PARTITION, refreshed
// at each load and after each change of the table.
struct PartitionSizes
{
    int systemSizeMB = 0; // the system partition, MiB
    bool hasDataPartition = false;
    bool hasMediaPartition = false;
    float dataSizeGB = 0;  // GiB; 0 when data takes the rest of the storage
    float mediaSizeGB = 0; // GiB
};

// What the page keeps between its slots. Only page_baseinfo.cpp writes it;
// the frame calls reset() at the start of each unpack.
struct BaseInfoPageState
{
    QStandardItemModel *model = nullptr; // the table view's rows; made with the page
    QList<PartitionEntry> records;       // the raw entries as loaded, in table order
    PartitionSizes sizes;

    // Empties the rows, the records and the sizes.
    void reset();
};
