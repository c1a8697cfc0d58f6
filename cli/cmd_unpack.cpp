// imagewright-cli unpack PACKAGE [--depth D]: the unpack pipeline into the
// workspace's work tree, driven headless.

#include "cli.h"

#include "core/jdkprobe.h"
#include "pipeline/depth.h"
#include "pipeline/unpackthread.h"

#include <QFileInfo>

namespace {

// Checks come in order: depth, then apk jobs, then a readable package file, then Java when needed.
// Only then is the unpack worker built and run.
int runUnpack(const CliArgs &a)
{
    const QString command = QStringLiteral("unpack");
    // A missing --depth counts as "all". A negative result means the text was not recognised.
    const int depth = depthFromText(a.value(QStringLiteral("--depth"), QStringLiteral("all")));
    if (depth < 0)
        return cliUsageError(command, QStringLiteral("unknown depth %1").arg(a.value(QStringLiteral("--depth"))));
    int apkJobs = 0;
    // readApkJobs reports its own usage error, so only the exit code is returned here.
    if (!readApkJobs(command, a, &apkJobs))
        return CliUsage;

    // Nothing to unpack: said before the worker starts.
    const QString package = a.positional.first();
    const QFileInfo info(package);
    if (!info.isFile() || !info.isReadable())
        return cliFailed(QStringLiteral("imagewright-cli: cannot read the package %1").arg(package));
    // Java is probed only when the depth includes a bit of DEPTH_DEFAULT_SET; the usage text says
    // that part decodes the system apks.
    if ((depth & DEPTH_DEFAULT_SET) && !probeJdk())
        return cliFailed(QStringLiteral("error: Do not Detect JDK environment! please instant JDK first"));

    // The depth is shown in hex, for example 255 prints as 0xff.
    cliStatus(QStringLiteral("Unpacking %1 with depth 0x%2").arg(package).arg(depth, 0, 16));
    UnpackThread worker;
    worker.packagePath = package.toLocal8Bit();
    worker.depth = depth;
    worker.apkJobs = apkJobs;
    // With a direct connection the lambda runs in the thread that emits the signal, at the moment
    // it is emitted, without going through an event queue.
    QObject::connect(
        &worker, &UnpackThread::loadSystemimgValue, &worker,
        [](int size) { cliStatus(QStringLiteral("System image size: %1 MiB").arg(size)); }, Qt::DirectConnection);
    // Hands the worker to the shared runner together with its message and success signals. The
    // runner's result is the command's exit status.
    return runPipelineWorker(worker, &UnpackThread::SendUnpackMessage, &UnpackThread::UnpackSuccess);
}

const CliRegistrar registrar(
    QStringLiteral("unpack"), QStringLiteral("unpack an upgrade package into the work tree"),
    QStringLiteral(
        "Usage: imagewright-cli unpack PACKAGE [--depth D] [--apk-jobs N]\n\n"
        "Unpacks the upgrade package PACKAGE into the workspace's work tree tmp/ (tmp/level1:\n"
        "the package's images, tmp/level2: their contents), as the Load button does. The\n"
        "package is checked whole first. The previous work tree waits beside the new one\n"
        "(tmp-previous) and is replaced only when the unpack succeeded; a refused or\n"
        "failed unpack leaves it as it was.\n\n"
        "D chooses what is unpacked to the second level: a number (decimal or 0x...) or a\n"
        "comma list of dtd, ddr, partition, key, replace, media, data, logo, kernel,\n"
        "product, default; or all (the default). media and data bring partition, default\n"
        "brings product. default decodes the system apks and needs Java.\n\n")
        + QLatin1String(kApkJobsUsage)
        + QStringLiteral(
        "Progress and errors go to standard error. Exit status 1 when any step failed."),
    {{QString(), {{QStringLiteral("PACKAGE")}}, {{QStringLiteral("--depth")}, {QStringLiteral("--apk-jobs")}}, runUnpack}});

} // namespace
