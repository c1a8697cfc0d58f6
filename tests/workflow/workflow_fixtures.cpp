/*
 * Builds a firmware package for the workflow tests and drives the unpack and pack workers against
 * it. writeFixturePackage writes a bootloader image, optional boot, recovery, system and data
 * partitions, a device tree file and an image.cfg list into a temporary level1 folder, then packs
 * that folder into one package file. runUnpack and runPack start a worker thread, block until it
 * finishes and return a WorkerRecord filled by direct-connected slots. The remaining helpers list,
 * fingerprint and compare unpacked trees, read the run log and start the command-line binary.
 */
#include "workflow_fixtures.h"

#include "../imageformats/extimage_fixtures.h"
#include "testsupport.h"

#include "bootloader/bootimagewriter.h"
#include "core/archivehelper.h"
#include "core/gziphelper.h"
#include "core/runlog.h"
#include "imageformats/bootimg.h"
#include "imageformats/ramdisk.h"
#include "outside/orvimagepack/orvimagepack.h"
#include "pipeline/packthread.h"
#include "pipeline/unpackthread.h"

#include <QDir>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

const auto pattern = patternBytes;

// Turns a QStringList into an argc/argv pair for a main-style entry point, e.g.
// {"mkbootimg","--kernel",p} gives argc 3. Every string is encoded into bytes before any pointer
// is taken, and bytes outlives the call, so the argv pointers stay valid. argv carries no trailing
// null entry, so entry must rely on argc.
int callWithArgs(int (*entry)(int, const char *const *), const QStringList &args)
{
    std::vector<QByteArray> bytes;
    std::vector<const char *> argv;
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    for (const QByteArray &b : bytes)
        argv.push_back(b.constData());
    return entry(int(argv.size()), argv.data());
}

// A boot image of a kernel stand-in, a gzip'd ramdisk of the tree and a
// device tree stand-in, built the way the pack builds them. From header
// version 1 on, with header fields; a recovery image of version 1 or 2 with a
// recovery DTBO; the device tree as second stage in version 1 (as in 0), in
// the dtb field in version 2, none in 3 and 4; version 4 with a signature.
void writeBootImage(const QString &work, const QString &image, const QByteArray &initRc, quint32 seed,
                    int version = 0, bool recovery = false)
{
    // The ramdisk tree holds init, two rc files, default.prop and sbin/ueventd as a relative link
    // to ../init, so the archive contains a symlink entry as well as plain files.
    const QString tree = work + QStringLiteral("/initrd");
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/init"), pattern(3000, seed)));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/init.rc"), initRc));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/init.orvanix.rc"), "on boot\n"));
    ASSERT_TRUE(writeFile(tree + QStringLiteral("/default.prop"), "ro.secure=1\nro.build.tags=test-keys\n"));
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/sbin")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../init"), tree + QStringLiteral("/sbin/ueventd")));
    const QString cpio = work + QStringLiteral("/ramdisk.cpio");
    const QByteArray cpioPath = QFile::encodeName(cpio);
    const QByteArray treePath = QFile::encodeName(tree);
    // Here argv holds only the output cpio path and the source tree, with no program name in
    // front, so argc is 2.
    const char *argv[] = {cpioPath.constData(), treePath.constData()};
    ASSERT_EQ(make_ramdisk_archive(2, argv), 0);
    // The archive is compressed at level 9 into ramdisk.cpio.gz beside the uncompressed one, and
    // only the .gz file goes into the image.
    ASSERT_TRUE(gzipFile(cpio, cpio + QStringLiteral(".gz"), 9).ok);
    ASSERT_TRUE(writeFile(work + QStringLiteral("/uImage"), pattern(20000, seed + 1)));
    ASSERT_TRUE(writeFile(work + QStringLiteral("/board.dtb"), pattern(1500, seed + 2)));
    if (version > 0) {
        QStringList args{QStringLiteral("mkbootimg"), QStringLiteral("--kernel"), work + QStringLiteral("/uImage"),
                         QStringLiteral("--ramdisk"), cpio + QStringLiteral(".gz"), QStringLiteral("--output"), image,
                         QStringLiteral("--header_version"), QString::number(version), QStringLiteral("--os_version"),
                         QStringLiteral("11.2.3"), QStringLiteral("--os_patch_level"), QStringLiteral("2025-07"),
                         QStringLiteral("--cmdline"), QStringLiteral("console=ttyS0 quiet")};
        // Versions 3 and 4 take none of these layout options. With base 0x0 and kernel offset
        // 0x1080000, mkbootimg records the kernel load address as 0x1080000.
        if (version < 3)
            args << QStringLiteral("--board") << QStringLiteral("fixture") << QStringLiteral("--pagesize")
                 << QStringLiteral("4096") << QStringLiteral("--base") << QStringLiteral("0x0")
                 << QStringLiteral("--kernel_offset") << QStringLiteral("0x1080000")
                 << (version == 1 ? QStringLiteral("--second") : QStringLiteral("--dtb"))
                 << work + QStringLiteral("/board.dtb");
        // A recovery image of version 0, 3 or 4 gets no DTBO, because this branch needs version
        // below 3 and version 0 never reaches it.
        if (recovery && version < 3) {
            ASSERT_TRUE(writeFile(work + QStringLiteral("/dtbo.img"), pattern(900, seed + 3)));
            args << QStringLiteral("--recovery_dtbo") << work + QStringLiteral("/dtbo.img");
        }
        if (version == 4) {
            ASSERT_TRUE(writeFile(work + QStringLiteral("/signature"), pattern(4096, seed + 4)));
            args << QStringLiteral("--boot_signature") << work + QStringLiteral("/signature");
        }
        ASSERT_EQ(callWithArgs(mkbootimg, args), 0);
        // Returning here keeps the version-0 call below from building the image a second time.
        return;
    }
    // Version 0 passes no --header_version, --cmdline, --board, --pagesize or OS fields; only the
    // kernel, ramdisk, second stage and addresses.
    ASSERT_EQ(callWithArgs(mkbootimg, {QStringLiteral("mkbootimg"), QStringLiteral("--kernel"),
                                       work + QStringLiteral("/uImage"), QStringLiteral("--ramdisk"),
                                       cpio + QStringLiteral(".gz"), QStringLiteral("--second"),
                                       work + QStringLiteral("/board.dtb"), QStringLiteral("--output"), image,
                                       QStringLiteral("--base"), QStringLiteral("0x0"),
                                       QStringLiteral("--kernel_offset"), QStringLiteral("0x1080000")}),
              0);
}

// A sparse ext4 image of a tree, made by the reference tools.
void writeSparseExt4(const QString &work, const QString &tree, const QString &image, int sizeKiB)
{
    // sizeKiB sets the size of the filesystem: the callers pass 16384 for system and 8192 for
    // data.
    Mke2fsOptions options;
    options.sizeKiB = sizeKiB;
    const QString raw = work + QStringLiteral("/raw.ext4");
    const QString made = makeExtImage(raw, tree, options);
    // makeExtImage returns an error text that is empty on success; the assertion prints that text
    // when it fails.
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    const ProcessResult sparse = runTool(QStringLiteral("img2simg"), {raw, image});
    ASSERT_TRUE(sparse.ok()) << sparse.output.toStdString();
    // The unsparsed image is only an intermediate file and is deleted once img2simg has written
    // the sparse copy.
    QFile::remove(raw);
}

// Fills a system tree with build.prop, an apk, a key layout, and bin/toolbox with bin/ls as a
// relative link to it. When bootAnimation is set, media/bootanimation.zip is also made from a
// desc.txt and a frame written in a temporary folder, which is removed when the function returns.
void writeSystemTree(const QString &root, bool bootAnimation)
{
    ASSERT_TRUE(writeFile(root + QStringLiteral("/build.prop"),
                          "ro.build.version.release=4.4.2\nro.product.model=Fixture Box\n"
                          "ro.product.manufacturer=Fixture\nro.media.partition.label=FIXTURE\n"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/app/Clock.apk"), pattern(30000, 7)));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/usr/keylayout/Generic.kl"), "key 1 ESCAPE\n"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/bin/toolbox"), pattern(9000, 8)));
    ASSERT_TRUE(QFile::link(QStringLiteral("toolbox"), root + QStringLiteral("/bin/ls")));
    if (bootAnimation) {
        QTemporaryDir parts;
        ASSERT_TRUE(writeFile(parts.filePath(QStringLiteral("desc.txt")), "1280 720 25\np 1 0 part0\n"));
        ASSERT_TRUE(writeFile(parts.filePath(QStringLiteral("frame.png")), pattern(500, 9)));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/media")));
        ASSERT_TRUE(createZip(root + QStringLiteral("/media/bootanimation.zip"),
                              {parts.filePath(QStringLiteral("desc.txt")), parts.filePath(QStringLiteral("frame.png"))})
                        .ok);
    }
}

} // namespace

// Assertions inside the helper functions end only that helper. gtest records the fatal failure,
// but this function keeps building the rest of the package.
void writeFixturePackage(const QString &package, const FixtureOptions &options)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString level1 = work.filePath(QStringLiteral("level1"));
    ASSERT_TRUE(QDir().mkpath(level1));
    // The list uses CRLF line ends. listFile splits each name at its first dot, so
    // "boot.PARTITION" becomes main_type "PARTITION" and sub_type "boot", and "tarvo.dtb" becomes
    // main_type "dtb" and sub_type "tarvo".
    QByteArray list = "[LIST_NORMAL]\r\n";
    auto listFile = [&list](const char *name) {
        const QByteArray n(name);
        const int dot = n.indexOf('.');
        list += "file=\"" + n + "\" main_type=\"" + n.mid(dot + 1) + "\" sub_type=\"" + n.left(dot) + "\"\r\n";
    };

    // A bootloader with a settings block and a partition table, so the pages
    // that read it load without an error box.
    BootImagePlan bootloader;
    // The bootloader is always included and listed first, whatever the options say.
    bootloader.partitions = sample_partition_table();
    ASSERT_EQ(write_boot_image(QFile::encodeName(level1 + QStringLiteral("/bootloader.PARTITION")).toStdString(),
                               bootloader),
              0);
    listFile("bootloader.PARTITION");
    if (options.boot) {
        QDir().mkpath(work.filePath(QStringLiteral("boot")));
        // The boot image uses seed 10 and the caller's initRc. The seeds make its kernel, device
        // tree, DTBO and signature bytes from seeds 11 to 14.
        writeBootImage(work.filePath(QStringLiteral("boot")), level1 + QStringLiteral("/boot.PARTITION"),
                       options.initRc, 10, options.bootHeaderVersion);
        listFile("boot.PARTITION");
    }
    if (options.recovery) {
        QDir().mkpath(work.filePath(QStringLiteral("recovery")));
        // The recovery image uses seed 20, a fixed init.rc and recovery=true. It shares
        // bootHeaderVersion with the boot image, so both are built with the same header layout.
        writeBootImage(work.filePath(QStringLiteral("recovery")), level1 + QStringLiteral("/recovery.PARTITION"),
                       "on init\n    start recovery\n", 20, options.bootHeaderVersion, true);
        listFile("recovery.PARTITION");
    }
    if (options.system) {
        // When systemPartition is empty, a real tree is built and made into a 16 MiB sparse ext4
        // image. Otherwise the given bytes are written unchanged as the partition.
        if (options.systemPartition.isEmpty()) {
            writeSystemTree(work.filePath(QStringLiteral("system")), options.bootAnimation);
            writeSparseExt4(work.path(), work.filePath(QStringLiteral("system")),
                            level1 + QStringLiteral("/system.PARTITION"), 16384);
        } else {
            ASSERT_TRUE(writeFile(level1 + QStringLiteral("/system.PARTITION"), options.systemPartition));
        }
        listFile("system.PARTITION");
    }
    if (options.data) {
        if (options.dataPartition.isEmpty()) {
            const QString data = work.filePath(QStringLiteral("data"));
            ASSERT_TRUE(writeFile(data + QStringLiteral("/app/preload.txt"), "preloaded\n"));
            // The dot-named file checks that hidden entries survive the round trip through the
            // data image.
            ASSERT_TRUE(writeFile(data + QStringLiteral("/.hidden"), "hidden\n"));
            writeSparseExt4(work.path(), data, level1 + QStringLiteral("/data.PARTITION"), 8192);
        } else {
            ASSERT_TRUE(writeFile(level1 + QStringLiteral("/data.PARTITION"), options.dataPartition));
        }
        listFile("data.PARTITION");
    }
    // tarvo.dtb is written and listed last in every package.
    ASSERT_TRUE(writeFile(level1 + QStringLiteral("/tarvo.dtb"), pattern(1500, 12)));
    listFile("tarvo.dtb");
    // The verify section is written with no entries.
    list += "\r\n[LIST_VERIFY]\r\n";
    ASSERT_TRUE(writeFile(level1 + QStringLiteral("/image.cfg"), list));

    COrvImagePack library;
    // The pack reads image.cfg, takes the files named in it from level1 and writes the package. A
    // negative return value counts as failure, and lastError() is printed.
    const int packed = library.OrvImg_pack(QFile::encodeName(level1 + QStringLiteral("/image.cfg")).constData(),
                                           QFile::encodeName(level1).constData(),
                                           QFile::encodeName(package).constData(), 2);
    ASSERT_GE(packed, 0) << library.lastError();
}

namespace {

// Records a worker's error texts (both workers have the same error signal).
template <typename Worker>
void recordSignals(Worker &worker, WorkerRecord &record)
{
    // Each error is stored twice: as plain text, and as a line in signalLines, so its order among
    // the other signals is kept. With DirectConnection the lambda runs on the worker's own thread.
    // record is captured by reference, so it must outlive the worker, which holds because callers
    // wait for the thread to end.
    QObject::connect(&worker, &Worker::SendErrorMessage, &worker,
                     [&record](const QString &t) {
                         record.errorTexts << t;
                         record.signalLines << QStringLiteral("SendErrorMessage(%1)").arg(t);
                     },
                     Qt::DirectConnection);
}

} // namespace

// Runs the unpack of package to the given depth, blocking until the thread ends. Status messages
// go only to statusTexts. Every other signal is logged in signalLines in the order it was emitted,
// e.g. "loadMedia(1)" or "ShowWidgets(2,0)".
WorkerRecord runUnpack(const QString &package, int depth)
{
    WorkerRecord record;
    UnpackThread worker;
    worker.packagePath = package.toLocal8Bit();
    worker.depth = depth;
    recordSignals(worker, record);
    const auto d = Qt::DirectConnection;
    // line captures record by reference. The [=] lambdas below copy line, and each copy still
    // writes into the same record.
    auto line = [&record](const QString &s) { record.signalLines << s; };
    QObject::connect(&worker, &UnpackThread::SendUnpackMessage, &worker,
                     [&record](const QString &t) { record.statusTexts << t; }, d);
    QObject::connect(&worker, &UnpackThread::loadDtd, &worker, [=] { line(QStringLiteral("loadDtd()")); }, d);
    QObject::connect(&worker, &UnpackThread::loadDDR, &worker, [=] { line(QStringLiteral("loadDDR()")); }, d);
    QObject::connect(&worker, &UnpackThread::loadKeyUI, &worker, [=] { line(QStringLiteral("loadKeyUI()")); }, d);
    QObject::connect(&worker, &UnpackThread::loadPartTable, &worker, [=] { line(QStringLiteral("loadPartTable()")); }, d);
    QObject::connect(&worker, &UnpackThread::loadMedia, &worker,
                     [=](int r) { line(QStringLiteral("loadMedia(%1)").arg(r)); }, d);
    QObject::connect(&worker, &UnpackThread::loadData, &worker,
                     [=](int r) { line(QStringLiteral("loadData(%1)").arg(r)); }, d);
    QObject::connect(&worker, &UnpackThread::loadLogo, &worker, [=] { line(QStringLiteral("loadLogo()")); }, d);
    QObject::connect(&worker, &UnpackThread::loadSystemimgValue, &worker,
                     [=](int s) { line(QStringLiteral("loadSystemimgValue(%1)").arg(s)); }, d);
    QObject::connect(&worker, &UnpackThread::LoadAnimation, &worker, [=] { line(QStringLiteral("LoadAnimation()")); }, d);
    QObject::connect(&worker, &UnpackThread::LoadApks, &worker, [=] { line(QStringLiteral("LoadApks()")); }, d);
    QObject::connect(&worker, &UnpackThread::loadDefaultValue, &worker,
                     [=] { line(QStringLiteral("loadDefaultValue()")); }, d);
    QObject::connect(&worker, &UnpackThread::LoadDefaultWallpaper, &worker,
                     [=] { line(QStringLiteral("LoadDefaultWallpaper()")); }, d);
    // ShowWidgets is overloaded, so qOverload picks the (int,int) form that the lambda accepts.
    QObject::connect(&worker, qOverload<int, int>(&UnpackThread::ShowWidgets), &worker,
                     [=](int level, int inside) { line(QStringLiteral("ShowWidgets(%1,%2)").arg(level).arg(inside)); }, d);
    QObject::connect(&worker, &UnpackThread::UnpackSuccess, &worker, [&record, line] {
        record.succeeded = true;
        line(QStringLiteral("UnpackSuccess()"));
    }, d);
    // wait() blocks until run() returns. Because of that, the record is only read after every
    // direct-connected slot has finished.
    worker.start();
    worker.wait();
    return record;
}

// options is taken by value so depth can be overwritten without touching the caller's copy. Only
// errors, status texts and success are recorded here.
WorkerRecord runPack(const QString &output, int depth, PackOptions options)
{
    WorkerRecord record;
    options.depth = depth;
    PackThread worker(output, options);
    recordSignals(worker, record);
    const auto d = Qt::DirectConnection;
    QObject::connect(&worker, &PackThread::SendPackMessage, &worker,
                     [&record](const QString &t) { record.statusTexts << t; }, d);
    QObject::connect(&worker, &PackThread::PackSuccess, &worker, [&record] {
        record.succeeded = true;
        record.signalLines << QStringLiteral("PackSuccess()");
    }, d);
    worker.start();
    worker.wait();
    return record;
}

QString runLogText()
{
    // Reads the whole log file of the shared RunLog instance and decodes it as local 8-bit text.
    return QString::fromLocal8Bit(readFile(RunLog::instance().fileName()));
}

// Lists every entry under root, hidden ones included, as sorted paths relative to root. Real
// folders end in "/", while a symlink to a folder does not, e.g. "sbin/" and "sbin/ueventd". Links
// are not followed into their targets.
QStringList treeListing(const QString &root)
{
    QStringList out;
    const QString absolute = QFileInfo(root).absoluteFilePath();
    QDirIterator it(absolute, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(absolute);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        out << base.relativeFilePath(info.absoluteFilePath())
                   + (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
    }
    out.sort();
    return out;
}

// Maps each path relative to root to one value. A link gives "link " plus its target; a folder
// gives its permission flags in hex plus " dir"; a file gives its flags plus the SHA-256 of its
// contents. With Qt's flag values, a 0644 file owned by the current user shows as "6644 <hash>".
QMap<QString, QByteArray> treeContents(const QString &root)
{
    QMap<QString, QByteArray> state;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray value;
        // Links are checked first, so a link to a file or folder is recorded by its target text
        // rather than hashed or treated as a folder.
        if (info.isSymLink())
            value = "link " + QByteArray::fromStdString(
                                  std::filesystem::read_symlink(QFile::encodeName(path).toStdString()).string());
        else if (info.isDir())
            value = QByteArray::number(int(info.permissions()), 16) + " dir";
        else
            value = QByteArray::number(int(info.permissions()), 16) + ' '
                    + QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
        state[QDir(root).relativeFilePath(path)] = value;
    }
    return state;
}

// Returns an empty string when no difference is found. Each line of the two record files is
// compared as a set, so order and duplicate lines are ignored. A line X found only in first is
// reported as "orv_fs_config lost: X". Lines found only in second are added to added, if it is
// given, and sorted after both files are read.
QString compareExtractedTrees(const QString &first, const QString &second, QStringList *added)
{
    QString differences;
    for (const char *records : {"orv_fs_config", "orv_link_list"}) {
        const auto lineSet = [records](const QString &root) {
            QSet<QString> set;
            for (const QByteArray &line : readFile(root + QLatin1Char('/') + QLatin1String(records)).split('\n'))
                if (!line.isEmpty())
                    set.insert(QString::fromUtf8(line));
            return set;
        };
        const QSet<QString> a = lineSet(first);
        const QSet<QString> b = lineSet(second);
        for (const QString &line : a - b)
            differences += QStringLiteral("%1 lost: %2\n").arg(QLatin1String(records), line);
        if (added)
            for (const QString &line : b - a)
                *added << line;
    }
    if (added)
        added->sort();
    // The two record files are excluded from the recursive diff because they were already compared
    // line by line above. --no-dereference compares links as links rather than following them. Any
    // output from a run that does not succeed is added to the result.
    const ProcessResult diff = runTool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"),
                                                                QStringLiteral("-x"), QStringLiteral("orv_fs_config"),
                                                                QStringLiteral("-x"), QStringLiteral("orv_link_list"),
                                                                first, second});
    if (!diff.ok())
        differences += QString::fromLocal8Bit(diff.output);
    return differences;
}

// Runs imagewright-cli from the build folder with "--workdir workdir" put in front of args, e.g.
// {"a","b"} runs "imagewright-cli --workdir w a b". Standard output and standard error are merged
// into one output, and the run is stopped after timeoutMs.
ProcessResult runCli(const QString &workdir, const QStringList &args, int timeoutMs)
{
    ProcessOptions options;
    options.timeoutMs = timeoutMs;
    options.mergeChannels = true;
    options.log = false;
    return runProcess(buildDir() + QStringLiteral("/imagewright-cli"),
                      QStringList{QStringLiteral("--workdir"), workdir} + args, options);
}
