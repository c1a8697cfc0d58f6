#pragma once
// The settings of a connected device, pulled over adb into a folder and read
// from there: the settings database, the browser's database and preference
// file, and the property files of time zone and locale.

#include "android/apkresources.h"

#include <QList>
#include <QString>

// Records folder for the readers and pulls every device file into it (an
// earlier copy is deleted first, so no value of another device is reused).
// Returns 0, or the adb status (-1 when adb did not run to its end) when the
// settings database cannot be pulled; other files may be missing.
int pullDeviceFiles(const QString &folder);

// The folder the last pullDeviceFiles recorded.
QString deviceSettingFolder();

// One value of the pulled settings database: table "system" or "secure",
// the row's name bound as a parameter. An absent row leaves value empty.
// 0, or -1 when the database cannot be read.
int getDeviceSetting(const QString &table, const QString &name, QString &value);

int getDeviceScreenOffTimeout();  // -2 on failure
int getDeviceScreenBrightness();  // -2 on failure
int getDeviceFontScale();         // 0..3 for 0.85, 1.0, 1.15, 1.3; -1 otherwise
int getDeviceTimeFormat(QString &value);
int getDeviceDefaultInputMethod(QString &value);
int getDeviceTimeZone(QString &value);
int getDeviceLanguage(QString &value); // language "_" country
int getDeviceHomePage(QString &value);
// The browser's bookmarks without its "Bookmarks" folder row; 0 with an
// empty list when the device has none, -1 when its browser database cannot
// be read (then the device tells nothing about bookmarks).
int getDeviceBookMarks(QList<BookMark> &list);
