// Ramdisk archive writer and its Android path rules.

#include "imageformats/fs_config.h"

#include <gtest/gtest.h>

namespace {

struct RuleCase
{
    const char *path;
    bool isDir;
    unsigned mode, uid, gid;
    const char *prefix; // the row that must win
};

// Expected values are read off the rules table by hand; the interesting rows
// are those where an earlier, shorter prefix shadows a later one.
const RuleCase kRuleCases[] = {
    {"cache", true, 00770, 1000, 2001, "cache"},
    {"data/app-private", true, 00771, 1000, 1000, "data/app"},  // shadowed by data/app
    {"data/misc/dhcp", true, 01771, 1000, 9998, "data/misc"},   // shadowed by data/misc
    {"data/local/tmp", true, 00771, 2000, 2000, "data/local/tmp"},
    {"data/media/Music", true, 00775, 1023, 1023, "data/media"},
    {"data/other", true, 00771, 1000, 1000, "data"},
    {"sbin", true, 00750, 0, 2000, "sbin"},
    {"sbinx", true, 00750, 0, 2000, "sbin"},                    // directory rows are plain prefixes
    {"system", true, 00755, 0, 0, ""},
    {"sdcard", true, 00777, 0, 0, "sdcard"},
    {"", true, 00755, 0, 0, ""},
    {"init", false, 00750, 0, 2000, "init*"},
    {"init.rc", false, 00750, 0, 2000, "init*"},
    {"default.prop", false, 00644, 0, 0, ""},
    {"sbin/adbd", false, 00750, 0, 2000, "sbin/*"},
    {"sbin/fs_mgr", false, 00750, 0, 2000, "sbin/*"},
    {"sbin", false, 00644, 0, 0, ""},                           // file rows need the "/"
    {"charger", false, 00750, 0, 2000, "charger*"},
    {"fstab.orvanix", false, 00640, 0, 2000, "fstab.*"},
    {"fstab", false, 00644, 0, 0, ""},
    {"system/bin/ping", false, 02755, 0, 3004, "system/bin/ping"},
    {"system/bin/ping6", false, 00755, 0, 2000, "system/bin/*"}, // exact rows are exact
    {"system/bin/run-as", false, 06750, 0, 2000, "system/bin/run-as"},
    {"system/xbin/su", false, 06755, 0, 0, "system/xbin/su"},
    {"system/xbin/busybox", false, 00755, 0, 2000, "system/xbin/*"},
    {"system/etc/init.goldfish.rc", false, 00440, 0, 2000, "system/etc/init.goldfish.rc"},
    {"system/etc/dhcpcd/dhcpcd-run-hooks", false, 00550, 1014, 2000, "system/etc/dhcpcd/dhcpcd-run-hooks"},
    {"system/etc/AudioPara4.csv", false, 00444, 1001, 1005, "system/etc/AudioPara4.csv"},
    {"system/etc/ppp/ip-up", false, 00555, 0, 0, "system/etc/ppp/*"},
    {"system/etc/rc.local", false, 00555, 0, 0, "system/etc/rc.*"},
    {"data/app-private/a.apk", false, 00644, 1000, 1000, "data/app-private/*"},
    {"data/data/com.x/f", false, 00644, 10000, 10000, "data/data/*"},
    {"data/media/0/a.mp3", false, 00644, 1023, 1023, "data/media/*"},
    {"system/lib/valgrind/x.so", false, 00755, 0, 0, "system/lib/valgrind/*"},
    {"system/vendor/bin/tool", false, 00755, 0, 2000, "system/vendor/bin/*"},
    {"bin/sh", false, 00755, 0, 0, "bin/*"},
    {"TRAILER!!!", false, 00644, 0, 0, ""},
};

} // namespace

TEST(FsConfig, RulesTable)
{
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(std::string(c.path) + (c.isDir ? " (dir)" : " (file)"));
        unsigned uid = 99, gid = 99, mode = 99;
        fs_config(c.path, c.isDir, &uid, &gid, &mode);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(uid, c.uid);
        EXPECT_EQ(gid, c.gid);
        EXPECT_STREQ(fs_config_match(c.path, c.isDir, nullptr, nullptr, nullptr), c.prefix);
    }
}
