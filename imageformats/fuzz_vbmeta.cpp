// libFuzzer target: the vbmeta reader on arbitrary bytes. The input is read
// as a vbmeta image (an unsigned one reaches every descriptor without a
// signature), as a partition image with a footer at its end, and each hash
// or hash tree descriptor that was read is checked against the input itself
// as its partition, so the digest and tree code runs on the sizes and block
// sizes the input names. A descriptor read never grows when laid out again.

#include "imageformats/vbmeta.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const vbmeta::ReadAt read = [data, size](std::uint64_t offset, unsigned char *buffer, std::size_t length) {
        if (offset > size || length > size - offset)
            return false;
        std::memcpy(buffer, data + offset, length);
        return true;
    };
    vbmeta::Image image;
    ImageStatus status;
    if (vbmeta::parseImage(data, size, image, status)) {
        if (image.size > size)
            std::abort();
        for (const vbmeta::Descriptor &d : image.descriptors) {
            if (d.raw.size() < 16 || d.raw.size() % 8)
                std::abort();
            // A known descriptor laid out again from its fields is the same
            // bytes, but for padding and reserved bytes the input may fill.
            vbmeta::Descriptor again = d;
            ImageStatus encoded;
            if (d.tag <= vbmeta::TagChainPartition && d.hashAlgorithm.size() < 32
                && vbmeta::encodeDescriptor(again, encoded) && again.raw.size() > d.raw.size())
                std::abort();
            ImageStatus check;
            vbmeta::checkDescriptor(d, read, size, check);
        }
    }
    vbmeta::Footer footer;
    ImageStatus footerStatus;
    if (vbmeta::readFooterImage(read, size, footer, image, footerStatus)
        && (footer.vbmetaOffset + footer.vbmetaSize > size - vbmeta::kFooterSize))
        std::abort();
    return 0;
}
