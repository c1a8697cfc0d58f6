// UI language, user guide, About and self-upgrade.

#include "wrightbench.h"

void Wrightbench::setUpLanguage()
{
    // not implemented yet: applies the saved "UILanguage" configuration item.
}

void Wrightbench::handlSwitchToEnglishUI()
{
    // not implemented yet: switches the interface to English and saves the choice.
    notAvailableYet(tr("English"));
}

void Wrightbench::handlSwitchToChineseUI()
{
    // not implemented yet: switches the interface to Chinese and saves the choice.
    notAvailableYet(tr("Chinese"));
}

void Wrightbench::handlAbout()
{
    // not implemented yet: shows the About box.
    notAvailableYet(tr("About"));
}

void Wrightbench::handleOpenManual()
{
    // not implemented yet: opens the user guide of the current language.
    notAvailableYet(tr("Manual"));
}

void Wrightbench::handleUpgrade()
{
    // not implemented yet: runs the self-upgrade through the update library.
    notAvailableYet(tr("Upgrade"));
}
