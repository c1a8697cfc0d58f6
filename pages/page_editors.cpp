// Text files of the work tree edited in the editor dialog: build.prop, the
// init scripts of the boot ramdisk, and the DTD and DTS files.

#include "page_editors.h"

#include "dts.h"
#include "messageboxes.h"
#include "wrightbench.h"

#include "pipeline/vendorbootstage.h"
#include "ui_page_kerneldtd.h"

#include <QFileInfo>

#include <QDebug>

namespace {

// The init scripts of the boot ramdisk share one message when missing.
void editInitScript(Wrightbench *window, const QString &name, const QString &title)
{
    // Boot images of header version 3 and 4 keep the board's scripts in vendor_boot.
    if (editTextFile(window, boardInitScript(name), title) == EditOutcome::NotOpened) {
        qDebug() << "rc file is not exist!";
        errorBox(window, Wrightbench::tr("Error"), Wrightbench::tr("the rc file is not exist!"));
    }
}

} // namespace

void EditorsPageState::reset()
{
    *this = EditorsPageState();
}

void Wrightbench::handleDTSBtn()
{
    // The DTS generated from the chosen DTD file, under the same base name.
    QString name = uiDtd->comboBox_DTDChoose->currentText();
    if (name.endsWith(QLatin1String(".dtd"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QStringLiteral(".dts");
    const QString path = QStringLiteral("./tmp/") + name;
    if (!name.endsWith(QLatin1String(".dts")) || !QFileInfo(path).isFile()) {
        errorBox(this, tr("Error"), tr("dtsfile is not exist!"));
        return;
    }
    if (editTextFile(this, path, tr("Edit %1").arg(name)) == EditOutcome::NotOpened)
        errorBox(this, tr("Error"), tr("Failed to open DTS file!"));
}

void Wrightbench::handleBuildpropBtn()
{
    if (editTextFile(this, QStringLiteral("./tmp/level2/system/build.prop"), tr("Edit build.prop"))
        == EditOutcome::NotOpened) {
        qDebug() << "build.prop is not exist!";
        errorBox(this, tr("Error"), tr("build.prop is not exist!"));
    }
}

void Wrightbench::handleDTDFileEditBtn()
{
    const QString name = uiDtd->comboBox_DTDChoose->currentText();
    const QString path = QStringLiteral("./tmp/level1/") + name;
    const EditOutcome outcome = name.isEmpty() ? EditOutcome::NotOpened : editTextFile(this, path, tr("Edit DTD"));
    if (outcome == EditOutcome::NotOpened) {
        errorBox(this, tr("Error"), tr("dtd file is not exist!"));
        return;
    }
    // The saved text is parsed again, and its DTS generated from it.
    if (outcome == EditOutcome::Saved) {
        LoadVellum(path);
        uiDtd->treeView_Kernal->viewport()->update();
    }
}

void Wrightbench::handleInitRc_Btn()
{
    editInitScript(this, QStringLiteral("init.rc"), tr("Edit init.rc"));
}

void Wrightbench::handleInitOrvanixRc_Btn()
{
    editInitScript(this, QStringLiteral("init.orvanix.rc"), tr("Edit init.orvanix.rc"));
}

void Wrightbench::handleInitOrvanixBoardRc_Btn()
{
    editInitScript(this, QStringLiteral("init.orvanix.board.rc"), tr("Edit init.orvanix.board.rc"));
}
