#pragma once
// Where the pipelines call the outside image libraries: the package library
// (COrvImagePack), the logo image library (res_img_*) and libmkfatimg (loaded
// for each use). Each function writes the run-log lines of its call site,
// including the failure lines, so callers add only their own step messages.
// When a library explains a failure, that explanation follows as one more
// log line and, where a detail pointer is given, is handed back for the
// user's message. Paths go to the libraries in the local 8-bit encoding,
// whatever their length.

#include <QString>

#include <cstdint>
#include <functional>

// Told the bytes done out of the total while a package is read or written;
// answering false stops the work (the result is then false and the detail
// "cancelled").
using PackageObserver = std::function<bool(uint64_t done, uint64_t total)>;

// First-level unpack: opens the package ("Open %1 failed!"), unpacks it into
// ./tmp/level1/ ("Fail to image_unpack"), closes it and logs "Unpack first
// level of %1 success".
bool unpackFirstLevel(const QString &packagePath, QString *detail = nullptr, const PackageObserver &progress = {});

// The whole package checked before an unpack touches the work tree
// (OrvImg_check): 0, or the package library's negative PackageResult
// (outside/orvimagepack/package.h), with the library's explanation logged and
// handed back in detail.
int checkPackageFile(const QString &packagePath, QString *detail = nullptr);

// Final pack and key image: packs the files imageListPath names from
// ./tmp/level1/ into outputPath ("Fail to image_pack,return: %1"), then
// logs "Check %1 image" and checks the result ("Fail to check %1"). The
// package is written and checked under a temporary name beside outputPath
// and takes its place only once it passed the check: a failure or a cancel
// leaves no new file and an older package under the name as it was. The
// observer sees the writing and the check as one span (twice the bytes).
bool packFirstLevel(const QString &imageListPath, const QString &outputPath, QString *detail = nullptr,
                    const PackageObserver &progress = {});

// Logo step of the unpack: ./tmp/level1/logo.PARTITION into
// ./tmp/level2/logo_res (replacing files). Logs "unpack logo.partition
// failed!" on failure. Returns the library's result, 0 on success.
int unpackLogoImage(QString *detail = nullptr);

// Logo step of the pack: ./tmp/level2/logo_res into
// ./tmp/level1/logo.PARTITION. Logs "Failed to pack logo.partition!" on
// failure. Returns the library's result, 0 on success.
int packLogoImage(QString *detail = nullptr);

// Media step of the unpack: extracts ./tmp/level1/media.PARTITION into
// ./tmp/level2/media/ through libmkfatimg, logging "Unpack %1 to directory
// %2/tmp/level2/media" and, on failure, "Load mkfatimg.dll failed!", "Cannot
// load fat_extract_image!" or "Unpack media.img failed!". The current
// directory is the same afterwards.
bool extractMediaImage(QString *detail = nullptr);

// Media step of the pack: makes ./tmp/level1/media.PARTITION from
// ./tmp/level2/media/ with the size in MiB and the volume label. Logs "Pack
// media.img size: %1m", "Pack Disk name %1", and on success "media.partition
// size, %1"; on failure "Load mkfatimg.dll failed!", "Cannot load
// fat_make_image!" or "Pack media.partition failed!".
bool makeMediaImage(int megabytes, const QString &label, QString *detail = nullptr);

// The same library calls with any paths (the command-line companion uses
// them). The load and lookup failures are logged as above; the results are
// the library's (0 success), or -100 when the library or the function is not
// there. makeFatImage stores the made image's size in partitionSize.
int extractFatImage(const QString &image, const QString &folder, QString *detail = nullptr);
int makeFatImage(const QString &folder, const QString &sizeText, const QString &image, const QString &label,
                 qint64 *partitionSize = nullptr, QString *detail = nullptr);
