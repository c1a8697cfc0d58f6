#pragma once
// Little- and big-endian field access for on-disk structures: every format
// reads and writes its fields through these, never by casting a buffer to a
// struct (alignment and the host's byte order stay out of the picture).

#include <cstdint>

inline std::uint16_t getLe16(const unsigned char *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t getLe32(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t getLe64(const unsigned char *p)
{
    return std::uint64_t(getLe32(p)) | (std::uint64_t(getLe32(p + 4)) << 32);
}
inline void putLe16(unsigned char *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void putLe32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
inline void putLe64(unsigned char *p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Big-endian, for the flattened device tree and the verified-boot metadata.
inline std::uint32_t getBe32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8)
        | std::uint32_t(p[3]);
}
inline void putBe32(unsigned char *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (24 - 8 * i));
}
inline std::uint64_t getBe64(const unsigned char *p)
{
    return (std::uint64_t(getBe32(p)) << 32) | std::uint64_t(getBe32(p + 4));
}
inline void putBe64(unsigned char *p, std::uint64_t v)
{
    putBe32(p, std::uint32_t(v >> 32));
    putBe32(p + 4, std::uint32_t(v));
}
