// Keys page: the burn-key configuration keys.conf and the key image.

#include "page_keys.h"

#include "wrightbench.h"

#include "core/runlog.h"
#include "messageboxes.h"
#include "pipeline/imagelist.h"
#include "pipeline/keyimage.h"
#include "pipeline/keysconfigured.h"

#include "ui_page_keys.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>

namespace {

// The keys a device may be burned with: key name, the file the burning side
// reads it from, and a note shown as the key name's tool tip. The file names
// and notes inform the user only; the key names are not translated.
struct CatalogueKey
{
    const char *name;
    const char *file;
    const char *note;
};
constexpr CatalogueKey kCatalogue[] = {
    {"mac", "mac_ether.ini", "For mac"},
    {"mac_bt", "mac_bt.ini", "For bt"},
    {"mac_wifi", "mac_wifi.ini", "For wifi"},
    {"usid", "usid.ini", "For usid"},
    {"hdcp", "HDCP_LIENCE", "KeyLength= 4+N*308 (HDMI tx Hdcp1.4)"},
    {"hdcp2", "HDCP2_LIENCE", "KeyLength= 40+N*862"},
    {"hdcp2_rx", "HDCP2_RX_LIENCE", "KeyLength= 40+N*862 (hdcp2.2 rx for miracast)"},
    {"hdcp14_rx", "orv_hdcp_key1.4.bin", "KeyLength= N*348 (hdcp1.4 rx for tv hdmi)"},
    {"hdcp22_fw_private", "hdcp22_fw_private.bin", "(hdcp 2.2 tx)"},
    {"orv_hdcp_key2.2", "orv_hdcp_key2.2.bin", "KeyLength= N*2248(hdcp2.2 tx for TV HDMI)"},
    {"secure_boot_set", "SECURE_BOOT_SET", "For Secureboot"},
    {"widevinekeybox", "widevinekeybox.bin", "KeyLength= 4+N*148"},
    {"playreadykeybox", "PlayReadykeybox.bin",
     "(Need genDevCert.dll and bgroupcert.dat,zgpriv.dat certificate to generate playreadykeybox)"},
    {"playreadykeybox2.5", "playreadykeybox25.bin",
     "(Need gendevcert25.dll and bgroupcert.dat,devcerttemplate.dat,zgpriv.dat,zgpriv_protected.dat certificate "
     "to generate playreadykeybox2.5)"},
    {"prpubkeybox", "bgroupcert.dat", "playreadykeybox3.0 for prpubkeybox"},
    {"prprivkeybox", "zgpriv_protected.dat", "playreadykeybox3.0 for prprivkeybox"},
};
constexpr int kCatalogueSize = int(std::size(kCatalogue));
constexpr int kSpareRows = 10;

} // namespace

void KeysPageState::reset()
{
    *this = KeysPageState();
    setKeysConfigured(false);
}

void Wrightbench::setUpKeysPage()
{
    connect(uiKeys->SetKeyscfgButton, &QPushButton::clicked, this, &Wrightbench::handleSetKeyscfgFile);
    handleLoadKeyUI();
}

void Wrightbench::handleLoadKeyUI()
{
    QTableWidget *table = uiKeys->tableWidget_Key;
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({tr("Key"), tr("File Name"), tr("Status")});
    table->setColumnWidth(0, 160);
    table->setColumnWidth(1, 230);
    table->setColumnWidth(2, 110);
    // Every rebuild starts from the catalogue: ticks and typed names go.
    table->clearContents();
    table->setRowCount(kCatalogueSize + kSpareRows);
    for (int row = 0; row < kCatalogueSize + kSpareRows; ++row) {
        const bool known = row < kCatalogueSize;
        auto *name = new QTableWidgetItem(known ? QString::fromLatin1(kCatalogue[row].name) : QString());
        name->setToolTip(known ? QString::fromLatin1(kCatalogue[row].note) : QString());
        auto *file = new QTableWidgetItem(known ? QString::fromLatin1(kCatalogue[row].file) : QString());
        auto *status = new QTableWidgetItem();
        status->setFlags(status->flags() & ~Qt::ItemIsEditable);
        status->setCheckState(Qt::Unchecked);
        table->setItem(row, 0, name);
        table->setItem(row, 1, file);
        table->setItem(row, 2, status);
    }
}

void Wrightbench::handleSetKeyscfgFile()
{
    QTableWidget *table = uiKeys->tableWidget_Key;
    QStringList ticked;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *status = table->item(row, 2);
        if (status && status->checkState() == Qt::Checked) {
            const QTableWidgetItem *name = table->item(row, 0);
            ticked << (name ? name->text() : QString());
        }
    }
    if (const QString bad = unstorableKeyName(ticked); !bad.isNull()) {
        errorBox(this, tr("Error"),
                 tr("The key name \"%1\" cannot be stored: a key name may hold Latin-1 characters only, without "
                    "control characters. Nothing was saved.")
                     .arg(bad));
        return;
    }
    QString why;
    if (!writeKeysConf(ticked, &why)) {
        // Nothing was saved: the image list must not name a configuration
        // the user did not get.
        logInfo(QStringLiteral("Can not creat keys.conf!"));
        errorBox(this, tr("Error"), tr("Cannot write keys.conf: %1").arg(why));
        return;
    }
    setKeysConfigured(true);
    // An empty configuration must not stay listed: the pack would look for a
    // keys.conf that the key image and the pack delete as empty.
    if (ticked.isEmpty())
        removeKeysConfEntry();
    infoBox(this, tr("Info"), tr("Set Key configration success!"));
}

void Wrightbench::handlePack_Key()
{
    if (!QFile::exists(QStringLiteral("./tmp/level1/keys.conf"))) {
        errorBox(this, tr("Error"), tr("keys.conf is not found,Please SetKeycfg first!"));
        return;
    }
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Pack package"), QDir::currentPath(), tr("img Files (*.img)"));
    if (path.isEmpty()) {
        logInfo(QStringLiteral("Pack file empty!"));
        return;
    }
    QString detail;
    switch (packKeyImage(path, &detail)) {
    case KeyImageResult::Ok:
        infoBox(this, tr("Info"), tr("Pack %1 success!").arg(path));
        return;
    case KeyImageResult::NoKeysConf:
        errorBox(this, tr("Error"), tr("keys.conf is not found,Please SetKeycfg first!"));
        return;
    case KeyImageResult::NoImageList:
        errorBox(this, tr("error"), tr("Cannot open ./tmp/level1/image.cfg: %1").arg(detail));
        return;
    case KeyImageResult::CannotWriteList:
        errorBox(this, tr("error"), tr("Create ./tmp/level1/imageKey.cfg failed!"));
        return;
    case KeyImageResult::PackFailed:
        // The package library's own lines are in the run log; the user is
        // told as well, so a failed key image is never taken for a made one.
        errorBox(this, tr("Error"),
                 detail.isEmpty() ? tr("Pack key image %1 failed!").arg(path)
                                  : tr("Pack key image %1 failed: %2").arg(path, detail));
        return;
    }
}
