// The package comparison: the container first, then each entry that changed
// through the layer that reads its kind.

#include "compare/packagediff.h"
#include "compare/difflayers.h"

#include "imageformats/byteorder.h"
#include "imageformats/rangecopy.h"
#include "imageformats/sparseformat.h"
#include "outside/orvimagepack/package.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Area name under which container-level changes are filed: the image list, and entries that were
// added, removed or changed as a whole.
const QString kPackageArea = QStringLiteral("package");

// Prints the size in decimal and the crc field as eight zero-padded lowercase hex digits; for
// example, size 4096 with crc 0xbeef gives "4096 bytes, crc32c 0000beef".
QString describeEntry(const orvpkg::PackageEntry &e)
{
    return QStringLiteral("%1 bytes, crc32c %2").arg(e.size).arg(e.crc, 8, 16, QLatin1Char('0'));
}

// Streams into a plain file (the layer's private copy of an entry); the
// container copies into its descriptor in the kernel where it can.
class FileSink final : public orvpkg::ByteSink
{
public:
    explicit FileSink(int descriptor) : fd(descriptor) {}
    bool write(const void *data, size_t length) override
    {
        // Writes at the sink's own offset rather than the descriptor's file position. pos moves
        // only after a complete write, so a failed write leaves it where it was.
        if (!rangecopy::writeExact(fd, pos, data, length))
            return false;
        pos += length;
        return true;
    }
    int descriptor() const override { return fd; }
    uint64_t position() const override { return pos; }
    // Called after bytes have been written through descriptor() without going through write(), so
    // that the next write() lands after them and not on top of them.
    void advanced(uint64_t count) override { pos += count; }

private:
    int fd;
    // Starts at 0 because extract() opens the target with O_TRUNC, so offset 0 is the start of an
    // empty file.
    uint64_t pos = 0;
};

// One opened package.
struct OpenPackage
{
    // source is declared before reader, so it is constructed first and destroyed after reader.
    orvpkg::FileSource source;
    orvpkg::PackageReader reader;
    QString path;

    // Stores path before anything can fail, because extract() uses it in its messages. Returns an
    // empty string on success, otherwise a message naming the file; the reader is opened only if
    // the source opened.
    QString open(const QString &file)
    {
        path = file;
        std::string why;
        if (!source.open(QFile::encodeName(file).toStdString(), why))
            return QStringLiteral("cannot open %1: %2").arg(file, QString::fromLocal8Bit(why.c_str()));
        if (reader.open(source) != orvpkg::PKG_OK)
            return QStringLiteral("%1 is not a valid package: %2")
                .arg(file, QString::fromLocal8Bit(reader.error().c_str()));
        return QString();
    }

    // Linear search that returns the first entry with exactly this name, or -1 if none matches.
    // With duplicate names, later ones are never found. comparePackages calls it once per entry of
    // the other package, so the cost grows with the product of the two entry counts.
    int indexOf(const std::string &name) const
    {
        const auto &entries = reader.entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return int(i);
        return -1;
    }

    // Streams entry index into target, checking its checksum on the way.
    QString extract(int index, const QString &target)
    {
        // Creates or truncates the target with owner-only permissions. The descriptor is closed
        // whether or not streaming succeeds, and the reader's error text is reported only after
        // the close.
        const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return QStringLiteral("cannot write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        FileSink sink(fd);
        const int result = reader.streamEntry(size_t(index), &sink);
        ::close(fd);
        if (result != orvpkg::PKG_OK)
            return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(reader.error().c_str()));
        return QString();
    }
};


// Case-sensitive prefix test; chooseLayer passes the lowercased name, so "Boot.img" also matches.
bool isBootImageName(const QString &name)
{
    return name.startsWith(QLatin1String("boot.")) || name.startsWith(QLatin1String("recovery."))
           || name.startsWith(QLatin1String("vendor_boot."));
}

// The first bytes of an entry, read in place.
QByteArray peekEntry(OpenPackage &pkg, int index, qint64 length)
{
    // The length is capped at the entry size, so a 300-byte entry peeked with 4096 yields 300
    // bytes. A failed read yields an empty array, which fails every magic test in chooseLayer.
    const orvpkg::PackageEntry &e = pkg.reader.entries()[size_t(index)];
    QByteArray head(qsizetype(std::min<uint64_t>(e.size, uint64_t(length))), '\0');
    if (!pkg.source.readAt(e.offset, head.data(), size_t(head.size())))
        return QByteArray();
    return head;
}

// Whole means the entry gets no inner comparison, only a note. Ext is the one layer read straight
// out of the package instead of from extracted copies.
enum class Layer { Boot, DeviceTree, Logo, Ext, Bootloader, Text, Whole };

// The tests run in a fixed order and the first match wins. For example, an ext image named
// logo.img becomes Logo, because the name test for Logo comes before the ext test. Content tests
// require both sides to agree, so an entry whose format changed falls through to later tests.
Layer chooseLayer(const QString &lower, const QByteArray &oldHead, const QByteArray &newHead, uint64_t oldSize,
                  uint64_t newSize)
{
    const auto isExt = [](const QByteArray &head) {
        const auto *p = reinterpret_cast<const unsigned char *>(head.constData());
        // Accepts either sparse::kMagic read little-endian at offset 0, or the ext superblock
        // magic 0xEF53 at byte 1080. The second test needs at least 1082 bytes of head, which the
        // 4096-byte peek provides for any entry that large.
        return (head.size() >= 4 && getLe32(p) == sparse::kMagic) || (head.size() >= 1082 && getLe16(p + 1080) == 0xEF53);
    };
    // "ANDROID!" images must also carry a boot, recovery or vendor_boot name; "VNDRBOOT" images
    // are accepted under any name.
    if ((isBootImageName(lower) && oldHead.startsWith("ANDROID!") && newHead.startsWith("ANDROID!"))
        || (oldHead.startsWith("VNDRBOOT") && newHead.startsWith("VNDRBOOT")))
        return Layer::Boot;
    if (looksLikeDeviceTree(oldHead) && looksLikeDeviceTree(newHead))
        return Layer::DeviceTree;
    if (lower.startsWith(QLatin1String("logo.")))
        return Layer::Logo;
    if (isExt(oldHead) && isExt(newHead))
        return Layer::Ext;
    if (lower.startsWith(QLatin1String("bootloader.")) || lower.startsWith(QLatin1String("ddr.")))
        return Layer::Bootloader;
    // Both entries must be at most 16 MiB (16 << 20 = 16,777,216 bytes). Only the peeked head is
    // checked for text, not the whole entry.
    if (oldSize <= (16 << 20) && newSize <= (16 << 20) && looksLikeText(oldHead) && looksLikeText(newHead))
        return Layer::Text;
    return Layer::Whole;
}

// Compares one entry present in both packages with different bytes.
QString compareEntry(OpenPackage &oldPkg, OpenPackage &newPkg, int oldIndex, int newIndex, const QString &tempRoot,
                     DiffCollector &out)
{
    // Both entries have the same name, because comparePackages pairs them by name. The old name
    // serves as the area and as the file name of the extracted copies.
    const orvpkg::PackageEntry &oldEntry = oldPkg.reader.entries()[size_t(oldIndex)];
    const orvpkg::PackageEntry &newEntry = newPkg.reader.entries()[size_t(newIndex)];
    const QString area = QString::fromStdString(oldEntry.name);
    const QString lower = area.toLower();
    // 4096 bytes covers every magic chooseLayer tests, the furthest being the two bytes at offset
    // 1080.
    const Layer layer = chooseLayer(lower, peekEntry(oldPkg, oldIndex, 4096), peekEntry(newPkg, newIndex, 4096),
                                    oldEntry.size, newEntry.size);
    if (layer == Layer::Whole) {
        out.note(QStringLiteral("%1: compared as a whole").arg(area));
        return QString();
    }

    // The folder is named after the old index, so each compared entry gets its own folder under
    // tempRoot. Separate old and new subfolders let both copies keep the entry's own name.
    const QString work = tempRoot + QLatin1Char('/') + QString::number(oldIndex);
    if (!QDir().mkpath(work + QStringLiteral("/old")) || !QDir().mkpath(work + QStringLiteral("/new")))
        return QStringLiteral("cannot create a temporary folder in %1").arg(tempRoot);
    // When the ext layer succeeds without adding a change, the count taken beforehand lets it
    // record a note explaining why the entry's bytes still differ.
    if (layer == Layer::Ext) {
        // Read in place: a system image is the bulk of a package.
        const qsizetype before = out.count();
        const LayerError e = diffExtImages(area, {oldPkg.path, oldEntry.offset, oldEntry.size},
                                           {newPkg.path, newEntry.offset, newEntry.size}, work, out);
        if (e.isEmpty() && out.count() == before)
            out.note(QStringLiteral("%1: the same files, owners, modes and labels; only the filesystem's own "
                                    "layout differs").arg(area));
        QDir(work).removeRecursively();
        return e;
    }
    const QString oldFile = work + QStringLiteral("/old/") + area;
    const QString newFile = work + QStringLiteral("/new/") + area;
    // The new entry is extracted only if the old one succeeded, so the first failure is the one
    // returned.
    QString why = oldPkg.extract(oldIndex, oldFile);
    if (why.isEmpty())
        why = newPkg.extract(newIndex, newFile);
    if (!why.isEmpty())
        return why;

    QString layerError;
    switch (layer) {
    case Layer::Boot:
        layerError = diffBootImages(area, oldFile, newFile, work, out);
        break;
    case Layer::DeviceTree:
        // 64u << 20 is 67,108,864 bytes. Within that limit readFileHead reads each whole file.
        if (oldEntry.size > (64u << 20) || newEntry.size > (64u << 20))
            layerError = QStringLiteral("%1: a device tree larger than 64 MiB").arg(area);
        else
            layerError = diffDeviceTrees(area, readFileHead(oldFile, 64 << 20), readFileHead(newFile, 64 << 20),
                                         QString(), out);
        break;
    case Layer::Logo:
        layerError = diffLogoImages(area, oldFile, newFile, work, out);
        break;
    // Never reached, because Ext returns above; the case keeps every enumerator handled.
    case Layer::Ext: // read in place above
        break;
    // Both probes always run and report whether they recognised their part. For example, table
    // true and ddr false produce "compared by its partition table; its other bytes as a whole".
    case Layer::Bootloader: {
        const bool table = diffPartitionTables(area, oldFile, newFile, out);
        const bool ddr = diffDdrSettings(area, oldFile, newFile, out);
        if (table || ddr)
            out.note(QStringLiteral("%1: compared by its %2; its other bytes as a whole")
                         .arg(area, table && ddr ? QStringLiteral("partition table and DDR parameters")
                                    : table      ? QStringLiteral("partition table")
                                                 : QStringLiteral("DDR parameters")));
        else
            out.note(QStringLiteral("%1: compared as a whole").arg(area));
        break;
    }
    case Layer::Text:
        // chooseLayer already limited Text entries to 16 MiB, so these reads take whole files.
        // This layer sets no error.
        diffTextLines(area, QString(), readFileHead(oldFile, 16 << 20), readFileHead(newFile, 16 << 20), out);
        break;
    case Layer::Whole:
        break;
    }
    // Removing each entry's folder after its comparison keeps at most one pair of extracted copies
    // on disk at a time.
    QDir(work).removeRecursively();
    return layerError;
}

} // namespace

// ---- Shared helpers of the layers

QuietStdio::QuietStdio()
{
    // Flushing before redirecting makes buffered output reach the real stdout and stderr instead
    // of /dev/null.
    std::fflush(stdout);
    std::fflush(stderr);
    // If /dev/null cannot be opened, nothing is redirected and nothing is saved. The destructor
    // restores only saved descriptors that are >= 0.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    // Descriptors 1 and 2 are swapped at process level, so every writer to stdout or stderr in the
    // process is silenced, whatever the thread. The /dev/null descriptor is closed because 1 and 2
    // now hold it.
    savedOut = ::dup(1);
    savedErr = ::dup(2);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
}

QuietStdio::~QuietStdio()
{
    // Flushes again before restoring, so output buffered while quiet goes to /dev/null and does
    // not surface afterwards.
    std::fflush(stdout);
    std::fflush(stderr);
    if (savedOut >= 0) {
        ::dup2(savedOut, 1);
        ::close(savedOut);
    }
    if (savedErr >= 0) {
        ::dup2(savedErr, 2);
        ::close(savedErr);
    }
}

// Returns false if either file cannot be opened, if the sizes differ, or on any read error or
// short read on one side. Files are compared in 1 MiB chunks until both reads return 0, so two
// empty files compare equal.
bool sameFileContent(const QString &a, const QString &b)
{
    QFile x(a), y(b);
    if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.size() != y.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    QByteArray bx(kChunk, Qt::Uninitialized), by(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 nx = x.read(bx.data(), kChunk), ny = y.read(by.data(), kChunk);
        if (nx != ny || nx < 0)
            return false;
        if (nx == 0)
            return true;
        if (std::memcmp(bx.constData(), by.constData(), size_t(nx)) != 0)
            return false;
    }
}

// Reads a zip, or a cpio under any compression filter libarchive supports, into members keyed by
// path. Each member stores a SHA-256 digest of all its data. Only members accepted by keep also
// store their bytes. Returns false, with why set, on a read failure or when a limit is crossed.
bool readArchiveMembers(const QString &path, bool zip, const std::function<bool(const QString &)> &keep,
                        QMap<QString, ArchiveMember> &members, QString &why)
{
    archive *a = archive_read_new();
    if (zip) {
        archive_read_support_format_zip(a);
    } else {
        archive_read_support_filter_all(a);
        archive_read_support_format_cpio(a);
    }
    const QByteArray name = QFile::encodeName(path);
    bool ok = archive_read_open_filename(a, name.constData(), 1 << 16) == ARCHIVE_OK;
    archive_entry *entry = nullptr;
    qint64 total = 0;
    while (ok) {
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        // Warnings are tolerated and failures stop the read. Reading also stops once more than
        // 200000 members have been stored.
        if (r < ARCHIVE_WARN || members.size() > 200000) {
            ok = false;
            break;
        }
        ArchiveMember m;
        const char *p = archive_entry_pathname(entry);
        m.path = QString::fromUtf8(p ? p : "");
        // Strips every leading "./", so "././etc/hosts" becomes "etc/hosts".
        while (m.path.startsWith(QLatin1String("./")))
            m.path.remove(0, 2);
        // The mode is written in octal, including the file type bits; for example, a regular file
        // with 0644 gives "100644".
        m.mode = QString::number(archive_entry_mode(entry), 8);
        m.owner = QStringLiteral("%1:%2").arg(archive_entry_uid(entry)).arg(archive_entry_gid(entry));
        if (const char *target = archive_entry_symlink(entry))
            m.link = QString::fromUtf8(target);
        const bool held = keep && keep(m.path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const void *buffer = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int d;
        while ((d = archive_read_data_block(a, &buffer, &size, &offset)) == ARCHIVE_OK) {
            const QByteArrayView view(static_cast<const char *>(buffer), qsizetype(size));
            hash.addData(view);
            m.size += qint64(size);
            total += qint64(size);
            // Blocks are appended only while the member's running size stays within 16 MiB, so a
            // larger held member keeps only a leading part of its data. The digest and size always
            // cover all of it.
            if (held && m.size <= (16 << 20))
                m.bytes.append(view);
        }
        // total counts data across all members. Going past 4 GiB (qint64(4) << 30 = 4,294,967,296
        // bytes) fails the whole read.
        if (d != ARCHIVE_EOF || total > (qint64(4) << 30)) {
            ok = false;
            break;
        }
        m.digest = hash.result();
        // A later member with the same path replaces the earlier one.
        members.insert(m.path, std::move(m));
    }
    if (!ok)
        why = QString::fromUtf8(archive_error_string(a) ? archive_error_string(a) : "unreadable");
    archive_read_free(a);
    return ok;
}

// Returns at most limit bytes. An unopenable file and an empty file both give an empty array.
QByteArray readFileHead(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(limit);
}

// Any NUL byte rules out text. Otherwise, bytes below 0x20 other than newline, carriage return and
// tab may make up at most 1%. For example, a 4096-byte head passes with 40 such bytes (4000 <=
// 4096) and fails with 41 (4100 > 4096). Bytes from 0x7f up are not counted, and empty input
// passes.
bool looksLikeText(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return false;
    qsizetype control = 0;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\n' && u != '\r' && u != '\t')
            ++control;
    }
    return control * 100 <= bytes.size();
}

// Parses key=value lines; both parts are trimmed and the split is at the first '=', so "a = b=c"
// gives key "a" and value "b=c". Lines that are blank, start with '#', lack '=' or start with '='
// are skipped. A repeated key keeps its last value.
QMap<QString, QString> readPropLines(const QByteArray &text)
{
    QMap<QString, QString> values;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        values.insert(QString::fromUtf8(line.left(eq).trimmed()), QString::fromUtf8(line.mid(eq + 1).trimmed()));
    }
    return values;
}

void diffTextLines(const QString &area, const QString &what, const QByteArray &oldText, const QByteArray &newText,
                   DiffCollector &out)
{
    // A trailing newline would leave an empty last element, so it is dropped. Trailing carriage
    // returns are cut so that CRLF and LF lines compare equal.
    auto lines = [](const QByteArray &text) {
        QList<QByteArray> list = text.split('\n');
        if (!list.isEmpty() && list.last().isEmpty())
            list.removeLast();
        for (QByteArray &line : list)
            if (line.endsWith('\r'))
                line.chop(1);
        return list;
    };
    const QList<QByteArray> a = lines(oldText), b = lines(newText);
    const QString prefix = what.isEmpty() ? QString() : what + QStringLiteral(": ");
    // Longest common subsequence for texts of a size where its table stays
    // small; beyond that the common head and tail only.
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const qsizetype n = a.size() - head - tail, m = b.size() - head - tail;
    std::vector<std::pair<qsizetype, qsizetype>> kept; // matched (old, new) line pairs in the middle
    // The 4,000,000 cap bounds the table to about 8 MB. It also keeps uint16_t cells safe: the
    // matched count cannot exceed min(n, m), which is at most 2000 under the cap. Above the cap
    // kept stays empty, so every middle line is reported, removals first.
    if (n > 0 && m > 0 && n * m <= 4'000'000) {
        std::vector<uint16_t> table(size_t((n + 1) * (m + 1)), 0);
        auto at = [&](qsizetype i, qsizetype j) -> uint16_t & { return table[size_t(i * (m + 1) + j)]; };
        // at(i, j) is the longest common subsequence length of the old lines from head+i and the
        // new lines from head+j. Row n and column m stay 0 and act as the empty suffixes.
        for (qsizetype i = n - 1; i >= 0; --i)
            for (qsizetype j = m - 1; j >= 0; --j)
                at(i, j) = a[head + i] == b[head + j] ? uint16_t(at(i + 1, j + 1) + 1)
                                                      : std::max(at(i + 1, j), at(i, j + 1));
        qsizetype i = 0, j = 0;
        // Equal lines are matched at once. Otherwise the walk skips the line whose removal keeps
        // the larger count, and ties skip the old line.
        while (i < n && j < m) {
            if (a[head + i] == b[head + j]) {
                kept.emplace_back(i, j);
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    qsizetype i = 0, j = 0;
    // Reports old lines up to toI as removed and new lines up to toJ as added, numbering each from
    // 1 within its own file. head is the same on both sides, so head + i + 1 and head + j + 1 are
    // true line numbers.
    auto flush = [&](qsizetype toI, qsizetype toJ) {
        for (; i < toI; ++i)
            out.add(area, PackageChange::Removed, prefix + QStringLiteral("line %1").arg(head + i + 1),
                    QString::fromUtf8(a[head + i]));
        for (; j < toJ; ++j)
            out.add(area, PackageChange::Added, prefix + QStringLiteral("line %1").arg(head + j + 1), QString(),
                    QString::fromUtf8(b[head + j]));
    };
    // Unmatched lines before each matched pair are reported, then the matched line is skipped on
    // both sides. The final flush reports what remains after the last match.
    for (const auto &[ki, kj] : kept) {
        flush(ki, kj);
        ++i;
        ++j;
    }
    flush(n, m);
}

// ---- The comparison

PackageDiffResult comparePackages(const QString &oldPackage, const QString &newPackage,
                                  const PackageDiffOptions &options)
{
    PackageDiffResult result;
    OpenPackage oldPkg, newPkg;
    // The new package is opened only if the old one opened, so the first failure is the error
    // returned.
    result.error = oldPkg.open(oldPackage);
    if (result.error.isEmpty())
        result.error = newPkg.open(newPackage);
    if (!result.error.isEmpty())
        return result;

    // The folder and its contents are removed when temp goes out of scope, which also covers the
    // early error returns below.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/imagewright-diff-XXXXXX"));
    if (!temp.isValid()) {
        result.error = QStringLiteral("cannot create a temporary folder: %1").arg(temp.errorString());
        return result;
    }
    DiffCollector out(result.changes, result.notes, options.keepPictures);

    // The image list.
    const QByteArray oldList = QByteArray::fromStdString(oldPkg.reader.imageList());
    const QByteArray newList = QByteArray::fromStdString(newPkg.reader.imageList());
    // The image list is diffed line by line, but only when its bytes differ.
    if (oldList != newList)
        diffTextLines(kPackageArea, QStringLiteral("image.cfg"), oldList, newList, out);

    // Entries: removed and changed in the old package's order, then added.
    const auto &oldEntries = oldPkg.reader.entries();
    const auto &newEntries = newPkg.reader.entries();
    QList<std::pair<int, int>> changed;
    for (size_t i = 0; i < oldEntries.size(); ++i) {
        const orvpkg::PackageEntry &e = oldEntries[i];
        const int j = newPkg.indexOf(e.name);
        const QString name = QString::fromStdString(e.name);
        if (j < 0) {
            out.add(kPackageArea, PackageChange::Removed, name, describeEntry(e));
            continue;
        }
        const orvpkg::PackageEntry &f = newEntries[size_t(j)];
        // Entries whose size, crc and both types all match are skipped without reading their
        // bytes.
        if (e.size == f.size && e.crc == f.crc && e.mainType == f.mainType && e.subType == f.subType)
            continue;
        out.add(kPackageArea, PackageChange::Changed, name, describeEntry(e), describeEntry(f));
        if (e.mainType != f.mainType || e.subType != f.subType)
            out.add(kPackageArea, PackageChange::Changed, name + QStringLiteral(" types"),
                    QString::fromStdString(e.mainType + " " + e.subType),
                    QString::fromStdString(f.mainType + " " + f.subType));
        // A change of types alone is recorded above but not compared inside. For example, equal
        // size and crc with a new subType adds two changes and no entry comparison.
        if (e.size != f.size || e.crc != f.crc)
            changed.append({int(i), j});
    }
    // Added entries come after removed and changed ones, in the new package's order.
    for (const orvpkg::PackageEntry &f : newEntries)
        if (oldPkg.indexOf(f.name) < 0)
            out.add(kPackageArea, PackageChange::Added, QString::fromStdString(f.name), QString(), describeEntry(f));

    // Inner comparisons run only after every container change is recorded. The first failure stops
    // them and returns the changes gathered so far together with the error.
    for (const auto &[i, j] : changed) {
        const QString why = compareEntry(oldPkg, newPkg, i, j, temp.path(), out);
        if (!why.isEmpty()) {
            result.error = why;
            return result;
        }
    }
    // Notes do not affect status; only recorded changes make it 1.
    result.status = result.changes.isEmpty() ? 0 : 1;
    return result;
}

// ---- Reports

namespace {

QString kindWord(PackageChange::Kind kind)
{
    // The words and marks arrays are indexed by the kind's value, so their order must follow the
    // enumerators of PackageChange::Kind.
    static const char *const words[] = {"added", "removed", "changed"};
    return QLatin1String(words[kind]);
}

QChar kindMark(PackageChange::Kind kind)
{
    static const char marks[] = {'+', '-', '~'};
    return QLatin1Char(marks[kind]);
}

// The areas of the changes, in the order they first appear: the reports
// group the changes by area.
QStringList changeAreas(const PackageDiffResult &result)
{
    // contains() scans the list on every change, so the cost grows with changes times areas.
    QStringList areas;
    for (const PackageChange &c : result.changes)
        if (!areas.contains(c.area))
            areas.append(c.area);
    return areas;
}

} // namespace

QString formatDiffText(const PackageDiffResult &result, const QString &oldPackage, const QString &newPackage)
{
    QString text;
    // An error result prints only the error. A result with no changes prints one line and drops
    // any notes.
    if (result.status == 2)
        return QStringLiteral("error: %1\n").arg(result.error);
    if (result.changes.isEmpty())
        return QStringLiteral("%1 and %2: no differences\n").arg(oldPackage, newPackage);
    text += QStringLiteral("--- %1\n+++ %2\n").arg(oldPackage, newPackage);
    const QStringList areas = changeAreas(result);
    int counts[3] = {0, 0, 0};
    for (const QString &area : areas) {
        text += QStringLiteral("\n%1\n").arg(area);
        for (const PackageChange &c : result.changes) {
            if (c.area != area)
                continue;
            ++counts[c.kind];
            QString line = QStringLiteral("  %1 %2").arg(kindMark(c.kind)).arg(c.item);
            // A Changed entry with values prints them with an arrow, for example "  ~ boot.img:
            // 4096 bytes, crc32c 0000beef → 8192 bytes, crc32c 12345678". Added and Removed
            // entries print only their own side.
            if (c.kind == PackageChange::Changed && (!c.before.isEmpty() || !c.after.isEmpty()))
                line += QStringLiteral(": %1 \u2192 %2").arg(c.before, c.after);
            else if (c.kind == PackageChange::Added && !c.after.isEmpty())
                line += QStringLiteral(": %1").arg(c.after);
            else if (c.kind == PackageChange::Removed && !c.before.isEmpty())
                line += QStringLiteral(": %1").arg(c.before);
            text += line + QLatin1Char('\n');
        }
    }
    if (!result.notes.isEmpty()) {
        text += QStringLiteral("\nnotes\n");
        for (const QString &n : result.notes)
            text += QStringLiteral("  %1\n").arg(n);
    }
    text += QStringLiteral("\n%1 changes in %2 areas: %3 added, %4 removed, %5 changed\n")
                .arg(result.changes.size())
                .arg(areas.size())
                .arg(counts[PackageChange::Added])
                .arg(counts[PackageChange::Removed])
                .arg(counts[PackageChange::Changed]);
    return text;
}

QByteArray formatDiffJson(const PackageDiffResult &result, const QString &oldPackage, const QString &newPackage)
{
    QJsonObject root;
    root.insert(QStringLiteral("schema"), QStringLiteral("imagewright-diff/1"));
    root.insert(QStringLiteral("old"), oldPackage);
    root.insert(QStringLiteral("new"), newPackage);
    // Any status other than 0 or 1 maps to "error", but the error text is written only when the
    // status is 2.
    root.insert(QStringLiteral("status"), result.status == 0 ? QStringLiteral("same")
                                          : result.status == 1 ? QStringLiteral("different")
                                                               : QStringLiteral("error"));
    if (result.status == 2)
        root.insert(QStringLiteral("error"), result.error);
    QJsonArray changes;
    int counts[3] = {0, 0, 0};
    for (const PackageChange &c : result.changes) {
        ++counts[c.kind];
        QJsonObject o;
        o.insert(QStringLiteral("area"), c.area);
        o.insert(QStringLiteral("kind"), kindWord(c.kind));
        o.insert(QStringLiteral("item"), c.item);
        // Added changes have no "old" key and Removed changes have no "new" key; Changed changes
        // carry both. Pictures are not included in the JSON.
        if (c.kind != PackageChange::Added)
            o.insert(QStringLiteral("old"), c.before);
        if (c.kind != PackageChange::Removed)
            o.insert(QStringLiteral("new"), c.after);
        changes.append(o);
    }
    root.insert(QStringLiteral("changes"), changes);
    root.insert(QStringLiteral("notes"), QJsonArray::fromStringList(result.notes));
    QJsonObject countObject;
    countObject.insert(QStringLiteral("added"), counts[PackageChange::Added]);
    countObject.insert(QStringLiteral("removed"), counts[PackageChange::Removed]);
    countObject.insert(QStringLiteral("changed"), counts[PackageChange::Changed]);
    root.insert(QStringLiteral("counts"), countObject);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {

QString htmlEscape(const QString &text)
{
    // Escapes <, >, & and the double quote, which is what both the element text and the alt
    // attribute need.
    return text.toHtmlEscaped();
}

QString pictureTag(const QByteArray &bytes, const QString &caption)
{
    // A missing side is shown as a captioned "none" box, so a picture that was added or removed
    // still shows both columns.
    if (bytes.isEmpty())
        return QStringLiteral("<figure class=\"none\"><figcaption>%1: none</figcaption></figure>").arg(caption);
    QString mime = QStringLiteral("application/octet-stream");
    // The MIME type comes from the leading file signature, with application/octet-stream as the
    // fallback. The image is embedded as a base64 data URL, so the report stays a single file.
    if (bytes.startsWith("BM"))
        mime = QStringLiteral("image/bmp");
    else if (bytes.startsWith(QByteArray::fromHex("89504e47")))
        mime = QStringLiteral("image/png");
    else if (bytes.startsWith(QByteArray::fromHex("ffd8")))
        mime = QStringLiteral("image/jpeg");
    return QStringLiteral("<figure><img src=\"data:%1;base64,%2\" alt=\"%3\"><figcaption>%3</figcaption></figure>")
        .arg(mime, QString::fromLatin1(bytes.toBase64()), caption);
}

} // namespace

QByteArray formatDiffHtml(const PackageDiffResult &result, const QString &oldPackage, const QString &newPackage)
{
    QString html;
    // The style sheet is inline so the page needs no other files. The title carries the escaped
    // name of the new package.
    html += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<title>Changes: %1</title>\n<style>\n"
        "body{font-family:sans-serif;margin:2em;color:#222}h1{font-size:1.4em}h2{font-size:1.1em;margin-top:2em;"
        "border-bottom:1px solid #ccc}table{border-collapse:collapse;width:100%}td{padding:.25em .5em;"
        "vertical-align:top;border-bottom:1px solid #eee;font-family:monospace;white-space:pre-wrap;"
        "word-break:break-all}td.k{width:5em;font-family:sans-serif}.added{color:#0a6b0a}.removed{color:#a30d0d}"
        ".changed{color:#8a5a00}.pictures{display:flex;gap:1em;flex-wrap:wrap}figure{margin:0}"
        "figure img{max-width:480px;border:1px solid #ccc}figcaption{font-size:.8em;color:#555}\n"
        "</style></head><body>\n")
                .arg(htmlEscape(newPackage));
    html += QStringLiteral("<h1>What %1 changes against %2</h1>\n").arg(htmlEscape(newPackage), htmlEscape(oldPackage));
    if (result.status == 2) {
        html += QStringLiteral("<p class=\"removed\">error: %1</p>\n").arg(htmlEscape(result.error));
    } else if (result.changes.isEmpty()) {
        html += QStringLiteral("<p>No differences.</p>\n");
    } else {
        const QStringList areas = changeAreas(result);
        int counts[3] = {0, 0, 0};
        for (const QString &area : areas) {
            html += QStringLiteral("<h2>%1</h2>\n<table>\n").arg(htmlEscape(area));
            for (const PackageChange &c : result.changes) {
                if (c.area != area)
                    continue;
                ++counts[c.kind];
                QString values;
                if (c.kind == PackageChange::Changed && (!c.before.isEmpty() || !c.after.isEmpty()))
                    values = htmlEscape(c.before) + QStringLiteral(" \u2192 ") + htmlEscape(c.after);
                else
                    values = htmlEscape(c.kind == PackageChange::Removed ? c.before : c.after);
                // The kind word serves as both the cell text and the CSS class, which selects the
                // .added, .removed or .changed colour.
                html += QStringLiteral("<tr><td class=\"k %1\">%1</td><td>%2</td><td>%3</td></tr>\n")
                            .arg(kindWord(c.kind), htmlEscape(c.item), values);
                // A picture row follows a change only when either side has a picture.
                if (!c.beforePicture.isEmpty() || !c.afterPicture.isEmpty())
                    html += QStringLiteral("<tr><td></td><td colspan=\"2\"><div class=\"pictures\">%1%2</div></td></tr>\n")
                                .arg(pictureTag(c.beforePicture, QStringLiteral("old")),
                                     pictureTag(c.afterPicture, QStringLiteral("new")));
            }
            html += QStringLiteral("</table>\n");
        }
        // Notes appear only when there are changes; the error and no-difference branches leave
        // them out.
        if (!result.notes.isEmpty()) {
            html += QStringLiteral("<h2>Notes</h2>\n<ul>\n");
            for (const QString &n : result.notes)
                html += QStringLiteral("<li>%1</li>\n").arg(htmlEscape(n));
            html += QStringLiteral("</ul>\n");
        }
        html += QStringLiteral("<p>%1 changes in %2 areas: %3 added, %4 removed, %5 changed.</p>\n")
                    .arg(result.changes.size())
                    .arg(areas.size())
                    .arg(counts[PackageChange::Added])
                    .arg(counts[PackageChange::Removed])
                    .arg(counts[PackageChange::Changed]);
    }
    html += QStringLiteral("</body></html>\n");
    // UTF-8 matches the charset declared in the page head.
    return html.toUtf8();
}
