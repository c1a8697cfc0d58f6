#pragma once
// Signature page (pages/page_signature.cpp): the keys that sign the system
// apks, the OTA keys, and the verified-boot keys that sign vbmeta.

#include "pipeline/vbmetakeys.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// What the page keeps between its slots (the chosen key pairs and
// certificates). Only page_signature.cpp touches it; the frame calls reset()
// at the start of each unpack. Which keys are assigned is the process-wide
// record of android/apkpipeline.h, since the apk rebuild reads it; reset()
// clears it.
struct SignaturePageState
{
    // The verified-boot key slots of the loaded package, and the PEM file
    // assigned to each (by slot name; the file stays where the user keeps
    // it). The frame hands both to the pack.
    bool vbmetaLoaded = false; // a package was loaded since the start
    VbmetaKeySlots vbmeta;
    QMap<QString, QString> vbmetaKeyFiles;
    QMap<QString, QByteArray> vbmetaPublicKeys; // the public half of each assigned key
    bool vbmetaVerificationDisabled = false;

    void reset();
};
