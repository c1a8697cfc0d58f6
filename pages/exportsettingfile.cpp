/*
 * Builds the import/export choice dialog in code, with three check boxes above an OK/Cancel row
 * whose texts come from retranslate. OK turns the enabled, checked boxes into SettingGroup flags
 * in chosen and accepts. Cancel only rejects, so chosen keeps whatever it held before. The caller
 * reads groups() once the dialog has been accepted.
 */
#include "exportsettingfile.h"

#include "android/settingsarchive.h"
#include "pipeline/depth.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ExportSettingFile::ExportSettingFile(QWidget *parent, int mode, int depth) : QDialog(parent), exportMode(mode)
{
    setObjectName(QStringLiteral("ExportSettingFile"));
    resize(379, 252);
    setFont(QFont(QStringLiteral("Times New Roman"), 11));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 20);
    product = new QCheckBox(this);
    product->setObjectName(QStringLiteral("checkBox_Product"));
    defaults = new QCheckBox(this);
    defaults->setObjectName(QStringLiteral("checkBox_Default"));
    partition = new QCheckBox(this);
    partition->setObjectName(QStringLiteral("checkBox__Partition"));
    for (QCheckBox *box : {product, defaults, partition})
        layout->addWidget(box);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("pushButton_OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButton_Cancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    retranslate();
    // Only the bootloader images are unpacked: there is nothing else to take.
    if (depth == DEPTH_DTD) {
        product->setEnabled(false);
        defaults->setEnabled(false);
    }
    connect(ok, &QPushButton::clicked, this, &ExportSettingFile::handleOKBtn);
    connect(cancel, &QPushButton::clicked, this, &ExportSettingFile::handleCancelBtn);
}

void ExportSettingFile::retranslate()
{
    product->setText(tr("Product Information"));
    defaults->setText(tr("Default Setting"));
    partition->setText(tr("Partition Size"));
}

void ExportSettingFile::handleOKBtn()
{
    // Cleared on each OK, so opening the dialog a second time does not keep groups from the first
    // run.
    chosen = 0;
    // Product and defaults count only while enabled, so at DEPTH_DTD they add nothing even when
    // checked. Partition is never disabled, so its check alone decides. For example, all three
    // checked at DEPTH_DTD gives just SettingPartition.
    if (product->isEnabled() && product->isChecked())
        chosen |= SettingProduct;
    if (defaults->isEnabled() && defaults->isChecked())
        chosen |= SettingDefault;
    if (partition->isChecked())
        chosen |= SettingPartition;
    accept();
}

void ExportSettingFile::handleCancelBtn()
{
    reject();
}
