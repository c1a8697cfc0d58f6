#pragma once
// Super images: reading the logical partitions out of a super partition
// image, and laying a super image out again.
//
// BlockImageFile reads a device image kept plain or as an Android sparse
// image without converting it: the sparse chunk headers are walked once
// (each checked against the file size) into a map, and reads go straight to
// the raw chunks. SuperImage opens such a file, checks both geometry copies
// and every metadata copy (each slot, primary and backup: checksums, tables,
// extents inside the device and not overlapping, groups within their
// maxima) and refuses the image when one of them is damaged, naming the copy
// and what is wrong. A logical partition is read in place through its
// extents. writeSuperImage() lays partitions out one after another in the
// given order, aligned as the device asks, and writes the geometry and the
// same metadata into every slot's two copies; a partition that does not fit
// its group's maximum or the device is refused with its size and the room
// left. The output, plain or sparse, goes through an AtomicOutput.
//
// Results are ImageResult codes with the message on the object or in the
// ImageStatus passed in.

#include "imageformats/imageresult.h"
#include "imageformats/superformat.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BlockImageFile
{
public:
    // A stretch of the device image: bytes in the file, a repeated 32-bit
    // value, or zeros (a hole or a block the sparse image leaves out).
    struct Piece
    {
        enum Kind { Data, Fill, Zero } kind = Zero;
        std::uint64_t length = 0;
        std::uint64_t fileOffset = 0; // Data
        std::uint32_t fill = 0;       // Fill
    };
    using PieceVisitor = std::function<bool(const Piece &)>;

    BlockImageFile() = default;
    ~BlockImageFile();
    BlockImageFile(const BlockImageFile &) = delete;
    BlockImageFile &operator=(const BlockImageFile &) = delete;

    // Opens a plain or sparse image; a sparse one is checked (header, every
    // chunk inside the file and within the declared blocks). base and
    // length: the image is the length bytes at base of the file (an entry
    // of a package, read in place); length 0 means to the end of the file.
    bool open(const std::string &path, std::uint64_t base = 0, std::uint64_t length = 0);
    void close();
    const ImageStatus &status() const { return state; }
    bool isSparse() const { return sparse; }
    std::uint32_t sparseBlockSize() const { return blockSize; }
    // Size of the device image the file describes.
    std::uint64_t size() const { return deviceSize; }
    int descriptor() const { return fd; }
    const std::string &path() const { return filePath; }

    // Reads length bytes of the device image at offset (inside size()).
    bool read(std::uint64_t offset, void *buffer, std::size_t length);
    // Visits the pieces that make up [offset, offset + length), in order;
    // stops early (false) when the visitor returns false.
    bool forEachPiece(std::uint64_t offset, std::uint64_t length, const PieceVisitor &visit) const;

private:
    struct Chunk
    {
        std::uint64_t start = 0; // in the device image
        Piece piece;
    };
    bool fail(int code, const std::string &message) { return state.fail(code, message); }
    bool mapSparse(std::uint64_t base, std::uint64_t fileSize);

    int fd = -1;
    std::string filePath;
    bool sparse = false;
    std::uint32_t blockSize = 0;
    std::uint64_t deviceSize = 0;
    std::vector<Chunk> chunks;
    ImageStatus state;
};

class SuperImage
{
public:
    // Opens and verifies the super image (see above); base and length as
    // for BlockImageFile::open.
    bool open(const std::string &path, std::uint64_t base = 0, std::uint64_t length = 0);
    const ImageStatus &status() const { return state; }

    const dynpart::Geometry &geometry() const { return geom; }
    // The primary copy of a slot's metadata (slot < geometry().slotCount).
    const dynpart::Metadata &metadata(std::uint32_t slot = 0) const { return slotMetadata.at(slot); }
    bool isSparse() const { return file.isSparse(); }
    BlockImageFile &image() { return file; }

    // The pieces of a logical partition, in order (its extents mapped onto
    // the image).
    bool forEachPiece(std::uint32_t slot, const std::string &partition, const BlockImageFile::PieceVisitor &visit);
    // Writes a logical partition as a plain image (zeros as holes).
    bool extractPartition(std::uint32_t slot, const std::string &partition, const std::string &destination);

private:
    bool fail(int code, const std::string &message) { return state.fail(code, message); }

    BlockImageFile file;
    dynpart::Geometry geom;
    std::vector<dynpart::Metadata> slotMetadata;
    ImageStatus state;
};

// What a new super image holds: the layout to keep and, per partition, where
// its contents come from.
struct SuperPartitionSource
{
    std::string name;
    std::uint32_t attributes = 0;
    std::string group;
    // A plain or sparse image file whose device image is the contents; when
    // empty, the partition of that name in carryFrom is copied byte for byte;
    // when both are empty the partition is left empty (no extents).
    std::string imagePath;
    SuperImage *carryFrom = nullptr;
    std::uint32_t carrySlot = 0;
    std::string carryName;
};

struct SuperLayout
{
    dynpart::Geometry geometry;
    std::uint16_t minorVersion = 0;
    std::uint32_t headerFlags = 0;
    // The super device: name, size, alignment, alignment offset, flags. Its
    // first logical sector is worked out when 0.
    dynpart::BlockDevice device;
    std::vector<dynpart::Group> groups;
    std::vector<SuperPartitionSource> partitions;
    bool sparse = false;
};

// Takes geometry, version, device, groups and partitions (with the sources
// that copy them over) from an open super image, for one slot.
SuperLayout layoutOf(SuperImage &image, std::uint32_t slot);

// Writes the super image (see above). On success metadataOut, when given,
// receives the metadata written.
bool writeSuperImage(const SuperLayout &layout, const std::string &destination, ImageStatus &status,
                     dynpart::Metadata *metadataOut = nullptr);

// The layout as text, so that an unpacked super image can be packed again
// (the file "super.layout" beside the partition images), one record a line:
//
//   metadata version=10.2 flags=0x0 slot-size=65536 slots=2 block-size=4096
//   device name=super size=N alignment=N alignment-offset=N first-sector=N flags=0x0
//   sparse yes|no
//   group name=main maximum=N flags=0x0
//   partition name=system group=main attributes=0x1 image=system.img
//
// A partition without "image" was empty. Lines starting with "#" are notes.
std::string formatSuperLayout(const SuperLayout &layout);
// Reads that text; the image of a partition is folder/NAME.img (names are
// checked, so no other path can come out of the file). False with error
// naming the line on anything out of place.
bool parseSuperLayout(const std::string &text, const std::string &folder, SuperLayout &layout, std::string &error);
