/*
 * Splits the vendor_boot partition image into a folder tree, and later rebuilds the image from
 * that tree. unpackVendorBoot clears kFolder and runs unpackbootimg. It then cuts the vendor
 * ramdisk into one slice per table entry (or one slice when there is no table), gunzips and
 * extracts each slice, and writes kList and an initrd.tree fingerprint per folder. packVendorBoot
 * depends on those files, so it must run after an unpack. It re-archives only trees whose
 * fingerprint changed and concatenates all ramdisk bytes. It patches sizes and offsets into the
 * table, then calls mkbootimg with the header fields the unpack left. It then restores the
 * verified-boot footer and copies the result over the level-1 image. boardInitScript reads the
 * same kList to search the extracted trees.
 */
#include "pipeline/vendorbootstage.h"

#include "core/archivehelper.h"
#include "core/gziphelper.h"
#include "core/runlog.h"
#include "core/toolargv.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/bootimg.h"
#include "imageformats/byteorder.h"
#include "imageformats/ramdisk.h"
#include "imageformats/safename.h"
#include "pipeline/superstage.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Holds everything the unpack writes and the pack reads; unpackVendorBoot deletes it first, so
// edits in it do not survive a new unpack.
const QString kFolder = QStringLiteral("./tmp/level2/vendor_boot");
// One line per vendor ramdisk, "folder name type", in table order: the pack patches table entry i
// for line i, so the order must not change.
const QString kList = QStringLiteral("ramdisks.txt");
constexpr int kEntrySize = 108; // size, offset, type, name[32], board id[16 words]

// Logs the text, stores it when error is non-null and returns false, so callers can write "return
// failWith(...)".
bool failWith(QString *error, const QString &text)
{
    logInfo(text);
    if (error)
        *error = text;
    return false;
}

// A missing, unreadable or empty file all give an empty array; callers treat an empty
// vendor_ramdisk_table as "no table".
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes, QString *error)
{
    std::string why;
    if (!writeFileAtomically(QFile::encodeName(path).toStdString(), std::string_view(bytes.constData(), bytes.size()),
                             why, 0666, false))
        return failWith(error, QString::fromStdString(why));
    return true;
}

// The level-1 image's file name as actually spelled on disk; the unpacker's header field files
// start with it, so the pack builds their prefix from it.
QString imageName()
{
    return QFileInfo(level1File(QStringLiteral("vendor_boot.partition"))).fileName();
}

// One ramdisk as kList records it: folder under kFolder, display name, and table type (0 when the
// image has no table).
struct Ramdisk
{
    QString folder;
    QString name;
    quint32 type = 0;
};

} // namespace

bool packageHasVendorBoot()
{
    return level1FileExists(QStringLiteral("vendor_boot.partition"));
}

// Tries the boot ramdisk first, then each kList folder in list order. For the line "ramdisk_vendor
// vendor 0" and name "init.rc" it checks kFolder/ramdisk_vendor/initrd/init.rc. Lines with an
// empty or unsafe folder are skipped. When nothing matches, the boot path is returned even though
// it does not exist.
QString boardInitScript(const QString &name)
{
    const QString boot = QStringLiteral("./tmp/level2/kernel/initrd/") + name;
    if (QFileInfo::exists(boot))
        return boot;
    for (const QByteArray &line : readAll(kFolder + QLatin1Char('/') + kList).split('\n')) {
        const QByteArray folder = line.left(line.indexOf(' '));
        if (folder.isEmpty() || !isSafeEntryName(folder.toStdString()))
            continue;
        const QString path = kFolder + QLatin1Char('/') + QString::fromUtf8(folder) + QStringLiteral("/initrd/") + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return boot;
}

bool unpackVendorBoot(QString *error)
{
    const QString image = level1File(QStringLiteral("vendor_boot.partition"));
    logInfo(QStringLiteral("unpack ") + image);
    // Clearing first keeps folders and fingerprints of an earlier image out of the new kList.
    QDir(kFolder).removeRecursively();
    if (!QDir().mkpath(kFolder))
        return failWith(error, QStringLiteral("cannot create ") + kFolder);
    const int split = unpackbootimg(QFile::encodeName(image).constData(), QFile::encodeName(kFolder).constData());
    if (split != IMG_OK)
        return failWith(error, QStringLiteral("unpackbootimg %1 failed: %2").arg(image).arg(split));

    const QByteArray all = readAll(kFolder + QStringLiteral("/vendor_ramdisk"));
    const QByteArray table = readAll(kFolder + QStringLiteral("/vendor_ramdisk_table"));
    struct Slice
    {
        Ramdisk ramdisk;
        qint64 offset, size;
    };
    QList<Slice> slices;
    // At least one whole 108-byte entry selects per-entry slices. Trailing bytes short of an entry
    // are ignored: a 250-byte table gives entries at 0 and 108 only.
    if (table.size() >= kEntrySize) {
        for (int i = 0; i + kEntrySize <= table.size(); i += kEntrySize) {
            const auto *e = reinterpret_cast<const unsigned char *>(table.constData() + i);
            // Size is read at byte 0 and offset at byte 4 of the entry. Both are held in qint64,
            // so their sum cannot wrap: offset 0xFFFFFFF0 plus size 0x20 exceeds all.size() and is
            // rejected.
            const qint64 size = getLe32(e), offset = getLe32(e + 4);
            if (offset + size > all.size())
                return failWith(error, QStringLiteral("vendor ramdisk %1 runs past the vendor ramdisk (%2 bytes)")
                                           .arg(i / kEntrySize)
                                           .arg(all.size()));
            const QByteArray raw(reinterpret_cast<const char *>(e + 12), 32);
            // The name is bytes 12..43, up to the first NUL, or all 32 bytes when there is none.
            QString name = QString::fromLatin1(raw.left(raw.indexOf('\0') < 0 ? 32 : raw.indexOf('\0')));
            QString folder = QStringLiteral("ramdisk_") + name;
            // A name that is not a plain word (letters, digits, "_", "-", "."),
            // or is used twice, gives way to the entry's index.
            static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
            // Only slices accepted so far are compared, so the first holder of a name keeps it and
            // later duplicates fall back.
            const bool taken = std::any_of(slices.begin(), slices.end(), [&](const Slice &s) { return s.ramdisk.folder == folder; });
            if (!plain.match(name).hasMatch() || taken || !isSafeEntryName(QFile::encodeName(folder).toStdString())) {
                // The fallback has no underscore, so it can never equal a "ramdisk_<name>" folder.
                // For example, an empty name (the regex needs one character) at entry 1 becomes
                // "ramdisk1".
                folder = QStringLiteral("ramdisk%1").arg(i / kEntrySize);
                name = folder;
            }
            // The type is the 32-bit word at byte 8; the board id and the rest of the entry are
            // not read.
            slices.append({{folder, name, getLe32(e + 8)}, offset, size});
        }
    } else {
        // With no table, one slice of type 0 covers the whole vendor ramdisk, possibly zero bytes.
        slices.append({{QStringLiteral("ramdisk_vendor"), QStringLiteral("vendor"), 0}, 0, all.size()});
    }

    QByteArray list;
    for (const Slice &s : slices) {
        const QString dir = kFolder + QLatin1Char('/') + s.ramdisk.folder;
        const QByteArray bytes = all.mid(s.offset, s.size);
        // kList is written only at the end, so a failed unpack leaves no kList and a later pack
        // stops with "no vendor ramdisks listed".
        list += QStringLiteral("%1 %2 %3\n").arg(s.ramdisk.folder, s.ramdisk.name).arg(s.ramdisk.type).toUtf8();
        if (!QDir().mkpath(dir) || !writeAll(dir + QStringLiteral("/ramdisk.img"), bytes, error))
            return false;
        // A slice without the gzip leading bytes keeps only ramdisk.img, with no initrd or
        // initrd.tree. The pack then reuses ramdisk.img because initrd is not a directory.
        if (!bytes.startsWith("\x1f\x8b")) {
            logWarning(QStringLiteral("vendor ramdisk %1 is not gzip-compressed: kept as it is").arg(s.ramdisk.name));
            continue;
        }
        const QString cpio = dir + QStringLiteral("/ramdisk.cpio");
        const GzipResult gz = gunzipFile(dir + QStringLiteral("/ramdisk.img"), cpio);
        if (!gz.ok)
            return failWith(error, QStringLiteral("vendor ramdisk %1: %2").arg(s.ramdisk.name, gz.error));
        ExtractOptions options;
        options.keepOutsideLinks = true; // a ramdisk's links point at absolute paths of the device
        const ArchiveResult extracted = extractArchive(cpio, dir + QStringLiteral("/initrd"), options);
        // The cpio is removed whether or not extraction succeeded.
        QFile::remove(cpio);
        for (const QString &refused : extracted.refused)
            logWarning(QStringLiteral("ramdisk entry left out: ") + refused);
        if (!extracted.ok)
            return failWith(error, QStringLiteral("vendor ramdisk %1: %2").arg(s.ramdisk.name, extracted.error));
        // The pack compares a fresh fingerprint against this one to decide whether the tree was
        // edited.
        if (!writeAll(dir + QStringLiteral("/initrd.tree"), treeFingerprint(dir + QStringLiteral("/initrd")), error))
            return false;
    }
    return writeAll(kFolder + QLatin1Char('/') + kList, list, error);
}

// Reads kList, rebuilds or reuses each ramdisk's bytes, concatenates them in list order and writes
// the .new ramdisk and table. It then runs mkbootimg, restores the footer, and copies the output
// over the level-1 image.
bool packVendorBoot(QString *error, const VbmetaPackKeys &keys)
{
    QList<Ramdisk> ramdisks;
    for (const QByteArray &line : readAll(kFolder + QLatin1Char('/') + kList).split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        // split() gives an empty last element after the final newline; empty lines are skipped.
        if (line.isEmpty())
            continue;
        // The unpack writes only plain-word names or index names, so its lines always split into
        // exactly three words.
        if (words.size() != 3 || !isSafeEntryName(words[0].toStdString()))
            return failWith(error, QStringLiteral("%1: bad line \"%2\"").arg(kList, QString::fromUtf8(line)));
        ramdisks.append({QString::fromUtf8(words[0]), QString::fromUtf8(words[1]), words[2].toUInt()});
    }
    if (ramdisks.isEmpty())
        return failWith(error, QStringLiteral("no vendor ramdisks listed in ") + kList);
    QByteArray table = readAll(kFolder + QStringLiteral("/vendor_ramdisk_table"));
    // Entry i is patched for ramdisks[i], so the table must hold exactly one entry per listed
    // ramdisk.
    if (!table.isEmpty() && table.size() != ramdisks.size() * kEntrySize)
        return failWith(error, QStringLiteral("the vendor ramdisk table does not match ") + kList);

    QByteArray vendor;
    for (int i = 0; i < ramdisks.size(); ++i) {
        const QString dir = kFolder + QLatin1Char('/') + ramdisks[i].folder;
        const QString initrd = dir + QStringLiteral("/initrd");
        QByteArray bytes;
        // Rebuilt only when an extracted tree exists and its fingerprint differs from the one
        // saved at unpack; otherwise the unpacked bytes are used unchanged.
        if (QFileInfo(initrd).isDir() && treeFingerprint(initrd) != readAll(dir + QStringLiteral("/initrd.tree"))) {
            logInfo(QStringLiteral("mk vendor ramdisk ") + ramdisks[i].name);
            const QString cpio = dir + QStringLiteral("/ramdisk.cpio");
            const ToolArgv args({cpio, initrd});
            if (make_ramdisk_archive(args.argc(), args.argv()) != 0)
                return failWith(error, QStringLiteral("cannot archive the vendor ramdisk ") + ramdisks[i].name);
            const QString gz = dir + QStringLiteral("/ramdisk.cpio.gz");
            // Compression level 9; the cpio and gzip temporaries are removed once read.
            const GzipResult packed = gzipFile(cpio, gz, 9);
            QFile::remove(cpio);
            if (!packed.ok)
                return failWith(error, QStringLiteral("gzip of the vendor ramdisk %1 failed: %2").arg(ramdisks[i].name, packed.error));
            bytes = readAll(gz);
            QFile::remove(gz);
        } else {
            bytes = readAll(dir + QStringLiteral("/ramdisk.img"));
        }
        if (!table.isEmpty()) {
            auto *e = reinterpret_cast<unsigned char *>(table.data() + i * kEntrySize);
            // Only size and offset are rewritten, and the offset is the bytes gathered so far.
            // Ramdisks of 1000 and 500 bytes get (1000, 0) and (500, 1000); type, name and board
            // id stay as unpacked.
            putLe32(e, quint32(bytes.size()));
            putLe32(e + 4, quint32(vendor.size()));
        }
        vendor += bytes;
    }
    const QString newRamdisk = kFolder + QStringLiteral("/vendor_ramdisk.new");
    const QString newTable = kFolder + QStringLiteral("/vendor_ramdisk_table.new");
    if (!writeAll(newRamdisk, vendor, error) || (!table.isEmpty() && !writeAll(newTable, table, error)))
        return false;

    // The header fields the unpack wrote, under the image's own name.
    const QString prefix = kFolder + QLatin1Char('/') + imageName() + QLatin1Char('-');
    // Reads one header field file and drops a single trailing newline; a missing file gives an
    // empty string.
    auto field = [&](const char *name) {
        QByteArray text = readAll(prefix + QLatin1String(name));
        if (text.endsWith('\n'))
            text.chop(1);
        return QString::fromUtf8(text);
    };
    const QString output = kFolder + QStringLiteral("/vendor_boot_new.img");
    // header_version and cmdline are always passed, even empty; the fields in the loop below only
    // when present.
    QStringList words{QStringLiteral("mkbootimg"), QStringLiteral("--vendor_boot"), output,
                      QStringLiteral("--header_version"), field("header_version"), QStringLiteral("--vendor_ramdisk"),
                      newRamdisk, QStringLiteral("--vendor_cmdline"), field("cmdline")};
    for (const char *name : {"header_size", "board", "base", "kernel_offset", "ramdisk_offset", "tags_offset",
                             "dtb_offset", "pagesize"}) {
        const QString value = field(name);
        if (!value.isEmpty())
            words << QStringLiteral("--") + QLatin1String(name) << value;
    }
    if (QFileInfo::exists(kFolder + QStringLiteral("/dtb")))
        words << QStringLiteral("--dtb") << kFolder + QStringLiteral("/dtb");
    if (!table.isEmpty())
        words << QStringLiteral("--vendor_ramdisk_table") << newTable;
    if (QFileInfo::exists(kFolder + QStringLiteral("/bootconfig")))
        words << QStringLiteral("--vendor_bootconfig") << kFolder + QStringLiteral("/bootconfig");
    const ToolArgv arguments(words);
    logInfo(QStringLiteral("generate vendor_boot.img"));
    const int built = mkbootimg(arguments.argc(), arguments.argv());
    // The .new inputs are removed before the result is checked, on success and failure alike.
    QFile::remove(newRamdisk);
    QFile::remove(newTable);
    if (built != 0)
        return failWith(error, QStringLiteral("Can not generate new vendor_boot.img!"));
    QString why;
    QStringList notes;
    const QString target = level1File(QStringLiteral("vendor_boot.partition"));
    // The footer is restored on the output before the target is touched, so on failure the level-1
    // image is unchanged.
    if (!restoreFooter(QStringLiteral("vendor_boot"), target, output, keys, &notes, &why)) {
        QFile::remove(output);
        return failWith(error, why);
    }
    const bool replaced = replaceFileWithCopy(output, target, &why);
    QFile::remove(output);
    // On success error is left untouched.
    return replaced || failWith(error, why);
}
