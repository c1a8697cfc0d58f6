// Text files of the work tree edited in the editor dialog: build.prop, the
// init scripts of the boot ramdisk, and the DTD and DTS files.

#include "page_editors.h"

#include "dts.h"
#include "messageboxes.h"
#include "wrightbench.h"

#include <QDebug>

namespace {

// The init scripts of the boot ramdisk share one message when missing.
void editInitScript(Wrightbench *window, const QString &name, const QString &title)
{
    if (editTextFile(window, QStringLiteral("./tmp/level2/kernel/initrd/") + name, title) == EditOutcome::NotOpened) {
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
    // not implemented yet: edits the DTS file of the chosen DTD file.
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
    // not implemented yet: edits the chosen DTD file and reloads it when saved.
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
