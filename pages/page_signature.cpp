// Signature page: the keys that sign the system apks, and the OTA keys.

#include "page_signature.h"

#include "wrightbench.h"

#include "android/apkpipeline.h"
#include "android/otakeys.h"
#include "android/signingcheck.h"
#include "core/configitem.h"
#include "core/runlog.h"
#include "imageformats/atomicoutput.h"
#include "messageboxes.h"
#include "pipeline/depth.h"

#include "ui_page_signature.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayoutItem>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

namespace {

const QString kSecurity = QStringLiteral("./security/");

// The text and blanks up to width columns of the fixed-width font, so the
// lines of the fingerprint block line up: a Chinese character takes two.
QString padToColumns(const QString &text, int width)
{
    // The width is counted per UTF-16 unit: a character in one of the listed East Asian wide
    // ranges adds two columns, any other unit adds one. For example, "OTA" counts 3 columns, and
    // two wide characters count 4.
    int columns = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115f) || (u >= 0x2e80 && u <= 0xa4cf) || (u >= 0xac00 && u <= 0xd7a3)
                          || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xfe30 && u <= 0xfe4f) || (u >= 0xff00 && u <= 0xff60)
                          || (u >= 0xffe0 && u <= 0xffe6);
        columns += wide ? 2 : 1;
    }
    // At least one blank is always appended, so a caption as wide as or wider than the width still
    // stays apart from the text after it. For example, "OTA" with width 9 gets 6 blanks, and two
    // wide characters get 5.
    return text + QString(std::max(1, width - columns), QLatin1Char(' '));
}

// A box of this page: shown directly, not logged (it tells the user about
// their own input).
void criticalBox(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

} // namespace

void SignaturePageState::reset()
{
    // The verified-boot keys come back from the workspace's settings when
    // the new package is loaded (loadVerifiedBootKeys).
    *this = SignaturePageState();
    // Keys assigned for the previous package do not sign this one's apks.
    clearAssignedKeys();
}

void Wrightbench::setUpSignaturePage()
{
    // The shipped keys sign the apks; the fields for assigned keys and the
    // second OTA certificate open up when those are chosen.
    uiSignature->radioButton_DefaulKey->setChecked(true);
    // These are the assigned-key fields and buttons, plus the second OTA certificate field and its
    // browse button. handleSignatureRadioBtn and handlepushButton_ExtraKey enable them again
    // later.
    for (QWidget *w : std::initializer_list<QWidget *>{
             uiSignature->lineEdit_OTASignature, uiSignature->lineEdit_PlatformSignature,
             uiSignature->lineEdit_MediaSignature, uiSignature->lineEdit_SharedSignature,
             uiSignature->pushButton_SignatureOTA, uiSignature->pushButton_SignaturePlatform,
             uiSignature->pushButton_SignatureMedia, uiSignature->pushButton_SignatureShared,
             uiSignature->lineEdit_OTAKey_ext, uiSignature->pushButton_ChooseBrowse2})
        w->setEnabled(false);
    // The fixed-width font is what makes the column counting of padToColumns line the fingerprint
    // rows up.
    uiSignature->label_KeyFingerprints->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // A click on any button of the group reaches handleSignatureRadioBtn, which uses the checked
    // button's object name to decide what to do.
    connect(uiSignature->buttonGroupSignature, &QButtonGroup::idClicked, this, &Wrightbench::handleSignatureRadioBtn);
    connect(uiSignature->pushButton_SignatureOTA, &QPushButton::clicked, this,
            &Wrightbench::handlepushButton_SignatureOTA);
    connect(uiSignature->pushButton_SignaturePlatform, &QPushButton::clicked, this,
            &Wrightbench::handlepushButton_SignaturePlatform);
    connect(uiSignature->pushButton_SignatureMedia, &QPushButton::clicked, this,
            &Wrightbench::handlepushButton_SignatureMedia);
    connect(uiSignature->pushButton_SignatureShared, &QPushButton::clicked, this,
            &Wrightbench::handlepushButton_SignatureShared);
    connect(uiSignature->pushButton_ChooseBrowse1, &QPushButton::clicked, this,
            &Wrightbench::handlepushButton_ChooseKeyBrowse1);
    connect(uiSignature->pushButton_ChooseBrowse2, &QPushButton::clicked, this,
            &Wrightbench::handlepushButton_ChooseKeyBrowse2);
    // Only this radio button opens the second OTA certificate field; it is wired separately from
    // the signature button group.
    connect(uiSignature->radioButton_ExtraKey, &QRadioButton::clicked, this, &Wrightbench::handlepushButton_ExtraKey);
    connect(uiSignature->pushButton_GenerateKey, &QPushButton::clicked, this,
            &Wrightbench::handlepushButton_GenerateKey);
    connect(uiSignature->checkBox_AvbDisableVerification, &QCheckBox::toggled, this,
            &Wrightbench::handleAvbDisableVerification);
    // Before any package is loaded, this builds an empty slot grid and the note asking for a
    // package.
    showVerifiedBootSlots();
    // The fingerprints follow the unpacked system: read when the page is shown.
    if (auto *tabs = findChild<QTabWidget *>(QStringLiteral("tabWidget"))) {
        QWidget *page = findChild<QWidget *>(QStringLiteral("tab_Signature"));
        // The lambda compares the current tab with the captured tab_Signature widget, so switching
        // to any other tab does not reread the fingerprints.
        connect(tabs, &QTabWidget::currentChanged, this, [this, tabs, page] {
            if (tabs->currentWidget() == page)
                showKeyFingerprints();
        });
    }
    // The block is also filled once at setup, so the label is not empty before the first tab
    // change.
    showKeyFingerprints();
}

void Wrightbench::showKeyFingerprints()
{
    struct Row
    {
        QString caption;
        QString keyType;
        // Whether a key of this row is assigned in ./security/; when false, the row shows that the
        // default key signs.
        bool assigned;
        // The file stem in ./security/. It differs from keyType only for OTA, where a releasekey
        // assignment reads releasekey.x509.pem.
        QString assignedName;
    };
    // The OTA row reads releasekey only when releasekey is assigned and testkey is not.
    // handlepushButton_SignatureOTA keeps at most one of the two assigned.
    const bool release = isKeyAssigned(SigningKey::Releasekey) && !isKeyAssigned(SigningKey::Testkey);
    const Row rows[] = {
        {tr("OTA"), QStringLiteral("testkey"),
         isKeyAssigned(SigningKey::Testkey) || isKeyAssigned(SigningKey::Releasekey),
         release ? QStringLiteral("releasekey") : QStringLiteral("testkey")},
        {tr("Platform"), QStringLiteral("platform"), isKeyAssigned(SigningKey::Platform), QStringLiteral("platform")},
        {tr("Media"), QStringLiteral("media"), isKeyAssigned(SigningKey::Media), QStringLiteral("media")},
        {tr("Shared"), QStringLiteral("shared"), isKeyAssigned(SigningKey::Shared), QStringLiteral("shared")},
    };
    // The system counts as unpacked when its build.prop exists under ./tmp/level2/system; without
    // it, every row says "not unpacked".
    const bool unpacked = QFileInfo::exists(QStringLiteral("./tmp/level2/system/build.prop"));
    QStringList lines;
    for (const Row &row : rows) {
        QString assigned = tr("none (the default key signs)");
        if (row.assigned) {
            // For example, the Media row reads ./security/media.x509.pem. An empty fingerprint
            // means the file could not be read as a certificate.
            assigned = certificateFingerprint(kSecurity + row.assignedName + QStringLiteral(".x509.pem"));
            if (assigned.isEmpty())
                assigned = tr("unreadable certificate");
        }
        QString system;
        if (unpacked) {
            // The OTA certificate the system carries is the one its updates
            // are checked against.
            if (row.keyType == QLatin1String("testkey"))
                system = archiveCertificateFingerprint(systemOtaCertsPath());
            // For the OTA row, an empty result from the OTA certificate archive falls back to the
            // fingerprint of apks signed with testkey.
            if (system.isEmpty())
                system = systemFingerprintFor(row.keyType);
            if (system.isEmpty())
                system = tr("no signed apk of this key");
        } else {
            system = tr("not unpacked");
        }
        // Each key gives two lines: a caption padded to 9 columns with the assigned fingerprint,
        // then 9 blanks with the system's fingerprint. The four keys give eight lines.
        lines << padToColumns(row.caption, 9) + tr("assigned: %1").arg(assigned);
        lines << QString(9, QLatin1Char(' ')) + tr("in the system: %1").arg(system);
    }
    uiSignature->label_KeyFingerprints->setText(lines.join(QLatin1Char('\n')));
}

void Wrightbench::handleSignatureRadioBtn()
{
    QAbstractButton *checked = uiSignature->buttonGroupSignature->checkedButton();
    // With no checked button the mode is empty, which is neither of the two names, so nothing
    // changes.
    const QString mode = checked ? checked->objectName() : QString();
    const bool assign = mode == QLatin1String("radioButton_AssignKey");
    // Any other button of the group returns here and leaves the fields and the assignments as they
    // are.
    if (mode != QLatin1String("radioButton_DefaulKey") && !assign)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{
             uiSignature->lineEdit_OTASignature, uiSignature->lineEdit_PlatformSignature,
             uiSignature->lineEdit_MediaSignature, uiSignature->lineEdit_SharedSignature,
             uiSignature->pushButton_SignatureOTA, uiSignature->pushButton_SignaturePlatform,
             uiSignature->pushButton_SignatureMedia, uiSignature->pushButton_SignatureShared})
        w->setEnabled(assign);
    // Switching back to the default key drops every assignment, so the pack signs with the default
    // keys again. The fingerprint block is refreshed to say so.
    if (!assign) {
        // The pairs stay in ./security/ and in the fields, unused.
        clearAssignedKeys();
        showKeyFingerprints();
    }
}

QString Wrightbench::chooseKeyFile(const QString &title, const QString &filter)
{
    // The dialog opens in the working directory; a cancelled dialog gives an empty path, which
    // every caller treats as "stop without change".
    const QString path = QFileDialog::getOpenFileName(this, title, QStringLiteral("./"), filter);
    if (path.isEmpty())
        qDebug() << "file name is empty";
    return path;
}

bool Wrightbench::installKeyPair(const QString &certificate, const QString &privateKey, const QString &keyName)
{
    // A pair that cannot sign is refused now, with its reason, and nothing
    // is copied: otherwise it would fail only deep in a pack.
    if (const QString why = checkSigningPair(certificate, privateKey); !why.isEmpty()) {
        // checkSigningPair returns an empty string when the pair can sign; any other text is its
        // reason for refusing.
        errorBox(this, tr("Error"), tr("This pair cannot sign apks: %1").arg(why));
        return false;
    }
    // In each pair, the first entry is the source and the second is the destination in
    // ./security/. For example, keyName "media" gives media.x509.pem and media.pk8.
    const QString pairs[2][2] = {{certificate, kSecurity + keyName + QStringLiteral(".x509.pem")},
                                 {privateKey, kSecurity + keyName + QStringLiteral(".pk8")}};
    // The certificate in place before, put back when the private key cannot
    // follow it: the folder never holds a certificate beside another key.
    const QString previousCopy = pairs[0][1] + QStringLiteral(".previous");
    // A leftover backup from an earlier call is removed first, so the restore below can only bring
    // back the certificate that is in place now.
    QFile::remove(previousCopy);
    // hadCertificate is false when there was no certificate, and also when its backup copy failed.
    // In either case a failed private key copy removes the new certificate instead of restoring
    // one.
    const bool hadCertificate = QFile::exists(pairs[0][1]) && installKeyFile(pairs[0][1], previousCopy, false);
    bool ok = true;
    // The certificate is copied before the private key, and the loop stops at the first failure;
    // the private key is never copied after a failed certificate.
    for (int i = 0; i < 2 && ok; ++i) {
        logInfo(QStringLiteral("Replace ") + pairs[i][0]);
        QString why;
        if (!installKeyFile(pairs[i][0], pairs[i][1], i == 1, &why)) {
            errorBox(this, tr("Error"), tr("Cannot copy %1 to %2: %3").arg(pairs[i][0], pairs[i][1], why));
            ok = false;
            // Only a failed private key copy needs undoing, because by then the new certificate is
            // already in place beside the old key.
            if (i == 1) {
                if (hadCertificate)
                    installKeyFile(previousCopy, pairs[0][1], false);
                else
                    QFile::remove(pairs[0][1]);
            }
        }
    }
    // The backup is removed on every path, success or failure, so no .previous file stays in
    // ./security/.
    QFile::remove(previousCopy);
    return ok;
}

void Wrightbench::assignKeyPair(SigningKey key, const QString &keyName, QLineEdit *field)
{
    QString certificateFilter;
    QString privateKeyFilter;
    switch (key) {
    case SigningKey::Platform:
        certificateFilter = tr("PassWord files (platform.x509.pem)");
        privateKeyFilter = tr("PassWord files (platform.pk8)");
        break;
    case SigningKey::Media:
        certificateFilter = tr("PassWord files (media.x509.pem)");
        privateKeyFilter = tr("PassWord files (media.pk8)");
        break;
    // Shared and any other key take this branch; callers pass only Platform, Media or Shared.
    default:
        certificateFilter = tr("PassWord files (shared.x509.pem)");
        privateKeyFilter = tr("PassWord files (shared.pk8)");
        break;
    }
    // Both files are chosen before either is copied: a pair is replaced
    // whole or not at all, never a new certificate beside an old key.
    const QString certificate = chooseKeyFile(tr("Choose pem file"), certificateFilter);
    // Cancelling either dialog returns before installKeyPair, so ./security/ and the assignment
    // stay unchanged.
    if (certificate.isEmpty())
        return;
    const QString privateKey = chooseKeyFile(tr("Choose pk8 file"), privateKeyFilter);
    if (privateKey.isEmpty())
        return;
    if (!installKeyPair(certificate, privateKey, keyName))
        return;
    // The key counts as assigned only after both files were copied; a refused or failed pair
    // leaves the assignment and the field as they were.
    setKeyAssigned(key, true);
    // The field shows the source paths, not the copies in ./security/, separated by a semicolon
    // and two blanks.
    field->setText(certificate + QStringLiteral(";  ") + privateKey);
    showKeyFingerprints();
}

void Wrightbench::handlepushButton_SignatureOTA()
{
    const QString certificate =
        chooseKeyFile(tr("Choose pem file"), tr("PassWord files (testkey.x509.pem releasekey.x509.pem)"));
    if (certificate.isEmpty())
        return;
    // The key name comes from the certificate's file name alone. The private key's name is not
    // compared with it, so the pair is checked only by installKeyPair.
    const QString fileName = QFileInfo(certificate).fileName();
    QString keyName;
    if (fileName == QLatin1String("releasekey.x509.pem"))
        keyName = QStringLiteral("releasekey");
    else if (fileName == QLatin1String("testkey.x509.pem"))
        keyName = QStringLiteral("testkey");
    const QString privateKey = chooseKeyFile(tr("Choose pk8 file"), tr("PassWord files (testkey.pk8 releasekey.pk8)"));
    if (privateKey.isEmpty())
        return;
    // Only releasekey.x509.pem or testkey.x509.pem is copied. With any other file name, the choice
    // is logged and shown in the field, and the OTA assignment stays as it was.
    if (!keyName.isEmpty()) {
        if (!installKeyPair(certificate, privateKey, keyName))
            return;
        // One OTA pair signs: the one chosen last.
        const bool release = keyName == QLatin1String("releasekey");
        setKeyAssigned(SigningKey::Releasekey, release);
        setKeyAssigned(SigningKey::Testkey, !release);
    } else {
        logInfo(QStringLiteral("Replace ") + certificate);
        logInfo(QStringLiteral("Replace ") + privateKey);
    }
    // The field is set in both branches, including when no file was copied.
    uiSignature->lineEdit_OTASignature->setText(certificate + QStringLiteral(";  ") + privateKey);
    showKeyFingerprints();
}

void Wrightbench::handlepushButton_SignaturePlatform()
{
    assignKeyPair(SigningKey::Platform, QStringLiteral("platform"), uiSignature->lineEdit_PlatformSignature);
}

void Wrightbench::handlepushButton_SignatureMedia()
{
    assignKeyPair(SigningKey::Media, QStringLiteral("media"), uiSignature->lineEdit_MediaSignature);
}

void Wrightbench::handlepushButton_SignatureShared()
{
    assignKeyPair(SigningKey::Shared, QStringLiteral("shared"), uiSignature->lineEdit_SharedSignature);
}

void Wrightbench::handlepushButton_ChooseKeyBrowse1()
{
    const QString path =
        chooseKeyFile(tr("Choose pem file"), tr("PassWord files (testkey.x509.pem releasekey.x509.pem)"));
    // Cancelling leaves the field's earlier text. A chosen file is stored as an absolute path, so
    // it does not depend on the working directory.
    if (!path.isEmpty())
        uiSignature->lineEdit_OTAKey->setText(QFileInfo(path).absoluteFilePath());
}

void Wrightbench::handlepushButton_ChooseKeyBrowse2()
{
    const QString path =
        chooseKeyFile(tr("Choose pem file"), tr("PassWord files (testkey.x509.pem releasekey.x509.pem)"));
    if (!path.isEmpty())
        uiSignature->lineEdit_OTAKey_ext->setText(QFileInfo(path).absoluteFilePath());
}

void Wrightbench::handlepushButton_ExtraKey()
{
    // The state is read after the click, so unchecking the button disables the field again. Text
    // already in the field stays, but handlepushButton_GenerateKey ignores it.
    const bool extra = uiSignature->radioButton_ExtraKey->isChecked();
    uiSignature->lineEdit_OTAKey_ext->setEnabled(extra);
    uiSignature->pushButton_ChooseBrowse2->setEnabled(extra);
}

void Wrightbench::handlepushButton_GenerateKey()
{
    const QString first = uiSignature->lineEdit_OTAKey->text();
    // The first OTA certificate is required; the second is optional.
    if (first.isEmpty()) {
        criticalBox(this, tr("Error"), tr("Please input OTA signature key!"));
        return;
    }
    // Both props are tried even when the first fails. A failure is only reported, and key
    // generation still goes on.
    for (const QString &prop : {QStringLiteral("./tmp/level2/recovery/initrd/default.prop"),
                                QStringLiteral("./tmp/level2/system/build.prop")}) {
        QString why;
        if (!rewriteBuildTags(prop, &why)) {
            logInfo(QStringLiteral("Cannot open prop! ") + why);
            criticalBox(this, tr("Error"), tr("Cannot open prop!"));
        }
    }
    // The second certificate is added only when the extra key is checked and its field is not
    // empty, so the list holds one or two paths.
    QStringList certificates{first};
    const QString second = uiSignature->lineEdit_OTAKey_ext->text();
    if (uiSignature->radioButton_ExtraKey->isChecked() && !second.isEmpty())
        certificates << second;

    QString detail;
    // Each result value gets its own box. DumpkeyFailed and KeyListNotWritten share a message,
    // with the detail added on a new line when there is one.
    switch (installOtaKeys(certificates, &detail)) {
    case OtaKeysResult::Ok:
        infoBox(this, tr("Info"), tr("Generate keys success!"));
        return;
    case OtaKeysResult::NoRecovery:
        criticalBox(this, tr("Error"), tr("Cannot generate keys: the recovery is not unpacked!"));
        return;
    case OtaKeysResult::DumpkeyFailed:
    case OtaKeysResult::KeyListNotWritten:
        criticalBox(this, tr("Error"),
                    detail.isEmpty() ? tr("Cannot generate keys!") : tr("Cannot generate keys!") + QLatin1Char('\n') + detail);
        return;
    case OtaKeysResult::ArchiveFailed:
        criticalBox(this, tr("Error"), tr("Cannot make %1: %2").arg(systemOtaCertsPath(), detail));
        return;
    }
}

// ---- Verified-boot keys

namespace {

// The assignments live in one item of the workspace's settings, a JSON
// object by slot name: {"vbmeta": {"file": PATH, "signer": HEX}}, where
// signer is the SHA-256 of the public key the slot's vbmeta was signed with
// when the key was assigned. Only the path is kept, never the key itself.
const QString kVbmetaKeysItem = QStringLiteral("VbmetaKeys");

QJsonObject storedVbmetaKeys()
{
    // An empty item, text that is not JSON, or JSON that is not an object all give an empty
    // object, which means no slot has a stored key.
    const QJsonDocument doc = QJsonDocument::fromJson(getConfigItem(kVbmetaKeysItem).toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool storeVbmetaKeys(const QJsonObject &keys, QString *error)
{
    // The object is stored as compact JSON on one line. A failure is reported through error, and
    // the caller decides how to show it.
    return setConfigItem(kVbmetaKeysItem, QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact)), error);
}

QString signerDigest(const QByteArray &publicKey)
{
    // The digest is 64 lowercase hex characters, the form kept under "signer".
    return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex());
}

const VbmetaKeySlot *findSlot(const VbmetaKeySlots &read, const QString &name)
{
    // The first slot with the name wins. The pointer is into read.keySlots and stays valid only
    // while that list is not changed.
    for (const VbmetaKeySlot &slot : read.keySlots)
        if (slot.name == name)
            return &slot;
    return nullptr;
}

// Why a key cannot sign the slot, in the user's words.
QString vbmetaKeyRefusal(const VbmetaKeyCheck &check, const VbmetaKeySlot &slot)
{
    // None breaks out of the switch and gives an empty string, so a key that passed has no refusal
    // text.
    switch (check.problem) {
    case VbmetaKeyProblem::None:
        break;
    case VbmetaKeyProblem::Unreadable:
        return Wrightbench::tr("the file cannot be read: %1").arg(check.detail);
    case VbmetaKeyProblem::Encrypted:
        return Wrightbench::tr("the private key is protected by a passphrase; vbmeta is signed with an unencrypted "
                               "PEM key");
    case VbmetaKeyProblem::NotPrivateKey:
        return Wrightbench::tr("the file holds no PEM private key (a certificate or a public key cannot sign)");
    case VbmetaKeyProblem::NotRsa:
        return Wrightbench::tr("the key is of type %1; vbmeta is signed with RSA keys").arg(check.keyType);
    case VbmetaKeyProblem::WrongSize:
        // A slot's key size is zero when its algorithm is not known; the message then lists the
        // sizes allowed instead of the one needed.
        if (slot.keyBits)
            return Wrightbench::tr("it is an RSA key of %1 bits; %2 is signed with %3, which needs %4 bits")
                .arg(check.bits)
                .arg(slot.name, slot.algorithmName)
                .arg(slot.keyBits);
        return Wrightbench::tr("it is an RSA key of %1 bits; vbmeta keys have 2048, 4096 or 8192 bits").arg(check.bits);
    case VbmetaKeyProblem::BadExponent:
        return Wrightbench::tr("its public exponent is not 65537, which vbmeta signing needs");
    case VbmetaKeyProblem::NotChained:
        return Wrightbench::tr("it is not the key %1 chains %2 to: the bootloader checks %2 against the public key "
                               "in the chain descriptor of %1 and would refuse %2 signed with this key")
            .arg(slot.parent, slot.name);
    }
    return QString();
}

QString slotWidgetName(const char *kind, const QString &slot)
{
    // For example, kind "lineEdit_VbmetaKey" and slot "vbmeta" give "lineEdit_VbmetaKey_vbmeta".
    // chooseVerifiedBootKey finds the slot's widgets by these names.
    return QLatin1String(kind) + QLatin1Char('_') + slot;
}

} // namespace

void Wrightbench::loadVerifiedBootKeys()
{
    SignaturePageState &page = *signaturePage;
    // Set before the read, so a read that fails still shows its error note instead of the "Load a
    // package" note.
    page.vbmetaLoaded = true;
    page.vbmeta = readVbmetaKeySlots(QStringLiteral("./tmp/level1"));
    if (!page.vbmeta.error.isEmpty())
        logWarning(QStringLiteral("Verified-boot keys: ") + page.vbmeta.error);

    // The keys of a package with vbmeta are assigned on this page whatever
    // the depth; the apk keys only when the system apks were unpacked.
    QWidget *tabPage = findChild<QWidget *>(QStringLiteral("tab_Signature"));
    // This only runs when the package has vbmeta. While pages are held, the tab is not enabled
    // now; instead its entry in heldPages.tabs is marked so it is enabled when the pages are
    // released.
    if (auto *tabs = findChild<QTabWidget *>(QStringLiteral("tabWidget")); tabs && page.vbmeta.hasVbmeta) {
        const int tab = tabs->indexOf(tabPage);
        if (tab >= 0 && !heldPages.active)
            tabs->setTabEnabled(tab, true);
        else if (tab >= 0 && tab < heldPages.tabs.size())
            heldPages.tabs[tab] = true;
    }
    // The apk key groups follow the unpack depth, independently of the verified-boot slots below.
    const bool apks = depth & DEPTH_DEFAULT_SET;
    uiSignature->groupBox_SignatureKeys->setEnabled(apks);
    uiSignature->groupBox_3->setEnabled(apks);

    // The assignments kept in the workspace's settings, for the slots of this
    // package whose key still fits: a chained slot's key must be the one its
    // parent names; vbmeta's must be the key it is signed with, or it was
    // assigned while vbmeta was signed with the key it is signed with now.
    // A package without vbmeta leaves them as they are.
    const QJsonObject stored = storedVbmetaKeys();
    // With no readable slots, every stored entry is kept. Otherwise only entries of this package's
    // slots that pass below are kept, so entries for slot names this package lacks are dropped
    // from the settings.
    QJsonObject kept = page.vbmeta.keySlots.isEmpty() ? stored : QJsonObject();
    for (const VbmetaKeySlot &slot : page.vbmeta.keySlots) {
        const QJsonObject entry = stored.value(slot.name).toObject();
        const QString file = entry.value(QStringLiteral("file")).toString();
        // A slot with no stored file stays unassigned, and its entry is not carried into the kept
        // object.
        if (file.isEmpty())
            continue;
        const VbmetaKeyCheck check = checkVbmetaKey(file, slot);
        // A chained slot passes on the key check alone. For vbmeta, suppose the key was assigned
        // while vbmeta was signed with key A, so the stored signer is the digest of A. If the
        // package is now signed with B and the file holds C, neither test holds and the assignment
        // is dropped.
        const bool sameSigner = !slot.parent.isEmpty() || check.publicKey == slot.signedWith
                                || entry.value(QStringLiteral("signer")).toString() == signerDigest(slot.signedWith);
        if (!check.ok() || !sameSigner) {
            logInfo(QStringLiteral("Verified-boot key for %1 unassigned: %2 does not fit this package (%3)")
                        .arg(slot.name, file,
                             check.ok() ? QStringLiteral("it was assigned for a vbmeta signed with another key")
                                        : vbmetaKeyRefusal(check, slot)));
            continue;
        }
        page.vbmetaKeyFiles.insert(slot.name, file);
        page.vbmetaPublicKeys.insert(slot.name, check.publicKey);
        kept.insert(slot.name, entry);
        logInfo(QStringLiteral("Verified-boot key for %1: %2").arg(slot.name, file));
    }
    // The settings are written only when an entry was dropped. A failed write is logged, and the
    // assignments made above still hold until the next load.
    if (kept != stored) {
        QString error;
        if (!storeVbmetaKeys(kept, &error))
            logWarning(QStringLiteral("Cannot update the verified-boot keys in the settings: ") + error);
    }
    showVerifiedBootSlots();
}

void Wrightbench::showVerifiedBootSlots()
{
    const SignaturePageState &page = *signaturePage;
    QGridLayout *grid = uiSignature->gridLayout_VerifiedBootSlots;
    // Every row is deleted and rebuilt on each call, including its widgets and their connections,
    // so the grid always matches page.vbmeta.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QString note;
    // The note follows the first case that holds: nothing loaded, no vbmeta, vbmeta present but
    // unreadable, and otherwise an explanation of the pack's signing.
    if (!page.vbmetaLoaded)
        note = tr("Load a package to see the keys its vbmeta is signed with.");
    else if (!page.vbmeta.hasVbmeta)
        note = tr("The loaded package has no vbmeta: it carries no verified-boot metadata, and its pack needs no key.");
    else if (page.vbmeta.keySlots.isEmpty())
        note = tr("vbmeta of the loaded package cannot be read (%1); the pack stops at it.").arg(page.vbmeta.error);
    else
        note = tr("When a partition that vbmeta covers has changed, the pack signs that vbmeta again with the key "
                  "assigned here (an unencrypted PEM RSA private key). The key files stay where they are; only their "
                  "paths are remembered.");
    // The note can carry the read error's text, so it is shown as plain text.
    uiSignature->label_VerifiedBootNote->setTextFormat(Qt::PlainText);
    uiSignature->label_VerifiedBootNote->setText(note);

    QWidget *group = uiSignature->groupBox_VerifiedBootKeys;
    int row = 0;
    for (const VbmetaKeySlot &slot : page.vbmeta.keySlots) {
        // Names come from the image: shown as they are, never as markup.
        auto *name = new QLabel(slot.name, group);
        name->setObjectName(slotWidgetName("label_VbmetaSlot", slot.name));
        name->setTextFormat(Qt::PlainText);
        auto *algorithm = new QLabel(slot.algorithmName.isEmpty() ? tr("unreadable") : slot.algorithmName, group);
        algorithm->setObjectName(slotWidgetName("label_VbmetaAlgorithm", slot.name));
        algorithm->setTextFormat(Qt::PlainText);
        if (!slot.problem.isEmpty())
            algorithm->setToolTip(slot.problem);
        // The field starts with the key assigned by loadVerifiedBootKeys, or with the placeholder
        // when there is none.
        auto *file = new QLineEdit(page.vbmetaKeyFiles.value(slot.name), group);
        file->setObjectName(slotWidgetName("lineEdit_VbmetaKey", slot.name));
        file->setReadOnly(true);
        file->setPlaceholderText(tr("no key assigned"));
        auto *choose = new QPushButton(tr("Choose..."), group);
        choose->setObjectName(slotWidgetName("pushButton_VbmetaKeyChoose", slot.name));
        auto *exportKey = new QPushButton(tr("Export public key..."), group);
        exportKey->setObjectName(slotWidgetName("pushButton_VbmetaKeyExport", slot.name));
        // Export needs a public key taken from a checked private key, so it stays disabled until a
        // key is assigned.
        exportKey->setEnabled(page.vbmetaPublicKeys.contains(slot.name));
        // The name is copied so the lambdas do not hold a reference into page.vbmeta, which the
        // next load replaces.
        const QString slotName = slot.name;
        connect(choose, &QPushButton::clicked, this, [this, slotName] { chooseVerifiedBootKey(slotName); });
        connect(exportKey, &QPushButton::clicked, this, [this, slotName] { exportVerifiedBootKey(slotName); });
        grid->addWidget(name, row, 0);
        grid->addWidget(algorithm, row, 1);
        grid->addWidget(file, row, 2);
        grid->addWidget(choose, row, 3);
        grid->addWidget(exportKey, row, 4);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    // The disable-verification option makes sense only when vbmeta was read with at least one key
    // slot.
    const bool usable = !page.vbmeta.keySlots.isEmpty();
    uiSignature->checkBox_AvbDisableVerification->setEnabled(usable);
    // The blocker keeps setChecked from calling handleAvbDisableVerification, which would
    // otherwise show its confirmation box on a redraw.
    const QSignalBlocker quiet(uiSignature->checkBox_AvbDisableVerification);
    uiSignature->checkBox_AvbDisableVerification->setChecked(page.vbmetaVerificationDisabled);
}

void Wrightbench::chooseVerifiedBootKey(const QString &slotName)
{
    SignaturePageState &page = *signaturePage;
    const VbmetaKeySlot *slot = findSlot(page.vbmeta, slotName);
    // A slot name that is not in the loaded package leaves everything unchanged.
    if (!slot)
        return;
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose the verified-boot key of %1").arg(slotName),
                                                      QStringLiteral("./"),
                                                      tr("PEM private keys (*.pem *.key);;All files (*)"));
    if (path.isEmpty()) {
        qDebug() << "file name is empty";
        return;
    }
    const QString file = QFileInfo(path).absoluteFilePath();
    const VbmetaKeyCheck check = checkVbmetaKey(file, *slot);
    if (!check.ok()) {
        // The slot keeps the key it had.
        errorBox(this, tr("Error"), tr("This key cannot sign %1: %2").arg(slotName, vbmetaKeyRefusal(check, *slot)));
        return;
    }
    page.vbmetaKeyFiles.insert(slotName, file);
    page.vbmetaPublicKeys.insert(slotName, check.publicKey);
    logInfo(QStringLiteral("Verified-boot key for %1: %2").arg(slotName, file));
    // The slot's own widgets are updated by their object names, without rebuilding the grid.
    if (auto *field = findChild<QLineEdit *>(slotWidgetName("lineEdit_VbmetaKey", slotName)))
        field->setText(file);
    if (auto *exportKey = findChild<QPushButton *>(slotWidgetName("pushButton_VbmetaKeyExport", slotName)))
        exportKey->setEnabled(true);

    // Reading the stored object again keeps the entries of the other slots. The signer recorded is
    // the digest of the key vbmeta is signed with now, which loadVerifiedBootKeys compares on the
    // next load.
    QJsonObject stored = storedVbmetaKeys();
    stored.insert(slotName, QJsonObject{{QStringLiteral("file"), file},
                                        {QStringLiteral("signer"), signerDigest(slot->signedWith)}});
    QString error;
    // The assignment in the page state holds regardless; a failed write means only that the next
    // load will not find it.
    if (!storeVbmetaKeys(stored, &error))
        warningBox(this, tr("Warning"),
                   tr("The key is assigned until the next load, but the workspace's settings cannot keep it: %1")
                       .arg(error));
}

void Wrightbench::exportVerifiedBootKey(const QString &slotName)
{
    const QByteArray publicKey = signaturePage->vbmetaPublicKeys.value(slotName);
    // There is nothing to export until a key for the slot has passed its check in this session or
    // at load.
    if (publicKey.isEmpty())
        return;
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Export the public key of %1").arg(slotName), QStringLiteral("./%1_public_key.bin").arg(slotName),
        tr("Public keys (*.bin);;All files (*)"));
    if (path.isEmpty()) {
        qDebug() << "file name is empty";
        return;
    }
    std::string why;
    // writeFileAtomically takes the path in the local 8-bit encoding and the key bytes as they
    // are. On failure it fills why, which is shown in the error box.
    if (!writeFileAtomically(QFile::encodeName(path).toStdString(),
                             std::string_view(publicKey.constData(), std::size_t(publicKey.size())), why)) {
        errorBox(this, tr("Error"), tr("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(why.c_str())));
        return;
    }
    infoBox(this, tr("Info"),
            tr("The public key of %1 was written to %2 in the form a bootloader embeds.").arg(slotName, path));
}

void Wrightbench::handleAvbDisableVerification(bool checked)
{
    SignaturePageState &page = *signaturePage;
    if (checked) {
        QMessageBox box(QMessageBox::Warning, tr("Warning"),
                        tr("A package packed with verification disabled carries vbmeta flags that tell the "
                           "bootloader to skip verified boot. An unlocked device boots it without checking its "
                           "partitions; a locked device refuses to boot it. Use it only on unlocked development "
                           "devices.\n\nPack with verification disabled?"),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        // Any answer but Yes undoes the check with signals blocked, so this handler does not run
        // again, and vbmetaVerificationDisabled keeps its earlier value.
        if (box.exec() != QMessageBox::Yes) {
            const QSignalBlocker quiet(uiSignature->checkBox_AvbDisableVerification);
            uiSignature->checkBox_AvbDisableVerification->setChecked(false);
            return;
        }
    }
    // Unchecking needs no confirmation and takes effect at once.
    page.vbmetaVerificationDisabled = checked;
    logInfo(checked ? QStringLiteral("The pack disables verified boot in vbmeta")
                    : QStringLiteral("The pack keeps verified boot in vbmeta"));
}
