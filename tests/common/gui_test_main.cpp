#include "testsupport.h"

#include <QApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("imagewright"));
    // Windows made in the build tree start in the shipped language, even
    // after someone switched it while using the program there.
    const QString config = buildDir() + QStringLiteral("/res/ConfigItem.xml");
    const QByteArray shipped = readFile(sourceDir() + QStringLiteral("/res/ConfigItem.xml"));
    if (readFile(config) != shipped) {
        QSaveFile file(config); // test programs run side by side: replace it whole
        if (file.open(QIODevice::WriteOnly) && file.write(shipped) == shipped.size())
            file.commit();
    }
    // The programs the tests start keep their data folder out of the home
    // of whoever runs the tests.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
