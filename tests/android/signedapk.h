#pragma once
// A signed apk for the tests of the key checks.

#include <QString>

// Writes a small apk (a zip with a manifest) at path whose META-INF/CERT.RSA
// is a signature by the pair certificate (PEM) and privateKey (PKCS#8 DER),
// or no signature block when certificate is empty. False on failure.
bool writeSignedApk(const QString &path, const QString &certificate, const QString &privateKey);
