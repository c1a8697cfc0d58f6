// The Signature page: key pairs copied into ./security/ and their flags, the
// two modes, and the OTA keys installed into the recovery and the system.

#include "pagetesting.h"

#include "../android/androidtestsupport.h"
#include "../android/signedapk.h"
#include "android/apkpipeline.h"
#include "android/defaultkeys.h"
#include "android/otakeys.h"
#include "android/signingcheck.h"
#include "core/archivehelper.h"
#include "core/process.h"
#include "pipeline/depth.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <sys/stat.h>

namespace {

// Each test starts on the default-settings level with the Signature tab in front and three freshly
// generated pairs under "my keys"; only the files a test selects or writes itself end up under
// security/ or tmp/.
class SignaturePage : public PageWindowTest
{
protected:
    // A pair that cannot be generated stops the test at once, with the generator's message
    // attached to the failure.
    void SetUp() override
    {
        showPage(ShowLevel::DefaultSettings, 0, QStringLiteral("tab_Signature"));
        // The user's pairs, in a folder of their own with a blank in its name.
        ASSERT_TRUE(QDir().mkpath("my keys"));
        std::string error;
        for (const char *name : {"releasekey", "platform", "testkey"})
            ASSERT_TRUE(generateKeyPair("my keys", name, &error)) << error;
    }
    // clearAssignedKeys runs after every test, so that a flag set in one test cannot make another
    // test's isKeyAssigned check pass.
    void TearDown() override { clearAssignedKeys(); }
    // mine gives an absolute path under the current directory, so the file dialogs are answered
    // with the same strings the fields are later compared to.
    static QString mine(const QString &name) { return QDir::current().filePath("my keys/" + name); }
    void click(const char *name) { child<QAbstractButton>(*window, QLatin1String(name))->click(); }
    QString field(const char *name) { return child<QLineEdit>(*window, QLatin1String(name))->text(); }
    // The answers are used in the order the modals open. The result holds one string for each
    // modal shown, file dialogs included, so after two file dialogs an error box is the third
    // entry.
    QStringList select(const char *button, QList<ModalAnswerer::Handler> answers)
    {
        ModalAnswerer answerer(std::move(answers));
        click(button);
        return boxes(answerer);
    }
};

// Only the permission bits are returned, as st_mode & 0777, and 0 when stat fails; a missing file
// therefore never matches 0600 or 0644.
mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Presses the button of a question box that bears text.
ModalAnswerer::Handler pressButton(const QString &text)
{
    // A modal that is not a QMessageBox ends the handler with a failure. Otherwise the first
    // button whose text matches exactly is clicked. With no match, a failure is recorded and the
    // box is rejected, so the code that opened it gets an answer and goes on.
    return [text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *button : box->buttons())
            if (button->text() == text)
                return button->click();
        ADD_FAILURE() << "no button " << text.toStdString();
        box->reject();
    };
}

} // namespace

// Assigning a pair copies both files into security/ under the pair's own names and sets that
// pair's flag. An OTA pair chosen later takes the place of the earlier one.
TEST_F(SignaturePage, AssignedPairsAreCopiedAndFlagged)
{
    // Only the assign mode opens the Select buttons.
    EXPECT_FALSE(child<QWidget>(*window, "pushButton_SignatureOTA")->isEnabled());
    click("radioButton_AssignKey");
    ASSERT_TRUE(child<QWidget>(*window, "pushButton_SignatureOTA")->isEnabled());

    // The first file dialog takes the certificate and the second takes the private key.
    select("pushButton_SignatureOTA",
           {chooseFile(mine("releasekey.x509.pem")), chooseFile(mine("releasekey.pk8"))});
    EXPECT_EQ(readFile("security/releasekey.x509.pem"), readFile(mine("releasekey.x509.pem")));
    EXPECT_EQ(readFile("security/releasekey.pk8"), readFile(mine("releasekey.pk8")));
    EXPECT_EQ(modeOf("security/releasekey.pk8"), mode_t(0600));
    EXPECT_TRUE(isKeyAssigned(SigningKey::Releasekey));
    // The field shows the chosen source paths, not the copies, joined by a semicolon and two
    // blanks.
    EXPECT_EQ(field("lineEdit_OTASignature"), mine("releasekey.x509.pem") + ";  " + mine("releasekey.pk8"));
    // Once releasekey is assigned, the pair looked up for the testkey role is the copied
    // releasekey certificate under the tool root.
    EXPECT_EQ(signingKeyPairFor("testkey").certificate, toolRoot() + "security/releasekey.x509.pem");

    // The page shows the assigned certificate's fingerprint.
    const QString fingerprint = certificateFingerprint(mine("releasekey.x509.pem"));
    EXPECT_TRUE(child<QLabel>(*window, "label_KeyFingerprints")->text().contains(fingerprint));

    // The test key chosen later is the OTA pair that signs.
    select("pushButton_SignatureOTA", {chooseFile(mine("testkey.x509.pem")), chooseFile(mine("testkey.pk8"))});
    // The testkey pair takes the OTA slot: its flag is set and the releasekey flag is cleared, so
    // here only one OTA flag is set at a time.
    EXPECT_TRUE(isKeyAssigned(SigningKey::Testkey));
    EXPECT_FALSE(isKeyAssigned(SigningKey::Releasekey));

    select("pushButton_SignaturePlatform", {chooseFile(mine("platform.x509.pem")), chooseFile(mine("platform.pk8"))});
    EXPECT_TRUE(isKeyAssigned(SigningKey::Platform));
    // Only the private key is restricted to the owner; the certificate copy keeps 0644.
    EXPECT_EQ(modeOf("security/platform.pk8"), mode_t(0600));
    EXPECT_EQ(modeOf("security/platform.x509.pem"), mode_t(0644));

    // Default PWD clears every flag, leaves the files and the fields; going
    // back to Assign PWD does not bring the flags back.
    click("radioButton_DefaulKey");
    // After Default PWD, each of the three flags set above reads false.
    for (SigningKey key : {SigningKey::Testkey, SigningKey::Releasekey, SigningKey::Platform})
        EXPECT_FALSE(isKeyAssigned(key));
    EXPECT_FALSE(child<QWidget>(*window, "pushButton_SignatureOTA")->isEnabled());
    EXPECT_TRUE(QFile::exists("security/platform.pk8"));
    EXPECT_FALSE(field("lineEdit_PlatformSignature").isEmpty());
    // Switching back enables the buttons again, but no flag returns until a pair is selected anew.
    click("radioButton_AssignKey");
    EXPECT_FALSE(isKeyAssigned(SigningKey::Platform));
}

// A pair whose files cannot both be copied under a known pair name leaves security/ without files
// and sets no flag.
TEST_F(SignaturePage, PairsThatAreNotCopiedWholeLeaveNoFlag)
{
    click("radioButton_AssignKey");
    // A certificate of another name: nothing copied, no flag, the pair shown.
    ASSERT_TRUE(QFile::copy(mine("platform.x509.pem"), mine("product.x509.pem")));
    // "product" is not one of the pair names, yet the field still shows the chosen paths.
    select("pushButton_SignatureOTA", {chooseFile(mine("product.x509.pem")), chooseFile(mine("platform.pk8"))});
    // This passes both when security/ does not exist and when it exists without files.
    EXPECT_FALSE(QDir("security").exists() && !QDir("security").entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(isKeyAssigned(SigningKey::Releasekey) || isKeyAssigned(SigningKey::Testkey));
    EXPECT_EQ(field("lineEdit_OTASignature"), mine("product.x509.pem") + ";  " + mine("platform.pk8"));

    // The private key dialog cancelled: the certificate is not copied either.
    select("pushButton_SignatureMedia", {chooseFile(mine("platform.x509.pem")), &ModalAnswerer::close});
    EXPECT_FALSE(QFile::exists("security/media.x509.pem"));
    EXPECT_FALSE(isKeyAssigned(SigningKey::Media));

    // A copy that fails is reported and sets no flag.
    ASSERT_TRUE(QDir().mkpath("security/shared.pk8/occupied"));
    const QStringList shown = select("pushButton_SignatureShared",
                                     {chooseFile(mine("platform.x509.pem")), chooseFile(mine("platform.pk8"))});
    // There are three modals: the two file dialogs and the error box.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[2].startsWith("Error: Cannot copy")) << shown[2].toStdString();
    EXPECT_FALSE(isKeyAssigned(SigningKey::Shared));
    // Unlike the other-name case above, a failed copy also leaves the field empty.
    EXPECT_TRUE(field("lineEdit_SharedSignature").isEmpty());
    // The certificate is not left behind on its own after the private key copy fails.
    EXPECT_FALSE(QFile::exists("security/shared.x509.pem"));
}

// Generating OTA keys sets release-keys in the system and recovery props, writes dumpkey's list to
// the recovery's res/keys and stores the certificates in otacerts.zip.
TEST_F(SignaturePage, GeneratedOtaKeysGoIntoTheRecoveryAndTheSystem)
{
    // The system prop has "\n" line endings and a fingerprint ending in dev-keys. After
    // generation, both lines end in "\r\n" and the fingerprint's tag is release-keys as well.
    writeFile("tmp/level2/system/build.prop",
              "ro.build.tags=test-keys\nro.build.fingerprint=a/b/c:4.4.2/K/1:user/dev-keys\n");
    writeFile("tmp/level2/recovery/initrd/default.prop", "ro.build.tags=test-keys\r\n");
    writeFile("tmp/level2/recovery/initrd/res/keys", "old list\n");

    // Nothing typed: said, nothing changed.
    EXPECT_EQ(select("pushButton_GenerateKey", {}), QStringList{"Error: Please input OTA signature key!"});
    EXPECT_TRUE(readFile("tmp/level2/system/build.prop").contains("test-keys"));
    EXPECT_EQ(readFile("tmp/level2/recovery/initrd/default.prop"), "ro.build.tags=test-keys\r\n");
    EXPECT_EQ(readFile("tmp/level2/recovery/initrd/res/keys"), "old list\n");
    EXPECT_FALSE(QFile::exists("tmp/level2/system/etc/security/otacerts.zip"));

    // Two certificates through "extra", one path with blanks.
    click("radioButton_ExtraKey");
    ASSERT_TRUE(child<QWidget>(*window, "lineEdit_OTAKey_ext")->isEnabled());
    select("pushButton_ChooseBrowse1", {chooseFile(mine("releasekey.x509.pem"))});
    select("pushButton_ChooseBrowse2", {chooseFile(mine("testkey.x509.pem"))});
    EXPECT_EQ(field("lineEdit_OTAKey"), mine("releasekey.x509.pem"));
    EXPECT_EQ(select("pushButton_GenerateKey", {}), QStringList{"Info: Generate keys success!"});

    EXPECT_EQ(readFile("tmp/level2/system/build.prop"),
              "ro.build.tags=release-keys\r\nro.build.fingerprint=a/b/c:4.4.2/K/1:user/release-keys\r\n");
    EXPECT_EQ(readFile("tmp/level2/recovery/initrd/default.prop"), "ro.build.tags=release-keys\r\n");
    // The expected list is dumpkey's own output for both certificates in the same order, run from
    // the build directory.
    const ProcessResult direct =
        runProcess(buildDir() + "/dumpkey", {mine("releasekey.x509.pem"), mine("testkey.x509.pem")});
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(readFile("tmp/level2/recovery/initrd/res/keys"), direct.output);
    // The list has two "v4 {64," entries, one for each certificate.
    EXPECT_EQ(direct.output.count("v4 {64,"), 2);

    // The archive holds each certificate under its file name with unchanged bytes.
    const ArchiveResult certs = extractArchive("tmp/level2/system/etc/security/otacerts.zip", "certs");
    ASSERT_TRUE(certs.ok) << certs.error.toStdString();
    EXPECT_EQ(readFile("certs/releasekey.x509.pem"), readFile(mine("releasekey.x509.pem")));
    EXPECT_EQ(readFile("certs/testkey.x509.pem"), readFile(mine("testkey.x509.pem")));
    // The page shows the OTA certificate the system now carries.
    tabs()->setCurrentIndex(1);
    tabs()->setCurrentWidget(child<QWidget>(*window, "tab_Signature"));
    EXPECT_TRUE(child<QLabel>(*window, "label_KeyFingerprints")
                    ->text()
                    .contains("in the system: " + certificateFingerprint(mine("releasekey.x509.pem"))));

    // A certificate dumpkey refuses: the old list and archive stay.
    const QByteArray list = readFile("tmp/level2/recovery/initrd/res/keys");
    const QByteArray archive = readFile("tmp/level2/system/etc/security/otacerts.zip");
    writeFile("bad.x509.pem", "not a certificate");
    // The extra field now holds the bad file instead of testkey, while lineEdit_OTAKey still holds
    // releasekey.
    child<QLineEdit>(*window, "lineEdit_OTAKey_ext")->setText(QDir::current().filePath("bad.x509.pem"));
    const QStringList shown = select("pushButton_GenerateKey", {});
    // Only the error box appears; there is no success message.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Error: Cannot generate keys!")) << shown[0].toStdString();
    EXPECT_EQ(readFile("tmp/level2/recovery/initrd/res/keys"), list);
    EXPECT_EQ(readFile("tmp/level2/system/etc/security/otacerts.zip"), archive);
}

// confirmKeyChanges returns whether packing may go on. At a depth that re-signs, it asks when
// framework-res's current signer differs from the key the pack would sign it with.
TEST_F(SignaturePage, PackSaysWhenAKeyWouldChange)
{
    // framework-res signed with the product's platform key; the pack would
    // sign with the installation's default key.
    writeBuildProp("ro.build.version.release=4.4.2\n");
    // The apk goes to the first path candidate for framework-res in the 4.4 layout, under the
    // level2 root.
    const QString apk = level2Root() + apkSourceCandidates("framework-res", ApkLayout::From44).first();
    ASSERT_TRUE(writeSignedApk(apk, mine("platform.x509.pem"), mine("platform.pk8")));
    const QString fingerprint = certificateFingerprint(mine("platform.x509.pem"));

    // Not re-signing: no question.
    EXPECT_TRUE(window->confirmKeyChanges(DEPTH_PRODUCT_INFO));
    {
        // "Assign keys first" makes the call return false. The single question names the apk, its
        // current signer's fingerprint and the default platform key's fingerprint, and the
        // Signature tab stays in front.
        ModalAnswerer answerer({pressButton("Assign keys first")});
        EXPECT_FALSE(window->confirmKeyChanges(DEPTH_DEFAULT_SET));
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_TRUE(answerer.shown[0].text.contains("framework-res.apk"));
        EXPECT_TRUE(answerer.shown[0].text.contains(fingerprint));
        EXPECT_TRUE(answerer.shown[0].text.contains(certificateFingerprint("security/default/platform.x509.pem")));
        EXPECT_EQ(tabs()->currentWidget()->objectName(), "tab_Signature");
    }
    {
        // "Pack anyway" makes the call return true, and the run log records the apk, its key role
        // and its current signer.
        ModalAnswerer answerer({pressButton("Pack anyway")});
        EXPECT_TRUE(window->confirmKeyChanges(DEPTH_DEFAULT_SET));
    }
    EXPECT_TRUE(runLogText().contains("framework-res.apk (platform): signed now by " + fingerprint));

    // The same pair assigned: the pack goes on without a question.
    click("radioButton_AssignKey");
    select("pushButton_SignaturePlatform", {chooseFile(mine("platform.x509.pem")), chooseFile(mine("platform.pk8"))});
    // An answerer without handlers still records each modal, so an empty shown list means no
    // question was asked.
    ModalAnswerer none;
    EXPECT_TRUE(window->confirmKeyChanges(DEPTH_DEFAULT_SET));
    EXPECT_TRUE(none.shown.isEmpty());
}

TEST_F(SignaturePage, APairThatCannotSignIsRefusedWithItsReason)
{
    click("radioButton_AssignKey");
    // The certificate of one pair with the private key of another.
    QStringList shown = select("pushButton_SignaturePlatform",
                               {chooseFile(mine("platform.x509.pem")), chooseFile(mine("releasekey.pk8"))});
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[2].contains("do not belong together")) << shown[2].toStdString();
    EXPECT_FALSE(QFile::exists("security/platform.x509.pem"));
    EXPECT_FALSE(QFile::exists("security/platform.pk8"));
    EXPECT_FALSE(isKeyAssigned(SigningKey::Platform));
    EXPECT_TRUE(field("lineEdit_PlatformSignature").isEmpty());

    // An empty private key under the OTA name: nothing copied, no flag.
    ASSERT_TRUE(QDir().mkpath("empty"));
    ASSERT_TRUE(writeFile("empty/releasekey.pk8", QByteArray()));
    shown = select("pushButton_SignatureOTA",
                   {chooseFile(mine("releasekey.x509.pem")), chooseFile(QDir::current().filePath("empty/releasekey.pk8"))});
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[2].contains("is empty")) << shown[2].toStdString();
    EXPECT_FALSE(QFile::exists("security/releasekey.x509.pem"));
    // Neither OTA flag is set.
    EXPECT_FALSE(isKeyAssigned(SigningKey::Releasekey) || isKeyAssigned(SigningKey::Testkey));
}

// Two certificates with one file name from different folders get two entries. One keeps the name
// and the other gets "-2" inserted before ".x509.pem".
TEST_F(SignaturePage, OtaCertificatesOfOneFileNameGetEntriesOfTheirOwn)
{
    writeFile("tmp/level2/system/build.prop", "ro.build.tags=test-keys\n");
    writeFile("tmp/level2/recovery/initrd/default.prop", "ro.build.tags=test-keys\n");
    // Another releasekey.x509.pem, from another folder.
    ASSERT_TRUE(QDir().mkpath("other keys"));
    std::string error;
    ASSERT_TRUE(generateKeyPair("other keys", "releasekey", &error)) << error;
    click("radioButton_ExtraKey");
    child<QLineEdit>(*window, "lineEdit_OTAKey")->setText(mine("releasekey.x509.pem"));
    child<QLineEdit>(*window, "lineEdit_OTAKey_ext")->setText(QDir::current().filePath("other keys/releasekey.x509.pem"));
    EXPECT_EQ(select("pushButton_GenerateKey", {}), QStringList{"Info: Generate keys success!"});

    // zipinfo lists the entries as stored.
    ASSERT_TOOL(zipinfo, "zipinfo");
    const ProcessResult listed = runProcess(zipinfo, {"-1", "tmp/level2/system/etc/security/otacerts.zip"});
    ASSERT_TRUE(listed.ok()) << listed.output.toStdString();
    EXPECT_EQ(listed.output, "releasekey-2.x509.pem\nreleasekey.x509.pem\n");

    // The same file twice is stored once.
    child<QLineEdit>(*window, "lineEdit_OTAKey_ext")->setText(mine("releasekey.x509.pem"));
    EXPECT_EQ(select("pushButton_GenerateKey", {}), QStringList{"Info: Generate keys success!"});
    EXPECT_EQ(runProcess(zipinfo, {"-1", "tmp/level2/system/etc/security/otacerts.zip"}).output, "releasekey.x509.pem\n");
}
