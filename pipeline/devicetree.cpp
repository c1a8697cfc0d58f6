/*
 * Builds tarvo.dtb for the work tree. generateDeviceTreeBlob takes each description that
 * deviceTreeDescriptions finds, has the parser write its .dts and compiles that with
 * compileDeviceTreeSource. It then either combines the blobs into dt.img or copies the single blob
 * into place. The first description that fails stops the run through failed, which logs the reason
 * and returns a result whose ok stays false. All paths are relative to the current directory.
 */
#include "devicetree.h"

#include "core/process.h"
#include "core/runlog.h"
#include "dtparser/vellum.h"
#include "imageformats/dtbcombine.h"
#include "pipeline/worktree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kTmp = QStringLiteral("./tmp/");
const QString kLevel1 = QStringLiteral("./tmp/level1/");

DeviceTreeResult failed(const QString &why)
{
    logInfo(why);
    DeviceTreeResult result;
    result.error = why;
    return result;
}

} // namespace

bool compileDeviceTreeSource(const QString &dts, const QString &blob, QString *why)
{
    // A blob of an earlier run must not pass for this one's.
    QFile::remove(blob);
    const QString program = QStringLiteral("dtc");
    const QStringList arguments = {QStringLiteral("-I"), QStringLiteral("dts"), QStringLiteral("-O"),
                                   QStringLiteral("dtb"), QStringLiteral("-o"), blob, dts};
    const ProcessResult run = runProcess(program, arguments);
    logInfo(QStringLiteral("%1 results:%2")
                .arg(commandLineText(program, arguments),
                     run.ok() ? QStringLiteral("success") : QStringLiteral("failed")));
    // Both checks are needed: a run that run.ok() accepts but that left no blob still fails.
    if (run.ok() && QFileInfo::exists(blob))
        return true;
    *why = QString::fromLocal8Bit(run.errorOutput).trimmed();
    if (why->isEmpty())
        *why = run.errorString;
    QFile::remove(blob);
    return false;
}

QStringList deviceTreeDescriptions()
{
    QStringList names;
    // Files only, sorted by name, so the descriptions are handled in name order.
    const QFileInfoList entries = QDir(kLevel1).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries)
        if (entry.suffix().compare(QLatin1String("dtd"), Qt::CaseInsensitive) == 0
            && entry.fileName().compare(QLatin1String("tarvo.dtd"), Qt::CaseInsensitive) != 0)
            names << entry.fileName();
    return names;
}

DeviceTreeResult generateDeviceTreeBlob()
{
    const QStringList names = deviceTreeDescriptions();
    if (names.isEmpty())
        return failed(QStringLiteral("No device-tree description (.dtd) in ./tmp/level1"));
    QStringList blobs;
    for (const QString &name : names) {
        // completeBaseName drops only the last suffix: a.b.dtd gives ./tmp/a.b.dts and
        // ./tmp/a.b.dtb.
        const QString base = QFileInfo(name).completeBaseName();
        const QString dtd = kLevel1 + name;
        const QString dts = kTmp + base + QStringLiteral(".dts");
        const QString blob = kTmp + base + QStringLiteral(".dtb");
        {
            // The parser lives only in this block, so it is destroyed before dtc reads the .dts it
            // wrote.
            dtd_parser parser;
            QByteArray dtdName = QFile::encodeName(dtd);
            if (parser.init(dtdName.data()) < 0) {
                const QString why = QString::fromLocal8Bit(parser.lastMessage().c_str()).trimmed();
                return failed(QStringLiteral("Cannot read %1: %2").arg(dtd, why));
            }
            logInfo(QStringLiteral("generate dts file %1").arg(dts));
            if (parser.genDtsFile(QFile::encodeName(dts).constData()) != 0)
                return failed(QStringLiteral("Cannot generate %1 from %2").arg(dts, dtd));
        }
        QString why;
        if (!compileDeviceTreeSource(dts, blob, &why))
            return failed(QStringLiteral("Cannot compile %1: %2").arg(dts, why));
        blobs << blob;
    }

    const QString installed = level1File(QStringLiteral("tarvo.dtb"));
    QString error;
    DeviceTreeResult result;
    if (blobs.size() > 1) {
        const QString image = kTmp + QStringLiteral("dt.img");
        // The old image is removed first, so a dt.img left from an earlier run cannot pass the
        // existence check after combine_dtbs.
        QFile::remove(image);
        if (combine_dtbs() != 0 || !QFileInfo::exists(image))
            return failed(QStringLiteral("Can not generate tarvo.dtb!"));
        if (!replaceFileWithCopy(image, installed, &error))
            return failed(QStringLiteral("Copy tarvo.dtb failed! %1").arg(error));
        result.combined = true;
    } else {
        // With one blob, it is copied to both places and then removed, so ./tmp keeps it only as
        // tarvo.dtb; several blobs stay where they are.
        if (!replaceFileWithCopy(blobs.front(), kTmp + QStringLiteral("tarvo.dtb"), &error)
            || !replaceFileWithCopy(blobs.front(), installed, &error))
            return failed(QStringLiteral("Copy tarvo.dtb failed! %1").arg(error));
        QFile::remove(blobs.front());
    }
    logInfo(QStringLiteral("Generate dtb file success! "));
    result.ok = true;
    return result;
}
