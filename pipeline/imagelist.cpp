#include "imagelist.h"

#include "keysconfigured.h"

#include "core/runlog.h"
#include "imageformats/atomicoutput.h"

#include <QDebug>
#include <QFile>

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
    // Never joined to an unterminated last line.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += "\r\n";
    bytes += QStringLiteral("file=\"%1\"  main_type=\"%2\"  sub_type=\"%3\"\r\n").arg(name, mainType, subType).toLatin1();
    writeList(bytes);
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
