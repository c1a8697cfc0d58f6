// The work tree while an unpack replaces it, and the record of what each
// partition image was made from.

#include "pipeline/partitioninputs.h"
#include "pipeline/worktree.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <utime.h>

TEST(WorkTree, APreviousTreeWaitsAsideAndComesBackAfterAFailureOrAnInterruption)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/system/build.prop"), "mine\n"));
    QString error;

    // A failed unpack: the half-made tree goes, the previous one is back.
    ASSERT_TRUE(setAsideWorkTree(&error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QString::fromLatin1(kUnpackingMarker)));
    EXPECT_EQ(readFile(QStringLiteral("tmp-previous/level2/system/build.prop")), QByteArray("mine\n"));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/half.img"), "half"));
    EXPECT_TRUE(restorePreviousWorkTree());
    EXPECT_EQ(readFile(QStringLiteral("tmp/level2/system/build.prop")), QByteArray("mine\n"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp/level1/half.img")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(kPreviousWorkTree)));

    // An unpack cut short (the program ended half-way): the next one puts
    // the previous tree back before it sets it aside again.
    ASSERT_TRUE(setAsideWorkTree(&error));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/half.img"), "half"));
    ASSERT_TRUE(setAsideWorkTree(&error)) << error.toStdString();
    EXPECT_EQ(readFile(QStringLiteral("tmp-previous/level2/system/build.prop")), QByteArray("mine\n"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp-previous/level1/half.img")));

    // A good unpack: the new tree stays, unmarked, and the previous one goes.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/new.img"), "new"));
    dropPreviousWorkTree();
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tmp/level1/new.img")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(kUnpackingMarker)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromLatin1(kPreviousWorkTree)));

    // The first unpack of a workspace has no tree to set aside.
    ASSERT_TRUE(QDir(QStringLiteral("tmp")).removeRecursively());
    ASSERT_TRUE(setAsideWorkTree(&error)) << error.toStdString();
    EXPECT_TRUE(restorePreviousWorkTree());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tmp")));
}

TEST(PartitionInputs, AnyChangeToAnImageOrItsInputsCounts)
{
    TempWorkspace ws;
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/logo.PARTITION"), "logo image"));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/logo_res/poweron"), "picture"));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/system.PARTITION"), "system image"));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/system/build.prop"), "ro.a=1\n"));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/tarvo_target.dtd"), "/dts-v1/;\n"));
    // Nothing to compare with before the unpack wrote its record.
    EXPECT_FALSE(partitionUnchanged(QStringLiteral("logo")));
    EXPECT_FALSE(deviceTreeDescriptionChanged());
    ASSERT_TRUE(recordUnpackedInputs(16));
    EXPECT_TRUE(partitionUnchanged(QStringLiteral("logo")));
    EXPECT_TRUE(partitionUnchanged(QStringLiteral("system"), {16, QString()}));
    EXPECT_FALSE(partitionUnchanged(QStringLiteral("system"), {32, QString()})) << "another size";
    EXPECT_FALSE(partitionUnchanged(QStringLiteral("data"))) << "no data partition";
    EXPECT_FALSE(deviceTreeDescriptionChanged());

    const struct
    {
        const char *name;
        std::function<bool()> change;
    } changes[] = {
        {"a file rewritten with the same bytes",
         [] { return writeFile(QStringLiteral("tmp/level2/logo_res/poweron"), "picture"); }},
        {"a file added", [] { return writeFile(QStringLiteral("tmp/level2/logo_res/.hidden"), ""); }},
        {"a file's time set back",
         [] {
             return ::utime(QFile::encodeName(QStringLiteral("tmp/level2/logo_res/poweron")).constData(), nullptr) == 0;
         }},
        {"a mode changed",
         [] { return QFile::setPermissions(QStringLiteral("tmp/level2/logo_res/poweron"), QFile::ReadOwner); }},
        {"the image replaced", [] { return writeFile(QStringLiteral("tmp/level1/logo.PARTITION"), "another"); }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(recordUnpackedInputs(16));
        ASSERT_TRUE(partitionUnchanged(QStringLiteral("logo")));
        ASSERT_TRUE(c.change());
        EXPECT_FALSE(partitionUnchanged(QStringLiteral("logo")));
        // The rebuilt image is noted: the next pack keeps it.
        notePartitionBuilt(QStringLiteral("logo"));
        EXPECT_TRUE(partitionUnchanged(QStringLiteral("logo")));
        EXPECT_TRUE(partitionUnchanged(QStringLiteral("system"), {16, QString()}));
    }

    // The device-tree description, by content.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/tarvo_target.dtd"), "/dts-v1/;\n"));
    EXPECT_FALSE(deviceTreeDescriptionChanged()) << "same bytes written again";
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/tarvo_target.dtd"), "/dts-v1/;\n/ { };\n"));
    EXPECT_TRUE(deviceTreeDescriptionChanged());
    noteDeviceTreeGenerated();
    EXPECT_FALSE(deviceTreeDescriptionChanged());
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/board2.dtd"), "/dts-v1/;\n"));
    EXPECT_TRUE(deviceTreeDescriptionChanged()) << "a description added";
    // The blob a boot image carries is one of its inputs.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/kernel/uImage"), "kernel"));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/boot.PARTITION"), "boot image"));
    ASSERT_TRUE(recordUnpackedInputs(16));
    EXPECT_TRUE(partitionUnchanged(QStringLiteral("boot")));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/kernel/boot_new.img"), "the pack's own output"));
    EXPECT_TRUE(partitionUnchanged(QStringLiteral("boot")));
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/tarvo.dtb"), "generated"));
    EXPECT_FALSE(partitionUnchanged(QStringLiteral("boot")));
}
