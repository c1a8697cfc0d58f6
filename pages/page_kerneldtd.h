#pragma once
// KernelDTD page (pages/page_kerneldtd.cpp): the device tree of the unpacked
// firmware through its DTD files, and the generation of the device-tree blob.

#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include <list>
#include <memory>

class dtd_parser;
class module;
class device;
class prop;
class QStandardItemModel;

// What the page keeps between its slots. Only page_kerneldtd.cpp writes it;
// the frame asks usesCombinedDeviceTree() for the pack and calls reset() at
// the start of each unpack.
struct KernelDtdPageState
{
    KernelDtdPageState();
    ~KernelDtdPageState();
    KernelDtdPageState(KernelDtdPageState &&) noexcept;
    KernelDtdPageState &operator=(KernelDtdPageState &&) noexcept;

    // The DTD files of "./tmp/level1/" (all but tarvo.dtd), listed by the
    // last load of the page; each gives one device tree.
    QStringList deviceTreeFiles;

    std::unique_ptr<dtd_parser> parser; // the DTD file shown
    bool loaded = false;                // a DTD file was loaded into the tree
    bool parsed = false;                // and its parser read it
    class module *currentModule = nullptr; // borrowed from the parser
    device *currentDevice = nullptr;
    prop *currentProp = nullptr;
    int showLevel = 3;                      // 1 to 4
    std::list<prop *> *shownProps = nullptr; // what the property table was built from
    QString dtdPath;                        // "./tmp/level1/NAME.dtd"
    QString dtsPath;                        // "./tmp/NAME.dts"
    QList<QPersistentModelIndex> history;   // tree positions visited
    QList<QPersistentModelIndex> findResults;
    int findPosition = 0;
    QString lastMatchName; // the MATCH property last put into the tree or a table
    QStandardItemModel *treeModel = nullptr; // owned by the tree view; kept over resets

    // Two or more trees go into the boot images as one multi-DTB image.
    bool usesCombinedDeviceTree() const { return deviceTreeFiles.size() >= 2; }

    // Forgets the previous package: its files, its parser and its tree.
    void reset();
};
