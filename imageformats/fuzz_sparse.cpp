// libFuzzer target: the sparse image converter on arbitrary input. Inputs
// that start with the sparse magic are used as they are; others are read as
// patches (offset, length, bytes) over a small valid image with every chunk
// type, so the fuzzer spends its time on damaged but plausible images.
// Besides crashes it checks the converter's promise: a refused image leaves
// no output, an accepted one leaves exactly the declared length.

#include "imageformats/byteorder.h"
#include "imageformats/sparseformat.h"
#include "imageformats/sparseimage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_image;
std::string g_out;
std::vector<unsigned char> g_base;

void put(std::vector<unsigned char> &v, const void *p, std::size_t n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    v.insert(v.end(), b, b + n);
}

void chunk(std::vector<unsigned char> &v, std::uint16_t type, std::uint32_t blocks, std::uint32_t payload)
{
    sparse::ChunkHeader h;
    h.type = type;
    h.blocks = blocks;
    h.totalSize = sparse::kChunkHeaderSize + payload;
    unsigned char b[sparse::kChunkHeaderSize];
    sparse::encodeChunkHeader(h, b);
    put(v, b, sizeof b);
}

// 1024-byte blocks: raw (2), fill (3), don't care (4), CRC, fill 0 (2), raw (1).
std::vector<unsigned char> baseImage()
{
    const std::uint32_t bs = 1024;
    std::vector<unsigned char> body, output;
    std::vector<unsigned char> data(2 * bs);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + 3);
    chunk(body, sparse::kChunkRaw, 2, 2 * bs);
    put(body, data.data(), data.size());
    put(output, data.data(), data.size());
    const std::uint32_t fill = 0x5A5AA5A5u;
    chunk(body, sparse::kChunkFill, 3, 4);
    put(body, &fill, 4);
    for (std::uint32_t i = 0; i < 3 * bs / 4; ++i)
        put(output, &fill, 4);
    chunk(body, sparse::kChunkDontCare, 4, 0);
    output.resize(output.size() + 4 * bs);
    const std::uint32_t crc = sparse::crc32Update(0, output.data(), output.size());
    chunk(body, sparse::kChunkCrc32, 0, 4);
    put(body, &crc, 4);
    const std::uint32_t zero = 0;
    chunk(body, sparse::kChunkFill, 2, 4);
    put(body, &zero, 4);
    chunk(body, sparse::kChunkRaw, 1, bs);
    put(body, data.data(), bs);
    sparse::FileHeader h;
    h.blockSize = bs;
    h.totalBlocks = 12;
    h.totalChunks = 6;
    std::vector<unsigned char> image(sparse::kFileHeaderSize);
    sparse::encodeFileHeader(h, image.data());
    put(image, body.data(), body.size());
    return image;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The converter reports on standard output at every run.
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string templ = std::string(base) + "/fuzz_sparse.XXXXXX";
    if (!mkdtemp(templ.data()))
        std::abort();
    static std::string dir = templ;
    std::atexit([] {
        ::unlink(g_image.c_str());
        ::unlink(g_out.c_str());
        ::rmdir(dir.c_str());
    });
    g_image = templ + "/in.simg";
    g_out = templ + "/out.raw";
    g_base = baseImage();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<unsigned char> image;
    if (size >= 4 && std::memcmp(data, "\x3A\xFF\x26\xED", 4) == 0) {
        image.assign(data, data + size);
    } else {
        image = g_base;
        // Patches: offset (u16), length (u8), bytes.
        std::size_t i = 0;
        while (i + 3 <= size) {
            const std::size_t offset = getLe16(data + i) % image.size();
            const std::size_t length = data[i + 2] % 16;
            i += 3;
            for (std::size_t k = 0; k < length && i < size; ++k, ++i) {
                if (offset + k < image.size())
                    image[offset + k] = data[i];
            }
        }
    }
    // Outputs the size of a disk are legal but make slow runs: leave them out.
    if (image.size() >= sparse::kFileHeaderSize) {
        const sparse::FileHeader h = sparse::decodeFileHeader(image.data());
        if (std::uint64_t(h.totalBlocks) * h.blockSize > (16u << 20))
            return 0;
    }
    FILE *f = std::fopen(g_image.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);

    SparseImageConverter converter(g_image, g_out);
    const bool ok = converter.convert();
    struct stat st{};
    const bool exists = ::stat(g_out.c_str(), &st) == 0;
    if (ok && (!exists || std::uint64_t(st.st_size) != converter.outputLength()))
        std::abort(); // an accepted image must leave its whole raw image
    if (!ok && exists)
        std::abort(); // a refused one must leave nothing
    ::unlink(g_out.c_str());
    return 0;
}
