// Keys page: the burn-key configuration keys.conf and the key image.

#include "page_keys.h"

#include "wrightbench.h"

#include "pipeline/keysconfigured.h"

#include "ui_page_keys.h"

void KeysPageState::reset()
{
    *this = KeysPageState();
    setKeysConfigured(false);
}

void Wrightbench::setUpKeysPage()
{
    // No key catalogue is shown yet: nothing can be saved.
    markNotAvailableYet({uiKeys->tableWidget_Key, uiKeys->SetKeyscfgButton});
    connect(uiKeys->SetKeyscfgButton, &QPushButton::clicked, this, &Wrightbench::handleSetKeyscfgFile);
    handleLoadKeyUI();
}

void Wrightbench::handleSetKeyscfgFile()
{
    // not implemented yet: writes the ticked keys to keys.conf and sets the keys-configured flag.
}

void Wrightbench::handleLoadKeyUI()
{
    // not implemented yet: rebuilds the key table from the key catalogue.
}

void Wrightbench::handlePack_Key()
{
    // not implemented yet: packs the key image.
    notAvailableYet(tr("Pack Key image"));
}
