/*
 * Runs the unpack of an upgrade package on a worker thread. It checks the package, sets the
 * previous ./tmp work tree aside, writes the first level and then the second-level partition steps
 * that the depth flags ask for. It then either drops the previous tree or puts it back. Steps that
 * do not depend on each other run side by side through SideBySide, and each one polls the shared
 * progress object for a cancel. Page loads are only queued through later() while the steps run;
 * run() calls them in queue order once the new tree has replaced the old one. systemInPackage,
 * systemDone and systemSize carry the system image's state across the stages.
 */
#include "unpackthread.h"

#include "pipeline/opensslthread.h"

#include "core/archivehelper.h"
#include "core/dirhelpers.h"
#include "core/gziphelper.h"
#include "core/runlog.h"
#include "imageformats/bootimg.h"
#include "imageformats/extimage.h"
#include "outside/orvimagepack/binfile.h"
#include "outside/orvimagepack/package.h"
#include "android/apkpipeline.h"
#include "android/buildprop.h"
#include "pipeline/depth.h"
#include "pipeline/outsidelibs.h"
#include "pipeline/partitioninputs.h"
#include "pipeline/showlevel.h"
#include "pipeline/sidebyside.h"
#include "pipeline/superstage.h"
#include "pipeline/vendorbootstage.h"
#include "pipeline/worktree.h"
#include "outside/orvimagepack/package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Ends in a slash, so folder names are appended to it directly.
const QString kLevel2 = QStringLiteral("./tmp/level2/");

// Where the package (already checked whole) holds its one system image,
// when it has exactly one: offset and size of the entry.
bool findSystemEntry(const QByteArray &package, quint64 &offset, quint64 &size)
{
    // A package file that cannot be opened or read as a package gives false, and offset and size
    // are left as they were.
    orvpkg::FileSource source;
    std::string why;
    if (!source.open(package.toStdString(), why))
        return false;
    orvpkg::PackageReader reader;
    if (reader.open(source) != orvpkg::PKG_OK)
        return false;
    // The name match ignores case, so "system.partition" and "SYSTEM.PARTITION" are both counted;
    // two such entries give found == 2 and false, although offset and size then hold the last one.
    int found = 0;
    for (const orvpkg::PackageEntry &e : reader.entries()) {
        if (QString::fromStdString(e.name).compare(QLatin1String("system.partition"), Qt::CaseInsensitive) == 0) {
            offset = e.offset;
            size = e.size;
            ++found;
        }
    }
    return found == 1;
}

} // namespace

// The direct connection calls beginStage on the emitting thread at the moment of the emit, so the
// stage begins before the step that announced it does any work.
UnpackThread::UnpackThread(QObject *parent)
    : QThread(parent)
{
    // Every status text names a new stage; a step that can measure itself
    // sets the stage's total afterwards.
    connect(this, &UnpackThread::SendUnpackMessage, this,
            [this](const QString &text) { progress.beginStage(text); }, Qt::DirectConnection);
}

// Many steps check for a cancel, but RunCancelled is emitted only when stopHere sets first.
bool UnpackThread::cancelled()
{
    bool first = false;
    if (!progress.stopHere(&first))
        return false;
    if (first)
        emit RunCancelled();
    return true;
}

void UnpackThread::showWidgets(ShowLevel level, int tabInsideShow)
{
    emit ShowWidgets(int(level), tabInsideShow);
}

// Always returns false, so a caller can write "return fail(...)". After a cancel nothing is logged
// or shown.
bool UnpackThread::fail(const QString &text)
{
    // A step that stopped because of a cancel did not fail.
    if (cancelled())
        return false;
    logInfo(text);
    emit SendErrorMessage(text);
    return false;
}

// The OpenSSL scope is held for the whole run, across every step and the page loads.
void UnpackThread::run()
{
    const OpenSslThreadScope openssl;
    // Cleared at the start, so a second run reuses neither the previous system size nor loads
    // queued by a failed run.
    systemSize = 0;
    pageLoads.clear();
    const QString package = QString::fromLocal8Bit(packagePath);
    // Nothing of the current work is touched for a file that is no package.
    if (!checkPackage(package))
        return;
    // The cancel is checked before prepareWorkTree, so a cancel during the package check leaves
    // the tree untouched.
    if (cancelled() || !prepareWorkTree())
        return;
    // Any step failure, cancel included, puts the previous tree back.
    if (!unpackSteps(package)) {
        restorePreviousWorkTree();
        return;
    }
    // The new tree is complete: it takes the place of the previous one, and
    // only now are the pages loaded from it.
    dropPreviousWorkTree();
    // What each image was made from, for the pack to carry over the images
    // nobody changed.
    recordUnpackedInputs(systemSize);
    // Emitted before the loads, so receivers learn of the new tree before any page reads from it.
    emit WorkTreeReplaced();
    // The loads run in the order the steps queued them.
    for (const auto &load : pageLoads)
        load();
    pageLoads.clear();
    emit SendUnpackMessage(tr("Unpack success!"));
    emit UnpackSuccess();
}

// Only stores the function; it runs in run() after the whole unpack succeeded, and never if a step
// fails.
void UnpackThread::later(std::function<void()> pageLoad)
{
    pageLoads.push_back(std::move(pageLoad));
}

// checkPackageFile returns 0 for a good package. Any other code becomes one user text, and the
// detail, when there is one, goes to the run log.
bool UnpackThread::checkPackage(const QString &package)
{
    emit SendUnpackMessage(tr("Check %1 ...").arg(package));
    QString detail;
    const int rc = checkPackageFile(package, &detail);
    if (rc == 0)
        return true;
    if (!detail.isEmpty())
        progress.noteCause(detail);
    QString why;
    // Every code not named here (a damaged or incomplete package, for instance) takes the default
    // text.
    switch (rc) {
    case orvpkg::PKG_E_IO:
    case orvpkg::PKG_E_ARGUMENT:
        why = tr("%1 cannot be read.").arg(package);
        break;
    case orvpkg::PKG_E_NOT_PACKAGE:
        why = tr("%1 is not an upgrade package.").arg(package);
        break;
    case orvpkg::PKG_E_VERSION:
        why = tr("%1 is an upgrade package of a newer format that this program cannot read.").arg(package);
        break;
    default:
        why = tr("%1 is damaged: it is incomplete or its contents do not match their checksums.").arg(package);
        break;
    }
    return fail(why + QLatin1Char('\n') + tr("The current work tree was kept as it was; the run log has the details."));
}

// Writes the first level, queues the page loads of the first-level flags, then runs the
// second-level steps when the depth asks for them. Returns false on failure or cancel without
// restoring anything; run() does that.
bool UnpackThread::unpackSteps(const QString &package)
{
    logInfo(QStringLiteral("Unpack %1").arg(package));
    emit SendUnpackMessage(tr("Unpack images ..."));
    // The system image is extracted from the package where it is while the
    // first level is written: the two write about as many bytes, and side by
    // side they take both processors.
    systemInPackage.reset();
    systemDone = false;
    PackageEntryWindow system;
    // The system image is extracted from the package in place only when the depth reaches the
    // second level, includes product info, and the package has exactly one system entry.
    if (depth > 31 && (depth & DEPTH_PRODUCT_INFO) && findSystemEntry(packagePath, system.offset, system.size))
        systemInPackage = system;
    // The extraction log stays open from here to the end of the partition
    // steps: opened again after a close it would start empty.
    struct ExtractLogScope
    {
        // Records whether this scope opened the log, so the destructor closes only what it opened,
        // on every return path.
        const bool on;
        explicit ExtractLogScope(bool open) : on(open) { if (on) ExtractLog::open(); }
        ~ExtractLogScope() { if (on) ExtractLog::close(); }
    } extractLog(systemInPackage.has_value());
    // With the system image taken from the package, the first level and the system group run side
    // by side.
    if (systemInPackage) {
        SideBySide steps;
        steps.add([this] { return unpackFirstLevel(); });
        steps.add([this] { return systemGroupStep(); },
                  [this] { emit SendUnpackMessage(tr("Unpack system image ...")); });
        steps.setShouldStop([this] { return progress.isCancelled(); });
        // run() gives the index of the step that failed, in the order added, and a negative value
        // when none did: 0 is the first level and 1 the system group.
        const int failed = steps.run();
        if (failed == 0) {
            fail(tr("Unpack %1 failed").arg(package));
            return false;
        }
        if (failed == 1) {
            fail(tr("Unpack system.partition failed"));
            return false;
        }
        // Tells partitionSteps the system image is already extracted, so it does not add the
        // system group again.
        systemDone = true;
    } else if (!unpackFirstLevel()) {
        fail(tr("Unpack %1 failed").arg(package));
        return false;
    }
    if (cancelled())
        return false;

    // Each flag queues its page load and the widget to show; nothing is loaded until run() accepts
    // the new tree.
    if (depth & DEPTH_DTD) {
        later([this] {
            emit loadDtd();
            showWidgets(ShowLevel::DeviceTree, 0);
        });
    }
    if (depth & DEPTH_DDR) {
        later([this] {
            emit loadDDR();
            showWidgets(ShowLevel::Ddr, 0);
        });
    }
    if (depth & DEPTH_KEY) {
        later([this] {
            emit loadKeyUI();
            showWidgets(ShowLevel::Keys, 0);
        });
    }
    if (depth & DEPTH_PARTITION_TABLE) {
        later([this] {
            emit loadPartTable();
            showWidgets(ShowLevel::PartitionTable, 0);
        });
    }
    // Shows tab 1 of the image replacement page, with nothing to load.
    if (depth & DEPTH_REPLACE_UBOOT)
        later([this] { showWidgets(ShowLevel::ReplaceImages, 1); });
    if (cancelled())
        return false;

    // Only the flags from DEPTH_MEDIA up need the second level.
    if (depth > 31) {
        if (!partitionSteps())
            return false;
        if (cancelled())
            return false;
        if (depth & DEPTH_DEFAULT_SET) {
            emit SendUnpackMessage(tr("Delete old apk directory..."));
            // The old apk folder is removed first, so apkStep builds it anew.
            removeDirByShell(kLevel2 + QStringLiteral("apk/"));
            emit SendUnpackMessage(tr("Unpack system apk information ..."));
            if (!apkStep()) {
                fail(tr("Unpack system apk failed"));
                return false;
            }
            later([this] {
                emit SendUnpackMessage(tr("Load product infomation ..."));
                emit loadDefaultValue();
                emit LoadDefaultWallpaper();
                showWidgets(ShowLevel::DefaultSettings, 0);
            });
        }
        if (cancelled())
            return false;
        logInfo(QStringLiteral("Unpack success!"));
    }
    return true;
}

// Builds one SideBySide group from the depth flags, runs it, closes the shared extraction log, and
// then queues the page loads in a fixed order. vendor_boot is unpacked after the group, not inside
// it.
bool UnpackThread::partitionSteps()
{
    // The partitions of the depth do not depend on each other: they are
    // unpacked side by side, one per processor, the system image (the
    // largest) first. The pages are loaded later in the fixed order.
    SideBySide steps;
    // -1 stands for a step that was not run; media and data store 0, 1 or 2 from their steps.
    int mediaResult = -1;
    int dataResult = -1;
    // Holds one text per added step, in the same order, so the index from run() picks the failing
    // step's text. Media and data push empty texts only to keep the indices aligned, since their
    // lambdas always return true.
    std::vector<QString> failTexts;
    // The ext extractions log to one extraction log for the whole group.
    const bool extLog = depth & (DEPTH_DATA | DEPTH_PRODUCT_INFO);
    if (extLog)
        ExtractLog::open();
    // Skipped when unpackSteps already extracted system beside the first level.
    if ((depth & DEPTH_PRODUCT_INFO) && !systemDone) {
        failTexts.push_back(tr("Unpack system.partition failed"));
        steps.add([this] { return systemGroupStep(); },
                  [this] { emit SendUnpackMessage(tr("Unpack system image ...")); });
    }
    if (depth & DEPTH_MEDIA) {
        failTexts.push_back(QString());
        // mediaResult is captured by reference; steps.run() returns before it is read, and the
        // page load later takes its own copy.
        steps.add([this, &mediaResult] {
            mediaResult = mediaStep();
            if (mediaResult == 2) {
                // The run goes on: the other areas may still be usable.
                const QString text = tr("Unpack media.partition failed");
                emit SendErrorMessage(text);
                logInfo(text);
            }
            // A media failure is reported here and passed to the page, but never stops the group.
            return true;
        }, [this] { emit SendUnpackMessage(tr("Unpack Media image ...")); });
    }
    if (depth & DEPTH_DATA) {
        failTexts.push_back(QString());
        steps.add([this, &dataResult] {
            dataResult = dataStep();
            return true;
        }, [this] { emit SendUnpackMessage(tr("Unpack Data image ...")); });
    }
    if (depth & DEPTH_LOGO) {
        failTexts.push_back(tr("Unpack logo.partition failed"));
        steps.add([this] { return logoStep(); }, [this] { emit SendUnpackMessage(tr("Unpack logo image ...")); });
    }
    // The recovery and boot steps push their texts in the same order as their add calls, so the
    // indices line up.
    if (depth & DEPTH_KERNEL) {
        failTexts.push_back(tr("Unpack recovery.partition failed!"));
        steps.add([this] { return ramdiskStep(QStringLiteral("recovery"), QStringLiteral("recovery.partition")); },
                  [this] { emit SendUnpackMessage(tr("Unpack recovery image ...")); });
        failTexts.push_back(tr("Unpack boot.partition failed"));
        steps.add([this] { return ramdiskStep(QStringLiteral("kernel"), QStringLiteral("boot.partition")); },
                  [this] { emit SendUnpackMessage(tr("Unpack boot image ...")); });
    }
    steps.setShouldStop([this] { return progress.isCancelled(); });
    const int failed = steps.run();
    // Closed whatever the outcome, before any return.
    if (extLog)
        ExtractLog::close();
    // For example, with only LOGO and KERNEL set, failed == 2 selects the boot text.
    if (failed >= 0) {
        fail(failTexts[std::size_t(failed)]);
        return false;
    }
    if (cancelled())
        return false;
    if (depth & DEPTH_MEDIA) {
        logInfo(QStringLiteral("Current Path:") + QDir::currentPath());
        // The result is captured by value, because the load runs after this function has returned.
        later([this, mediaResult] {
            emit loadMedia(mediaResult);
            showWidgets(ShowLevel::DataMedia, 0);
        });
    }
    if (depth & DEPTH_DATA) {
        later([this, dataResult] {
            emit loadData(dataResult);
            showWidgets(ShowLevel::DataMedia, 1);
        });
    }
    if (depth & DEPTH_LOGO) {
        later([this] {
            emit loadLogo();
            showWidgets(ShowLevel::Logo, 1);
        });
    }
    if (depth & DEPTH_KERNEL) {
        // Runs after the group on this thread, only when the package has a vendor_boot image, and
        // its failure fails the unpack.
        if (packageHasVendorBoot()) {
            // Header versions 3 and 4: the board's ramdisks, device tree and command line.
            emit SendUnpackMessage(tr("Unpack vendor_boot image ..."));
            QString why;
            if (!unpackVendorBoot(&why)) {
                fail(tr("Unpack vendor_boot.partition failed: %1").arg(why));
                return false;
            }
        }
        later([this] { showWidgets(ShowLevel::Kernel, 0); });
    }
    if (depth & DEPTH_PRODUCT_INFO) {
        later([this] {
            emit loadSystemimgValue(systemSize);
            emit LoadAnimation();
            emit LoadApks();
            showWidgets(ShowLevel::System, 0);
        });
    }
    return true;
}

// A cancel after a successful system step returns true, so the group does not report a failure;
// the caller's cancelled() check ends the run instead. initApkInfo runs before the boot animation
// step.
bool UnpackThread::systemGroupStep()
{
    if (!systemStep())
        return false;
    if (progress.isCancelled())
        return true;
    initApkInfo();
    emit SendUnpackMessage(tr("Unpack bootanimation ..."));
    bootAnimationStep();
    return true;
}

// Sets the previous ./tmp aside and creates tmp/level1 and tmp/level2; a folder that already
// exists is accepted.
bool UnpackThread::prepareWorkTree()
{
    emit SendUnpackMessage(tr("Delete former image file"));
    // The previous tree waits beside the new one until the unpack is over:
    // a failed unpack puts it back as it was.
    QString why;
    // If setting the tree aside fails, there is nothing to restore.
    if (!setAsideWorkTree(&why)) {
        logInfo(why);
        return fail(tr("The work tree ./tmp cannot be replaced: %1").arg(why));
    }

    emit SendUnpackMessage(tr("Creat new directory "));
    QDir dir(QStringLiteral("."));
    QString failure;
    // Each check runs only when the one before it succeeded, so failure holds the first error.
    if (!dir.cd(QStringLiteral("tmp")))
        failure = tr("cd ./tmp failed!");
    else if (!dir.exists(QStringLiteral("level1")) && !dir.mkdir(QStringLiteral("level1")))
        failure = tr("create tmp/level1 failed!");
    else if (!dir.exists(QStringLiteral("level2")) && !dir.mkdir(QStringLiteral("level2")))
        failure = tr("create ./tmp/level2 failed!");
    if (!failure.isEmpty()) {
        // Puts the previous tree back before reporting, because run() does not restore after
        // prepareWorkTree fails.
        restorePreviousWorkTree();
        return fail(failure);
    }
    logInfo(QStringLiteral("Create tmp/level1/"));
    logInfo(QStringLiteral("Create tmp/level2"));
    return true;
}

// Wraps the free unpackFirstLevel. The observer sets the stage total in bytes on each call along
// with the bytes done, and its false return after a cancel asks the extraction to stop.
bool UnpackThread::unpackFirstLevel()
{
    QString detail;
    const auto observer = [this](uint64_t done, uint64_t total) {
        progress.setMeasure(qint64(total), RunProgress::Unit::Bytes);
        progress.setDone(qint64(done));
        return !progress.isCancelled();
    };
    if (::unpackFirstLevel(QString::fromLocal8Bit(packagePath), &detail, observer))
        return true;
    // The cause is logged only when the failure was not a cancel.
    if (!detail.isEmpty() && !progress.isCancelled())
        progress.logCause(detail);
    return false;
}

// Returns 0 when extracted, 1 when the package has no media image, and 2 on failure.
int UnpackThread::mediaStep()
{
    // This spelling is used only in the log text; the existence test uses the path from
    // level1File.
    const QString image = QStringLiteral("./tmp/level1/media.PARTITION");
    const QString existing = level1File(QStringLiteral("media.PARTITION"));
    if (!QFileInfo::exists(existing)) {
        logInfo(QStringLiteral("%1 is not exists, not unpack").arg(image));
        return 1;
    }
    QDir level2(kLevel2);
    if (!level2.exists(QStringLiteral("media"))) {
        const bool made = level2.mkdir(QStringLiteral("media"));
        logInfo(QStringLiteral("Create %1media").arg(kLevel2));
        if (!made) {
            logInfo(QStringLiteral("Create %1 failed!").arg(kLevel2 + QStringLiteral("media/")));
            return 2;
        }
    }
    QString detail;
    if (extractMediaImage(&detail))
        return 0;
    progress.noteCause(detail.isEmpty() ? QStringLiteral("Unpack media.img failed!") : detail);
    return 2;
}

// Same codes as mediaStep: 0 extracted, 1 no data image, 2 failure.
int UnpackThread::dataStep()
{
    const QString image = level1File(QStringLiteral("data.PARTITION"));
    if (!QFileInfo::exists(image))
        return 1;
    logInfo(QStringLiteral("Unpack data image"));
    const QString folder = kLevel2 + QStringLiteral("data/");
    if (QFileInfo::exists(folder)) {
        emit SendUnpackMessage(tr("Delete former data file ..."));
        // The page is told, with the same 1 as a missing image, that no data is there before its
        // folder is deleted.
        emit loadData(1);
        removeDirByShell(folder);
        logInfo(QStringLiteral("Delete ./tmp/level2/data/"));
    }
    QDir level2(kLevel2);
    if (!level2.exists(QStringLiteral("data"))) {
        const bool made = level2.mkdir(QStringLiteral("data"));
        logInfo(QStringLiteral("Create %1data").arg(kLevel2));
        if (!made) {
            logInfo(QStringLiteral("Create %1 failed!").arg(kLevel2 + QStringLiteral("data")));
            return 2;
        }
    }
    emit SendUnpackMessage(tr("Unpack data image to DataExt4 ..."));
    // No log line before the extraction, and no raw size is wanted.
    const ExtResult result = extractExtImage(image, kLevel2 + QStringLiteral("data"),
                                             QString(), tr("Unpack DataExt4 to directory ..."), nullptr);
    if (result == ExtResult::ConversionFailed) {
        // The run goes on after this one: the other areas may still be usable.
        const QString text = tr("image Convert to ext4 form failed!");
        emit SendErrorMessage(text);
        logInfo(text);
        return 2;
    }
    // A cancel gives 2 without a message, since the run is stopping anyway.
    if (result == ExtResult::Cancelled)
        return 2;
    if (result != ExtResult::Ok) {
        // Said, not only left out of the page: the data partition the user
        // would pack is not the one the package holds.
        const QString text = tr("Unpack data.partition failed");
        emit SendErrorMessage(text);
        logInfo(text);
        return 2;
    }
    return 0;
}

// base and length select the window of the file that holds the image, which is how system is read
// straight out of the package. The result classes ConversionFailed, WriteFailed, NoFilesystem and
// Ok let callers choose what to tell the user.
UnpackThread::ExtResult UnpackThread::extractExtImage(const QString &sparsePath, const QString &folder,
                                                     const QString &extractingLog, const QString &extractingText,
                                                     qint64 *rawSize, quint64 base, quint64 length)
{
    // The image is read in place through its chunk map: no raw copy is
    // written (and deleted again).
    if (progress.isCancelled())
        return ExtResult::Cancelled;
    if (!extractingLog.isEmpty())
        logInfo(extractingLog);
    emit SendUnpackMessage(extractingText);
    // The extraction log is open for the whole group of partition steps
    // (partitionSteps): extractions side by side write to the same one.
    ExtImageReader reader;
    const int status =
        reader.extractSparse(QFile::encodeName(sparsePath).toStdString(), QFile::encodeName(folder).toStdString(),
                             nullptr, base, length);
    // Flushed after each extraction, because side-by-side extractions share one log.
    ExtractLog::flush();
    // A sparse error is checked before the status and takes precedence over it.
    if (!reader.sparseError().empty()) {
        progress.logCause(QStringLiteral("%1: %2").arg(sparsePath, QString::fromStdString(reader.sparseError())));
        return ExtResult::ConversionFailed;
    }
    // Set for every status once the sparse layer succeeded, failures included.
    if (rawSize)
        *rawSize = qint64(reader.imageLength());
    // A partial tree still counts as Ok; only a warning is logged.
    if (status == IMG_PARTIAL)
        logWarning(QStringLiteral("Some entries of %1 were skipped, see ext2explorelog.log").arg(sparsePath));
    // Tested before the general negative check, so a write failure gets its own result whatever
    // its value.
    if (status == IMG_E_WRITE) {
        // The disk took only part of the tree: a pack from it would lose
        // the rest.
        progress.logCause(QStringLiteral("The files of %1 could not all be written (is the disk full?), see ext2explorelog.log")
                    .arg(sparsePath));
        return ExtResult::WriteFailed;
    }
    if (status < 0) {
        // An image without a readable filesystem would otherwise pass as an
        // empty partition, and the next pack would write it back empty.
        progress.logCause(QStringLiteral("No ext4 filesystem could be read from %1 (%2), see ext2explorelog.log")
                    .arg(sparsePath)
                    .arg(status));
        return ExtResult::NoFilesystem;
    }
    return ExtResult::Ok;
}

// A missing logo image is no failure: the step logs it and succeeds.
bool UnpackThread::logoStep()
{
    logInfo(QStringLiteral("Unpack Logo image"));
    const QString image = level1File(QStringLiteral("logo.PARTITION"));
    if (!QFileInfo::exists(image)) {
        const QString spelled = QStringLiteral("./tmp/level1/logo.PARTITION");
        logInfo(QStringLiteral("%1 is not exists, not unpack %2").arg(spelled, spelled));
        return true;
    }
    const QString folder = kLevel2 + QStringLiteral("logo_res");
    if (!QFileInfo::exists(folder)) {
        QDir().mkdir(folder);
        logInfo(QStringLiteral("Create %1logo_res").arg(kLevel2));
        // The folder's existence is tested rather than mkdir's result.
        if (!QDir(folder).exists()) {
            progress.logCause(QStringLiteral("cd  %1 failed!").arg(folder));
            return false;
        }
    }
    QString detail;
    const int result = unpackLogoImage(&detail);
    if (result != 0)
        progress.noteCause(detail.isEmpty() ? QStringLiteral("unpack logo.partition failed!") : detail);
    return result == 0;
}

// Splits the boot image into folder with unpackbootimg, then turns ramdisk.img into folder/initrd:
// copy to ramdisk.gz, gunzip to ramdisk, extract as an archive. folderName is "recovery" or
// "kernel", and any other name takes the boot log texts.
bool UnpackThread::ramdiskStep(const QString &folderName, const QString &imageName)
{
    const bool recovery = folderName == QLatin1String("recovery");
    logInfo(recovery ? QStringLiteral("Unpack recovery image") : QStringLiteral("Unpack boot image"));
    const QString folder = kLevel2 + folderName;
    // mkdir's result is not checked here; the folder's existence is tested after unpackbootimg.
    QDir().mkdir(folder);
    logInfo(QStringLiteral("Create ./tmp/level2/") + folderName);

    const QString image = level1File(imageName);
    if (!QFileInfo::exists(image)) {
        progress.logCause(QStringLiteral("./tmp/level1/%1 is not exist!").arg(imageName));
        return false;
    }
    logInfo(QStringLiteral("unpack ") + imageName);
    const int split = unpackbootimg(QFile::encodeName(image).constData(), QFile::encodeName(folder).constData());
    if (split != IMG_OK) {
        // Going on would build the ramdisk from nothing.
        progress.logCause(QStringLiteral("unpackbootimg %1 failed: %2").arg(image).arg(split));
        return false;
    }

    QDir dir(folder);
    if (!dir.exists()) {
        logInfo(recovery ? QStringLiteral("Can not cd recovery!") : QStringLiteral("Can not cd kernel!"));
        return false;
    }
    const QString ramdiskImg = dir.filePath(QStringLiteral("ramdisk.img"));
    const QString ramdiskGz = dir.filePath(QStringLiteral("ramdisk.gz"));
    const QString ramdisk = dir.filePath(QStringLiteral("ramdisk"));
    // QFile::copy does not overwrite an existing file, so a leftover ramdisk.gz from an earlier
    // run would make the copy fail.
    QFile::remove(ramdiskGz);
    if (!QFile::copy(ramdiskImg, ramdiskGz)) {
        progress.logCause(QStringLiteral("Can not copy ramdisk.img!"));
        return false;
    }
    logInfo(QStringLiteral("gzip ramdisk.gz"));
    const GzipResult gz = gunzipFile(ramdiskGz, ramdisk);
    if (!gz.ok || !QFileInfo::exists(ramdisk)) {
        progress.logCause(QStringLiteral("gzip -d %1 failed: %2").arg(ramdiskGz, gz.error));
        return false;
    }
    // Decompressing replaces the compressed copy, as the command-line tool does.
    QFile::remove(ramdiskGz);

    const QString initrd = dir.filePath(QStringLiteral("initrd"));
    if (!QFileInfo::exists(initrd)) {
        if (!dir.mkdir(QStringLiteral("initrd"))) {
            progress.logCause(QStringLiteral("Can not create ./tmp/level2/%1/initrd").arg(folderName));
            return false;
        }
        logInfo(QStringLiteral("Create ./tmp/level2/%1/initrd").arg(folderName));
    }
    logInfo(QStringLiteral("cpio ramdisk"));
    ExtractOptions options;
    options.keepOutsideLinks = true; // a ramdisk's links point at absolute paths of the device
    const ArchiveResult cpio = extractArchive(ramdisk, initrd, options);
    // Refused entries are logged but do not fail the step; only cpio.ok decides.
    for (const QString &refused : cpio.refused)
        logWarning(QStringLiteral("ramdisk entry left out: ") + refused);
    if (!cpio.ok) {
        progress.logCause(QStringLiteral("cpio -i -F ../ramdisk failed: %1").arg(cpio.error));
        return false;
    }
    return true;
}

// Takes system from one source, checked in this order: the window in the package, the super image,
// or tmp/level1/system.partition. Each source sets systemSize in MiB.
bool UnpackThread::systemStep()
{
    QDir level2(kLevel2);
    if (!level2.exists(QStringLiteral("system"))) {
        if (!level2.mkdir(QStringLiteral("system"))) {
            const QString text = tr("create ./tmp failed!");
            logInfo(text);
            emit SendErrorMessage(text);
            return false;
        }
        logInfo(QStringLiteral("Create ./tmp/level2/system/"));
    }
    logInfo(QStringLiteral("Unpack system image"));
    const QString folder = kLevel2 + QStringLiteral("system/");
    if (QFileInfo::exists(folder)) {
        emit SendUnpackMessage(tr("Delete former system file ..."));
        removeDirByShell(folder);
        logInfo(QStringLiteral("Delete ./tmp/level2/system/"));
    }
    // This branch is taken only when unpackSteps found exactly one system entry in the package.
    if (systemInPackage) {
        // In the package, beside the first level being written.
        const QString package = QString::fromLocal8Bit(packagePath);
        emit SendUnpackMessage(tr("Unpack system image to ext4 ..."));
        logInfo(QStringLiteral("image Convert to ext4 form"));
        qint64 rawSize = 0;
        const ExtResult result = extractExtImage(package, kLevel2 + QStringLiteral("system"),
                                                 QStringLiteral("ext4 form Convert to file"),
                                                 tr("Unpack ext4 to directory ..."), &rawSize, systemInPackage->offset,
                                                 systemInPackage->size);
        return systemExtracted(result, rawSize);
    }
    if (packageHasSuper()) {
        // system, vendor and product are logical partitions of super.
        emit SendUnpackMessage(tr("Unpack super image ..."));
        qint64 rawSize = 0;
        QString why;
        const bool ok = unpackSuperPartitions(
            [this](const QString &name) { emit SendUnpackMessage(tr("Unpack %1 image ...").arg(name)); }, &rawSize, &why);
        // Truncating division to MiB, e.g. 1610612736 bytes gives 1536. It is set even when the
        // super unpack failed.
        systemSize = int(rawSize / 1048576);
        // fail() only reports here; ok is what is returned.
        if (!ok)
            fail(tr("Unpack super.partition failed: %1").arg(why));
        return ok;
    }
    const QString image = level1File(QStringLiteral("system.partition"));
    if (!QFileInfo::exists(image)) {
        progress.logCause(QStringLiteral("./tmp/level1/system.partition is not exist!"));
        return false;
    }
    emit SendUnpackMessage(tr("Unpack system image to ext4 ..."));
    logInfo(QStringLiteral("image Convert to ext4 form"));
    qint64 rawSize = 0;
    const ExtResult result = extractExtImage(image, kLevel2 + QStringLiteral("system"),
                                             QStringLiteral("ext4 form Convert to file"),
                                             tr("Unpack ext4 to directory ..."), &rawSize);
    return systemExtracted(result, rawSize);
}

// A conversion failure is shown to the user; other failures return false with their cause already
// logged. Any other result sets systemSize, e.g. 2147483648 bytes gives 2048 and 1048575 gives 0.
bool UnpackThread::systemExtracted(ExtResult result, qint64 rawSize)
{
    if (result == ExtResult::ConversionFailed) {
        const QString text = tr("image Convert to ext4 form failed!");
        emit SendErrorMessage(text);
        logInfo(text);
        return false;
    }
    systemSize = int(rawSize / 1048576);
    return result == ExtResult::Ok;
}

// Never fails the run: a missing zip or a broken archive is only logged. The folder is emptied
// first, so no files from an earlier animation remain.
void UnpackThread::bootAnimationStep()
{
    const QString zip = QString::fromLatin1(kBootAnimationZip);
    if (!QFileInfo::exists(zip)) {
        logInfo(zip + QStringLiteral(" wasn't found"));
        return;
    }
    const QString folder = QString::fromLatin1(kBootAnimationFolder);
    removeDirByShell(folder);
    logInfo(QStringLiteral("run 7z x -y -o%1 %2").arg(folder, zip));
    const ArchiveResult result = extractArchive(zip, folder);
    // The animation page shows what there is; a broken archive is noted only.
    if (!result.ok)
        logWarning(QStringLiteral("Cannot extract %1: %2").arg(zip, result.error));
}

// Creates level2/apk when it is missing, then decodes the apks listed in apkJobs; a nonzero result
// from decodeAllApks fails the step.
bool UnpackThread::apkStep()
{
    QDir level2(kLevel2);
    if (!level2.exists(QStringLiteral("apk")) && !level2.mkdir(QStringLiteral("apk"))) {
        progress.logCause(QStringLiteral("Failed to mkdir apk!"));
        return false;
    }
    logInfo(QStringLiteral("Unpack Apk Information"));
    if (decodeAllApks(apkJobs) != 0) {
        logInfo(QStringLiteral("Failed to unpack ./tmp/level2/system/app/ !"));
        return false;
    }
    return true;
}
