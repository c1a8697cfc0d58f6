// Logos, wallpapers and boot animation: the image views of the Product Info
// page (inner tab widget imageConfig and the button imageBtn).

#include "page_images.h"

#include "wrightbench.h"

#include "ui_page_productinfo.h"

void ImagesPageState::reset()
{
    *this = ImagesPageState();
}

void Wrightbench::setUpImagesPage()
{
    // The views stay empty: nothing can be replaced yet.
    markNotAvailableYet({uiProduct->imageBtn});
    connect(uiProduct->imageBtn, &QPushButton::clicked, this, &Wrightbench::handleImageBtn);
}

void Wrightbench::startAnimationPreview()
{
    // not implemented yet: plays the loaded boot animation in aniView from its first frame.
}

void Wrightbench::stopAnimationPreview()
{
    // not implemented yet: stops the boot animation preview.
}

void Wrightbench::handleChangeDefaultWaterpaper()
{
    // not implemented yet: shows the new default wallpaper in bgView (not connected).
}

void Wrightbench::handleloadLogo()
{
    // not implemented yet: shows the power-on and startup logos and the default wallpaper.
}

void Wrightbench::LoadAndStartAnimation()
{
    // not implemented yet: loads the boot animation and plays it when its page is current.
}

bool Wrightbench::LoadDefaultWallpaperPath()
{
    // not implemented yet: shows the default wallpaper in bgView; no wallpaper is shown.
    return false;
}

void Wrightbench::handleImageBtn()
{
    // not implemented yet: replaces the picture of the current image page.
}

void Wrightbench::handlePowerOnLogo()
{
    // not implemented yet: replaces the power-on logo (not connected).
}

void Wrightbench::handleDefaultWallpaperPic()
{
    // not implemented yet: runs the wallpaper dialog (not connected).
}

void Wrightbench::handleStartupLogo()
{
    // not implemented yet: replaces the startup logo (not connected).
}
