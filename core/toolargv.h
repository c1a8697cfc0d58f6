#pragma once
// An argument vector for the image tools' C-style entry points (mkbootimg,
// make_ramdisk_archive), built from words in the local 8-bit encoding.

#include <QFile>
#include <QStringList>

#include <string>
#include <vector>

class ToolArgv
{
public:
    explicit ToolArgv(const QStringList &args)
    {
        for (const QString &a : args)
            strings_.push_back(QFile::encodeName(a).toStdString());
        for (const std::string &s : strings_)
            pointers_.push_back(s.c_str());
        pointers_.push_back(nullptr);
    }
    int argc() const { return int(strings_.size()); }
    const char *const *argv() const { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<const char *> pointers_;
};
