#pragma once
// A small but complete upgrade package, built from sources in the repository
// and the program's own writers, so that every page can be tried at once and
// the pipelines can be tested end to end without a vendor's package.
//
// It holds: image.cfg ([LIST_NORMAL] and [LIST_VERIFY]); bootloader.PARTITION
// and DDR.USB (settings block, partition table, DDR settings of chip 36
// version 2); boot.PARTITION and recovery.PARTITION (kernel stand-in, gzip'd
// ramdisk, the board's device tree as second stage); system.PARTITION (sparse
// ext4, an Android 4.4 tree with the sample apks, a boot animation, key
// layouts and links); data.PARTITION (sparse ext4); media.PARTITION (FAT);
// logo.PARTITION (16-bit BMP logos); tarvo_target.dtd and tarvo.dtb;
// cus_config.PARTITION.
//
// With a boot header version of 1 or 2 the boot and recovery images are of
// that version, with an OS version and patch level, a board name and a
// command line; the recovery image carries a recovery DTBO (a table of one
// overlay). Version 1 keeps the board's device tree as second stage, version
// 2 carries it in its dtb field and has no second stage. Versions 3 and 4
// and the dynamic partitions: see the options.

#include <QString>

#include <functional>

struct SamplePackageOptions
{
    // Bytes of extra incompressible files in the system partition, to scale
    // the sample up for benchmarks (0: the small sample).
    qint64 extraSystemBytes = 0;
    // Where the sample apks are cached between runs (empty: the user's cache).
    QString apkCache;
    // Header version of the boot images, 0 to 4. Versions 3 and 4 put the
    // board's ramdisk, device tree and command line into a vendor_boot
    // image beside a boot image with a generic ramdisk (version 4 with a
    // table of two vendor ramdisks and a bootconfig text); the recovery
    // image stays at version 2 then.
    int bootHeaderVersion = 0;
    // A sparse super partition (system, vendor and product, read-only, in
    // one group) instead of system.PARTITION; slotCount 2 makes the A/B layout
    // (the partitions of slot a filled, those of slot b empty, one group per
    // slot, metadata 10.2).
    bool dynamicPartitions = false;
    int slotCount = 1;
    // One line per step.
    std::function<void(const QString &)> progress;
};

// Writes the package to output (through a temporary file; an existing file is
// replaced only on success). Reads ./res/sample/ of the workspace. Returns 0,
// or -1 with the reason in error.
int makeSamplePackage(const QString &output, const SamplePackageOptions &options, QString *error);
