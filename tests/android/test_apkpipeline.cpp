// Decoding, editing, rebuilding and signing real apks in the three system
// layouts, and reading apk information with aapt.

#include "android/apkinfo.h"
#include "android/apkpipeline.h"
#include "android/apkresources.h"
#include "android/defaultkeys.h"
#include "androidtestsupport.h"
#include "core/process.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// Runs a tool located by findTool with a 60 second timeout and stdout and stderr merged, and
// returns the text decoded as UTF-8. A missing tool records a non-fatal test failure and returns
// an empty string, so the caller's contains or match checks fail as well instead of crashing.
QString toolOutput(const char *tool, const QStringList &args)
{
    const QString program = findTool(QLatin1String(tool));
    if (program.isEmpty()) {
        ADD_FAILURE() << "tool " << tool << " is missing: run scripts/setup";
        return QString();
    }
    ProcessOptions options;
    options.timeoutMs = 60000;
    options.mergeChannels = true;
    options.log = false;
    return QString::fromUtf8(runProcess(program, args, options).output);
}

// SHA-256 of the certificate in a PEM file, in hex, as apksigner prints it.
QString certificateDigest(const QString &pemPath)
{
    const QByteArray pem = readFile(pemPath);
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // A file without a certificate gives a text that can never equal a hex digest, so the
    // comparison fails and names the file.
    if (!cert)
        return QStringLiteral("<no certificate in %1>").arg(pemPath);
    unsigned char *der = nullptr;
    // The digest is taken over the DER encoding of the certificate. toHex gives lowercase hex, the
    // only form the apksigner pattern below captures.
    const int len = i2d_X509(cert, &der);
    const QByteArray digest = QCryptographicHash::hash(QByteArray(reinterpret_cast<char *>(der), len),
                                                       QCryptographicHash::Sha256).toHex();
    OPENSSL_free(der);
    X509_free(cert);
    return QString::fromLatin1(digest);
}

// The certificate digests of an apk's signers, checked by apksigner.
QString signerDigest(const QString &apk)
{
    const QString out = toolOutput("apksigner", {QStringLiteral("verify"), QStringLiteral("--print-certs"), apk});
    // Only the first signer is read. The pattern is static, so it is compiled once per process.
    static const QRegularExpression re(QStringLiteral("Signer #1 certificate SHA-256 digest: ([0-9a-f]+)"));
    const QRegularExpressionMatch m = re.match(out);
    // Without a match the whole apksigner output is returned inside the text, so a failed
    // EXPECT_EQ shows why the apk did not verify.
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<unsigned: %1>").arg(out);
}

// Maps a key type to the base name generateKeyPair is given and the .x509.pem file is found by.
// The empty string after the switch is reached only for a value outside the enum.
const char *keyName(SigningKey k)
{
    switch (k) {
    case SigningKey::Testkey: return "testkey";
    case SigningKey::Releasekey: return "releasekey";
    case SigningKey::Platform: return "platform";
    case SigningKey::Media: return "media";
    case SigningKey::Shared: return "shared";
    }
    return "";
}

// One system layout to run the whole pipeline on. targets and keys are indexed like
// kSystemApkNames, so targets[i] and keys[i] belong to the i-th apk of that list.
struct LayoutCase
{
    const char *name;
    SampleSystemOptions options;
    SigningKey userKey;          // assigned by the user for this run
    QStringList targets;         // framework, settings, browser, launcher below system/
    QStringList keys;            // "user/<name>" or "default/<name>" per apk
    QByteArray launcherPackage;  // the launcher that was decoded
    QByteArray browserPackage;
    int hotseatItems;            // in the layout file the display chooses
    QString layoutInApk;         // that layout file inside the apk
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const LayoutCase &c, std::ostream *os)
{
    *os << c.name;
}

class ApkLayouts : public ::testing::TestWithParam<LayoutCase>
{
protected:
    // Assigned keys and the system version are global state that persists between calls. Resetting
    // both keeps one parameter from leaking its key or version into the next test.
    void TearDown() override
    {
        clearAssignedKeys();
        setApkSystemVersion(SystemVersion());
    }
};

TEST_P(ApkLayouts, DecodeEditRebuildSign)
{
    const LayoutCase &c = GetParam();
    ASSERT_TOOL(apktool, "apktool");
    ASSERT_TOOL(java, "java");
    TempWorkspace ws;
    ASSERT_TRUE(makeSampleSystem(c.options));

    // The user's pair for one key type, like the Signature page leaves it.
    std::string keyError;
    // generateKeyPair writes into this folder, so it must exist first. The check below expects a
    // user certificate at security/<name>.x509.pem.
    ASSERT_TRUE(QDir().mkpath(toolRoot() + QStringLiteral("security")));
    ASSERT_TRUE(generateKeyPair(QFile::encodeName(toolRoot() + QStringLiteral("security")).toStdString(),
                                keyName(c.userKey), &keyError))
        << keyError;
    // Marks the key type as assigned, so the rebuild signs that type's apks with the generated
    // pair instead of the default one.
    setKeyAssigned(c.userKey, true);

    // Returns 0 on success. The run log is printed only when the decode fails.
    ASSERT_EQ(decodeAllApks(), 0) << runLogText().toStdString();
    EXPECT_TRUE(runLogText().contains(QStringLiteral("System Version: ") + QLatin1String(sampleRelease(c.options.layout))));
    for (const QString &name : kSystemApkNames)
        EXPECT_TRUE(QFile::exists(apkRoot() + name + QStringLiteral("/apktool.yml"))) << name.toStdString();
    EXPECT_TRUE(readFile(apkRoot() + QStringLiteral("Launcher2/AndroidManifest.xml")).contains("package=\"" + c.launcherPackage + "\""));
    EXPECT_TRUE(readFile(apkRoot() + QStringLiteral("Browser/AndroidManifest.xml")).contains("package=\"" + c.browserPackage + "\""));
    // The decode must leave apktool's framework file 1.apk in the work tree's own framework
    // folder.
    EXPECT_TRUE(QFileInfo(apktoolFrameworkDir() + QStringLiteral("/1.apk")).isFile()) << "the framework of the work tree";

    // The decoded defaults, then one change in each apk.
    EXPECT_EQ(getScreenOffTimeout(), kSampleScreenOffTimeout);
    EXPECT_EQ(getHomePage(), QLatin1String(kSampleHomePage));
    EXPECT_EQ(getFontSize(), 1);
    QList<BookMark> marks;
    ASSERT_EQ(getBookMarks(marks), 0);
    ASSERT_EQ(marks.size(), 2);
    // The title is kept as local 8-bit bytes, so it is converted back before it is compared with
    // the sample's UTF-8 text.
    EXPECT_EQ(QString::fromLocal8Bit(marks[1].title), QString::fromUtf8("\xe6\x96\xb0\xe9\x97\xbb\xe4\xb8\xad\xe5\xbf\x83"));
    QList<HotseatItem> hotseat;
    ASSERT_EQ(getHotseatLayout(hotseat), 0) << hotseatLayoutPath().toStdString();
    // The count shows which of the launcher's layout files the display size selected. Each case
    // gives the count of the file it expects.
    EXPECT_EQ(hotseat.size(), c.hotseatItems);

    // One change per apk: a framework bool, the settings timeout, the browser home page and the
    // launcher hotseat. Each change is checked with aapt in the rebuilt apk below.
    EXPECT_EQ(setResourceItem(QStringLiteral("framework-res"), ResBool, QStringLiteral("config_sf_limitedAlpha"),
                              QStringLiteral("true")), 0);
    EXPECT_EQ(setScreenOffTimeout(600000), 0);
    EXPECT_EQ(setHomePage(QStringLiteral("http://changed.example/")), 0);
    // Two hotseat items replace the decoded ones. After package and class, the three numbers are
    // what the resource tests read back as screen, x and y.
    EXPECT_EQ(setHotseatLayout({{QStringLiteral("a.b"), QStringLiteral("a.b.C"), 0, 0, 0},
                                {QStringLiteral("d.e"), QStringLiteral("d.e.F"), 0, 1, 0}}), 0);

    ASSERT_EQ(rebuildAllApks(), 0) << runLogText().toStdString();

    for (int i = 0; i < kSystemApkNames.size(); ++i) {
        const QString name = kSystemApkNames[i];
        // The file the apk was decoded from, under this layout's own folder, e.g.
        // app/Browser2/Browser2.apk for Android51Browser2.
        const QString target = level2Root() + QStringLiteral("system/") + c.targets[i];
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(readFile(target), readFile(apkRoot() + QStringLiteral("sign/") + name + QStringLiteral(".apk")))
            << "the signed apk replaced the file it was decoded from";
        // A user key lies directly in security/ under its bare name, so the five-character prefix
        // user/ is cut: user/platform gives security/platform.x509.pem. A default key keeps its
        // prefix as a folder: default/media gives security/default/media.x509.pem.
        const QString expectedCert = c.keys[i].startsWith(QLatin1String("user/"))
            ? toolRoot() + QStringLiteral("security/") + c.keys[i].mid(5) + QStringLiteral(".x509.pem")
            : toolRoot() + QStringLiteral("security/") + c.keys[i] + QStringLiteral(".x509.pem");
        EXPECT_EQ(signerDigest(target), certificateDigest(expectedCert)) << c.keys[i].toStdString();
    }

    const QString system = level2Root() + QStringLiteral("system/");
    // aapt prints a bool as type 0x12, and all bits set is its form of true. This shows the
    // setResourceItem change reached the compiled resources.
    EXPECT_TRUE(toolOutput("aapt", {QStringLiteral("dump"), QStringLiteral("--values"), QStringLiteral("resources"), system + c.targets[0]})
                    .contains(QRegularExpression(QStringLiteral("config_sf_limitedAlpha: t=0x12 d=0xffffffff"))));
    // Type 0x10 is a decimal integer. 0x927c0 = 9*65536 + 2*4096 + 7*256 + 12*16 = 600000, the
    // timeout set above.
    EXPECT_TRUE(toolOutput("aapt", {QStringLiteral("dump"), QStringLiteral("--values"), QStringLiteral("resources"), system + c.targets[1]})
                    .contains(QStringLiteral("def_screen_off_timeout: t=0x10 d=0x000927c0")));
    EXPECT_TRUE(toolOutput("aapt", {QStringLiteral("dump"), QStringLiteral("--values"), QStringLiteral("resources"), system + c.targets[2]})
                    .contains(QStringLiteral("\"http://changed.example/\"")));
    // Dumps the launcher layout from the compiled apk. layoutInApk names the file the display
    // chose, which differs between cases.
    const QString tree = toolOutput("aapt", {QStringLiteral("dump"), QStringLiteral("xmltree"), system + c.targets[3], c.layoutInApk});
    // -101 is the container value the hotseat items carry. Exactly two occurrences means the two
    // new items replaced the decoded hotseat.
    EXPECT_EQ(tree.count(QStringLiteral("=\"-101\"")), 2) << tree.toStdString();
    EXPECT_TRUE(tree.contains(QStringLiteral("\"d.e.F\""))) << tree.toStdString();
}

// The default key per apk, in kSystemApkNames order: framework and settings get platform, browser
// gets media, launcher gets shared.
const QStringList kDefaultKeys = {QStringLiteral("default/platform"), QStringLiteral("default/platform"),
                                  QStringLiteral("default/media"), QStringLiteral("default/shared")};

// Copies the defaults with one apk switched to the user's key. For example, withUserKey(3,
// "shared") signs only the launcher with security/shared.x509.pem.
QStringList withUserKey(int index, const char *name)
{
    QStringList keys = kDefaultKeys;
    keys[index] = QStringLiteral("user/") + QLatin1String(name);
    return keys;
}

// Three layouts, one per system version, each with a different user key type. The Android42 case
// lists its keys in full because its Platform key covers two apks, framework and settings. The
// lambda names each instance after the case.
INSTANTIATE_TEST_SUITE_P(
    Android, ApkLayouts,
    ::testing::Values(
        LayoutCase{"Android42", {SampleLayout::Android42, false, false, true}, SigningKey::Platform,
                   {QStringLiteral("framework/framework-res.apk"), QStringLiteral("app/SettingsProvider.apk"),
                    QStringLiteral("app/Browser.apk"), QStringLiteral("app/Launcher2.apk")},
                   {QStringLiteral("user/platform"), QStringLiteral("user/platform"), QStringLiteral("default/media"),
                    QStringLiteral("default/shared")},
                   "com.android.launcher", kSampleBrowserPackage, kSampleHotseatCounts[2],
                   QStringLiteral("res/xml-sw720dp-v13/default_workspace.xml")},
        LayoutCase{"Android44Launcher3", {SampleLayout::Android44, true, false, true}, SigningKey::Media,
                   {QStringLiteral("framework/framework-res.apk"), QStringLiteral("priv-app/SettingsProvider.apk"),
                    QStringLiteral("app/Browser.apk"), QStringLiteral("app/Launcher3.apk")},
                   withUserKey(2, "media"), "com.android.launcher3", kSampleBrowserPackage, kSampleHotseatCounts[0],
                   QStringLiteral("res/xml/default_workspace.xml")},
        LayoutCase{"Android51Browser2", {SampleLayout::Android51, false, true, true}, SigningKey::Shared,
                   {QStringLiteral("framework/framework-res.apk"),
                    QStringLiteral("priv-app/SettingsProvider/SettingsProvider.apk"),
                    QStringLiteral("app/Browser2/Browser2.apk"), QStringLiteral("priv-app/Launcher2/Launcher2.apk")},
                   withUserKey(3, "shared"), "com.android.launcher", "com.android.browser2", kSampleHotseatCounts[2],
                   QStringLiteral("res/xml-sw720dp-v13/default_workspace.xml")}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

// Where a line first appears in the log after `from`; -1 when it does not.
qsizetype lineAt(const QString &log, const QString &text, qsizetype from = 0)
{
    // Passing the previous result as from chains calls, so each position found must lie after the
    // last one. This is how the tests check the order of log lines.
    return log.indexOf(text, from);
}

class ApkPipeline : public ::testing::Test
{
protected:
    // Resets the same global state as ApkLayouts, so the key and version changes made here do not
    // reach later tests.
    void TearDown() override
    {
        clearAssignedKeys();
        setApkSystemVersion(SystemVersion());
    }
};

TEST_F(ApkPipeline, UnchangedApksAreKeptChangedAndNewlyKeyedOnesRebuilt)
{
    ASSERT_TOOL(apktool, "apktool");
    ASSERT_TOOL(java, "java");
    TempWorkspace ws;
    ASSERT_TRUE(makeSampleSystem({SampleLayout::Android44, false, false, true}));
    // The 4.4.2 layout matches the Android44 sample. The first candidate for each name is the file
    // the pipeline decodes from.
    const ApkLayout layout = apkLayoutFor(SystemVersion(4, 4, 2));
    QStringList targets;
    QList<QByteArray> unpacked;
    for (const QString &name : kSystemApkNames) {
        targets << level2Root() + apkSourceCandidates(name, layout).first();
        // The bytes before any work: the reference for which apks are later kept as unpacked.
        unpacked << readFile(targets.last());
    }

    ASSERT_EQ(decodeAllApks(), 0) << runLogText().toStdString();
    // Decoded side by side, logged apk by apk in list order.
    QString log = runLogText();
    // at carries over between apks, so each apk's unpack line must follow the previous apk's -o
    // line. Side-by-side decodes must therefore log grouped per apk, in list order.
    qsizetype at = 0;
    for (const QString &name : kSystemApkNames) {
        at = lineAt(log, QStringLiteral("unpack %1.apk:").arg(name), at);
        ASSERT_GE(at, 0) << name.toStdString();
        at = lineAt(log, QStringLiteral("-o %1%2 ").arg(apkRoot(), name), at);
        ASSERT_GE(at, 0) << "the decode of " << name.toStdString() << " follows its own first line";
    }
    // Right after a decode every tree matches its record, so every apk counts as kept.
    for (const QString &name : kSystemApkNames)
        EXPECT_TRUE(apkKeptAsUnpacked(name)) << name.toStdString();

    // One default setting changed: only its apk is rebuilt; the others keep
    // their bytes, signature included.
    ASSERT_EQ(setScreenOffTimeout(600000), 0);
    // Only the log written by this rebuild is examined, from the current log length on.
    qsizetype before = runLogText().size();
    ASSERT_EQ(rebuildAllApks(), 0) << runLogText().toStdString();
    log = runLogText().mid(before);
    // Indexes 0, 2 and 3 are the framework, browser and launcher, which the timeout change does
    // not touch.
    for (int i : {0, 2, 3}) {
        EXPECT_EQ(readFile(targets[i]), unpacked[i]) << targets[i].toStdString();
        EXPECT_TRUE(log.contains(kSystemApkNames[i] + QStringLiteral(" unchanged, kept as is")));
    }
    EXPECT_FALSE(log.contains(QStringLiteral("SettingsProvider unchanged")));
    EXPECT_NE(readFile(targets[1]), unpacked[1]);
    // SettingsProvider was rebuilt, and with no user key assigned it is signed with the default
    // platform key.
    EXPECT_EQ(signerDigest(targets[1]), certificateDigest(toolRoot() + QStringLiteral("security/default/platform.x509.pem")));
    EXPECT_TRUE(toolOutput("aapt", {QStringLiteral("dump"), QStringLiteral("--values"), QStringLiteral("resources"), targets[1]})
                    .contains(QStringLiteral("def_screen_off_timeout: t=0x10 d=0x000927c0")));
    const qsizetype framework = lineAt(log, QStringLiteral("framework-res unchanged"));
    const qsizetype settingsBuild = lineAt(log, QStringLiteral("b %1SettingsProvider ").arg(apkRoot()));
    const qsizetype settingsSign = lineAt(log, QStringLiteral("sign/SettingsProvider.apk"), settingsBuild);
    const qsizetype browser = lineAt(log, QStringLiteral("Browser unchanged"));
    // framework-res must be found, and each later position must exceed the one before. That order
    // is framework skipped, settings built, then signed, then browser skipped.
    EXPECT_TRUE(framework >= 0 && framework < settingsBuild && settingsBuild < settingsSign && settingsSign < browser)
        << log.toStdString();

    // A key assigned for the browser's key type since the unpack: the
    // browser is re-signed with it although nobody changed it.
    std::string keyError;
    ASSERT_TRUE(QDir().mkpath(toolRoot() + QStringLiteral("security")));
    // The media key is generated only now, after the unpack. Browser is the apk that media signs
    // by default.
    ASSERT_TRUE(generateKeyPair(QFile::encodeName(toolRoot() + QStringLiteral("security")).toStdString(), "media",
                                &keyError))
        << keyError;
    setKeyAssigned(SigningKey::Media, true);
    // Assigning a key is enough to make an apk count as changed, before any rebuild has run.
    EXPECT_FALSE(apkKeptAsUnpacked(QStringLiteral("Browser")));
    before = runLogText().size();
    ASSERT_EQ(rebuildAllApks(), 0) << runLogText().toStdString();
    log = runLogText().mid(before);
    EXPECT_FALSE(log.contains(QStringLiteral("Browser unchanged")));
    EXPECT_EQ(signerDigest(targets[2]), certificateDigest(toolRoot() + QStringLiteral("security/media.x509.pem")));
    // framework-res still keeps its unpacked bytes through the second rebuild.
    EXPECT_EQ(readFile(targets[0]), unpacked[0]);

    // The key given up again: the browser as unpacked goes back, byte for byte.
    setKeyAssigned(SigningKey::Media, false);
    // With the key withdrawn, the Browser tree matches its record again and counts as kept. The
    // rebuild therefore restores the bytes it had before the pipeline ran, not the media-signed
    // ones.
    EXPECT_TRUE(apkKeptAsUnpacked(QStringLiteral("Browser")));
    ASSERT_EQ(rebuildAllApks(), 0) << runLogText().toStdString();
    EXPECT_EQ(readFile(targets[2]), unpacked[2]);
}

// The apks decoded side by side share apktool's classes through an archive
// in the user's cache: the first decode writes it, the runs after it map it,
// and the decoded trees are the same. A JVM that refuses to write an
// archive (here: told to run without class sharing) makes the decode run
// again without it, once: the stage still succeeds, and nothing is left.
TEST_F(ApkPipeline, ApktoolClassesAreSharedThroughACachedArchive)
{
    ASSERT_TOOL(apktool, "apktool");
    ASSERT_TOOL(java, "java");
    // Both variables are changed below and restored after the loop.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray savedJavaOptions = qgetenv("JAVA_TOOL_OPTIONS");
    // Two passes: in one the JVM may write the class archive, in the other -Xshare:off makes it
    // refuse.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "archive refused" : "archive written");
        TempWorkspace ws;
        // The cache folder is inside the workspace, so each pass starts with no archive.
        const QString cache = ws.file(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        if (refused)
            qputenv("JAVA_TOOL_OPTIONS", "-Xshare:off");
        ASSERT_TRUE(makeSampleSystem({SampleLayout::Android44, false, false, true}));
        const QDir archives(cache + QStringLiteral("/imagewright"));
        QList<QByteArray> decoded[2];
        // Two decodes in a row: the first may write the archive, and the second must only map it.
        for (int stage = 0; stage < 2; ++stage) {
            const qsizetype before = runLogText().size();
            ASSERT_EQ(decodeAllApks(), 0) << runLogText().toStdString();
            const QString log = runLogText().mid(before);
            // The archive is requested exactly once, in the first stage, and never in the second,
            // whether or not the JVM wrote it.
            EXPECT_EQ(log.count(QStringLiteral("-JXX:ArchiveClassesAtExit=")), stage == 0 ? 1 : 0) << stage;
            // Once written, the runs that follow map it (in the first stage too).
            if (refused || stage == 1) {
                // In the first stage this is checked only when refused, where no run may map an
                // archive that was never written. In the second stage mapping must happen exactly
                // when the archive exists.
                EXPECT_EQ(log.contains(QStringLiteral("-JXX:SharedArchiveFile=")), !refused) << stage;
            }
            // There must be one archive file when it was written and none when refused. The glob
            // avoids depending on the name after apktool-.
            EXPECT_EQ(archives.entryList({QStringLiteral("apktool-*.jsa")}, QDir::Files).size(), refused ? 0 : 1);
            // No hidden .iwtmp- files may remain in the archive folder after either stage.
            EXPECT_TRUE(archives.entryList({QStringLiteral(".iwtmp-*")}, QDir::Files | QDir::Hidden).isEmpty());
            for (const QString &name : kSystemApkNames)
                decoded[stage] << readFile(apkRoot() + name + QStringLiteral("/AndroidManifest.xml"));
        }
        // Decoding with and without the shared archive gives byte-identical manifests.
        EXPECT_EQ(decoded[1], decoded[0]);
        // contains(QByteArray()) is true only if some manifest read came back empty, so this
        // proves every decode produced a manifest.
        EXPECT_FALSE(decoded[0].contains(QByteArray()));
    }
    // qputenv alone would leave a variable that was unset before now set to an empty value. The
    // qunsetenv calls below remove such a variable again.
    qputenv("XDG_CACHE_HOME", savedCache);
    qputenv("JAVA_TOOL_OPTIONS", savedJavaOptions);
    if (savedCache.isEmpty())
        qunsetenv("XDG_CACHE_HOME");
    if (savedJavaOptions.isEmpty())
        qunsetenv("JAVA_TOOL_OPTIONS");
}

TEST_F(ApkPipeline, AnyDoubtAboutATreeMeansRebuild)
{
    ASSERT_TOOL(apktool, "apktool");
    TempWorkspace ws;
    ASSERT_TRUE(makeSampleSystem({SampleLayout::Android42, false, false, true}));
    ASSERT_EQ(decodeAllApks(), 0) << runLogText().toStdString();
    // The record as the decode wrote it, kept to build a garbled copy later.
    const QByteArray manifest = readFile(decodedApkManifestPath());
    const QString launcherFile = level2Root() + QStringLiteral("system/app/Launcher2.apk");
    // The apk copy kept as unpacked. The cases below show an apk still counts as kept while this
    // copy matches, even after the installed file changed.
    const QString launcherCopy = unpackedApkFolder() + QStringLiteral("Launcher2.apk");
    const QString browserYml = apkRoot() + QStringLiteral("Browser/apktool.yml");
    const QString settingsValues = apkRoot() + QStringLiteral("SettingsProvider/res/values");
    ASSERT_TRUE(QFile::exists(launcherCopy));
    ASSERT_TRUE(QFileInfo(settingsValues).isDir());

    struct Case
    {
        const char *what;
        std::function<void()> change;
        const char *apk;
        bool kept;
    };
    // The cases run in order and their changes are not undone, so each one sees the earlier ones.
    // Every case targets another apk or comes later in its apk's series, so an earlier change
    // never decides a later answer. kept is the expected result.
    const Case cases[] = {
        {"as decoded", [] {}, "Browser", true},
        {"apktool's build folder is not part of the tree",
         [&] { writeFile(apkRoot() + QStringLiteral("Browser/build/apk/x"), "x"); }, "Browser", true},
        {"a file mode changed", [&] { QFile(browserYml).setPermissions(QFile::ReadOwner); }, "Browser", false},
        {"a file added", [&] { writeFile(settingsValues + QStringLiteral("/extra.xml"), "<resources/>\n"); },
         "SettingsProvider", false},
        {"the system's apk replaced (as a pack does), the copy as unpacked still there",
         [&] {
             // Removing and then writing replaces the installed apk the way a pack does, while the
             // unpacked copy still matches the tree.
             QFile::remove(launcherFile);
             writeFile(launcherFile, "another apk");
         },
         "Launcher2", true},
        {"neither the system's apk nor the copy as unpacked",
         [&] { writeFile(launcherCopy, "another apk"); }, "Launcher2", false},
        {"a garbled record", [&] { writeFile(decodedApkManifestPath(), QByteArray(manifest).replace('\t', ' ')); },
         "framework-res", false},
        {"no record", [&] { QFile::remove(decodedApkManifestPath()); }, "framework-res", false},
    };
    for (const Case &c : cases) {
        c.change();
        EXPECT_EQ(apkKeptAsUnpacked(QLatin1String(c.apk)), c.kept) << c.what;
    }

    // With no record every apk is rebuilt, as before there were records.
    const qsizetype before = runLogText().size();
    // These undo the earlier changes to the Browser and SettingsProvider trees. The record stays
    // removed, so no apk may be kept as is.
    QFile(browserYml).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::remove(settingsValues + QStringLiteral("/extra.xml"));
    QDir(apkRoot() + QStringLiteral("Browser/build")).removeRecursively();
    ASSERT_EQ(rebuildAllApks(), 0) << runLogText().toStdString();
    EXPECT_FALSE(runLogText().mid(before).contains(QStringLiteral("kept as is")));
}

// A failure in one apk fails the step. One after the other, the apks before
// it stay copied back; side by side, nothing goes back and the others'
// outputs stay unused.
class ApkRebuildFailure : public ApkPipeline, public ::testing::WithParamInterface<int>
{
};

TEST_P(ApkRebuildFailure, MissingBrowserStopsDecodingAndFailsTheRebuild)
{
    // 1 runs the apks one after the other, 2 runs them side by side.
    const int jobs = GetParam();
    ASSERT_TOOL(apktool, "apktool");
    TempWorkspace ws;
    // The sample is made without Browser.apk, as the not-found error below shows.
    ASSERT_TRUE(makeSampleSystem({SampleLayout::Android42, false, false, false}));
    // The decode stops at the missing Browser: SettingsProvider before it is decoded and Launcher2
    // after it is not, in both modes.
    EXPECT_EQ(decodeAllApks(jobs), -1);
    EXPECT_TRUE(QFile::exists(apkRoot() + QStringLiteral("SettingsProvider/apktool.yml")));
    EXPECT_FALSE(QFile::exists(apkRoot() + QStringLiteral("Browser")));
    EXPECT_FALSE(QFile::exists(apkRoot() + QStringLiteral("Launcher2"))) << "the apks after the missing one are not decoded";
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Err:%1system/app/Browser.apk is not found!").arg(level2Root())));
    EXPECT_FALSE(QFile::exists(decodedApkManifestPath())) << "a failed decode vouches for no tree";

    // A signed browser from an earlier pack must not stand in for the failed build.
    ASSERT_TRUE(writeFile(apkRoot() + QStringLiteral("sign/Browser.apk"), "stale"));
    ASSERT_TRUE(writeFile(apkRoot() + QStringLiteral("Browser.apk"), "stale"));
    const QString settingsFile = level2Root() + QStringLiteral("system/app/SettingsProvider.apk");
    const QByteArray settings = readFile(settingsFile);
    const QByteArray launcher = readFile(level2Root() + QStringLiteral("system/app/Launcher2.apk"));
    const qsizetype before = runLogText().size();
    EXPECT_EQ(rebuildAllApks(jobs), -1);
    const QString log = runLogText().mid(before);
    // The line that reports that Browser.apk could not be built.
    const qsizetype failure = lineAt(log, QStringLiteral("Not generate %1Browser.apk").arg(apkRoot()));
    EXPECT_GE(failure, 0);
    // SettingsProvider comes before Browser in the list, so its signed output is logged earlier.
    EXPECT_LT(lineAt(log, QStringLiteral("sign/SettingsProvider.apk")), failure) << "in list order";
    EXPECT_FALSE(QFile::exists(apkRoot() + QStringLiteral("sign/Browser.apk")));
    EXPECT_EQ(readFile(level2Root() + QStringLiteral("system/app/Launcher2.apk")), launcher) << "not processed";
    ASSERT_TRUE(QFile::exists(apkRoot() + QStringLiteral("sign/SettingsProvider.apk")));
    // With one job, SettingsProvider was already copied back into the system when Browser failed.
    // With two jobs no copy-back happens, so the system file keeps its old bytes.
    if (jobs == 1)
        EXPECT_EQ(readFile(settingsFile), readFile(apkRoot() + QStringLiteral("sign/SettingsProvider.apk")))
            << "apks before the failure stay copied back";
    else
        EXPECT_EQ(readFile(settingsFile), settings) << "the output of the build that succeeded stays unused";
}

INSTANTIATE_TEST_SUITE_P(Apks, ApkRebuildFailure, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 1 ? std::string("OneAfterTheOther") : std::string("SideBySide");
                         });

TEST(ApkInfoTest, BadgingOfSampleApks)
{
    ASSERT_TOOL(aapt, "aapt");
    TempWorkspace ws;
    const QString apks = sampleApkFolder();
    ASSERT_FALSE(apks.isEmpty());
    // Both fields start as "old", so the test shows that getApkPackageInfo overwrites them.
    ApkInfo info{QStringLiteral("old"), QStringLiteral("old")};
    ASSERT_EQ(getApkPackageInfo(apks + QStringLiteral("/Browser.apk"), info), 0);
    EXPECT_EQ(info.packageName, QLatin1String(kSampleBrowserPackage));
    EXPECT_EQ(info.launchableActivity, QLatin1String(kSampleBrowserActivity));
    ASSERT_EQ(getApkPackageInfo(apks + QStringLiteral("/LatinIME.apk"), info), 0);
    EXPECT_EQ(info.packageName, QLatin1String(kSampleImePackage));

    // An apk without a launchable activity: the field stays empty.
    ASSERT_EQ(getApkPackageInfo(apks + QStringLiteral("/SettingsProvider.apk"), info), 0);
    // The launchable activity left by the earlier read is cleared, not carried over, when the apk
    // has none.
    EXPECT_EQ(info.packageName, QStringLiteral("com.android.providers.settings"));
    EXPECT_EQ(info.launchableActivity, QString());
}

TEST(ApkInfoTest, MissingApkAndStaleReport)
{
    ASSERT_TOOL(aapt, "aapt");
    TempWorkspace ws;
    ApkInfo info;
    // An empty path and a missing file both fail with -1. Only the missing file's path is checked
    // in the log.
    EXPECT_EQ(getApkPackageInfo(QString(), info), -1);
    EXPECT_EQ(getApkPackageInfo(QStringLiteral("nothing/here.apk"), info), -1);
    EXPECT_TRUE(runLogText().contains(QStringLiteral("Err:nothing/here.apk is not found!")));

    // A report from an earlier run goes before aapt runs, so a failing run
    // cannot deliver its stale values.
    ASSERT_TRUE(writeFile(QLatin1String(kApkInfoReportFile), "package: name='com.stale'\n"));
    // A file that is not a zip makes the aapt run fail.
    ASSERT_TRUE(writeFile(QStringLiteral("broken.apk"), "not a zip"));
    // A failed read must leave info untouched, so this marker survives it.
    info.packageName = QStringLiteral("kept");
    EXPECT_EQ(getApkPackageInfo(QStringLiteral("broken.apk"), info), -1);
    EXPECT_EQ(info.packageName, QStringLiteral("kept"));
    // The log shows the stale report removed before the failed open of the new one.
    EXPECT_TRUE(runLogText().contains(QStringLiteral("remove apkpackageinfo!")));
    EXPECT_TRUE(runLogText().contains(QStringLiteral("open Apk apkpackageinfo Err!")));
}

} // namespace
