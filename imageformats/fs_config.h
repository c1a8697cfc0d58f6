#pragma once
// Android owner, group and permission bits for a path inside a ramdisk or a
// partition image, from the built-in table of path rules.
//
// `path` is relative to the archived root, components separated by "/", with
// no leading "/". For a directory a rule matches when the path begins with its
// prefix; for anything else when the path equals the prefix or, for a prefix
// ending in "*", when the path begins with the prefix without the "*". The
// first matching row wins; otherwise the default row of the kind applies
// (directories 0755 0 0, everything else 0644 0 0).
//
// `mode` receives the permission bits only (permissions, set-id and sticky
// bits), never file type bits. Any output pointer may be null.

void fs_config(const char *path, bool isDir, unsigned *uid, unsigned *gid, unsigned *mode);

// The same lookup; returns the prefix of the row that matched, "" for the
// default row (the ramdisk writer prints it in its rule trace).
const char *fs_config_match(const char *path, bool isDir, unsigned *uid, unsigned *gid, unsigned *mode);
