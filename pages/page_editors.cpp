// Text files of the work tree edited in the editor dialog: build.prop, the
// init scripts of the boot ramdisk, and the DTD and DTS files.

#include "wrightbench.h"

void Wrightbench::handleDTSBtn()
{
    // Edits the DTS file of the chosen DTD file.
}

void Wrightbench::handleBuildpropBtn()
{
    // Edits the system's build.prop.
}

void Wrightbench::handleDTDFileEditBtn()
{
    // Edits the chosen DTD file and reloads it when saved.
}

void Wrightbench::handleInitRc_Btn()
{
    // Edits init.rc of the boot ramdisk.
}

void Wrightbench::handleInitOrvanixRc_Btn()
{
    // Edits init.orvanix.rc of the boot ramdisk.
}

void Wrightbench::handleInitOrvanixBoardRc_Btn()
{
    // Edits init.orvanix.board.rc of the boot ramdisk.
}
