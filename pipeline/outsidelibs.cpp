/*
 * Wraps the package, logo and FAT image library calls the pipelines make. Each package call builds
 * its own COrvImagePack, and the logo calls go straight to the res_img_ functions. The FAT calls
 * load libmkfatimg through a FatLibrary that lives only for that call. Every failure sends the
 * library's explanation through passDetail, which logs it and copies it out. The ./tmp paths are
 * relative, so they depend on the current directory that FatLibrary puts back after each use.
 */
#include "outsidelibs.h"

#include "outside/mkfatimg/mkfatimg.h"
#include "outside/orvimagepack/orvimagepack.h"
#include "outside/orvimagepack/package.h"
#include "outside/respack/respack.h"

#include "core/outsidelibrary.h"
#include "core/runlog.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Keeps a missing library or function apart from the library's own results, so extractMediaImage
// and makeMediaImage can skip their failure line once the load failure has been logged.
constexpr int kLibraryMissing = -100;

const QString kLevel1 = QStringLiteral("./tmp/level1/");
const QString kMediaFolder = QStringLiteral("./tmp/level2/media/");

// The first-level media and logo images under whatever case the package
// spelled them in, so an unpack reads the file the package carried and a pack
// replaces it instead of writing a second one beside it.
QString mediaImage() { return level1File(QStringLiteral("media.PARTITION")); }
QString logoImage() { return level1File(QStringLiteral("logo.PARTITION")); }

// Logs a library's explanation of a failure and hands it to the caller.
void passDetail(const QString &text, QString *detail)
{
    // With an empty explanation nothing is logged and detail keeps whatever the caller put there.
    if (text.isEmpty())
        return;
    logInfo(text);
    if (detail)
        *detail = text;
}

// libmkfatimg for one use: loaded on construction (beside the program first,
// then where an installation keeps it, then the system's library path),
// unloaded on destruction, and the current directory put back as it was.
class FatLibrary
{
public:
    // The directory is saved before the load so the destructor can restore it, whatever the load
    // or the library calls did to it.
    FatLibrary() : savedDirectory(QDir::currentPath())
    {
        // A failed load is only logged here; every user checks loaded() before resolving anything.
        if (!loadOutsideLibrary(library, QStringLiteral("mkfatimg"))) {
            logInfo(QStringLiteral("Load mkfatimg.dll failed!"));
            logInfo(library.errorString());
        }
    }
    ~FatLibrary()
    {
        if (library.isLoaded())
            library.unload();
        // This runs after the unload, so the directory is restored even when the load failed.
        QDir::setCurrent(savedDirectory);
    }
    bool loaded() const { return library.isLoaded(); }
    // Gives null when the symbol is absent, and each caller tests for that before calling.
    template <typename Fn> Fn resolve(const char *name) { return reinterpret_cast<Fn>(library.resolve(name)); }
    // The library's own explanation of its last failure, when it offers one.
    QString lastError()
    {
        const auto why = resolve<fat_last_error_fn>("fat_last_error");
        // The explanation function is optional: when it is absent the result is an empty string,
        // which passDetail ignores.
        return why ? QString::fromLocal8Bit(why()) : QString();
    }

private:
    // Declared before library, so the directory is captured before the constructor body loads
    // anything.
    QString savedDirectory;
    QLibrary library;
};

} // namespace

bool unpackFirstLevel(const QString &packagePath, QString *detail, const PackageObserver &progress)
{
    // Each call gets a fresh package object, so no error text or progress callback is left over
    // from an earlier call.
    const auto pack = std::make_unique<COrvImagePack>();
    pack->setProgress(progress);
    // Kept in a variable so the same encoded bytes stay valid for both the open call and the
    // unpack call.
    const QByteArray path = packagePath.toLocal8Bit();
    void *handle = pack->OrvImg_open(path.constData());
    // Without a handle there is nothing to close, unlike the failure paths below.
    if (!handle) {
        logInfo(QStringLiteral("Open %1 failed!").arg(packagePath));
        passDetail(QString::fromLocal8Bit(pack->lastError().c_str()), detail);
        return false;
    }
    // Only negative results count as failures; zero or positive means success.
    if (const int rc = pack->OrvImg_unpack(path.constData(), kLevel1.toLocal8Bit().constData()); rc < 0) {
        // A cancel is not a failure of the library: the caller logs it.
        if (rc == orvpkg::PKG_E_CANCELLED) {
            // A cancel writes only "cancelled" to detail and logs nothing, leaving the cancel
            // message to the caller.
            if (detail)
                *detail = QStringLiteral("cancelled");
            pack->OrvImg_close(handle);
            return false;
        }
        logInfo(QStringLiteral("Fail to image_unpack"));
        passDetail(QString::fromLocal8Bit(pack->lastError().c_str()), detail);
        pack->OrvImg_close(handle);
        return false;
    }
    pack->OrvImg_close(handle);
    logInfo(QStringLiteral("Unpack first level of %1 success").arg(packagePath));
    return true;
}

int checkPackageFile(const QString &packagePath, QString *detail)
{
    const auto pack = std::make_unique<COrvImagePack>();
    // The check runs without an observer, so it cannot be cancelled.
    const int rc = pack->OrvImg_check(packagePath.toLocal8Bit().constData());
    if (rc < 0) {
        logInfo(QStringLiteral("Fail to check %1").arg(packagePath));
        passDetail(QString::fromLocal8Bit(pack->lastError().c_str()), detail);
        return rc;
    }
    // A non-negative check result is reduced to 0.
    return 0;
}

bool packFirstLevel(const QString &imageListPath, const QString &outputPath, QString *detail,
                    const PackageObserver &progress)
{
    // A name beside the output, reserved until the checked package is
    // renamed over the output (the temporary file removes itself otherwise).
    const QFileInfo target(outputPath);
    // For "/out/img.pkg" the name is "/out/.img.pkg.packing-" plus six characters chosen by
    // open(). Staying in the same directory keeps the later rename inside one file system.
    QTemporaryFile staging(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                           + QStringLiteral(".packing-XXXXXX"));
    if (!staging.open()) {
        // The -2 here and after a failed rename only makes the log line match the pack failure
        // format; it is not a library result.
        logInfo(QStringLiteral("Fail to image_pack,return: %1").arg(-2));
        passDetail(QStringLiteral("cannot create a file beside %1: %2").arg(outputPath, staging.errorString()), detail);
        return false;
    }
    // Closed so the library can write the file by name, while the QTemporaryFile object still
    // reserves that name.
    staging.close();
    const QByteArray output = QFile::encodeName(staging.fileName());

    const auto pack = std::make_unique<COrvImagePack>();
    bool secondHalf = false;
    if (progress)
        pack->setProgress([&](uint64_t done, uint64_t total) {
            // The pack and the check are reported as one span. With total 100, a pack at 40
            // reports 40 of 200, and a check at 40 reports 140 of 200.
            return progress(secondHalf ? total + done : done, 2 * total);
        });
    // The library's messages name the file it wrote; the user knows the output.
    const auto why = [&] {
        // The staging name is replaced with outputPath, so the user sees the name they asked for.
        return QString::fromLocal8Bit(pack->lastError().c_str()).replace(staging.fileName(), outputPath);
    };
    // A cancel is not a failure of the library: the caller logs it.
    const auto stopped = [&](int rc) {
        if (rc != orvpkg::PKG_E_CANCELLED)
            return false;
        if (detail)
            *detail = QStringLiteral("cancelled");
        return true;
    };
    const int rc = pack->OrvImg_pack(imageListPath.toLocal8Bit().constData(), kLevel1.toLocal8Bit().constData(),
                                     output.constData(), 2);
    if (stopped(rc))
        return false;
    if (rc < 0) {
        logInfo(QStringLiteral("Fail to image_pack,return: %1").arg(rc));
        passDetail(why(), detail);
        return false;
    }
    logInfo(QStringLiteral("Check %1 image").arg(outputPath));
    // Set just before the check, so progress from the check lands in the second half.
    secondHalf = true;
    // The staged file is checked, so a package that fails the check never takes the output name.
    const int checked = pack->OrvImg_check(output.constData());
    if (stopped(checked))
        return false;
    if (checked < 0) {
        logInfo(QStringLiteral("Fail to check %1").arg(outputPath));
        passDetail(why(), detail);
        return false;
    }
    // On success the staging file is gone from its old name and replaces any older output in one
    // step.
    if (std::rename(output.constData(), QFile::encodeName(outputPath).constData()) != 0) {
        // errno is saved at once because the logging below could change it.
        const int err = errno;
        logInfo(QStringLiteral("Fail to image_pack,return: %1").arg(-2));
        passDetail(QStringLiteral("cannot rename the package to %1: %2")
                       .arg(outputPath, QString::fromLocal8Bit(std::strerror(err))),
                   detail);
        return false;
    }
    return true;
}

int unpackLogoImage(QString *detail)
{
    const int rc = res_img_unpack(QFile::encodeName(logoImage()).constData(), "./tmp/level2/logo_res", 1);
    // Any non-zero result counts as a failure here, not only negative ones.
    if (rc != 0) {
        logInfo(QStringLiteral("unpack logo.partition failed!"));
        passDetail(QString::fromLocal8Bit(res_img_last_error()), detail);
    }
    return rc;
}

int packLogoImage(QString *detail)
{
    const int rc = res_img_pack("./tmp/level2/logo_res", QFile::encodeName(logoImage()).constData());
    if (rc != 0) {
        logInfo(QStringLiteral("Failed to pack logo.partition!"));
        passDetail(QString::fromLocal8Bit(res_img_last_error()), detail);
    }
    return rc;
}

namespace {

// fat_extract_image with a log line announcing it once the library is ready.
int callFatExtract(const QString &image, const QString &folder, const QString &announce, QString *detail)
{
    // The library is unloaded and the directory restored when this call returns, after the extract
    // has finished.
    FatLibrary lib;
    if (!lib.loaded())
        return kLibraryMissing;
    const auto extract = lib.resolve<fat_extract_image_fn>("fat_extract_image");
    if (!extract) {
        logInfo(QStringLiteral("Cannot load fat_extract_image!"));
        return kLibraryMissing;
    }
    logInfo(announce);
    const int rc = extract(image.toLocal8Bit().constData(), folder.toLocal8Bit().constData());
    // The caller writes its own failure line; only the library's explanation is added here.
    if (rc != 0)
        passDetail(lib.lastError(), detail);
    return rc;
}

} // namespace

int extractFatImage(const QString &image, const QString &folder, QString *detail)
{
    return callFatExtract(image, folder,
                          QStringLiteral("Unpack %1 to directory %2").arg(image, QDir(folder).absolutePath()), detail);
}

bool extractMediaImage(QString *detail)
{
    const QString image = mediaImage();
    const int rc = callFatExtract(
        image, kMediaFolder,
        QStringLiteral("Unpack %1 to directory %2/tmp/level2/media").arg(image, QDir::currentPath()), detail);
    // The load failure has already been logged, so no second failure line is written.
    if (rc == kLibraryMissing)
        return false;
    if (rc != 0) {
        logInfo(QStringLiteral("Unpack media.img failed!"));
        return false;
    }
    return true;
}

int makeFatImage(const QString &folder, const QString &sizeText, const QString &image, const QString &label,
                 qint64 *partitionSize, QString *detail)
{
    FatLibrary lib;
    if (!lib.loaded())
        return kLibraryMissing;
    const auto make = lib.resolve<fat_make_image_fn>("fat_make_image");
    const auto size = lib.resolve<fat_get_partition_size_fn>("fat_get_partition_size");
    // Both functions must resolve before any image is made, so a half-usable library does nothing.
    if (!make || !size) {
        logInfo(QStringLiteral("Cannot load fat_make_image!"));
        return kLibraryMissing;
    }
    // Kept so the same bytes name the image for both the make and the size query.
    const QByteArray imagePath = image.toLocal8Bit();
    const int rc = make(folder.toLocal8Bit().constData(), sizeText.toLocal8Bit().constData(), imagePath.constData(),
                        label.toLocal8Bit().constData(), 0);
    if (rc != 0) {
        passDetail(lib.lastError(), detail);
        return rc;
    }
    // The size is asked for only after a successful make, so partitionSize stays unchanged on
    // failure.
    if (partitionSize)
        *partitionSize = size(imagePath.constData());
    return 0;
}

bool makeMediaImage(int megabytes, const QString &label, QString *detail)
{
    // For example, 1536 becomes "1536m", the size text fat_make_image receives.
    const QString sizeText = QString::number(megabytes) + QLatin1Char('m');
    logInfo(QStringLiteral("Pack media.img size: %1").arg(sizeText));
    logInfo(QStringLiteral("Pack Disk name %1").arg(label));
    // Overwritten by makeFatImage on success, and logged only then.
    qint64 partitionSize = -1;
    const int rc = makeFatImage(kMediaFolder, sizeText, mediaImage(), label, &partitionSize, detail);
    if (rc == kLibraryMissing)
        return false;
    if (rc != 0) {
        logInfo(QStringLiteral("Pack media.partition failed!"));
        return false;
    }
    logInfo(QStringLiteral("media.partition size, %1").arg(partitionSize));
    return true;
}
