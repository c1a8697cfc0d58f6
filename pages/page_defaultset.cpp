// Default Set page: the defaults a freshly reset device starts with, stored
// in build.prop and in the decoded settings and browser apks.

#include "page_defaultset.h"

#include "wrightbench.h"

#include "android/apkinfo.h"
#include "android/apkresources.h"
#include "android/buildprop.h"
#include "core/runlog.h"
#include "messageboxes.h"
#include "filetreemodel.h"
#include "page_productinfo.h"

#include "ui_page_defaultset.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QRegularExpressionValidator>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// The screen-off timeouts offered: display text and milliseconds.
struct Timeout
{
    const char *text;
    int milliseconds;
};
constexpr Timeout kTimeouts[] = {
    {QT_TRANSLATE_NOOP("Wrightbench", "15 s"), 15000},   {QT_TRANSLATE_NOOP("Wrightbench", "30 s"), 30000},
    {QT_TRANSLATE_NOOP("Wrightbench", "1 min"), 60000},  {QT_TRANSLATE_NOOP("Wrightbench", "2 min"), 120000},
    {QT_TRANSLATE_NOOP("Wrightbench", "5 min"), 300000}, {QT_TRANSLATE_NOOP("Wrightbench", "10 min"), 600000},
    {QT_TRANSLATE_NOOP("Wrightbench", "30 min"), 1800000},
};

// Font sizes by index; the settings provider stores 85, 100, 115 and 130 %.
constexpr const char *kFontSizes[] = {QT_TRANSLATE_NOOP("Wrightbench", "Small"), QT_TRANSLATE_NOOP("Wrightbench", "Normal"),
                                      QT_TRANSLATE_NOOP("Wrightbench", "Large"), QT_TRANSLATE_NOOP("Wrightbench", "Huge")};

// One entry of a list file: its text (with the attribute appended where one
// is asked for) and the value of the attribute "zh", its Chinese name.
struct ListEntry
{
    QString text;
    QString chinese;
    bool operator<(const ListEntry &other) const { return text < other.text; }
};

// The entries of one kind of element below the root of a list file, sorted;
// empty (with the debug line) when the file cannot be read.
QList<ListEntry> readListFile(const QString &path, const QString &root, const QString &element, const char *failure,
                              const QString &attribute = QString())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << failure;
        return {};
    }
    QList<ListEntry> entries;
    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement() && xml.name() == root) {
        while (xml.readNextStartElement()) {
            if (xml.name() != element) {
                xml.skipCurrentElement();
                continue;
            }
            const QString extra = attribute.isEmpty() ? QString() : xml.attributes().value(attribute).toString();
            const QString chinese = xml.attributes().value(QStringLiteral("zh")).toString().trimmed();
            const QString text = xml.readElementText().trimmed();
            if (!text.isEmpty())
                entries.append({attribute.isEmpty() ? text : text + QLatin1Char(' ') + extra, chinese});
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The entry's text is kept in the item's data; what shows is made from it
// for the interface language.
constexpr int kEntryRole = Qt::UserRole;
constexpr int kChineseRole = Qt::UserRole + 1;

void addListEntries(QComboBox *box, const QList<ListEntry> &entries)
{
    for (const ListEntry &entry : entries) {
        box->addItem(entry.text, entry.text);
        box->setItemData(box->count() - 1, entry.chinese, kChineseRole);
    }
}

// "English, United States (en_US)" in Chinese: "英语，美国 (en_US)". The
// code in parentheses at the end stays, which the page reads back.
QString languageEntryText(const QString &entry, const QString &chinese, bool inChinese)
{
    if (!inChinese || chinese.isEmpty())
        return entry;
    const qsizetype open = entry.lastIndexOf(QLatin1String(" ("));
    return open < 0 ? entry : chinese + entry.mid(open);
}

// "Asia/Shanghai GMT+8:00" with, in Chinese, the zone's name after it:
// "Asia/Shanghai GMT+8:00 中国标准时间". The identifier stays first.
QString timeZoneEntryText(const QString &entry, const QLocale &locale, bool inChinese)
{
    if (!inChinese)
        return entry;
    const QTimeZone zone(entry.section(QLatin1Char(' '), 0, 0).toLatin1());
    if (!zone.isValid())
        return entry;
    const QString name = zone.displayName(QTimeZone::GenericTime, QTimeZone::LongName, locale);
    return name.isEmpty() ? entry : entry + QLatin1Char(' ') + name;
}

// The default input method an apk gives for a keyword of its file name: the
// package name must hold a text, and the service is appended to it.
struct InputMethodRule
{
    const char *keyword;
    const char *packageHolds;
    const char *service;
};
constexpr InputMethodRule kInputMethodRules[] = {
    {"Pinyin", "inputmethod", "/.PinyinIME"}, {"Latin", "inputmethod", "/.LatinIME"},
    {"google", "inputmethod", "/.LatinIME"},  {"baidu", "input", "/.ImeService"},
    {"sougou", "inputmethod", "/SogouIME"},
};

const InputMethodRule *inputMethodRule(const QString &keyword)
{
    for (const InputMethodRule &r : kInputMethodRules) {
        if (keyword == QLatin1String(r.keyword))
            return &r;
    }
    return nullptr; // "QQ" and "tencent" give nothing
}

const QStringList kInputMethodKeywords = {QStringLiteral("QQ"),    QStringLiteral("tencent"), QStringLiteral("google"),
                                          QStringLiteral("baidu"), QStringLiteral("sougou"),  QStringLiteral("Pinyin"),
                                          QStringLiteral("Latin")};

} // namespace

void DefaultSetPageState::reset()
{
    *this = DefaultSetPageState();
}

void Wrightbench::setUpDefaultSetPage()
{
    // Two or three digits; CheckPack refuses 256 and more.
    uiDefault->lineEdit_Brightness->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{2,3}$")), this));
    uiDefault->lineEdit_Brightness->setMaxLength(3);
    connect(uiDefault->ExtractDeviceSettingButton, &QPushButton::clicked, this, &Wrightbench::handleExtractDeviceSettingBtn);
    fillDefaultSetLists();
}

void Wrightbench::fillDefaultSetLists()
{
    addListEntries(uiDefault->comboBox_TimeZone,
                   readListFile(QStringLiteral("./res/time_zones_by_country.xml"), QStringLiteral("timezones"),
                                QStringLiteral("timezone"), "open time_zones_by_country.xml failed",
                                QStringLiteral("zone")));
    addListEntries(uiDefault->comboBox_Language,
                   readListFile(QStringLiteral("./res/language.xml"), QStringLiteral("languages"), QStringLiteral("li"),
                                "open language.xml failed"));
    for (const Timeout &t : kTimeouts)
        uiDefault->comboBox_ScreenTimeout->addItem(tr(t.text), QString::number(t.milliseconds));
    uiDefault->comboBox_TimeFormat->addItems({QStringLiteral("12"), QStringLiteral("24")});
    for (const char *size : kFontSizes)
        uiDefault->comboBox_FontSize->addItem(tr(size));
    retranslateDefaultSetLists();
}

void Wrightbench::retranslateDefaultSetLists()
{
    // A new text for the current entry would announce itself as a new
    // choice, which would write the same value back: kept quiet.
    const QSignalBlocker quietTimeouts(uiDefault->comboBox_ScreenTimeout);
    for (int i = 0; i < int(std::size(kTimeouts)); ++i)
        uiDefault->comboBox_ScreenTimeout->setItemText(i, tr(kTimeouts[i].text));
    for (int i = 0; i < int(std::size(kFontSizes)); ++i)
        uiDefault->comboBox_FontSize->setItemText(i, tr(kFontSizes[i]));

    // The language and time-zone entries name their locale and zone in the
    // interface language.
    const QLocale locale = FileTreeModel::interfaceLocale();
    const bool chinese = locale.language() == QLocale::Chinese;
    QComboBox *languages = uiDefault->comboBox_Language;
    const QSignalBlocker quietLanguages(languages);
    for (int i = 0; i < languages->count(); ++i) {
        const QString entry = languages->itemData(i, kEntryRole).toString();
        if (!entry.isEmpty())
            languages->setItemText(i, languageEntryText(entry, languages->itemData(i, kChineseRole).toString(), chinese));
    }
    QComboBox *zones = uiDefault->comboBox_TimeZone;
    const QSignalBlocker quietZones(zones);
    for (int i = 0; i < zones->count(); ++i) {
        const QString entry = zones->itemData(i, kEntryRole).toString();
        if (!entry.isEmpty())
            zones->setItemText(i, timeZoneEntryText(entry, locale, chinese));
    }
}

void Wrightbench::handleDefaultValue()
{
    logInfo(QStringLiteral("Load Default setting value"));
    loadBrowserValues();
    loadDefaultSettings();
    loadHotseatTable();
}

void Wrightbench::loadBrowserValues()
{
    logInfo(QStringLiteral("Load BrowserApk Info"));
    uiDefault->lineEdit_HomePage->clear();
    logInfo(QStringLiteral("getHomePage value"));
    const QString home = getHomePage();
    if (home.isEmpty())
        logInfo(QStringLiteral("getHomePage empty"));
    uiDefault->lineEdit_HomePage->setText(home);
    uiDefault->lineEdit_HomePage->setCursorPosition(0);
    connect(uiDefault->lineEdit_HomePage, &QLineEdit::editingFinished, this, &Wrightbench::handleHomePageEdit,
            Qt::UniqueConnection);
    loadBookmarkTable();
}

void Wrightbench::loadDefaultSettings()
{
    uiDefault->lineEdit_Brightness->clear();
    const bool fontScale = hasFontSize();
    const bool timeFormat = hasTimeFormat();

    if (!fontScale) {
        // Systems from 4.4.2 on use the normal size when the resource is missing.
        if (productInfoPage->version.atLeast(SystemVersion(4, 4, 2)))
            uiDefault->comboBox_FontSize->setCurrentIndex(1);
        uiDefault->comboBox_FontSize->setEnabled(false);
    } else {
        uiDefault->comboBox_FontSize->setEnabled(true);
        logInfo(QStringLiteral("getFontSize value"));
        uiDefault->comboBox_FontSize->setCurrentIndex(getFontSize());
    }

    logInfo(QStringLiteral("getScreenOffTimeout value"));
    const int timeout = getScreenOffTimeout();
    const int timeoutIndex = uiDefault->comboBox_ScreenTimeout->findData(QString::number(timeout));
    if (timeoutIndex >= 0)
        uiDefault->comboBox_ScreenTimeout->setCurrentIndex(timeoutIndex);

    logInfo(QStringLiteral("getScreenBrightness value"));
    uiDefault->lineEdit_Brightness->setText(QString::number(getScreenBrightness()));

    rebuildInputMethodList();
    logInfo(QStringLiteral("getDefaultInputMethod value"));
    const QString ime = getDefaultInputMethod();
    QComboBox *imes = uiDefault->comboBox_InputMethod;
    // Refilling passes through other selections; only the stored one counts.
    const QSignalBlocker quiet(imes);
    imes->clear();
    imes->addItems(defaultSetPage->inputMethods);
    const int imeIndex = imes->findText(ime, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (imeIndex >= 0)
        imes->setCurrentIndex(imeIndex);
    else if (!ime.isEmpty())
        imes->setEditText(ime); // the stored value, though no apk of the list gives it
    if (imes->lineEdit())
        imes->lineEdit()->setCursorPosition(0); // the package's start is what tells them apart

    uiDefault->comboBox_TimeFormat->setEnabled(timeFormat);
    if (!timeFormat) {
        uiDefault->comboBox_TimeFormat->setCurrentIndex(0);
    } else {
        logInfo(QStringLiteral("getTimeFormat value"));
        const int index = uiDefault->comboBox_TimeFormat->findText(getTimeFormat(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            uiDefault->comboBox_TimeFormat->setCurrentIndex(index);
    }

    // Connected only now, so filling the fields wrote nothing back.
    const auto unique = Qt::UniqueConnection;
    connect(uiDefault->comboBox_ScreenTimeout, &QComboBox::currentTextChanged, this, &Wrightbench::handleScreenTimeout,
            unique);
    connect(uiDefault->comboBox_TimeFormat, &QComboBox::currentTextChanged, this, &Wrightbench::handleTimeFormat, unique);
    connect(uiDefault->lineEdit_Brightness, &QLineEdit::editingFinished, this, &Wrightbench::handleBrightnessEdit, unique);
    connect(uiDefault->comboBox_FontSize, &QComboBox::currentIndexChanged, this, &Wrightbench::handleFontSizeChanged,
            unique);
    connect(uiDefault->comboBox_InputMethod, &QComboBox::currentIndexChanged, this, &Wrightbench::handleInputMethodCom,
            unique);
}

void Wrightbench::rebuildInputMethodList()
{
    QStringList &list = defaultSetPage->inputMethods;
    list.clear();
    // The apks directly in system/app; from Android 5 each apk has a folder
    // of its own there, and those offer nothing.
    const QString app = QStringLiteral("./tmp/level2/system/app/");
    const QStringList files = QDir(app).entryList(QDir::Files, QDir::Unsorted);
    for (const QString &file : files) {
        if (QFileInfo(file).suffix() != QLatin1String("apk"))
            continue;
        for (const QString &keyword : kInputMethodKeywords) {
            const InputMethodRule *rule = inputMethodRule(keyword);
            if (!rule || !file.contains(keyword))
                continue;
            ApkInfo info;
            if (getApkPackageInfo(app + file, info) != 0 || info.packageName.isEmpty())
                continue;
            if (info.packageName.contains(QLatin1String(rule->packageHolds)))
                list << info.packageName + QLatin1String(rule->service);
        }
    }
}

void Wrightbench::reportDefaultSetting(int rc, const QString &name, const QString &shown, const QString &failure)
{
    if (rc != 0)
        infoBox(this, tr("Error"), failure);
    logInfo(QStringLiteral("%1 %2 ").arg(name, shown) + (rc == 0 ? QStringLiteral("success") : QStringLiteral("failed")));
}

void Wrightbench::handleFontSizeChanged(int index)
{
    if (index < 0)
        return;
    reportDefaultSetting(setFontSize(index), QStringLiteral("setFontSize"), QString::number(index),
                         tr("setFontSize failed!"));
}

void Wrightbench::handleLanguage(const QString &text)
{
    // The tag in the parentheses at the end: "Name (en_US)" gives en_US.
    if (text.size() < 6)
        return;
    const QString tag = text.right(6).left(5);
    const int rc = setLanguage(tag.toLatin1());
    reportDefaultSetting(rc, QStringLiteral("setLanguage"), text,
                         rc == -2 ? tr("build.prop carries neither ro.product.locale nor ro.product.locale.language: "
                                       "the language was not written.")
                                  : tr("setLanguage failed!"));
}

void Wrightbench::handleTimeZone(const QString &text)
{
    if (text.isEmpty())
        return;
    // The identifier is the entry's text up to its first blank.
    const QString zone = text.section(QLatin1Char(' '), 0, 0);
    reportDefaultSetting(setTimeZone(zone.toLatin1()), QStringLiteral("setTimeZone"), text, tr("setTimeZone failed!"));
}

void Wrightbench::handleScreenTimeout(const QString &text)
{
    const int index = uiDefault->comboBox_ScreenTimeout->findText(text);
    if (index < 0)
        return;
    const int milliseconds = uiDefault->comboBox_ScreenTimeout->itemData(index).toInt();
    reportDefaultSetting(setScreenOffTimeout(milliseconds), QStringLiteral("setSreenOffTimeOut"), text,
                         tr("setSreenOffTimeOut failed!"));
}

void Wrightbench::handleTimeFormat(const QString &text)
{
    if (text.isEmpty())
        return;
    reportDefaultSetting(setTimeFormat(text), QStringLiteral("setTimeFormat"), text, tr("setTimeFormat failed!"));
}

void Wrightbench::handleBrightnessEdit()
{
    const QString text = uiDefault->lineEdit_Brightness->text();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    reportDefaultSetting(setScreenBrightness(ok ? value : 0), QStringLiteral("setScreenBrightness"), text,
                         tr("setScreenBrightness failed!"));
}

void Wrightbench::handleHomePageEdit()
{
    const QString text = uiDefault->lineEdit_HomePage->text();
    reportDefaultSetting(setHomePage(text), QStringLiteral("setHomePage"), text, tr("setHomePage failed!"));
}

void Wrightbench::handleInputMethodCom()
{
    const QString text = uiDefault->comboBox_InputMethod->currentText();
    if (text.isEmpty())
        return;
    reportDefaultSetting(setDefaultInputMethod(text), QStringLiteral("setDefaultInputMethod"), text,
                         tr("setDefaultInputMethod failed!"));
}
