// Exporting and importing the chosen settings as a settings archive
// (menu "ExportSetting" and "ImportSetting").

#include "page_settingsarchive.h"

#include "wrightbench.h"

void SettingsArchivePageState::reset()
{
    *this = SettingsArchivePageState();
}

void Wrightbench::handlExtractSetting()
{
    // not implemented yet: exports the chosen settings groups to a settings archive.
    notAvailableYet(tr("ExportSetting"));
}

void Wrightbench::handlImportSetting()
{
    // not implemented yet: imports the chosen settings groups from a settings archive.
    notAvailableYet(tr("ImportSetting"));
}
