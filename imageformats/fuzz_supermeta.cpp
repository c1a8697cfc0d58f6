// libFuzzer target: the super metadata reader on arbitrary bytes. The input
// is read twice: as it is (geometry block, then one metadata copy), and with
// the metadata checksums made right first, so that the fuzzer gets past them
// into the tables and the layout checks. Accepted metadata must encode again
// and decode to the same tables.

#include "imageformats/byteorder.h"
#include "imageformats/superformat.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void sha256(const unsigned char *data, std::size_t length, unsigned char *out)
{
    unsigned int n = 32;
    EVP_Digest(data, length, out, &n, EVP_sha256(), nullptr);
}

void check(const unsigned char *data, std::size_t size, const dynpart::Geometry &geometry)
{
    dynpart::Metadata m;
    std::string error;
    if (dynpart::decodeMetadata(data, size, geometry, m, error) != 0)
        return;
    const std::vector<unsigned char> again = dynpart::encodeMetadata(m, geometry, error);
    if (again.empty())
        std::abort(); // what was read from a slot must fit the slot
    dynpart::Metadata m2;
    if (dynpart::decodeMetadata(again.data(), again.size(), geometry, m2, error) != 0
        || m2.partitions.size() != m.partitions.size() || m2.extents.size() != m.extents.size()
        || m2.groups.size() != m.groups.size() || m2.blockDevices.size() != m.blockDevices.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    // A slot just large enough for the input (one sector at least 4096),
    // unless the input starts with a sound geometry.
    dynpart::Geometry geometry;
    geometry.metadataMaxSize = std::uint32_t(std::min<std::size_t>(65536, std::max<std::size_t>(4096, (size + 511) / 512 * 512)));
    std::string error;
    if (size >= dynpart::kGeometryStructSize)
        dynpart::decodeGeometry(data, size, geometry, error);
    check(data, size, geometry);

    // The same bytes with right checksums.
    if (size < dynpart::kHeaderSizeV0 || size > geometry.metadataMaxSize)
        return 0;
    std::vector<unsigned char> copy(data, data + size);
    const std::uint32_t headerSize = getLe32(copy.data() + 8);
    const std::uint32_t tablesSize = getLe32(copy.data() + 44);
    if (headerSize < dynpart::kHeaderSizeV0 || headerSize > size || tablesSize > size - headerSize)
        return 0;
    sha256(copy.data() + headerSize, tablesSize, copy.data() + 48);
    std::memset(copy.data() + 12, 0, 32);
    unsigned char sum[32];
    sha256(copy.data(), headerSize, sum);
    std::memcpy(copy.data() + 12, sum, 32);
    check(copy.data(), copy.size(), geometry);
    return 0;
}
