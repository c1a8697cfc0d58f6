#pragma once
// Generating the device-tree blob of the work tree from its description, as
// a pack does when the description changed since the blob was last made.
//
// Every .dtd file of ./tmp/level1 (tarvo.dtd excepted) gives its plain source
// ./tmp/NAME.dts, which the device-tree compiler turns into ./tmp/NAME.dtb.
// One description: the blob becomes ./tmp/tarvo.dtb and
// ./tmp/level1/tarvo.dtb. Several: the blobs are combined into ./tmp/dt.img,
// which becomes ./tmp/level1/tarvo.dtb. Each installed file is replaced whole.

#include <QString>

struct DeviceTreeResult
{
    bool ok = false;
    bool combined = false; // several descriptions: ./tmp/dt.img is the device tree
    QString error;         // why it failed, in the words of the step that failed
};

// Compiles the device-tree source dts into the blob at blob with the
// device-tree compiler ("dtc -I dts -O dtb -o BLOB DTS", logged with its
// result). A blob of an earlier run is removed first, and a failed run leaves
// none. False with the compiler's own words in why.
bool compileDeviceTreeSource(const QString &dts, const QString &blob, QString *why);

// The names of the .dtd files of ./tmp/level1 but tarvo.dtd, in name order.
QStringList deviceTreeDescriptions();

// Generates the blob as described above; each step is logged.
DeviceTreeResult generateDeviceTreeBlob();
