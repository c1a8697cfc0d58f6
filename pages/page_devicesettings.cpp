// Pulling the settings of a connected device over adb into the Default Set
// page ("Extract Setting"). The values reach the unpacked files through the
// page's own change handlers: a selection that changes is written at once,
// the line edits when the user finishes editing them.

#include "page_devicesettings.h"

#include "messageboxes.h"
#include "page_bookmarks.h"
#include "wrightbench.h"

#include "android/devicesettings.h"
#include "core/runlog.h"
#include "ui_page_defaultset.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStandardItemModel>

void DeviceSettingsPageState::reset()
{
    *this = DeviceSettingsPageState();
}

void Wrightbench::selectLanguageEntry(const QString &tag)
{
    // Entries end in the tag in parentheses: "Deutsch (de_DE)".
    QComboBox *box = uiDefault->comboBox_Language;
    if (tag.isEmpty())
        return;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).right(7).contains(tag)) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

void Wrightbench::selectTimeZoneEntry(const QString &zone)
{
    QComboBox *box = uiDefault->comboBox_TimeZone;
    if (zone.isEmpty())
        return;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).contains(zone)) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

void Wrightbench::selectScreenTimeoutEntry(int milliseconds)
{
    const int index = uiDefault->comboBox_ScreenTimeout->findData(QString::number(milliseconds));
    if (index >= 0)
        uiDefault->comboBox_ScreenTimeout->setCurrentIndex(index);
}

void Wrightbench::showBookmarkRows(const QList<BookMark> &marks)
{
    QStandardItemModel *model = bookmarksPage->bookmarkModel;
    model->removeRows(0, model->rowCount());
    for (const BookMark &mark : marks)
        model->appendRow({new QStandardItem(QString::fromLocal8Bit(mark.title)),
                          new QStandardItem(QString::fromLocal8Bit(mark.url))});
}

void Wrightbench::handleExtractDeviceSettingBtn()
{
    const QString folder = QStringLiteral("./tmp/level2/DeviceSetting");
    if (!QDir().mkpath(folder)) {
        errorBox(this, tr("Error"), tr("Cannot create ./tmp/level2/DeviceSetting/"));
        return;
    }
    logInfo(QStringLiteral("Create ./tmp/level2/DeviceSetting/"));
    if (pullDeviceFiles(folder) != 0) {
        errorBox(this, tr("Error"), tr("Cannot connect device,Please check your Tabel device usb_debug configration!"));
        return;
    }

    const int fontScale = getDeviceFontScale();
    if (fontScale < 0)
        warningBox(nullptr, tr("waring"), tr("getFontSize failed!"));
    else
        uiDefault->comboBox_FontSize->setCurrentIndex(fontScale);

    QString value;
    if (getDeviceLanguage(value) != 0)
        warningBox(nullptr, tr("waring"), tr("getLanguage failed!"));
    else
        selectLanguageEntry(value);

    if (getDeviceTimeZone(value) != 0)
        warningBox(nullptr, tr("warning"), tr("getTimeZone failed!"));
    else
        selectTimeZoneEntry(value);

    selectScreenTimeoutEntry(getDeviceScreenOffTimeout());

    if (getDeviceTimeFormat(value) != 0) {
        warningBox(nullptr, tr("warning"), tr("getTimeFormat failed!"));
    } else {
        const int index = uiDefault->comboBox_TimeFormat->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            uiDefault->comboBox_TimeFormat->setCurrentIndex(index);
    }

    const int brightness = getDeviceScreenBrightness();
    if (brightness < 0)
        warningBox(nullptr, tr("warning"), tr("getScreenBrightness failed!"));
    else
        uiDefault->lineEdit_Brightness->setText(QString::number(brightness));

    if (getDeviceDefaultInputMethod(value) != 0)
        warningBox(nullptr, tr("warning"), tr("getDefaultInputMethod failed!"));
    else
        uiDefault->comboBox_InputMethod->setEditText(value);

    if (getDeviceHomePage(value) != 0) {
        warningBox(nullptr, tr("warning"), tr("getHomePage failed!"));
    } else {
        uiDefault->lineEdit_HomePage->setText(value);
        uiDefault->lineEdit_HomePage->setCursorPosition(0);
    }

    // A device whose browser database cannot be read tells nothing about
    // bookmarks: the package's list stays as it is.
    QList<BookMark> marks;
    if (getDeviceBookMarks(marks) != 0) {
        warningBox(nullptr, tr("warning"), tr("getBookMarks failed! The bookmarks of the package are kept."));
        return;
    }
    showBookmarkRows(marks);
    // The table is written to the browser's resources when the package is packed.
    bookmarksPage->bookmarksChanged = true;
}
