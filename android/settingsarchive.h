#pragma once
// The settings archive of a work tree: the product information, the default
// settings and the partition table gathered into their databases
// (android/settingsdb.h) under ./tmp/Setting, zipped into one archive, and
// applied from such an archive to another unpacked package. The window and
// the command-line companion both run these steps and only differ in how
// they show the outcome.

#include "android/settingsdb.h"

#include <QString>
#include <QStringList>

// The groups of a settings archive, as flags.
enum SettingGroup {
    SettingProduct = 1,
    SettingDefault = 2,
    SettingPartition = 4,
    SettingAllGroups = SettingProduct | SettingDefault | SettingPartition,
};

// "./tmp/Setting" and the database of each group in it.
QString settingFolder();
QString settingDbPath(SettingGroup group);
// The database's file name, as the archive stores it.
QString settingDbName(SettingGroup group);

// Creates ./tmp/Setting when missing; a link or a file standing at its
// place is removed first, so the databases are written into a real folder.
bool makeSettingFolder();

// The most a settings database in an archive may hold, and all three together.
inline constexpr qint64 kSettingEntryMaxBytes = qint64(16) << 20;
inline constexpr qint64 kSettingArchiveMaxBytes = qint64(32) << 20;

// ---- Export: from the work tree into the group's database ----

bool exportProductInfoDb();

enum class DefaultExport { Done, NoBookmarks, WriteFailed };
DefaultExport exportDefaultSettingDb();

enum class PartitionExport { Done, CannotOpen, WriteFailed };
PartitionExport exportPartitionDb();

// ---- Import: from the group's database into the work tree ----
//
// Every value is checked before anything of its group is written: one bad
// value (a number that is not one or out of its range, a text with a control
// character, a partition name longer than its field) refuses the whole group
// with a message naming it. An empty text or an absent number means the
// source package did not have the value: it is left out, not written empty.

enum class ImportOutcome {
    Written,        // every value the group holds is in the work tree
    NothingToWrite, // the group holds no value to write; nothing changed
    Refused,        // a value is bad (named in message); nothing written
    Failed,         // the database cannot be read, or a write failed (message
                    // says which values were written before it)
};

struct GroupImport
{
    ImportOutcome outcome = ImportOutcome::Failed;
    QString message;
};

// Reads the database and writes the three properties; info receives them.
GroupImport importProductInfoDb(ProductInfo &info);

// Reads the database and writes each setting the database holds (the font
// size and the time format only where the system has them), then the
// bookmark list, which may be empty; settings receives what was read.
GroupImport importDefaultSettingDb(DefaultSettings &settings);

// The outcome of writing the partition records into both bootloader images.
struct PartitionImport
{
    bool read = false;   // the database gave 16 records
    QString refused;     // the first bad value; then nothing is written
    bool opened = false; // bootloader.PARTITION could be opened
    bool step1 = false;  // the records are in bootloader.PARTITION
    bool step2 = false;  // the records are in DDR.USB
};
// Checks the records, then writes them into bootloader.PARTITION and again
// into DDR.USB; a failed first write does not stop the second.
PartitionImport importPartitionDb();

// ---- The archive ----

// Zips the databases of groups (stored under their file names alone) into
// archive. False with error when a database is missing or the archive cannot
// be written.
bool createSettingArchive(const QString &archive, int groups, QString *error);

// Removes what an earlier export or import left at ./tmp/Setting (a link is
// removed, never followed) and reads archive's databases into a fresh folder
// that becomes ./tmp/Setting once the whole archive was read. Only the three
// database names are taken, each a regular file of at most
// kSettingEntryMaxBytes and at most kSettingArchiveMaxBytes together, read
// from the archive's stream; a link, a device, a pipe, a folder, any other
// name, an entry stored twice or a file that is no SQLite database refuses
// the whole archive. archive itself must be a regular file. Returns the
// groups the archive holds; 0 with error (naming the entry) when it is
// refused or holds none of the databases, and then ./tmp/Setting is absent.
// The window and the command-line companion both import through this.
int extractSettingArchive(const QString &archive, QString *error);
