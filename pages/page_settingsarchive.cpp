// Exporting and importing the chosen settings as a settings archive
// (menu "ExportSetting" and "ImportSetting").

#include "wrightbench.h"

void Wrightbench::handlExtractSetting()
{
    // Exports the chosen settings groups to a settings archive.
}

void Wrightbench::handlImportSetting()
{
    // Imports the chosen settings groups from a settings archive.
}
