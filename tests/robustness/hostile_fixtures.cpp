/*
 * Provides fixtures for robustness runs: snapshots of a directory tree for before-and-after
 * comparison, a cached unpacked sample package, hand-assembled package and cpio bytes, and sparse
 * conversion through external tools. HostileBox prepares a workspace beside a decoy user file and
 * runs the command-line program under a timeout and, when the build allows, an address-space
 * limit. Its run method makes the package read-only, then watches it with inotify and also
 * compares its bytes. It then compares tree snapshots, skipping the work tree and logs, to report
 * anything the program changed outside where it may write.
 */
#include "hostile_fixtures.h"

#include "testsupport.h"

#include "outside/orvimagepack/crc32c.h"
#include "outside/orvimagepack/orvimagepack.h"
#include "pipeline/samplepackage.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// AddressSanitizer reserves terabytes of address space for its shadow
// memory as the program starts: under a limit a sanitized build cannot run,
// so there the memory bound goes unchecked (the normal build checks it).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
// Outside sanitized builds, runs are wrapped in prlimit so an address-space bound applies.
constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// Writes the low 32 bits first, then the high, giving a little-endian 64-bit value.
QByteArray le64(quint64 v) { return le32(quint32(v)) + le32(quint32(v >> 32)); }

// Rounds up to a multiple of 4096: 4097 becomes 8192, and 4096 stays 4096.
quint64 align4k(quint64 v) { return (v + 4095) & ~quint64(4095); }

// Falls back to the bare name when findTool finds nothing, and leaves the outcome to runProcess.
ProcessResult tool(const QString &name, const QStringList &args)
{
    ProcessOptions options;
    options.timeoutMs = 120000;
    options.mergeChannels = true;
    options.log = false;
    const QString program = findTool(name);
    return runProcess(program.isEmpty() ? name : program, args, options);
}

} // namespace

// Maps each path, relative to root, to "link target", "dir" or "file size mtime-ms". Links are
// tested first, so a link to a folder counts as a link. An excluded entry and everything beneath
// it are skipped; the slash in the prefix test keeps "ws/tmp" from also excluding "ws/tmpx".
// Contents are not read, so a rewrite that keeps the same size and time goes unseen.
TreeState treeState(const QString &root, const QStringList &excluded)
{
    TreeState out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Assumes root has no trailing slash, since exactly one separator character is dropped.
        const QString relative = path.mid(root.size() + 1);
        const bool left = std::any_of(excluded.cbegin(), excluded.cend(), [&](const QString &e) {
            return relative == e || relative.startsWith(e + QLatin1Char('/'));
        });
        if (left)
            continue;
        const QFileInfo info(path);
        QString state;
        if (info.isSymLink())
            state = QStringLiteral("link ") + info.symLinkTarget();
        else if (info.isDir())
            state = QStringLiteral("dir");
        else
            state = QStringLiteral("file %1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
        out.insert(relative, state);
    }
    return out;
}

// Lists entries that are new or changed, with their new state, followed by entries that
// disappeared.
QStringList treeChanges(const TreeState &before, const TreeState &after)
{
    QStringList changes;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            changes << it.key() + QStringLiteral(": ") + it.value();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            changes << it.key() + QStringLiteral(": removed");
    return changes;
}

// image.cfg marks a finished cache, so later calls reuse the folder. Otherwise the sample package
// is made if absent and then unpacked. Any failure is recorded and returns an empty string.
QString sampleLevel1(const QString &cacheFolder)
{
    const QString folder = cacheFolder + QStringLiteral("/sample-level1");
    if (QFileInfo::exists(folder + QStringLiteral("/image.cfg")))
        return folder;
    const QString package = cacheFolder + QStringLiteral("/sample.img");
    QString error;
    if (!QFileInfo::exists(package) && makeSamplePackage(package, {}, &error) != 0) {
        ADD_FAILURE() << "sample package: " << error.toStdString();
        return QString();
    }
    COrvImagePack library;
    if (library.OrvImg_unpack(QFile::encodeName(package).constData(), QFile::encodeName(folder).constData()) < 0) {
        ADD_FAILURE() << "sample package unpack: " << library.lastError();
        return QString();
    }
    return folder;
}

// Replaces the target with the top-level regular files of the source, hidden ones included.
// Subfolders are not copied, and the first failed copy returns false with the target left partly
// filled.
bool copyFolderFiles(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &e : entries)
        if (!QFile::copy(e.absoluteFilePath(), to + QLatin1Char('/') + e.fileName()))
            return false;
    return true;
}

// Packs the folder with a copy of image.cfg staged beside it, which is removed whatever the
// outcome. error is set only when the pack itself fails and a pointer was given; a failed staging
// copy returns false and leaves error untouched.
bool packLevel1(const QString &folder, const QString &output, QString *error)
{
    COrvImagePack library;
    const QString list = folder + QStringLiteral("/image.cfg");
    // The list itself stays out of the folder's files: the writer stores it
    // apart.
    const QString staged = folder + QStringLiteral(".list");
    QFile::remove(staged);
    if (!QFile::copy(list, staged))
        return false;
    const int rc = library.OrvImg_pack(QFile::encodeName(staged).constData(), QFile::encodeName(folder).constData(),
                                       QFile::encodeName(output).constData(), 2);
    QFile::remove(staged);
    if (rc < 0 && error)
        *error = QString::fromStdString(library.lastError());
    return rc >= 0;
}

// The layout is a 128-byte header, then 48-byte records, then the name pool and the image list.
// Data starts at the next 4 KiB boundary, and each entry is aligned the same way. For example, two
// entries with a 20-byte pool and a 100-byte list give listOffset 128+96+20 = 244 and dataOffset
// align4k(344) = 4096. Entries of 5000 and 10 bytes then sit at 4096 and 12288, making end 12298.
QByteArray rawPackage(const QByteArray &imageList, const QList<RawEntry> &entries)
{
    QByteArray records;
    QByteArray pool;
    QByteArray data;
    const quint64 tableSize = quint64(entries.size()) * 48;
    QByteArray poolBytes;
    for (const RawEntry &e : entries)
        poolBytes += e.name + e.mainType + e.subType;
    const quint64 tableBytes = tableSize + quint64(poolBytes.size());
    const quint64 listOffset = 128 + tableBytes;
    const quint64 dataOffset = align4k(listOffset + quint64(imageList.size()));
    quint64 end = dataOffset;
    // Each record is offset and size (8 bytes each), a crc32c of the data, a zero word, and three
    // pool offset/length pairs: 48 bytes in all.
    for (const RawEntry &e : entries) {
        const quint64 at = align4k(end);
        data += QByteArray(int(at - end), '\0');
        data += e.data;
        QByteArray r = le64(at) + le64(quint64(e.data.size()))
                       + le32(orvpkg::crc32c(0, e.data.constData(), size_t(e.data.size()))) + le32(0);
        r += le32(quint32(pool.size())) + le32(quint32(e.name.size()));
        pool += e.name;
        r += le32(quint32(pool.size())) + le32(quint32(e.mainType.size()));
        pool += e.mainType;
        r += le32(quint32(pool.size())) + le32(quint32(e.subType.size()));
        pool += e.subType;
        records += r;
        end = at + quint64(e.data.size());
    }
    const QByteArray table = records + pool;
    // The header carries the table and list checksums. It is zero-padded to 124 bytes and closed
    // by a crc32c over those 124 bytes, which brings it to 128.
    QByteArray header = QByteArray("IWPK\r\n\x1a\n", 8) + le16(1) + le16(0) + le32(128)
                        + le32(quint32(entries.size())) + le32(48) + le32(4096) + le32(0) + le64(128)
                        + le64(quint64(table.size())) + le64(listOffset) + le64(quint64(imageList.size()))
                        + le64(dataOffset) + le64(end)
                        + le32(orvpkg::crc32c(0, table.constData(), size_t(table.size())))
                        + le32(orvpkg::crc32c(0, imageList.constData(), size_t(imageList.size())));
    header += QByteArray(124 - header.size(), '\0');
    header += le32(orvpkg::crc32c(0, header.constData(), 124));
    QByteArray out = header + table + imageList;
    // Pads up to dataOffset so the data buffer, whose first entry starts at dataOffset, lands at
    // the offsets written into the records.
    out += QByteArray(int(dataOffset - quint64(out.size())), '\0');
    return out + data;
}

// Writes a newc archive. Each entry is the six-character magic and thirteen 8-digit uppercase hex
// fields, then the name with its NUL padded to 4 bytes, then the data padded to 4. Inodes count
// from 1, link counts are 1, and the archive ends with a trailer entry of inode 0 and mode 0.
QByteArray cpioArchive(const QList<CpioEntry> &entries)
{
    QByteArray out;
    auto pad4 = [&out] {
        while (out.size() % 4)
            out += '\0';
    };
    auto add = [&](const QByteArray &name, quint32 mode, const QByteArray &data, quint32 ino) {
        // The fields are inode, mode, uid, gid, nlink, mtime, file size, four device numbers, name
        // size counting the NUL, and check.
        const quint32 fields[13] = {ino, mode, 0, 0, 1, 0, quint32(data.size()), 0, 0, 0, 0, quint32(name.size() + 1), 0};
        out += "070701";
        for (quint32 f : fields)
            out += QByteArray::number(f, 16).rightJustified(8, '0').toUpper();
        out += name + '\0';
        pad4();
        out += data;
        pad4();
    };
    quint32 ino = 1;
    for (const CpioEntry &e : entries)
        add(e.name, e.mode, e.data, ino++);
    add("TRAILER!!!", 0, {}, 0);
    return out;
}

// True only when simg2img reports success.
bool sparseToRaw(const QString &sparse, const QString &raw)
{
    return tool(QStringLiteral("simg2img"), {sparse, raw}).ok();
}

bool rawToSparse(const QString &raw, const QString &sparse)
{
    return tool(QStringLiteral("img2simg"), {raw, sparse}).ok();
}

// Running the program once on a package that does not exist leaves the workspace populated with
// its resources; that run's result is ignored.
HostileBox::HostileBox(const QString &root) : top(root)
{
    QDir().mkpath(workspace());
    QDir().mkpath(top + QStringLiteral("/in"));
    // Something of the user's beside the workspace, which no link may reach.
    writeFile(top + QStringLiteral("/victim/precious.txt"), "keep me");
    // The workspace gets its resources from a first run of the program.
    ProcessOptions options;
    options.timeoutMs = 60000;
    options.mergeChannels = true;
    options.log = false;
    runProcess(buildDir() + QStringLiteral("/imagewright-cli"),
               {QStringLiteral("--workdir"), workspace(), QStringLiteral("unpack"), top + QStringLiteral("/in/none.img")},
               options);
}

BoxedRun HostileBox::run(const QString &package, const QStringList &args, int timeoutMs, int addressSpaceMb)
{
    BoxedRun result;
    // The package is made read-only and its bytes saved, so both a write event and a changed
    // content count as touching it.
    QFile::setPermissions(package, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray before = readFile(package);
    // Root may write whatever the permissions say: an open for writing shows
    // as a close-after-write event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int wd = watch >= 0 ? ::inotify_add_watch(watch, QFile::encodeName(package).constData(),
                                                    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF
                                                        | IN_DELETE_SELF)
                              : -1;
    EXPECT_GE(wd, 0) << "cannot watch the package";
    // The work tree and the program's two logs (the run log and the ext
    // reader's log, which the workspace keeps) may change.
    const QStringList excluded{QStringLiteral("ws/tmp"), QStringLiteral("ws/log"), QStringLiteral("ws/ext2explorelog.log")};
    // The snapshot covers the whole box, decoy file included, leaving out only the work tree and
    // the two logs.
    const TreeState outsideBefore = treeState(top, excluded);

    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    options.mergeChannels = true;
    options.log = false;
    // Java reserves a quarter of the machine's memory for its heap up front;
    // under the limit it is given what decoding the sample apks needs.
    options.environment.insert(QStringLiteral("JAVA_TOOL_OPTIONS"),
                               QStringLiteral("-Xmx512m -XX:ReservedCodeCacheSize=64m -XX:CompressedClassSpaceSize=128m "
                                              "-XX:MaxMetaspaceSize=256m -XX:+UseSerialGC -XX:TieredStopAtLevel=1"));
    QElapsedTimer timer;
    timer.start();
    const QStringList program{buildDir() + QStringLiteral("/imagewright-cli"), QStringLiteral("--workdir"), workspace()};
    // prlimit takes bytes: addressSpaceMb << 20, so 1024 gives 1073741824.
    if (kAddressSpaceCanBeLimited)
        result.process = runProcess(QStringLiteral("prlimit"),
                                    QStringList{QStringLiteral("--as=%1").arg(qint64(addressSpaceMb) << 20), QStringLiteral("--")}
                                        + program + args,
                                    options);
    else
        result.process = runProcess(program.first(), program.mid(1) + args, options);
    result.elapsedMs = timer.elapsed();

    char events[4096];
    // The watch is non-blocking, so with no events the read returns -1 rather than waiting; any
    // event read marks the package as touched.
    if (watch >= 0 && ::read(watch, events, sizeof events) > 0)
        result.packageTouched = true;
    if (watch >= 0)
        ::close(watch);
    if (readFile(package) != before)
        result.packageTouched = true;

    // Any difference outside the excluded paths is returned for the caller to report.
    result.changedOutside = treeChanges(outsideBefore, treeState(top, excluded));
    return result;
}
