// Replacing bootloader and kernel files (Advance page, "Replace Images"), and
// the media size from a removable drive (menu "Get MediaNand Size").

#include "wrightbench.h"

void Wrightbench::handlechangeUboot_Btn()
{
    // Runs the replacement dialog for the bootloader files.
}

void Wrightbench::handlechangeKernel_Btn()
{
    // Runs the replacement dialog for the boot image.
}

void Wrightbench::handleNandSize()
{
    // Sets the media size from a removable drive's capacity.
}
