#include "packthread.h"

#include "pipeline/opensslthread.h"

#include "core/dirhelpers.h"
#include "core/toolargv.h"
#include "core/gziphelper.h"
#include "core/process.h"
#include "core/runlog.h"
#include "imageformats/bootimg.h"
#include "imageformats/ramdisk.h"
#include "android/apkpipeline.h"
#include "android/buildprop.h"
#include "pipeline/depth.h"
#include "pipeline/devicetree.h"
#include "pipeline/imagelist.h"
#include "pipeline/outsidelibs.h"
#include "pipeline/partitioninputs.h"
#include "pipeline/sidebyside.h"
#include "pipeline/superstage.h"
#include "pipeline/vbmetastage.h"
#include "pipeline/vendorbootstage.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>

namespace {

const QString kImageMaker = QStringLiteral("orv_make_ext4fs");

// Which file a path names, to tell a replaced file from the one before.
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode;
    }
};

FileIdentity fileIdentity(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

// The ext4 image maker beside the program or on PATH; empty (and logged) when
// there is none.
QString findImageMaker()
{
    const QString maker = resolveProgram(kImageMaker);
    if (maker.isEmpty())
        logInfo(QStringLiteral("Orv_make_ext4fs.exe wasn't found!"));
    return maker;
}

} // namespace

PackThread::PackThread(const QString &outputPath, const PackOptions &options, QObject *parent)
    : QThread(parent)
    , output(outputPath)
    , opts(options)
{
    // Every status text names a new stage; a step that can measure itself
    // sets the stage's total afterwards.
    connect(this, &PackThread::SendPackMessage, this, [this](const QString &text) { progress.beginStage(text); },
            Qt::DirectConnection);
}

bool PackThread::cancelled()
{
    bool first = false;
    if (!progress.stopHere(&first))
        return false;
    if (first)
        emit RunCancelled();
    return true;
}

bool PackThread::fail(const QString &text)
{
    // A step that stopped because of a cancel did not fail.
    if (cancelled())
        return false;
    logInfo(text);
    emit SendErrorMessage(text);
    return false;
}

void PackThread::run()
{
    const OpenSslThreadScope openssl;
    const int depth = opts.depth;
    if (cancelled() || !deviceTreeStep())
        return;
    if (depth & DEPTH_DEFAULT_SET) {
        emit SendPackMessage(tr("Pack system apk ..."));
        if (rebuildAllApks(opts.apkJobs) != 0) {
            logInfo(QStringLiteral("Failed to Pack apks!"));
            fail(tr("Fail to pack system apk "));
            return;
        }
    }
    if (cancelled())
        return;
    if ((depth & DEPTH_PRODUCT_INFO) && !applySystemPatch())
        return;
    if (!partitionSteps())
        return;
    if (depth & DEPTH_KERNEL) {
        if (cancelled())
            return;
        if (packageHasVendorBoot() && QFileInfo::exists(QStringLiteral("./tmp/level2/vendor_boot"))
            && !keptAsIs(QStringLiteral("vendor_boot"), {})) {
            emit SendPackMessage(tr("Pack vendor_boot image ..."));
            QString why;
            if (!packVendorBoot(&why, {opts.avbKeys, opts.avbDisableVerification})) {
                fail(tr("Fail to pack vendor_boot.partition: %1").arg(why));
                return;
            }
            notePartitionBuilt(QStringLiteral("vendor_boot"));
        }
    }
    if (cancelled() || !vbmetaStep())
        return;
    logInfo(QStringLiteral("Pack images to the complete image "));
    if (!finalStep(QStringLiteral("./tmp/level1/image.cfg"))) {
        fail(tr("Fail to pack images to complete image"));
        return;
    }
    logInfo(QStringLiteral("Pack success!"));
    emit SendPackMessage(tr("Pack success"));
    emit PackSuccess();
}

bool PackThread::partitionSteps()
{
    // The partition images of the depth do not depend on each other (the
    // device tree and the apks are ready, vendor_boot, vbmeta and the
    // package come after): they are built side by side, one per processor.
    // Which ones are carried over is settled first, in order.
    const int depth = opts.depth;
    SideBySide builds;
    struct Built
    {
        QString name;
        PartitionBuild build;
    };
    std::vector<Built> built;
    std::vector<QString> failTexts;
    const auto add = [&](const QString &name, const PartitionBuild &build, const QString &failText,
                         std::function<void()> begin, std::function<bool()> step) {
        built.push_back({name, build});
        failTexts.push_back(failText);
        builds.add(std::move(step), std::move(begin));
    };
    if (depth & DEPTH_PRODUCT_INFO) {
        const PartitionBuild build{opts.systemSizeMb, QString()};
        if (!keptAsIs(QStringLiteral("system"), build))
            add(QStringLiteral("system"), build, tr("Fail to pack system.partition"),
                [this] { emit SendPackMessage(tr("Pack system image...")); }, [this] { return systemStep(); });
    }
    if ((depth & DEPTH_MEDIA) && opts.mediaEnabled) {
        const PartitionBuild build{opts.mediaSizeMb, mediaLabel()};
        if (!keptAsIs(QStringLiteral("media"), build))
            add(QStringLiteral("media"), build, tr("Fail to pack Media.partition "),
                [this] {
                    logInfo(QStringLiteral("Pack Media image ..."));
                    emit SendPackMessage(tr("Pack Media image ..."));
                },
                [this] { return mediaStep(); });
    }
    if ((depth & DEPTH_DATA) && opts.dataEnabled) {
        const PartitionBuild build{opts.dataSizeMb, QString()};
        if (!keptAsIs(QStringLiteral("data"), build))
            add(QStringLiteral("data"), build, tr("Fail to pack Data.partition "),
                [this] { emit SendPackMessage(tr("Pack Data image ...")); }, [this] { return dataStep(); });
    }
    if ((depth & DEPTH_LOGO) && !keptAsIs(QStringLiteral("logo"), {}))
        add(QStringLiteral("logo"), {}, tr("Fail to pack logo.partition"),
            [this] {
                logInfo(QStringLiteral("Pack logo image "));
                emit SendPackMessage(tr("Pack logo image..."));
            },
            [this] { return logoStep(); });
    if (depth & DEPTH_KERNEL) {
        // Each boot image compresses its own ramdisk, on its own thread.
        if (!keptAsIs(QStringLiteral("recovery"), {}))
            add(QStringLiteral("recovery"), {}, tr("Fail to pack recovery.partition"),
                [this] {
                    logInfo(QStringLiteral("Pack recovery image "));
                    emit SendPackMessage(tr("Pack recovery image ..."));
                },
                [this] { return bootImageStep(true); });
        if (!opts.bootPartitionReplaced && !keptAsIs(QStringLiteral("boot"), {}))
            add(QStringLiteral("boot"), {}, tr("Fail to pack boot.partition"),
                [this] {
                    logInfo(QStringLiteral("Pack kernel image "));
                    emit SendPackMessage(tr("Pack boot image ..."));
                },
                [this] { return bootImageStep(false); });
    }
    builds.setShouldStop([this] { return progress.isCancelled(); });
    buildsStopping = [&builds] { return builds.stopping(); };
    const int failed = builds.run();
    buildsStopping = {};
    if (stoppedMaker) {
        // An image maker killed in the middle leaves its temporary files
        // beside the images; every build has ended, so any left there now is
        // one of those.
        for (const QFileInfo &left : QDir(QFileInfo(level1File(QStringLiteral("system.PARTITION"))).absolutePath())
                                         .entryInfoList({QStringLiteral(".iwtmp-*")}, QDir::Files | QDir::Hidden))
            QFile::remove(left.absoluteFilePath());
        stoppedMaker = false;
    }
    if (failed >= 0)
        return fail(failTexts[std::size_t(failed)]);
    if (cancelled())
        return false;
    if (depth & DEPTH_MEDIA)
        logInfo(QStringLiteral("Current Path:") + QDir::currentPath());
    // The record and the image list, in order, once every image is built.
    for (const Built &b : built) {
        notePartitionBuilt(b.name, b.build);
        if (b.name == QLatin1String("media"))
            listMediaPartition();
        else if (b.name == QLatin1String("data"))
            listDataPartition();
    }
    return true;
}

bool PackThread::keptAsIs(const QString &name, const PartitionBuild &build)
{
    if (!partitionUnchanged(name, build))
        return false;
    logInfo(QStringLiteral("%1 unchanged, kept as is").arg(QFileInfo(level1File(partitionImageName(name))).fileName()));
    return true;
}

QString PackThread::mediaLabel()
{
    // The volume label is the media disk name the product page edits.
    return QString::fromLocal8Bit(getDiskName().value_or(QByteArray()));
}

bool PackThread::deviceTreeStep()
{
    // The blob in the package and in the boot images must be the one the
    // description says: one changed since the blob was made is compiled
    // again first.
    if (!deviceTreeDescriptionChanged())
        return true;
    logInfo(QStringLiteral("The device-tree description changed since the DTB was generated: generate the DTB"));
    emit SendPackMessage(tr("Generate DTB ..."));
    const DeviceTreeResult generated = generateDeviceTreeBlob();
    if (!generated.ok)
        return fail(tr("Fail to generate the DTB: %1").arg(generated.error));
    if (generated.combined)
        opts.useCombinedDeviceTree = true;
    noteDeviceTreeGenerated();
    return true;
}

bool PackThread::vbmetaStep()
{
    if (!QFileInfo::exists(level1File(QStringLiteral("vbmeta.PARTITION"))))
        return true;
    emit SendPackMessage(tr("Check verified boot metadata ..."));
    VbmetaPackKeys keys;
    keys.keyFiles = opts.avbKeys;
    keys.disableVerification = opts.avbDisableVerification;
    QStringList notes;
    QString why;
    if (!packVbmeta(keys, &notes, &why))
        return fail(tr("Fail to update vbmeta: %1").arg(why));
    if (!notes.isEmpty())
        emit SendPackMessage(tr("Verified boot metadata updated"));
    return true;
}

bool PackThread::applySystemPatch()
{
    if (opts.patchFolder.isEmpty())
        return true;
    const QString source = opts.patchFolder + QStringLiteral("/system");
    if (!QFileInfo(source).isDir())
        return fail(tr("Fail to copy file %1").arg(opts.patchFolder));
    logInfo(QStringLiteral("Copy ./tmp/level2/patch/system to ") + QStringLiteral("./tmp/level2/system"));
    if (!copyDirTree(source, QStringLiteral("./tmp/level2/system"), true)) {
        progress.noteCause(QStringLiteral("cannot copy %1 into ./tmp/level2/system").arg(source));
        return fail(tr("Fail to copy file %1").arg(opts.patchFolder));
    }
    logInfo(QStringLiteral("Copy ./tmp/level2/patch/system complete"));
    return true;
}

bool PackThread::makeExt4Image(const QString &maker, const QString &mountPoint, int sizeMb,
                               const QString &imageName, const QString &folder, int timeoutMs,
                               const QString &resultLogFormat)
{
    // The maker replaces the image only with a complete result: a failed
    // run leaves the previous image as it was.
    const QString image = level1File(imageName);
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    options.mergeChannels = true;
    options.cancelled = [this] { return progress.isCancelled() || (buildsStopping && buildsStopping()); };
    const ProcessResult run = runProcess(
        maker, {QStringLiteral("-l"), QStringLiteral("%1m").arg(sizeMb), QStringLiteral("-s"), QStringLiteral("-a"),
                mountPoint, image, folder},
        options);
    logInfo(resultLogFormat.arg(run.finished ? QStringLiteral("true") : QStringLiteral("false")));
    if (run.cancelled) {
        // Killed in the middle: its temporary files beside the image go
        // once the builds beside it have ended too (partitionSteps).
        stoppedMaker = true;
        return false;
    }
    const QFileInfo made(image);
    if (!run.ok() || !made.exists() || made.size() == 0) {
        QString why;
        if (!run.started)
            why = run.errorString;
        else if (!run.finished)
            why = QStringLiteral("did not finish within %1 s").arg(timeoutMs / 1000);
        else if (run.exitCode != 0 || run.crashed)
            why = QStringLiteral("exit status %1").arg(run.crashed ? QStringLiteral("crash") : QString::number(run.exitCode));
        else
            why = QStringLiteral("no image written");
        progress.logCause(QStringLiteral("%1 failed (%2): %3").arg(kImageMaker, why, QString::fromLocal8Bit(run.output).trimmed()));
        return false;
    }
    return true;
}

bool PackThread::systemStep()
{
    const QString maker = findImageMaker();
    if (maker.isEmpty()) {
        progress.noteCause(QStringLiteral("the ext4 image maker orv_make_ext4fs was not found"));
        return false;
    }
    if (packageHasSuper()) {
        // system, vendor and product are logical partitions of super.
        QString why;
        const bool ok = packSuperPartitions(
            [this](const QString &name) { emit SendPackMessage(tr("Pack %1 image ...").arg(name)); },
            [this, &maker](const QString &mount, int sizeMb, const QString &imageName, const QString &folder) {
                return makeExt4Image(maker, mount, sizeMb, imageName, folder, 300000,
                                     QStringLiteral("pack ") + mount + QStringLiteral(" return %1"));
            },
            opts.systemSizeMb, &why);
        if (!ok)
            fail(tr("Fail to pack super.partition: %1").arg(why));
        return ok;
    }
    const int size = opts.systemSizeMb == 0 ? 1024 : opts.systemSizeMb;
    logInfo(QStringLiteral("Pack Sytem size: %1m").arg(size));
    logInfo(QStringLiteral("Orv_make_ext4fs.exe -l %1m -s -a system %2 ./tmp/level2/system/")
                .arg(size)
                .arg(QStringLiteral("./tmp/level1/system.PARTITION")));
    const bool ok = makeExt4Image(maker, QStringLiteral("system"), size, QStringLiteral("system.PARTITION"),
                                  QStringLiteral("./tmp/level2/system/"), 300000,
                                  QStringLiteral("pack system return %1"));
    logInfo(QStringLiteral("system.partition size: %1").arg(QFileInfo(level1File(QStringLiteral("system.PARTITION"))).size()));
    return ok;
}

bool PackThread::dataStep()
{
    const QString maker = findImageMaker();
    if (maker.isEmpty()) {
        progress.noteCause(QStringLiteral("the ext4 image maker orv_make_ext4fs was not found"));
        return false;
    }
    const int size = opts.dataSizeMb;
    logInfo(QStringLiteral("run Orv_make_ext4fs.exe -l %1m -s -a data %2 ./tmp/level2/data/")
                .arg(size)
                .arg(QStringLiteral("./tmp/level1/data.PARTITION")));
    return makeExt4Image(maker, QStringLiteral("data"), size, QStringLiteral("data.PARTITION"),
                         QStringLiteral("./tmp/level2/data/"), 600000, QStringLiteral("Pack data.partition return %1"));
}

bool PackThread::mediaStep()
{
    QString detail;
    if (makeMediaImage(opts.mediaSizeMb, mediaLabel(), &detail))
        return true;
    progress.noteCause(detail.isEmpty() ? QStringLiteral("Pack media.partition failed!") : detail);
    return false;
}

bool PackThread::logoStep()
{
    const QString folder = QStringLiteral("./tmp/level2/logo_res");
    if (!QFileInfo::exists(folder)) {
        logInfo(QStringLiteral("%1 wasn't found, not pack").arg(folder));
        return true;
    }
    QString detail;
    if (packLogoImage(&detail) == 0)
        return true;
    progress.noteCause(detail.isEmpty() ? QStringLiteral("Failed to pack logo.partition!") : detail);
    return false;
}

namespace {

// The builder options that keep the header fields the unpacker wrote for an
// image of header version 1 or later ("<image>-<field>" files beside its
// payloads), starting with "--header_version" and the version; empty for a
// version 0 image.
QStringList bootImageFieldOptions(const QString &folder, const QString &image)
{
    auto field = [&](const QString &name) {
        QFile f(folder + QLatin1Char('/') + image + QLatin1Char('-') + name);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        QByteArray text = f.readAll();
        if (text.endsWith('\n'))
            text.chop(1);
        return QString::fromLatin1(text);
    };
    const QString version = field(QStringLiteral("header_version"));
    if (version.isEmpty() || version == QLatin1String("0"))
        return {};
    QStringList options{QStringLiteral("--header_version"), version, QStringLiteral("--cmdline"),
                        field(QStringLiteral("cmdline"))};
    for (const char *name : {"header_size", "os_version", "os_patch_level", "board", "base", "kernel_offset",
                             "ramdisk_offset", "second_offset", "tags_offset", "dtb_offset", "pagesize"}) {
        const QString value = field(QLatin1String(name));
        if (!value.isEmpty())
            options << QStringLiteral("--") + QLatin1String(name) << value;
    }
    return options;
}

} // namespace

bool PackThread::bootImageStep(bool recovery)
{
    // The recovery paths start with "./tmp", the boot paths with "tmp": both
    // name the same work tree.
    const QString folder = recovery ? QStringLiteral("./tmp/level2/recovery") : QStringLiteral("tmp/level2/kernel");
    const QString what = recovery ? QStringLiteral("recovery") : QStringLiteral("boot");
    const QString cpio = folder + QStringLiteral("/ramdisk.cpio");
    const QString gz = cpio + QStringLiteral(".gz");
    const QString initrd = folder + QStringLiteral("/initrd");

    logInfo(QStringLiteral("mk ramdisk"));
    const ToolArgv ramdiskArgs({cpio, initrd});
    if (make_ramdisk_archive(ramdiskArgs.argc(), ramdiskArgs.argv()) != 0) {
        progress.logCause(QStringLiteral("Can not mk ramdisk fs!"));
        return false;
    }

    QFile::remove(gz);
    logInfo(QStringLiteral("gzip ramdisk.cpio"));
    const GzipResult packed = gzipFile(cpio, gz, 9);
    if (!packed.ok || !QFileInfo::exists(gz)) {
        progress.logCause(QStringLiteral("gzip -9 %1 failed: %2").arg(cpio, packed.error));
        return false;
    }
    // Compressing replaces the archive, as the command-line tool does.
    QFile::remove(cpio);

    QString secondStage;
    if (opts.useCombinedDeviceTree)
        secondStage = recovery ? QStringLiteral("./tmp/dt.img") : QStringLiteral("tmp/dt.img");
    else
        secondStage = recovery ? QStringLiteral("./tmp/level1/tarvo.dtb") : QStringLiteral("tmp/tarvo.dtb");
    QString secondOption = QStringLiteral("--second");
    if (!QFileInfo::exists(QStringLiteral("./tmp/tarvo.dtb")) && !QFileInfo::exists(QStringLiteral("./tmp/dt.img"))) {
        // No device tree was generated: keep the one the image came with.
        const QString own = folder + QStringLiteral("/kernel.dtb");
        if (QFileInfo::exists(own)) {
            secondStage = own;
            logInfo(QStringLiteral("agv[6]: \"%1\"").arg(own));
        } else {
            // Two empty strings: the builder skips them as an unknown option.
            secondOption.clear();
            secondStage.clear();
            logInfo(recovery ? QStringLiteral("agv[6]: \"\"") : QStringLiteral("agv[6]: \"0\""));
        }
    }
    const QString newImage = folder + (recovery ? QStringLiteral("/recovery_new.img") : QStringLiteral("/boot_new.img"));
    QStringList words{QStringLiteral("mkbootimg"), QStringLiteral("--kernel"), folder + QStringLiteral("/uImage"),
                      QStringLiteral("--ramdisk"), gz};
    // The unpack named the field files after the first-level image as the
    // package spells it ("boot.PARTITION-header_version").
    const QStringList fields =
        bootImageFieldOptions(folder, QFileInfo(level1File(what + QStringLiteral(".partition"))).fileName());
    if (fields.isEmpty()) {
        words << secondOption << secondStage << QStringLiteral("--output") << newImage << QStringLiteral("--base")
              << QStringLiteral("0x0") << QStringLiteral("--kernel_offset") << QStringLiteral("0x1080000");
    } else {
        // An image of a later header version is built again in its own
        // version with its own fields; version 2 carries the chosen device
        // tree in its dtb field and keeps its own second stage.
        words << QStringLiteral("--output") << newImage << fields;
        const QString own = folder + QStringLiteral("/kernel.dtb");
        const QString ownDtb = folder + QStringLiteral("/dtb");
        if (fields.at(1) == QLatin1String("2")) {
            if (QFileInfo::exists(own))
                words << QStringLiteral("--second") << own;
            const QString dtb = secondStage.isEmpty() || secondStage == own ? ownDtb : secondStage;
            if (QFileInfo::exists(dtb))
                words << QStringLiteral("--dtb") << dtb;
        } else if (!secondOption.isEmpty() && fields.at(1) == QLatin1String("1")) {
            words << secondOption << secondStage;
        } else if (!secondOption.isEmpty() && secondStage != own) {
            // Versions 3 and 4 keep the device tree in the vendor_boot image,
            // which the pack does not build.
            logWarning(QStringLiteral("%1 is not in the new %2.img: a boot image of header version %3 has no "
                                      "device tree")
                           .arg(secondStage, what, fields.at(1)));
        }
        const QString dtbo = folder + QStringLiteral("/recovery_dtbo");
        if (QFileInfo::exists(dtbo))
            words << QStringLiteral("--recovery_dtbo") << dtbo;
        const QString signature = folder + QStringLiteral("/boot_signature");
        if (QFileInfo::exists(signature))
            words << QStringLiteral("--boot_signature") << signature;
    }
    const ToolArgv arguments(words);
    logInfo(QStringLiteral("generate %1.img").arg(what));
    if (mkbootimg(arguments.argc(), arguments.argv()) != 0) {
        progress.logCause(QStringLiteral("Can not generate new %1.img!").arg(what));
        return false;
    }

    const QString target = level1File(what + QStringLiteral(".partition"));
    QString error;
    // An image that carried a verified-boot footer gets it back.
    QStringList notes;
    if (!restoreFooter(what, target, newImage, {opts.avbKeys, opts.avbDisableVerification}, &notes, &error)) {
        progress.logCause(error);
        return false;
    }
    if (!replaceFileWithCopy(newImage, target, &error)) {
        logInfo(QStringLiteral("Can not copy new %1.img!").arg(what));
        progress.logCause(error);
        return false;
    }
    return true;
}

bool PackThread::finalStep(const QString &imageListPath)
{
    emit SendPackMessage(tr("Pack images to %1 ...").arg(output));
    logInfo(QStringLiteral("Pack Whole Image three parameter:%1;%2;%3;")
                .arg(imageListPath, QStringLiteral("./tmp/level1/"), output));
    // The package library writes the package beside the output and renames
    // it into place when complete.
    const FileIdentity before = fileIdentity(output);
    QString detail;
    const auto observer = [this](uint64_t done, uint64_t total) {
        progress.setMeasure(qint64(total), RunProgress::Unit::Bytes);
        progress.setDone(qint64(done));
        return !progress.isCancelled();
    };
    if (packFirstLevel(imageListPath, output, &detail, observer))
        return true;
    if (!detail.isEmpty() && !progress.isCancelled())
        progress.logCause(detail);
    // A new package that failed its check must not pass for a good one; an
    // older file under the name (the pack itself failed) stays.
    const FileIdentity after = fileIdentity(output);
    if (after.exists && !(after == before))
        QFile::remove(output);
    return false;
}
