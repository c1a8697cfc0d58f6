#include "apkinfo.h"

#include "androidutil.h"
#include "core/process.h"
#include "core/runlog.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The value after marker up to the next "'", or an empty text (with the log
// line) when it is shorter than two characters or not closed.
QString quotedValue(const QByteArray &report, const QByteArray &marker, const QString &emptyLog)
{
    const qsizetype pos = report.indexOf(marker);
    if (pos < 0)
        return QString();
    const qsizetype start = pos + marker.size();
    const qsizetype end = report.indexOf('\'', start);
    if (end < 0 || end - start < 2) {
        logError(emptyLog);
        return QString();
    }
    return QString::fromUtf8(truncateUtf8(report.mid(start, end - start), 127));
}

} // namespace

int getApkPackageInfo(const QString &apkPath, ApkInfo &info)
{
    if (apkPath.isEmpty()) {
        logError(QStringLiteral("getApkInfo invalid param !"));
        return -1;
    }
    if (!isReadableFile(apkPath)) {
        logError(QStringLiteral("Err:%1 is not found!").arg(apkPath));
        return -1;
    }
    const QString report = QLatin1String(kApkInfoReportFile);
    if (QFileInfo::exists(report)) {
        QFile::remove(report);
        logInfo(QStringLiteral("remove apkpackageinfo!"));
    }

    ProcessOptions options;
    options.timeoutMs = 30000;
    options.outputFile = report;
    // aapt may stop with status 1 on a label it cannot resolve; what it wrote
    // before that still counts.
    runProcess(QStringLiteral("aapt"), {QStringLiteral("dump"), QStringLiteral("badging"), apkPath}, options);

    const QFileInfo reportInfo(report);
    if (!reportInfo.exists() || reportInfo.size() == 0) {
        logError(QStringLiteral("open Apk apkpackageinfo Err!"));
        return -1;
    }
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly)) {
        logError(QStringLiteral("open apkpackageinfo file Err!"));
        return -1;
    }
    info = ApkInfo();
    const QByteArray text = file.readAll();
    file.close();
    if (text.isEmpty()) {
        logError(QStringLiteral("getApkPackageInfo Err!"));
        return -1;
    }
    info.packageName = quotedValue(text, "package: name='", QStringLiteral("getApkPackageInfo Err: 'package-label' is empty tag"));
    info.launchableActivity = quotedValue(text, "launchable-activity: name='", QStringLiteral("getApkInfo Err: 'activity' is emtry! "));
    return 0;
}
