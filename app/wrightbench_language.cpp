// UI language, user guide, About and self-upgrade.

#include "wrightbench.h"

#include "aboutdialog.h"
#include "core/configitem.h"
#include "core/outsidelibrary.h"
#include "core/runlog.h"
#include "filemanager.h"
#include "messageboxes.h"
#include "outside/update/update.h"
#include "pages/filetreemodel.h"
#include "pages/page_baseinfo.h"
#include "pages/page_datamedia.h"
#include "pages/page_systemapk.h"
#include "recordingtranslator.h"

#include "ui_page_advance.h"
#include "ui_page_baseinfo.h"
#include "ui_page_datamedia.h"
#include "ui_page_ddr.h"
#include "ui_page_defaultset.h"
#include "ui_page_kerneldtd.h"
#include "ui_page_keys.h"
#include "ui_page_productinfo.h"
#include "ui_page_signature.h"
#include "ui_page_systemapk.h"
#include "ui_wrightbench.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QLibraryInfo>
#include <QProgressDialog>
#include <QTranslator>

namespace {

const QString kEnglish = QStringLiteral("en_US");
const QString kChinese = QStringLiteral("zh_CN");

// The user guides in ./Manual: file names begin with the guide's title.
const QString kManualFolder = QStringLiteral("./Manual");
const QString kEnglishGuideTitle = QStringLiteral("Orvanix Imagewright User Guide");
const QString kChineseGuideTitle = QStringLiteral("Orvanix Imagewright 用户指南");

const QString kUpdateArchive = QStringLiteral("Imagewright.zip");

// The progress dialog of a download, fed by the update library's callback.
int showDownloadProgress(void *context, long long received, long long total)
{
    auto *dialog = static_cast<QProgressDialog *>(context);
    if (total > 0) {
        // The bar counts kibibytes, so gigabytes fit its int range.
        dialog->setMaximum(int(total / 1024) + 1);
        dialog->setValue(int(received / 1024));
    } else {
        QApplication::processEvents();
    }
    return dialog->wasCanceled() ? 1 : 0;
}

} // namespace

bool loadLanguage(const QString &language, QTranslator &program, QTranslator &qt)
{
    QString programFile;
    QString qtFile;
    if (language == kEnglish) {
        programFile = QStringLiteral("./translations/en");
        qtFile = QStringLiteral("qtbase_en");
    } else if (language == kChinese) {
        programFile = QStringLiteral("./translations/ch");
        qtFile = QStringLiteral("qtbase_zh_CN");
    } else {
        return false;
    }
    // A file that fails to load leaves its translator empty: the English
    // source texts show. Qt has no English file; its source texts are English.
    const bool loaded = program.load(programFile);
    (void)qt.load(qtFile, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QCoreApplication::installTranslator(&qt);
    QCoreApplication::installTranslator(&program);
    return loaded;
}

void Wrightbench::setUpLanguage()
{
    translator = new RecordingTranslator(this);
    qtTranslator = new QTranslator(this);
    // Installed empty too: it notes the source texts that show until a
    // language is chosen.
    QCoreApplication::installTranslator(translator);
    applyLanguage(getConfigItem(QStringLiteral("UILanguage")), false);
}

void Wrightbench::applyLanguage(const QString &language, bool save)
{
    if (language != kEnglish && language != kChinese)
        return;
    ui->actionEnglish_2->setChecked(language == kEnglish);
    ui->actionChinese_2->setChecked(language == kChinese);

    // The status line is set from many places, by the workers too: it is
    // shown again from the source text it was translated from.
    const RecordingTranslator::Origin status = translator->originOf(statusTextLabel->text());

    interfaceLanguage = language;
    if (!loadLanguage(language, *translator, *qtTranslator))
        logInfo(QStringLiteral("Cannot load the translation of %1").arg(language));
    translator->forget();
    retranslate();
    if (status.found)
        statusTextLabel->setText(status.text());

    if (save) {
        QString error;
        if (!setConfigItem(QStringLiteral("UILanguage"), language, &error) && !error.isEmpty())
            errorBox(this, tr("Error"), error);
    }
}

void Wrightbench::retranslate()
{
    // The frame's form sets the window title too: the version goes back in.
    ui->retranslateUi(this);
    setVersionedTitle();
    uiProduct->retranslateUi(ui->tab_Product);
    uiDefault->retranslateUi(ui->tab_Default);
    uiBaseInfo->retranslateUi(ui->tab_Partion);
    uiApk->retranslateUi(ui->tab_SystemAPK);
    uiSignature->retranslateUi(ui->tab_Signature);
    uiDtd->retranslateUi(ui->tab_KernalDTD);
    uiKeys->retranslateUi(ui->tab_Key);
    uiAdvance->retranslateUi(ui->tab_AdvanceSet);
    uiDataMedia->retranslateUi(ui->tab_DataMedia);
    uiDdr->retranslateUi(ui->tab);

    // Texts the code sets over the forms'.
    uiProduct->imageBtn->setText(uiProduct->imageConfig->currentIndex() == 0 ? tr("Set") : tr("Open"));
    runCancelButton->setText(tr("Cancel"));
    if (baseInfoPage->model)
        setPartitionHeaderLabels();
    if (systemApkPage->model)
        setApkHeaderLabels();
    retranslateDefaultSetLists();
    setTableHeaderLabels();
    for (QFileSystemModel *model : {dataMediaPage->mediaModel, dataMediaPage->dataModel})
        if (auto *files = dynamic_cast<FileTreeModel *>(model))
            files->retranslate();
    if (!uiSignature->label_KeyFingerprints->text().isEmpty())
        showKeyFingerprints();
    showVerifiedBootSlots();
    if (const int ddrItem = selectedDdrItem(); ddrItem >= 0)
        showDdrItem(ddrItem);
}

void Wrightbench::handlSwitchToEnglishUI()
{
    applyLanguage(kEnglish, true);
}

void Wrightbench::handlSwitchToChineseUI()
{
    applyLanguage(kChinese, true);
}

void Wrightbench::handlAbout()
{
    // A plain menu entry: it opens the box and shows no check mark.
    showAboutBox(this);
}

void Wrightbench::handleOpenManual()
{
    // Sorted by name, so the same guide opens whatever order the file
    // system lists the folder in.
    const QStringList files = QDir(kManualFolder).entryList(QDir::Files, QDir::Name);
    const QString language = getConfigItem(QStringLiteral("UILanguage"));
    QString title;
    if (language == kEnglish)
        title = kEnglishGuideTitle;
    else if (language == kChinese)
        title = kChineseGuideTitle;
    QString chosen;
    for (const QString &name : files) {
        if (!title.isEmpty() && name.startsWith(title)) {
            chosen = name;
            break;
        }
    }
    // With no choice the folder itself opens.
    openInFileManager(chosen.isEmpty() ? kManualFolder : kManualFolder + QLatin1Char('/') + chosen);
}

void Wrightbench::handleUpgrade()
{
    QLibrary library;
    if (!loadOutsideLibrary(library, QStringLiteral("Update"))) {
        logInfo(QStringLiteral("Load Update.dll failed!"));
        logInfo(library.errorString());
        return;
    }
    const auto update = reinterpret_cast<NewTestFtpUpdate_fn>(library.resolve("NewTestFtpUpdate"));
    if (!update) {
        logInfo(QStringLiteral("Cannot load NewTestFtpUpdate function!"));
        library.unload();
        return;
    }
    const auto setProgress = reinterpret_cast<update_set_progress_fn>(library.resolve("update_set_progress"));

    logInfo(QStringLiteral("Ungrade Imagewright"));
    int result = 0;
    {
        // The window waits for the download; the dialog shows how far it is
        // once it takes longer than a moment, and can stop it.
        QProgressDialog progress(tr("Downloading the new version ..."), tr("Cancel"), 0, 0, this);
        progress.setWindowTitle(tr("Upgrade"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1000);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        if (setProgress)
            setProgress(&showDownloadProgress, &progress);
        result = update();
        if (setProgress)
            setProgress(nullptr, nullptr);
    }
    // The library leaves the archive only when it verified it; the result
    // says so too, and an archive from an earlier run never counts.
    const bool downloaded = result == 0 && QFileInfo(QStringLiteral("./") + kUpdateArchive).isFile();
    library.unload();

    if (downloaded) {
        if (infoBox(this, tr("Info"), tr("Download complete! Do you want to quit and install the new version?"),
                    QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes) {
            QCoreApplication::quit();
            openInFileManager(kUpdateArchive);
        }
    } else if (result == UPDATE_E_CANCELLED) {
        logInfo(QStringLiteral("Upgrade cancelled"));
    } else if (result == UPDATE_E_NOT_NEWER) {
        infoBox(this, tr("Info"), tr("No newer version is offered: this one is up to date."));
    } else {
        infoBox(this, tr("Info"), tr("Download failed!"));
    }
}
