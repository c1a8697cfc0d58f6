// Logos, wallpapers and boot animation: the image views of the Product Info
// page (inner tab widget imageConfig and the button imageBtn).

#include "wrightbench.h"

#include "ui_page_productinfo.h"

void Wrightbench::setUpImagesPage()
{
    connect(uiProduct->imageBtn, &QPushButton::clicked, this, &Wrightbench::handleImageBtn);
}

void Wrightbench::startAnimationPreview()
{
    // Plays the loaded boot animation in aniView from its first frame.
}

void Wrightbench::stopAnimationPreview()
{
    // Stops the boot animation preview.
}

void Wrightbench::handleChangeDefaultWaterpaper()
{
    // Shows the new default wallpaper in bgView.
}

void Wrightbench::handleloadLogo()
{
    // Shows the power-on and startup logos and the default wallpaper.
}

void Wrightbench::LoadAndStartAnimation()
{
    // Loads the boot animation and plays it when its page is current.
}

bool Wrightbench::LoadDefaultWallpaperPath()
{
    // Shows the default wallpaper in bgView.
    return false;
}

void Wrightbench::handleImageBtn()
{
    // Replaces the picture of the current image page.
}

void Wrightbench::handlePowerOnLogo()
{
    // Replaces the power-on logo.
}

void Wrightbench::handleDefaultWallpaperPic()
{
    // Runs the wallpaper dialog.
}

void Wrightbench::handleStartupLogo()
{
    // Replaces the startup logo.
}
