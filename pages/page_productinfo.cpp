// Product Info page: version, model, media disk name, vendor and product,
// stored in the system's build.prop.

#include "page_productinfo.h"

#include "wrightbench.h"

#include "core/runlog.h"
#include "messageboxes.h"
#include "page_defaultset.h"

#include "ui_page_defaultset.h"
#include "ui_page_productinfo.h"

#include <QSignalBlocker>

#include <algorithm>

void ProductInfoPageState::reset()
{
    *this = ProductInfoPageState();
}

namespace {

// The length the form lets the user type into a field.
constexpr const char *kTypingLimit = "typingLimit";

int typingLimit(const QLineEdit *field)
{
    return field->property(kTypingLimit).toInt();
}

// Shows a stored value whole, however long: the form's length limit holds
// for typing only, so a longer value is never cut (and Enter never writes a
// cut value back).
void showWholeValue(QLineEdit *field, const QString &value)
{
    field->setMaxLength(std::max<int>(typingLimit(field), int(value.size())));
    field->setText(value);
}

} // namespace

void Wrightbench::setUpProductInfoPage()
{
    // The version is shown, never edited.
    uiProduct->versionEdit->setEnabled(false);
    for (QLineEdit *field : {uiProduct->modelEdit, uiProduct->diskEdit, uiProduct->vendorEdit, uiProduct->productEdit}) {
        field->setProperty(kTypingLimit, field->maxLength());
        // Typing never makes a value longer than the limit; a longer stored
        // value may only shrink.
        connect(field, &QLineEdit::textEdited, field, [field] {
            field->setMaxLength(std::max<int>(typingLimit(field), int(field->text().size())));
        });
    }
}

namespace {

// A build.prop value as the page shows it (UTF-8, as Android reads it).
QString propText(const std::optional<QByteArray> &value)
{
    return value ? QString::fromUtf8(*value) : QString();
}

} // namespace

void Wrightbench::handleSystemImgValue(int iSystemSize)
{
    logInfo(QStringLiteral("Load system image value"));
    productInfoPage->systemSizeMb = iSystemSize;
    loadProductFields();
}

void Wrightbench::loadProductFields()
{
    ProductInfoPageState &page = *productInfoPage;
    logInfo(QStringLiteral("Clear Buildprop setting value"));
    for (QLineEdit *field : {uiProduct->versionEdit, uiProduct->modelEdit, uiProduct->diskEdit, uiProduct->vendorEdit,
                             uiProduct->productEdit}) {
        if (field->property(kTypingLimit).isValid())
            showWholeValue(field, QString()); // and the typing limit back
        else
            field->clear();
    }

    logInfo(QStringLiteral("Load BuildProp Info"));
    page.hasModel = hasBuildProp(kPropModel);
    page.hasDiskName = hasBuildProp(kPropDiskName);
    page.hasVendor = hasBuildProp(kPropVendor);
    page.hasProduct = hasBuildProp(kPropProduct);
    const bool hasTimeZone = hasBuildProp(kPropTimeZone);

    logInfo(QStringLiteral("getVersion value"));
    QByteArray release;
    page.version = systemVersionFromBuildProp(&release);
    uiProduct->versionEdit->setText(QString::fromUtf8(release));
    logInfo(QStringLiteral("Android Version: ") + page.version.text);

    uiDefault->comboBox_TimeZone->setEnabled(hasTimeZone);
    // Filling the list writes nothing back, and nothing of the previous
    // package stays selected.
    const QSignalBlocker quietZones(uiDefault->comboBox_TimeZone);
    uiDefault->comboBox_TimeZone->setCurrentIndex(-1);
    if (hasTimeZone) {
        logInfo(QStringLiteral("getTimeZone value"));
        const QString zone = propText(getTimeZone());
        // The entry of that identifier (its text up to the first blank); a
        // zone the list lacks is added, so the page shows what is stored.
        QComboBox *zones = uiDefault->comboBox_TimeZone;
        int index = -1;
        for (int i = 0; i < zones->count() && index < 0; ++i) {
            if (zones->itemText(i).section(QLatin1Char(' '), 0, 0) == zone)
                index = i;
        }
        if (index < 0 && !zone.isEmpty() && !zone.contains(QLatin1Char(' '))) {
            zones->addItem(zone);
            index = zones->count() - 1;
        }
        if (index >= 0)
            zones->setCurrentIndex(index);
    }

    struct Field
    {
        bool present;
        QLineEdit *edit;
        const char *log;
        std::optional<QByteArray> (*read)();
    };
    const Field fields[] = {
        {page.hasModel, uiProduct->modelEdit, "getModel value", &getModel},
        {page.hasDiskName, uiProduct->diskEdit, "getDiskName value", &getDiskName},
        {page.hasVendor, uiProduct->vendorEdit, "getVendor value", &getVendor},
        {page.hasProduct, uiProduct->productEdit, "getProduct value", &getProduct},
    };
    for (const Field &f : fields) {
        f.edit->setEnabled(f.present);
        if (!f.present)
            continue;
        logInfo(QLatin1String(f.log));
        showWholeValue(f.edit, propText(f.read()));
        // A longer stored value than the field takes is shown whole; it is
        // written back only when the user edits it.
        f.edit->setCursorPosition(0);
    }

    logInfo(QStringLiteral("getLanguage"));
    const QString tag = propText(getLanguage());
    {
        // The entry of the stored tag, or none: never the previous package's.
        const QSignalBlocker quiet(uiDefault->comboBox_Language);
        int index = -1;
        for (int i = 0; !tag.isEmpty() && i < uiDefault->comboBox_Language->count() && index < 0; ++i) {
            if (uiDefault->comboBox_Language->itemText(i).right(7).contains(tag))
                index = i;
        }
        uiDefault->comboBox_Language->setCurrentIndex(index);
    }
    page.loaded = true;

    // Connected only now, so filling the fields wrote nothing back.
    const auto unique = Qt::UniqueConnection;
    connect(uiDefault->comboBox_Language, &QComboBox::currentTextChanged, this, &Wrightbench::handleLanguage, unique);
    connect(uiDefault->comboBox_TimeZone, &QComboBox::currentTextChanged, this, &Wrightbench::handleTimeZone, unique);
    connect(uiProduct->vendorEdit, &QLineEdit::editingFinished, this, &Wrightbench::handleSetVendor, unique);
    connect(uiProduct->productEdit, &QLineEdit::editingFinished, this, &Wrightbench::handleProductEdit, unique);
    connect(uiProduct->modelEdit, &QLineEdit::editingFinished, this, &Wrightbench::handleModelEdit, unique);
    connect(uiProduct->diskEdit, &QLineEdit::editingFinished, this, &Wrightbench::handleDiskEdit, unique);
}

void Wrightbench::keepAbsentProductFieldsDisabled()
{
    const ProductInfoPageState &page = *productInfoPage;
    if (!page.loaded)
        return;
    uiProduct->modelEdit->setEnabled(page.hasModel);
    uiProduct->diskEdit->setEnabled(page.hasDiskName);
    uiProduct->vendorEdit->setEnabled(page.hasVendor);
    uiProduct->productEdit->setEnabled(page.hasProduct);
}

bool Wrightbench::writeProductField(QLineEdit *field, int (*setter)(const QByteArray &), const QString &name,
                                    const QString &failure)
{
    // Android drops blanks around a property's value when it reads build.prop,
    // so the field shows what the device will see.
    const QString text = field->text().trimmed();
    if (text != field->text())
        field->setText(text);
    const int rc = setter(text.toUtf8());
    if (rc != 0)
        infoBox(this, tr("Error"), failure);
    logInfo(QStringLiteral("%1 %2 ").arg(name, text) + (rc == 0 ? QStringLiteral("success") : QStringLiteral("failed")));
    return rc == 0;
}

void Wrightbench::handleDiskEdit()
{
    writeProductField(uiProduct->diskEdit, &setDiskName, QStringLiteral("setDiskName"), tr("setDiskName failed!"));
}

void Wrightbench::handleSetVendor()
{
    writeProductField(uiProduct->vendorEdit, &setVendor, QStringLiteral("setVendor"), tr("setVendor failed!"));
}

void Wrightbench::handleProductEdit()
{
    writeProductField(uiProduct->productEdit, &setProduct, QStringLiteral("setProduct"), tr("setProduct failed!"));
}

void Wrightbench::handleModelEdit()
{
    writeProductField(uiProduct->modelEdit, &setModel, QStringLiteral("setModel"), tr("setModel failed!"));
}
