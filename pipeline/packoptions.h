#pragma once
// What a pack is told: the one value PackThread takes. The Pack button and
// `imagewright-cli pack` both put it together through makePackOptions; each
// reads the partition sizes the user typed with megabytesFromGigabytes, once,
// where they were typed, and tells the user about a refused one in its own
// words.

#include <QMap>
#include <QString>

#include <optional>

struct PackOptions
{
    int depth = 0;                      // an OR of the DEPTH_ flags: the areas rebuilt
    int systemSizeMb = 0;               // the system image's size the unpack measured; 0: 1024
    bool mediaEnabled = false;          // build the media partition
    int mediaSizeMb = 0;                // its size, MiB (above 0 when enabled)
    bool dataEnabled = false;           // build the data partition
    int dataSizeMb = 0;                 // its size, MiB (above 0 when enabled)
    bool bootPartitionReplaced = false; // boot.partition was replaced by hand: keep it
    QString patchFolder;                // the system patch to merge ("./tmp/level2/patch"), or empty
    bool useCombinedDeviceTree = false; // second stage of the boot images from ./tmp/dt.img
    int apkJobs = 0;                    // apks rebuilt side by side: 0 one per processor, 1 one after
                                        // the other, every apk rebuilt (see rebuildAllApks)
    QMap<QString, QString> avbKeys;     // verified-boot keys for this pack: "vbmeta" -> PEM file, ...
    bool avbDisableVerification = false; // set the vbmeta flags that skip verification
};

// Why a partition size the user typed is refused.
enum class SizeProblem {
    None,
    ZeroOrNotANumber, // text that does not read as a number, or a size of 0 MiB
    Negative,
    NotFinite,        // "nan", "inf"
    TooLarge,         // more MiB than an int holds
};

// A partition size as the user types it, in gigabytes ("1.5"), in whole MiB:
// times 1024, truncated ("1.5" gives 1536). Sets megabytes only when the
// size is usable.
SizeProblem megabytesFromGigabytes(const QString &text, int *megabytes);

// What the front end knows before a pack; sizes already read and checked.
struct PackRequest
{
    int depth = 0;
    int systemSizeMb = 0;
    std::optional<int> mediaSizeMb; // set when the media partition is built
    std::optional<int> dataSizeMb;  // set when the data partition is built
    bool bootPartitionReplaced = false;
    bool systemPatchImported = false; // a patch was imported into ./tmp/level2/patch
    bool combinedDeviceTree = false;  // the multi-DTB image ./tmp/dt.img is the device tree
};

PackOptions makePackOptions(const PackRequest &request);
