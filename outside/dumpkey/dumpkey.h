#pragma once
// The recovery key list entry of an X.509 certificate's public key, in the
// text form recoveries read:
//
//   RSA, at least 2048 bits (a multiple of 32), exponent 3 or 65537, the
//   certificate signed with SHA-1 or SHA-256:
//     [vK ]{NW,0xN0INV,{n words},{R^2 mod n words}}
//   with K = 1 (no prefix) for e=3/SHA-1, 2 for e=65537/SHA-1, 3 for
//   e=3/SHA-256, 4 for e=65537/SHA-256; NW the number of 32-bit words of the
//   modulus, N0INV = -1/n mod 2^32 in lower-case hexadecimal, R = 2^bits,
//   the words least significant first, in decimal.
//
//   EC P-256 with SHA-256:
//     v5 {32,{x bytes},{y bytes}}
//   each coordinate's 32 bytes least significant first, in decimal.

#include <string>

// Reads the certificate (PEM, else DER) at path and gives its entry, or an
// empty string and the reason in error.
std::string recoveryKeyEntry(const std::string &path, std::string *error);
