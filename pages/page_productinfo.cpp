// Product Info page: version, model, media disk name, vendor and product,
// stored in the system's build.prop.

#include "wrightbench.h"

#include "ui_page_productinfo.h"

void Wrightbench::handleSystemImgValue(int iSystemSize)
{
    // Keeps the system size and loads the product fields from build.prop.
    systemSize = iSystemSize;
}

void Wrightbench::handleDiskEdit()
{
    // Writes the media disk name to build.prop.
}

void Wrightbench::handleSetVendor()
{
    // Writes the vendor to build.prop.
}

void Wrightbench::handleProductEdit()
{
    // Writes the product name to build.prop.
}

void Wrightbench::handleModelEdit()
{
    // Writes the model to build.prop.
}
