#pragma once
// Checking a logo resource image held anywhere (a file, a buffer), for the
// tests and the fuzzer; res_img_unpack does the same checks while it writes.

#include "outside/orvimagepack/binfile.h"

// Header, directory, padding and every entry's checksum; 0 when all are
// right, else a negative LogoResult code (res_img_last_error() says why).
// verifyChecksums false skips only the checksum comparisons.
int checkLogoImage(orvpkg::ByteSource &source, bool verifyChecksums = true);
