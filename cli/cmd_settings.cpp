// imagewright-cli settings export|import ARCHIVE [--product] [--default] [--partition]:
// the settings archive of the workspace's work tree, so that one product's
// settings can be applied to many packages in a script (unpack, import, pack).

#include "cli.h"

#include "android/buildprop.h"
#include "android/settingsarchive.h"
#include "pipeline/worktree.h"

#include <QFileInfo>

namespace {

// The order in which groups are checked, exported and imported. The values are bit flags, combined
// with | in groupsAsked and groupsOfWorkTree.
const SettingGroup kGroups[] = {SettingProduct, SettingDefault, SettingPartition};

// Gives the label used in progress and error messages. SettingPartition and any unlisted value
// both fall to the default branch.
QString groupName(SettingGroup g)
{
    switch (g) {
    case SettingProduct:
        return QStringLiteral("product information");
    case SettingDefault:
        return QStringLiteral("default settings");
    default:
        return QStringLiteral("partition table");
    }
}

// The groups named on the command line; 0 when none is.
int groupsAsked(const CliArgs &a)
{
    int groups = 0;
    if (a.has(QStringLiteral("--product")))
        groups |= SettingProduct;
    if (a.has(QStringLiteral("--default")))
        groups |= SettingDefault;
    if (a.has(QStringLiteral("--partition")))
        groups |= SettingPartition;
    return groups;
}

// The groups the work tree holds: what an export can take and an import can change.
int groupsOfWorkTree()
{
    // The paths are relative to the current directory, so the command has to run from the
    // workspace root. Each group counts as present for one reason: build.prop exists, the decoded
    // SettingsProvider is a directory, or the bootloader's PARTITION file exists in level 1.
    int groups = 0;
    if (QFileInfo::exists(QStringLiteral("./tmp/level2/system/build.prop")))
        groups |= SettingProduct;
    if (QFileInfo(QStringLiteral("./tmp/level2/apk/SettingsProvider")).isDir())
        groups |= SettingDefault;
    if (QFileInfo::exists(level1File(QStringLiteral("bootloader.PARTITION"))))
        groups |= SettingPartition;
    return groups;
}

// Returns false unless tmp/level1/image.cfg exists, which is taken to mean a package has been
// unpacked. Both subcommands stop at once on false.
bool prepareWorkTree()
{
    if (!QFileInfo::exists(QStringLiteral("./tmp/level1/image.cfg")))
        return false;
    // The resource and property readers go through the roots an unpack records.
    if (QFileInfo(QStringLiteral("./tmp/level2/system")).isDir())
        initApkInfo();
    return true;
}

// Checks are done in order: a work tree exists, then every asked group is present, then at least
// one group is chosen. Only after all three pass is anything written.
int runExport(const CliArgs &a)
{
    if (!prepareWorkTree())
        return cliFailed(QStringLiteral("imagewright-cli: the work tree holds no unpacked package (tmp/level1/image.cfg)"));
    const int present = groupsOfWorkTree();
    int groups = groupsAsked(a);
    if (groups == 0)
        groups = present;
    for (SettingGroup g : kGroups) {
        if ((groups & g) && !(present & g))
            return cliFailed(QStringLiteral("imagewright-cli: the work tree holds no %1").arg(groupName(g)));
    }
    // This triggers only when no flag was given and the work tree holds no group at all. Asked
    // groups that are missing already failed in the loop above.
    if (groups == 0)
        return cliFailed(QStringLiteral("imagewright-cli: the work tree holds none of the settings"));
    // If the setting folder cannot be made, the export stops before any group is exported.
    if (!makeSettingFolder())
        return cliFailed(QStringLiteral("Creat Setting path failed!"));

    // Groups are exported in a fixed order: product, default, partition. The first failure ends
    // the command, and no archive is created.
    if (groups & SettingProduct) {
        cliStatus(QStringLiteral("Export %1").arg(groupName(SettingProduct)));
        if (!exportProductInfoDb())
            return cliFailed(QStringLiteral("Export ProductInfoSetting failed!"));
    }
    if (groups & SettingDefault) {
        cliStatus(QStringLiteral("Export %1").arg(groupName(SettingDefault)));
        switch (exportDefaultSettingDb()) {
        case DefaultExport::Done:
            break;
        case DefaultExport::NoBookmarks:
            return cliFailed(QStringLiteral("getBookMarks failed!"));
        case DefaultExport::WriteFailed:
            return cliFailed(QStringLiteral("Export DefaultSetting failed!"));
        }
    }
    if (groups & SettingPartition) {
        cliStatus(QStringLiteral("Export %1").arg(groupName(SettingPartition)));
        switch (exportPartitionDb()) {
        case PartitionExport::Done:
            break;
        case PartitionExport::CannotOpen:
            return cliFailed(QStringLiteral("Open UBoot file failed!"));
        case PartitionExport::WriteFailed:
            return cliFailed(QStringLiteral("Export Partition failed!"));
        }
    }
    QString error;
    // The archive is built only after every chosen group exported. It is given the same group mask
    // that was exported.
    if (!createSettingArchive(a.positional.first(), groups, &error))
        return cliFailed(QStringLiteral("imagewright-cli: %1").arg(error));
    return cliDone(QStringLiteral("Export Setting success! %1").arg(a.positional.first()));
}

int runImport(const CliArgs &a)
{
    if (!prepareWorkTree())
        return cliFailed(QStringLiteral("imagewright-cli: the work tree holds no unpacked package (tmp/level1/image.cfg)"));
    QString error;
    // Returns the bit mask of groups found in the archive. Zero means the archive held none of
    // them or could not be read, and error then explains why.
    const int inArchive = extractSettingArchive(a.positional.first(), &error);
    if (inArchive == 0)
        return cliFailed(QStringLiteral("imagewright-cli: %1").arg(error));
    int groups = groupsAsked(a);
    // With no group flags, every group in the archive is imported.
    if (groups == 0)
        groups = inArchive;
    const int present = groupsOfWorkTree();
    // Every chosen group must be in both the archive and the work tree. The whole loop runs before
    // any import, so a missing group fails the command with the work tree untouched.
    for (SettingGroup g : kGroups) {
        if (!(groups & g))
            continue;
        if (!(inArchive & g))
            return cliFailed(QStringLiteral("imagewright-cli: the archive holds no %1").arg(groupName(g)));
        if (!(present & g))
            return cliFailed(QStringLiteral("imagewright-cli: the work tree holds no %1").arg(groupName(g)));
    }

    // Counts the groups that were actually written. A group that reports nothing to write does not
    // count.
    int written = 0;
    // A group that held nothing to write is said, and the rest go on; a
    // refused or failed group ends the import, naming the value or the write.
    const auto report = [&](SettingGroup g, const GroupImport &r, const QString &failed) {
        switch (r.outcome) {
        case ImportOutcome::Written:
            ++written;
            cliStatus(QStringLiteral("%1 %2").arg(groupName(g), r.message));
            return true;
        case ImportOutcome::NothingToWrite:
            cliStatus(QStringLiteral("%1: nothing to write (%2)").arg(groupName(g), r.message));
            return true;
        default:
            cliStatus(QStringLiteral("%1: %2").arg(failed, r.message));
            return false;
        }
    };
    if (groups & SettingProduct) {
        cliStatus(QStringLiteral("Import %1").arg(groupName(SettingProduct)));
        ProductInfo info;
        if (!report(SettingProduct, importProductInfoDb(info), QStringLiteral("Import ProductInfo Setting failed!")))
            return cliFailed(QStringLiteral("Import ProductInfo Setting failed!"));
    }
    if (groups & SettingDefault) {
        cliStatus(QStringLiteral("Import %1").arg(groupName(SettingDefault)));
        DefaultSettings settings;
        if (!report(SettingDefault, importDefaultSettingDb(settings), QStringLiteral("Import DefaultSetting failed!")))
            return cliFailed(QStringLiteral("Import DefaultSetting failed!"));
    }
    // The partition result is checked in order: read, refused values, bootloader opened, then both
    // modify steps. The first three each end the command at once.
    if (groups & SettingPartition) {
        cliStatus(QStringLiteral("Import %1").arg(groupName(SettingPartition)));
        const PartitionImport r = importPartitionDb();
        if (!r.read)
            return cliFailed(QStringLiteral("Import PartitionSetting failed!"));
        if (!r.refused.isEmpty())
            return cliFailed(QStringLiteral("Import PartitionSetting failed! %1").arg(r.refused));
        if (!r.opened)
            return cliFailed(QStringLiteral("Open UBoot file failed!"));
        // Both step failures are printed before failing, so the output shows whether one step or
        // both went wrong.
        if (!r.step1)
            cliStatus(QStringLiteral("error: modify partition step1 failed!"));
        if (!r.step2)
            cliStatus(QStringLiteral("error: modify partition step2 failed!"));
        if (!r.step1 || !r.step2)
            return cliFailed(QStringLiteral("Import Partition Setting failed!"));
        ++written;
    }
    // If every chosen group had nothing to write, the command still fails, even though no step
    // went wrong.
    if (written == 0)
        return cliFailed(QStringLiteral("imagewright-cli: nothing was imported: the chosen settings hold nothing to write"));
    return cliDone(QStringLiteral("Import Setting success! %1").arg(a.positional.first()));
}

// The same three flags serve both export and import.
const QList<CliOption> kGroupOptions = {{QStringLiteral("--product"), CliOption::Flag},
                                        {QStringLiteral("--default"), CliOption::Flag},
                                        {QStringLiteral("--partition"), CliOption::Flag}};

const CliRegistrar registrar(
    QStringLiteral("settings"), QStringLiteral("export the settings of the work tree to an archive, or import them"),
    QStringLiteral(
        "Usage: imagewright-cli settings export ARCHIVE [--product] [--default] [--partition]\n"
        "       imagewright-cli settings import ARCHIVE [--product] [--default] [--partition]\n\n"
        "export writes the chosen settings of the workspace's work tree into the zip\n"
        "archive ARCHIVE: --product the product information (build.prop), --default the\n"
        "default settings with the browser bookmarks, --partition the partition table of\n"
        "the bootloader. Without a choice, every group the work tree holds.\n\n"
        "import applies the chosen groups of ARCHIVE to the work tree of another unpacked\n"
        "package (without a choice, every group the archive holds); pack afterwards to\n"
        "get the changed package. A group that is asked for but missing in the archive\n"
        "or the work tree fails the command before anything is changed.\n\n"
        "Progress and errors go to standard error. Exit status 1 when any step failed."),
    {{QStringLiteral("export"), {{QStringLiteral("ARCHIVE")}}, kGroupOptions, runExport},
     {QStringLiteral("import"), {{QStringLiteral("ARCHIVE")}}, kGroupOptions, runImport}});

} // namespace
