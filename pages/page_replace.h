#pragma once
// Replacing bootloader and kernel files (pages/page_replace.cpp, the Advance
// page's "Replace Images") and the media size from a removable drive.

// What the replacement keeps. Only page_replace.cpp writes it; the frame
// reads bootPartitionReplaced for the pack and calls reset() at the start of
// each unpack.
struct ReplacePageState
{
    bool bootPartitionReplaced = false; // boot.partition was replaced by hand: the pack keeps it

    void reset();
};
