#pragma once
// Android boot images, header versions 0 to 4, and vendor_boot images,
// versions 3 and 4. All integers are unsigned little-endian; "u64" fields are
// 64-bit, every other field 32-bit. Every item of n bytes is followed by
// P - (n mod P) zero bytes, none when n is a multiple of the page size P.
//
// Versions 0 to 2 ("ANDROID!", page size in the header):
//
//   offset 0         header, zero padding to a page
//   ...              kernel, ramdisk, second stage (device tree or multi-DTB
//                    image), then from version 1 the recovery DTBO and from
//                    version 2 the device tree, each padded to a page
//
//     0  magic "ANDROID!"          36  page size
//     8  kernel size, address      40  header version (0 in old images)
//    16  ramdisk size, address     44  OS version << 11 | OS patch level
//    24  second size, address      48  board name (16 bytes, NUL-terminated)
//    32  tags address              64  command line (512 bytes)
//   576  id: SHA-1 (20 bytes) + 12 zero bytes
//   608  rest of the command line (1024 bytes)          end of version 0
//  1632  recovery DTBO size, u64 its offset in the image
//  1644  header size (1648 or 1660)                      end of version 1
//  1648  device tree size, u64 its load address          end of version 2
//
// Versions 3 and 4 ("ANDROID!", fixed 4096-byte page):
//
//   offset 0         header, kernel, ramdisk, (version 4) boot signature
//
//     0  magic "ANDROID!"          24  four reserved words
//     8  kernel size               40  header version
//    12  ramdisk size              44  command line (1536 bytes)
//    16  OS version/patch level  1580  boot signature size (version 4 only)
//    20  header size
//
// vendor_boot, versions 3 and 4 ("VNDRBOOT", page size in the header):
//
//   offset 0         header, vendor ramdisk, device tree, then in version 4
//                    the vendor ramdisk table and the bootconfig text
//
//     0  magic "VNDRBOOT"        2076  tags address
//     8  header version          2080  board name (16 bytes)
//    12  page size               2096  header size
//    16  kernel address          2100  device tree size, u64 its address
//    20  ramdisk address         2112  ramdisk table size   (version 4)
//    24  vendor ramdisk size     2116  table entry count
//    28  command line (2048)     2120  table entry size (108)
//                                2124  bootconfig size
//
//   A ramdisk table entry: size, offset in the vendor ramdisk, type, name
//   (32 bytes), board id (16 words).
//
// The id of versions 0 to 2 is the SHA-1 of each payload followed by its size
// as a 32-bit little-endian word, in the order of the layout.

#include "imageformats/imageresult.h"

#include <cstdint>

constexpr unsigned kBootImageHeaderSize = 608;
constexpr unsigned kBootMagicSize = 8;
constexpr unsigned kBootNameSize = 16;
constexpr unsigned kBootArgsSize = 512;
constexpr unsigned kBootIdSize = 32;

struct BootImageHeader
{
    uint8_t magic[kBootMagicSize];
    uint32_t kernel_size;
    uint32_t kernel_addr;
    uint32_t ramdisk_size;
    uint32_t ramdisk_addr;
    uint32_t second_size;
    uint32_t second_addr;
    uint32_t tags_addr;
    uint32_t page_size;
    uint32_t unused[2];
    uint8_t name[kBootNameSize];
    uint8_t cmdline[kBootArgsSize];
    uint8_t id[kBootIdSize];
};

// Header to and from its 608 on-disk bytes.
void bootimg_encode_header(const BootImageHeader &h, uint8_t out[kBootImageHeaderSize]);
void bootimg_decode_header(const uint8_t in[kBootImageHeaderSize], BootImageHeader *h);

// Splits the boot image at image_path into output_dir (an existing folder).
// For every version: "<base>-cmdline" and "<base>-pagesize" (base: the
// image's file name). Versions 0 to 2 add "<base>-base", "uImage" (kernel),
// "ramdisk.img" and, when the image has a second stage, "kernel.dtb";
// versions 3 and 4 "uImage" and "ramdisk.img". From version 1 on, the fields
// a rebuild needs are written too, one "<base>-<field>" text file each:
// header_version, header_size, os_version ("A.B.C"), os_patch_level
// ("YYYY-MM"), and where the version has them board, kernel_offset,
// ramdisk_offset, second_offset, tags_offset, dtb_offset (hexadecimal, from
// the base); with the payloads "recovery_dtbo", "dtb" and "boot_signature"
// when present. A vendor_boot image gives "vendor_ramdisk", "dtb" and, in
// version 4, "vendor_ramdisk_table" and "bootconfig", with its fields.
// Prints BOARD_KERNEL_CMDLINE, BOARD_KERNEL_BASE (where the version has a
// base), BOARD_PAGE_SIZE and, from version 1, BOARD_HEADER_VERSION on
// standard output. A damaged image is refused before anything is written;
// every file is written beside its name and put in place only when all of
// them are complete, so a failure leaves the folder as it was.
//
// Result codes of both functions' ImageResult: IMG_OK; IMG_E_READ (an input
// cannot be opened or read); IMG_E_FORMAT (no boot image magic, a bad page
// size, header or ramdisk table); IMG_E_TRUNCATED (a field points past the
// end of the file); IMG_E_WRITE (an output cannot be written); the message
// goes to standard error.
int unpackbootimg(const char *image_path, const char *output_dir);

// Builds a boot image from command-line style arguments (argv[0] is the
// program name): --output/-o, --kernel, --ramdisk (or "NONE"), --second,
// --cmdline, --base, --kernel_offset, --ramdisk_offset, --second_offset,
// --tags_offset, --board, --pagesize (2048 or 4096; from version 1 and for
// vendor_boot also 8192 or 16384), --header_version (0 to 4), --os_version
// (A.B.C), --os_patch_level (YYYY-MM), --dtb, --dtb_offset, --recovery_dtbo,
// --boot_signature (version 4), --header_size (a header size to record
// instead of the usual one), and for a vendor_boot image
// (versions 3 and 4): --vendor_boot (its output), --vendor_ramdisk,
// --vendor_cmdline, --vendor_ramdisk_table (raw 108-byte entries; version 4
// makes one entry for the whole ramdisk without it), --vendor_bootconfig.
// Addresses and offsets are hexadecimal with or without "0x". Unknown
// options are skipped with their value. Returns 0 on success, 1 on an error,
// -1 on an unsupported page size; messages go to standard error. Each image
// is written beside its output and put in place only when complete: a
// failure leaves an older file of that name as it was.
int mkbootimg(int argc, const char *const *argv);
