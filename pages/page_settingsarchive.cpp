// Exporting and importing the chosen settings as a settings archive
// (menu "ExportSetting" and "ImportSetting"). The databases and the archive
// are made by android/settingsarchive; this file asks, shows and reports.

#include "page_settingsarchive.h"

#include "exportsettingfile.h"
#include "messageboxes.h"
#include "page_bookmarks.h"
#include "page_devicesettings.h"
#include "wrightbench.h"

#include "android/buildprop.h"
#include "android/settingsarchive.h"
#include "core/runlog.h"
#include "ui_page_defaultset.h"
#include "ui_page_productinfo.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>

// Assigning a fresh default-constructed state returns every field, groupsWritten included, to its
// initial value.
void SettingsArchivePageState::reset()
{
    *this = SettingsArchivePageState();
}

bool Wrightbench::exportProductInfo()
{
    // On failure this shows its own error and returns false; handlExtractSetting then shows a
    // second, group-level box and stops before any archive is written.
    if (!exportProductInfoDb()) {
        errorBox(this, tr("Error"), tr("Export ProductInfoSetting failed!"));
        return false;
    }
    return true;
}

bool Wrightbench::exportDefaultSetting()
{
    // Done succeeds quietly. NoBookmarks shows its own message and returns without the generic
    // box. WriteFailed breaks out to the shared error after the switch.
    switch (exportDefaultSettingDb()) {
    case DefaultExport::Done:
        return true;
    case DefaultExport::NoBookmarks:
        infoBox(this, tr("error"), tr("getBookMarks failed!"));
        return false;
    case DefaultExport::WriteFailed:
        break;
    }
    errorBox(this, tr("Error"), tr("Export DefaultSetting failed!"));
    return false;
}

bool Wrightbench::exportPartition()
{
    // Mirrors exportDefaultSetting: CannotOpen gets its own message, while WriteFailed falls
    // through to the generic export error.
    switch (exportPartitionDb()) {
    case PartitionExport::Done:
        return true;
    case PartitionExport::CannotOpen:
        errorBox(this, tr("error"), tr("Open UBoot file failed!"));
        return false;
    case PartitionExport::WriteFailed:
        break;
    }
    errorBox(this, tr("Error"), tr("Export Partition failed!"));
    return false;
}

// Shows what a group import that did not write everything came to. True
// when the flow may go on: the group was written, or held nothing to write.
bool Wrightbench::reportGroupImport(const GroupImport &r, const QString &failed, const QString &nothing)
{
    // Only Written counts toward groupsWritten, which handlImportSetting uses to tell whether
    // anything was imported. NothingToWrite informs the user but neither counts nor stops the
    // flow. Refused and Failed fall through to an error that appends the library's message on its
    // own line.
    switch (r.outcome) {
    case ImportOutcome::Written:
        ++settingsArchivePage->groupsWritten;
        return true;
    case ImportOutcome::NothingToWrite:
        infoBox(this, tr("Info"), nothing);
        return true;
    case ImportOutcome::Refused:
    case ImportOutcome::Failed:
        break;
    }
    errorBox(this, tr("Error"), failed + QLatin1Char('\n') + r.message);
    return false;
}

bool Wrightbench::importProductInfo()
{
    ProductInfo info;
    const GroupImport r = importProductInfoDb(info);
    if (!reportGroupImport(r, tr("Import ProductInfoSetting failed!"),
                           tr("The product information of the archive holds nothing to write.")))
        return false;
    // Show what the files now hold; a value the archive left out stays as it was.
    uiProduct->productEdit->setText(QString::fromUtf8(getProduct().value_or(QByteArray())));
    // The fields are re-read through the build.prop getters, so a property that is absent there
    // shows as an empty field.
    uiProduct->modelEdit->setText(QString::fromUtf8(getModel().value_or(QByteArray())));
    uiProduct->vendorEdit->setText(QString::fromUtf8(getVendor().value_or(QByteArray())));
    return true;
}

bool Wrightbench::importDefaultSetting()
{
    DefaultSettings s;
    const GroupImport r = importDefaultSettingDb(s);
    if (!reportGroupImport(r, tr("Import DefaultSetting failed!"),
                           tr("The default settings of the archive hold nothing to write.")))
        return false;
    // The values are in the files already; a selection that changes writes
    // the same value again through the page's own handler. Values the
    // archive left out keep what the page shows.
    if (!s.homePage.isEmpty()) {
        uiDefault->lineEdit_HomePage->setText(s.homePage);
        uiDefault->lineEdit_HomePage->setCursorPosition(0);
    }
    if (!s.defaultInputMethod.isEmpty())
        uiDefault->comboBox_InputMethod->setEditText(s.defaultInputMethod);
    if (s.screenBrightness >= 0)
        uiDefault->lineEdit_Brightness->setText(QString::number(s.screenBrightness));
    // The stored index is applied only when font size is supported and the index fits the list.
    // For example, 2 with four entries selects the third entry, while -1 or 4 leaves the current
    // selection.
    if (hasFontSize() && s.fontSize >= 0 && s.fontSize < uiDefault->comboBox_FontSize->count())
        uiDefault->comboBox_FontSize->setCurrentIndex(s.fontSize);
    selectLanguageEntry(s.language);
    selectTimeZoneEntry(s.timeZone);
    selectScreenTimeoutEntry(s.screenOffTimeout);
    if (hasTimeFormat()) {
        // Only an exact, case-sensitive match is selected; a format the list lacks leaves the
        // current choice.
        const int index = uiDefault->comboBox_TimeFormat->findText(s.timeFormat, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            uiDefault->comboBox_TimeFormat->setCurrentIndex(index);
    }
    showBookmarkRows(s.bookmarks);
    return true;
}

bool Wrightbench::importPartition()
{
    const PartitionImport r = importPartitionDb();
    // The checks run in this order: archive read, refusal message, bootloader file opened. Each of
    // these stops before anything is reloaded.
    if (!r.read) {
        errorBox(this, tr("Error"), tr("Import PartitionSetting failed!"));
        return false;
    }
    if (!r.refused.isEmpty()) {
        errorBox(this, tr("Error"), tr("Import PartitionSetting failed!") + QLatin1Char('\n') + r.refused);
        return false;
    }
    if (!r.opened) {
        errorBox(this, tr("error"), tr("Open UBoot file failed!"));
        return false;
    }
    if (!r.step1)
        errorBox(this, tr("error"), tr("modify partition step1 failed!"));
    if (!r.step2)
        errorBox(this, tr("error"), tr("modify partition step2 failed!"));
    // The partition view is reloaded even after a failed step, so it shows what the file now
    // holds. The group counts as written if either step succeeded, but it succeeds only if both
    // did. For example, step1 succeeds and step2 fails: one error box, groupsWritten goes up, and
    // false makes the caller report the group and stop.
    handleLoadPartion();
    if (r.step1 || r.step2)
        ++settingsArchivePage->groupsWritten;
    return r.step1 && r.step2;
}

void Wrightbench::handlExtractSetting()
{
    ExportSettingFile dialog(this, 1, depth);
    dialog.setWindowTitle(tr("Select export Setting option"));
    // Choosing no group returns before the folder is made or a file is asked for.
    if (dialog.exec() != QDialog::Accepted || dialog.groups() == 0)
        return;
    const int groups = dialog.groups();
    if (!makeSettingFolder()) {
        infoBox(this, tr("Export"), tr("Creat Setting path failed!"));
        return;
    }
    const QString archive =
        QFileDialog::getSaveFileName(this, tr("Save Setting file"), QDir::currentPath(), tr("Zip Files (*.zip)"));
    if (archive.isEmpty())
        return;
    logInfo(QStringLiteral("Extract Settings to ") + archive);

    // The window-modal progress has no cancel button and no delay before it appears. Each chosen
    // group moves it to a fixed mark, so a default-only export goes 1, 50, 100.
    QProgressDialog progress(this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setGeometry(550, 350, 200, 120);
    progress.setRange(0, 100);
    progress.setWindowTitle(tr("Export"));
    progress.setLabelText(tr("Export Setting ......"));
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.setValue(1);

    // groups is a bit set, and the chosen groups are exported in the order product, default,
    // partition. The first failure ends the export with no archive written.
    if (groups & SettingProduct) {
        if (!exportProductInfo()) {
            errorBox(this, tr("Fail"), tr("Export ProductInfo Setting failed!"));
            return;
        }
        progress.setValue(20);
    }
    if (groups & SettingDefault) {
        if (!exportDefaultSetting()) {
            errorBox(this, tr("Fail"), tr("Export Default Setting failed!"));
            return;
        }
        progress.setValue(50);
    }
    if (groups & SettingPartition) {
        if (!exportPartition()) {
            errorBox(this, tr("Fail"), tr("Export Partition Setting failed!"));
            return;
        }
        progress.setValue(90);
    }
    QString error;
    const bool written = createSettingArchive(archive, groups, &error);
    // The progress reaches its maximum even on failure, so the dialog closes before any message
    // box appears.
    progress.setValue(100);
    if (!written) {
        errorBox(this, tr("Fail"), tr("Cannot write the settings archive %1: %2").arg(archive, error));
        return;
    }
    infoBox(this, tr("Success"), tr("Export Setting success!"));
}

void Wrightbench::handlImportSetting()
{
    const QString archive =
        QFileDialog::getOpenFileName(this, tr("Import Setting File"), QStringLiteral("./"), tr("Zip Files (*.zip)"));
    if (archive.isEmpty())
        return;
    logInfo(QStringLiteral("Import Setting file ") + archive);
    QString error;
    // inArchive is the bit set of groups the archive holds; zero means the archive cannot be used,
    // and error gives the reason.
    const int inArchive = extractSettingArchive(archive, &error);
    if (inArchive == 0) {
        errorBox(this, tr("Import"), tr("Cannot use the settings archive %1: %2").arg(archive, error));
        return;
    }

    ExportSettingFile dialog(this, 0, depth);
    dialog.setWindowTitle(tr("Select import Setting option"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int groups = dialog.groups();
    // The count is cleared here so it covers this import only, not a previous one.
    settingsArchivePage->groupsWritten = 0;

    struct Step
    {
        SettingGroup group;
        QString missing;
        QString failed;
        bool (Wrightbench::*run)();
    };
    // The steps run in this fixed order, each calling its import method through a member-function
    // pointer.
    const Step steps[] = {
        {SettingProduct, tr("the ProductInfo Setting is not exist!"), tr("Import ProductInfo Setting failed!"),
         &Wrightbench::importProductInfo},
        {SettingDefault, tr("the Default Setting is not exist!"), tr("Import Default Setting failed!"),
         &Wrightbench::importDefaultSetting},
        {SettingPartition, tr("the Partition Setting is not exist!"), tr("Import Partition Setting failed!"),
         &Wrightbench::importPartition},
    };
    // A chosen group that the archive lacks, or whose import fails, stops the remaining steps;
    // groups already written stay written. For example, choosing product and partition from a
    // product-only archive imports product, then reports partition as missing.
    for (const Step &step : steps) {
        if (!(groups & step.group))
            continue;
        if (!(inArchive & step.group)) {
            errorBox(this, tr("Fail"), step.missing);
            return;
        }
        if (!(this->*step.run)()) {
            errorBox(this, tr("Fail"), step.failed);
            return;
        }
    }
    // The count stays zero when every chosen group held nothing to write, and also when the dialog
    // was accepted with no group chosen.
    if (settingsArchivePage->groupsWritten == 0) {
        infoBox(this, tr("Info"), tr("Nothing was imported: the chosen settings hold nothing to write."));
        return;
    }
    infoBox(this, tr("Success"), tr("Import Setting success!"));
}
