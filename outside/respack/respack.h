#pragma once
// The logo resource image (logo.PARTITION): a flat set of named files
// (poweron, bootup, bootup_720, bootup_1080, and whatever else the logo
// folder holds), each with its size and CRC-32C. docs/formats/logo.md
// describes the bytes.
//
// Paths are narrow strings in the local 8-bit encoding. Both functions return
// RES_OK (0) on success and one of the negative LogoResult codes below on
// failure; res_img_last_error() then says why, naming the file or entry. The
// library prints nothing.

enum LogoResult {
    RES_OK = 0,
    RES_E_ARGUMENT = -1,  // a null or empty argument, an unknown mode, or (mode 0) an output file exists
    RES_E_IO = -2,        // a file could not be opened, read, written or put in place
    RES_E_NOT_LOGO = -3,  // the file does not begin with the logo image magic
    RES_E_VERSION = -4,   // a format version this reader does not know
    RES_E_HEADER = -5,    // header checksum wrong, or its fields inconsistent
    RES_E_DIRECTORY = -6, // directory checksum wrong, or a record malformed, misnamed or out of place
    RES_E_DATA = -8,      // entry data checksum wrong, or padding not zero
    RES_E_SIZE = -9,      // the file is shorter or longer than its header says
    RES_E_NOT_FILE = -11, // (pack) an entry of the folder is not a regular file
    RES_E_LIMIT = -12,    // a name or the number of entries beyond the format's limits
    RES_E_CHANGED = -13,  // (pack) a file changed size while it was packed
};

// Writes every entry of the image into outputFolder (created when missing),
// each checked against its checksum and put in place once complete.
// mode 1 replaces files of the same names; mode 0 refuses to unpack (and
// writes nothing) when any of them exists already.
int res_img_unpack(const char *imagePath, const char *outputFolder, int mode);

// Packs every regular file directly inside inputFolder, in byte order of the
// names, into imagePath (written beside it and put in place when whole). A
// sub-folder or any other kind of entry makes the pack fail rather than be
// left out silently.
int res_img_pack(const char *inputFolder, const char *imagePath);

// Why the last call on this thread failed; empty after a success.
const char *res_img_last_error();
