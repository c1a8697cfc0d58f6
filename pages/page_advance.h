#pragma once
// Advance page (pages/page_advance.cpp): the system's files for hand editing,
// the init scripts of the boot ramdisk and the replacement of bootloader and
// kernel files.

// What the page keeps between its slots. Only page_advance.cpp touches it;
// the frame calls reset() at the start of each unpack.
struct AdvancePageState
{
    void reset();
};
