#pragma once
// Ramdisk archive writer: a folder tree to a "newc" cpio archive (ASCII
// headers, no checksums) as Android boot images carry it.
//
// Every entry gets owner 0, group 0, time 0 and link count 1; its permission
// bits come from the Android path rules (fs_config.h) or from a permission
// list; its type bits from the host (directory, file, symbolic link, special
// file). Symbolic links are archived as links, never followed. Whatever the
// tree holds at sbin/ueventd and sbin/watchdogd, the archive has links to
// "../init" there. Hidden names (".*") and names "root" are left out.
//
// Entries are numbered from a process-wide counter that starts at 300000 and
// is not reset between archives, so a second archive continues the numbers.
// The writer is not meant to run twice at once.

// argv: ["-f" PERMISSION_LIST] OUTPUT DIRECTORY (argc counts these only).
// The permission list has lines "name owner group mode" (decimal, decimal,
// octal); a line starting with white space gives the default for names not
// listed. Without a list every entry's rule is traced on standard error as
// "< 'path' 'prefix' owner group mode >".
//
// Returns 0 on success, -1 on any failure, after a message on standard error;
// the archive is written beside OUTPUT and put in place only when complete,
// so a failed run leaves an older file of that name as it was.
int make_ramdisk_archive(int argc, const char *const *argv);

// The inode number the next entry will get (for callers that must know how
// far the numbering has gone).
unsigned ramdisk_next_inode();
