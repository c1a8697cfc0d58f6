#pragma once
// Edits of the image list ./tmp/level1/image.cfg that the pack needs: listing
// keys.conf under "[LIST_NORMAL]" when burn keys are configured, and listing a
// media or data partition that the pack created. Entry lines end with CR LF
// and are written as Latin-1; whether keys.conf is listed is a case-sensitive
// search for file="keys.conf", whether a partition image is listed a search
// for file="NAME" without regard to case (the work tree's names are matched
// that way). Lists of any length are handled.

#include <QString>

// Adds `file="NAME"  main_type="MAIN"  sub_type="SUB"` and CR LF at the end
// of the "[LIST_NORMAL]" section: before the next section header line when one
// follows it (everything from that line on stays byte for byte), else at the
// end of the list. A list whose last line has no line end gets one first, so
// the entry never joins that line. Logs "Fail to open image.cfg" when the list
// cannot be opened.
void appendImageListEntry(const QString &name, const QString &mainType, const QString &subType);

// When keysConfigured() is set, lists keys.conf directly under the first
// "[LIST_NORMAL]" header line (once). True when nothing needed doing or the
// entry is there; false when keys.conf is missing, the list cannot be read
// or written, or it has no such header. An empty keys.conf (nothing ticked)
// is deleted and its entry taken out of the list (removeKeysConfEntry).
// The list is rewritten through a temporary file, never half-written.
bool insertKeysConfEntry();

// Takes every line naming file="keys.conf" out of the image list; the other
// bytes stay as they are. True when the list names it no more (or there is
// no list).
bool removeKeysConfEntry();

// Pack steps: when ./tmp/level1/media.PARTITION (data.PARTITION, in any case)
// exists and the list does not name it, add its entry with main type
// PARTITION and sub type media (data) as appendImageListEntry does.
void listMediaPartition();
void listDataPartition();

// For each NAME.VERIFY the list's "[LIST_VERIFY]" section names: when the
// file holds "sha1sum HEX" and ./tmp/level1 holds NAME.PARTITION (in any
// case), the digest is recomputed from that image and the file rewritten
// (whole, synced) when it changed. A verify file of another form is left as
// it is. The number of files rewritten, or -1 when one cannot be written.
// Called after the bootloader image changed and before a pack, so the
// package never carries the digest of an image it no longer holds.
int refreshVerifyEntries();
