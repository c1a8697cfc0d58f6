#pragma once
// What an unpack step reports when it is done, with
// UnpackThread::ShowWidgets(int ShowLevel, int TabInsideShow): the level
// names the step, TabInsideShow refines it as noted. The pipeline only
// reports; the window knows which of its controls each step makes usable
// (app/pageenabling.h).

enum class ShowLevel : int {
    DeviceTree = 1,      // device-tree step
    Ddr = 2,             // DDR step
    Keys = 3,            // burn-key step
    PartitionTable = 4,  // partition-table step
    ReplaceImages = 5,   // image replacement; TabInsideShow 1: the replacement group is usable
    DataMedia = 6,       // media step (TabInsideShow 0) and data step (1)
    Logo = 7,            // logo step; TabInsideShow 1: the logos were unpacked
    Kernel = 8,          // kernel and recovery step
    System = 9,          // system step; TabInsideShow 0: the product fields are usable
    DefaultSettings = 10 // default-settings step
};
