#pragma once
// DDR page (pages/page_ddr.cpp): the memory-controller settings inside
// DDR.USB. The page is kept out of the tab widget; it is loaded at unpack but
// cannot be opened.

#include "bootloader/ddrsettings.h"

#include <QHash>
#include <QString>

class QLabel;
class QPushButton;
class QStandardItemModel;

// What the page keeps between its slots. Only page_ddr.cpp touches it; the
// frame calls reset() at the start of each unpack.
struct DdrPageState
{
    // Made with the page.
    QStandardItemModel *model = nullptr; // treeView_DDR: one row per item name
    QPushButton *bitButtons[32] = {};    // button i stands for bit i
    QLabel *bitCaptions[8] = {};

    // What a load brings.
    DdrSettings settings;           // the items and the layout of the image loaded last
    QHash<QString, int> nameIndex;  // item name -> index

    // Forgets the items and empties the tree.
    void reset();
};
