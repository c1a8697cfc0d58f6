// Signature page: the keys that sign the system apks, and the OTA keys.

#include "page_signature.h"

#include "wrightbench.h"

#include "android/apkpipeline.h"

#include "ui_page_signature.h"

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
    // Choosing keys is not possible yet: the shipped keys are used.
    markNotAvailableYet({uiSignature->radioButton_DefaulKey, uiSignature->radioButton_AssignKey,
                         uiSignature->radioButton_ExtraKey, uiSignature->lineEdit_OTAKey,
                         uiSignature->pushButton_ChooseBrowse1, uiSignature->pushButton_GenerateKey});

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
}

void Wrightbench::handlepushButton_SignatureOTA()
{
    // not implemented yet: assigns the OTA (release or test) key pair.
}

void Wrightbench::handlepushButton_SignaturePlatform()
{
    // not implemented yet: assigns the platform key pair.
}

void Wrightbench::handlepushButton_SignatureMedia()
{
    // not implemented yet: assigns the media key pair.
}

void Wrightbench::handlepushButton_SignatureShared()
{
    // not implemented yet: assigns the shared key pair.
}

void Wrightbench::handleSignatureRadioBtn()
{
    // not implemented yet: switches between the shipped keys and assigned keys.
}

void Wrightbench::handlepushButton_GenerateKey()
{
    // not implemented yet: installs the OTA certificates into the image.
}

void Wrightbench::handlepushButton_ExtraKey()
{
    // not implemented yet: enables the second OTA certificate while "extra" is checked.
}

void Wrightbench::handlepushButton_ChooseKeyBrowse1()
{
    // not implemented yet: chooses the first OTA certificate.
}

void Wrightbench::handlepushButton_ChooseKeyBrowse2()
{
    // not implemented yet: chooses the second OTA certificate.
}
