#pragma once
// Test support shared by every test executable.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

// A fresh workspace for one test: a temporary folder filled with the build's
// resources, made the current folder; the run log is reopened inside it. The
// previous current folder comes back when the object goes.
class TempWorkspace
{
public:
    explicit TempWorkspace(bool withResources = true);
    ~TempWorkspace();
    QString path() const { return dir.path(); }
    QString file(const QString &relative) const { return dir.path() + QLatin1Char('/') + relative; }

private:
    QTemporaryDir dir;
    QString previous;
};

// The build tree (the program, its helpers and res/) and the source tree.
QString buildDir();
QString sourceDir();

// The full path of a program the setup script installs. A missing tool is a
// test failure, never a silent skip: use as ASSERT_TOOL(path, "mkbootimg").
QString findTool(const QString &name);
#define ASSERT_TOOL(var, name)                                                                   \
    const QString var = findTool(QStringLiteral(name));                                          \
    ASSERT_FALSE(var.isEmpty()) << "tool " name " is missing: run scripts/setup"

// Small file helpers.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// The SHA-256 of a file read in pieces (packages of hundreds of MiB); empty
// when it cannot be read.
QByteArray fileDigest(const QString &path);
// size bytes of a deterministic pseudo-random pattern (xorshift from seed).
QByteArray patternBytes(int size, quint32 seed);

// Little-endian fields of hand-made fixtures (imageformats/byteorder.h).
QByteArray le16(quint16 v);
QByteArray le32(quint32 v);
quint32 le32At(const QByteArray &bytes, qsizetype at);

// Captures what is printed on stdout or stderr for the life of the object.
// take() ends the capture and returns the text; an object that goes without
// it (an ASSERT returned early) ends the capture itself, so the next capture
// in the test program still works and the later tests still report.
class CapturedStream
{
public:
    enum Which { Stdout, Stderr };
    explicit CapturedStream(Which which) : which(which)
    {
        if (which == Stdout)
            testing::internal::CaptureStdout();
        else
            testing::internal::CaptureStderr();
    }
    ~CapturedStream() { take(); }
    CapturedStream(const CapturedStream &) = delete;
    CapturedStream &operator=(const CapturedStream &) = delete;
    std::string take()
    {
        if (open) {
            open = false;
            text = which == Stdout ? testing::internal::GetCapturedStdout() : testing::internal::GetCapturedStderr();
        }
        return text;
    }

private:
    Which which;
    bool open = true;
    std::string text;
};

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << '"' << b.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']'; }
QT_END_NAMESPACE
