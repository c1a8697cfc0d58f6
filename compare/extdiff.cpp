// Ext filesystems compared in place: both trees are walked through the ext
// reader's volume (a sparse image through its chunk map), entry by entry,
// and the bytes of files of equal size are read side by side. Nothing is
// written but the few files a closer look needs (.prop files, apks,
// pictures), which go to the layer's private folder.

#include "compare/difflayers.h"

#include "imageformats/byteorder.h"
#include "imageformats/extvolume.h"
#include "imageformats/imageresult.h"
#include "imageformats/sparseformat.h"
#include "imageformats/sparseimage.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

// One walked entry: a copy of its inode plus the attributes read during the walk. Only file
// contents need the image again later.
struct Entry
{
    ext::Inode inode;
    // The capability bits from securityAttributes, shown in hex when they differ.
    std::uint64_t capabilities = 0;
    std::string label;
    // The link target, cut at its first NUL.
    std::string link;
};

// One side of the comparison: the image, its map when sparse, its volume.
class ExtSide
{
public:
    // volume and map both use fd, so they are released before the descriptor is closed.
    ~ExtSide()
    {
        volume.reset();
        map.reset();
        if (fd >= 0)
            ::close(fd);
    }

    // The image is the bytes of an entry in place inside its package.
    QString open(const ExtImageInPackage &image)
    {
        // fd stays open for the side's whole life. An error return here leaves it to the
        // destructor.
        fd = ::open(QFile::encodeName(image.package).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return QStringLiteral("cannot be read");
        std::uint64_t size = image.size;
        unsigned char magic[4] = {};
        // A sparse image is recognised by its magic in the entry's first four bytes. Its volume
        // then starts at 0 and spans the map's expanded length, reading through the map.
        if (image.size >= 4 && ::pread(fd, magic, 4, off_t(image.offset)) == 4 && getLe32(magic) == sparse::kMagic) {
            map = std::make_unique<SparseMap>();
            if (!map->load(fd, QFile::encodeName(image.package).toStdString(), image.offset, image.size))
                return QString::fromStdString(map->status().message());
            volume = std::make_unique<ext::Volume>(fd, 0, map->length());
            volume->readThrough(map.get());
        } else {
            // Entries start on 4 KiB boundaries: whole sectors from the start.
            if (image.offset % 512 != 0)
                return QStringLiteral("an entry that does not start on a sector");
            // A raw volume is given its start in 512-byte sectors. Example: offset 8192 becomes
            // sector 16.
            volume = std::make_unique<ext::Volume>(fd, image.offset / 512, size);
        }
        if (map)
            volume->readThrough(map.get());
        // The error text from the volume is passed on.
        if (!volume->mount())
            return QStringLiteral("no ext filesystem (%1)").arg(QString::fromStdString(volume->error()));
        return QString();
    }

    // Every entry by its path ("/" the root, "/etc/x" below it).
    QString walk(std::map<std::string, Entry> &entries)
    {
        // Depth-first walk using the pending stack. The visited set of inode numbers means a
        // directory reached twice is descended only once. Every name is recorded, so a file with
        // several names appears under each path.
        ext::Volume &v = *volume;
        ext::Inode root;
        if (!v.readInode(ext::kRootInode, root) || !root.isDir())
            return QStringLiteral("the root folder cannot be read");
        std::set<std::uint32_t> visited{ext::kRootInode};
        std::vector<std::pair<std::string, ext::Inode>> pending{{std::string(), root}};
        // The root is recorded as "/" while its pending path is empty, so its children become
        // "/name" rather than "//name".
        if (!record(root, "/", entries))
            return error();
        while (!pending.empty()) {
            auto [path, dir] = std::move(pending.back());
            pending.pop_back();
            ext::DirCursor cursor(v, dir);
            ext::DirEntry d;
            while (cursor.next(d)) {
                // Dot entries, empty names and names containing '/' would break the path keys, so
                // they are skipped.
                if (d.name == "." || d.name == ".." || d.name.empty() || d.name.find('/') != std::string::npos)
                    continue;
                if (entries.size() > 5'000'000)
                    return QStringLiteral("more entries than a filesystem of its size can hold");
                ext::Inode inode;
                if (!v.readInode(d.inode, inode))
                    return error();
                const std::string child = path + "/" + d.name;
                if (!record(inode, child, entries))
                    return error();
                // insert(...).second is true only the first time an inode number is seen.
                if (inode.isDir() && visited.insert(inode.number).second)
                    pending.emplace_back(child, inode);
            }
            // Checked after the loop to tell a normal end from a read failure.
            if (cursor.status() != IMG_OK)
                return QString::fromStdString(cursor.error());
        }
        return QString();
    }

    // The bytes of a regular file, pulled in pieces in order.
    class Stream
    {
    public:
        Stream(ext::Volume &volume, const ext::Inode &file) : v(volume), inode(file) {}

        // False when the file's map or blocks cannot be read.
        bool start()
        {
            // size is capped by maxFileSize. Inline data is held in memory and cut to that size.
            // Otherwise the runs covering ceil(size / bs) blocks are gathered (10000 bytes with
            // 4096-byte blocks gives 3) and sorted by logical block so that next can move forward.
            // The callback stops the gathering at 10 million runs.
            const std::uint32_t bs = v.blockSize();
            size = std::min(inode.size, v.maxFileSize(inode));
            if (inode.flags & ext::kFlagInlineData) {
                if (v.inlineData(inode, inlineBytes) != IMG_OK)
                    return false;
                inlineBytes.resize(std::min<std::size_t>(inlineBytes.size(), std::size_t(size)));
                size = inlineBytes.size();
                return true;
            }
            if (v.forEachRun(inode, (size + bs - 1) / bs, [&](const ext::Run &r) {
                    runs.push_back(r);
                    return runs.size() < 10'000'000;
                }) != IMG_OK)
                return false;
            std::sort(runs.begin(), runs.end(),
                      [](const ext::Run &a, const ext::Run &b) { return a.logical < b.logical; });
            return true;
        }

        // Up to cap bytes (a multiple of the block size) into buffer; 0 at
        // the end, -1 on a read error.
        std::int64_t next(unsigned char *buffer, std::size_t cap)
        {
            // Each call serves bytes from position at. A gap before the next run is filled with
            // zeros, as is an uninitialised run. Otherwise whole blocks are read, so buffer must
            // hold n rounded up to a block. Example: bs 4096, size 10000, one run of 3 blocks:
            // want is 10000, runEnd is min(10000, 12288) = 10000, 3 blocks are read, and at
            // becomes 10000.
            if (at >= size)
                return 0;
            if (inode.flags & ext::kFlagInlineData) {
                const std::size_t n = std::min<std::size_t>(cap, std::size_t(size - at));
                std::memcpy(buffer, inlineBytes.data() + at, n);
                at += n;
                return std::int64_t(n);
            }
            const std::uint32_t bs = v.blockSize();
            // Skips runs that end at or before the current position.
            while (run < runs.size() && (runs[run].logical + runs[run].count) * bs <= at)
                ++run;
            const std::uint64_t want = std::min<std::uint64_t>(cap, size - at);
            if (run == runs.size() || runs[run].logical * bs > at) {
                // A hole up to the next run.
                const std::uint64_t holeEnd = run == runs.size() ? size : std::min(size, runs[run].logical * bs);
                const std::size_t n = std::size_t(std::min(want, holeEnd - at));
                std::memset(buffer, 0, n);
                at += n;
                return std::int64_t(n);
            }
            const ext::Run &r = runs[run];
            const std::uint64_t runEnd = std::min(size, (r.logical + r.count) * bs);
            const std::size_t n = std::size_t(std::min(want, runEnd - at));
            if (r.uninitialised) {
                std::memset(buffer, 0, n);
            } else {
                // The physical block is the run's start plus how far at lies into the run. This
                // holds because every earlier piece ended on a block boundary or at the end of the
                // file.
                const std::uint64_t block = r.physical + (at / bs - r.logical);
                const std::uint32_t count = std::uint32_t((n + bs - 1) / bs);
                // charge must succeed before the blocks are read. Either failing yields -1.
                if (!v.charge(count) || !v.readBlocks(block, count, buffer))
                    return -1;
            }
            at += n;
            return std::int64_t(n);
        }

    private:
        ext::Volume &v;
        ext::Inode inode;
        std::vector<ext::Run> runs;
        std::vector<unsigned char> inlineBytes;
        std::size_t run = 0;
        std::uint64_t size = 0;
        std::uint64_t at = 0;
    };

    ext::Volume &vol() { return *volume; }

    QString error() const { return QString::fromStdString(volume->err); }

private:
    // Stores a copy of the inode with its extra part cleared, then its security label and
    // capabilities, and a link's target. emplace keeps the first entry if the path is already
    // present.
    bool record(const ext::Inode &inode, const std::string &path, std::map<std::string, Entry> &entries)
    {
        Entry e;
        e.inode = inode;
        e.inode.extra.clear();
        if (volume->securityAttributes(inode, e.label, e.capabilities) != IMG_OK)
            return false;
        if (inode.isLink() && !volume->linkTarget(inode, e.link))
            return false;
        // When there is no NUL, find returns npos and substr keeps the whole target.
        e.link = e.link.substr(0, e.link.find('\0'));
        entries.emplace(path, std::move(e));
        return true;
    }

    int fd = -1;
    std::unique_ptr<SparseMap> map;
    std::unique_ptr<ext::Volume> volume;
};

// The trailing space lets the word prefix a path directly; it is trimmed when the word stands
// alone.
QString kindOf(const ext::Inode &inode)
{
    if (inode.isDir())
        return QStringLiteral("folder ");
    if (inode.isLink())
        return QStringLiteral("link ");
    return QStringLiteral("file ");
}

QString describe(const Entry &e)
{
    if (e.inode.isLink())
        return QStringLiteral("-> ") + QString::fromStdString(e.link);
    if (e.inode.isDir())
        return QString();
    return QStringLiteral("%1 bytes").arg(e.inode.size);
}

// Whether two files hold the same bytes, read side by side in pieces.
bool sameBytes(ExtSide &a, const ext::Inode &x, ExtSide &b, const ext::Inode &y, bool &readable)
{
    readable = true;
    if (x.size != y.size)
        return false;
    ExtSide::Stream sx(a.vol(), x), sy(b.vol(), y);
    if (!sx.start() || !sy.start()) {
        readable = false;
        return false;
    }
    const std::size_t chunk = std::size_t(256) * std::max(a.vol().blockSize(), b.vol().blockSize());
    std::vector<unsigned char> bx(chunk), by(chunk);
    std::size_t have = 0;   // bytes of bx not yet compared
    std::size_t offset = 0; // where they start
    for (;;) {
        const std::int64_t ny = sy.next(by.data(), chunk);
        if (ny < 0) {
            readable = false;
            return false;
        }
        std::size_t used = 0;
        while (used < std::size_t(ny)) {
            if (have == 0) {
                const std::int64_t nx = sx.next(bx.data(), chunk);
                // x ending (0) while y still has bytes means the files differ but were readable; a
                // negative value means a read error.
                if (nx <= 0) {
                    readable = nx == 0;
                    return false;
                }
                have = std::size_t(nx);
                offset = 0;
            }
            const std::size_t take = std::min(have, std::size_t(ny) - used);
            if (std::memcmp(bx.data() + offset, by.data() + used, take) != 0)
                return false;
            offset += take;
            have -= take;
            used += take;
        }
        // At y's end the files match only when x has nothing left either.
        if (ny == 0)
            return have == 0 && sx.next(bx.data(), chunk) == 0;
    }
}

// Copies a file of the image out, for the closer looks that read it whole.
bool saveFile(ExtSide &side, const ext::Inode &inode, const QString &target)
{
    // The target is truncated first. A failure can leave a partly written file behind.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ExtSide::Stream stream(side.vol(), inode);
    if (!stream.start())
        return false;
    std::vector<unsigned char> buffer(std::size_t(256) * side.vol().blockSize());
    for (;;) {
        const std::int64_t n = stream.next(buffer.data(), buffer.size());
        if (n <= 0)
            return n == 0;
        if (out.write(reinterpret_cast<const char *>(buffer.data()), n) != n)
            return false;
    }
}

} // namespace

// Both sides are opened and walked before anything is compared; a failure names the side. Paths
// are visited in std::map order. A type change skips every other check for that path. Owner,
// group, mode, capabilities, label and link target are compared next, then the contents of regular
// files. Entries only in the new tree are reported added at the end.
LayerError diffExtImages(const QString &area, const ExtImageInPackage &oldImage, const ExtImageInPackage &newImage,
                         const QString &work, DiffCollector &out)
{
    ExtSide sides[2];
    std::map<std::string, Entry> trees[2];
    const ExtImageInPackage images[2] = {oldImage, newImage};
    for (int i = 0; i < 2; ++i) {
        const QString side = i == 0 ? QStringLiteral("old") : QStringLiteral("new");
        QString why = sides[i].open(images[i]);
        if (why.isEmpty())
            why = sides[i].walk(trees[i]);
        if (!why.isEmpty())
            return QStringLiteral("%1: the %2 package's filesystem cannot be read: %3").arg(area, side, why);
    }
    const QString closer = work + QStringLiteral("/ext");
    QDir().mkpath(closer + QStringLiteral("/old"));
    QDir().mkpath(closer + QStringLiteral("/new"));
    int saved = 0;

    for (const auto &[path, a] : trees[0]) {
        const QString where = QString::fromStdString(path);
        const auto found = trees[1].find(path);
        if (found == trees[1].end()) {
            out.add(area, PackageChange::Removed, kindOf(a.inode) + where, describe(a));
            continue;
        }
        const Entry &b = found->second;
        if (a.inode.type() != b.inode.type()) {
            out.add(area, PackageChange::Changed, where + QStringLiteral(" type"), kindOf(a.inode).trimmed(),
                    kindOf(b.inode).trimmed());
            continue;
        }
        if (a.inode.uid != b.inode.uid)
            out.add(area, PackageChange::Changed, where + QStringLiteral(" owner"), QString::number(a.inode.uid),
                    QString::number(b.inode.uid));
        if (a.inode.gid != b.inode.gid)
            out.add(area, PackageChange::Changed, where + QStringLiteral(" group"), QString::number(a.inode.gid),
                    QString::number(b.inode.gid));
        // The mode is shown as six octal digits. Example: 0100644 shows as "100644".
        if (a.inode.mode != b.inode.mode)
            out.add(area, PackageChange::Changed, where + QStringLiteral(" mode"),
                    QStringLiteral("%1").arg(a.inode.mode, 6, 8, QLatin1Char('0')),
                    QStringLiteral("%1").arg(b.inode.mode, 6, 8, QLatin1Char('0')));
        if (a.capabilities != b.capabilities)
            out.add(area, PackageChange::Changed, where + QStringLiteral(" capabilities"),
                    QString::number(a.capabilities, 16), QString::number(b.capabilities, 16));
        if (a.label != b.label)
            out.add(area, PackageChange::Changed, where + QStringLiteral(" security label"),
                    QString::fromStdString(a.label.empty() ? "-" : a.label),
                    QString::fromStdString(b.label.empty() ? "-" : b.label));
        if (a.inode.isLink() && a.link != b.link)
            out.add(area, PackageChange::Changed, QStringLiteral("link ") + where, describe(a), describe(b));
        if (!a.inode.isFile())
            continue;
        bool readable = true;
        if (sameBytes(sides[0], a.inode, sides[1], b.inode, readable))
            continue;
        // It is not known which side failed, so both sides' error texts are joined.
        if (!readable)
            return QStringLiteral("%1: %2 cannot be read: %3").arg(area, where, sides[0].error() + sides[1].error());
        // A closer look for what the report shows key by key or entry by
        // entry: the two versions go to the private folder.
        const QString lower = where.toLower();
        const bool closerLook = lower.endsWith(QLatin1String(".prop")) || lower.endsWith(QLatin1String(".apk"))
                                || (out.keepsPictures() && isPictureFile(where));
        // 512 << 20 is 536,870,912 bytes. Larger files, and any file that cannot be saved, fall
        // through to the size report.
        if (closerLook && a.inode.size <= (qint64(512) << 20) && b.inode.size <= (qint64(512) << 20)) {
            // The running number keeps names unique when two files share a base name, as in
            // "3-build.prop".
            const QString name = QString::number(++saved) + QLatin1Char('-') + where.section(QLatin1Char('/'), -1);
            const QString x = closer + QStringLiteral("/old/") + name, y = closer + QStringLiteral("/new/") + name;
            if (saveFile(sides[0], a.inode, x) && saveFile(sides[1], b.inode, y)) {
                // mid(1) drops the leading "/", so diffFilePair receives a relative path such as
                // "etc/x.prop".
                diffFilePair(area, where.mid(1), x, y, out);
                QFile::remove(x);
                QFile::remove(y);
                continue;
            }
        }
        out.add(area, PackageChange::Changed, QStringLiteral("file ") + where, describe(a), describe(b));
    }
    for (const auto &[path, b] : trees[1])
        if (trees[0].find(path) == trees[0].end())
            out.add(area, PackageChange::Added, kindOf(b.inode) + QString::fromStdString(path), QString(), describe(b));
    QDir(closer).removeRecursively();
    return LayerError();
}
