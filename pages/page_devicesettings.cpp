// Pulling the settings of a connected device over adb into the Default Set
// page ("Extract Setting").

#include "page_devicesettings.h"

#include "wrightbench.h"

void DeviceSettingsPageState::reset()
{
    *this = DeviceSettingsPageState();
}

void Wrightbench::handleExtractDeviceSettingBtn()
{
    // not implemented yet: pulls the device's settings and shows them on the page (its button is disabled).
}
