// Keys page: the burn-key configuration keys.conf and the key image.

#include "wrightbench.h"

#include "ui_page_keys.h"

void Wrightbench::setUpKeysPage()
{
    connect(uiKeys->SetKeyscfgButton, &QPushButton::clicked, this, &Wrightbench::handleSetKeyscfgFile);
    handleLoadKeyUI();
}

void Wrightbench::handleSetKeyscfgFile()
{
    // Writes the ticked keys to keys.conf.
}

void Wrightbench::handleLoadKeyUI()
{
    // Rebuilds the key table from the key catalogue.
}

void Wrightbench::handlePack_Key()
{
    // Packs the key image.
}
