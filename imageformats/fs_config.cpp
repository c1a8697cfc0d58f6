/*
 * Maps a path relative to the archived root to owner, group and permission bits by scanning one of
 * two ordered tables. Directories use the directory table; everything else uses the file table.
 * The first matching row wins, so table order decides the result. A null path, or a path that no
 * row matches, gets the table's last row, whose prefix is null.
 */
#include "imageformats/fs_config.h"

#include <cstring>

namespace {

struct PathRule
{
    unsigned mode;
    unsigned uid;
    unsigned gid;
    // Directory rows match by plain prefix. File rows match exactly, or by prefix when they end in
    // "*".
    const char *prefix; // nullptr ends the table and is the default row
};

// Directories: a rule matches every path that begins with its prefix.
constexpr PathRule kDirRules[] = {
    {00770, 1000, 2001, "cache"},
    {00771, 1000, 1000, "data/app"},
    {00771, 1000, 1000, "data/app-private"},
    {00771, 1000, 1000, "data/dalvik-cache"},
    {00771, 1000, 1000, "data/data"},
    {00771, 2000, 2000, "data/local/tmp"},
    {00771, 2000, 2000, "data/local"},
    {01771, 1000, 9998, "data/misc"},
    {00770, 1014, 1014, "data/misc/dhcp"},
    {00775, 1023, 1023, "data/media"},
    {00775, 1023, 1023, "data/media/Music"},
    {00771, 1000, 1000, "data"},
    {00750, 0, 2000, "sbin"},
    {00755, 0, 2000, "system/bin"},
    {00755, 0, 2000, "system/vendor"},
    {00755, 0, 2000, "system/xbin"},
    {00755, 0, 0, "system/etc/ppp"},
    {00777, 0, 0, "sdcard"},
    {00755, 0, 0, nullptr},
};

// Files and everything else: exact match, or a prefix match for rows that
// end in "*".
constexpr PathRule kFileRules[] = {
    {00440, 0, 2000, "system/etc/init.goldfish.rc"},
    {00550, 0, 2000, "system/etc/init.goldfish.sh"},
    {00440, 0, 2000, "system/etc/init.trout.rc"},
    {00550, 0, 2000, "system/etc/init.ril"},
    {00550, 0, 2000, "system/etc/init.testmenu"},
    {00550, 1014, 2000, "system/etc/dhcpcd/dhcpcd-run-hooks"},
    {00440, 1002, 1002, "system/etc/dbus.conf"},
    {00444, 1001, 1005, "system/etc/AudioPara4.csv"},
    {00555, 0, 0, "system/etc/ppp/*"},
    {00555, 0, 0, "system/etc/rc.*"},
    {00644, 1000, 1000, "data/app/*"},
    {00644, 1023, 1023, "data/media/*"},
    {00644, 1000, 1000, "data/app-private/*"},
    {00644, 10000, 10000, "data/data/*"},
    {02755, 0, 3004, "system/bin/ping"},
    {02750, 0, 3003, "system/bin/netcfg"},
    {06755, 0, 0, "system/xbin/su"},
    {06755, 0, 0, "system/xbin/librank"},
    {06755, 0, 0, "system/xbin/procrank"},
    {06755, 0, 0, "system/xbin/procmem"},
    {06755, 0, 0, "system/xbin/tcpdump"},
    {04770, 0, 1001, "system/bin/pppd-ril"},
    {06750, 0, 2000, "system/bin/run-as"},
    {00755, 0, 2000, "system/bin/*"},
    {00755, 0, 0, "system/lib/valgrind/*"},
    {00755, 0, 2000, "system/xbin/*"},
    {00755, 0, 2000, "system/vendor/bin/*"},
    {00750, 0, 2000, "sbin/*"},
    {00755, 0, 0, "bin/*"},
    {00750, 0, 2000, "init*"},
    {00750, 0, 2000, "charger*"},
    {00750, 0, 2000, "sbin/fs_mgr"},
    {00640, 0, 2000, "fstab.*"},
    {00644, 0, 0, nullptr},
};

// The directory compare checks only strlen(prefix) characters, so "sbin" matches "sbin", "sbin/x"
// and "sbinx" alike. For files, "init*" compares the 4 characters "init", so it matches "init" and
// "init.rc".
bool matches(const char *prefix, const char *path, bool isDir)
{
    const size_t len = std::strlen(prefix);
    if (isDir)
        return std::strncmp(prefix, path, len) == 0;
    // The len check keeps an empty prefix from reading before the string. "*" counts only as the
    // last character.
    if (len > 0 && prefix[len - 1] == '*')
        return std::strncmp(prefix, path, len - 1) == 0;
    return std::strcmp(prefix, path) == 0;
}

} // namespace

const char *fs_config_match(const char *path, bool isDir, unsigned *uid, unsigned *gid, unsigned *mode)
{
    // Both tables end in a null-prefix row, so each scan below stops inside its array.
    const PathRule *rule = isDir ? kDirRules : kFileRules;
    if (path) {
        for (; rule->prefix; ++rule) {
            if (matches(rule->prefix, path, isDir))
                break;
        }
    } else {
        // A null path skips matching and lands on the default row.
        while (rule->prefix)
            ++rule;
    }
    if (uid)
        *uid = rule->uid;
    if (gid)
        *gid = rule->gid;
    if (mode)
        *mode = rule->mode;
    // The default row reports "" instead of its null prefix, so callers can print the result
    // directly.
    return rule->prefix ? rule->prefix : "";
}

void fs_config(const char *path, bool isDir, unsigned *uid, unsigned *gid, unsigned *mode)
{
    // Same lookup with the matched prefix dropped.
    fs_config_match(path, isDir, uid, gid, mode);
}
