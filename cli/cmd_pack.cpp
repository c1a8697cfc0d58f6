// imagewright-cli pack OUTPUT [--depth D] [--media-size GB] [--data-size GB]:
// the pack pipeline from the workspace's work tree, driven headless.

#include "cli.h"

#include "android/buildprop.h"
#include "android/signingcheck.h"
#include "core/runlog.h"
#include "pipeline/depth.h"
#include "pipeline/imagelist.h"
#include "pipeline/packoptions.h"
#include "pipeline/packthread.h"
#include "pipeline/vbmetakeys.h"
#include "pipeline/worktree.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

// False for a path that is missing as well as for one that is a file.
bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

// The areas the work tree holds: what the last unpack took to the second level.
int depthOfWorkTree()
{
    // Each level2 folder turns on one depth bit. The kernel bit needs both the kernel and the
    // recovery initrd. Example: only system and media present gives DEPTH_PRODUCT_INFO |
    // DEPTH_MEDIA.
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

// Why a key cannot sign a vbmeta slot (the window gives the same reasons in
// the interface's language).
QString vbmetaKeyProblemText(const VbmetaKeyCheck &check, const VbmetaKeySlot &slot)
{
    // Returns an empty string when there is no problem.
    switch (check.problem) {
    case VbmetaKeyProblem::None:
        break;
    case VbmetaKeyProblem::Unreadable:
        return QStringLiteral("the file cannot be read: %1").arg(check.detail);
    case VbmetaKeyProblem::Encrypted:
        return QStringLiteral("the private key is protected by a passphrase; vbmeta is signed with an unencrypted PEM key");
    case VbmetaKeyProblem::NotPrivateKey:
        return QStringLiteral("the file holds no PEM private key");
    case VbmetaKeyProblem::NotRsa:
        return QStringLiteral("the key is of type %1; vbmeta is signed with RSA keys").arg(check.keyType);
    case VbmetaKeyProblem::WrongSize:
        // When the slot's algorithm fixes a key size, the message names the slot, the algorithm
        // and its size. With keyBits 0 it lists the sizes vbmeta keys may have.
        if (slot.keyBits)
            return QStringLiteral("an RSA key of %1 bits; %2 is signed with %3, which needs %4 bits")
                .arg(check.bits)
                .arg(slot.name, slot.algorithmName)
                .arg(slot.keyBits);
        return QStringLiteral("an RSA key of %1 bits; vbmeta keys have 2048, 4096 or 8192 bits").arg(check.bits);
    case VbmetaKeyProblem::BadExponent:
        return QStringLiteral("its public exponent is not 65537");
    case VbmetaKeyProblem::NotChained:
        return QStringLiteral("not the key %1 chains %2 to (the public key of its chain descriptor)").arg(slot.parent, slot.name);
    }
    return QString();
}

// All command-line values are validated (depth, sizes, apk jobs) before the work tree is looked
// at, so usage errors come first. The vbmeta keys, the key-change check and the bootloader digest
// are then handled before the worker is built.
int runPack(const CliArgs &a)
{
    const QString command = QStringLiteral("pack");
    int depth = depthOfWorkTree();
    if (a.has(QStringLiteral("--depth"))) {
        // --depth replaces the detected depth entirely rather than adding to it. A negative result
        // means the text named no depth.
        depth = depthFromText(a.value(QStringLiteral("--depth")));
        if (depth < 0)
            return cliUsageError(command, QStringLiteral("unknown depth %1").arg(a.value(QStringLiteral("--depth"))));
    }
    // The sizes typed on the command line, read once.
    std::optional<int> typed[2];
    const QString sizeOptions[2] = {QStringLiteral("--media-size"), QStringLiteral("--data-size")};
    // typed[0] is the media size and typed[1] the data size, matching the order of sizeOptions.
    for (int i = 0; i < 2; ++i) {
        if (!a.has(sizeOptions[i]))
            continue;
        int megabytes = 0;
        switch (megabytesFromGigabytes(a.value(sizeOptions[i]), &megabytes)) {
        case SizeProblem::None:
            typed[i] = megabytes;
            break;
        case SizeProblem::TooLarge:
            return cliUsageError(command, QStringLiteral("%1 needs a size of at most 2097151 gigabytes").arg(sizeOptions[i]));
        // Every other SizeProblem gets the same message asking for a size above 0.
        default:
            return cliUsageError(command, QStringLiteral("%1 needs a size in gigabytes above 0").arg(sizeOptions[i]));
        }
    }
    int apkJobs = 0;
    // On false, runPack returns CliUsage without adding a message of its own.
    if (!readApkJobs(command, a, &apkJobs))
        return CliUsage;
    // image.cfg in level1 is what an unpack leaves behind; without it there is nothing to pack.
    if (!QFileInfo::exists(QStringLiteral("./tmp/level1/image.cfg")))
        return cliFailed(QStringLiteral("imagewright-cli: the work tree holds no unpacked package (tmp/level1/image.cfg)"));

    // The apk rebuild and the media label read the unpacked system through
    // the roots an unpack records; this process did not unpack.
    if (isFolder(QStringLiteral("./tmp/level2/system")))
        initApkInfo();

    PackRequest request;
    request.depth = depth;
    // The size the unpack measured: the filesystem the system image holds.
    const qint64 systemBytes = declaredImageSize(level1File(QStringLiteral("system.PARTITION")));
    // Integer division drops a partial MiB. Example: 1610612736 bytes gives 1536. An unknown size
    // (zero or negative) gives 0.
    request.systemSizeMb = systemBytes > 0 ? int(systemBytes / (1024 * 1024)) : 0;
    // A size is needed only when the media area is rebuilt and its folder exists. A typed size
    // wins over the partition table's, and no known size stops the pack.
    if ((depth & DEPTH_MEDIA) && isFolder(QStringLiteral("./tmp/level2/media"))) {
        request.mediaSizeMb = typed[0] ? typed[0] : defaultPartitionSizeMb(QStringLiteral("media"));
        if (!request.mediaSizeMb)
            return cliFailed(QStringLiteral("imagewright-cli: no media partition size known: give --media-size"));
    }
    if ((depth & DEPTH_DATA) && isFolder(QStringLiteral("./tmp/level2/data"))) {
        request.dataSizeMb = typed[1] ? typed[1] : defaultPartitionSizeMb(QStringLiteral("data"));
        if (!request.dataSizeMb)
            return cliFailed(QStringLiteral("imagewright-cli: no data partition size known: give --data-size"));
    }
    // Only the presence of tmp/dt.img decides whether a combined device tree goes into the boot
    // images.
    request.combinedDeviceTree = QFileInfo::exists(QStringLiteral("./tmp/dt.img"));
    request.systemPatchImported = isFolder(QStringLiteral("./tmp/level2/patch"));
    // apkJobs is not part of the request, so it is set on the options afterwards.
    PackOptions options = makePackOptions(request);
    options.apkJobs = apkJobs;
    // Verified-boot keys, one per vbmeta slot of the work tree (vbmeta and
    // each partition it chains to): --avb-key vbmeta=FILE.pem, ... Each key
    // is checked as the window checks it before anything is packed.
    std::optional<VbmetaKeySlots> treeSlots;
    // The raw words are walked, not the parsed options, because --avb-key may be given several
    // times. i + 1 < size makes sure a value follows, and ++i below skips that value so it is not
    // read as another option.
    for (int i = 0; i + 1 < a.words.size(); ++i) {
        if (a.words.at(i) != QStringLiteral("--avb-key"))
            continue;
        const QString value = a.words.at(++i);
        // With no '=', the whole word becomes the slot name and the file is empty, which leaves
        // the key check to report the file.
        const int at = value.indexOf(QLatin1Char('='));
        const QString name = value.left(at);
        const QString file = at < 0 ? QString() : value.mid(at + 1);
        // The slots are read from tmp/level1 once, and only when at least one --avb-key is given.
        if (!treeSlots)
            treeSlots = readVbmetaKeySlots(QStringLiteral("./tmp/level1"));
        QStringList names;
        const VbmetaKeySlot *slot = nullptr;
        // Every slot name is collected for the error message while the matching slot is looked
        // for.
        for (const VbmetaKeySlot &s : treeSlots->keySlots) {
            names << s.name;
            if (s.name == name)
                slot = &s;
        }
        // No slot names at all means the work tree has no vbmeta.
        if (!slot)
            return cliUsageError(command, names.isEmpty()
                                              ? QStringLiteral("--avb-key: the work tree has no vbmeta")
                                              : QStringLiteral("--avb-key takes SLOT=FILE with SLOT one of %1, not %2")
                                                    .arg(names.join(QStringLiteral(", ")), name));
        // Each key is checked as soon as it is read. The first bad key stops the command before
        // anything is packed.
        const VbmetaKeyCheck check = checkVbmetaKey(file, *slot);
        if (!check.ok())
            return cliFailed(QStringLiteral("imagewright-cli: the key %1 cannot sign %2: %3")
                                 .arg(file, name, vbmetaKeyProblemText(check, *slot)));
        options.avbKeys.insert(name, file);
    }
    options.avbDisableVerification = a.has(QStringLiteral("--avb-disable-verification"));

    // Re-signing a system apk with another key makes the device refuse it
    // at boot: only on request.
    if ((options.depth & DEPTH_DEFAULT_SET) && isFolder(QStringLiteral("./tmp/level2/apk/framework-res"))) {
        const QList<KeyChange> changes = findKeyChanges(options.apkJobs != 1);
        if (!changes.isEmpty()) {
            const QString text = keyChangeText(changes);
            // The key change goes to the run log even when --allow-key-change lets the pack go on.
            logWarning(QStringLiteral("The pack re-signs system apks with another key:\n") + text);
            if (!a.has(QStringLiteral("--allow-key-change")))
                return cliFailed(QStringLiteral("imagewright-cli: the pack would re-sign system apks with another key:\n")
                                 + text
                                 + QStringLiteral("\nAssign the keys that sign them now, or give --allow-key-change."));
            cliStatus(QStringLiteral("Key change allowed:\n") + text);
        }
    }

    // As the window's pack does: keys.conf listed while a key configuration
    // is saved, and a bootloader image changed since the unpack (by a settings
    // import or by hand) carries its own digest, not the one it came with.
    insertKeysConfEntry();
    // A negative return stops the pack before the worker is created.
    if (refreshVerifyEntries() < 0)
        return cliFailed(QStringLiteral("imagewright-cli: cannot write the bootloader's new digest (see the run log)"));

    PackThread worker(a.positional.first(), options);
    // The depth is printed in hexadecimal; for example, depth 20 prints as 0x14.
    cliStatus(QStringLiteral("Packing %1 with depth 0x%2").arg(worker.outputPath()).arg(options.depth, 0, 16));
    if (options.mediaEnabled)
        cliStatus(QStringLiteral("Media partition: %1 MiB").arg(options.mediaSizeMb));
    if (options.dataEnabled)
        cliStatus(QStringLiteral("Data partition: %1 MiB").arg(options.dataSizeMb));
    // Runs the worker, passing its message and success signals. The exit status comes from
    // runPipelineWorker.
    return runPipelineWorker(worker, &PackThread::SendPackMessage, &PackThread::PackSuccess);
}

// --avb-key is registered as a NamedPathValue option, while runPack reads its repeated values from
// the raw words.
const CliRegistrar registrar(
    QStringLiteral("pack"), QStringLiteral("pack the work tree into a new upgrade package"),
    QStringLiteral(
        "Usage: imagewright-cli pack OUTPUT [--depth D] [--media-size GB] [--data-size GB]\n"
        "                             [--allow-key-change] [--apk-jobs N]\n"
        "                             [--avb-key vbmeta=FILE.pem]... [--avb-disable-verification]\n\n"
        "Rebuilds the partitions of the workspace's work tree tmp/ and packs them into the\n"
        "upgrade package OUTPUT, as the Pack button does. OUTPUT is replaced only by a\n"
        "package that was written whole and passed its check.\n\n"
        "D (as for unpack) chooses what is rebuilt; by default the areas the work tree\n"
        "holds (what the last unpack took to the second level). The media and data\n"
        "partitions are built in the sizes given, else in their sizes in the partition\n"
        "table (for the last partition: the size of the image the package carried).\n"
        "A system patch imported into tmp/level2/patch is applied; tmp/dt.img, when\n"
        "present, is the device tree of the boot images.\n\n"
        "An image whose inputs did not change since the unpack (or since the pack that\n"
        "last built it) is carried into the package byte for byte (\"<image> unchanged,\n"
        "kept as is\" in the run log); a size other than the one the unpack found counts\n"
        "as a change. When a device-tree description (tmp/level1/*.dtd) changed, the DTB\n"
        "is generated from it first, and the boot images carry the new one.\n\n"
        "The system apks are re-signed with the assigned keys, else the installation's\n"
        "default keys. When that key differs from the certificate that signs an apk\n"
        "now, the pack is refused unless --allow-key-change is given: a device refuses\n"
        "such apks at boot. An apk whose decoded tree nobody changed, and whose key type\n"
        "was assigned no key, is kept as it came out of the package, signature and all.\n\n"
        "A package with vbmeta: when a partition that vbmeta (or a chained vbmeta such as\n"
        "vbmeta_system) covers changed, its hash descriptor gets the new digest and that\n"
        "vbmeta is signed again with the key given by --avb-key NAME=FILE.pem (NAME is\n"
        "vbmeta or a partition it chains to, such as vbmeta_system; FILE a PEM RSA\n"
        "private key of the size its algorithm needs; a chained one must be the key its\n"
        "parent chains to: each is checked first). Without that key the pack stops before the package is\n"
        "written. --avb-disable-verification sets the vbmeta flags that tell an unlocked\n"
        "bootloader to skip verification (signed when a key is given, else unsigned).\n\n")
        + QLatin1String(kApkJobsUsage)
        + QStringLiteral(
        "Progress and errors go to standard error. Exit status 1 when any step failed."),
    {{QString(),
      {{QStringLiteral("OUTPUT")}},
      {{QStringLiteral("--depth")}, {QStringLiteral("--media-size")}, {QStringLiteral("--data-size")},
       {QStringLiteral("--allow-key-change"), CliOption::Flag}, {QStringLiteral("--apk-jobs")},
       {QStringLiteral("--avb-key"), CliOption::NamedPathValue},
       {QStringLiteral("--avb-disable-verification"), CliOption::Flag}},
      runPack}});

} // namespace
