#pragma once
// Pulling the settings of a connected device over adb into the Default Set
// page (pages/page_devicesettings.cpp, "Extract Setting").

// What the pull keeps between calls. Only page_devicesettings.cpp touches
// it; the frame calls reset() at the start of each unpack.
struct DeviceSettingsPageState
{
    void reset();
};
