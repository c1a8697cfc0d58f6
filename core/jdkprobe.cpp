/*
 * Runs java -version once, logs the times around it together with what it printed, and looks for a
 * version phrase in that output.
 */
#include "jdkprobe.h"

#include "process.h"
#include "runlog.h"

#include <QTime>

bool probeJdk()
{
    ProcessOptions options;
    options.mergeChannels = true;
    options.timeoutMs = 30000;
    logInfo(QStringLiteral("Create Check JDK process, %1").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
    // Merged channels are needed because java -version prints to standard error.
    const ProcessResult r = runProcess(QStringLiteral("java"), {QStringLiteral("-version")}, options);
    logInfo(QStringLiteral("Check %1, JDK Info: %2, time:%3")
                .arg(r.finished ? QStringLiteral("Success") : QStringLiteral("Failed"),
                     QString::fromLocal8Bit(r.output),
                     QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
    // OpenJDK says "openjdk version"; the older runtimes "java version".
    const bool found = r.output.contains("java version") || r.output.contains("openjdk version");
    logInfo(found ? QStringLiteral("Have JDK environment") : QStringLiteral("Do not Have JDK environment"));
    return found;
}
