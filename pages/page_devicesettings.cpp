// Pulling the settings of a connected device over adb into the Default Set
// page ("Extract Setting").

#include "wrightbench.h"

void Wrightbench::handleExtractDeviceSettingBtn()
{
    // Pulls the device's settings and shows them on the page.
}
