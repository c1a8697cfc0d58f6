/*
 * Builds a small sample Android system. Seven apks are generated from sources held in this code,
 * compiled with apktool against a framework built alongside them, and cached in a folder named
 * after a digest of those sources. cachedSampleApks is the entry point: it returns a completed
 * cache folder or, holding a lock file, builds into a ".building" folder and renames it into
 * place. layOutSampleSystem then writes a build.prop and copies the apks from that folder into a
 * system folder in one of three layouts. Wallpapers are drawn by the convert program, and apktool
 * runs through runApktool.
 */
#include "samplesystem.h"

#include "androidutil.h"
#include "apkpipeline.h"
#include "core/process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

// Changes whenever the way the apks are built changes (not their sources,
// which the cache digest covers by themselves).
constexpr char kBuilderRevision[] = "sample-apks 1";

// One source file of an apk: its path relative to the apk's source folder and its contents.
struct SourceFile
{
    QString path;
    QByteArray text;
};

// One apk to build. Its apktool.yml is not among sources; writeSources adds it.
struct SampleApk
{
    QString file;              // "Browser.apk"
    bool framework = false;
    QList<SourceFile> sources; // AndroidManifest.xml, res/...
};

// The three wallpapers of the framework (folder, colours) made with convert.
struct Wallpaper
{
    // For kWallpapers this is a folder, in which default_wallpaper.jpg is made; for
    // kLauncherWallpapers it is the path of the picture itself.
    const char *folder;
    // The image spec handed to convert as its input.
    const char *gradient;
};
constexpr Wallpaper kWallpapers[] = {
    {"res/drawable-nodpi", "gradient:#0b3d91-#5aa9e6"},
    {"res/drawable-sw600dp-nodpi", "gradient:#114b28-#6cc58a"},
    {"res/drawable-sw720dp-nodpi", "gradient:#5b1a0e-#e88a5a"},
};

// The launcher's own wallpapers (Launcher2 only), listed in its arrays.xml.
constexpr Wallpaper kLauncherWallpapers[] = {
    {"res/drawable-nodpi/wallpaper_01.jpg", "gradient:#1d2b53-#7e2553"},
    {"res/drawable-nodpi/wallpaper_02.jpg", "gradient:#008751-#ffec27"},
    {"res/drawable-nodpi/wallpaper_03.jpg", "gradient:#ff004d-#ffa300"},
};

// The metadata apktool reads when building. The framework gets package id 1 and uses no framework;
// every app gets id 127 and names framework 1.
QByteArray apktoolYml(const QString &apkFile, bool framework)
{
    QByteArray y = "!!brut.androlib.meta.MetaInfo\n"
                   "apkFileName: " + apkFile.toUtf8() + "\n"
                   "compressionType: false\n"
                   "doNotCompress:\n"
                   "- resources.arsc\n"
                   "isFrameworkApk: " + QByteArray(framework ? "true" : "false") + "\n"
                   "packageInfo:\n"
                   "  forcedPackageId: '" + QByteArray(framework ? "1" : "127") + "'\n"
                   "  renameManifestPackage: null\n"
                   "sdkInfo:\n"
                   "  minSdkVersion: '17'\n"
                   "  targetSdkVersion: '17'\n"
                   "sharedLibrary: false\n"
                   "sparseResources: false\n"
                   "unknownFiles: {}\n"
                   "usesFramework:\n";
    // The framework is built on its own; every app is built against it.
    y += framework ? "  ids: []\n" : "  ids:\n  - 1\n";
    y += "  tag: null\n"
         "version: 2.7.0\n"
         "versionInfo:\n"
         "  versionCode: '17'\n"
         "  versionName: '1.0'\n";
    return y;
}

// Prepends the XML declaration to body.
QByteArray xmlFile(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body;
}

// Wraps items, which must already be complete elements, in a <resources> document.
QByteArray resources(const QByteArray &items)
{
    return xmlFile("<resources>\n" + items + "</resources>\n");
}

// extra is pasted into the opening tag unchanged, so it must be empty or begin with a space.
QByteArray manifest(const QByteArray &package, const QByteArray &extra, const QByteArray &application)
{
    return xmlFile("<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" package=\"" + package
                   + "\"" + extra + ">\n" + application + "</manifest>\n");
}

// One activity with a MAIN intent filter; category is appended to "android.intent.category.", so
// "HOME" gives android.intent.category.HOME.
QByteArray launcherActivity(const QByteArray &name, const QByteArray &label, const QByteArray &category)
{
    return "        <activity android:name=\"" + name + "\" android:label=\"" + label + "\">\n"
           "            <intent-filter>\n"
           "                <action android:name=\"android.intent.action.MAIN\" />\n"
           "                <category android:name=\"android.intent.category." + category + "\" />\n"
           "            </intent-filter>\n"
           "        </activity>\n";
}

SampleApk frameworkApk()
{
    // The attributes the manifests below use, at their public ids.
    const QList<QPair<QByteArray, QByteArray>> attrs = {
        {"label", "0x01010001"},        {"icon", "0x01010002"},
        {"name", "0x01010003"},         {"permission", "0x01010006"},
        {"authorities", "0x01010018"},
        {"sharedUserId", "0x0101000b"}, {"minSdkVersion", "0x0101020c"},
        {"versionCode", "0x0101021b"},  {"versionName", "0x0101021c"},
        {"sharedUserLabel", "0x01010261"}, {"targetSdkVersion", "0x01010270"},
    };
    QByteArray pub;
    QByteArray decl;
    // Each attribute gets both a public id entry and a declaration with a format.
    for (const auto &[name, id] : attrs) {
        pub += "    <public type=\"attr\" name=\"" + name + "\" id=\"" + id + "\" />\n";
        // Example: "minSdkVersion" ends in "SdkVersion" and gets "integer|string"; "label" falls
        // through to "reference|string".
        const QByteArray format = name == "icon" || name == "sharedUserLabel" ? "reference"
                                  : name == "versionCode"                     ? "integer"
                                  : name.endsWith("SdkVersion")               ? "integer|string"
                                                                              : "reference|string";
        decl += "    <attr name=\"" + name + "\" format=\"" + format + "\" />\n";
    }
    // These ids serve the string that the framework manifest refers to through
    // @string/android_system_label, and the default_wallpaper picture that makeWallpapers draws.
    pub += "    <public type=\"string\" name=\"android_system_label\" id=\"0x01040000\" />\n";
    pub += "    <public type=\"drawable\" name=\"default_wallpaper\" id=\"0x01080000\" />\n";
    return {QStringLiteral("framework-res.apk"), true,
            {{QStringLiteral("AndroidManifest.xml"),
              manifest("android", " coreApp=\"true\" android:sharedUserId=\"android.uid.system\""
                                  " android:sharedUserLabel=\"@string/android_system_label\"", "")},
             {QStringLiteral("res/values/public.xml"), resources(pub)},
             {QStringLiteral("res/values/attrs.xml"), resources(decl)},
             {QStringLiteral("res/values/strings.xml"),
              resources("    <string name=\"android_system_label\">Android System</string>\n")},
             {QStringLiteral("res/values/bools.xml"),
              resources("    <bool name=\"config_sf_limitedAlpha\">false</bool>\n")}}};
}

SampleApk settingsProviderApk()
{
    // The screen timeout and brightness defaults are taken from kSampleScreenOffTimeout and
    // kSampleScreenBrightness rather than written here.
    return {QStringLiteral("SettingsProvider.apk"), false,
            {{QStringLiteral("AndroidManifest.xml"),
              manifest("com.android.providers.settings", " android:sharedUserId=\"android.uid.system\"",
                       "    <application android:label=\"Settings Storage\">\n"
                       "        <provider android:name=\"SettingsProvider\" android:authorities=\"settings\" />\n"
                       "    </application>\n")},
             {QStringLiteral("res/values/integers.xml"),
              resources("    <integer name=\"def_screen_off_timeout\">" + QByteArray::number(kSampleScreenOffTimeout)
                        + "</integer>\n"
                          "    <integer name=\"def_screen_brightness\">"
                        + QByteArray::number(kSampleScreenBrightness)
                        + "</integer>\n"
                          "    <integer name=\"def_sleep_timeout\">-1</integer>\n")},
             {QStringLiteral("res/values/strings.xml"),
              resources("    <string name=\"def_location_providers_allowed\">gps</string>\n"
                        "    <string name=\"def_time_12_24\">12</string>\n"
                        "    <string name=\"config_defaultIME\">com.android.inputmethod.latin/.LatinIME</string>\n")},
             {QStringLiteral("res/values/fractions.xml"),
              resources("    <fraction name=\"def_window_animation_scale\">100%</fraction>\n"
                        "    <fraction name=\"def_font_scale\">100%</fraction>\n")},
             {QStringLiteral("res/values/bools.xml"),
              resources("    <bool name=\"def_auto_time\">true</bool>\n"
                        "    <bool name=\"def_accelerometer_rotation\">false</bool>\n")}}};
}

SampleApk browserApk(const QString &file, const QByteArray &package)
{
    // Both browser apks share these sources and differ only in file and package name; the home
    // page comes from kSampleHomePage. The bookmarks array alternates a title and its URL.
    return {file, false,
            {{QStringLiteral("AndroidManifest.xml"),
              manifest(package, "",
                       "    <application android:label=\"Browser\">\n"
                           + launcherActivity(QByteArray(kSampleBrowserActivity), "Browser", "LAUNCHER")
                           + "    </application>\n")},
             {QStringLiteral("res/values/strings.xml"),
              resources("    <string name=\"application_name\">Browser</string>\n"
                        "    <string name=\"homepage_base\">" + QByteArray(kSampleHomePage) + "</string>\n")},
             {QStringLiteral("res/values/arrays.xml"),
              resources("    <string-array name=\"geolocation_settings_choices\">\n"
                        "        <item>Deny forever</item>\n"
                        "        <item>Allow for 24 hours</item>\n"
                        "    </string-array>\n"
                        "    <string-array name=\"bookmarks\">\n"
                        "        <item>Example</item>\n"
                        "        <item>http://www.example.com/</item>\n"
                        "        <item>\xe6\x96\xb0\xe9\x97\xbb\xe4\xb8\xad\xe5\xbf\x83</item>\n"
                        "        <item>http://news.example.cn/</item>\n"
                        "    </string-array>\n")}}};
}

QByteArray favorite(const char *element, const QByteArray &package, const QByteArray &cls, int container, int screen,
                    int x, int y)
{
    // Builds one self-closing workspace element from the given attributes.
    QByteArray e = "    <" + QByteArray(element) + " launcher:packageName=\"" + package + "\" launcher:className=\""
                   + cls + "\"";
    // A container of 0 leaves the attribute out.
    if (container)
        e += " launcher:container=\"" + QByteArray::number(container) + "\"";
    e += " launcher:screen=\"" + QByteArray::number(screen) + "\" launcher:x=\"" + QByteArray::number(x)
         + "\" launcher:y=\"" + QByteArray::number(y) + "\" />\n";
    return e;
}

// A workspace with `hotseat` hotseat favorites between other items.
QByteArray workspace(const QByteArray &ns, int hotseat)
{
    // Indexed with at(), so hotseat must not exceed the five entries here.
    static const QList<QPair<QByteArray, QByteArray>> apps = {
        {"com.android.browser", "com.android.browser.BrowserActivity"},
        {"com.android.settings", "com.android.settings.Settings"},
        {"com.android.music", "com.android.music.MusicBrowserActivity"},
        {"com.android.gallery3d", "com.android.gallery3d.app.Gallery"},
        {"com.android.calculator2", "com.android.calculator2.Calculator"},
    };
    QByteArray body = "<favorites xmlns:launcher=\"" + ns + "\">\n";
    // The workspace always starts with a Settings favorite at screen 0, x 1, y 3.
    body += favorite("favorite", "com.android.settings", "com.android.settings.Settings", 0, 0, 1, 3);
    for (int i = 0; i < hotseat; ++i)
        body += favorite("favorite", apps.at(i).first, apps.at(i).second, -101, i, i, 0);
    // One clock widget, spanning 2 by 2, closes every workspace.
    body += "    <appwidget launcher:packageName=\"com.android.deskclock\" "
            "launcher:className=\"com.android.alarmclock.AnalogAppWidgetProvider\" launcher:container=\"-100\" "
            "launcher:screen=\"1\" launcher:x=\"1\" launcher:y=\"0\" launcher:spanX=\"2\" launcher:spanY=\"2\" />\n";
    body += "</favorites>\n";
    return xmlFile(body);
}

SampleApk launcherApk(const QString &file, const QByteArray &package)
{
    // The favorites use the launcher's own package namespace, which is where the Favorite
    // attributes declared below live.
    const QByteArray ns = "http://schemas.android.com/apk/res/" + package;
    QByteArray attrs = "    <declare-styleable name=\"Favorite\">\n";
    for (const char *name : {"className", "packageName", "container", "screen", "x", "y", "spanX", "spanY", "uri"})
        attrs += "        <attr name=\"" + QByteArray(name) + "\" format=\"string\" />\n";
    attrs += "    </declare-styleable>\n";
    // The three workspace variants, for default, sw600dp and sw720dp screens, take their hotseat
    // counts from kSampleHotseatCounts[0], [1] and [2].
    SampleApk apk{file, false,
                  {{QStringLiteral("AndroidManifest.xml"),
                    manifest(package, "",
                             "    <application android:label=\"Launcher\">\n"
                                 + launcherActivity(package + ".Launcher", "Launcher", "HOME")
                                 + "    </application>\n")},
                   {QStringLiteral("res/values/attrs.xml"), resources(attrs)},
                   {QStringLiteral("res/xml/default_workspace.xml"), workspace(ns, kSampleHotseatCounts[0])},
                   {QStringLiteral("res/xml-sw600dp/default_workspace.xml"), workspace(ns, kSampleHotseatCounts[1])},
                   {QStringLiteral("res/xml-sw720dp/default_workspace.xml"), workspace(ns, kSampleHotseatCounts[2])}}};
    // The launcher's wallpaper list (the pictures are made with convert).
    if (file == QLatin1String("Launcher2.apk"))
        apk.sources.append({QStringLiteral("res/values/arrays.xml"),
                            resources("    <string-array name=\"wallpapers\">\n"
                                      "        <item>wallpaper_01</item>\n"
                                      "        <item>wallpaper_02</item>\n"
                                      "        <item>wallpaper_03</item>\n"
                                      "    </string-array>\n")});
    // For Launcher2 the names listed in arrays.xml match the wallpaper_01 to wallpaper_03 pictures
    // made by makeLauncherWallpapers.
    return apk;
}

SampleApk latinImeApk()
{
    const QByteArray package(kSampleImePackage);
    // The keyboard service and its setup activity both live under kSampleImePackage.
    return {QStringLiteral("LatinIME.apk"), false,
            {{QStringLiteral("AndroidManifest.xml"),
              manifest(package, "",
                       "    <application android:label=\"Android Keyboard\">\n"
                       "        <service android:name=\".LatinIME\" android:label=\"Android Keyboard\""
                       " android:permission=\"android.permission.BIND_INPUT_METHOD\" />\n"
                           + launcherActivity(package + ".setup.SetupActivity", "Android Keyboard", "LAUNCHER")
                           + "    </application>\n")},
             {QStringLiteral("res/values/strings.xml"),
              resources("    <string name=\"english_ime_name\">Android Keyboard</string>\n")}}};
}

QList<SampleApk> sampleApks()
{
    // The framework must stay first, because buildSampleApks registers it as apktool's framework
    // before any app is built against it. This order also fixes the order in which sourcesDigest
    // hashes the apks.
    return {frameworkApk(),
            settingsProviderApk(),
            browserApk(QStringLiteral("Browser.apk"), kSampleBrowserPackage),
            browserApk(QStringLiteral("Browser2.apk"), "com.android.browser2"),
            launcherApk(QStringLiteral("Launcher2.apk"), "com.android.launcher"),
            launcherApk(QStringLiteral("Launcher3.apk"), "com.android.launcher3"),
            latinImeApk()};
}

void setError(QString *error, const QString &text)
{
    // Accepts a null error and then drops the text.
    if (error)
        *error = text;
}

bool writeSources(const QString &dir, const SampleApk &apk, QString *error)
{
    // Works on a copy, so apktool.yml is added without changing apk.sources.
    QList<SourceFile> files = apk.sources;
    files.append({QStringLiteral("apktool.yml"), apktoolYml(apk.file, apk.framework)});
    for (const SourceFile &f : files) {
        const QString path = dir + QLatin1Char('/') + f.path;
        // Stops at the first file that cannot be written, leaving earlier files in place.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !writeFileAtomically(path, f.text)) {
            setError(error, QStringLiteral("cannot write %1").arg(path));
            return false;
        }
    }
    return true;
}

bool makeWallpapers(const QString &dir, QString *error)
{
    // Each picture is a 320x180 JPEG at quality 85. Success needs both a good exit status and the
    // file actually being there.
    for (const Wallpaper &w : kWallpapers) {
        const QString folder = dir + QLatin1Char('/') + QLatin1String(w.folder);
        const QString file = folder + QStringLiteral("/default_wallpaper.jpg");
        QDir().mkpath(folder);
        const ProcessResult r = runProcess(QStringLiteral("convert"),
                                           {QStringLiteral("-size"), QStringLiteral("320x180"),
                                            QLatin1String(w.gradient), QStringLiteral("-quality"), QStringLiteral("85"), file});
        if (!r.ok() || !QFileInfo(file).isFile()) {
            setError(error, QStringLiteral("convert could not make %1: %2%3")
                                .arg(file, r.errorString, QString::fromLocal8Bit(r.errorOutput)));
            return false;
        }
    }
    return true;
}

bool makeLauncherWallpapers(const QString &dir, QString *error)
{
    for (const Wallpaper &w : kLauncherWallpapers) {
        // Here the entry names the file itself, so only its parent folder is created.
        const QString file = dir + QLatin1Char('/') + QLatin1String(w.folder);
        QDir().mkpath(QFileInfo(file).path());
        const ProcessResult r = runProcess(QStringLiteral("convert"),
                                           {QStringLiteral("-size"), QStringLiteral("320x180"),
                                            QLatin1String(w.gradient), QStringLiteral("-quality"), QStringLiteral("85"), file});
        if (!r.ok() || !QFileInfo(file).isFile()) {
            setError(error, QStringLiteral("convert could not make %1: %2%3")
                                .arg(file, r.errorString, QString::fromLocal8Bit(r.errorOutput)));
            return false;
        }
    }
    return true;
}

bool buildApk(const QString &sourceDir, const QString &output, const QString &frame, QString *error)
{
    // The old output is removed first, so a file left by an earlier run cannot pass the check
    // below.
    QFile::remove(output);
    QByteArray printed;
    // apktool's exit status is not looked at; only whether the output exists decides success, and
    // its printed text becomes the error.
    runApktool({QStringLiteral("b"), sourceDir, QStringLiteral("-o"), output, QStringLiteral("-p"), frame}, &printed);
    if (!QFileInfo(output).isFile()) {
        setError(error, QStringLiteral("apktool could not build %1:\n%2").arg(output, QString::fromLocal8Bit(printed)));
        return false;
    }
    return true;
}

QByteArray sourcesDigest()
{
    // The hash covers everything that shapes the output: the revision, each apk's name,
    // apktool.yml and sources, and both wallpaper tables. The apktool and convert programs
    // themselves are not part of it.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(kBuilderRevision));
    for (const SampleApk &apk : sampleApks()) {
        hash.addData(apk.file.toUtf8());
        hash.addData(apktoolYml(apk.file, apk.framework));
        for (const SourceFile &f : apk.sources) {
            hash.addData(f.path.toUtf8());
            hash.addData(f.text);
        }
    }
    for (const Wallpaper &w : kWallpapers) {
        hash.addData(QByteArrayView(w.folder));
        hash.addData(QByteArrayView(w.gradient));
    }
    for (const Wallpaper &w : kLauncherWallpapers) {
        hash.addData(QByteArrayView(w.folder));
        hash.addData(QByteArrayView(w.gradient));
    }
    // The first 16 hex characters, that is 64 bits of the SHA-256, name the cache folder.
    return hash.result().toHex().left(16);
}

// One apk copy: its file in the apk folder and where it goes in the system folder.
struct Placement
{
    QString apk;    // file in the apk folder
    QString target; // path below the system folder
};

QList<Placement> placements(const SampleSystemOptions &o)
{
    // The framework comes first and has the same target in every layout.
    QList<Placement> p{{QStringLiteral("framework-res.apk"), QStringLiteral("framework/framework-res.apk")}};
    switch (o.layout) {
    // 4.2: every app sits directly in app/.
    case SampleLayout::Android42:
        p << Placement{QStringLiteral("SettingsProvider.apk"), QStringLiteral("app/SettingsProvider.apk")}
          << Placement{QStringLiteral("Launcher2.apk"), QStringLiteral("app/Launcher2.apk")}
          << Placement{QStringLiteral("LatinIME.apk"), QStringLiteral("app/LatinIME.apk")};
        if (o.browser)
            p << Placement{QStringLiteral("Browser.apk"), QStringLiteral("app/Browser.apk")};
        break;
    // 4.4: SettingsProvider and Launcher2 move to priv-app/, while Launcher3, when chosen, stays
    // in app/.
    case SampleLayout::Android44:
        p << Placement{QStringLiteral("SettingsProvider.apk"), QStringLiteral("priv-app/SettingsProvider.apk")}
          << (o.launcher3 ? Placement{QStringLiteral("Launcher3.apk"), QStringLiteral("app/Launcher3.apk")}
                          : Placement{QStringLiteral("Launcher2.apk"), QStringLiteral("priv-app/Launcher2.apk")})
          << Placement{QStringLiteral("LatinIME.apk"), QStringLiteral("app/LatinIME.apk")};
        if (o.browser)
            p << Placement{QStringLiteral("Browser.apk"), QStringLiteral("app/Browser.apk")};
        break;
    // 5.1: each apk gets a folder of its own, named after it. browser2 is only taken into account
    // in this layout.
    case SampleLayout::Android51:
        p << Placement{QStringLiteral("SettingsProvider.apk"),
                       QStringLiteral("priv-app/SettingsProvider/SettingsProvider.apk")}
          << (o.launcher3 ? Placement{QStringLiteral("Launcher3.apk"), QStringLiteral("app/Launcher3/Launcher3.apk")}
                          : Placement{QStringLiteral("Launcher2.apk"), QStringLiteral("priv-app/Launcher2/Launcher2.apk")})
          << Placement{QStringLiteral("LatinIME.apk"), QStringLiteral("app/LatinIME/LatinIME.apk")};
        if (o.browser) {
            p << (o.browser2 ? Placement{QStringLiteral("Browser2.apk"), QStringLiteral("app/Browser2/Browser2.apk")}
                             : Placement{QStringLiteral("Browser.apk"), QStringLiteral("app/Browser/Browser.apk")});
        }
        break;
    }
    return p;
}

} // namespace

QByteArray sampleRelease(SampleLayout layout)
{
    switch (layout) {
    case SampleLayout::Android42: return "4.2.2";
    case SampleLayout::Android44: return "4.4.2";
    case SampleLayout::Android51: return "5.1.1";
    }
    // Reached only for a value outside the enum, and then gives an empty release.
    return QByteArray();
}

QStringList sampleApkFiles()
{
    // The file names come out in build order, framework first.
    QStringList files;
    for (const SampleApk &apk : sampleApks())
        files << apk.file;
    return files;
}

int buildSampleApks(const QString &folder, QString *error)
{
    // The sources go in a .sources folder inside the output folder. It is wiped first so stale
    // files from an earlier run cannot mix in.
    const QString work = folder + QStringLiteral("/.sources");
    const QString frame = work + QStringLiteral("/framework");
    QDir(work).removeRecursively();
    if (!QDir().mkpath(frame)) {
        setError(error, QStringLiteral("cannot create %1").arg(frame));
        return -1;
    }
    for (const SampleApk &apk : sampleApks()) {
        // Example: "framework-res.apk" gets its sources in .sources/framework-res.
        const QString dir = work + QLatin1Char('/') + QFileInfo(apk.file).completeBaseName();
        const QString output = folder + QLatin1Char('/') + apk.file;
        const bool launcher2 = apk.file == QLatin1String("Launcher2.apk");
        // Steps run in this order and stop at the first failure: write the sources, draw the
        // framework's wallpapers, draw Launcher2's wallpapers, build. A failure leaves .sources
        // behind for the caller to remove.
        if (!writeSources(dir, apk, error) || (apk.framework && !makeWallpapers(dir, error))
            || (launcher2 && !makeLauncherWallpapers(dir, error))
            || !buildApk(dir, output, frame, error))
            return -1;
        if (apk.framework) {
            // Every app is built against this framework, never apktool's own.
            runApktool({QStringLiteral("if"), output, QStringLiteral("-p"), frame});
            if (!QFileInfo(frame + QStringLiteral("/1.apk")).isFile()) {
                setError(error, QStringLiteral("apktool could not register %1").arg(output));
                return -1;
            }
        }
    }
    // Only the built apks remain in folder.
    QDir(work).removeRecursively();
    return 0;
}

QString cachedSampleApks(const QString &cacheRoot, QString *error)
{
    const QString folder = cacheRoot + QStringLiteral("/sample-apks-") + QString::fromLatin1(sourcesDigest());
    const QString done = folder + QStringLiteral("/.complete");
    // Checked once without the lock for the common case of a finished cache.
    if (QFileInfo::exists(done))
        return folder;
    if (!QDir().mkpath(cacheRoot)) {
        setError(error, QStringLiteral("cannot create %1").arg(cacheRoot));
        return QString();
    }
    QLockFile lock(cacheRoot + QStringLiteral("/sample-apks.lock"));
    lock.setStaleLockTime(0); // a build takes long; only a dead owner frees the lock
    if (!lock.lock()) {
        setError(error, QStringLiteral("cannot lock %1").arg(lock.fileName()));
        return QString();
    }
    // Checked again under the lock, because another process may have finished the build while this
    // one waited.
    if (QFileInfo::exists(done))
        return folder;
    const QString building = folder + QStringLiteral(".building");
    // Removes what an interrupted build left, and any folder of this name that has no .complete
    // marker.
    QDir(building).removeRecursively();
    QDir(folder).removeRecursively();
    // The marker is written inside the building folder before the rename, so folder only ever
    // appears already complete.
    if (!QDir().mkpath(building) || buildSampleApks(building, error) != 0
        || !writeFileAtomically(building + QStringLiteral("/.complete"), kBuilderRevision)
        || !QDir().rename(building, folder)) {
        // A specific reason set by an earlier step is kept; the generic text is used only when
        // none was given.
        if (error && error->isEmpty())
            *error = QStringLiteral("cannot fill %1").arg(folder);
        QDir(building).removeRecursively();
        return QString();
    }
    return folder;
}

QByteArray sampleBuildProp(SampleLayout layout)
{
    struct Info
    {
        const char *sdk;
        const char *id;
    };
    // Any layout other than 4.2 and 4.4 gets the 5.1 values.
    const Info info = layout == SampleLayout::Android42   ? Info{"17", "JDQ39"}
                      : layout == SampleLayout::Android44 ? Info{"19", "KOT49H"}
                                                          : Info{"22", "LMY47V"};
    const QByteArray release = sampleRelease(layout);
    // Example: Android44 gives "ro.build.display.id=iwsample-user 4.4.2 KOT49H test-keys". The
    // test-keys markers are what rewriteBuildTags turns into release-keys.
    QByteArray p = "# begin build properties\n"
                   "# autogenerated by buildinfo.sh\n"
                   "ro.build.id=" + QByteArray(info.id) + "\n"
                   "ro.build.display.id=iwsample-user " + release + " " + info.id + " test-keys\n"
                   "ro.build.version.sdk=" + info.sdk + "\n"
                   "ro.build.version.release=" + release + "\n"
                   "ro.build.type=user\n"
                   "ro.build.tags=test-keys\n"
                   "ro.product.model=Imagewright Sample\n"
                   "ro.product.brand=Imagewright\n"
                   "ro.product.name=iwsample\n"
                   "ro.product.device=iwsample\n"
                   "ro.product.board=orvanix\n"
                   "ro.product.manufacturer=Sample\n"
                   "ro.product.locale.language=en\n"
                   "ro.product.locale.region=US\n"
                   "ro.build.fingerprint=Imagewright/iwsample/iwsample:" + release + "/" + info.id
                 + "/20240101:user/test-keys\n"
                   "# end build properties\n"
                   "\n"
                   "#\n"
                   "# ADDITIONAL_BUILD_PROPERTIES\n"
                   "#\n"
                   "ro.media.partition.label=SAMPLE\n"
                   "persist.sys.timezone=Europe/Berlin\n"
                   "ro.com.android.dateformat=MM-dd-yyyy\n";
    // This extra property is added only for the 5.1 layout.
    if (layout == SampleLayout::Android51)
        p += "ro.platform.has.qbxuimode=true\n";
    return p;
}

int layOutSampleSystem(const QString &apkFolder, const QString &systemDir, const SampleSystemOptions &options,
                       QString *error)
{
    // build.prop is written before any apk, so an apk copy that fails afterwards still leaves the
    // new build.prop in place.
    if (!QDir().mkpath(systemDir) || !writeFileAtomically(systemDir + QStringLiteral("/build.prop"), sampleBuildProp(options.layout))) {
        setError(error, QStringLiteral("cannot write %1/build.prop").arg(systemDir));
        return -1;
    }
    for (const Placement &p : placements(options)) {
        const QString target = systemDir + QLatin1Char('/') + p.target;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite an existing file, so the target is removed first.
        QFile::remove(target);
        if (!QFile::copy(apkFolder + QLatin1Char('/') + p.apk, target)) {
            setError(error, QStringLiteral("cannot copy %1 to %2").arg(p.apk, target));
            return -1;
        }
        // The owner write bit is added to whatever mode the copy ended up with.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
    // Only the 4.2 layout gets bin/set_display_mode.sh; the script sets a 1920x1080 frame buffer
    // for "hdmi" and 1280x720 for "panel", and does nothing for any other argument.
    if (options.layout == SampleLayout::Android42) {
        const QByteArray script = "#!/system/bin/sh\n"
                                  "# Sets the frame buffer for the output mode given as $1.\n"
                                  "case $1 in\n"
                                  "    hdmi)\n"
                                  "        fbset -fb /dev/graphics/fb0 -g 1920 1080 1920 2160 32\n"
                                  "        ;;\n"
                                  "    panel)\n"
                                  "        echo panel > /sys/class/display/mode\n"
                                  "        fbset -fb /dev/graphics/fb0 -g 1280 720 1280 1440 32\n"
                                  "        ;;\n"
                                  "esac\n";
        const QString bin = systemDir + QStringLiteral("/bin");
        if (!QDir().mkpath(bin) || !writeFileAtomically(bin + QStringLiteral("/set_display_mode.sh"), script)) {
            setError(error, QStringLiteral("cannot write %1/set_display_mode.sh").arg(bin));
            return -1;
        }
    }
    return 0;
}
