#pragma once
// Logos, wallpapers and boot animation (pages/page_images.cpp): the image
// views of the Product Info page.

#include <QString>

class AnimationController;

// What the image views keep between their slots. Only page_images.cpp
// touches it; the frame calls reset() at the start of each unpack.
struct ImagesPageState
{
    // The startup logo variant shown, and the one a replacement writes.
    // Kept for the whole run; only the startup view changes it.
    QString currentBootupLogoPath = QStringLiteral("./tmp/level2/logo_res/bootup");
    // Plays the boot animation in aniView; a child of the window.
    AnimationController *animation = nullptr;

    // Drops the loaded animation.
    void reset();
};
