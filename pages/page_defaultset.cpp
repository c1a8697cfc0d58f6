// Default Set page: the defaults a freshly reset device starts with, stored
// in build.prop and in the decoded settings and browser apks.

#include "page_defaultset.h"

#include "wrightbench.h"

#include "ui_page_defaultset.h"

#include <QRegularExpressionValidator>

void DefaultSetPageState::reset()
{
    *this = DefaultSetPageState();
}

void Wrightbench::setUpDefaultSetPage()
{
    // Two or three digits; CheckPack refuses 256 and more.
    uiDefault->lineEdit_Brightness->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{2,3}$")), this));
    // Nothing loads or writes these defaults yet; the lists stay empty.
    markNotAvailableYet({uiDefault->comboBox_ScreenTimeout, uiDefault->comboBox_FontSize,
                         uiDefault->comboBox_TimeZone, uiDefault->comboBox_TimeFormat, uiDefault->comboBox_Language,
                         uiDefault->comboBox_InputMethod, uiDefault->lineEdit_Brightness,
                         uiDefault->lineEdit_HomePage, uiDefault->ExtractDeviceSettingButton});
}

void Wrightbench::handleDefaultValue()
{
    // not implemented yet: loads the home page, bookmarks, default settings and hotseat.
}

void Wrightbench::handleFontSizeChanged(int index)
{
    // not implemented yet: writes the font scale of the chosen size (not connected).
    Q_UNUSED(index);
}

void Wrightbench::handleLanguage(const QString &text)
{
    // not implemented yet: writes the language and region of the chosen entry (not connected).
    Q_UNUSED(text);
}

void Wrightbench::handleTimeZone(const QString &text)
{
    // not implemented yet: writes the time zone of the chosen entry (not connected).
    Q_UNUSED(text);
}

void Wrightbench::handleScreenTimeout(const QString &text)
{
    // not implemented yet: writes the screen-off timeout of the chosen entry (not connected).
    Q_UNUSED(text);
}

void Wrightbench::handleTimeFormat(const QString &text)
{
    // not implemented yet: writes the 12/24-hour time format (not connected).
    Q_UNUSED(text);
}

void Wrightbench::handleBrightnessEdit()
{
    // not implemented yet: writes the screen brightness (not connected).
}

void Wrightbench::handleHomePageEdit()
{
    // not implemented yet: writes the browser home page (not connected).
}

void Wrightbench::handleInputMethodCom()
{
    // not implemented yet: writes the default input method (not connected).
}
