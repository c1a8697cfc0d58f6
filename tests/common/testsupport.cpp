/*
 * Implements the shared test helpers declared in testsupport.h. A workspace object resets the run
 * log, enters a temporary folder, and can copy the shipped configuration into it. The other
 * helpers locate the build and source trees and external tools, read, write and hash files,
 * produce a repeatable byte pattern, and pack or read little-endian fields through the byte-order
 * helpers.
 */
#include "testsupport.h"

#include "imageformats/byteorder.h"

#include "core/runlog.h"
#include "core/workspace.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

TempWorkspace::TempWorkspace(bool withResources)
    : previous(QDir::currentPath())
{
    RunLog::instance().reset();
    // Passing an empty resource folder when withResources is false gives a workspace without the
    // build's resources; the configuration copy below is skipped as well.
    enterWorkspace(dir.path(), withResources ? buildDir() : QString());
    // The configuration as shipped, whatever the build tree's copy says
    // after someone used the program there.
    if (withResources)
        writeFile(dir.path() + QStringLiteral("/res/ConfigItem.xml"),
                  readFile(sourceDir() + QStringLiteral("/res/ConfigItem.xml")));
}

TempWorkspace::~TempWorkspace()
{
    // Resetting the log before changing back to the previous folder keeps this workspace's log
    // from following the next test.
    RunLog::instance().reset();
    QDir::setCurrent(previous);
}

QString buildDir() { return QStringLiteral(IMAGEWRIGHT_BUILD_DIR); }
QString sourceDir() { return QStringLiteral(IMAGEWRIGHT_SOURCE_DIR); }

QString findTool(const QString &name)
{
    const QString beside = buildDir() + QLatin1Char('/') + name;
    // A tool built beside the tests wins over an installed one. Otherwise the search goes to PATH,
    // then to /usr/sbin and /sbin, which are often missing from a normal user's PATH. An empty
    // result means the tool was not found.
    if (QFileInfo(beside).isExecutable() && QFileInfo(beside).isFile())
        return beside;
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The parent folders are created first, so callers can name nested paths such as tmp/level1/x.
    // The open or write result alone decides the return value.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray patternBytes(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    // This is a 32-bit xorshift with shifts 13, 17 and 5. Each byte is the low 8 bits of the state
    // after one step, so the same size and seed always give the same bytes.
    quint32 x = 2463534242u + seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    putLe16(reinterpret_cast<unsigned char *>(b.data()), v);
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    putLe32(reinterpret_cast<unsigned char *>(b.data()), v);
    return b;
}

quint32 le32At(const QByteArray &bytes, qsizetype at)
{
    return getLe32(reinterpret_cast<const unsigned char *>(bytes.constData() + at));
}
