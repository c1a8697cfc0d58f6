#pragma once
// Android boot images, header version 0.
//
//   offset 0         header (608 bytes, below), zero padding to a page
//   pages(608)       kernel, zero padding to a page
//   ...              ramdisk, zero padding to a page
//   ...              second stage (device tree or multi-DTB image), padding
//
// Header, all integers unsigned 32-bit little-endian:
//     0  magic "ANDROID!"          36  page size
//     8  kernel size, address      40  two unused words (0)
//    16  ramdisk size, address     48  board name (16 bytes, NUL-terminated)
//    24  second size, address      64  command line (512 bytes, NUL-terminated)
//    32  tags address             576  id: SHA-1 (20 bytes) + 12 zero bytes
//
// Padding after an item of n bytes is P - (n mod P) zero bytes, none when n
// is a multiple of the page size P.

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

// Splits the boot image at image_path into output_dir (an existing folder):
// "<base>-cmdline", "<base>-base", "<base>-pagesize" (base: the image's file
// name), "uImage", "ramdisk.img" and, when the image has a second stage,
// "kernel.dtb". Prints BOARD_KERNEL_CMDLINE, BOARD_KERNEL_BASE and
// BOARD_PAGE_SIZE on standard output. A damaged image is refused before
// anything is written; every file is written beside its name and put in
// place only when all of them are complete, so a failure leaves the folder
// as it was. Returns IMG_OK or a negative ImageResult (IMG_E_READ,
// IMG_E_FORMAT for a bad magic or page size, IMG_E_TRUNCATED, IMG_E_WRITE),
// with its message on standard error.
int unpackbootimg(const char *image_path, const char *output_dir);

// Builds a boot image from command-line style arguments (argv[0] is the
// program name): --output/-o, --kernel, --ramdisk (or "NONE"), --second,
// --cmdline, --base, --kernel_offset, --ramdisk_offset, --second_offset,
// --tags_offset, --board, --pagesize (2048 or 4096). Unknown options are
// skipped with their value. Returns 0 on success, 1 on an error, -1 on an
// unsupported page size; messages go to standard error. The image is written
// beside the output and put in place only when complete: a failure leaves an
// older file of that name as it was.
int mkbootimg(int argc, const char *const *argv);
