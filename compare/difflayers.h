#pragma once
// The layers of the package comparison, each comparing one kind of entry
// that changed. Internal to compare/.

#include "compare/packagediff.h"

#include <QByteArray>
#include <QMap>

#include <functional>
#include <QString>

// Where a layer puts what it finds.
class DiffCollector
{
public:
    DiffCollector(QList<PackageChange> &changes, QStringList &notes, bool keepPictures = false)
        : list(changes), noteList(notes), pictures(keepPictures)
    {
    }
    void add(const QString &area, PackageChange::Kind kind, const QString &item, const QString &before = QString(),
             const QString &after = QString())
    {
        PackageChange change;
        change.area = area;
        change.kind = kind;
        change.item = item;
        change.before = before;
        change.after = after;
        list.append(change);
    }
    void note(const QString &line) { noteList.append(line); }
    qsizetype count() const { return list.size(); }
    // Attaches the pictures to the last change added, when they are kept.
    void attachPictures(const QByteArray &before, const QByteArray &after)
    {
        if (pictures && !list.isEmpty()) {
            list.last().beforePicture = before;
            list.last().afterPicture = after;
        }
    }
    bool keepsPictures() const { return pictures; }

private:
    QList<PackageChange> &list;
    QStringList &noteList;
    bool pictures;
};

// Whether a file name or its first bytes say it is a picture (BMP, PNG, JPEG).
bool isPictureFile(const QString &path);

// A layer's outcome: an empty string when it compared what it was given,
// else why it could not (the comparison then fails with that reason).
using LayerError = QString;

// Boot, recovery and vendor_boot images: header fields, payloads, device
// tree, ramdisks file by file. The images are files in a temporary folder;
// work is a private folder of the layer's own.
LayerError diffBootImages(const QString &area, const QString &oldImage, const QString &newImage, const QString &work,
                          DiffCollector &out);

// Device-tree blobs, single or several in a multi-DTB image, node and
// property level. prefix names the tree in each line ("" for a lone tree).
LayerError diffDeviceTrees(const QString &area, const QByteArray &oldBlob, const QByteArray &newBlob,
                           const QString &prefix, DiffCollector &out);
// Whether bytes start like a device-tree blob or a multi-DTB image.
bool looksLikeDeviceTree(const QByteArray &head);

// An image read in place: size bytes at offset of a package file.
struct ExtImageInPackage
{
    QString package;
    quint64 offset = 0;
    quint64 size = 0;
};

// Ext filesystems (sparse or raw), read in place: the trees, their owners,
// modes, capabilities and labels, links, .prop files key by key, apks.
LayerError diffExtImages(const QString &area, const ExtImageInPackage &oldImage, const ExtImageInPackage &newImage,
                         const QString &work, DiffCollector &out);

// The logo image: which pictures changed, with their dimensions.
LayerError diffLogoImages(const QString &area, const QString &oldImage, const QString &newImage, const QString &work,
                          DiffCollector &out);

// The bootloader partition table, row by row (bootloader.PARTITION, DDR.USB).
// False when neither file holds a table (nothing was compared).
bool diffPartitionTables(const QString &area, const QString &oldImage, const QString &newImage, DiffCollector &out);

// The DDR parameters of a bootloader-format image, item by item by their
// names (the descriptors in ./res/DDR of the workspace). False when either
// image has no DDR layout the program knows, or the two layouts differ.
bool diffDdrSettings(const QString &area, const QString &oldImage, const QString &newImage, DiffCollector &out);

// Two folders of files, compared by relative path: added, removed, content
// (and .prop files key by key, apks with their signing certificate). Files
// in skip (relative paths) are left out; fileWord starts each file's item.
void diffFolders(const QString &area, const QString &oldRoot, const QString &newRoot, const QStringList &skip,
                 DiffCollector &out, const QString &fileWord = QStringLiteral("file /"));

// One file that differs between the two sides, as diffFolders reports it:
// .prop files key by key, apks with their certificate and entry by entry,
// pictures with their dimensions (and bytes, when kept), else the sizes.
void diffFilePair(const QString &area, const QString &rel, const QString &oldFile, const QString &newFile,
                  DiffCollector &out, const QString &fileWord = QStringLiteral("file /"));

// One member of an archive as readArchiveMembers hands it over.
struct ArchiveMember
{
    QString path;     // as stored, without a leading "./"
    QString mode;     // type and permission bits, octal
    QString owner;    // "uid:gid"
    QString link;     // a link's target
    qint64 size = 0;
    QByteArray digest; // SHA-256 of the data
    QByteArray bytes;  // the data, when keep asked for it (at most 16 MiB)
};

// Reads every member of an archive: a cpio archive through any compression
// libarchive knows, or a zip archive. keep (may be empty) says whose data to
// hold. False with why set on an archive that cannot be read to its end, or
// one that holds more than 200,000 members or 4 GiB of data.
bool readArchiveMembers(const QString &path, bool zip, const std::function<bool(const QString &)> &keep,
                        QMap<QString, ArchiveMember> &members, QString &why);

// Text line by line: the lines the new text lacks and the lines it adds,
// each with its line number.
void diffTextLines(const QString &area, const QString &what, const QByteArray &oldText, const QByteArray &newText,
                   DiffCollector &out);
// Whether bytes read as text (no NUL, mostly printable).
bool looksLikeText(const QByteArray &bytes);

// "key=value" lines of a .prop file (comments and blank lines left out).
QMap<QString, QString> readPropLines(const QByteArray &text);

// Whether two files hold the same bytes (false when either cannot be read).
bool sameFileContent(const QString &a, const QString &b);
// Reads at most limit bytes of a file.
QByteArray readFileHead(const QString &path, qint64 limit);

// While it lives, standard output and standard error go nowhere: the boot
// image unpacker and the ext reader print as they work, and the report must
// stay the only output. One at a time per process.
class QuietStdio
{
public:
    QuietStdio();
    ~QuietStdio();
    QuietStdio(const QuietStdio &) = delete;
    QuietStdio &operator=(const QuietStdio &) = delete;

private:
    int savedOut = -1;
    int savedErr = -1;
};
