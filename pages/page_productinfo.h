#pragma once
// Product Info page (pages/page_productinfo.cpp): version, model, media disk
// name, vendor and product, stored in the system's build.prop.

#include "android/buildprop.h"

// What the page keeps between its slots. Only page_productinfo.cpp writes
// it; the frame reads systemSizeMb for the pack, the Default Set page reads
// version, and the frame calls reset() at the start of each unpack.
struct ProductInfoPageState
{
    int systemSizeMb = 0;  // the system image's size the unpack measured; 0 until then
    SystemVersion version; // the unpacked system's Android version, read with the fields
    bool loaded = false;   // the fields were filled from build.prop
    // Which of model, disk name, vendor and product build.prop holds; a field
    // whose property is absent stays disabled.
    bool hasModel = false;
    bool hasDiskName = false;
    bool hasVendor = false;
    bool hasProduct = false;

    void reset();
};
