// The vendor_boot stages on a version 4 image with two vendor ramdisks: one
// made by GNU cpio and gzip, one not gzip-compressed and named with a blank.
// Unpacked into one folder each, packed again byte for byte when nothing
// changed, and with only the edited ramdisk remade (read back by gzip and
// cpio) when init.rc changed.

#include "pipeline/vendorbootstage.h"

#include "core/process.h"
#include "core/toolargv.h"
#include "imageformats/bootimg.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Runs a tool found by findTool, feeding input on standard input and optionally setting a working
// directory, and returns its output. A missing tool or a failed run only adds expectations, so the
// caller continues with whatever output there is.
QByteArray tool(const QString &name, const QStringList &args, const QByteArray &input = {},
                const QString &folder = {})
{
    const QString program = findTool(name);
    EXPECT_FALSE(program.isEmpty()) << "tool " << name.toStdString() << " is missing: run scripts/setup";
    ProcessOptions o;
    o.log = false;
    o.input = input;
    o.workingDirectory = folder;
    const ProcessResult r = runProcess(program, args, o);
    EXPECT_TRUE(r.ok()) << name.toStdString() << ": " << r.errorString.toStdString();
    return r.output;
}

// One 108-byte ramdisk table entry: size, offset and type as little-endian 32-bit words, then the
// name zero-padded to 32 bytes (12 + 32 = 44), then 64 zero bytes. The resize cuts any name longer
// than 32 bytes.
QByteArray entry(quint32 size, quint32 offset, quint32 type, const QByteArray &name)
{
    QByteArray e = le32(size) + le32(offset) + le32(type) + name;
    e.resize(12 + 32, '\0');
    return e + QByteArray(64, '\0');
}

} // namespace

// Builds a header-version-4 vendor_boot with mkbootimg, unpacks it, repacks it unchanged and
// compares bytes. It then edits init.rc, repacks, and splits the result to check the table and
// both ramdisks.
TEST(VendorBootStage, RamdiskFoldersAndTheirRebuild)
{
    TempWorkspace ws;
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level1")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("src/etc")));
    ASSERT_TRUE(writeFile(QStringLiteral("src/init.rc"), "on boot\n    start board\n"));
    ASSERT_TRUE(writeFile(QStringLiteral("src/etc/fstab.board"), "system /system ext4 ro wait,logical\n"));
    // cpio reads the file list from standard input and runs inside src, so the archive holds
    // relative names.
    const QByteArray cpio = tool(QStringLiteral("cpio"), {QStringLiteral("-o"), QStringLiteral("-H"), QStringLiteral("newc"),
                                                          QStringLiteral("--quiet")},
                                 "init.rc\netc\netc/fstab.board\n", ws.file(QStringLiteral("src")));
    const QByteArray platform = tool(QStringLiteral("gzip"), {QStringLiteral("-9"), QStringLiteral("-c")}, cpio);
    // Four fixed bytes followed by a pattern give data that is not gzip, so this ramdisk can only
    // be carried as opaque bytes.
    const QByteArray modules = QByteArray("\x02\x21\x4c\x18", 4) + patternBytes(5000, 7); // not gzip
    ASSERT_TRUE(writeFile(QStringLiteral("vendor_ramdisk"), platform + modules));
    // The platform entry has type 1 at offset 0. The modules entry has type 3 and starts where
    // platform ends, matching the concatenated vendor_ramdisk file.
    ASSERT_TRUE(writeFile(QStringLiteral("table"), entry(quint32(platform.size()), 0, 1, "platform")
                                                       + entry(quint32(modules.size()), quint32(platform.size()), 3,
                                                               "dlkm modules")));
    ASSERT_TRUE(writeFile(QStringLiteral("dtb"), patternBytes(700, 3)));
    ASSERT_TRUE(writeFile(QStringLiteral("bootconfig"), "androidboot.hardware=board\n"));
    const ToolArgv build({QStringLiteral("mkbootimg"), QStringLiteral("--header_version"), QStringLiteral("4"),
                          QStringLiteral("--vendor_boot"), QStringLiteral("tmp/level1/vendor_boot.PARTITION"),
                          QStringLiteral("--vendor_ramdisk"), QStringLiteral("vendor_ramdisk"),
                          QStringLiteral("--vendor_ramdisk_table"), QStringLiteral("table"),
                          QStringLiteral("--vendor_bootconfig"), QStringLiteral("bootconfig"), QStringLiteral("--dtb"),
                          QStringLiteral("dtb"), QStringLiteral("--vendor_cmdline"), QStringLiteral("console=ttyS0"),
                          QStringLiteral("--board"), QStringLiteral("board"), QStringLiteral("--pagesize"),
                          QStringLiteral("4096")});
    // mkbootimg is called in-process with an argv vector rather than as a separate program.
    ASSERT_EQ(mkbootimg(build.argc(), build.argv()), 0);
    const QByteArray original = readFile(QStringLiteral("tmp/level1/vendor_boot.PARTITION"));

    ASSERT_TRUE(packageHasVendorBoot());
    QString error;
    ASSERT_TRUE(unpackVendorBoot(&error)) << error.toStdString();
    const QString folder = QStringLiteral("tmp/level2/vendor_boot/");
    // One line per ramdisk: folder, name, type. The name containing a blank is listed as ramdisk1
    // in both columns.
    EXPECT_EQ(readFile(folder + "ramdisks.txt"), QByteArray("ramdisk_platform platform 1\nramdisk1 ramdisk1 3\n"));
    EXPECT_EQ(readFile(folder + "ramdisk_platform/initrd/init.rc"), QByteArray("on boot\n    start board\n"));
    EXPECT_TRUE(QFileInfo::exists(folder + "ramdisk_platform/initrd/etc/fstab.board"));
    // The non-gzip ramdisk stays whole as ramdisk.img, and no initrd folder is extracted for it.
    EXPECT_TRUE(readFile(folder + "ramdisk1/ramdisk.img") == modules);
    EXPECT_FALSE(QFileInfo::exists(folder + "ramdisk1/initrd"));
    EXPECT_EQ(readFile(folder + "bootconfig"), QByteArray("androidboot.hardware=board\n"));
    // The pages' init.rc is the vendor ramdisk's while the boot ramdisk has none.
    EXPECT_EQ(boardInitScript(QStringLiteral("init.rc")), QStringLiteral("./") + folder + "ramdisk_platform/initrd/init.rc");
    // Once the boot ramdisk has its own init.rc, boardInitScript prefers it over the vendor one.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tmp/level2/kernel/initrd")));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/kernel/initrd/init.rc"), "on init\n"));
    EXPECT_EQ(boardInitScript(QStringLiteral("init.rc")), QStringLiteral("./tmp/level2/kernel/initrd/init.rc"));

    // Nothing changed: the same bytes.
    ASSERT_TRUE(packVendorBoot(&error)) << error.toStdString();
    // With no edits, repacking gives exactly the original bytes.
    EXPECT_TRUE(readFile(QStringLiteral("tmp/level1/vendor_boot.PARTITION")) == original);

    // init.rc changed: the platform ramdisk is remade, the other kept, the
    // table follows.
    ASSERT_TRUE(writeFile(folder + "ramdisk_platform/initrd/init.rc", "on boot\n    start board\n    start edited\n"));
    ASSERT_TRUE(packVendorBoot(&error)) << error.toStdString();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("split")));
    ASSERT_EQ(unpackbootimg("tmp/level1/vendor_boot.PARTITION", "split"), 0);
    const QByteArray table = readFile(QStringLiteral("split/vendor_ramdisk_table"));
    // 216 bytes is two 108-byte entries.
    ASSERT_EQ(table.size(), 216);
    const quint32 size0 = qFromLittleEndian<quint32>(table.constData());
    // The second entry's offset field, at 108 + 4, must follow the remade first ramdisk's new
    // size.
    EXPECT_EQ(qFromLittleEndian<quint32>(table.constData() + 108 + 4), size0);
    // The name field starts at 108 + 12, and the blank in the name survives the rebuild.
    EXPECT_EQ(table.mid(108 + 12, 12), QByteArray("dlkm modules"));
    const QByteArray ramdisk = readFile(QStringLiteral("split/vendor_ramdisk"));
    // The modules ramdisk follows the platform one byte for byte.
    EXPECT_TRUE(ramdisk.mid(size0) == modules);
    // gzip and then cpio must both accept the remade ramdisk, which shows it is a valid compressed
    // archive.
    const QByteArray archive = tool(QStringLiteral("gzip"), {QStringLiteral("-dc")}, ramdisk.left(size0));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("check")));
    tool(QStringLiteral("cpio"), {QStringLiteral("-i"), QStringLiteral("-d"), QStringLiteral("--quiet")}, archive,
         ws.file(QStringLiteral("check")));
    EXPECT_EQ(readFile(QStringLiteral("check/init.rc")), QByteArray("on boot\n    start board\n    start edited\n"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("check/etc/fstab.board")));
    // The device tree blob passes through both repacks unchanged.
    EXPECT_EQ(readFile(QStringLiteral("split/dtb")), readFile(QStringLiteral("dtb")));
}
