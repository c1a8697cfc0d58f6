/*
 * Copies a byte count between stdio streams through a buffer capped at 1 MiB and can hash the
 * bytes on the way, and writes zero padding from a fixed 4 KiB block.
 */
#include "imageformats/filecopy.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr uint64_t kChunk = 1 << 20;
}

CopyResult copy_file_bytes(FILE *in, FILE *out, uint64_t n, EVP_MD_CTX *digest)
{
    CopyResult r;
    if (n == 0)
        return r;
    // The buffer is sized min(n, 1 MiB): n = 300 gives 300 bytes, n = 5 MiB gives 1 MiB reused
    // five times.
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(n, kChunk)));
    while (r.copied < n) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n - r.copied, buffer.size()));
        const size_t got = std::fread(buffer.data(), 1, want, in);
        if (got > 0) {
            // The digest is fed before the write, so on writeFailed it covers bytes that `copied`
            // does not count.
            if (digest)
                EVP_DigestUpdate(digest, buffer.data(), got);
            if (out && std::fwrite(buffer.data(), 1, got, out) != got) {
                r.writeFailed = true;
                return r;
            }
            r.copied += got;
        }
        // A short read, whether end of input or an error, stops with readFailed. `copied` still
        // includes that last partial read.
        if (got < want) {
            r.readFailed = true;
            return r;
        }
    }
    return r;
}

bool write_zero_bytes(FILE *out, uint64_t n)
{
    static const unsigned char zeros[4096] = {};
    while (n > 0) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(n, sizeof zeros));
        if (std::fwrite(zeros, 1, part, out) != part)
            return false;
        n -= part;
    }
    return true;
}
