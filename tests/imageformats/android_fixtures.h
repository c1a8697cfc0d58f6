#pragma once
// Small helpers for the boot image, ramdisk and multi-DTB tests.

#include "core/process.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// n bytes of a repeatable pseudo-random pattern; different seeds differ.
inline QByteArray patternBytes(qsizetype n, uint32_t seed)
{
    QByteArray out(n, Qt::Uninitialized);
    uint32_t x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = char(x >> 24);
    }
    return out;
}

// Runs a reference tool with a generous wait; the result is checked by the caller.
inline ProcessResult runTool(const QString &program, const QStringList &args, const QString &workDir = {})
{
    ProcessOptions o;
    o.timeoutMs = 120000;
    o.log = false;
    o.workingDirectory = workDir;
    return runProcess(program, args, o);
}

// An argument vector in the shape the C-style entry points take.
class ArgVector
{
public:
    ArgVector(std::initializer_list<std::string> args) : strings_(args) {}
    explicit ArgVector(const QStringList &args)
    {
        for (const QString &a : args)
            strings_.push_back(a.toStdString());
    }
    int argc() { rebuild(); return int(strings_.size()); }
    const char *const *argv() { rebuild(); return pointers_.data(); }

private:
    void rebuild()
    {
        pointers_.clear();
        for (const std::string &s : strings_)
            pointers_.push_back(s.c_str());
        pointers_.push_back(nullptr);
    }
    std::vector<std::string> strings_;
    std::vector<const char *> pointers_;
};

// Calls a C-style entry point with args, keeping what it wrote on standard
// error in *err when asked.
template <typename Entry>
int callWithArgs(Entry entry, const QStringList &args, std::string *err = nullptr)
{
    ArgVector v(args);
    testing::internal::CaptureStderr();
    const int rc = entry(v.argc(), v.argv());
    const std::string e = testing::internal::GetCapturedStderr();
    if (err)
        *err = e;
    return rc;
}

// The entries of a folder, sorted, for "nothing was left behind" checks.
inline QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
