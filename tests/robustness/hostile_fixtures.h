#pragma once
// Broken and hostile upgrade packages made by code from the sample package,
// and a way to run imagewright-cli on one in a box: a bounded time, a memory
// limit, and a record of everything the run changed outside the workspace's
// work tree.

#include "core/process.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The first level of the sample package (its images and image.cfg) in a
// folder, built once per test program and copied for each caller.
QString sampleLevel1(const QString &cacheFolder);

// Replaces to by a copy of the files of from.
bool copyFolderFiles(const QString &from, const QString &to);

// Packs the folder's files as its image.cfg lists them into output (the
// package library's own writer: every checksum is right).
bool packLevel1(const QString &folder, const QString &output, QString *error = nullptr);

// An entry of a package written byte by byte, checksums and all, whatever
// the names say.
struct RawEntry
{
    QByteArray name;
    QByteArray mainType;
    QByteArray subType;
    QByteArray data;
};
QByteArray rawPackage(const QByteArray &imageList, const QList<RawEntry> &entries);

// A cpio archive (newc) of the entries given: name, mode, contents (for a
// link, its target).
struct CpioEntry
{
    QByteArray name;
    quint32 mode;
    QByteArray data;
};
QByteArray cpioArchive(const QList<CpioEntry> &entries);

// Converts a sparse image to raw and back with the reference tools.
bool sparseToRaw(const QString &sparse, const QString &raw);
bool rawToSparse(const QString &raw, const QString &sparse);

// Every entry below root but the excluded ones (paths relative to root,
// with all below them), links not followed, each with what identifies its
// state; and the entries added, removed or changed between two such states.
using TreeState = QMap<QString, QString>;
TreeState treeState(const QString &root, const QStringList &excluded);
QStringList treeChanges(const TreeState &before, const TreeState &after);

// A run of imagewright-cli in a box folder: box/ws is the workspace (with
// res/), box/in the input. What the run did.
struct BoxedRun
{
    ProcessResult process;
    qint64 elapsedMs = 0;
    QStringList changedOutside; // entries of the box added, removed or changed outside ws/tmp and the logs
    bool packageTouched = false; // the input was opened for writing, changed or replaced
};

// The box: created with a workspace holding the build's resources.
class HostileBox
{
public:
    explicit HostileBox(const QString &root);
    QString root() const { return top; }
    QString workspace() const { return top + QStringLiteral("/ws"); }
    QString input(const QString &name) const { return top + QStringLiteral("/in/") + name; }
    // Runs imagewright-cli with args in the workspace under a limit of
    // addressSpaceMb of address space and timeoutMs, the input package
    // made read-only and watched.
    BoxedRun run(const QString &package, const QStringList &args, int timeoutMs, int addressSpaceMb);

private:
    QString top;
};
