#pragma once
// Exporting and importing the chosen settings as a settings archive
// (pages/page_settingsarchive.cpp, menu "ExportSetting" and "ImportSetting").

// What the export and import keep between calls. Only
// page_settingsarchive.cpp touches it; the frame calls reset() at the start
// of each unpack.
struct SettingsArchivePageState
{
    int groupsWritten = 0; // groups the running import has written
    void reset();
};
