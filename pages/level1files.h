#pragma once
// First-level files of the work tree (./tmp/level1), matched without regard
// to case: the package may spell a name in another case than the program
// does (DDR.USB and DDR.usb, bootloader.PARTITION and bootloader.partition).
// The lookup is the pipelines' own.

#include "pipeline/worktree.h"
