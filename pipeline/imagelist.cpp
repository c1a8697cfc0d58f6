#include "imagelist.h"

#include "keysconfigured.h"

#include "core/runlog.h"
#include "pipeline/worktree.h"
#include "imageformats/atomicoutput.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kListPath = QStringLiteral("./tmp/level1/image.cfg");
const QString kKeysPath = QStringLiteral("./tmp/level1/keys.conf");

// Replaces the list whole (synced: the pack reads it back, and a crash must
// not leave it empty); false after a log line when it cannot.
bool writeList(const QByteArray &bytes)
{
    std::string why;
    if (writeFileAtomically(QFile::encodeName(kListPath).toStdString(),
                            std::string_view(bytes.constData(), size_t(bytes.size())), why))
        return true;
    logInfo(QStringLiteral("Cannot write ./tmp/level1/image.cfg: ") + QString::fromLocal8Bit(why.c_str()));
    return false;
}

// Where a new entry goes: the end of the "[LIST_NORMAL]" section, that is
// before the first section header line after it (and before the blank lines
// that set that header apart), else the end of the list. Entries after a
// later header (such as "[LIST_VERIFY]") would be taken for members of that
// section.
qsizetype normalSectionEnd(const QByteArray &bytes)
{
    const auto isBlank = [&bytes](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n')
                return false;
        return true;
    };
    const qsizetype header = bytes.indexOf("[LIST_NORMAL]");
    if (header < 0)
        return bytes.size();
    const qsizetype firstEntry = bytes.indexOf('\n', header);
    if (firstEntry < 0)
        return bytes.size();
    qsizetype lineStart = firstEntry;
    while (++lineStart < bytes.size()) {
        qsizetype first = lineStart;
        while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t'))
            ++first;
        if (first < bytes.size() && bytes[first] == '[') {
            // Back over the blank lines before the header.
            qsizetype at = lineStart;
            while (at > firstEntry + 1) {
                const qsizetype previous = bytes.lastIndexOf('\n', at - 2) + 1;
                if (previous <= firstEntry || !isBlank(previous, at))
                    break;
                at = previous;
            }
            return at;
        }
        lineStart = bytes.indexOf('\n', lineStart);
        if (lineStart < 0)
            break;
    }
    return bytes.size();
}

void listPartitionIfMissing(const QString &fileName, const QString &subType)
{
    // The image under whatever case the package spelled it; the list names
    // the file as it is on disk, and a listing in another case counts.
    const QString image = level1File(fileName);
    if (!QFile::exists(image))
        return;
    QFile list(kListPath);
    if (!list.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        qDebug() << "open ./tmp/level1/image.cfg failed";
        return;
    }
    const QString text = QString::fromUtf8(list.readAll());
    list.close();
    const QString onDisk = QFileInfo(image).fileName();
    if (text.contains(QStringLiteral("file=\"%1\"").arg(onDisk), Qt::CaseInsensitive))
        return;
    logInfo(QStringLiteral("add %1 to image.cfg").arg(QStringLiteral("./tmp/level1/") + fileName));
    appendImageListEntry(onDisk, QStringLiteral("PARTITION"), subType);
}

} // namespace

void appendImageListEntry(const QString &name, const QString &mainType, const QString &subType)
{
    QFile list(kListPath);
    QByteArray bytes;
    if (list.exists()) {
        if (!list.open(QIODevice::ReadOnly)) {
            logInfo(QStringLiteral("Fail to open image.cfg"));
            return;
        }
        bytes = list.readAll();
        list.close();
    }
    const QByteArray entry =
        QStringLiteral("file=\"%1\"  main_type=\"%2\"  sub_type=\"%3\"\r\n").arg(name, mainType, subType).toLatin1();
    const qsizetype at = normalSectionEnd(bytes);
    if (at < bytes.size()) {
        // Before the next section's header: that line and all after it stay
        // byte for byte.
        writeList(bytes.left(at) + entry + bytes.mid(at));
        return;
    }
    // Never joined to an unterminated last line.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += "\r\n";
    writeList(bytes + entry);
}

bool insertKeysConfEntry()
{
    if (!keysConfigured())
        return true;

    QFile keys(kKeysPath);
    if (!keys.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        logInfo(QStringLiteral("open ./tmp/level1/keys.conf failed"));
        return false;
    }
    const bool empty = keys.readAll().isEmpty();
    keys.close();
    if (empty) {
        // Nothing configured: neither the file nor its entry may stay, or the
        // pack would look for a file that is not there.
        QFile::remove(kKeysPath);
        return removeKeysConfEntry();
    }

    QFile list(kListPath);
    if (!list.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        logInfo(QStringLiteral("open ./tmp/level1/image.cfg failed"));
        return false;
    }
    const QByteArray bytes = list.readAll();
    list.close();
    const QString text = QString::fromUtf8(bytes);
    if (!text.contains(QStringLiteral("[LIST_NORMAL]")))
        return false;
    if (text.contains(QStringLiteral("file=\"keys.conf\"")))
        return true;

    // The entry goes right after the header line: before the header's own
    // line feed, so that line feed now ends the entry's CR LF with an empty
    // line, and everything after it stays as it was.
    const qsizetype header = bytes.indexOf("[LIST_NORMAL]");
    if (header < 0) {
        logInfo(QStringLiteral("Cannot find [LIST_NORMAL]"));
        return false;
    }
    const qsizetype lineFeed = bytes.indexOf('\n', header);
    if (lineFeed < 0) {
        logInfo(QStringLiteral("Cannot find \\n"));
        return false;
    }
    logInfo(QStringLiteral("add keys.conf to image.cfg"));
    return writeList(bytes.left(lineFeed) + "\nfile=\"keys.conf\" main_type=\"conf\" sub_type=\"keys\"\r\n"
                     + bytes.mid(lineFeed));
}

void listMediaPartition()
{
    listPartitionIfMissing(QStringLiteral("media.PARTITION"), QStringLiteral("media"));
}

void listDataPartition()
{
    listPartitionIfMissing(QStringLiteral("data.PARTITION"), QStringLiteral("data"));
}

bool removeKeysConfEntry()
{
    QFile list(kListPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        return true; // no list, no entry
    const QByteArray bytes = list.readAll();
    list.close();
    const QByteArray entry = "file=\"keys.conf\"";
    if (!bytes.contains(entry))
        return true;
    QByteArray kept;
    kept.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lineFeed = bytes.indexOf('\n', start);
        const qsizetype end = lineFeed < 0 ? bytes.size() : lineFeed + 1;
        const QByteArray line = bytes.mid(start, end - start);
        if (!line.contains(entry))
            kept += line;
        start = end;
    }
    logInfo(QStringLiteral("remove keys.conf from image.cfg"));
    return writeList(kept);
}

int refreshVerifyEntries()
{
    QFile list(kListPath);
    if (!list.open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        return 0;
    const QByteArray bytes = list.readAll();
    list.close();
    const qsizetype section = bytes.indexOf("[LIST_VERIFY]");
    if (section < 0)
        return 0;
    static const QRegularExpression entry(QStringLiteral("file=\"([^\"/\\\\]+)\\.VERIFY\""), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sha1Line(QStringLiteral("^sha1sum ([0-9a-fA-F]{40})\\s*$"));
    int rewritten = 0;
    auto it = entry.globalMatch(QString::fromLatin1(bytes.mid(section)));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString stem = m.captured(1);
        if (stem == QLatin1String(".") || stem == QLatin1String(".."))
            continue;
        const QString verify = level1File(m.captured(0).mid(6, m.captured(0).size() - 7));
        const QString image = level1File(stem + QStringLiteral(".PARTITION"));
        QFile verifyFile(verify);
        QFile imageFile(image);
        if (!QFileInfo(verify).isFile() || !QFileInfo(image).isFile() || !verifyFile.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = verifyFile.read(4096);
        verifyFile.close();
        // Only the digest line this program knows is rewritten; another
        // form is left as the package brought it.
        const QRegularExpressionMatch line = sha1Line.match(QString::fromLatin1(text));
        if (!line.hasMatch() || !imageFile.open(QIODevice::ReadOnly))
            continue;
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (!hash.addData(&imageFile))
            continue;
        const QByteArray digest = hash.result().toHex();
        if (line.captured(1).toLatin1().toLower() == digest)
            continue;
        std::string why;
        const QByteArray updated = "sha1sum " + digest + "\n";
        if (!writeFileAtomically(QFile::encodeName(verify).toStdString(), std::string_view(updated.constData(), size_t(updated.size())), why)) {
            logInfo(QStringLiteral("Cannot write %1: %2").arg(verify, QString::fromLocal8Bit(why.c_str())));
            return -1;
        }
        logInfo(QStringLiteral("%1 now holds the digest of %2").arg(verify, image));
        ++rewritten;
    }
    return rewritten;
}
