#pragma once
// Signature page (pages/page_signature.cpp): the keys that sign the system
// apks, and the OTA keys.

// What the page keeps between its slots (the chosen key pairs and
// certificates). Only page_signature.cpp touches it; the frame calls reset()
// at the start of each unpack. Which keys are assigned is the process-wide
// record of android/apkpipeline.h, since the apk rebuild reads it; reset()
// clears it.
struct SignaturePageState
{
    void reset();
};
