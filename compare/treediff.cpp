// Trees of files compared: ext filesystems (after extraction into a private
// folder), logo images (after unpacking), and the folder comparison they
// share, with .prop files key by key and apks by signing certificate. Also
// the bootloader partition table, row by row.

#include "compare/difflayers.h"

#include "bootloader/ascsetting.h"
#include "bootloader/ddrsettings.h"
#include "imageformats/byteorder.h"
#include "imageformats/sparseformat.h"
#include "outside/respack/respack.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

namespace {

// The relative paths of every file below root (links not followed).
QStringList listFiles(const QString &root)
{
    // Each path is cut after root and the slash that follows it, so with root "/tmp/w/old" the
    // file "/tmp/w/old/etc/hosts" becomes "etc/hosts". Sorting lets both trees be reported in the
    // same alphabetical order.
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(it.filePath().mid(root.size() + 1));
    }
    files.sort();
    return files;
}

// The folders below root, relative, so empty ones are compared too.
QStringList listFolders(const QString &root)
{
    // QDir::NoSymLinks keeps a link to a folder out of this list, so only real folders are
    // compared as folders.
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        folders.append(it.filePath().mid(root.size() + 1));
    }
    folders.sort();
    return folders;
}

// SHA-256 of the DER of the first certificate in an apk's v1 signature
// block (META-INF/*.RSA, *.DSA, *.EC); empty when there is none.
QByteArray apkCertificate(const QString &apk)
{
    // The zip is read front to back and the loop ends at the first signature block that yields a
    // digest; guard caps the walk at 100000 headers. Members that are not signature blocks are
    // passed over without reading their data.
    archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    QByteArray digest;
    const QByteArray name = QFile::encodeName(apk);
    if (archive_read_open_filename(a, name.constData(), 1 << 16) == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        int guard = 0;
        while (digest.isEmpty() && archive_read_next_header(a, &entry) == ARCHIVE_OK && ++guard < 100000) {
            const QString path = QString::fromUtf8(archive_entry_pathname(entry)).toUpper();
            if (!path.startsWith(QLatin1String("META-INF/"))
                || !(path.endsWith(QLatin1String(".RSA")) || path.endsWith(QLatin1String(".DSA"))
                     || path.endsWith(QLatin1String(".EC"))))
                continue;
            const la_int64_t size = archive_entry_size(entry);
            // Blocks that are empty or above 1 MiB are skipped rather than loaded, so a later
            // signature block may still supply the certificate.
            if (size <= 0 || size > (1 << 20))
                continue;
            QByteArray block(qsizetype(size), '\0');
            if (archive_read_data(a, block.data(), size_t(size)) != size)
                continue;
            const unsigned char *p = reinterpret_cast<const unsigned char *>(block.constData());
            PKCS7 *pkcs7 = d2i_PKCS7(nullptr, &p, long(block.size()));
            if (!pkcs7)
                continue;
            // Only a signed PKCS#7 holding at least one certificate counts. The first certificate
            // is re-encoded to DER by i2d_X509, which allocates der, and that buffer is freed
            // after hashing.
            if (PKCS7_type_is_signed(pkcs7) && pkcs7->d.sign && pkcs7->d.sign->cert
                && sk_X509_num(pkcs7->d.sign->cert) > 0) {
                X509 *cert = sk_X509_value(pkcs7->d.sign->cert, 0);
                unsigned char *der = nullptr;
                const int len = i2d_X509(cert, &der);
                if (len > 0) {
                    unsigned char md[SHA256_DIGEST_LENGTH];
                    SHA256(der, size_t(len), md);
                    digest = QByteArray(reinterpret_cast<const char *>(md), SHA256_DIGEST_LENGTH);
                }
                OPENSSL_free(der);
            }
            PKCS7_free(pkcs7);
        }
    }
    archive_read_free(a);
    return digest;
}

// Judges by extension alone, without opening the file.
bool isPictureName(const QString &name)
{
    const QString lower = name.toLower();
    return lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".jpg"))
           || lower.endsWith(QLatin1String(".jpeg")) || lower.endsWith(QLatin1String(".bmp"));
}

// The entries of an apk by name with their content digests; the signature
// files are left out (the certificate is compared on its own).
bool readZipEntries(const QString &path, bool keepPictures, QMap<QString, ArchiveMember> &entries)
{
    QString why;
    // The picture filter is handed over only when keepPictures is on; otherwise nullptr is passed.
    if (!readArchiveMembers(path, true, keepPictures ? std::function<bool(const QString &)>(isPictureName) : nullptr,
                            entries, why))
        return false;
    // Signature files are dropped case-insensitively so a re-signed apk does not list every
    // META-INF member as changed; the certificate is compared separately in diffFilePair.
    entries.removeIf([](const auto &it) { return it.key().startsWith(QLatin1String("META-INF/"), Qt::CaseInsensitive); });
    return true;
}

// The entries of two versions of an apk that differ, one line each.
void diffApkEntries(const QString &area, const QString &apkItem, const QString &oldApk, const QString &newApk,
                    DiffCollector &out)
{
    QMap<QString, ArchiveMember> a, b;
    // If either side cannot be read member by member, one note replaces all entry lines, while the
    // whole-apk line from diffFilePair still stands.
    if (!readZipEntries(oldApk, out.keepsPictures(), a) || !readZipEntries(newApk, out.keepsPictures(), b)) {
        out.note(QStringLiteral("%1: %2 could not be read entry by entry").arg(area, apkItem));
        return;
    }
    // Members present on both sides are compared by digest only. Each add is followed at once by
    // attachPictures, with the missing side empty.
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const QString item = apkItem + QStringLiteral(" entry ") + it.key();
        const auto other = b.constFind(it.key());
        if (other == b.cend()) {
            out.add(area, PackageChange::Removed, item, QStringLiteral("%1 bytes").arg(it->size));
            out.attachPictures(it->bytes, QByteArray());
        } else if (other->digest != it->digest) {
            out.add(area, PackageChange::Changed, item, QStringLiteral("%1 bytes").arg(it->size),
                    QStringLiteral("%1 bytes").arg(other->size));
            out.attachPictures(it->bytes, other->bytes);
        }
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key())) {
            out.add(area, PackageChange::Added, apkItem + QStringLiteral(" entry ") + it.key(), QString(),
                    QStringLiteral("%1 bytes").arg(it->size));
            out.attachPictures(QByteArray(), it->bytes);
        }
}

// Width and height of a BMP, PNG or JPEG picture, as "WxH"; empty when the
// format is not one of these.
QString pictureSize(const QString &path)
{
    // Only the first 64 KiB is read, so a JPEG whose start-of-frame lies further in gives an empty
    // size.
    const QByteArray head = readFileHead(path, 1 << 16);
    const auto *p = reinterpret_cast<const unsigned char *>(head.constData());
    // Width and height are little-endian at offsets 18 and 22. A negative height marks a top-down
    // bitmap and is shown as its absolute value, so width 800 and height -600 give "800x600".
    if (head.size() >= 26 && head.startsWith("BM")) {
        const auto w = int32_t(getLe32(p + 18)), h = int32_t(getLe32(p + 22));
        return QStringLiteral("%1x%2").arg(w).arg(h < 0 ? -qint64(h) : qint64(h));
    }
    if (head.size() >= 24 && head.startsWith(QByteArray::fromHex("89504e470d0a1a0a")))
        return QStringLiteral("%1x%2").arg(getBe32(p + 16)).arg(getBe32(p + 20));
    if (head.size() >= 4 && p[0] == 0xff && p[1] == 0xd8) {
        // Walk the markers to the first start-of-frame.
        qsizetype i = 2;
        // i + 9 < size keeps p[i + 8] inside the head; the walk stops at the first segment that
        // does not begin with 0xff.
        while (i + 9 < head.size() && p[i] == 0xff) {
            const unsigned char marker = p[i + 1];
            const int length = (p[i + 2] << 8) | p[i + 3];
            // Codes 0xc0 to 0xcf are start-of-frame markers except 0xc4, 0xc8 and 0xcc. A frame
            // segment holds length (2 bytes), precision (1), height (2) and width (2), so height
            // sits at i + 5, width at i + 7, and the result is still "WxH".
            if ((marker >= 0xc0 && marker <= 0xcf) && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
                return QStringLiteral("%1x%2").arg((p[i + 7] << 8) | p[i + 8]).arg((p[i + 5] << 8) | p[i + 6]);
            // A length below 2 would not move i past this marker, so the walk ends instead of
            // looping.
            if (length < 2)
                break;
            // The length counts its own two bytes but not the marker, so a segment at i = 2 with
            // length 16 puts the next marker at 20.
            i += 2 + length;
        }
    }
    return QString();
}

} // namespace

bool isPictureFile(const QString &path)
{
    const QString lower = path.toLower();
    // Besides the extension, a file counts as a picture when its header yields a size, so an
    // unnamed BMP, PNG or JPEG is still recognised.
    return lower.endsWith(QLatin1String(".bmp")) || lower.endsWith(QLatin1String(".png"))
           || lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg"))
           || !pictureSize(path).isEmpty();
}

namespace {

QByteArray pictureBytes(const QString &path)
{
    // A file above 16 MiB gives no bytes at all rather than a truncated picture.
    return QFileInfo(path).size() <= (16 << 20) ? readFileHead(path, 16 << 20) : QByteArray();
}

QString describeFile(const QString &path)
{
    const qint64 size = QFileInfo(path).size();
    const QString dims = pictureSize(path);
    // Gives "800x600, 12345 bytes" for a recognised picture and "12345 bytes" otherwise.
    return dims.isEmpty() ? QStringLiteral("%1 bytes").arg(size) : QStringLiteral("%1, %2 bytes").arg(dims).arg(size);
}

} // namespace

void diffFilePair(const QString &area, const QString &rel, const QString &a, const QString &b, DiffCollector &out,
                  const QString &fileWord)
{
    // diffFolders calls this only for a file in both trees whose content differs. The lowercased
    // extension picks how deep to look, and each branch returns after reporting.
    const QString lower = rel.toLower();
    // .prop files go key by key only when both are under 16 MiB; a larger one falls through to the
    // plain whole-file line below.
    if (lower.endsWith(QLatin1String(".prop")) && QFileInfo(a).size() < (16 << 20)
        && QFileInfo(b).size() < (16 << 20)) {
        const QMap<QString, QString> x = readPropLines(readFileHead(a, 16 << 20));
        const QMap<QString, QString> y = readPropLines(readFileHead(b, 16 << 20));
        bool any = false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            // Items read like "/system/build.prop: ro.product.model" with values quoted, so an
            // empty value still shows as "".
            const QString where = QStringLiteral("/%1: %2").arg(rel, it.key());
            if (!y.contains(it.key())) {
                out.add(area, PackageChange::Removed, where, QLatin1Char('"') + it.value() + QLatin1Char('"'));
                any = true;
            } else if (y[it.key()] != it.value()) {
                out.add(area, PackageChange::Changed, where, QLatin1Char('"') + it.value() + QLatin1Char('"'),
                        QLatin1Char('"') + y[it.key()] + QLatin1Char('"'));
                any = true;
            }
        }
        for (auto it = y.cbegin(); it != y.cend(); ++it)
            if (!x.contains(it.key())) {
                out.add(area, PackageChange::Added, QStringLiteral("/%1: %2").arg(rel, it.key()), QString(),
                        QLatin1Char('"') + it.value() + QLatin1Char('"'));
                any = true;
            }
        if (!any) // comments, order or blanks
            out.add(area, PackageChange::Changed, fileWord + rel, describeFile(a), describeFile(b));
        return;
    }
    if (lower.endsWith(QLatin1String(".apk"))) {
        // Two apks without a readable v1 certificate both give an empty digest and so read as
        // having the same signing certificate.
        const QByteArray ca = apkCertificate(a), cb = apkCertificate(b);
        const QString cert = ca == cb ? QStringLiteral("same signing certificate")
                                      : QStringLiteral("signing certificate changed");
        // An apk always gets one Changed line for the whole file, carrying the certificate
        // verdict, before its differing members.
        out.add(area, PackageChange::Changed, QStringLiteral("apk /") + rel,
                describeFile(a), describeFile(b) + QStringLiteral(", ") + cert);
        diffApkEntries(area, QStringLiteral("apk /") + rel, a, b, out);
        return;
    }
    out.add(area, PackageChange::Changed, fileWord + rel, describeFile(a), describeFile(b));
    // Pictures are attached only when both sides look like pictures, by name or by header.
    if (out.keepsPictures() && isPictureFile(a) && isPictureFile(b))
        out.attachPictures(pictureBytes(a), pictureBytes(b));
}

void diffFolders(const QString &area, const QString &oldRoot, const QString &newRoot, const QStringList &skip,
                 DiffCollector &out, const QString &fileWord)
{
    // Folders are compared before files, so removed and added folders lead each area. skip holds
    // relative file paths and is not applied to folders.
    const QStringList oldFolders = listFolders(oldRoot), newFolders = listFolders(newRoot);
    const QSet<QString> oldFolderSet(oldFolders.cbegin(), oldFolders.cend());
    const QSet<QString> newFolderSet(newFolders.cbegin(), newFolders.cend());
    for (const QString &f : oldFolders)
        if (!newFolderSet.contains(f))
            out.add(area, PackageChange::Removed, QStringLiteral("folder /") + f);
    for (const QString &f : newFolders)
        if (!oldFolderSet.contains(f))
            out.add(area, PackageChange::Added, QStringLiteral("folder /") + f);

    // The sorted lists give the report order; the sets make each membership test a hash lookup.
    const QStringList oldFiles = listFiles(oldRoot), newFiles = listFiles(newRoot);
    const QSet<QString> newSet(newFiles.cbegin(), newFiles.cend());
    const QSet<QString> oldSet(oldFiles.cbegin(), oldFiles.cend());
    for (const QString &rel : oldFiles) {
        if (skip.contains(rel))
            continue;
        const QString a = oldRoot + QLatin1Char('/') + rel;
        if (!newSet.contains(rel)) {
            out.add(area, PackageChange::Removed, fileWord + rel, describeFile(a));
            if (out.keepsPictures() && isPictureFile(a))
                out.attachPictures(pictureBytes(a), QByteArray());
            continue;
        }
        const QString b = newRoot + QLatin1Char('/') + rel;
        // Identical files are filtered here, so diffFilePair only ever sees a real difference.
        if (sameFileContent(a, b))
            continue;
        diffFilePair(area, rel, a, b, out, fileWord);
    }
    for (const QString &rel : newFiles) {
        // Files in both trees were handled by the first pass; only new ones are reported here.
        if (skip.contains(rel) || oldSet.contains(rel))
            continue;
        const QString b = newRoot + QLatin1Char('/') + rel;
        out.add(area, PackageChange::Added, fileWord + rel, QString(), describeFile(b));
        if (out.keepsPictures() && isPictureFile(b))
            out.attachPictures(QByteArray(), pictureBytes(b));
    }
}

LayerError diffLogoImages(const QString &area, const QString &oldImage, const QString &newImage, const QString &work,
                          DiffCollector &out)
{
    const QString a = work + QStringLiteral("/logo-old"), b = work + QStringLiteral("/logo-new");
    // If the old image fails to unpack the new one is not tried; the error carries the area and
    // the library's last error text.
    if (res_img_unpack(QFile::encodeName(oldImage).constData(), QFile::encodeName(a).constData(), 1) != 0
        || res_img_unpack(QFile::encodeName(newImage).constData(), QFile::encodeName(b).constData(), 1) != 0)
        return QStringLiteral("%1: %2").arg(area, QString::fromLocal8Bit(res_img_last_error()));
    // Unpacked pictures are then compared as an ordinary folder, named "picture " plus their
    // relative path, with nothing skipped.
    diffFolders(area, a, b, {}, out, QStringLiteral("picture "));
    return LayerError();
}

bool diffPartitionTables(const QString &area, const QString &oldImage, const QString &newImage, DiffCollector &out)
{
    // Returns false, adding nothing, when either table cannot be read. Partitions are matched by
    // name: old A, B and new B, C report A removed, B only if its row differs, then C added.
    const PartitionTable a = read_partition_table(QFile::encodeName(oldImage).toStdString());
    const PartitionTable b = read_partition_table(QFile::encodeName(newImage).toStdString());
    if (!a.ok() || !b.ok())
        return false;
    auto row = [](const PartitionEntry &e) {
        // The last partition's size shows as "rest"; other fields are hex, so any field change
        // shows the whole row before and after.
        const QString size = is_last_partition(e) ? QStringLiteral("rest") : QStringLiteral("0x%1").arg(e.size, 0, 16);
        return QStringLiteral("size %1, offset 0x%2, flags 0x%3")
            .arg(size)
            .arg(e.offset, 0, 16)
            .arg(e.mask_flags, 0, 16);
    };
    QStringList order;
    QMap<QString, QString> x, y;
    for (const PartitionEntry &e : a.entries) {
        const QString name = QString::fromStdString(partition_name(e));
        order.append(name);
        x.insert(name, row(e));
    }
    for (const PartitionEntry &e : b.entries) {
        const QString name = QString::fromStdString(partition_name(e));
        // The old table's order comes first, with names only in the new table appended in their
        // own order.
        if (!order.contains(name))
            order.append(name);
        y.insert(name, row(e));
    }
    for (const QString &name : order) {
        const QString item = QStringLiteral("partition ") + name;
        if (!y.contains(name))
            out.add(area, PackageChange::Removed, item, x[name]);
        else if (!x.contains(name))
            out.add(area, PackageChange::Added, item, QString(), y[name]);
        else if (x[name] != y[name])
            out.add(area, PackageChange::Changed, item, x[name], y[name]);
    }
    return true;
}

bool diffDdrSettings(const QString &area, const QString &oldImage, const QString &newImage, DiffCollector &out)
{
    DdrSettings a, b;
    // Returns false, adding nothing, unless both load with BL_OK, both have items, and layout and
    // count agree; items are then paired by position and named after the old one.
    if (a.load(QFile::encodeName(oldImage).toStdString()) != BL_OK
        || b.load(QFile::encodeName(newImage).toStdString()) != BL_OK || a.items.empty() || b.items.empty()
        || a.layout() != b.layout() || a.items.size() != b.items.size())
        return false;
    auto shown = [](const DdrItem &item) {
        // Items whose showMode is 3 are shown in decimal, all others in hex.
        return item.showMode == 3 ? QString::number(item.value) : QStringLiteral("0x%1").arg(item.value, 0, 16);
    };
    for (size_t i = 0; i < a.items.size(); ++i)
        if (a.items[i].value != b.items[i].value)
            out.add(area, PackageChange::Changed, QStringLiteral("DDR ") + QString::fromStdString(a.items[i].name),
                    shown(a.items[i]), shown(b.items[i]));
    return true;
}
