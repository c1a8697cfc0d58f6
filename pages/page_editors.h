#pragma once
// Text files of the work tree edited in the editor dialog
// (pages/page_editors.cpp): build.prop, the init scripts of the boot ramdisk,
// and the DTD and DTS files.

// What the editor slots keep between calls. Only page_editors.cpp touches
// it; the frame calls reset() at the start of each unpack.
struct EditorsPageState
{
    void reset();
};
