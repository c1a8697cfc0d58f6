#pragma once
// libmkfatimg.so: FAT images of a folder and folders of a FAT image, loaded at
// run time (QLibrary "mkfatimg") and called through these C entry points. The
// work is done by dosfstools (mkfs.fat) and mtools (mcopy, mdir, mattrib),
// started with argument lists in a UTF-8 locale, so long, non-ASCII names and
// sub-folders come through intact. Paths are narrow strings in the local
// 8-bit encoding, relative to the current directory.
//
// Results: 0 success; MKFAT_E_* below on failure, with fat_last_error()
// saying why (the message of the failing tool included). The library logs
// and prints nothing of its own; the process helper still logs the tools it
// runs.

#ifdef __cplusplus
extern "C" {
#endif

#define MKFAT_EXPORT __attribute__((visibility("default")))

enum {
    MKFAT_E_ARGUMENT = -1, /* a missing argument, a bad size text, unknown flags */
    MKFAT_E_TOOL = -2,     /* mkfs.fat or an mtools program is not installed */
    MKFAT_E_FAILED = -3,   /* a tool failed: not a FAT image, no room, ... */
    MKFAT_E_IO = -4,       /* a file or folder could not be created, moved or read */
    MKFAT_E_UNSAFE = -5    /* the image names an entry that cannot be extracted safely */
};

/* Extracts every file and folder of the image (hidden and system files too)
 * into outputFolder, created when missing. Files of the same names there are
 * replaced; links there are replaced, never followed. The image is extracted
 * into a fresh folder first, so a failure leaves outputFolder as it was. */
MKFAT_EXPORT int fat_extract_image(const char *imagePath, const char *outputFolder);

/* Makes a FAT image of sizeText ("1024m": decimal mebibytes, the letter m
 * optional) holding the contents of inputFolder (a missing folder gives an
 * empty file system), with the volume label (at most 11 characters are kept;
 * empty gives none). FAT32 from 33 MiB up, below that the FAT size that fits.
 * Files whose names start with "." get the hidden attribute. Where names
 * clash on the case-insensitive file system, the later file overwrites the
 * earlier. The image is written beside imagePath and put in place only when
 * complete: a failure leaves an older image of that name as it was.
 * flags must be 0. */
MKFAT_EXPORT int fat_make_image(const char *inputFolder, const char *sizeText, const char *imagePath,
                                const char *label, int flags);

/* The size of the image file in bytes; -1 when it cannot be read. */
MKFAT_EXPORT long long fat_get_partition_size(const char *imagePath);

/* Why the last failing call of this thread failed; empty after a success. */
MKFAT_EXPORT const char *fat_last_error(void);

typedef int (*fat_extract_image_fn)(const char *, const char *);
typedef int (*fat_make_image_fn)(const char *, const char *, const char *, const char *, int);
typedef long long (*fat_get_partition_size_fn)(const char *);
typedef const char *(*fat_last_error_fn)(void);

#ifdef __cplusplus
}
#endif
