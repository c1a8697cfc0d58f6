// libFuzzer target for build.prop: the input is the file. Each property is
// read, then set to a new value; besides crashes it checks what the setter
// promises: afterwards the getter reads the new value, and every line but the
// one changed (or the one added) is as it was.

#include "android/buildprop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QString &workTree()
{
    static QTemporaryDir dir;
    static QString root = [] {
        QDir().mkpath(dir.path() + QStringLiteral("/tmp/level2/system"));
        QDir::setCurrent(dir.path());
        initApkInfo();
        return dir.path();
    }();
    return root;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    workTree();
    const QString path = buildPropPath();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size())
            return 0;
    }
    for (const char *key : {kPropModel, kPropVendor, kPropProduct, kPropDiskName, kPropTimeZone}) {
        const QByteArray before = readAll(path);
        const bool hadValue = getBuildProp(key).has_value();
        const QByteArray value = "fuzzed-value";
        const int rc = setBuildProp(key, value, true);
        if (before.isEmpty()) {
            if (rc == 0)
                std::abort(); // nothing to change in an empty file
            continue;
        }
        if (rc != 0)
            std::abort();
        const std::optional<QByteArray> now = getBuildProp(key);
        // A value ending in the file's own CR is read with it.
        if (!now || !(*now == value || *now == value + '\r'))
            std::abort();
        // Lines other than the changed or added one stay as they were.
        const QList<QByteArray> oldLines = before.split('\n');
        const QList<QByteArray> newLines = readAll(path).split('\n');
        int differing = 0;
        for (qsizetype i = 0; i < std::min(oldLines.size(), newLines.size()); ++i)
            differing += oldLines[i] != newLines[i];
        if (hadValue ? (differing > 1 || oldLines.size() != newLines.size()) : differing > 1)
            std::abort();
    }
    return 0;
}
