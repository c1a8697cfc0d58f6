#pragma once
// Logos, wallpapers and boot animation (pages/page_images.cpp): the image
// views of the Product Info page.

// What the image views keep between their slots (the loaded pictures, the
// animation preview). Only page_images.cpp touches it; the frame calls
// reset() at the start of each unpack.
struct ImagesPageState
{
    void reset();
};
