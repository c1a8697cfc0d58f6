#pragma once
// The vendor_boot stages of the pipelines (boot images of header version 3
// and 4 keep the board's ramdisk, device tree and command line there).
//
// The unpack splits vendor_boot.PARTITION into ./tmp/level2/vendor_boot/:
// the header fields ("vendor_boot.PARTITION-<field>", as the boot image
// unpacker writes them: cmdline, board, pagesize, ...), "dtb",
// "bootconfig" (version 4) and the ramdisks. Each vendor ramdisk of the
// version 4 table gets its own folder "ramdisk_<name>" (the whole vendor
// ramdisk of version 3: "ramdisk_vendor") whose "initrd" holds the
// extracted tree; "ramdisks.txt" lists, one a line, the folder, the
// ramdisk's name and its type (0 none, 1 platform, 2 recovery, 3 kernel
// modules), and "NAME.tree" a fingerprint of each tree. A ramdisk that is
// not gzip-compressed is kept as it is, not extracted.
//
// The pack archives and compresses again only the trees that changed,
// takes every other ramdisk's bytes as they were, writes the table with the
// new sizes and offsets (names, types and board ids kept) and builds
// vendor_boot.PARTITION in its own version with its own fields, the device
// tree, bootconfig and command line of the work tree.

#include "pipeline/vbmetastage.h"

#include <QString>

// Whether the package in the work tree has a vendor_boot image.
bool packageHasVendorBoot();

// Where the pages find the board's init script name (init.rc, ...): in the
// boot ramdisk (./tmp/level2/kernel/initrd/) when it is there, else in the
// first vendor ramdisk of vendor_boot that holds it; the boot ramdisk's path
// when neither does.
QString boardInitScript(const QString &name);

// False with error set on failure.
bool unpackVendorBoot(QString *error);
// A vendor_boot image that carried a verified-boot footer gets it back,
// signed as keys allow (restoreFooter).
bool packVendorBoot(QString *error, const VbmetaPackKeys &keys = {});
