#pragma once
// The logo resource image (logo.PARTITION): a flat set of named files
// (poweron, bootup, bootup_720, bootup_1080, and whatever else the logo
// folder holds), each with its size and CRC-32C. docs/formats/logo.md
// describes the bytes.
//
// Paths are narrow strings in the local 8-bit encoding. Both functions return
// 0 on success and a negative orvpkg::PackageResult code (package.h) on
// failure; res_img_last_error() then says why, naming the file or entry.

// Writes every entry of the image into outputFolder (created when missing),
// each checked against its checksum and renamed into place once complete.
// mode 1 replaces files of the same names; mode 0 refuses to unpack (and
// writes nothing) when any of them exists already.
int res_img_unpack(const char *imagePath, const char *outputFolder, int mode);

// Packs every regular file directly inside inputFolder, in byte order of the
// names, into imagePath (written beside it and renamed into place). A
// sub-folder or any other kind of entry makes the pack fail rather than be
// left out silently.
int res_img_pack(const char *inputFolder, const char *imagePath);

// Why the last call on this thread failed; empty after a success.
const char *res_img_last_error();
