// build.prop properties, the Android version and the display size.

#include "android/buildprop.h"
#include "androidtestsupport.h"
#include "testsupport.h"

#include <QDir>

namespace {

// Reads build.prop back from the workspace-relative path that the code under test writes; the
// tests compare these bytes exactly, so line order and line endings both count.
QByteArray buildProp()
{
    return readFile(QStringLiteral("tmp/level2/system/build.prop"));
}

// Turns an optional into bytes so that EXPECT_EQ can compare absence as well; an empty optional
// shows as "<absent>", as getModel does for a file without the key.
QByteArray valueOr(const std::optional<QByteArray> &v, const char *absent = "<absent>")
{
    return v ? *v : QByteArray(absent);
}

} // namespace

TEST(BuildProp, InitApkInfoRecordsAbsoluteRootsAndCreatesApkFolder)
{
    TempWorkspace ws;
    QDir().mkpath(QStringLiteral("tmp/level2"));
    EXPECT_EQ(initApkInfo(), 0);
    // Both sides go through canonicalPath, so a temporary folder reached through a symbolic link
    // still compares equal to the recorded absolute root.
    const QString level2 = QDir(ws.path()).canonicalPath() + QStringLiteral("/tmp/level2/");
    EXPECT_EQ(QDir(level2Root()).canonicalPath() + QLatin1Char('/'), level2);
    EXPECT_TRUE(level2Root().endsWith(QStringLiteral("/tmp/level2/")));
    EXPECT_EQ(apkRoot(), level2Root() + QStringLiteral("apk/"));
    EXPECT_EQ(toolRoot(), QDir::currentPath() + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(apkRoot()).isDir());
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Init Apk info")));
    EXPECT_EQ(initApkInfo(), 0) << "an existing apk folder is no failure";
}

// The setter changes the line the getter reads, keeps every line ending, and
// an appended line always stands on a line of its own.
TEST(BuildProp, SetterWritesTheLineTheGetterReads)
{
    // One build.prop text, the model the getter should find in it, and the exact bytes expected
    // after both setters have run.
    struct Case
    {
        const char *what;
        QByteArray before;
        QByteArray modelBefore; // "<absent>" when getModel finds nothing
        QByteArray after;       // after setModel("x") and setTimeZone("Asia/Shanghai")
    };
    // In "commented line first" the getter skips "#ro.product.model=old" and reads "new", and the
    // setter rewrites that third line to "x". In the CR LF cases the appended time zone line ends
    // in "\r\n", and a last line without an ending gets "\r\n" first, so the new line follows the
    // file's own line ending.
    const Case cases[] = {
        {"commented line first", "#ro.product.model=old\nro.build.id=X\nro.product.model=new\n", "new",
         "#ro.product.model=old\nro.build.id=X\nro.product.model=x\npersist.sys.timezone=Asia/Shanghai\n"},
        {"commented out twice", "#ro.product.model=a\n#ro.product.model=b\nro.product.model=c\n", "c",
         "#ro.product.model=a\n#ro.product.model=b\nro.product.model=x\npersist.sys.timezone=Asia/Shanghai\n"},
        {"comment with a blank", "# ro.product.model=old\nro.product.model=new\n", "new",
         "# ro.product.model=old\nro.product.model=x\npersist.sys.timezone=Asia/Shanghai\n"},
        {"key inside another value", "ro.note=ro.product.model=no\nro.product.model=yes\n", "yes",
         "ro.note=ro.product.model=no\nro.product.model=x\npersist.sys.timezone=Asia/Shanghai\n"},
        {"only commented", "#ro.product.model=old\n", "<absent>",
         "#ro.product.model=old\npersist.sys.timezone=Asia/Shanghai\n"},
        {"key at the first byte, last line without line feed", "ro.product.model=first\nro.build.id=A", "first",
         "ro.product.model=x\nro.build.id=A\npersist.sys.timezone=Asia/Shanghai\n"},
        {"model on the last line without line feed", "ro.build.id=A\nro.product.model=last", "last",
         "ro.build.id=A\nro.product.model=x\npersist.sys.timezone=Asia/Shanghai\n"},
        {"CR LF", "ro.build.id=A\r\nro.product.model=old\r\nro.product.device=d\r\n", "old",
         "ro.build.id=A\r\nro.product.model=x\r\nro.product.device=d\r\npersist.sys.timezone=Asia/Shanghai\r\n"},
        {"CR LF, last line without line ending", "ro.product.model=old\r\nro.build.id=A", "old",
         "ro.product.model=x\r\nro.build.id=A\r\npersist.sys.timezone=Asia/Shanghai\r\n"},
        {"time zone present", "persist.sys.timezone=UTC\nro.product.model=m\n", "m",
         "persist.sys.timezone=Asia/Shanghai\nro.product.model=x\n"},
    };
    // Each case gets its own TempWorkspace, so no build.prop carries over from one case to the
    // next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkspace ws;
        writeBuildProp(c.before);
        EXPECT_EQ(valueOr(getModel()), c.modelBefore);
        EXPECT_EQ(setModel("x"), 0);
        EXPECT_EQ(setTimeZone("Asia/Shanghai"), 0);
        EXPECT_EQ(buildProp(), c.after);
        // An absent model is not appended by setModel, so the getter would still find nothing and
        // this check is skipped.
        if (c.modelBefore != "<absent>")
            EXPECT_EQ(valueOr(getModel()), "x") << "the getter reads what the setter wrote";
        EXPECT_EQ(valueOr(getTimeZone()), "Asia/Shanghai");
        // A second write of the same value must leave identical bytes, so the existing time zone
        // line is neither duplicated nor rewritten with another ending.
        EXPECT_EQ(setTimeZone("Asia/Shanghai"), 0);
        EXPECT_EQ(buildProp(), c.after) << "setting the same value again changes nothing";
    }
}

TEST(BuildProp, TimeZoneIsAppendedWhenMissingOtherKeysAreNot)
{
    TempWorkspace ws;
    writeBuildProp("ro.build.id=A\n");
    // Before the setters run, the time zone key is missing, which is the case where only
    // setTimeZone appends.
    EXPECT_FALSE(hasBuildProp(kPropTimeZone));
    EXPECT_EQ(setModel("x"), 0) << "an absent key without the append flag is no failure";
    // An empty value returns 0 but writes nothing, so the file stays byte for byte as it was.
    EXPECT_EQ(setTimeZone(""), 0) << "an empty value is not appended";
    EXPECT_EQ(buildProp(), "ro.build.id=A\n");
    EXPECT_EQ(setTimeZone("Asia/Shanghai"), 0);
    EXPECT_EQ(buildProp(), "ro.build.id=A\npersist.sys.timezone=Asia/Shanghai\n");
}

TEST(BuildProp, FailuresAndUnsafeValues)
{
    TempWorkspace ws;
    initApkInfo();
    EXPECT_FALSE(getModel().has_value());
    // Without build.prop the setter returns -1 and logs the open failure, while the getter only
    // returns an empty optional.
    EXPECT_EQ(setModel("x"), -1);
    EXPECT_TRUE(runLogText().contains(QStringLiteral("open build.prop failed")));

    // An empty file counts as a read failure: the setter returns -1, logs it, and leaves the file
    // empty rather than appending the time zone.
    writeBuildProp("");
    EXPECT_EQ(setTimeZone("UTC"), -1);
    EXPECT_TRUE(runLogText().contains(QStringLiteral("read build.prop failed")));
    EXPECT_EQ(buildProp(), "");

    writeBuildProp("ro.product.model=a\n");
    // A value holding a line feed would add a line of its own, so it is refused with -1 and the
    // file stays unchanged.
    EXPECT_EQ(setModel("b\nro.secure=0"), -1) << "a value must not add lines of its own";
    EXPECT_EQ(buildProp(), "ro.product.model=a\n");
}

// The filler loop stops once the text passes 200000 bytes. A line is 53 bytes for i from 0 to 9
// ("ro.filler.0=" is 12, then 40 'x' and a line feed) and grows by one byte for each added digit.
// The model line and the tail therefore come after all of it, so getter and setter must reach the
// end of the file.
TEST(BuildProp, LargeFileIsHandledWhole)
{
    TempWorkspace ws;
    QByteArray big;
    for (int i = 0; big.size() < 200000; ++i)
        big += "ro.filler." + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\n";
    writeBuildProp(big + "ro.product.model=deep\n# tail\n");
    EXPECT_EQ(valueOr(getModel()), "deep");
    EXPECT_EQ(setModel("changed"), 0);
    EXPECT_EQ(setTimeZone("UTC"), 0);
    EXPECT_EQ(buildProp(), big + "ro.product.model=changed\n# tail\npersist.sys.timezone=UTC\n");
}

// Each wrapper reads its own key. getVendor reads ro.product.manufacturer, getProduct reads
// ro.product.device, getDiskName reads ro.media.partition.label and getVersion reads
// ro.build.version.release.
TEST(BuildProp, TypedWrappersUseTheirKeys)
{
    TempWorkspace ws;
    writeBuildProp("ro.product.model=M\nro.product.manufacturer=V\nro.product.device=P\n"
                   "ro.media.partition.label=DISK\nro.build.version.release=4.4.2\n"
                   "persist.sys.timezone=Europe/Berlin\nro.build.fingerprint=F\n");
    EXPECT_EQ(valueOr(getModel()), "M");
    EXPECT_EQ(valueOr(getVendor()), "V");
    EXPECT_EQ(valueOr(getProduct()), "P");
    EXPECT_EQ(valueOr(getDiskName()), "DISK");
    EXPECT_EQ(valueOr(getVersion()), "4.4.2");
    EXPECT_EQ(valueOr(getTimeZone()), "Europe/Berlin");
    EXPECT_EQ(valueOr(getFingerprint()), "F");
    // The bitwise OR is 0 only if all three setters return 0, and unlike || it evaluates all
    // three.
    EXPECT_EQ(setVendor("V2") | setDiskName("D2") | setFingerprint("F2"), 0);
    EXPECT_EQ(valueOr(getVendor()), "V2");
    EXPECT_EQ(valueOr(getDiskName()), "D2");
    EXPECT_EQ(valueOr(getFingerprint()), "F2");
}

// In the older form, language and region are separate keys joined with an underscore on read ("en"
// alone stays "en"), and setLanguage splits "zh_CN" back into them.
TEST(BuildProp, LanguageTag)
{
    TempWorkspace ws;
    writeBuildProp("ro.product.locale.language=en\n");
    EXPECT_EQ(valueOr(getLanguage()), "en");
    writeBuildProp("ro.product.locale.language=en\nro.product.locale.region=US\n");
    EXPECT_EQ(valueOr(getLanguage()), "en_US");
    EXPECT_EQ(setLanguage("zh_CN"), 0);
    EXPECT_EQ(buildProp(), "ro.product.locale.language=zh\nro.product.locale.region=CN\n");
    writeBuildProp("ro.build.id=A\n");
    EXPECT_FALSE(getLanguage().has_value());
    // -2 means no language key in either form, kept apart from the -1 returned for a missing file
    // at the end of this test.
    EXPECT_EQ(setLanguage("de_DE"), -2) << "neither form: nothing written, and said so";
    EXPECT_EQ(buildProp(), "ro.build.id=A\n") << "absent language properties are not added";

    // Android 5 and later: one property, "fr-FR".
    writeBuildProp("ro.product.locale=fr-FR\nro.build.id=A\n");
    // The newer single key uses a hyphen, which is turned into an underscore on read and back into
    // a hyphen on write.
    EXPECT_EQ(valueOr(getLanguage()), "fr_FR");
    EXPECT_EQ(setLanguage("zh_CN"), 0);
    EXPECT_EQ(buildProp(), "ro.product.locale=zh-CN\nro.build.id=A\n");
    // Both forms: both written, the newer one read.
    writeBuildProp("ro.product.locale.language=en\nro.product.locale.region=US\nro.product.locale=en-US\n");
    EXPECT_EQ(setLanguage("ja_JP"), 0);
    EXPECT_EQ(buildProp(), "ro.product.locale.language=ja\nro.product.locale.region=JP\nro.product.locale=ja-JP\n");
    EXPECT_EQ(valueOr(getLanguage()), "ja_JP");
    ASSERT_TRUE(QFile::remove(QStringLiteral("tmp/level2/system/build.prop")));
    EXPECT_EQ(setLanguage("ja_JP"), -1);
}

// A missing third part reads as 0 ("5.1" gives "5.1.0"), and a trailing CR is dropped. A
// non-numeric part becomes 0 ("4.x.1" gives "4.0.1"). A single part or empty text fails.
TEST(SystemVersion, ParseAndCompare)
{
    struct Case
    {
        const char *text;
        bool ok;
        const char *expected;
    };
    const Case cases[] = {
        {"4.4.2", true, "4.4.2"}, {"5.1", true, "5.1.0"}, {"5.1.1", true, "5.1.1"}, {"6.0", true, "6.0.0"},
        {"4.2.2\r", true, "4.2.2"}, {"4.x.1", true, "4.0.1"}, {"7", false, "9.9.9"}, {"", false, "9.9.9"},
    };
    for (const Case &c : cases) {
        // Starting from 9.9.9 shows that a failed parse leaves the version untouched.
        SystemVersion v(9, 9, 9);
        EXPECT_EQ(parseSystemVersion(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v.text.toStdString(), c.expected) << c.text;
    }
    SystemVersion v;
    ASSERT_TRUE(parseSystemVersion("4.4.2", v));
    // Parts are compared in order. 4.4.2 is at least 3.9.9 because the major 4 beats 3 before the
    // smaller minor is looked at.
    EXPECT_TRUE(v.atLeast(SystemVersion(4, 4, 0)));
    EXPECT_TRUE(v.atLeast(SystemVersion(4, 4, 2)));
    EXPECT_FALSE(v.atLeast(SystemVersion(4, 4, 3)));
    EXPECT_FALSE(v.atLeast(SystemVersion(5, 0, 0)));
    EXPECT_TRUE(v.atLeast(SystemVersion(3, 9, 9)));
    EXPECT_EQ(SystemVersion().text, QStringLiteral("0.0.0"));
}

// On 5.1.1 a true qbxuimode flag gives 1920x1080. A false flag returns false and leaves w and h as
// they were.
TEST(DisplaySize, FromBuildPropFlag)
{
    TempWorkspace ws;
    writeBuildProp("ro.build.version.release=5.1.1\nro.platform.has.qbxuimode=true\n");
    int w = 1, h = 2;
    EXPECT_TRUE(getDisplaySize(w, h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);

    writeBuildProp("ro.build.version.release=5.1.1\nro.platform.has.qbxuimode=false\n");
    w = 1, h = 2;
    EXPECT_FALSE(getDisplaySize(w, h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 2);
}

// On 4.4.2 the tarvo_target.dtd in tmp/level1 is used even though the flag is true. An empty cell
// list fails instead of falling back to the flag's size.
TEST(DisplaySize, FromAnnotationFileBeforeBuildProp)
{
    TempWorkspace ws;
    writeBuildProp("ro.build.version.release=4.4.2\nro.platform.has.qbxuimode=true\n");
    const QByteArray dtd = "/ {\n  tarvofb{\n    //$ display size\n    display_size_default = <%1>;\n  };\n};\n";
    struct Case
    {
        QByteArray cells;
        bool ok;
        int w, h;
    };
    // Blanks around and between the two cells are ignored, so " 1280   720 " gives 1280x720.
    const Case cases[] = {{"1024 600", true, 1024, 600}, {" 1280   720 ", true, 1280, 720}, {"", false, -1, -1}};
    for (const Case &c : cases) {
        // The copy is needed because QByteArray::replace changes its object in place, and dtd must
        // keep its "%1" for the next case.
        ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/tarvo_target.dtd"), QByteArray(dtd).replace("%1", c.cells)));
        int w = -1, h = -1;
        EXPECT_EQ(getDisplaySize(w, h), c.ok) << c.cells.constData();
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level1/tarvo_target.dtd"), "/ { other{ display_size_default = <1 2>; }; };"));
    int w = -1, h = -1;
    EXPECT_FALSE(getDisplaySize(w, h)) << "the size belongs to the tarvofb node";
}

// On 4.2.2 the flag is not read. The size comes from the fbset "-g" arguments inside the panel
// case of set_display_mode.sh, and the hdmi case's line is passed over.
TEST(DisplaySize, FromDisplayModeScriptOn42)
{
    TempWorkspace ws;
    writeBuildProp("ro.build.version.release=4.2.2\nro.platform.has.qbxuimode=true\n");
    int w = 0, h = 0;
    EXPECT_FALSE(getDisplaySize(w, h)) << "4.2 reads neither the flag nor a missing script";

    const QByteArray script = "case $1 in\n  hdmi)\n    fbset -fb /dev/graphics/fb0 -g 1920 1080 1920 2160 32\n    ;;\n"
                              "  panel)\n    fbset\t-fb /dev/graphics/fb0 -g 1024\t600 1024 1200 32\n    ;;\nesac\n";
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/system/bin/set_display_mode.sh"), script));
    // In the panel line, tabs separate fields like blanks, so "-g 1024\t600" gives width 1024 and
    // height 600.
    EXPECT_TRUE(getDisplaySize(w, h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 600);

    // An fbset line after the panel case ends belongs to another case.
    ASSERT_TRUE(writeFile(QStringLiteral("tmp/level2/system/bin/set_display_mode.sh"),
                          "  panel)\n    echo none\n    ;;\n  lcd)\n    fbset -fb /dev/graphics/fb0 -g 800 480\n    ;;\n"));
    // Setting both to 7 shows that a failed lookup leaves the outputs untouched.
    w = h = 7;
    EXPECT_FALSE(getDisplaySize(w, h));
    EXPECT_EQ(w, 7);

    // A 4.1.1 system takes none of the three routes, so the script written above is not read.
    writeBuildProp("ro.build.version.release=4.1.1\n");
    EXPECT_FALSE(getDisplaySize(w, h)) << "systems before 4.2 have no source";
}
