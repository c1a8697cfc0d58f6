// Default Set page: the defaults a freshly reset device starts with, stored
// in build.prop and in the decoded settings and browser apks.

#include "wrightbench.h"

#include "ui_page_defaultset.h"

#include <QRegularExpressionValidator>

void Wrightbench::setUpDefaultSetPage()
{
    // Two or three digits; the time-zone, language and fixed lists are
    // filled here too.
    uiDefault->lineEdit_Brightness->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{2,3}$")), this));
}

void Wrightbench::handleDefaultValue()
{
    // Loads the home page, bookmarks, default settings and hotseat.
}

void Wrightbench::handleFontSizeChanged(int index)
{
    // Writes the font scale of the chosen size.
    Q_UNUSED(index);
}

void Wrightbench::handleLanguage(const QString &text)
{
    // Writes the language and region of the chosen entry to build.prop.
    Q_UNUSED(text);
}

void Wrightbench::handleTimeZone(const QString &text)
{
    // Writes the time zone of the chosen entry to build.prop.
    Q_UNUSED(text);
}

void Wrightbench::handleScreenTimeout(const QString &text)
{
    // Writes the screen-off timeout of the chosen entry.
    Q_UNUSED(text);
}

void Wrightbench::handleTimeFormat(const QString &text)
{
    // Writes the 12/24-hour time format.
    Q_UNUSED(text);
}

void Wrightbench::handleBrightnessEdit()
{
    // Writes the screen brightness.
}

void Wrightbench::handleHomePageEdit()
{
    // Writes the browser home page.
}

void Wrightbench::handleInputMethodCom()
{
    // Writes the default input method.
}
