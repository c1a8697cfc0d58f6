// Text files of the work tree edited in the editor dialog: build.prop, the
// init scripts of the boot ramdisk, and the DTD and DTS files. Their buttons
// are disabled (by the Advance and KernelDTD pages) until the editor exists.

#include "page_editors.h"

#include "wrightbench.h"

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
    // not implemented yet: edits the system's build.prop.
}

void Wrightbench::handleDTDFileEditBtn()
{
    // not implemented yet: edits the chosen DTD file and reloads it when saved.
}

void Wrightbench::handleInitRc_Btn()
{
    // not implemented yet: edits init.rc of the boot ramdisk.
}

void Wrightbench::handleInitOrvanixRc_Btn()
{
    // not implemented yet: edits init.orvanix.rc of the boot ramdisk.
}

void Wrightbench::handleInitOrvanixBoardRc_Btn()
{
    // not implemented yet: edits init.orvanix.board.rc of the boot ramdisk.
}
