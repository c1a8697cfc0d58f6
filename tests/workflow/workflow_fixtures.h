#pragma once
// Fixtures for the unpack and pack pipelines: small upgrade packages put
// together from the program's own writers (boot image builder, ramdisk
// writer, package library) and the reference tools (mke2fs, img2simg), and a
// way to run a worker to its end while recording what it reported.

#include "core/process.h"
#include "pipeline/packoptions.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// What a fixture package holds. Each first-level part can be left out.
struct FixtureOptions
{
    bool boot = true;
    bool recovery = true;
    bool system = true;
    bool bootAnimation = true; // system/media/bootanimation.zip
    bool data = true;
    QByteArray initRc = "on init\n    export PATH /sbin\n";
    int bootHeaderVersion = 0; // of the boot and recovery images, 0 to 4
    QByteArray dataPartition;  // first-level data image as given (empty: a real one)
    QByteArray systemPartition; // likewise for the system image
};

// Writes a package with the parts chosen. Failures are test failures.
void writeFixturePackage(const QString &package, const FixtureOptions &options = {});

// Everything a worker reported.
struct WorkerRecord
{
    QStringList signalLines; // every signal but the status texts, in order: "Name(arguments)"
    QStringList statusTexts; // SendUnpackMessage / SendPackMessage
    QStringList errorTexts;  // SendErrorMessage
    bool succeeded = false;  // UnpackSuccess / PackSuccess
};

// Runs an unpack of package with depth in the current workspace, to its end.
WorkerRecord runUnpack(const QString &package, int depth);

// Runs a pack of the current workspace's work tree into output, to its end,
// with the options given and the depth given.
WorkerRecord runPack(const QString &output, int depth, PackOptions options = {});

// The run log of the current workspace so far.
QString runLogText();

// Relative paths of every entry below root (folders with a trailing "/"),
// sorted; links are listed, not followed.
QStringList treeListing(const QString &root);

// Every entry below root by relative name: folders and files with their
// permissions, files with the SHA-256 of their contents, links with their
// targets (not followed). Two trees are byte for byte the same when their
// maps are equal.
QMap<QString, QByteArray> treeContents(const QString &root);

// Compares two trees extracted from ext images: every file, folder and link
// the same (diff -r), and the link list and the owner records (orv_link_list,
// orv_fs_config) the same as sets of lines, except that records of entries
// added to the first tree after it was extracted show only in the second:
// those are handed back in added. Empty when the trees match, else what
// differs.
QString compareExtractedTrees(const QString &first, const QString &second, QStringList *added = nullptr);

// Runs imagewright-cli with --workdir workdir and args, its output and errors
// merged, waiting at most timeoutMs.
ProcessResult runCli(const QString &workdir, const QStringList &args, int timeoutMs = 600000);
