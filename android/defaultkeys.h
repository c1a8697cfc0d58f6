#pragma once
// The default signing key pairs of an installation: security/default/
// {testkey,platform,media,shared,releasekey}.x509.pem and .pk8 (a self-signed
// X.509 certificate in PEM and the matching unencrypted PKCS#8 private key in
// DER, RSA 2048). They are made on the machine that needs them, never shipped,
// so no two installations share a private key; a product assigns its own keys
// on the Signature page.
//
// Plain C++ on OpenSSL, so the build's key generator uses the same code.

#include <string>
#include <vector>

// The five key names, in the order they are made.
const std::vector<std::string> &defaultKeyNames();

// Writes name.x509.pem and name.pk8 into folder (which must exist), each
// through a temporary file renamed into place; the private key is readable by
// its owner only. Returns false and a reason in error on failure.
bool generateKeyPair(const std::string &folder, const std::string &name, std::string *error);

// Creates folder when missing and makes every pair whose certificate or key is
// missing (an incomplete pair is made anew). Returns how many pairs were
// made, or -1 with a reason in error.
int ensureDefaultKeys(const std::string &folder, std::string *error);
