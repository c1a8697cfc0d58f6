#pragma once
// What differs between two upgrade packages, layer by layer: the container
// (entries, image list), then inside each entry that changed: boot images
// (header fields, payloads, the ramdisk file by file), device trees (node and
// property), ext filesystems (files, owners, modes, capabilities, labels,
// .prop files key by key, apk signing certificates), the logo image (which
// pictures, with their dimensions), the bootloader partition table and text
// entries line by line.
//
// Entries whose size and stored checksum agree are taken as the same without
// reading them. An entry that changed is streamed into a private temporary
// folder only as far as its layer needs, and that folder is removed before
// comparePackages returns: nothing is left behind, and no workspace is used.
//
// Qt Core only; the CLI's `diff` and the window's change report share it.

#include <QList>
#include <QString>
#include <QStringList>

struct PackageChange
{
    enum Kind { Added, Removed, Changed };
    QString area; // the layer: "package", "boot.PARTITION", "system.PARTITION", ...
    Kind kind = Changed;
    QString item;   // what changed within the area: "file /build.prop", "property ro.product.model"
    QString before; // the old value where one is shown (empty for an addition)
    QString after;  // the new value where one is shown (empty for a removal)
    // For a picture that changed, when the comparison was asked to keep
    // them: its old and new bytes (empty on the side where it is missing).
    QByteArray beforePicture;
    QByteArray afterPicture;
};

struct PackageDiffOptions
{
    // Keep the bytes of changed pictures (logos, wallpapers) for a report
    // that shows them; each at most 16 MiB.
    bool keepPictures = false;
};

struct PackageDiffResult
{
    // 0: the packages are the same; 1: they differ; 2: an error (see error).
    int status = 2;
    QString error;
    QList<PackageChange> changes;
    // Layers that could only be compared as a whole (a format not read
    // further), one line each, for the reader of the report.
    QStringList notes;
};

PackageDiffResult comparePackages(const QString &oldPackage, const QString &newPackage,
                                  const PackageDiffOptions &options = {});

// The report as people read it: grouped by area, one line a change, the
// counts at the end; "no differences" when there are none.
QString formatDiffText(const PackageDiffResult &result, const QString &oldPackage, const QString &newPackage);
// The report for scripts (docs/formats/diff-json.md describes the schema).
QByteArray formatDiffJson(const PackageDiffResult &result, const QString &oldPackage, const QString &newPackage);
// One self-contained HTML page with the same report, each changed picture
// shown old and new side by side (inline, from keepPictures).
QByteArray formatDiffHtml(const PackageDiffResult &result, const QString &oldPackage, const QString &newPackage);
