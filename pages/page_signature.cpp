// Signature page: the keys that sign the system apks, and the OTA keys.

#include "wrightbench.h"

#include "ui_page_signature.h"

void Wrightbench::setUpSignaturePage()
{
    uiSignature->radioButton_DefaulKey->setChecked(true);
    for (QWidget *w : std::initializer_list<QWidget *>{
             uiSignature->lineEdit_OTASignature, uiSignature->lineEdit_PlatformSignature,
             uiSignature->lineEdit_MediaSignature, uiSignature->lineEdit_SharedSignature,
             uiSignature->pushButton_SignatureOTA, uiSignature->pushButton_SignaturePlatform,
             uiSignature->pushButton_SignatureMedia, uiSignature->pushButton_SignatureShared,
             uiSignature->lineEdit_OTAKey_ext, uiSignature->pushButton_ChooseBrowse2})
        w->setEnabled(false);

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
    // Assigns the OTA (release or test) key pair.
}

void Wrightbench::handlepushButton_SignaturePlatform()
{
    // Assigns the platform key pair.
}

void Wrightbench::handlepushButton_SignatureMedia()
{
    // Assigns the media key pair.
}

void Wrightbench::handlepushButton_SignatureShared()
{
    // Assigns the shared key pair.
}

void Wrightbench::handleSignatureRadioBtn()
{
    // Switches between the shipped keys and assigned keys.
}

void Wrightbench::handlepushButton_GenerateKey()
{
    // Installs the OTA certificates into the image.
}

void Wrightbench::handlepushButton_ExtraKey()
{
    // Enables the second OTA certificate while "extra" is checked.
}

void Wrightbench::handlepushButton_ChooseKeyBrowse1()
{
    // Chooses the first OTA certificate.
}

void Wrightbench::handlepushButton_ChooseKeyBrowse2()
{
    // Chooses the second OTA certificate.
}
