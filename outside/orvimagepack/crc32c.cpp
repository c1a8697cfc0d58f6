#include "crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#include <nmmintrin.h>
#define IW_CRC32C_X86 1
#endif

namespace orvpkg {
namespace {

constexpr uint32_t kPoly = 0x82F63B78u;

// Slicing-by-8 tables for machines without the CRC32 instruction.
struct SoftTables
{
    uint32_t t[8][256];
    SoftTables()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xff];
    }
};

const SoftTables &softTables()
{
    static const SoftTables tables;
    return tables;
}

uint32_t crc32cSoft(uint32_t crc, const unsigned char *p, size_t n)
{
    const auto &t = softTables().t;
    uint32_t c = ~crc;
    while (n >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;
        c = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24]
            ^ t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n--)
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xff];
    return ~c;
}

#ifdef IW_CRC32C_X86
// The CRC32 instruction has a latency of three cycles but a throughput of one,
// so three independent streams over adjacent blocks run about three times as
// fast as one. The three partial checksums are then joined: a checksum
// register advanced over `block` zero bytes is a linear function of the
// register, kept as four byte-indexed tables (shift tables).
constexpr size_t kLongBlock = 8192;
constexpr size_t kShortBlock = 256;

struct ShiftTable
{
    uint32_t t[4][256];
};

__attribute__((target("sse4.2"))) uint32_t advanceOverZeros(uint32_t reg, size_t count)
{
    uint64_t c = reg;
    for (size_t i = 0; i < count; i += 8)
        c = _mm_crc32_u64(c, 0);
    return uint32_t(c);
}

ShiftTable makeShiftTable(size_t block)
{
    uint32_t basis[32];
    for (int b = 0; b < 32; ++b)
        basis[b] = advanceOverZeros(1u << b, block);
    ShiftTable s;
    for (int k = 0; k < 4; ++k) {
        for (int v = 0; v < 256; ++v) {
            uint32_t r = 0;
            for (int b = 0; b < 8; ++b)
                if ((v >> b) & 1)
                    r ^= basis[k * 8 + b];
            s.t[k][v] = r;
        }
    }
    return s;
}

inline uint32_t shift(const ShiftTable &s, uint32_t reg)
{
    return s.t[0][reg & 0xff] ^ s.t[1][(reg >> 8) & 0xff] ^ s.t[2][(reg >> 16) & 0xff] ^ s.t[3][reg >> 24];
}

struct HardTables
{
    ShiftTable longShift = makeShiftTable(kLongBlock);
    ShiftTable shortShift = makeShiftTable(kShortBlock);
};

inline uint64_t load64(const unsigned char *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

template <size_t Block>
__attribute__((target("sse4.2"))) inline uint64_t threeWay(uint64_t c0, const unsigned char *&p, size_t &n,
                                                           const ShiftTable &s)
{
    while (n >= 3 * Block) {
        uint64_t c1 = 0, c2 = 0;
        const unsigned char *end = p + Block;
        do {
            c0 = _mm_crc32_u64(c0, load64(p));
            c1 = _mm_crc32_u64(c1, load64(p + Block));
            c2 = _mm_crc32_u64(c2, load64(p + 2 * Block));
            p += 8;
        } while (p < end);
        c0 = shift(s, uint32_t(c0)) ^ uint32_t(c1);
        c0 = shift(s, uint32_t(c0)) ^ uint32_t(c2);
        p += 2 * Block;
        n -= 3 * Block;
    }
    return c0;
}

// Raw register update over n bytes (no inversion before or after).
__attribute__((target("sse4.2"))) uint64_t crc32cRegister(uint64_t c, const unsigned char *p, size_t n)
{
    static const HardTables tables;
    while (n && (reinterpret_cast<uintptr_t>(p) & 7)) {
        c = _mm_crc32_u8(uint32_t(c), *p++);
        --n;
    }
    c = threeWay<kLongBlock>(c, p, n, tables.longShift);
    c = threeWay<kShortBlock>(c, p, n, tables.shortShift);
    while (n >= 8) {
        c = _mm_crc32_u64(c, load64(p));
        p += 8;
        n -= 8;
    }
    while (n--)
        c = _mm_crc32_u8(uint32_t(c), *p++);
    return c;
}

// Carry-less folding with 512-bit registers, four of them: 256 bytes per
// step. A 16-byte block C at some place in the message may be moved F bits
// further along as C.lo * (x^(F+63) mod P) + C.hi * (x^(F-1) mod P) (the
// first eight bytes are the high-degree half in this bit-reflected layout),
// which stays inside 128 bits; blocks are folded forward onto the data and at
// the end onto each other, and the last block's checksum is that of its 16
// bytes, which the CRC32 instruction gives.
uint64_t xPowModP(unsigned d)
{
    uint64_t r = 1;
    for (unsigned i = 0; i < d; ++i) {
        r <<= 1;
        if (r & (uint64_t(1) << 32))
            r ^= 0x11EDC6F41ull;
    }
    return r;
}

uint64_t reflected(uint64_t v)
{
    uint64_t r = 0;
    for (int i = 0; i < 64; ++i)
        if (v & (uint64_t(1) << i))
            r |= uint64_t(1) << (63 - i);
    return r;
}

// The two multipliers that move a block by `bits`: low half, high half.
struct FoldConstant
{
    uint64_t lo, hi;
    explicit FoldConstant(unsigned bits) : lo(reflected(xPowModP(bits + 63))), hi(reflected(xPowModP(bits - 1))) {}
};

struct FoldTables
{
    FoldConstant by2048{2048}, by1536{1536}, by1024{1024}, by512{512}, by384{384}, by256{256}, by128{128};
};

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i fold512(__m512i x, __m512i k)
{
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i lanes(const FoldConstant &k)
{
    return _mm512_set_epi64(static_cast<long long>(k.hi), static_cast<long long>(k.lo), static_cast<long long>(k.hi), static_cast<long long>(k.lo), static_cast<long long>(k.hi),
                            static_cast<long long>(k.lo), static_cast<long long>(k.hi), static_cast<long long>(k.lo));
}

__attribute__((target("pclmul,sse4.2"))) inline __m128i fold128(__m128i x, const FoldConstant &k)
{
    const __m128i kk = _mm_set_epi64x(static_cast<long long>(k.hi), static_cast<long long>(k.lo));
    return _mm_xor_si128(_mm_clmulepi64_si128(x, kk, 0x00), _mm_clmulepi64_si128(x, kk, 0x11));
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.2"))) uint64_t foldRegister(uint64_t c, const unsigned char *&p,
                                                                                 size_t &n)
{
    static const FoldTables t;
    __m512i x0 = _mm512_loadu_si512(p), x1 = _mm512_loadu_si512(p + 64), x2 = _mm512_loadu_si512(p + 128),
            x3 = _mm512_loadu_si512(p + 192);
    x0 = _mm512_xor_si512(x0, _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(uint32_t(c)))));
    p += 256;
    n -= 256;
    const __m512i k2048 = lanes(t.by2048);
    while (n >= 256) {
        x0 = _mm512_xor_si512(fold512(x0, k2048), _mm512_loadu_si512(p));
        x1 = _mm512_xor_si512(fold512(x1, k2048), _mm512_loadu_si512(p + 64));
        x2 = _mm512_xor_si512(fold512(x2, k2048), _mm512_loadu_si512(p + 128));
        x3 = _mm512_xor_si512(fold512(x3, k2048), _mm512_loadu_si512(p + 192));
        p += 256;
        n -= 256;
    }
    __m512i x = _mm512_xor_si512(fold512(x0, lanes(t.by1536)), fold512(x1, lanes(t.by1024)));
    x = _mm512_xor_si512(x, _mm512_xor_si512(fold512(x2, lanes(t.by512)), x3));
    alignas(64) __m128i lane[4];
    _mm512_store_si512(lane, x);
    __m128i y = lane[3];
    y = _mm_xor_si128(y, fold128(lane[0], t.by384));
    y = _mm_xor_si128(y, fold128(lane[1], t.by256));
    y = _mm_xor_si128(y, fold128(lane[2], t.by128));
    const uint64_t reg = _mm_crc32_u64(0, uint64_t(_mm_cvtsi128_si64(y)));
    return _mm_crc32_u64(reg, uint64_t(_mm_extract_epi64(y, 1)));
}

bool haveFolding()
{
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq")
                             && __builtin_cpu_supports("pclmul");
    return have;
}

__attribute__((target("sse4.2"))) uint32_t crc32cHard(uint32_t crc, const unsigned char *p, size_t n)
{
    uint64_t c = ~crc;
    if (n >= 1024 && haveFolding())
        c = foldRegister(c, p, n);
    return ~uint32_t(crc32cRegister(c, p, n));
}

bool haveHardware()
{
    static const bool have = __builtin_cpu_supports("sse4.2");
    return have;
}
#endif

} // namespace

uint32_t crc32c(uint32_t crc, const void *data, size_t length)
{
    const auto *p = static_cast<const unsigned char *>(data);
#ifdef IW_CRC32C_X86
    if (haveHardware())
        return crc32cHard(crc, p, length);
#endif
    return crc32cSoft(crc, p, length);
}

namespace {

// The checksum register after one step of zero bits is a linear map over
// GF(2), kept as 32 columns; squaring it gives twice the steps.
uint32_t timesMatrix(const uint32_t *matrix, uint32_t vector)
{
    uint32_t sum = 0;
    for (; vector; vector >>= 1, ++matrix)
        if (vector & 1)
            sum ^= *matrix;
    return sum;
}

void squareMatrix(uint32_t *square, const uint32_t *matrix)
{
    for (int n = 0; n < 32; ++n)
        square[n] = timesMatrix(matrix, matrix[n]);
}

} // namespace

uint32_t crc32cCombine(uint32_t first, uint32_t second, uint64_t secondLength)
{
    if (secondLength == 0)
        return first;
    // first advanced over secondLength zero bytes, then joined with second:
    // the pre- and post-inversions of the two cancel out this way.
    uint32_t even[32], odd[32];
    odd[0] = kPoly; // one zero bit
    for (int n = 1; n < 32; ++n)
        odd[n] = 1u << (n - 1);
    squareMatrix(even, odd); // two zero bits
    squareMatrix(odd, even); // four
    do {
        squareMatrix(even, odd); // one zero byte, then 4, 16, ... bytes
        if (secondLength & 1)
            first = timesMatrix(even, first);
        secondLength >>= 1;
        if (secondLength == 0)
            break;
        squareMatrix(odd, even);
        if (secondLength & 1)
            first = timesMatrix(odd, first);
        secondLength >>= 1;
    } while (secondLength != 0);
    return first ^ second;
}

uint32_t crc32cPortable(uint32_t crc, const void *data, size_t length)
{
    return crc32cSoft(crc, static_cast<const unsigned char *>(data), length);
}

} // namespace orvpkg
