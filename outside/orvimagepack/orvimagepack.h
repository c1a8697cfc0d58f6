#pragma once
// COrvImagePack: the upgrade package library as the program calls it. Paths
// are narrow strings in the local 8-bit encoding; results are int status
// values, zero or positive for success and the negative orvpkg::PackageResult
// codes (package.h) for failures. The message of the last failure is kept on
// the object (lastError()).
//
// One object per operation; it is not meant to be shared between threads.

#include <cstdint>
#include <functional>
#include <string>

class COrvImagePack
{
public:
    COrvImagePack();
    ~COrvImagePack();
    COrvImagePack(const COrvImagePack &) = delete;
    COrvImagePack &operator=(const COrvImagePack &) = delete;

    // Opens a package and checks its header, entry table and image list (not
    // the entry data). Returns an opaque handle, null when the file is not a
    // readable package. Handles not closed are released with the object.
    void *OrvImg_open(const char *packagePath);

    // Writes every file of the package, then its image list as image.cfg,
    // into outputFolder (created when missing; files of the same names are
    // replaced). Every entry's checksum is verified on the way.
    int OrvImg_unpack(const char *packagePath, const char *outputFolder);

    // Releases a handle of OrvImg_open. Returns 0, or PKG_E_ARGUMENT for a
    // handle this object did not give out.
    int OrvImg_close(void *handle);

    // Packs every file that the image list names, read from folder, into
    // outputPath. The list itself is stored byte for byte. The output is
    // written beside its final name and renamed into place on success, so a
    // failure never leaves a partial package nor destroys an older one.
    // mode: bit 1 (the value 2) lets a listed name that is not in the folder
    // match the one file whose name differs only in ASCII case (the work tree
    // spells some names in two cases); other bits must be zero.
    int OrvImg_pack(const char *imageListPath, const char *folder, const char *outputPath, int mode);

    // Verifies a whole package: layout, header, table and list checksums,
    // every entry's checksum and zero padding. Negative when anything is wrong.
    int OrvImg_check(const char *packagePath);

    // Observes the entry data of the next unpacks, packs and checks: bytes
    // done out of the total; answering false stops the operation with
    // PKG_E_CANCELLED. An empty function observes nothing.
    void setProgress(std::function<bool(uint64_t done, uint64_t total)> observer) { progress = std::move(observer); }

    // Why the last operation failed (empty after a success).
    const std::string &lastError() const { return error; }

private:
    struct Impl;
    Impl *d;
    std::string error;
    std::function<bool(uint64_t, uint64_t)> progress;
};
