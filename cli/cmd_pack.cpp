// imagewright-cli pack OUTPUT [--depth D] [--media-size GB] [--data-size GB]:
// the pack pipeline from the workspace's work tree, driven headless.

#include "cli.h"

#include "android/buildprop.h"
#include "bootloader/ascsetting.h"
#include "pipeline/depth.h"
#include "pipeline/packthread.h"
#include "pipeline/worktree.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

// The areas the work tree holds: what the last unpack took to the second level.
int depthOfWorkTree()
{
    int depth = 0;
    if (isFolder(QStringLiteral("./tmp/level2/system")))
        depth |= DEPTH_PRODUCT_INFO;
    if (isFolder(QStringLiteral("./tmp/level2/apk/framework-res")))
        depth |= DEPTH_DEFAULT_SET;
    if (isFolder(QStringLiteral("./tmp/level2/kernel/initrd")) && isFolder(QStringLiteral("./tmp/level2/recovery/initrd")))
        depth |= DEPTH_KERNEL;
    if (isFolder(QStringLiteral("./tmp/level2/logo_res")))
        depth |= DEPTH_LOGO;
    if (isFolder(QStringLiteral("./tmp/level2/media")))
        depth |= DEPTH_MEDIA;
    if (isFolder(QStringLiteral("./tmp/level2/data")))
        depth |= DEPTH_DATA;
    return depth;
}

// Size in bytes of the named partition in the bootloader's partition table;
// nothing when the table or the partition is missing, all ones for the last
// partition (which takes what is left of the storage).
std::optional<quint64> partitionTableSize(const QString &name)
{
    const QByteArray path = QFile::encodeName(level1File(QStringLiteral("bootloader.PARTITION")));
    if (!QFileInfo::exists(QString::fromLocal8Bit(path)))
        return std::nullopt;
    uint32_t pointer = 0;
    if (read_settings_pointer(path.constData(), &pointer) != 0 || pointer == 0)
        return std::nullopt;
    if (read_asc_setting(path.constData(), nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return std::nullopt;
    PartitionEntry entries[kMaxPartitions] = {};
    const int read = read_partitions(entries, sizeof(PartitionEntry));
    close_asc_setting();
    if (read != 0)
        return std::nullopt;
    for (const PartitionEntry &e : entries) {
        if (QString::fromStdString(partition_name(e)).compare(name, Qt::CaseInsensitive) == 0)
            return e.size;
        if (is_last_partition(e))
            break;
    }
    return std::nullopt;
}

// The size in gigabytes for a partition: the option, else the partition
// table, else (for the last partition) the size of the image the package
// carried. Empty when none of them gives one.
QString partitionSizeText(const QString &option, const QString &name, const QString &imageName)
{
    if (!option.isEmpty())
        return option;
    const std::optional<quint64> fromTable = partitionTableSize(name);
    if (fromTable && *fromTable != kLastPartitionSize && *fromTable > 0)
        return QString::number(double(*fromTable) / kGiB, 'g', 12);
    const qint64 declared = declaredImageSize(level1File(imageName));
    if (declared > 0)
        return QString::number(double(declared) / kGiB, 'g', 12);
    return QString();
}

int runPack(const QStringList &args)
{
    const QString command = QStringLiteral("pack");
    const CliArgs a = parseCliArgs(
        args, {QStringLiteral("--depth"), QStringLiteral("--media-size"), QStringLiteral("--data-size")});
    if (!a.error.isEmpty())
        return cliUsageError(command, a.error);
    if (!a.flags.isEmpty())
        return cliUsageError(command, QStringLiteral("unknown option %1").arg(a.flags.first()));
    if (a.positional.size() != 1)
        return cliUsageError(command, QStringLiteral("expected OUTPUT"));
    int depth = depthOfWorkTree();
    if (a.options.contains(QStringLiteral("--depth"))) {
        depth = depthFromText(a.options.value(QStringLiteral("--depth")));
        if (depth < 0)
            return cliUsageError(command, QStringLiteral("unknown depth %1").arg(a.options.value(QStringLiteral("--depth"))));
    }
    for (const QString &sizeOption : {QStringLiteral("--media-size"), QStringLiteral("--data-size")}) {
        bool ok = true;
        if (a.options.contains(sizeOption) && (a.options.value(sizeOption).toFloat(&ok) <= 0 || !ok))
            return cliUsageError(command, QStringLiteral("%1 needs a size in gigabytes above 0").arg(sizeOption));
    }
    if (!QFileInfo::exists(QStringLiteral("./tmp/level1/image.cfg"))) {
        cliStatus(QStringLiteral("imagewright-cli: the work tree holds no unpacked package (tmp/level1/image.cfg)"));
        return CliFailed;
    }

    // The apk rebuild and the media label read the unpacked system through
    // the roots an unpack records; this process did not unpack.
    if (isFolder(QStringLiteral("./tmp/level2/system")))
        initApkInfo();

    PackThread worker(cliPath(a.positional.first()));
    worker.depth = depth;
    // The size the unpack measured: the filesystem the system image holds.
    const qint64 systemBytes = declaredImageSize(level1File(QStringLiteral("system.PARTITION")));
    worker.systemSize = systemBytes > 0 ? int(systemBytes / (1024 * 1024)) : 0;
    if ((depth & DEPTH_MEDIA) && isFolder(QStringLiteral("./tmp/level2/media"))) {
        worker.mediaSizeText = partitionSizeText(a.options.value(QStringLiteral("--media-size")), QStringLiteral("media"),
                                                 QStringLiteral("media.PARTITION"));
        if (worker.mediaSizeText.isEmpty()) {
            cliStatus(QStringLiteral("imagewright-cli: no media partition size known: give --media-size"));
            return CliFailed;
        }
        worker.mediaEnabled = true;
    }
    if ((depth & DEPTH_DATA) && isFolder(QStringLiteral("./tmp/level2/data"))) {
        worker.dataSizeText = partitionSizeText(a.options.value(QStringLiteral("--data-size")), QStringLiteral("data"),
                                                QStringLiteral("data.PARTITION"));
        if (worker.dataSizeText.isEmpty()) {
            cliStatus(QStringLiteral("imagewright-cli: no data partition size known: give --data-size"));
            return CliFailed;
        }
        worker.dataEnabled = true;
    }
    worker.useCombinedDeviceTree = QFileInfo::exists(QStringLiteral("./tmp/dt.img"));
    if (isFolder(QStringLiteral("./tmp/level2/patch")))
        worker.patchFolder = QStringLiteral("./tmp/level2/patch");

    cliStatus(QStringLiteral("Packing %1 with depth 0x%2").arg(worker.outputPath()).arg(depth, 0, 16));
    if (worker.mediaEnabled)
        cliStatus(QStringLiteral("Media partition: %1 GB").arg(worker.mediaSizeText));
    if (worker.dataEnabled)
        cliStatus(QStringLiteral("Data partition: %1 GB").arg(worker.dataSizeText));
    return runPipelineWorker(worker, &PackThread::SendPackMessage, &PackThread::PackSuccess);
}

const CliRegistrar registrar(
    QStringLiteral("pack"), QStringLiteral("pack the work tree into a new upgrade package"),
    QStringLiteral(
        "Usage: imagewright-cli pack OUTPUT [--depth D] [--media-size GB] [--data-size GB]\n\n"
        "Rebuilds the partitions of the workspace's work tree tmp/ and packs them into the\n"
        "upgrade package OUTPUT, as the Pack button does. OUTPUT is replaced only by a\n"
        "package that was written whole and passed its check.\n\n"
        "D (as for unpack) chooses what is rebuilt; by default the areas the work tree\n"
        "holds (what the last unpack took to the second level). The media and data\n"
        "partitions are built in the sizes given, else in their sizes in the partition\n"
        "table (for the last partition: the size of the image the package carried).\n"
        "A system patch imported into tmp/level2/patch is applied; tmp/dt.img, when\n"
        "present, is the device tree of the boot images.\n\n"
        "Progress and errors go to standard error. Exit status 1 when any step failed."),
    runPack);

} // namespace
