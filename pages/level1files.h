#pragma once
// First-level files of the work tree (./tmp/level1). The package may spell a
// name in another case than the program does (DDR.USB and DDR.usb,
// bootloader.PARTITION and bootloader.partition), so names are matched
// without regard to case.

#include <QString>

// The path of the first-level file called name: the exact name when it
// exists, otherwise the first file whose name equals it ignoring case,
// otherwise "./tmp/level1/" + name.
QString level1File(const QString &name);

// Whether such a file exists.
bool level1FileExists(const QString &name);
