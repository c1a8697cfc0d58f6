// Signature page: the keys that sign the system apks, and the OTA keys.

#include "page_signature.h"

#include "wrightbench.h"

#include "android/apkpipeline.h"
#include "android/otakeys.h"
#include "android/signingcheck.h"
#include "core/runlog.h"
#include "messageboxes.h"

#include "ui_page_signature.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QTabWidget>

#include <algorithm>

namespace {

const QString kSecurity = QStringLiteral("./security/");

// The text and blanks up to width columns of the fixed-width font, so the
// lines of the fingerprint block line up: a Chinese character takes two.
QString padToColumns(const QString &text, int width)
{
    int columns = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115f) || (u >= 0x2e80 && u <= 0xa4cf) || (u >= 0xac00 && u <= 0xd7a3)
                          || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xfe30 && u <= 0xfe4f) || (u >= 0xff00 && u <= 0xff60)
                          || (u >= 0xffe0 && u <= 0xffe6);
        columns += wide ? 2 : 1;
    }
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
    *this = SignaturePageState();
    // Keys assigned for the previous package do not sign this one's apks.
    clearAssignedKeys();
}

void Wrightbench::setUpSignaturePage()
{
    // The shipped keys sign the apks; the fields for assigned keys and the
    // second OTA certificate open up when those are chosen.
    uiSignature->radioButton_DefaulKey->setChecked(true);
    for (QWidget *w : std::initializer_list<QWidget *>{
             uiSignature->lineEdit_OTASignature, uiSignature->lineEdit_PlatformSignature,
             uiSignature->lineEdit_MediaSignature, uiSignature->lineEdit_SharedSignature,
             uiSignature->pushButton_SignatureOTA, uiSignature->pushButton_SignaturePlatform,
             uiSignature->pushButton_SignatureMedia, uiSignature->pushButton_SignatureShared,
             uiSignature->lineEdit_OTAKey_ext, uiSignature->pushButton_ChooseBrowse2})
        w->setEnabled(false);
    uiSignature->label_KeyFingerprints->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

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
    connect(uiSignature->radioButton_ExtraKey, &QRadioButton::clicked, this, &Wrightbench::handlepushButton_ExtraKey);
    connect(uiSignature->pushButton_GenerateKey, &QPushButton::clicked, this,
            &Wrightbench::handlepushButton_GenerateKey);
    // The fingerprints follow the unpacked system: read when the page is shown.
    if (auto *tabs = findChild<QTabWidget *>(QStringLiteral("tabWidget"))) {
        QWidget *page = uiSignature->groupBox_SignatureKeys->parentWidget();
        connect(tabs, &QTabWidget::currentChanged, this, [this, tabs, page] {
            if (tabs->currentWidget() == page)
                showKeyFingerprints();
        });
    }
    showKeyFingerprints();
}

void Wrightbench::showKeyFingerprints()
{
    struct Row
    {
        QString caption;
        QString keyType;
        bool assigned;
        QString assignedName;
    };
    const bool release = isKeyAssigned(SigningKey::Releasekey) && !isKeyAssigned(SigningKey::Testkey);
    const Row rows[] = {
        {tr("OTA"), QStringLiteral("testkey"),
         isKeyAssigned(SigningKey::Testkey) || isKeyAssigned(SigningKey::Releasekey),
         release ? QStringLiteral("releasekey") : QStringLiteral("testkey")},
        {tr("Platform"), QStringLiteral("platform"), isKeyAssigned(SigningKey::Platform), QStringLiteral("platform")},
        {tr("Media"), QStringLiteral("media"), isKeyAssigned(SigningKey::Media), QStringLiteral("media")},
        {tr("Shared"), QStringLiteral("shared"), isKeyAssigned(SigningKey::Shared), QStringLiteral("shared")},
    };
    const bool unpacked = QFileInfo::exists(QStringLiteral("./tmp/level2/system/build.prop"));
    QStringList lines;
    for (const Row &row : rows) {
        QString assigned = tr("none (the default key signs)");
        if (row.assigned) {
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
            if (system.isEmpty())
                system = systemFingerprintFor(row.keyType);
            if (system.isEmpty())
                system = tr("no signed apk of this key");
        } else {
            system = tr("not unpacked");
        }
        lines << padToColumns(row.caption, 9) + tr("assigned: %1").arg(assigned);
        lines << QString(9, QLatin1Char(' ')) + tr("in the system: %1").arg(system);
    }
    uiSignature->label_KeyFingerprints->setText(lines.join(QLatin1Char('\n')));
}

void Wrightbench::handleSignatureRadioBtn()
{
    QAbstractButton *checked = uiSignature->buttonGroupSignature->checkedButton();
    const QString mode = checked ? checked->objectName() : QString();
    const bool assign = mode == QLatin1String("radioButton_AssignKey");
    if (mode != QLatin1String("radioButton_DefaulKey") && !assign)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{
             uiSignature->lineEdit_OTASignature, uiSignature->lineEdit_PlatformSignature,
             uiSignature->lineEdit_MediaSignature, uiSignature->lineEdit_SharedSignature,
             uiSignature->pushButton_SignatureOTA, uiSignature->pushButton_SignaturePlatform,
             uiSignature->pushButton_SignatureMedia, uiSignature->pushButton_SignatureShared})
        w->setEnabled(assign);
    if (!assign) {
        // The pairs stay in ./security/ and in the fields, unused.
        clearAssignedKeys();
        showKeyFingerprints();
    }
}

QString Wrightbench::chooseKeyFile(const QString &title, const QString &filter)
{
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
        errorBox(this, tr("Error"), tr("This pair cannot sign apks: %1").arg(why));
        return false;
    }
    const QString pairs[2][2] = {{certificate, kSecurity + keyName + QStringLiteral(".x509.pem")},
                                 {privateKey, kSecurity + keyName + QStringLiteral(".pk8")}};
    // The certificate in place before, put back when the private key cannot
    // follow it: the folder never holds a certificate beside another key.
    const QString previousCopy = pairs[0][1] + QStringLiteral(".previous");
    QFile::remove(previousCopy);
    const bool hadCertificate = QFile::exists(pairs[0][1]) && installKeyFile(pairs[0][1], previousCopy, false);
    bool ok = true;
    for (int i = 0; i < 2 && ok; ++i) {
        logInfo(QStringLiteral("Replace ") + pairs[i][0]);
        QString why;
        if (!installKeyFile(pairs[i][0], pairs[i][1], i == 1, &why)) {
            errorBox(this, tr("Error"), tr("Cannot copy %1 to %2: %3").arg(pairs[i][0], pairs[i][1], why));
            ok = false;
            if (i == 1) {
                if (hadCertificate)
                    installKeyFile(previousCopy, pairs[0][1], false);
                else
                    QFile::remove(pairs[0][1]);
            }
        }
    }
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
    default:
        certificateFilter = tr("PassWord files (shared.x509.pem)");
        privateKeyFilter = tr("PassWord files (shared.pk8)");
        break;
    }
    // Both files are chosen before either is copied: a pair is replaced
    // whole or not at all, never a new certificate beside an old key.
    const QString certificate = chooseKeyFile(tr("Choose pem file"), certificateFilter);
    if (certificate.isEmpty())
        return;
    const QString privateKey = chooseKeyFile(tr("Choose pk8 file"), privateKeyFilter);
    if (privateKey.isEmpty())
        return;
    if (!installKeyPair(certificate, privateKey, keyName))
        return;
    setKeyAssigned(key, true);
    field->setText(certificate + QStringLiteral(";  ") + privateKey);
    showKeyFingerprints();
}

void Wrightbench::handlepushButton_SignatureOTA()
{
    const QString certificate =
        chooseKeyFile(tr("Choose pem file"), tr("PassWord files (testkey.x509.pem releasekey.x509.pem)"));
    if (certificate.isEmpty())
        return;
    const QString fileName = QFileInfo(certificate).fileName();
    QString keyName;
    if (fileName == QLatin1String("releasekey.x509.pem"))
        keyName = QStringLiteral("releasekey");
    else if (fileName == QLatin1String("testkey.x509.pem"))
        keyName = QStringLiteral("testkey");
    const QString privateKey = chooseKeyFile(tr("Choose pk8 file"), tr("PassWord files (testkey.pk8 releasekey.pk8)"));
    if (privateKey.isEmpty())
        return;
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
    const bool extra = uiSignature->radioButton_ExtraKey->isChecked();
    uiSignature->lineEdit_OTAKey_ext->setEnabled(extra);
    uiSignature->pushButton_ChooseBrowse2->setEnabled(extra);
}

void Wrightbench::handlepushButton_GenerateKey()
{
    const QString first = uiSignature->lineEdit_OTAKey->text();
    if (first.isEmpty()) {
        criticalBox(this, tr("Error"), tr("Please input OTA signature key!"));
        return;
    }
    for (const QString &prop : {QStringLiteral("./tmp/level2/recovery/initrd/default.prop"),
                                QStringLiteral("./tmp/level2/system/build.prop")}) {
        QString why;
        if (!rewriteBuildTags(prop, &why)) {
            logInfo(QStringLiteral("Cannot open prop! ") + why);
            criticalBox(this, tr("Error"), tr("Cannot open prop!"));
        }
    }
    QStringList certificates{first};
    const QString second = uiSignature->lineEdit_OTAKey_ext->text();
    if (uiSignature->radioButton_ExtraKey->isChecked() && !second.isEmpty())
        certificates << second;

    QString detail;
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
