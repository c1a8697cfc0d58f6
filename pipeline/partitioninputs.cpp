/*
 * Keeps a record in ./tmp/partition-inputs.txt that pairs each partition image with a SHA-256
 * digest of its inputs and a stamp of its first-level file, so a pack can decide whether the image
 * can be reused. The digest walks the partition's second-level folder and hashes each entry's
 * lstat metadata rather than its bytes, then adds the build size and label, and, for boot images
 * that still carry one, the contents of the device-tree files. recordUnpackedInputs writes the
 * record from scratch, and partitionUnchanged recomputes both values and compares them.
 * notePartitionBuilt and noteDeviceTreeGenerated rewrite the record only when it already exists.
 */
#include "partitioninputs.h"

#include "android/buildprop.h"
#include "core/runlog.h"
#include "imageformats/atomicoutput.h"
#include "pipeline/worktree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The header starts with '#', so readRecord skips it the same way it skips empty lines.
constexpr char kHeader[] = "# partition images and what they were made from: name, inputs digest, image stamp";
// Key of the line for the .dtd description. It is not in sources(), so sourceFor returns null for
// it and partitionUnchanged answers false.
const QString kDeviceTree = QStringLiteral("devicetree");

// One tracked partition: its record name, which also makes its image file name, its folder, and
// whether the device-tree files count among its inputs.
struct PartitionSource
{
    const char *name;
    const char *folder;           // below ./tmp/level2/
    std::vector<std::string> out; // what the pack itself writes into the folder, left out
    // Only boot and recovery set this, and even for them carriesDeviceTreeNow can drop the device
    // tree from the digest.
    bool carriesDeviceTree;
};

// A function-local static, built once on first use; its order is the order of
// recordedPartitionNames and of the loop in recordUnpackedInputs.
const std::vector<PartitionSource> &sources()
{
    static const std::vector<PartitionSource> table = {
        {"system", "system", {}, false},
        {"data", "data", {}, false},
        {"media", "media", {}, false},
        {"logo", "logo_res", {}, false},
        {"boot", "kernel", {"ramdisk.cpio", "ramdisk.cpio.gz", "boot_new.img"}, true},
        {"recovery", "recovery", {"ramdisk.cpio", "ramdisk.cpio.gz", "recovery_new.img"}, true},
        {"vendor_boot", "vendor_boot", {"vendor_ramdisk.new", "vendor_ramdisk_table.new", "vendor_boot_new.img"}, false},
    };
    return table;
}

// Linear search on the exact, case-sensitive name; any name outside the table gives null.
const PartitionSource *sourceFor(const QString &name)
{
    for (const PartitionSource &s : sources())
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

QString folderOf(const PartitionSource &s)
{
    return QStringLiteral("./tmp/level2/") + QLatin1String(s.folder);
}

// The nanoseconds are not zero-padded: tv_sec 12 with tv_nsec 5 gives "12.5". The result is a
// token to compare, not a decimal value.
QByteArray nanoseconds(const struct timespec &t)
{
    return QByteArray::number(qint64(t.tv_sec)) + '.' + QByteArray::number(qint64(t.tv_nsec));
}

// One entry's metadata as the digest takes it.
bool addEntry(QCryptographicHash &hash, const std::string &relative, const std::string &path)
{
    struct stat st{};
    // lstat describes a symlink itself, not its target. If an entry vanished after it was listed,
    // the whole tree state becomes empty.
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    QByteArray line = QByteArray::fromStdString(relative);
    // Relative name, NUL, mode in octal, uid, gid, size, modification and change times, and inode,
    // so a chmod or chown changes the line just as an edit does.
    line += '\0' + QByteArray::number(uint(st.st_mode), 8) + ' ' + QByteArray::number(uint(st.st_uid)) + ' '
            + QByteArray::number(uint(st.st_gid)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' '
            + nanoseconds(st.st_mtim) + ' ' + nanoseconds(st.st_ctim) + ' ' + QByteArray::number(quint64(st.st_ino));
    // The link target goes after a second NUL, so pointing a link elsewhere also shows in the
    // text.
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec)
            return false;
        line += '\0' + QByteArray::fromStdString(target.string());
    }
    line += '\n';
    hash.addData(line);
    return true;
}

// The state of a folder's tree: every entry below it in the sorted order of
// the relative names, the names in leftOut at the top excepted. Empty when
// the folder is missing or cannot be read whole.
QByteArray treeState(const QString &folder, const std::vector<std::string> &leftOut)
{
    namespace fs = std::filesystem;
    const fs::path root(QFile::encodeName(folder).toStdString());
    std::error_code ec;
    // symlink_status does not follow links, so a symlink standing in for the folder also gives the
    // empty state.
    if (!fs::is_directory(fs::symlink_status(root, ec)))
        return {};
    std::vector<std::string> names;
    // With directory_options::none, symlinked directories are not entered, and any error sets ec
    // and ends the walk, so a partial listing never yields a digest.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(root).generic_string();
        // Exclusions apply only at the top level: a ramdisk.cpio deeper in the tree still counts.
        // disable_recursion_pending also skips the contents of an excluded directory.
        if (it.depth() == 0 && std::find(leftOut.begin(), leftOut.end(), relative) != leftOut.end()) {
            it.disable_recursion_pending();
            continue;
        }
        names.push_back(relative);
    }
    if (ec)
        return {};
    // Sorting makes the digest independent of the order in which the file system lists entries.
    std::sort(names.begin(), names.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string &relative : names)
        if (!addEntry(hash, relative, (root / relative).string()))
            return {};
    // Hex SHA-256 is 64 characters, the length readRecord requires of an inputs field.
    return hash.result().toHex();
}

// A small file by content: its SHA-256, or "-" when it is not there.
QByteArray contentDigest(const QString &path)
{
    QFile file(path);
    // "-" and "?" are not hex digests, so a missing file or a failed read can never match a real
    // content digest.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("-");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArrayLiteral("?");
    return hash.result().toHex();
}

// The device trees a boot image may carry, by content: the blob and the
// multi-DTB image the device-tree page or the pack generates, and the one in
// the package.
QByteArray deviceTreeState()
{
    QByteArray state;
    // Each line is path=digest, so a file that appears or disappears changes the state as much as
    // an edit does.
    for (const char *path : {"./tmp/tarvo.dtb", "./tmp/dt.img", "./tmp/level1/tarvo.dtb"})
        state += QByteArray(path) + '=' + contentDigest(QString::fromLatin1(path)) + '\n';
    return state;
}

// Whether a boot image is built with the device tree: a boot image of header
// version 3 or later has none (vendor_boot carries the board's), so a new
// DTB does not make it change.
bool carriesDeviceTreeNow(const PartitionSource &s)
{
    const QString image = QFileInfo(level1File(partitionImageName(QLatin1String(s.name)))).fileName();
    QFile field(folderOf(s) + QLatin1Char('/') + image + QStringLiteral("-header_version"));
    if (!field.open(QIODevice::ReadOnly))
        return true;
    bool ok = false;
    const int version = field.readAll().trimmed().toInt(&ok);
    // "2" gives true and "4" gives false; a missing or non-numeric field gives true, so the device
    // tree is included whenever the version is in doubt.
    return !ok || version < 3;
}

// The digest of a partition's inputs; empty when they cannot be read.
QByteArray inputsDigest(const PartitionSource &s, const PartitionBuild &build)
{
    const QByteArray tree = treeState(folderOf(s), s.out);
    if (tree.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(tree);
    // Size and label follow the tree state, so the same folder built at another size or with
    // another label gets another digest.
    hash.addData("\nsize=" + QByteArray::number(build.sizeMb) + "\nlabel=" + build.label.toUtf8() + '\n');
    if (s.carriesDeviceTree && carriesDeviceTreeNow(s))
        hash.addData(deviceTreeState());
    return hash.result().toHex();
}

// Which file the first-level image is, as it was last written.
QByteArray imageStamp(const QString &name)
{
    const QString path = level1File(partitionImageName(name));
    struct stat st{};
    // stat follows links and requires a regular file. A file renamed into place brings its own
    // inode and change time, so a replaced image no longer matches its stamp.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return QByteArray::number(qint64(st.st_size)) + ':' + nanoseconds(st.st_mtim) + ':' + nanoseconds(st.st_ctim)
           + ':' + QByteArray::number(quint64(st.st_ino));
}

// The .dtd files of ./tmp/level1 but tarvo.dtd, by name and content.
QByteArray deviceTreeDescriptionDigest()
{
    QStringList names;
    // Hidden files are listed too, and entries are sorted by name so the digest does not depend on
    // listing order. Both the suffix test and the exclusion ignore case.
    const QStringList entries = QDir(QStringLiteral("./tmp/level1")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries)
        if (QFileInfo(entry).suffix().compare(QLatin1String("dtd"), Qt::CaseInsensitive) == 0
            && entry.compare(QLatin1String("tarvo.dtd"), Qt::CaseInsensitive) != 0)
            names << entry;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &name : names)
        hash.addData(name.toUtf8() + '\0' + contentDigest(QStringLiteral("./tmp/level1/") + name) + '\n');
    return hash.result().toHex();
}

// The two fields of one record line, both kept as raw text and compared byte for byte.
struct Entry
{
    QByteArray inputs;
    QByteArray stamp;
};

using Record = std::map<QString, Entry>;

// present reports whether the file exists even when it cannot be opened. When a name appears
// twice, the later line wins.
Record readRecord(bool *present = nullptr)
{
    Record record;
    QFile file(partitionInputsPath());
    if (present)
        *present = file.exists();
    if (!file.open(QIODevice::ReadOnly))
        return record;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // Anything but a whole line with a full digest vouches for nothing.
        if (fields.size() != 3 || fields[1].size() != 64 || fields[2].isEmpty())
            continue;
        record[QString::fromUtf8(fields[0])] = Entry{fields[1], fields[2]};
    }
    return record;
}

// The whole file is rebuilt from the map, so lines come out sorted by name. It is written with
// mode 0644, and a failure is logged and returned, not thrown.
bool writeRecord(const Record &record)
{
    QByteArray text = QByteArray(kHeader) + '\n';
    for (const auto &[name, entry] : record)
        text += name.toUtf8() + '\t' + entry.inputs + '\t' + entry.stamp + '\n';
    std::string why;
    if (!writeFileAtomically(QFile::encodeName(partitionInputsPath()).toStdString(),
                             std::string_view(text.constData(), size_t(text.size())), why, 0644, false)) {
        logWarning(QStringLiteral("Cannot write %1: %2").arg(partitionInputsPath(), QString::fromStdString(why)));
        return false;
    }
    return true;
}

} // namespace

QStringList recordedPartitionNames()
{
    QStringList names;
    for (const PartitionSource &s : sources())
        names << QLatin1String(s.name);
    return names;
}

QString partitionImageName(const QString &name)
{
    return name + QStringLiteral(".PARTITION");
}

QString partitionInputsPath()
{
    return QStringLiteral("./tmp/partition-inputs.txt");
}

// Each partition gets the build the pack would use: data and media take their default size, or 0
// when there is none, and media's label is empty when there is no disk name. A partition whose
// digest or stamp cannot be computed gets no line, so it counts as changed. The devicetree line is
// always written.
bool recordUnpackedInputs(int systemSizeMb)
{
    Record record;
    for (const PartitionSource &s : sources()) {
        const QString name = QLatin1String(s.name);
        PartitionBuild build;
        if (name == QLatin1String("system"))
            build.sizeMb = systemSizeMb;
        else if (name == QLatin1String("data") || name == QLatin1String("media"))
            build.sizeMb = defaultPartitionSizeMb(name).value_or(0);
        if (name == QLatin1String("media"))
            build.label = QString::fromLocal8Bit(getDiskName().value_or(QByteArray()));
        const QByteArray inputs = inputsDigest(s, build);
        const QByteArray stamp = imageStamp(name);
        if (!inputs.isEmpty() && !stamp.isEmpty())
            record[name] = Entry{inputs, stamp};
    }
    // "-" only keeps the third field non-empty, so readRecord accepts the line.
    record[kDeviceTree] = Entry{deviceTreeDescriptionDigest(), QByteArrayLiteral("-")};
    return writeRecord(record);
}

// The checks run in order: a known name, a recorded line, a matching stamp (a single stat), and
// only then the tree walk for the inputs digest.
bool partitionUnchanged(const QString &name, const PartitionBuild &build)
{
    const PartitionSource *s = sourceFor(name);
    if (!s)
        return false;
    const Record record = readRecord();
    const auto found = record.find(name);
    if (found == record.end())
        return false;
    const QByteArray stamp = imageStamp(name);
    if (stamp.isEmpty() || stamp != found->second.stamp)
        return false;
    const QByteArray inputs = inputsDigest(*s, build);
    return !inputs.isEmpty() && inputs == found->second.inputs;
}

void notePartitionBuilt(const QString &name, const PartitionBuild &build)
{
    const PartitionSource *s = sourceFor(name);
    bool present = false;
    Record record = readRecord(&present);
    // Without a record of the unpack there is nothing to keep up to date.
    if (!s || !present)
        return;
    const QByteArray inputs = inputsDigest(*s, build);
    const QByteArray stamp = imageStamp(name);
    // When either value cannot be computed, the line is dropped, so the next pack rebuilds this
    // image instead of trusting an outdated line.
    if (inputs.isEmpty() || stamp.isEmpty())
        record.erase(name);
    else
        record[name] = Entry{inputs, stamp};
    writeRecord(record);
}

bool deviceTreeDescriptionChanged()
{
    const Record record = readRecord();
    const auto found = record.find(kDeviceTree);
    // No devicetree line means there is nothing to compare with, so the description counts as
    // unchanged.
    if (found == record.end())
        return false;
    return deviceTreeDescriptionDigest() != found->second.inputs;
}

void noteDeviceTreeGenerated()
{
    bool present = false;
    Record record = readRecord(&present);
    if (!present)
        return;
    record[kDeviceTree] = Entry{deviceTreeDescriptionDigest(), QByteArrayLiteral("-")};
    writeRecord(record);
}
