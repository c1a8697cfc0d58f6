#pragma once
// Streaming helpers shared by the image writers: bounded buffers whatever
// the size of the file.

#include <cstdint>
#include <cstdio>

typedef struct evp_md_ctx_st EVP_MD_CTX;

struct CopyResult
{
    uint64_t copied = 0;      // bytes read from the input (and written, unless writeFailed)
    bool readFailed = false;  // input ended or failed before n bytes
    bool writeFailed = false; // the output refused bytes; errno tells why
};

// Copies n bytes from in to out (out may be null: the bytes are read and
// dropped), feeding them to digest when it is not null.
CopyResult copy_file_bytes(FILE *in, FILE *out, uint64_t n, EVP_MD_CTX *digest = nullptr);

// Writes n zero bytes; false when the output refused them.
bool write_zero_bytes(FILE *out, uint64_t n);

// Zero bytes that bring n up to a multiple of the power of two `align`.
inline uint64_t padding_to(uint64_t n, uint64_t align)
{
    const uint64_t rest = n & (align - 1);
    return rest ? align - rest : 0;
}
