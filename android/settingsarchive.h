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

// Creates ./tmp/Setting when missing.
bool makeSettingFolder();

// ---- Export: from the work tree into the group's database ----

bool exportProductInfoDb();

enum class DefaultExport { Done, NoBookmarks, WriteFailed };
DefaultExport exportDefaultSettingDb();

enum class PartitionExport { Done, CannotOpen, WriteFailed };
PartitionExport exportPartitionDb();

// ---- Import: from the group's database into the work tree ----

// Reads the database and writes the three properties; info receives them.
bool importProductInfoDb(ProductInfo &info);

// Reads the database and writes each setting (the font size and the time
// format only where the system has them), then the bookmark list; settings
// receives what was read. False, with nothing written, when the database
// cannot be read or holds no bookmarks.
bool importDefaultSettingDb(DefaultSettings &settings);

// The outcome of writing the partition records into both bootloader images.
struct PartitionImport
{
    bool read = false;   // the database gave 16 records
    bool opened = false; // bootloader.PARTITION could be opened
    bool step1 = false;  // the records are in bootloader.PARTITION
    bool step2 = false;  // the records are in DDR.USB
};
// Writes the records into bootloader.PARTITION and again into DDR.USB; a
// failed first write does not stop the second.
PartitionImport importPartitionDb();

// ---- The archive ----

// Zips the databases of groups (stored under their file names alone) into
// archive. False with error when a database is missing or the archive cannot
// be written.
bool createSettingArchive(const QString &archive, int groups, QString *error);

// Removes the databases an earlier export or import left in ./tmp/Setting
// and extracts archive there. Returns the groups the archive holds; 0 with
// error when the archive cannot be read or holds none of the databases.
int extractSettingArchive(const QString &archive, QString *error);
