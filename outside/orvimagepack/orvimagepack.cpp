/*
 * Wraps the orvpkg reader, writer and checker behind COrvImagePack's C-style calls. Each open
 * package is an OpenPackage owned by Impl, and the handle given out is its raw address.
 * OrvImg_close looks that address up and erases the entry. Every call first clears the kept error
 * message.
 */
#include "orvimagepack.h"

#include "package.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace orvpkg;

namespace {
// The reader keeps a pointer to the source, so both live together. Members are destroyed in
// reverse order, so the reader goes before its source.
struct OpenPackage
{
    FileSource source;
    PackageReader reader;
};
} // namespace

struct COrvImagePack::Impl
{
    // Held through unique_ptr so each package's address, the handle, stays fixed as the vector
    // grows.
    std::vector<std::unique_ptr<OpenPackage>> open;
};

COrvImagePack::COrvImagePack() : d(new Impl) {}

COrvImagePack::~COrvImagePack()
{
    // Deleting Impl also releases any handles not closed.
    delete d;
}

void *COrvImagePack::OrvImg_open(const char *packagePath)
{
    error.clear();
    if (!packagePath || !*packagePath) {
        error = "no package path given";
        return nullptr;
    }
    auto pkg = std::make_unique<OpenPackage>();
    // FileSource::open writes its own message into error.
    if (!pkg->source.open(packagePath, error))
        return nullptr;
    if (pkg->reader.open(pkg->source) != PKG_OK) {
        error = std::string(packagePath) + ": " + pkg->reader.error();
        return nullptr;
    }
    d->open.push_back(std::move(pkg));
    return d->open.back().get();
}

int COrvImagePack::OrvImg_close(void *handle)
{
    // The handle is only compared by address, never dereferenced, so a foreign pointer is safely
    // reported.
    const auto it = std::find_if(d->open.begin(), d->open.end(),
                                 [handle](const std::unique_ptr<OpenPackage> &p) { return p.get() == handle; });
    if (it == d->open.end()) {
        error = "not a handle of this package object";
        return PKG_E_ARGUMENT;
    }
    d->open.erase(it);
    error.clear();
    return PKG_OK;
}

int COrvImagePack::OrvImg_unpack(const char *packagePath, const char *outputFolder)
{
    error.clear();
    if (!packagePath || !*packagePath || !outputFolder || !*outputFolder) {
        error = "the package and the output folder must both be given";
        return PKG_E_ARGUMENT;
    }
    FileSource source;
    if (!source.open(packagePath, error))
        return PKG_E_IO;
    PackageReader reader;
    reader.setProgress(progress);
    int rc = reader.open(source);
    // Extraction runs only on an opened package, and either failure takes its message from the
    // reader.
    if (rc == PKG_OK)
        rc = reader.extractAll(outputFolder);
    if (rc != PKG_OK)
        error = std::string(packagePath) + ": " + reader.error();
    return rc;
}

int COrvImagePack::OrvImg_pack(const char *imageListPath, const char *folder, const char *outputPath, int mode)
{
    error.clear();
    if (!imageListPath || !folder || !outputPath) {
        error = "the image list, the folder and the output must all be given";
        return PKG_E_ARGUMENT;
    }
    // Any bit other than the value 2 is refused: 0 and 2 pass, 3 fails.
    if (mode & ~2) {
        error = "unknown pack mode " + std::to_string(mode);
        return PKG_E_ARGUMENT;
    }
    PackOptions options;
    // Mode 0 turns case matching off, although PackOptions defaults to on.
    options.matchNameCase = (mode & 2) != 0;
    options.progress = progress;
    return writePackage(imageListPath, folder, outputPath, options, error);
}

int COrvImagePack::OrvImg_check(const char *packagePath)
{
    error.clear();
    if (!packagePath || !*packagePath) {
        error = "no package path given";
        return PKG_E_ARGUMENT;
    }
    return checkPackageFile(packagePath, error, progress);
}
