// UI language, user guide, About and self-upgrade.

#include "wrightbench.h"

void Wrightbench::setUpLanguage()
{
    // The saved "UILanguage" configuration item is applied here.
}

void Wrightbench::handlSwitchToEnglishUI()
{
    // Switches the interface to English and saves the choice.
}

void Wrightbench::handlSwitchToChineseUI()
{
    // Switches the interface to Chinese and saves the choice.
}

void Wrightbench::handlAbout()
{
    // Shows the About box.
}

void Wrightbench::handleOpenManual()
{
    // Opens the user guide of the current language.
}

void Wrightbench::handleUpgrade()
{
    // Runs the self-upgrade through the update library.
}
