#pragma once
// KernelDTD page (pages/page_kerneldtd.cpp): the device tree of the unpacked
// firmware through its DTD files, and the generation of the device-tree blob.

#include <QStringList>

// What the page keeps between its slots. Only page_kerneldtd.cpp writes it;
// the frame asks usesCombinedDeviceTree() for the pack and calls reset() at
// the start of each unpack.
struct KernelDtdPageState
{
    QStringList deviceTreeFiles; // the device trees the page generated

    // Two or more trees go into the boot images as one multi-DTB image.
    bool usesCombinedDeviceTree() const { return deviceTreeFiles.size() >= 2; }

    void reset();
};
