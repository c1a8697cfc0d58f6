#include "imagelist.h"

#include "keysconfigured.h"

#include "core/runlog.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace {

const QString kListPath = QStringLiteral("./tmp/level1/image.cfg");
const QString kKeysPath = QStringLiteral("./tmp/level1/keys.conf");

// Whether the file's last byte is something other than a line feed (an empty
// or unreadable file counts as ending properly).
bool lacksFinalLineFeed(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0 || !f.seek(f.size() - 1))
        return false;
    return f.read(1) != "\n";
}

void listPartitionIfMissing(const QString &fileName, const QString &subType)
{
    const QString image = QStringLiteral("./tmp/level1/") + fileName;
    if (!QFile::exists(image))
        return;
    QFile list(kListPath);
    if (!list.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) {
        qDebug() << "open ./tmp/level1/image.cfg failed";
        return;
    }
    const QString text = QString::fromUtf8(list.readAll());
    list.close();
    if (text.contains(QStringLiteral("file=\"%1\"").arg(fileName)))
        return;
    logInfo(QStringLiteral("add %1 to image.cfg").arg(image));
    appendImageListEntry(fileName, QStringLiteral("PARTITION"), subType);
}

} // namespace

void appendImageListEntry(const QString &name, const QString &mainType, const QString &subType)
{
    const bool needLineEnd = lacksFinalLineFeed(kListPath);
    QFile list(kListPath);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Append)) {
        logInfo(QStringLiteral("Fail to open image.cfg"));
        return;
    }
    QByteArray line = needLineEnd ? QByteArray("\r\n") : QByteArray();
    line += QStringLiteral("file=\"%1\"  main_type=\"%2\"  sub_type=\"%3\"\r\n").arg(name, mainType, subType).toLatin1();
    list.write(line);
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
        QFile::remove(kKeysPath);
        return false;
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
    QSaveFile out(kListPath);
    if (!out.open(QIODevice::WriteOnly)) {
        logInfo(QStringLiteral("Cannot open ./tmp/level1/image.cfg"));
        return false;
    }
    logInfo(QStringLiteral("add keys.conf to image.cfg"));
    out.write(bytes.left(lineFeed));
    out.write("\nfile=\"keys.conf\" main_type=\"conf\" sub_type=\"keys\"\r\n");
    out.write(bytes.mid(lineFeed));
    if (!out.commit()) {
        logInfo(QStringLiteral("Cannot write ./tmp/level1/image.cfg: ") + out.errorString());
        return false;
    }
    return true;
}

void listMediaPartition()
{
    listPartitionIfMissing(QStringLiteral("media.PARTITION"), QStringLiteral("media"));
}

void listDataPartition()
{
    listPartitionIfMissing(QStringLiteral("data.PARTITION"), QStringLiteral("data"));
}
