// Device settings pulled over adb: a stand-in adb on PATH copies files from a
// folder laid out like a device and fails for a file the device lacks.

#include "android/devicesettings.h"
#include "androidtestsupport.h"
#include "devicefixture.h"
#include "testsupport.h"

#include <QFile>

TEST(DeviceSettings, ValuesOfAPulledDevice)
{
    TempWorkspace ws;
    StandInAdb adb(ws.file(QStringLiteral("device")));
    DeviceLayout device;
    device.fontScale = "1.15";
    device.bookmarks = {{"Bookmarks", ""}, {"Joe's", "http://joe/"}, {"中文", "http://z/"}};
    device.write(adb.root());
    // A file of an earlier device is never taken for this one's.
    ASSERT_TRUE(writeFile(ws.file("pulled/persist.sys.country"), "FR"));

    ASSERT_EQ(pullDeviceFiles(ws.file("pulled")), 0);
    EXPECT_EQ(getDeviceScreenOffTimeout(), 600000);
    EXPECT_EQ(getDeviceScreenBrightness(), 150);
    EXPECT_EQ(getDeviceFontScale(), 2);
    QString value;
    ASSERT_EQ(getDeviceTimeFormat(value), 0);
    EXPECT_EQ(value, QStringLiteral("24"));
    ASSERT_EQ(getDeviceDefaultInputMethod(value), 0);
    EXPECT_EQ(value, QStringLiteral("com.a/.Ime"));
    ASSERT_EQ(getDeviceTimeZone(value), 0);
    EXPECT_EQ(value, QStringLiteral("Europe/Berlin"));
    ASSERT_EQ(getDeviceLanguage(value), 0);
    EXPECT_EQ(value, QStringLiteral("de_DE"));
    ASSERT_EQ(getDeviceHomePage(value), 0);
    EXPECT_EQ(value, QStringLiteral("http://home/?a=1&b='2'"));
    QList<BookMark> marks;
    ASSERT_EQ(getDeviceBookMarks(marks), 0);
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].title, QByteArray("Joe's"));
    EXPECT_EQ(marks[1].title, QByteArray("中文"));
    // Only the two tables the readers use; a name is a value, never SQL.
    EXPECT_EQ(getDeviceSetting(QStringLiteral("system; drop table system"), QStringLiteral("x"), value), -1);
    ASSERT_EQ(getDeviceSetting(QStringLiteral("system"), QStringLiteral("x' or '1'='1"), value), 0);
    EXPECT_EQ(value, QString());
}

TEST(DeviceSettings, MissingPieces)
{
    TempWorkspace ws;
    StandInAdb adb(ws.file(QStringLiteral("device")));
    // No device: the settings database cannot be pulled.
    ASSERT_TRUE(writeFile(ws.file("pulled/settings.db"), "old"));
    EXPECT_NE(pullDeviceFiles(ws.file("pulled")), 0);
    EXPECT_FALSE(QFile::exists(ws.file("pulled/settings.db")));

    DeviceLayout device;
    device.fontScale = "1.1";
    device.browserPreferences = false;
    device.properties = false;
    device.bookmarks = {{"Bookmarks", ""}};
    device.write(adb.root());
    ASSERT_EQ(pullDeviceFiles(ws.file("pulled")), 0);
    EXPECT_EQ(getDeviceFontScale(), -1);
    QString value;
    EXPECT_EQ(getDeviceHomePage(value), -1);
    EXPECT_EQ(getDeviceTimeZone(value), -1);
    EXPECT_EQ(getDeviceLanguage(value), -1);
    // Only the folder row: an empty list, which is no failure.
    QList<BookMark> marks{BookMark{"x", "y"}};
    EXPECT_EQ(getDeviceBookMarks(marks), 0);
    EXPECT_TRUE(marks.isEmpty());
    // Without a readable browser database the bookmarks are unknown.
    ASSERT_TRUE(writeFile(ws.file("pulled/browser2.db"), QByteArray(4096, 'x')));
    EXPECT_EQ(getDeviceBookMarks(marks), -1);
    QFile::remove(ws.file("pulled/browser2.db"));
    EXPECT_EQ(getDeviceBookMarks(marks), -1);
}
