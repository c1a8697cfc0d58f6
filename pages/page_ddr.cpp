// DDR page: the memory-controller settings inside DDR.USB. The page is kept
// out of the tab widget; it is loaded at unpack but cannot be opened.

#include "wrightbench.h"

#include "ui_page_ddr.h"

void Wrightbench::setUpDdrPage()
{
    // Bit buttons, captions and the value validator are prepared here.
}

void Wrightbench::handleLoadDDR()
{
    // Loads the DDR items of DDR.USB.
}

void Wrightbench::HandleDDRTreeViewClicked(const QModelIndex &index)
{
    // Shows the chosen DDR item.
    Q_UNUSED(index);
}

void Wrightbench::handleDDRFindBtn()
{
    // Finds a DDR item by name.
}

void Wrightbench::handleSetDDRBitValueFromBtn()
{
    // Toggles one bit of the shown item and writes the settings.
}

void Wrightbench::handleSetDDRBitValueToBtn(const QString &text)
{
    // Takes the typed value of the shown item and writes the settings.
    Q_UNUSED(text);
}

void Wrightbench::handleDDRExport_Btn()
{
    // Exports the DDR settings to an XML file.
}

void Wrightbench::handleDDRImport_Btn()
{
    // Imports the DDR settings from an XML file.
}
