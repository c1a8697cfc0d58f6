#pragma once
// A small but real Android system partition: tiny apks built with apktool
// from source trees written here (a framework, the settings provider, two
// browsers, two launchers and an input method), laid out in the folder
// structure of Android 4.2, 4.4 or 5.1 with a build.prop to match.
//
// The sample upgrade package is built from it, and the tests of everything that
// decodes, edits and rebuilds system apks use it as their fixture.

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class SampleLayout { Android42, Android44, Android51 };

struct SampleSystemOptions
{
    SampleLayout layout = SampleLayout::Android44;
    bool launcher3 = false; // 4.4 and 5.1: Launcher3 in system/app instead of Launcher2 in priv-app
    bool browser2 = false;  // 5.1: Browser2 instead of Browser
    bool browser = true;    // false: no browser apk at all
};

// The release text of the layout: "4.2.2", "4.4.2" or "5.1.1".
QByteArray sampleRelease(SampleLayout layout);

// The apk files the builder makes: framework-res.apk, SettingsProvider.apk,
// Browser.apk, Browser2.apk, Launcher2.apk, Launcher3.apk, LatinIME.apk.
QStringList sampleApkFiles();

// What the sample apks hold, for callers that check a decoded tree.
inline constexpr int kSampleScreenOffTimeout = 60000;
inline constexpr int kSampleScreenBrightness = 102;
inline constexpr char kSampleHomePage[] = "http://www.example.com/";
inline constexpr char kSampleBrowserPackage[] = "com.android.browser";
inline constexpr char kSampleBrowserActivity[] = "com.android.browser.BrowserActivity";
inline constexpr char kSampleImePackage[] = "com.android.inputmethod.latin";
// Hotseat items in the layouts for small, sw600dp and sw720dp screens.
inline constexpr int kSampleHotseatCounts[3] = {3, 4, 5};

// Writes the source trees below folder and builds every apk there with
// apktool (and the wallpapers with ImageMagick's convert). Takes a few seconds
// per apk. Returns 0, or -1 with a reason in error.
int buildSampleApks(const QString &folder, QString *error = nullptr);

// The sample apks, built once into a folder below cacheRoot that is named
// after the content of the source trees and reused while it stays the same.
// Concurrent callers (several processes) wait for one build. Returns the
// folder, or an empty text with a reason in error.
QString cachedSampleApks(const QString &cacheRoot, QString *error = nullptr);

// The build.prop of the layout.
QByteArray sampleBuildProp(SampleLayout layout);

// Lays out a system partition tree in systemDir (the folder that holds
// build.prop, app/, framework/ ...): build.prop, the apks from apkFolder at the
// places of the layout and, on 4.2, bin/set_display_mode.sh for a 1280 by 720
// panel. On 5.1 build.prop names a 1920 by 1080 display; on 4.4 nothing names
// one. Returns 0, or -1 with a reason in error.
int layOutSampleSystem(const QString &apkFolder, const QString &systemDir, const SampleSystemOptions &options,
                       QString *error = nullptr);
