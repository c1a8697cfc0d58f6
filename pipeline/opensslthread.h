#pragma once
// OpenSSL keeps state for each thread that used it (its error queue) and
// frees it only as the thread itself ends, after the worker has said it is
// finished; a program that exits at that moment leaves it behind. A worker
// holds one of these in its run so the state is freed before it finishes.

#include <openssl/crypto.h>

class OpenSslThreadScope
{
public:
    OpenSslThreadScope() = default;
    OpenSslThreadScope(const OpenSslThreadScope &) = delete;
    OpenSslThreadScope &operator=(const OpenSslThreadScope &) = delete;
    ~OpenSslThreadScope() { OPENSSL_thread_stop(); }
};
