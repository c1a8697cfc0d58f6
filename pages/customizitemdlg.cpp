#include "customizitemdlg.h"

#include "core/runlog.h"
#include "pipeline/depth.h"

#include "ui_customizitemdlg.h"

namespace {

void logChecked(int state, const char *flagName)
{
    if (state == Qt::Checked)
        logInfo(QStringLiteral("Set Unpack %1!").arg(QLatin1String(flagName)));
}

} // namespace

CustomizItemDlg::CustomizItemDlg(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CustomizItemDlg>())
{
    ui->setupUi(this);
    setModal(true);
    // DDR settings cannot be edited in this program; the box stays for the
    // depth it contributes through the product and default choices.
    ui->checkBox_DDR->hide();

    connect(ui->checkBox_DTD, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_DTD_changed);
    connect(ui->checkBox_PARTITION, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_PARTITION_changed);
    connect(ui->checkBox_SettingKey, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_SettingKey_changed);
    connect(ui->checkBox_ReplaceUboot, &QCheckBox::stateChanged, this,
            &CustomizItemDlg::checkBox_ReplaceUboot_Kernel_changed);
    connect(ui->checkBox_Media, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_Media_changed);
    connect(ui->checkBox_Data, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_Data_changed);
    connect(ui->checkBox_Kernel, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_Kernel_changed);
    connect(ui->checkBox_Logo, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_Logo_changed);
    connect(ui->checkBox_Product, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_Product_changed);
    connect(ui->checkBox_Default, &QCheckBox::stateChanged, this, &CustomizItemDlg::checkBox_Default_changed);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CustomizItemDlg::handleOKBtn);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CustomizItemDlg::reject);

    // "Select all" ticks or clears every area (clearing takes the hidden DDR
    // box along, which the product and default areas tick); it shows ticked
    // while every area is, whichever way they came to be.
    connect(ui->checkBox_SelectAll, &QCheckBox::clicked, this, [this](bool checked) {
        for (QCheckBox *box : areaBoxes())
            box->setChecked(checked);
        if (!checked)
            ui->checkBox_DDR->setChecked(false);
    });
    for (QCheckBox *box : areaBoxes())
        connect(box, &QCheckBox::toggled, this, [this] {
            bool all = true;
            for (QCheckBox *area : areaBoxes())
                all = all && area->isChecked();
            ui->checkBox_SelectAll->setChecked(all);
        });
}

QList<QCheckBox *> CustomizItemDlg::areaBoxes() const
{
    return {ui->checkBox_SettingKey, ui->checkBox_DTD,     ui->checkBox_PARTITION, ui->checkBox_ReplaceUboot,
            ui->checkBox_Default,    ui->checkBox_Media,   ui->checkBox_Product,   ui->checkBox_Data,
            ui->checkBox_Logo,       ui->checkBox_Kernel};
}

CustomizItemDlg::~CustomizItemDlg() = default;

void CustomizItemDlg::checkBox_DTD_changed(int state) { logChecked(state, "DEPTH_DTD"); }
void CustomizItemDlg::checkBox_DDR_changed(int state) { logChecked(state, "DEPTH_DDR"); }
void CustomizItemDlg::checkBox_PARTITION_changed(int state) { logChecked(state, "DEPTH_PARTITION_TABLE"); }
void CustomizItemDlg::checkBox_SettingKey_changed(int state) { logChecked(state, "DEPTH_KEY"); }
void CustomizItemDlg::checkBox_ReplaceUboot_Kernel_changed(int state) { logChecked(state, "DEPTH_REPLACE_UBOOT"); }
void CustomizItemDlg::checkBox_Media_changed(int state) { logChecked(state, "DEPTH_MEDIA"); }
void CustomizItemDlg::checkBox_Data_changed(int state) { logChecked(state, "DEPTH_DATA"); }
void CustomizItemDlg::checkBox_Kernel_changed(int state) { logChecked(state, "DEPTH_KERNEL"); }
void CustomizItemDlg::checkBox_Logo_changed(int state) { logChecked(state, "DEPTH_LOGO"); }

// The system partition holds what the first-level areas describe, so
// choosing it ticks them too (each box that changes logs its own line).
void CustomizItemDlg::checkBox_Product_changed(int state)
{
    if (state == Qt::Checked) {
        for (QCheckBox *box : {ui->checkBox_DTD, ui->checkBox_DDR, ui->checkBox_PARTITION, ui->checkBox_SettingKey,
                               ui->checkBox_ReplaceUboot})
            box->setChecked(true);
    }
    logChecked(state, "DEPTH_PRODUCT_INFO");
}

// Default settings live in the system apks: they need everything the
// product choice brings, and the product choice itself.
void CustomizItemDlg::checkBox_Default_changed(int state)
{
    if (state == Qt::Checked) {
        for (QCheckBox *box : {ui->checkBox_DTD, ui->checkBox_DDR, ui->checkBox_PARTITION, ui->checkBox_SettingKey,
                               ui->checkBox_ReplaceUboot, ui->checkBox_Product})
            box->setChecked(true);
    }
    logChecked(state, "DEPTH_DEFAULT_SET");
}

void CustomizItemDlg::handleOKBtn()
{
    const std::pair<QCheckBox *, int> boxes[] = {
        {ui->checkBox_DTD, DEPTH_DTD},         {ui->checkBox_DDR, DEPTH_DDR},
        {ui->checkBox_PARTITION, DEPTH_PARTITION_TABLE}, {ui->checkBox_SettingKey, DEPTH_KEY},
        {ui->checkBox_ReplaceUboot, DEPTH_REPLACE_UBOOT}, {ui->checkBox_Media, DEPTH_MEDIA},
        {ui->checkBox_Data, DEPTH_DATA},       {ui->checkBox_Kernel, DEPTH_KERNEL},
        {ui->checkBox_Logo, DEPTH_LOGO},       {ui->checkBox_Product, DEPTH_PRODUCT_INFO},
        {ui->checkBox_Default, DEPTH_DEFAULT_SET},
    };
    int chosen = 0;
    for (const auto &[box, flag] : boxes)
        if (box->isChecked())
            chosen |= flag;
    chosenDepth = depthFromChosenAreas(chosen);
    // OK with nothing ticked is a cancel.
    if (chosenDepth == 0)
        reject();
    else
        accept();
}
