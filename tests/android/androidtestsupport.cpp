/*
 * Test helpers that fill the workspace's tmp/level2/system and then call initApkInfo so later code
 * sees the new roots. The sample apks are built once into a cache under the build directory.
 */
#include "androidtestsupport.h"

#include "android/buildprop.h"
#include "core/runlog.h"
#include "testsupport.h"

QString runLogText()
{
    return QString::fromUtf8(readFile(RunLog::instance().fileName()));
}

void writeBuildProp(const QByteArray &content)
{
    // ASSERT_TRUE returns from this function on failure, so initApkInfo is then skipped.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/system/build.prop"), content));
    initApkInfo();
}

QString sampleApkFolder()
{
    // Cached for the whole test process; a remembered error stops rebuild attempts, and every
    // later call still adds a failure.
    static QString folder;
    static QString error;
    if (folder.isEmpty() && error.isEmpty()) {
        folder = cachedSampleApks(buildDir() + QStringLiteral("/testcache"), &error);
        if (folder.isEmpty() && error.isEmpty())
            error = QStringLiteral("no sample apks");
    }
    if (folder.isEmpty())
        ADD_FAILURE() << "sample apks: " << error.toStdString();
    return folder;
}

bool makeSampleSystem(const SampleSystemOptions &options)
{
    const QString apks = sampleApkFolder();
    if (apks.isEmpty())
        return false;
    QString error;
    if (layOutSampleSystem(apks, QStringLiteral("tmp/level2/system"), options, &error) != 0) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    initApkInfo();
    return true;
}
