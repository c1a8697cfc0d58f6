// Product Info page: version, model, media disk name, vendor and product,
// stored in the system's build.prop.

#include "page_productinfo.h"

#include "wrightbench.h"

#include "ui_page_productinfo.h"

void ProductInfoPageState::reset()
{
    *this = ProductInfoPageState();
}

void Wrightbench::setUpProductInfoPage()
{
    // The unpack enables the fields (the page-enabling table), but nothing
    // loads or writes them yet: they cannot be typed into.
    markReadOnlyUntilAvailable({uiProduct->versionEdit, uiProduct->modelEdit, uiProduct->diskEdit,
                                uiProduct->vendorEdit, uiProduct->productEdit});
}

void Wrightbench::handleSystemImgValue(int iSystemSize)
{
    // Keeps the system size for the pack.
    // not implemented yet: loading the product fields from build.prop.
    productInfoPage->systemSizeMb = iSystemSize;
}

void Wrightbench::handleDiskEdit()
{
    // not implemented yet: writes the media disk name to build.prop (the field is never connected).
}

void Wrightbench::handleSetVendor()
{
    // not implemented yet: writes the vendor to build.prop (the field is never connected).
}

void Wrightbench::handleProductEdit()
{
    // not implemented yet: writes the product name to build.prop (the field is never connected).
}

void Wrightbench::handleModelEdit()
{
    // not implemented yet: writes the model to build.prop (the field is never connected).
}
