/*
 * Builds a sample firmware package from nothing: a Builder writes every file of the package into a
 * level1 folder inside a scratch folder beside the output, then the package packer bundles level1
 * using image.cfg as its list. makeSamplePackage checks the options and calls the Builder's parts
 * in a fixed chain that stops at the first false: device tree, bootloader, recovery and boot
 * images, system, then super and verified boot only with dynamic partitions, data, media, logo,
 * customer config and the image list. The order is needed: the boot images embed the device tree
 * blob from deviceTree, verifiedBoot reads the hash tree descriptors superPartition stores in
 * trees and hashes the boot images, and imageList hashes bootloader.PARTITION. Pictures and binary
 * contents come from small seeded generators, so they are the same for the same options.
 */
#include "samplepackage.h"

#include "android/samplesystem.h"
#include "bootloader/bootimagewriter.h"
#include "core/archivehelper.h"
#include "core/gziphelper.h"
#include "core/process.h"
#include "core/runlog.h"
#include "core/toolargv.h"
#include "dtparser/vellum.h"
#include "imageformats/bootimg.h"
#include "imageformats/byteorder.h"
#include "imageformats/ramdisk.h"
#include "imageformats/atomicoutput.h"
#include "imageformats/superimage.h"
#include "imageformats/vbmeta.h"
#include "outside/orvimagepack/orvimagepack.h"
#include "outside/respack/respack.h"
#include "pipeline/outsidelibs.h"
#include "pipeline/vbmetastage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Each part returns false after recording the reason in error.
struct Builder
{
    // Intermediate trees and images that are not part of the package go here, reached through
    // st().
    QString stage;  // scratch folder
    // Package files go here, reached through l1(); this folder is what the packer reads.
    QString level1; // the package's files
    // A reference to the caller's options, so the Builder must not outlive them; makeSamplePackage
    // keeps both on its own stack.
    const SamplePackageOptions &options;
    // Stays empty while every part succeeds; makeSamplePackage treats any text here as failure.
    // Each fail() overwrites it, but the call chain stops at the first failing part.
    QString error;
    // Hash tree descriptors of the logical partitions, by name.
    std::map<QString, vbmeta::Descriptor> trees;

    // Returns false so that a part can end with "return fail(...)"; the text is both kept and
    // logged.
    bool fail(const QString &text)
    {
        error = text;
        logInfo(QStringLiteral("Sample package: ") + text);
        return false;
    }
    // Logs the step and hands the same text to the caller's progress callback, when one was given.
    void step(const QString &text)
    {
        logInfo(QStringLiteral("Sample package: ") + text);
        if (options.progress)
            options.progress(text);
    }
    // Joins a name to level1: l1("image.cfg") gives "<scratch>/level1/image.cfg".
    QString l1(const QString &name) const { return level1 + QLatin1Char('/') + name; }
    // Joins a name to the scratch folder, for files the package does not carry.
    QString st(const QString &name) const { return stage + QLatin1Char('/') + name; }

    // Makes the parent folders first, so callers can write deep paths such as
    // vendor/fill/blob0.bin in one call; a short write counts as a failure like an open failure.
    bool write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return fail(QStringLiteral("cannot write ") + path);
        return true;
    }
    // The target is stored as given, so a relative target resolves from the link's own folder:
    // "../init" at sbin/ueventd points at the tree's init. symlink fails when path already exists.
    bool link(const QString &target, const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) != 0)
            return fail(QStringLiteral("cannot make the link ") + path);
        return true;
    }
    // Output and errors are merged so the failure text carries whatever the program printed; the
    // default wait is two minutes, and makeExt4 passes ten.
    bool run(const QString &program, const QStringList &args, int timeoutMs = 120000)
    {
        ProcessOptions o;
        o.timeoutMs = timeoutMs;
        o.mergeChannels = true;
        // A failed run names the program, the process error and its trimmed output in one message.
        const ProcessResult r = runProcess(program, args, o);
        if (!r.ok())
            return fail(QStringLiteral("%1 failed: %2 %3").arg(program, r.errorString, QString::fromLocal8Bit(r.output).trimmed()));
        return true;
    }

    bool deviceTree();
    bool bootloader();
    bool ramdiskTree(const QString &root, bool recovery);
    bool bootImage(const QString &name, bool recovery);
    bool recoveryDtbo(const QString &output);
    bool genericBootImage(const QString &dir, const QString &kernel);
    bool systemPartition();
    bool superPartition();
    bool dataPartition();
    bool mediaPartition();
    bool logoPartition();
    bool customerConfig();
    bool imageList();
    bool hashTree(const QString &name);
    bool verifiedBoot();
    bool makeExt4(const QString &mount, const QString &tree, const QString &output);
};

// ---- pictures: tiny encoders, so the core needs no GUI library ----

// An RGB picture with a diagonal gradient in the given tint and a band that
// moves with the frame number, deterministic for every input.
QByteArray pixelsRgb(int width, int height, quint32 tint, int frame)
{
    // Three bytes per pixel, left uninitialized because the loop writes every byte.
    QByteArray rgb(qsizetype(width) * height * 3, Qt::Uninitialized);
    char *p = rgb.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Brightness grows from 0 at the top-left to just under 255 at the bottom-right: for
            // 640x360 at x=639, y=359 it is 998*255/1000 = 254.
            const int g = (x + y) * 255 / (width + height);
            // Columns fall into groups of width/16+1 pixels and every eighth group is white; each
            // frame shifts the pattern by an eighth of the width. For width 640 a group is 41
            // pixels and frame 1 shifts by 80. The +1 keeps the divisor above zero for widths
            // under 16. Other pixels scale each tint byte (red, green, blue) by brightness/255.
            const bool band = ((x + frame * width / 8) / (width / 16 + 1)) % 8 == 0;
            *p++ = char(band ? 255 : (((tint >> 16) & 0xff) * g) / 255);
            *p++ = char(band ? 255 : (((tint >> 8) & 0xff) * g) / 255);
            *p++ = char(band ? 255 : ((tint & 0xff) * g) / 255);
        }
    }
    return rgb;
}

// Big-endian, as PNG chunk fields and the overlay table words need.
void appendBe32(QByteArray &out, quint32 v)
{
    unsigned char b[4];
    putBe32(b, v);
    out.append(reinterpret_cast<const char *>(b), 4);
}

// The length field counts only the data; the CRC is taken over the type and the data together, as
// PNG requires.
void pngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    appendBe32(out, quint32(data.size()));
    QByteArray body = QByteArray(type, 4) + data;
    out += body;
    appendBe32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

// An 8-bit RGB PNG.
QByteArray encodePng(int width, int height, const QByteArray &rgb)
{
    // Each row gets a leading filter byte of 0 (no filter), so the raw stream is
    // height*(width*3+1) bytes: 360*(1920+1) for a 640x360 frame.
    QByteArray raw;
    raw.reserve(qsizetype(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y)
        raw.append('\0').append(rgb.constData() + qsizetype(y) * width * 3, width * 3);
    // compressBound gives the largest size compress2 can produce, so one call is enough; size is
    // then lowered to the real length and the buffer truncated to it.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), 9);
    packed.truncate(qsizetype(size));

    // The eight-byte PNG signature that starts every file.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    appendBe32(ihdr, quint32(width));
    appendBe32(ihdr, quint32(height));
    // Bit depth 8, colour type 2 (RGB without alpha), then compression, filter and interlace
    // methods all 0.
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    pngChunk(png, "IHDR", ihdr);
    pngChunk(png, "IDAT", packed);
    // The end chunk has no data; its CRC covers only the type.
    pngChunk(png, "IEND", {});
    return png;
}

// Little-endian helpers for the BMP headers and pixels.
void appendLe16(QByteArray &out, quint16 v)
{
    unsigned char b[2];
    putLe16(b, v);
    out.append(reinterpret_cast<const char *>(b), 2);
}
void appendLe32(QByteArray &out, quint32 v)
{
    unsigned char b[4];
    putLe32(b, v);
    out.append(reinterpret_cast<const char *>(b), 4);
}

// A 16-bit (RGB565, bit fields) bottom-up BMP, the logo format of the boxes.
QByteArray encodeBmp565(int width, int height, const QByteArray &rgb)
{
    // Two bytes per pixel, rounded up to a multiple of four as BMP rows require: width 1281 gives
    // 2562, rounded to 2564; width 1280 gives 2560 with no padding.
    const int rowBytes = (width * 2 + 3) & ~3;
    // A 14-byte file header, a 40-byte info header, and 12 bytes for the three colour masks that
    // bit-field compression needs before the pixels.
    const quint32 dataOffset = 14 + 40 + 12;
    QByteArray bmp;
    bmp.reserve(dataOffset + rowBytes * height);
    bmp += "BM";
    // The whole file size: for 1280x720, 66 + 2560*720 = 1,843,266 bytes.
    appendLe32(bmp, dataOffset + quint32(rowBytes) * quint32(height));
    // Two reserved 16-bit fields, both zero.
    appendLe32(bmp, 0);
    appendLe32(bmp, dataOffset);
    // The info header: its size, then width and a positive height, which marks the rows as stored
    // bottom-up.
    appendLe32(bmp, 40);
    appendLe32(bmp, quint32(width));
    appendLe32(bmp, quint32(height));
    // One plane, 16 bits per pixel.
    appendLe16(bmp, 1);
    appendLe16(bmp, 16);
    appendLe32(bmp, 3); // bit fields
    appendLe32(bmp, quint32(rowBytes) * quint32(height));
    appendLe32(bmp, 2835);
    appendLe32(bmp, 2835);
    // Colours used and important colours: 0, as there is no palette.
    appendLe32(bmp, 0);
    appendLe32(bmp, 0);
    // Masks: red in the top 5 bits, green in the middle 6, blue in the low 5.
    appendLe32(bmp, 0xF800);
    appendLe32(bmp, 0x07E0);
    appendLe32(bmp, 0x001F);
    // Bottom-up: the last row of the RGB picture is written first.
    for (int y = height - 1; y >= 0; --y) {
        const uchar *row = reinterpret_cast<const uchar *>(rgb.constData()) + qsizetype(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const uchar *px = row + x * 3;
            // Each channel keeps its top bits: (255,128,0) gives 31<<11 | 32<<5 | 0 = 0xFC00.
            appendLe16(bmp, quint16(((px[0] >> 3) << 11) | ((px[1] >> 2) << 5) | (px[2] >> 3)));
        }
        // Pads the row to rowBytes with zeros.
        bmp.append(QByteArray(rowBytes - width * 2, '\0'));
    }
    return bmp;
}

// Deterministic bytes that do not compress, for stand-in binaries.
QByteArray noise(qsizetype size, quint32 seed)
{
    // A 32-bit xorshift generator (shifts 13, 17, 5) started from the seed; the +1 keeps seed 0
    // from starting at zero, where xorshift would only ever give zero. Each seed gives its own
    // fixed sequence, so runs repeat byte for byte.
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low byte of each state is kept.
        out[i] = char(x);
    }
    return out;
}

// ---- the package parts ----

bool Builder::deviceTree()
{
    // The board file is looked up relative to the current working folder, so the program must run
    // from a workspace that holds res/sample.
    step(QStringLiteral("device tree: tarvo_target.dtd and tarvo.dtb"));
    const QString source = QStringLiteral("./res/sample/tarvo_target.dtd");
    if (!QFileInfo::exists(source))
        return fail(QStringLiteral("the sample board %1 is missing from the workspace").arg(source));
    // Copies the board file into the package first; the device-tree source is then generated from
    // that copy.
    if (!QFile::copy(source, l1(QStringLiteral("tarvo_target.dtd"))))
        return fail(QStringLiteral("cannot copy ") + source);
    const QString dts = st(QStringLiteral("tarvo.dts"));
    dtd_parser parser;
    // A non-zero result from the generator is tolerated when it still wrote the source file; only
    // both together fail.
    if (parser.genDtsFileFromDtd(QFile::encodeName(l1(QStringLiteral("tarvo_target.dtd"))).constData(),
                                 QFile::encodeName(dts).constData()) != 0
        && !QFileInfo::exists(dts))
        return fail(QStringLiteral("cannot generate the board's device-tree source"));
    // Compiles the source into the package's device tree blob, which the boot images then embed as
    // second, dtb or alongside vendor_boot.
    return run(QStringLiteral("dtc"), {QStringLiteral("-I"), QStringLiteral("dts"), QStringLiteral("-O"),
                                       QStringLiteral("dtb"), QStringLiteral("-o"), l1(QStringLiteral("tarvo.dtb")), dts});
}

bool Builder::bootloader()
{
    step(QStringLiteral("bootloader.PARTITION and DDR.USB"));
    // The partition table written into the bootloader image: sizes in bytes, offsets packed one
    // after another.
    const quint64 mib = 1024 * 1024;
    const struct { const char *name; quint64 size; } table[] = {
        {"bootloader", 4 * mib}, {"env", 8 * mib},   {"logo", 32 * mib},     {"recovery", 32 * mib},
        {"boot", 32 * mib},      {"system", 1024 * mib}, {"cache", 512 * mib}, {"media", 1024 * mib},
        {"data", kLastPartitionSize},
    };
    BootImagePlan imagePlan; // chip 36, DDR settings version 2
    quint64 offset = 0;
    for (const auto &row : table) {
        imagePlan.partitions.push_back(make_partition_entry(row.name, row.size, offset));
        // Offsets run 0, 4, 12, 44, 76, 108, 1132, 1644 and 2668 MiB; the last partition, marked
        // by kLastPartitionSize, adds nothing as it takes the rest.
        offset += row.size == kLastPartitionSize ? 0 : row.size;
    }
    // bootloader.PARTITION is 64 KiB.
    imagePlan.image_size = 0x10000;
    if (write_boot_image(QFile::encodeName(l1(QStringLiteral("bootloader.PARTITION"))).toStdString(), imagePlan) != 0)
        return fail(QStringLiteral("cannot write bootloader.PARTITION"));
    // The same plan, with another filler seed and a 16 KiB size, gives DDR.USB, so the two files
    // differ although they carry one table.
    imagePlan.filler_seed = 2;
    imagePlan.image_size = 0x4000;
    if (write_boot_image(QFile::encodeName(l1(QStringLiteral("DDR.USB"))).toStdString(), imagePlan) != 0)
        return fail(QStringLiteral("cannot write DDR.USB"));
    return true;
}

bool Builder::ramdiskTree(const QString &root, bool recovery)
{
    // init.rc for the recovery tree or for the normal boot tree; the normal one imports the board
    // rc files written at the end of this function.
    const QByteArray initRc = recovery
        ? QByteArray("on early-init\n    start ueventd\n\non init\n    export PATH /sbin\n    mkdir /system\n"
                     "    mkdir /data\n    mkdir /cache\n    mount /tmp /tmp tmpfs\n\n"
                     "service ueventd /sbin/ueventd\n    critical\n\n"
                     "service recovery /sbin/recovery\n    seclabel u:r:recovery:s0\n\n"
                     "service adbd /sbin/adbd recovery\n    disabled\n    socket adbd stream 660 system system\n")
        : QByteArray("import /init.environ.rc\nimport /init.usb.rc\nimport /init.${ro.hardware}.rc\n"
                     "import /init.orvanix.rc\n\non early-init\n    write /proc/1/oom_adj -16\n"
                     "    start ueventd\n\non init\n    sysclktz 0\n    loglevel 3\n    export PATH /sbin:/system/sbin:/system/bin:/system/xbin\n"
                     "    export ANDROID_ROOT /system\n    export ANDROID_DATA /data\n    mkdir /system\n    mkdir /data 0771 system system\n"
                     "    mkdir /cache 0770 system cache\n\non fs\n    mount_all /fstab.orvanix\n\n"
                     "service ueventd /sbin/ueventd\n    class core\n    critical\n\n"
                     "service servicemanager /system/bin/servicemanager\n    class core\n    user system\n    group system\n    critical\n\n"
                     "service adbd /sbin/adbd\n    class core\n    socket adbd stream 660 system system\n    disabled\n");
    // Recovery gets debuggable, adb-enabled properties; the normal tree is locked down.
    const QByteArray defaultProp = recovery
        ? QByteArray("ro.secure=0\nro.allow.mock.location=1\nro.debuggable=1\npersist.sys.usb.config=adb\n"
                     "ro.build.tags=test-keys\nro.build.fingerprint=Orvanix/tarvo/tarvo:4.4.2/KOT49H/20261213:userdebug/test-keys\n")
        : QByteArray("ro.secure=1\nro.allow.mock.location=0\nro.debuggable=0\npersist.sys.usb.config=none\n"
                     "ro.zygote.disable_gl_preload=1\n");
    // Files common to both trees; the chain stops at the first failed write or link, which has
    // already recorded why. ueventd and watchdogd are links to init.
    const bool ok = write(root + QStringLiteral("/init"), noise(96 * 1024, recovery ? 11 : 12))
                    && write(root + QStringLiteral("/init.rc"), initRc)
                    && write(root + QStringLiteral("/default.prop"), defaultProp)
                    && write(root + QStringLiteral("/ueventd.rc"),
                             "/dev/null 0666 root root\n/dev/zero 0666 root root\n/dev/graphics/* 0660 root graphics\n")
                    && write(root + QStringLiteral("/file_contexts"),
                             "/(/.*)?\t\tu:object_r:rootfs:s0\n/dev(/.*)?\t\tu:object_r:device:s0\n"
                             "/system(/.*)?\t\tu:object_r:system_file:s0\n/data(/.*)?\t\tu:object_r:system_data_file:s0\n"
                             "/sbin/ueventd\t\tu:object_r:ueventd_exec:s0\n")
                    && write(root + QStringLiteral("/sbin/adbd"), noise(48 * 1024, recovery ? 21 : 22))
                    && link(QStringLiteral("../init"), root + QStringLiteral("/sbin/ueventd"))
                    && link(QStringLiteral("../init"), root + QStringLiteral("/sbin/watchdogd"));
    if (!ok)
        return false;
    // Empty mount-point folders; they are made after the files and their creation is not checked.
    for (const char *dir : {"dev", "proc", "sys", "system", "data", "cache"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(dir));
    // The recovery tree adds its own binary and fstab and ends here; the board rc files and the
    // charger link are only for the normal tree.
    if (recovery) {
        return write(root + QStringLiteral("/sbin/recovery"), noise(64 * 1024, 31))
               && write(root + QStringLiteral("/etc/recovery.fstab"),
                        "/system ext4 /dev/block/system\n/data ext4 /dev/block/data\n/cache ext4 /dev/block/cache\n"
                        "/media vfat /dev/block/media\n");
    }
    // The charger link keeps an absolute target as text; no healthd file is written into this
    // tree.
    return write(root + QStringLiteral("/init.orvanix.rc"),
                 "import /init.orvanix.board.rc\n\non boot\n    setprop ro.radio.noril yes\n"
                 "    chmod 0666 /dev/graphics/fb0\n    write /sys/class/graphics/fb0/blank 0\n")
           && write(root + QStringLiteral("/init.orvanix.board.rc"),
                    "on boot\n    write /sys/class/display/mode 720p60hz\n    setprop ro.sf.lcd_density 240\n"
                    "    insmod /system/lib/modules/mali.ko\n")
           && write(root + QStringLiteral("/init.environ.rc"), "on init\n    export EXTERNAL_STORAGE /storage/emulated/legacy\n")
           && write(root + QStringLiteral("/init.usb.rc"), "on property:sys.usb.config=none\n    stop adbd\n")
           && write(root + QStringLiteral("/fstab.orvanix"),
                    "/dev/block/system /system ext4 ro wait\n/dev/block/data /data ext4 noatime,nosuid,nodev wait\n")
           && link(QStringLiteral("/sbin/healthd"), root + QStringLiteral("/charger"));
}

// name is both the step text and the output file in level1, so it must be "recovery.PARTITION" or
// "boot.PARTITION" as makeSamplePackage passes.
bool Builder::bootImage(const QString &name, bool recovery)
{
    step(name);
    // Recovery and boot build in separate scratch folders, so their trees and archives do not
    // overwrite each other.
    const QString dir = st(recovery ? QStringLiteral("recovery") : QStringLiteral("kernel"));
    if (!ramdiskTree(dir + QStringLiteral("/initrd"), recovery))
        return false;
    // The archive call takes argv-style arguments: the output cpio path, then the tree to pack.
    const QByteArray cpio = QFile::encodeName(dir + QStringLiteral("/ramdisk.cpio"));
    const QByteArray tree = QFile::encodeName(dir + QStringLiteral("/initrd"));
    const char *rargv[] = {cpio.constData(), tree.constData()};
    if (make_ramdisk_archive(2, rargv) != 0)
        return fail(QStringLiteral("cannot write the ramdisk archive of ") + name);
    // Level 9 gzip; the .gz file is what mkbootimg and, for versions 3 and 4, vendor_boot take as
    // the board's ramdisk.
    if (!gzipFile(dir + QStringLiteral("/ramdisk.cpio"), dir + QStringLiteral("/ramdisk.cpio.gz"), 9).ok)
        return fail(QStringLiteral("cannot compress the ramdisk of ") + name);
    // A text line followed by 512 KiB of noise, with different seeds for recovery and boot.
    QByteArray kernel("Orvanix sample kernel stand-in: not a real kernel\n");
    kernel += noise(512 * 1024, recovery ? 41 : 42);
    if (!write(dir + QStringLiteral("/uImage"), kernel))
        return false;

    // The same arguments the pack pipeline gives the builder, so that an
    // unchanged tree repacks to the same image.
    QStringList words{QStringLiteral("mkbootimg"),
                      QStringLiteral("--kernel"), dir + QStringLiteral("/uImage"),
                      QStringLiteral("--ramdisk"), dir + QStringLiteral("/ramdisk.cpio.gz")};
    // From version 3 on the board's ramdisk moves into vendor_boot; the
    // recovery image stays at version 2.
    if (!recovery && options.bootHeaderVersion >= 3)
        return genericBootImage(dir, dir + QStringLiteral("/uImage"));
    // Recovery never goes above version 2: with bootHeaderVersion 4 recovery is built at version
    // 2, while boot has already gone to genericBootImage above.
    const int version = recovery ? qMin(options.bootHeaderVersion, 2) : options.bootHeaderVersion;
    // Version 0 has no dtb field, so the device tree rides as the second-stage image.
    if (version == 0)
        words << QStringLiteral("--second") << l1(QStringLiteral("tarvo.dtb"));
    // The output goes straight into level1 under the given name.
    words << QStringLiteral("--output") << l1(name) << QStringLiteral("--base") << QStringLiteral("0x0")
          << QStringLiteral("--kernel_offset") << QStringLiteral("0x1080000");
    // Version 1 still carries the device tree as second; version 2 moves it to --dtb.
    if (version > 0) {
        // A later header version with the fields a box of that Android
        // release fills in; version 2 carries the device tree in its own field.
        words << QStringLiteral("--header_version") << QString::number(version)
              << QStringLiteral("--os_version") << (version == 1 ? QStringLiteral("9.0.0") : QStringLiteral("10.0.0"))
              << QStringLiteral("--os_patch_level") << QStringLiteral("2026-11")
              << QStringLiteral("--board") << QStringLiteral("tarvo")
              << QStringLiteral("--cmdline") << QStringLiteral("console=ttyS0,115200 androidboot.hardware=orvanix")
              << (version == 1 ? QStringLiteral("--second") : QStringLiteral("--dtb")) << l1(QStringLiteral("tarvo.dtb"));
        // Only recovery images of version 1 or 2 get the overlay; boot never does.
        if (recovery) {
            const QString dtbo = dir + QStringLiteral("/recovery_dtbo.img");
            if (!recoveryDtbo(dtbo))
                return false;
            words << QStringLiteral("--recovery_dtbo") << dtbo;
        }
    }
    // ToolArgv turns the word list into argc/argv with "mkbootimg" as argv[0], so mkbootimg parses
    // the arguments as if it were run from a command line.
    const ToolArgv argv(words);
    if (mkbootimg(argv.argc(), argv.argv()) != 0)
        return fail(QStringLiteral("cannot build ") + name);
    return true;
}

// Boot of header version 3 or 4 with a generic ramdisk, and vendor_boot with
// the board's ramdisk (already in dir/ramdisk.cpio.gz), the device tree and
// the board's command line; version 4 splits the vendor ramdisk into a
// platform ramdisk and a kernel-module ramdisk listed in its table, and adds
// a bootconfig text.
bool Builder::genericBootImage(const QString &dir, const QString &kernel)
{
    // Called only from bootImage with bootHeaderVersion 3 or 4, after the board ramdisk is already
    // packed.
    const int version = options.bootHeaderVersion;
    const QString generic = dir + QStringLiteral("/generic");
    // A small generic ramdisk tree, separate from the board's tree, goes into boot.PARTITION.
    if (!write(generic + QStringLiteral("/init"), noise(80 * 1024, 61))
        || !write(generic + QStringLiteral("/system/etc/ramdisk/build.prop"),
                  "ro.bootimage.build.date.utc=1797120000\nro.bootimage.build.fingerprint=generic/gki/gki:12/SP1A/1:user/release-keys\n"))
        return false;
    for (const char *d : {"dev", "proc", "sys", "first_stage_ramdisk"})
        QDir().mkpath(generic + QLatin1Char('/') + QLatin1String(d));
    // Returns bool like fail(); the cpio path is the .gz path minus its last three characters, so
    // gz must end in ".gz".
    auto packRamdisk = [&](const QString &tree, const QString &gz) {
        const QByteArray cpio = QFile::encodeName(gz.chopped(3));
        const QByteArray from = QFile::encodeName(tree);
        const char *argv[] = {cpio.constData(), from.constData()};
        if (make_ramdisk_archive(2, argv) != 0)
            return fail(QStringLiteral("cannot write the ramdisk archive ") + gz);
        if (!gzipFile(QString::fromLocal8Bit(cpio), gz, 9).ok)
            return fail(QStringLiteral("cannot compress ") + gz);
        return true;
    };
    if (!packRamdisk(generic, dir + QStringLiteral("/generic.cpio.gz")))
        return false;

    // The board ramdisk bootImage packed; version 4 needs its bytes to concatenate it and measure
    // it for the table.
    QByteArray vendorRamdisk;
    {
        QFile f(dir + QStringLiteral("/ramdisk.cpio.gz"));
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the board ramdisk"));
        vendorRamdisk = f.readAll();
    }
    // One call builds both boot.PARTITION and vendor_boot.PARTITION in level1; boot keeps only the
    // console cmdline and the board's settings go to the vendor cmdline.
    QStringList words{QStringLiteral("mkbootimg"), QStringLiteral("--kernel"), kernel, QStringLiteral("--ramdisk"),
                      dir + QStringLiteral("/generic.cpio.gz"), QStringLiteral("--output"), l1(QStringLiteral("boot.PARTITION")),
                      QStringLiteral("--header_version"), QString::number(version), QStringLiteral("--os_version"),
                      QStringLiteral("12.0.0"), QStringLiteral("--os_patch_level"), QStringLiteral("2026-11"),
                      QStringLiteral("--cmdline"), QStringLiteral("console=ttyS0,115200"),
                      QStringLiteral("--vendor_boot"), l1(QStringLiteral("vendor_boot.PARTITION")),
                      QStringLiteral("--vendor_cmdline"), QStringLiteral("androidboot.hardware=orvanix androidboot.selinux=permissive"),
                      QStringLiteral("--board"), QStringLiteral("tarvo"), QStringLiteral("--pagesize"), QStringLiteral("4096"),
                      QStringLiteral("--base"), QStringLiteral("0x0"), QStringLiteral("--kernel_offset"), QStringLiteral("0x1080000"),
                      QStringLiteral("--dtb"), l1(QStringLiteral("tarvo.dtb"))};
    if (version == 4) {
        // A second vendor ramdisk with the kernel modules, and the table:
        // per entry size, offset, type (1 platform, 3 kernel modules), a
        // 32-byte name and 16 words of board id.
        const QString dlkm = dir + QStringLiteral("/dlkm");
        // The module ramdisk: one module file and a modules.load naming it, packed like the
        // others.
        if (!write(dlkm + QStringLiteral("/lib/modules/mali.ko"), noise(40 * 1024, 62))
            || !write(dlkm + QStringLiteral("/lib/modules/modules.load"), "mali.ko\n")
            || !packRamdisk(dlkm, dir + QStringLiteral("/dlkm.cpio.gz")))
            return false;
        QFile f(dir + QStringLiteral("/dlkm.cpio.gz"));
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the module ramdisk"));
        const QByteArray modules = f.readAll();
        QByteArray table;
        // Each entry is 12 bytes of size, offset and type, a name padded to 32 bytes and 64 zero
        // bytes of board id: 108 bytes in all.
        auto entry = [&](quint32 size, quint32 offset, quint32 type, const QByteArray &name) {
            appendLe32(table, size);
            appendLe32(table, offset);
            appendLe32(table, type);
            QByteArray n = name;
            n.resize(32, '\0');
            table += n + QByteArray(64, '\0');
        };
        // The platform ramdisk starts at 0 and the module ramdisk right after it: with a
        // 200,000-byte platform ramdisk the dlkm entry has offset 200,000.
        entry(quint32(vendorRamdisk.size()), 0, 1, "platform");
        entry(quint32(modules.size()), quint32(vendorRamdisk.size()), 3, "dlkm");
        // The two ramdisks are written back to back in the order of the table, so the offsets
        // above point at their starts.
        if (!write(dir + QStringLiteral("/vendor_ramdisk"), vendorRamdisk + modules)
            || !write(dir + QStringLiteral("/vendor_ramdisk_table"), table)
            || !write(dir + QStringLiteral("/bootconfig"),
                      "androidboot.hardware=orvanix\nandroidboot.boot_devices=soc/fe330000.mmc\n"))
            return false;
        words << QStringLiteral("--vendor_ramdisk") << dir + QStringLiteral("/vendor_ramdisk")
              << QStringLiteral("--vendor_ramdisk_table") << dir + QStringLiteral("/vendor_ramdisk_table")
              << QStringLiteral("--vendor_bootconfig") << dir + QStringLiteral("/bootconfig");
    } else {
        // Version 3 takes the board ramdisk as the single vendor ramdisk.
        words << QStringLiteral("--vendor_ramdisk") << dir + QStringLiteral("/ramdisk.cpio.gz");
    }
    const ToolArgv argv(words);
    if (mkbootimg(argv.argc(), argv.argv()) != 0)
        return fail(QStringLiteral("cannot build boot.PARTITION and vendor_boot.PARTITION"));
    return true;
}

// A recovery DTBO: a device-tree overlay table (big-endian words: magic,
// total size, header size, entry size, entry count, entries offset, page
// size, version) with one entry (size, offset, id, revision, four custom
// words) for one compiled overlay.
bool Builder::recoveryDtbo(const QString &output)
{
    // Both the overlay source and its compiled blob stay in the scratch folder; only the finished
    // table goes to output.
    const QString source = st(QStringLiteral("recovery_overlay.dts"));
    const QString blob = st(QStringLiteral("recovery_overlay.dtbo"));
    if (!write(source, "/dts-v1/;\n/plugin/;\n\n/ {\n    fragment@0 {\n        target-path = \"/\";\n"
                       "        __overlay__ {\n            recovery-mode = \"tarvo\";\n        };\n    };\n};\n")
        || !run(QStringLiteral("dtc"), {QStringLiteral("-I"), QStringLiteral("dts"), QStringLiteral("-O"),
                                        QStringLiteral("dtb"), QStringLiteral("-o"), blob, source}))
        return false;
    QFile f(blob);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + blob);
    const QByteArray overlay = f.readAll();
    // The header and the single entry are each eight 32-bit words, 32 bytes.
    const quint32 headerSize = 32, entrySize = 32;
    QByteArray table;
    // Header words: total size is header + entry + overlay, so a 300-byte overlay gives 364;
    // entries start right after the 32-byte header; one entry, page size 2048, version 0.
    for (const quint32 word : {0xd7b7ab1eu, quint32(headerSize + entrySize + overlay.size()), headerSize, entrySize,
                               1u, headerSize, 2048u, 0u})
        appendBe32(table, word);
    // The entry: the overlay's size, its offset 64 (right after header and entry), then an id and
    // zeros for revision and the custom words.
    for (const quint32 word : {quint32(overlay.size()), headerSize + entrySize, 0x36u, 0u, 0u, 0u, 0u, 0u})
        appendBe32(table, word);
    return write(output, table + overlay);
}

bool Builder::makeExt4(const QString &mount, const QString &tree, const QString &output)
{
    // Sums what the tree takes on disk: each regular file rounded up to 4 KiB blocks, and one 4
    // KiB block for each folder, link or other entry.
    qint64 used = 0;
    int entries = 0;
    QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++entries;
        used += (it.fileInfo().isFile() && !it.fileInfo().isSymLink()) ? (it.fileInfo().size() + 4095) / 4096 * 4096 : 4096;
    }
    // Room for the file system's own tables and for what the user adds.
    const qint64 sizeMb = qMax<qint64>(32, used * 3 / 2 / (1024 * 1024) + 24 + entries / 64);
    // A size of that many MiB, a sparse output, and the mount point; large trees get ten minutes
    // instead of the default two.
    return run(QStringLiteral("orv_make_ext4fs"), {QStringLiteral("-l"), QString::number(sizeMb) + QLatin1Char('m'),
                                                   QStringLiteral("-s"), QStringLiteral("-a"), mount, output, tree},
               600000);
}

bool Builder::systemPartition()
{
    step(QStringLiteral("system.PARTITION: sample apks (built once, then cached)"));
    // Without a given cache the apks are kept under the user's cache folder, so later runs reuse
    // them.
    QString cache = options.apkCache;
    if (cache.isEmpty())
        cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/sample-apks");
    QString why;
    // Gives the apk folder, or an empty string with the reason in why.
    const QString apks = cachedSampleApks(cache, &why);
    if (apks.isEmpty())
        return fail(QStringLiteral("cannot build the sample apks: ") + why);

    step(options.dynamicPartitions ? QStringLiteral("system: Android 5.1 tree") : QStringLiteral("system.PARTITION: Android 4.4 tree"));
    const QString sys = st(QStringLiteral("system"));
    SampleSystemOptions so;
    // Dynamic partitions get the newer layout with Launcher3; otherwise the older layout.
    so.layout = options.dynamicPartitions ? SampleLayout::Android51 : SampleLayout::Android44;
    so.launcher3 = options.dynamicPartitions;
    if (layOutSampleSystem(apks, sys, so, &why) != 0)
        return fail(QStringLiteral("cannot lay out the system tree: ") + why);
    // A second input method beside the one the layout brings.
    const bool folders = so.layout == SampleLayout::Android51; // one folder per apk
    QDir().mkpath(sys + (folders ? QStringLiteral("/app/PinyinIME") : QStringLiteral("/app")));
    // The second input method is a copy of LatinIME under another name, so it depends on the
    // layout having placed LatinIME.apk.
    if (!QFile::copy(sys + (folders ? QStringLiteral("/app/LatinIME/LatinIME.apk") : QStringLiteral("/app/LatinIME.apk")),
                     sys + (folders ? QStringLiteral("/app/PinyinIME/PinyinIME.apk") : QStringLiteral("/app/PinyinIME.apk"))))
        return fail(QStringLiteral("cannot add the second input method"));

    // The boot animation: two parts, the first played once, the second looped.
    const QString anim = st(QStringLiteral("bootanimation"));
    // 640x360 at 10 frames a second; the first part plays once, the second loops.
    if (!write(anim + QStringLiteral("/desc.txt"), "640 360 10\np 1 0 part0\np 0 0 part1\n"))
        return false;
    for (int part = 0; part < 2; ++part) {
        for (int frame = 0; frame < 6; ++frame) {
            // Frames are numbered with five zero-padded digits: part0/00000.png to
            // part1/00005.png, six frames each.
            const QString file = anim + QStringLiteral("/part%1/%2.png").arg(part).arg(frame, 5, 10, QLatin1Char('0'));
            // Part 0 is orange-tinted, part 1 blue; the frame number moves the white band.
            if (!write(file, encodePng(640, 360, pixelsRgb(640, 360, part ? 0x3080ff : 0xff8030, frame))))
                return false;
        }
    }
    QDir().mkpath(sys + QStringLiteral("/media"));
    // The animation tree is zipped from the scratch folder into the system tree, so only the zip
    // lands in system/media.
    if (!createZipFromFolder(sys + QStringLiteral("/media/bootanimation.zip"), anim, true).ok)
        return fail(QStringLiteral("cannot write media/bootanimation.zip"));

    // Key layouts, shell binaries and their links, hosts and a library; the chain stops at the
    // first failure.
    const bool ok =
        write(sys + QStringLiteral("/usr/keylayout/Generic.kl"),
              "key 1     ESCAPE\nkey 102   MOVE_HOME\nkey 103   DPAD_UP\nkey 105   DPAD_LEFT\nkey 106   DPAD_RIGHT\n"
              "key 108   DPAD_DOWN\nkey 116   POWER\nkey 139   MENU\nkey 158   BACK\nkey 232   DPAD_CENTER\n")
        && write(sys + QStringLiteral("/usr/keylayout/Vendor_0001_Product_0001.kl"),
                 "# Orvanix infrared remote\nkey 28    DPAD_CENTER\nkey 113   VOLUME_MUTE\nkey 114   VOLUME_DOWN\n"
                 "key 115   VOLUME_UP\nkey 116   POWER   WAKE\n")
        && write(sys + QStringLiteral("/bin/toolbox"), noise(128 * 1024, 51))
        && write(sys + QStringLiteral("/bin/mksh"), noise(96 * 1024, 52))
        && link(QStringLiteral("toolbox"), sys + QStringLiteral("/bin/ls"))
        && link(QStringLiteral("toolbox"), sys + QStringLiteral("/bin/ps"))
        && link(QStringLiteral("mksh"), sys + QStringLiteral("/bin/sh"))
        && link(QStringLiteral("/system/bin/toolbox"), sys + QStringLiteral("/bin/reboot"))
        && write(sys + QStringLiteral("/etc/hosts"), "127.0.0.1       localhost\n::1             ip6-localhost\n")
        && write(sys + QStringLiteral("/lib/libsample.so"), noise(200 * 1024, 53));
    if (!ok)
        return false;
    // Fills the tree up to extraSystemBytes in pieces of at most 64 MiB, each with its own seed:
    // 150 MiB gives blob0 and blob1 of 64 MiB and blob2 of 22 MiB. Zero or less writes nothing.
    for (qint64 done = 0, n = 0; done < options.extraSystemBytes; ++n) {
        const qint64 size = qMin<qint64>(64 * 1024 * 1024, options.extraSystemBytes - done);
        if (!write(sys + QStringLiteral("/vendor/fill/blob%1.bin").arg(n), noise(size, quint32(1000 + n))))
            return false;
        done += size;
    }

    // With dynamic partitions the system image stays in the scratch folder for super; otherwise it
    // goes into the package as system.PARTITION.
    if (options.dynamicPartitions) {
        step(QStringLiteral("system: sparse ext4 image for super"));
        return makeExt4(QStringLiteral("system"), sys, st(QStringLiteral("system.img")));
    }
    step(QStringLiteral("system.PARTITION: sparse ext4 image"));
    return makeExt4(QStringLiteral("system"), sys, l1(QStringLiteral("system.PARTITION")));
}

// super.PARTITION: system (made by systemPartition()), vendor and product,
// read-only, in the group "main" (one per slot with two slots), written
// sparse. The group leaves room for edits; the device holds the metadata and
// every slot's group.
bool Builder::superPartition()
{
    // Requires systemPartition to have left system.img in the scratch folder, as only dynamic
    // builds do.
    step(QStringLiteral("vendor and product: sparse ext4 images for super"));
    const QString vendor = st(QStringLiteral("vendor"));
    const QString product = st(QStringLiteral("product"));
    const bool trees =
        write(vendor + QStringLiteral("/build.prop"),
              "ro.vendor.build.fingerprint=Orvanix/tarvo/tarvo:12/SP1A/20261213:user/release-keys\n"
              "ro.product.vendor.brand=Orvanix\nro.product.vendor.model=Tarvo TV Box\nro.product.vendor.name=tarvo\n")
        && write(vendor + QStringLiteral("/etc/init/hw/init.tarvo.rc"), "on boot\n    setprop ro.sf.lcd_density 240\n")
        && write(vendor + QStringLiteral("/lib/libtarvo_hal.so"), noise(120 * 1024, 71))
        && write(vendor + QStringLiteral("/etc/fstab.tarvo"),
                 "system /system ext4 ro,barrier=1 wait,logical,first_stage_mount\n"
                 "vendor /vendor ext4 ro,barrier=1 wait,logical,first_stage_mount\n"
                 "product /product ext4 ro,barrier=1 wait,logical,first_stage_mount\n")
        && write(product + QStringLiteral("/etc/build.prop"),
                 "ro.product.product.brand=Orvanix\nro.product.product.model=Tarvo TV Box\n")
        && write(product + QStringLiteral("/media/audio/ui/Effect_Tick.ogg"), noise(16 * 1024, 72));
    if (!trees || !makeExt4(QStringLiteral("vendor"), vendor, st(QStringLiteral("vendor.img")))
        || !makeExt4(QStringLiteral("product"), product, st(QStringLiteral("product.img"))))
        return false;

    // Hash trees are appended before the images are measured, so the group sizes below include
    // them.
    const QStringList names{QStringLiteral("system"), QStringLiteral("vendor"), QStringLiteral("product")};
    for (const QString &name : names)
        if (!hashTree(name))
            return false;

    step(QStringLiteral("super.PARTITION"));
    const int slotCount = options.slotCount;
    qint64 used = 0;
    for (const QString &name : names) {
        // Opens each image to read the size it stands for, which includes the hash tree appended
        // by hashTree.
        BlockImageFile f;
        if (!f.open(QFile::encodeName(st(name + QStringLiteral(".img"))).toStdString()))
            return fail(QString::fromStdString(f.status().message()));
        used += qint64(f.size());
    }
    const quint64 mib = 1024 * 1024;
    // The images' total plus 64 MiB of room, rounded up to a whole MiB: 300.5 MiB used gives 365
    // MiB.
    const quint64 groupMax = (quint64(used) + 64 * mib + mib - 1) / mib * mib;
    SuperLayout layout;
    layout.geometry.metadataMaxSize = 65536;
    layout.geometry.slotCount = quint32(slotCount);
    // Two slots use minor metadata version 2, one slot version 0.
    layout.minorVersion = slotCount > 1 ? 2 : 0;
    layout.device.name = "super";
    layout.device.alignment = quint32(mib);
    // 1 MiB ahead of the groups, then one full group per slot: 365 MiB groups and two slots give
    // 731 MiB.
    layout.device.size = mib + groupMax * quint64(slotCount);
    layout.sparse = true;
    // The default group is listed with no size and holds no partitions.
    layout.groups.push_back({"default", 0, 0});
    for (int slot = 0; slot < slotCount; ++slot) {
        // Two slots suffix names and groups with _a and _b; one slot uses plain names.
        const std::string suffix = slotCount > 1 ? (slot ? "_b" : "_a") : "";
        layout.groups.push_back({"main" + suffix, 0, groupMax});
        for (const QString &name : names) {
            SuperPartitionSource p;
            p.name = name.toStdString() + suffix;
            p.attributes = dynpart::kAttrReadOnly;
            p.group = "main" + suffix;
            // Only the first slot's partitions carry image contents; the _b partitions are listed
            // in the metadata with no image.
            if (slot == 0)
                p.imagePath = QFile::encodeName(st(name + QStringLiteral(".img"))).toStdString();
            layout.partitions.push_back(p);
        }
    }
    ImageStatus status;
    if (!writeSuperImage(layout, QFile::encodeName(l1(QStringLiteral("super.PARTITION"))).toStdString(), status))
        return fail(QStringLiteral("cannot write super.PARTITION: ") + QString::fromStdString(status.message()));
    return true;
}

// A logical partition gets its dm-verity hash tree and a footer: the ext4
// image (sparse) is written out plain as NAME.img with the tree after the
// file system, then a vbmeta holding the hash tree descriptor, then the
// footer. The descriptor goes into vbmeta or vbmeta_system.
bool Builder::hashTree(const QString &name)
{
    // Works on the scratch NAME.img in place.
    step(name + QStringLiteral(": hash tree"));
    vbmeta::Descriptor d;
    d.dmVerityVersion = 1;
    d.partitionName = name.toStdString();
    d.hashAlgorithm = "sha256";
    d.dataBlockSize = d.hashBlockSize = 4096;
    // The salt is the SHA-256 of a fixed text and the name, so it is the same on every run.
    const QByteArray salt = QCryptographicHash::hash("sample salt " + name.toUtf8(), QCryptographicHash::Sha256);
    d.salt.assign(salt.begin(), salt.end());
    QString why;
    // Writes the tree after the file system and then the footer, filling in the rest of the
    // descriptor.
    if (!appendHashTreeFooter(st(name + QStringLiteral(".img")), d, &why))
        return fail(why);
    // Kept for verifiedBoot: vendor goes into vbmeta, system and product into vbmeta_system.
    trees[name] = d;
    return true;
}

// vbmeta.PARTITION (hashes of boot and vendor_boot, which also carry them in
// footers of their own, the hash tree of vendor, a chain to vbmeta_system) and vbmeta_system.PARTITION (the hash trees of
// system and product), signed with two test keys made here with openssl;
// the keys are kept in keys/ of the scratch folder and end up beside the
// package.
bool Builder::verifiedBoot()
{
    // Requires superPartition to have filled trees for system, vendor and product, and
    // boot.PARTITION to exist in level1.
    step(QStringLiteral("vbmeta.PARTITION and vbmeta_system.PARTITION: test keys"));
    const QString keys = st(QStringLiteral("keys"));
    QDir().mkpath(keys);
    // One key per vbmeta image, looked up by its name below.
    std::map<QString, std::unique_ptr<vbmeta::SigningKey>> signing;
    for (const QString &slot : {QStringLiteral("vbmeta"), QStringLiteral("vbmeta_system")}) {
        const QString pem = keys + QLatin1Char('/') + slot + QStringLiteral(".pem");
        // A fresh 2048-bit RSA key per run, kept as a PEM file in the scratch keys folder;
        // makeSamplePackage later copies these files beside the package.
        if (!run(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                                             QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"),
                                             QStringLiteral("-out"), pem}))
            return false;
        auto key = std::make_unique<vbmeta::SigningKey>();
        std::string why;
        if (!key->load(QFile::encodeName(pem).toStdString(), why))
            return fail(QString::fromStdString(why));
        signing[slot] = std::move(key);
    }
    ImageStatus status;
    // A hash descriptor over the whole level1 NAME.PARTITION, with a salt made the same way as in
    // hashTree.
    auto hashOf = [&](const QString &name, vbmeta::Descriptor &d) {
        d.tag = vbmeta::TagHash;
        d.partitionName = name.toStdString();
        d.hashAlgorithm = "sha256";
        const QByteArray salt = QCryptographicHash::hash("sample salt " + name.toUtf8(), QCryptographicHash::Sha256);
        d.salt.assign(salt.begin(), salt.end());
        QFile f(l1(name + QStringLiteral(".PARTITION")));
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read ") + f.fileName());
        // The QFile stays open for the rest of the lambda, so its file handle stays valid while
        // the digest reads through it.
        const int fd = f.handle();
        d.imageSize = std::uint64_t(f.size());
        // A digest or encoding failure leaves the reason in status; "|| fail" turns it into a
        // logged failure that returns false.
        return (vbmeta::computeHashDigest(d.hashAlgorithm, d.salt, vbmeta::fileReader(fd, 0, d.imageSize), d.imageSize,
                                          d.digest, status)
                && vbmeta::encodeDescriptor(d, status))
            || fail(QString::fromStdString(status.message()));
    };
    // location is the rollback index slot in the header; signing[slot] must already hold a key,
    // which the loop above makes for both names.
    auto writeVbmeta = [&](const QString &slot, const std::vector<vbmeta::Descriptor> &descriptors, std::uint32_t location) {
        vbmeta::Header header;
        header.algorithm = vbmeta::AlgSha256Rsa2048;
        header.rollbackIndexLocation = location;
        header.releaseString = "imagewright sample";
        std::vector<unsigned char> bytes;
        if (!vbmeta::buildImage(header, descriptors, {}, signing[slot].get(), bytes, status))
            return fail(QString::fromStdString(status.message()));
        return write(l1(slot + QStringLiteral(".PARTITION")),
                     QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    };
    // boot and vendor_boot carry a footer of their own as well: an unsigned
    // vbmeta with the same hash descriptor, at the end of a partition with
    // room for the image to grow by 512 KiB.
    auto footerOn = [&](const QString &name, const vbmeta::Descriptor &d) {
        std::vector<unsigned char> meta;
        if (!vbmeta::buildImage(vbmeta::Header{}, {d}, {}, nullptr, meta, status))
            return fail(QString::fromStdString(status.message()));
        vbmeta::FooterLayout layout;
        layout.dataSize = d.imageSize;
        // The footer vbmeta starts at the next 4 KiB boundary after the data: a 10,000-byte image
        // gives 12,288, and the partition is 12,288 + 524,288 = 536,576 bytes.
        layout.vbmetaOffset = (d.imageSize + 4095) / 4096 * 4096;
        layout.vbmeta = std::move(meta);
        layout.partitionSize = layout.vbmetaOffset + 512 * 1024;
        // The image is read whole before the footed one replaces it.
        const std::string image = QFile::encodeName(l1(name + QStringLiteral(".PARTITION"))).toStdString();
        // The same path is passed as input and output.
        return vbmeta::writeFooterImage(image, image, layout, status) || fail(QString::fromStdString(status.message()));
    };
    // Throws if a tree is missing, so superPartition must have run before this.
    std::vector<vbmeta::Descriptor> system{trees.at(QStringLiteral("system")), trees.at(QStringLiteral("product"))};
    if (!writeVbmeta(QStringLiteral("vbmeta_system"), system, 1))
        return false;
    std::vector<vbmeta::Descriptor> top(2);
    // The digest is taken before the footer is added, so it covers only the image bytes given as
    // dataSize in the footer.
    if (!hashOf(QStringLiteral("boot"), top[0]) || !footerOn(QStringLiteral("boot"), top[0]))
        return false;
    // vendor_boot.PARTITION exists only when the boot header version is 3 or 4.
    if (QFileInfo::exists(l1(QStringLiteral("vendor_boot.PARTITION")))) {
        if (!hashOf(QStringLiteral("vendor_boot"), top[1]) || !footerOn(QStringLiteral("vendor_boot"), top[1]))
            return false;
    } else {
        // Without vendor_boot its slot is dropped, so vbmeta carries no empty descriptor.
        top.pop_back();
    }
    top.push_back(trees.at(QStringLiteral("vendor")));
    // vbmeta points at vbmeta_system through its public key and rollback location 1, the same
    // location vbmeta_system was written with above.
    vbmeta::Descriptor chain;
    chain.tag = vbmeta::TagChainPartition;
    chain.partitionName = "vbmeta_system";
    chain.rollbackIndexLocation = 1;
    chain.publicKey = signing[QStringLiteral("vbmeta_system")]->publicKey();
    if (!vbmeta::encodeDescriptor(chain, status))
        return fail(QString::fromStdString(status.message()));
    top.push_back(chain);
    // Signed with the vbmeta key at rollback location 0.
    return writeVbmeta(QStringLiteral("vbmeta"), top, 0);
}

bool Builder::dataPartition()
{
    step(QStringLiteral("data.PARTITION"));
    const QString data = st(QStringLiteral("data"));
    // A few preloaded files, then the data tree as an ext4 image straight into level1.
    return write(data + QStringLiteral("/local/welcome.txt"), "Preloaded by the sample package.\n")
           && write(data + QStringLiteral("/preset/settings.xml"),
                    "<?xml version='1.0' encoding='utf-8'?>\n<settings>\n  <item name=\"first_boot\" value=\"1\"/>\n</settings>\n")
           && write(data + QStringLiteral("/preset/images/banner.png"), encodePng(320, 90, pixelsRgb(320, 90, 0x40c040, 0)))
           && makeExt4(QStringLiteral("data"), data, l1(QStringLiteral("data.PARTITION")));
}

bool Builder::mediaPartition()
{
    step(QStringLiteral("media.PARTITION"));
    const QString media = st(QStringLiteral("media"));
    for (int i = 0; i < 3; ++i) {
        // One tint per picture; the picture index also moves the band, so the three pictures
        // differ.
        const quint32 tints[] = {0xff4040, 0x40a0ff, 0xffd040};
        if (!write(media + QStringLiteral("/Pictures/Sample picture %1.png").arg(i + 1),
                   encodePng(480, 270, pixelsRgb(480, 270, tints[i], i))))
            return false;
    }
    if (!write(media + QStringLiteral("/Read me.txt"), "Files here are preloaded on the media partition.\n"))
        return false;

    QString why;
    // A 16 MiB FAT image of the media tree with a volume label; the source path ends in a slash.
    const int rc = makeFatImage(media + QLatin1Char('/'), QStringLiteral("16m"), l1(QStringLiteral("media.PARTITION")),
                                QStringLiteral("ORVANIX"), nullptr, &why);
    // Non-zero results fail, with the code and the reason the call gave.
    if (rc != 0)
        return fail(QStringLiteral("cannot make the media FAT image (%1) %2").arg(rc).arg(why));
    return true;
}

bool Builder::logoPartition()
{
    step(QStringLiteral("logo.PARTITION"));
    const QString logo = st(QStringLiteral("logo_res"));
    // Four logos with names and no extension; res_img_pack packs every file of the folder.
    const struct { const char *name; int w, h; quint32 tint; } logos[] = {
        {"poweron", 1280, 720, 0x2060c0}, {"bootup", 1280, 720, 0x20a060},
        {"bootup_720", 1280, 720, 0xa06020}, {"bootup_1080", 1920, 1080, 0x8020a0},
    };
    for (const auto &l : logos) {
        // Each BMP is 1280x720 or 1920x1080 in 16 bits: 1,843,266 bytes for the smaller size.
        if (!write(logo + QLatin1Char('/') + QLatin1String(l.name), encodeBmp565(l.w, l.h, pixelsRgb(l.w, l.h, l.tint, 3))))
            return false;
    }
    if (res_img_pack(QFile::encodeName(logo).constData(), QFile::encodeName(l1(QStringLiteral("logo.PARTITION"))).constData()) != 0)
        return fail(QStringLiteral("cannot pack the logo resources"));
    return true;
}

bool Builder::customerConfig()
{
    step(QStringLiteral("cus_config.PARTITION"));
    // An eight-byte tag, then key=value lines.
    QByteArray config("ORVCUSCF");
    config += QByteArray("customer=orvanix-sample\nregion=global\nremote=ir-0001\n");
    // Pads with 0xff to exactly 64 KiB.
    config.append(QByteArray(64 * 1024 - config.size(), '\xff'));
    return write(l1(QStringLiteral("cus_config.PARTITION")), config);
}

bool Builder::imageList()
{
    step(QStringLiteral("image.cfg"));
    // SHA-1 of bootloader.PARTITION as lowercase hex; bootloader() must have run first.
    const QByteArray digest =
        QCryptographicHash::hash([&] {
            QFile f(l1(QStringLiteral("bootloader.PARTITION")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }(), QCryptographicHash::Sha1).toHex();
    // bootloader.VERIFY holds one line, "sha1sum " and the digest.
    if (!write(l1(QStringLiteral("bootloader.VERIFY")), "sha1sum " + digest + "\n"))
        return false;

    // Every line ends in CR LF; the normal list comes first, then the verify list.
    QByteArray list("[LIST_NORMAL]\r\n");
    // Each row: file name in level1, main type, sub type.
    const char *normal[][3] = {
        {"DDR.USB", "USB", "DDR"},
        {"bootloader.PARTITION", "PARTITION", "bootloader"},
        {"tarvo.dtb", "dtb", "tarvo"},
        {"tarvo_target.dtd", "dtd", "tarvo_target"},
        {"logo.PARTITION", "PARTITION", "logo"},
        {"recovery.PARTITION", "PARTITION", "recovery"},
        {"boot.PARTITION", "PARTITION", "boot"},
        {"system.PARTITION", "PARTITION", "system"},
        {"data.PARTITION", "PARTITION", "data"},
        {"media.PARTITION", "PARTITION", "media"},
        {"cus_config.PARTITION", "PARTITION", "cus_config"},
    };
    for (const auto &e : normal) {
        // With dynamic partitions the system row names super.PARTITION instead, and the vbmeta
        // images are listed right after it.
        const bool system = !qstrcmp(e[2], "system");
        if (system && options.dynamicPartitions)
            list += "file=\"super.PARTITION\" main_type=\"PARTITION\" sub_type=\"super\"\r\n";
        else
            list += QByteArray("file=\"") + e[0] + "\" main_type=\"" + e[1] + "\" sub_type=\"" + e[2] + "\"\r\n";
        // vendor_boot is listed right after boot whenever the header version puts it there.
        if (!qstrcmp(e[2], "boot") && options.bootHeaderVersion >= 3)
            list += "file=\"vendor_boot.PARTITION\" main_type=\"PARTITION\" sub_type=\"vendor_boot\"\r\n";
        if (system && options.dynamicPartitions)
            list += "file=\"vbmeta.PARTITION\" main_type=\"PARTITION\" sub_type=\"vbmeta\"\r\n"
                    "file=\"vbmeta_system.PARTITION\" main_type=\"PARTITION\" sub_type=\"vbmeta_system\"\r\n";
    }
    // The verify list names the file written above.
    list += "\r\n[LIST_VERIFY]\r\nfile=\"bootloader.VERIFY\" main_type=\"VERIFY\" sub_type=\"bootloader\"\r\n";
    return write(l1(QStringLiteral("image.cfg")), list);
}

} // namespace

int makeSamplePackage(const QString &output, const SamplePackageOptions &options, QString *error)
{
    // The scratch folder sits beside the output, so everything is built on the same file system;
    // it is removed with its contents when scratch goes out of scope.
    QTemporaryDir scratch(QFileInfo(output).absolutePath() + QStringLiteral("/.sample-XXXXXX"));
    if (!scratch.isValid()) {
        if (error)
            *error = QStringLiteral("cannot make a scratch folder beside ") + output;
        return -1;
    }
    // Only boot header versions 0 to 4 are built; anything else fails before any file is written.
    if (options.bootHeaderVersion < 0 || options.bootHeaderVersion > 4) {
        if (error)
            *error = QStringLiteral("boot images of header version %1 are not made: give 0 to 4")
                         .arg(options.bootHeaderVersion);
        return -1;
    }
    // One slot always works; two slots only with dynamic partitions, since only super has slots.
    if (options.slotCount < 1 || options.slotCount > 2 || (options.slotCount > 1 && !options.dynamicPartitions)) {
        if (error)
            *error = QStringLiteral("%1 slots are not made: give 1, or 2 with dynamic partitions").arg(options.slotCount);
        return -1;
    }
    // Aggregate order: scratch folder, level1, options, then empty error and trees.
    Builder b{scratch.path(), scratch.path() + QStringLiteral("/level1"), options, {}, {}};
    QDir().mkpath(b.level1);

    // Stops at the first part that fails; error then holds its reason. super and verified boot run
    // only with dynamic partitions, and in that order because verifiedBoot needs the trees
    // superPartition adds.
    const bool built = b.deviceTree() && b.bootloader() && b.bootImage(QStringLiteral("recovery.PARTITION"), true)
                       && b.bootImage(QStringLiteral("boot.PARTITION"), false) && b.systemPartition()
                       && (!options.dynamicPartitions || (b.superPartition() && b.verifiedBoot()))
                       && b.dataPartition() && b.mediaPartition() && b.logoPartition() && b.customerConfig()
                       && b.imageList();
    if (built) {
        b.step(QStringLiteral("packing ") + output);
        auto pack = std::make_unique<COrvImagePack>();
        // The list, the level1 folder with a trailing slash, and the output path.
        const int rc = pack->OrvImg_pack(QFile::encodeName(b.l1(QStringLiteral("image.cfg"))).constData(),
                                         QFile::encodeName(b.level1 + QLatin1Char('/')).constData(),
                                         QFile::encodeName(output).constData(), 2);
        // A negative result from packing, or from checking the packed file, becomes the error;
        // with dynamic partitions the keys are copied only after both pass.
        if (rc < 0)
            b.fail(QStringLiteral("cannot pack the package (%1)").arg(rc));
        else if (pack->OrvImg_check(QFile::encodeName(output).constData()) < 0)
            b.fail(QStringLiteral("the packed sample does not check"));
        else if (options.dynamicPartitions) {
            // The test keys beside the package (SAMPLE.avb-keys/), never in a workspace.
            const QFileInfo out(output);
            // The keys folder is named after the output without its last suffix: /out/sample.img
            // gives /out/sample.avb-keys.
            const QString keys = out.absolutePath() + QLatin1Char('/') + out.completeBaseName() + QStringLiteral(".avb-keys");
            QDir().mkpath(keys);
            for (const QString &slot : {QStringLiteral("vbmeta"), QStringLiteral("vbmeta_system")}) {
                QFile key(b.st(QStringLiteral("keys/") + slot + QStringLiteral(".pem")));
                std::string why;
                if (!key.open(QIODevice::ReadOnly)
                    || !writeFileAtomically(QFile::encodeName(keys + QLatin1Char('/') + slot + QStringLiteral(".pem")).toStdString(),
                                            key.readAll().toStdString(), why, 0600)) {
                    b.fail(QStringLiteral("cannot write the test keys into ") + keys);
                    // Stops at the first key that cannot be copied.
                    break;
                }
            }
            // Reports the keys folder only when neither key failed.
            if (b.error.isEmpty())
                b.step(QStringLiteral("test keys for vbmeta and vbmeta_system in ") + keys);
        }
    }
    // Any recorded error gives -1 and the text, when the caller asked for it; success gives 0.
    if (!b.error.isEmpty()) {
        if (error)
            *error = b.error;
        return -1;
    }
    return 0;
}
