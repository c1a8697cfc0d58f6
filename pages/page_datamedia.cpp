// Data&&Media page: the files of the media and data partitions, shown as two
// file trees of the work tree. Files come in through "Add file" and drops
// (copied whole, asking before an entry of the same name is replaced) and go
// through "Del file" and "Del dir"; "Add MediaPartition" and "Add
// DataPartition" start an empty partition when the package has none. This
// file also takes the drops on the window: apks on the System APK list,
// files and folders on the trees.

#include "page_datamedia.h"

#include "core/dirhelpers.h"
#include "core/runlog.h"
#include "filemanager.h"
#include "filetreemodel.h"
#include "imageformats/safename.h"
#include "messageboxes.h"
#include "pipeline/packoptions.h"
#include "pipeline/worktree.h"
#include "worktreecopy.h"
#include "wrightbench.h"

#include "ui_page_datamedia.h"
#include "ui_page_systemapk.h"

#include <QDebug>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QUrl>

#include <cmath>

namespace {

// The widgets, model and folder of one partition.
struct Partition
{
    QTreeView *tree;
    QLineEdit *size;
    QPushButton *openDir;
    QFileSystemModel *model;
    bool &present;
    QString folder;    // with its trailing "/"
    NameOrigin origin; // the media partition becomes a FAT image
};

Partition partitionOf(Ui::PageDataMedia &ui, DataMediaPageState &state, bool media)
{
    if (media)
        return {ui.treeView,          ui.lineEdit_MediaPartition, ui.MediaAdvBtn,
                state.mediaModel,     state.mediaPresent,         QStringLiteral("./tmp/level2/media/"),
                NameOrigin::WindowsBorn};
    return {ui.treeView_Data,    ui.lineEdit_DataPartitionSize, ui.DataAdvBtn,
            state.dataModel,     state.dataPresent,             QStringLiteral("./tmp/level2/data/"),
            NameOrigin::Posix};
}

QFileSystemModel *makeTreeModel(QObject *owner)
{
    auto *model = new FileTreeModel(owner);
    model->setReadOnly(false);
    model->setFilter(QDir::AllDirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot);
    return model;
}

// MiB as the size fields show gigabytes: at most six decimals, rounded up so
// that reading the text back gives the MiB again.
QString gigabytesText(int megabytes)
{
    const double gigabytes = std::ceil(megabytes / 1024.0 * 1e6) / 1e6;
    QString text = QString::number(gigabytes, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// A folder of the tree, not a link to one: files are added only inside it.
bool isRealFolder(const QFileSystemModel *model, const QModelIndex &index)
{
    return model->isDir(index) && !model->fileInfo(index).isSymLink();
}

} // namespace

void DataMediaPageState::reset()
{
    mediaPresent = false;
    dataPresent = false;
}

void Wrightbench::setUpDataMediaPage()
{
    // Sizes in gigabytes: digits with an optional fraction, no sign, no
    // exponent. CheckPack reads and checks them before a pack.
    const QRegularExpression gigabytes(QStringLiteral("^[0-9]{1,7}(\\.[0-9]{1,6})?$"));
    uiDataMedia->lineEdit_MediaPartition->setValidator(new QRegularExpressionValidator(gigabytes, this));
    uiDataMedia->lineEdit_DataPartitionSize->setValidator(new QRegularExpressionValidator(gigabytes, this));
    dataMediaPage->mediaModel = makeTreeModel(this);
    dataMediaPage->dataModel = makeTreeModel(this);
    // The trees, their buttons and the size fields stay disabled (they are
    // among the controls each unpack disables) until the page shows their
    // partitions.
    connect(uiDataMedia->MediaAdvBtn, &QPushButton::clicked, this, &Wrightbench::handleAdvMediaBtn);
    connect(uiDataMedia->DataAdvBtn, &QPushButton::clicked, this, &Wrightbench::handleAdvDataBtn);
    connect(uiDataMedia->treeView, &QWidget::customContextMenuRequested, this,
            &Wrightbench::on_treeView_customContextMenuRequested);
    connect(uiDataMedia->treeView_Data, &QWidget::customContextMenuRequested, this,
            &Wrightbench::on_treeViewData_customContextMenuRequested);
}

// ---- Showing a partition

void Wrightbench::handleLoadMedia(int result)
{
    showPartition(PartitionKind::Media, result == 0);
}

void Wrightbench::handleLoadData(int result)
{
    showPartition(PartitionKind::Data, result == 0);
}

void Wrightbench::showPartition(PartitionKind kind, bool present)
{
    const bool media = kind == PartitionKind::Media;
    Partition p = partitionOf(*uiDataMedia, *dataMediaPage, media);
    p.present = present;
    p.tree->setEnabled(present);
    p.size->setEnabled(present);
    p.openDir->setEnabled(present);
    // A fresh model each time: a file model keeps what it listed of a folder
    // even after the folder was removed and made again by the next unpack,
    // so the old one would show the previous package's entries.
    QFileSystemModel *&model = media ? dataMediaPage->mediaModel : dataMediaPage->dataModel;
    QItemSelectionModel *oldSelection = p.tree->selectionModel();
    p.tree->setModel(nullptr);
    delete oldSelection;
    delete model;
    model = makeTreeModel(this);
    if (!present) {
        // No partition: no tree of another package stays in view.
        p.size->clear();
        return;
    }
    // The size always comes from what was loaded (the partition table, or
    // the image the package carried), never from the previous package.
    const std::optional<int> mb = defaultPartitionSizeMb(media ? QStringLiteral("media") : QStringLiteral("data"));
    p.size->setText(mb ? gigabytesText(*mb) : QString());
    const QString root = QDir(p.folder).absolutePath();
    p.tree->setModel(model);
    p.tree->setRootIndex(model->setRootPath(root));
    const int widths[] = {150, 80, 80, 115};
    for (int column = 0; column < 4; ++column)
        p.tree->setColumnWidth(column, widths[column]);
}

void Wrightbench::handleAddMediaPartition()
{
    addPartition(PartitionKind::Media);
}

void Wrightbench::handleAddDataPartition()
{
    addPartition(PartitionKind::Data);
}

void Wrightbench::addPartition(PartitionKind kind)
{
    const bool media = kind == PartitionKind::Media;
    const QString question =
        media ? tr("Do you want to Add Media Partition?") : tr("Do you want to Add Data Partition?");
    if (infoBox(this, tr("Info"), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Partition p = partitionOf(*uiDataMedia, *dataMediaPage, media);
    if (p.present) {
        warningBox(this, tr("waring"),
                   media ? tr("you already have Media Partition!") : tr("you already have Data Partition!"));
        return;
    }
    const QString name = media ? QStringLiteral("media") : QStringLiteral("data");
    const QDir level2(QStringLiteral("./tmp/level2/"));
    if (!dirHasEntry(level2, name) && !level2.mkdir(name)) {
        errorBox(this, tr("Error"),
                 media ? tr("create ./tmp/level2/media failed!") : tr("create ./tmp/level2/data failed!"));
        return;
    }
    logInfo(QStringLiteral("add %1 partition").arg(name));
    showPartition(kind, true);
}

void Wrightbench::handleAdvMediaBtn()
{
    openInFileManager(QStringLiteral("./tmp/level2/media"));
}

void Wrightbench::handleAdvDataBtn()
{
    openInFileManager(QStringLiteral("./tmp/level2/data"));
}

// ---- Context menus of the trees

void Wrightbench::on_treeView_customContextMenuRequested(const QPoint &pos)
{
    showPartitionMenu(PartitionKind::Media, pos);
}

void Wrightbench::on_treeViewData_customContextMenuRequested(const QPoint &pos)
{
    showPartitionMenu(PartitionKind::Data, pos);
}

void Wrightbench::showPartitionMenu(PartitionKind kind, const QPoint &pos)
{
    const Partition p = partitionOf(*uiDataMedia, *dataMediaPage, kind == PartitionKind::Media);
    const QModelIndex index = p.tree->currentIndex();
    const bool media = kind == PartitionKind::Media;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!index.isValid() || !p.tree->indexAt(pos).isValid()) {
        // The empty area of the tree (all there is of an empty one): files
        // and folders go into the partition's top folder.
        p.tree->setCurrentIndex(QModelIndex());
        menu->addAction(tr("Add file"), this, media ? &Wrightbench::AddMediaFile : &Wrightbench::AddDataPartitionFile);
        menu->addAction(tr("Add folder"), this, [this, kind] { addPartitionFiles(kind, true); });
    } else if (isRealFolder(p.model, index)) {
        menu->addAction(tr("Add file"), this, media ? &Wrightbench::AddMediaFile : &Wrightbench::AddDataPartitionFile);
        menu->addAction(tr("Del dir"), this, media ? &Wrightbench::DelMediaDir : &Wrightbench::DelDataPartitionDir);
    } else {
        menu->addAction(tr("Del file"), this, media ? &Wrightbench::DelMediaFile : &Wrightbench::DelDataPartitionFile);
    }
    menu->popup(p.tree->viewport()->mapToGlobal(pos));
}

void Wrightbench::AddMediaFile()
{
    addPartitionFiles(PartitionKind::Media, false);
}

void Wrightbench::AddMediaDir()
{
    addPartitionFiles(PartitionKind::Media, true);
}

void Wrightbench::AddDataPartitionFile()
{
    addPartitionFiles(PartitionKind::Data, false);
}

void Wrightbench::DelMediaFile()
{
    deletePartitionEntry(PartitionKind::Media, false);
}

void Wrightbench::DelMediaDir()
{
    deletePartitionEntry(PartitionKind::Media, true);
}

void Wrightbench::DelDataPartitionFile()
{
    deletePartitionEntry(PartitionKind::Data, false);
}

void Wrightbench::DelDataPartitionDir()
{
    deletePartitionEntry(PartitionKind::Data, true);
}

void Wrightbench::addPartitionFiles(PartitionKind kind, bool folder)
{
    const Partition p = partitionOf(*uiDataMedia, *dataMediaPage, kind == PartitionKind::Media);
    if (!p.present)
        return;
    const QModelIndex index = p.tree->currentIndex();
    // Into the folder chosen, or the folder of the file chosen; with no entry
    // chosen, into the partition's top folder.
    const QString target = !index.isValid()               ? QDir(p.folder).absolutePath()
                           : isRealFolder(p.model, index) ? p.model->filePath(index)
                                                          : p.model->fileInfo(index).absolutePath();
    QStringList sources;
    if (folder) {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), QStringLiteral("./"));
        if (!chosen.isEmpty())
            sources << chosen;
    } else {
        sources = QFileDialog::getOpenFileNames(this, QString(), QStringLiteral("./"));
    }
    if (sources.isEmpty()) {
        qDebug() << "file name is emtpy";
        return;
    }
    for (const QString &source : sources)
        copyIntoPartition(kind, source, target);
}

void Wrightbench::deletePartitionEntry(PartitionKind kind, bool folder)
{
    const Partition p = partitionOf(*uiDataMedia, *dataMediaPage, kind == PartitionKind::Media);
    const QModelIndex index = p.tree->currentIndex();
    if (!index.isValid())
        return;
    const QString name = p.model->fileName(index);
    if (infoBox(this, tr("Warning"), tr("Do you want to delete %1 ?").arg(name), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    logInfo(QStringLiteral("delete %1").arg(p.model->filePath(index)));
    // rmdir takes only an empty folder.
    if (folder && !p.model->rmdir(index))
        infoBox(this, tr("Remove"), tr("Failed to rmdir %1,is it empty dir?").arg(name));
    else if (!folder && !p.model->remove(index))
        infoBox(this, tr("Remove"), tr("Failed to remove %1").arg(name));
}

void Wrightbench::copyIntoPartition(PartitionKind kind, const QString &source, const QString &folder)
{
    const Partition p = partitionOf(*uiDataMedia, *dataMediaPage, kind == PartitionKind::Media);
    const QFileInfo from(QDir::cleanPath(source));
    const QString name = from.fileName();
    if (!isSafeEntryName(QFile::encodeName(name).toStdString(), p.origin)) {
        warningBox(this, tr("warning"), tr("%1 cannot be added: the name is not allowed.").arg(source));
        return;
    }
    // Only into the partition's own tree, never through a link out of it.
    if (!isInsideFolder(folder, p.folder)) {
        warningBox(this, tr("warning"), tr("%1 is not inside the partition folder.").arg(folder));
        return;
    }
    const QString destination = QDir(folder).filePath(name);
    if (dirHasEntry(QDir(folder), name)
        && infoBox(this, tr("Warning"), tr("The %1 has already existed. Do you want to replace it?").arg(name),
                   QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;

    QString error;
    bool copied = false;
    if (from.isDir()) {
        copied = copyFolderWhole(from.filePath(), destination, &error);
    } else {
        // A file in place of a folder: the folder goes first.
        const QFileInfo old(destination);
        if (old.isDir() && !old.isSymLink())
            removeDirByShell(destination);
        copied = replaceFileWithCopy(from.filePath(), destination, &error);
    }
    if (!copied) {
        errorBox(this, tr("Error"), tr("Failed to copy %1 to %2: %3").arg(source, destination, error));
        return;
    }
    logInfo(QStringLiteral("copy %1 to %2").arg(source, destination));
}

// ---- Drops on the window

Wrightbench::DropTarget Wrightbench::dropTargetAt(const QPoint &pos) const
{
    // On the page shown, enabled, and under the cursor.
    const auto under = [this, pos](const QWidget *w) {
        return isOnCurrentPage(w) && w->isEnabled() && w->rect().contains(w->mapFrom(this, pos));
    };
    if (under(uiApk->tableViewSystemAPK))
        return DropTarget::Apks;
    if (under(uiDataMedia->treeView))
        return DropTarget::Media;
    if (under(uiDataMedia->treeView_Data))
        return DropTarget::Data;
    return DropTarget::None;
}

void Wrightbench::dragMoveEvent(QDragMoveEvent *event)
{
    // Only where a drop does something.
    if (event->mimeData()->hasUrls() && dropTargetAt(event->position().toPoint()) != DropTarget::None)
        event->acceptProposedAction();
    else
        event->ignore();
}

void Wrightbench::dropEvent(QDropEvent *event)
{
    const DropTarget target = dropTargetAt(event->position().toPoint());
    const QList<QUrl> urls = event->mimeData()->urls();
    if (target == DropTarget::None || urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (path.isEmpty()) {
            warningBox(this, tr("warning"), tr("%1 is not a local file.").arg(url.toDisplayString()));
            continue;
        }
        if (target == DropTarget::Apks) {
            if (!path.endsWith(QLatin1String(".apk"))) {
                warningBox(this, tr("warning"), tr("not apk file!"));
                continue;
            }
            addOrReplaceApk(path, true);
        } else {
            // Always the partition's top folder, whatever lies under the cursor.
            const bool media = target == DropTarget::Media;
            copyIntoPartition(media ? PartitionKind::Media : PartitionKind::Data, path,
                              partitionOf(*uiDataMedia, *dataMediaPage, media).folder);
        }
    }
}
