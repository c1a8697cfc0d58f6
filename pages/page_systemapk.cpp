// System APK page: the apks of the unpacked system partition's system/app
// folder. Adding copies an apk in (one folder per app from Android 5.0 on),
// deleting removes its file or its folder; the list follows at once. Apks
// dropped on the list come in through the same path (see dropEvent in
// page_datamedia.cpp).

#include "page_systemapk.h"

#include "android/buildprop.h"
#include "core/dirhelpers.h"
#include "core/runlog.h"
#include "imageformats/safename.h"
#include "messageboxes.h"
#include "pipeline/worktree.h"
#include "worktreecopy.h"
#include "wrightbench.h"

#include "ui_page_systemapk.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTemporaryDir>

namespace {

const QString kAppFolder = QStringLiteral("./tmp/level2/system/app/");
const QString kIconFolder = QStringLiteral("./tmp/level2/appIcon/");
const QString kDefaultIcon = QStringLiteral("./res/Default_applicationIcon.png");
constexpr int kPathRole = Qt::UserRole + 1;

// The file name up to its last "." (all of it when it has none).
QString withoutSuffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Whole KiB, plus one: "1k" for an empty file.
QString sizeText(qint64 bytes)
{
    return QString::number(bytes / 1024 + 1) + QLatin1Char('k');
}

// From Android 5.0 on every apk lives in a folder of its own.
bool oneFolderPerApp()
{
    return systemVersionFromBuildProp().atLeast(SystemVersion(5, 0, 0));
}

// An apk's icon: the last png of its icon folder (none when the folder holds
// none), or the default icon when there is no such folder.
QIcon apkIcon(const QString &baseName)
{
    const QDir folder(kIconFolder + baseName);
    if (!folder.exists())
        return QIcon(kDefaultIcon);
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
    for (auto it = files.crbegin(); it != files.crend(); ++it)
        if (it->suffix() == QLatin1String("png"))
            return QIcon(it->filePath());
    return QIcon();
}

// What deleting an apk removes: its own folder when it lives in one named
// after it (system/app/Foo/Foo.apk), else the file itself.
QString apkRemovalPath(const QString &apkPath)
{
    const QFileInfo apk(apkPath);
    const QDir parent = apk.dir();
    if (parent.dirName() == withoutSuffix(apk.fileName())
        && QFileInfo(parent.absolutePath()).canonicalFilePath() != QFileInfo(kAppFolder).canonicalFilePath())
        return parent.path();
    return apkPath;
}

} // namespace

void SystemApkPageState::reset()
{
    if (model)
        model->removeRows(0, model->rowCount());
}

void Wrightbench::setUpSystemApkPage()
{
    auto *model = new QStandardItemModel(0, 2, this);
    systemApkPage->model = model;
    QTableView *table = uiApk->tableViewSystemAPK;
    table->setModel(model);
    setApkHeaderLabels();
    table->setColumnWidth(0, 600);
    table->setColumnWidth(1, 210);
    table->verticalHeader()->hide();
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &Wrightbench::Show_contextmenu);

    connect(uiApk->AddApkBtn, &QPushButton::clicked, this, &Wrightbench::handleApkAddBtn);
    connect(uiApk->DelApkBtn, &QPushButton::clicked, this, &Wrightbench::handleApkDelBtn);
    // The Delete key anywhere in the window deletes the selected apks; the
    // slot does nothing unless the System APK page is the one shown.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, this);
    connect(deleteKey, &QShortcut::activated, this, &Wrightbench::handleApkDelBtn);
}

void Wrightbench::setApkHeaderLabels()
{
    systemApkPage->model->setHorizontalHeaderLabels({tr("name"), tr("size")});
}

void Wrightbench::handleLoadApks()
{
    QStandardItemModel *model = systemApkPage->model;
    model->removeRows(0, model->rowCount());
    LoadAPKList(kAppFolder);
    model->sort(0, Qt::AscendingOrder);
}

void Wrightbench::LoadAPKList(const QString &strdir)
{
    const QFileInfoList entries = QDir(strdir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            // A linked folder is not followed: it could lead out of the tree
            // or round in a loop.
            if (!entry.isSymLink())
                LoadAPKList(entry.filePath());
            continue;
        }
        if (entry.suffix() != QLatin1String("apk"))
            continue;
        appendApkRow(apkIcon(withoutSuffix(entry.fileName())), entry.fileName(), entry.filePath());
    }
}

void Wrightbench::appendApkRow(const QIcon &icon, const QString &name, const QString &path)
{
    auto *nameItem = new QStandardItem(icon, name);
    nameItem->setData(path, kPathRole);
    auto *sizeItem = new QStandardItem(sizeText(QFileInfo(path).size()));
    systemApkPage->model->appendRow({nameItem, sizeItem});
}

void Wrightbench::Show_contextmenu(const QPoint &pos)
{
    qDebug() << "Show_contextmenu";
    QTableView *table = uiApk->tableViewSystemAPK;
    if (!table->currentIndex().isValid())
        return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Del"), this, &Wrightbench::handleApkDelBtn);
    menu->popup(table->viewport()->mapToGlobal(pos));
}

std::optional<std::pair<int, QString>> Wrightbench::findApkRow(const QString &fileName) const
{
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const QStandardItemModel *model = systemApkPage->model;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->item(row, 0)->text();
        if (text.compare(name, Qt::CaseInsensitive) == 0)
            return std::make_pair(row, text);
    }
    return std::nullopt;
}

bool Wrightbench::removeApk(const QString &name, int row)
{
    if (name.isEmpty())
        return false;
    const QString target = apkRemovalPath(systemApkPage->model->item(row, 0)->data(kPathRole).toString());
    qDebug() << "remove apk: " << name;
    logInfo(QStringLiteral("remove apk: %1").arg(name));
    const QFileInfo info(target);
    if (info.isDir() && !info.isSymLink())
        removeDirByShell(target);
    else
        QFile::remove(target);
    // The row goes only when the apk has gone: the list shows what the pack
    // will take.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        errorBox(this, tr("Error"), tr("Failed to remove %1").arg(name));
        return false;
    }
    systemApkPage->model->removeRow(row);
    return true;
}

namespace {

// Where an apk called name goes, and its own folder (empty before 5.0).
QString apkDestination(const QString &name, QString *ownFolder)
{
    ownFolder->clear();
    if (!oneFolderPerApp())
        return kAppFolder + name;
    *ownFolder = kAppFolder + withoutSuffix(name);
    return *ownFolder + QLatin1Char('/') + name;
}

// Replaces the apk at oldPath (its own folder with it) by a copy of source
// called name. The copy is made beside the apps first; only when it is whole
// is the old apk moved aside and the new one moved in, and a failed move
// puts the old one back: a failure loses nothing. The new apk's path, or
// nothing with the reason in error.
std::optional<QString> swapInApk(const QString &source, const QString &name, const QString &oldPath, QString *error)
{
    QTemporaryDir staging(kAppFolder + QStringLiteral(".replace-XXXXXX"));
    if (!staging.isValid()) {
        *error = staging.errorString();
        return std::nullopt;
    }
    const QString staged = staging.path() + QLatin1Char('/') + name;
    if (!replaceFileWithCopy(source, staged, error))
        return std::nullopt;
    const QString oldTarget = apkRemovalPath(oldPath);
    const QString parked = staging.path() + QStringLiteral("/old");
    if (!QDir().rename(oldTarget, parked)) {
        *error = QCoreApplication::translate("Wrightbench", "cannot move %1 aside").arg(oldTarget);
        return std::nullopt;
    }
    QString ownFolder;
    const QString destination = apkDestination(name, &ownFolder);
    const bool madeFolder = !ownFolder.isEmpty() && !QFileInfo::exists(ownFolder);
    if ((!ownFolder.isEmpty() && !QDir().mkpath(ownFolder)) || QFileInfo::exists(destination)
        || !QDir().rename(staged, destination)) {
        if (madeFolder)
            QDir().rmdir(ownFolder);
        QDir().rename(parked, oldTarget);
        *error = QCoreApplication::translate("Wrightbench", "cannot move the copy to %1").arg(destination);
        return std::nullopt;
    }
    return destination; // the old apk goes with the staging folder
}

} // namespace

bool Wrightbench::addApk(const QString &source, const QString &name)
{
    QString ownFolder;
    const QString destination = apkDestination(name, &ownFolder);
    qDebug() << "src:" << source << ", dst:" << destination;
    // An apk that is there without being listed is not overwritten.
    QString error;
    bool copied = false;
    if (QFileInfo::exists(destination))
        error = tr("it already exists");
    else if (!ownFolder.isEmpty() && !QDir().mkpath(ownFolder))
        error = tr("cannot create the folder %1").arg(ownFolder);
    else
        copied = replaceFileWithCopy(source, destination, &error);
    if (!copied) {
        if (!ownFolder.isEmpty())
            QDir().rmdir(ownFolder); // only when it is empty: the folder this call made
        errorBox(this, tr("Error"), tr("Failed to copy %1 to %2: %3").arg(source, destination, error));
        return false;
    }
    logInfo(QStringLiteral("add apk: %1").arg(destination));
    // Its own icon shows after the next unpack.
    appendApkRow(QIcon(kDefaultIcon), name, destination);
    systemApkPage->model->sort(0, Qt::AscendingOrder);
    return true;
}

void Wrightbench::addOrReplaceApk(const QString &path, bool dropped)
{
    const QString name = QFileInfo(path).fileName();
    if (!isSafeEntryName(QFile::encodeName(name).toStdString())) {
        warningBox(this, tr("warning"), tr("%1 cannot be added: the name is not allowed.").arg(path));
        return;
    }
    if (const auto found = findApkRow(path)) {
        const QString question = dropped ? tr("The apk %1 has already existed. Do you want to replace it?")
                                         : tr("The Apk %1 has already existed. Do you want to replace it?");
        if (infoBox(this, tr("Warning"), question.arg(name), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        QStandardItemModel *model = systemApkPage->model;
        const QString oldPath = model->item(found->first, 0)->data(kPathRole).toString();
        QString error;
        const std::optional<QString> placed = swapInApk(path, name, oldPath, &error);
        if (!placed) {
            errorBox(this, tr("Error"), tr("Failed to copy %1 to %2: %3").arg(path, oldPath, error));
            return;
        }
        logInfo(QStringLiteral("replace apk: %1 by %2").arg(oldPath, *placed));
        model->removeRow(found->first);
        // Its own icon shows after the next unpack.
        appendApkRow(QIcon(kDefaultIcon), name, *placed);
        model->sort(0, Qt::AscendingOrder);
        return;
    }
    addApk(path, name);
}

void Wrightbench::handleApkAddBtn()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Add apk(support multi-selection)"),
                                                            QStringLiteral("./"), tr("Apk Files (*.apk)"));
    if (files.isEmpty()) {
        qDebug() << "file name is emtpy";
        return;
    }
    for (const QString &file : files)
        addOrReplaceApk(file, false);
}

void Wrightbench::handleApkDelBtn()
{
    if (!isOnCurrentPage(uiApk->tableViewSystemAPK))
        return;
    // In the order of the list; rows move up as others go, so each is
    // followed by a persistent index.
    QModelIndexList selected = uiApk->tableViewSystemAPK->selectionModel()->selectedRows(0);
    std::sort(selected.begin(), selected.end());
    QList<QPersistentModelIndex> rows;
    for (const QModelIndex &index : selected)
        rows << QPersistentModelIndex(index);
    for (const QPersistentModelIndex &index : rows) {
        if (!index.isValid())
            continue;
        const QString name = index.data().toString();
        if (infoBox(this, tr("Warning"), tr("Do you want to delete %1 ?").arg(name), QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes)
            removeApk(name, index.row());
    }
}
