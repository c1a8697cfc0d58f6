#pragma once
// Product Info page (pages/page_productinfo.cpp): version, model, media disk
// name, vendor and product, stored in the system's build.prop.

// What the page keeps between its slots. Only page_productinfo.cpp writes
// it; the frame reads systemSizeMb for the pack and calls reset() at the
// start of each unpack.
struct ProductInfoPageState
{
    int systemSizeMb = 0; // the system image's size the unpack measured; 0 until then

    void reset();
};
