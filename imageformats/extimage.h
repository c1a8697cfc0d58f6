#pragma once
// ExtImageReader: copies the whole tree of an ext2/ext3/ext4 image into a
// folder, read-only and without mounting.
//
// Directories and regular files are copied (holes stay holes, uninitialised
// extents read as zeros, files linked more than once become host hard
// links). Symbolic links cannot be kept as such in the work tree: each is
// recorded in "orv_link_list" in the root of the copy, one line per link:
//
//   TARGET DIR NAME UID GID MODE        (MODE is the whole 16-bit mode, decimal)
//
// where DIR is the link's folder relative to the root with a trailing "/"
// ("bin/", "xbin/sub/"), and "/" for the root itself.
//
// The owner, group, permission bits, file capabilities and SELinux label of
// every folder, file and link are written to "orv_fs_config" in the root of
// the copy, one line per entry:
//
//   PATH UID GID MODE CAPABILITIES LABEL
//
// PATH is relative to the root ("/" for the root itself), MODE the whole mode
// (file type and permission bits) in octal, six digits, CAPABILITIES the permitted set of the
// security.capability attribute in hexadecimal (0 when none), LABEL the
// security.selinux attribute ("-" when none). In PATH and LABEL a byte that
// is a blank, a control character or "\" is written as "\" and three octal
// digits. The image maker reads both files back.
//
// Every name taken from the image is checked by the one name rule
// (safename.h, Posix names) before it is created: an unsafe one is skipped
// and logged, and nothing is ever written through a link or outside the
// destination. Encrypted entries cannot be read without their key: they are
// skipped and logged too. A tree is written into a staging folder beside
// the destination and put in place once, when the extraction succeeded
// (StagedTree): a failed one leaves the destination as it was. Extracted
// into a folder that already exists, the tree is moved into it (merged with
// what is there, orv_link_list appended to). An image whose root is a file is one output
// (AtomicOutput). Every step is logged to "ext2explorelog.log" (ExtractLog).

#include "imageformats/imageresult.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The extraction log, "ext2explorelog.log" in the current folder; one per
// process. Messages are formatted printf-style, cut to 4095 characters, and
// written through a buffer that each extraction flushes when it ends (and
// close() does). Without open() messages are dropped. Opened again before
// it was closed, the log stays the one already open (not emptied) until as
// many close() calls came: extractions side by side share it.
class ExtractLog
{
public:
    static bool open();
    static void close();
    static bool isOpen();
    static void flush();
    static void message(const char *format, ...) __attribute__((format(printf, 1, 2)));
};

// Optional listener for long extractions.
class ProgressListener
{
public:
    virtual ~ProgressListener();
    // Blocks of fileName written so far, of its full blocks.
    virtual void progress(const std::string &fileName, std::uint64_t blocksWritten, std::uint64_t totalBlocks) = 0;
    // The root entry (the whole tree) is done.
    virtual void entryDone() = 0;
};

// LVM2 volume groups found while walking a partitioned disk (logged only).
struct LvmSegment
{
    std::uint64_t startExtent = 0;
    std::uint64_t extentCount = 0;
    std::vector<std::string> stripes; // physical volume names
};

struct LvmLogicalVolume
{
    std::string name;
    std::string flags;
    std::vector<LvmSegment> segments;
};

struct LvmPhysicalVolume
{
    std::string name;
    std::uint64_t devSize = 0;
    std::uint64_t peStart = 0;
    std::uint64_t peCount = 0;
};

struct LvmVolumeGroup
{
    std::string name;
    std::string pvUuid; // the label's 32-character identifier
    std::uint64_t seqno = 0;
    std::uint64_t extentSize = 0;
    std::vector<LvmPhysicalVolume> physicalVolumes;
    std::vector<LvmLogicalVolume> logicalVolumes;
};

// Parses LVM2 metadata text into volume groups (appended to groups), logging
// what it finds. Returns the number of volume groups added.
int parse_lvm_metadata(const std::string &text, const std::string &pvUuid, std::vector<LvmVolumeGroup> &groups);

class ExtImageReader
{
public:
    ExtImageReader();
    ~ExtImageReader();
    ExtImageReader(const ExtImageReader &) = delete;
    ExtImageReader &operator=(const ExtImageReader &) = delete;

    // Copies the tree of imagePath into destinationDir (created when
    // missing). An image that starts with a partition table is walked and
    // logged, not extracted. Returns an ImageResult: IMG_OK, IMG_PARTIAL
    // (copied, but some entries were skipped or are incomplete: see the log),
    // IMG_E_ARGUMENT (an empty path), IMG_E_READ (the image cannot be read),
    // IMG_E_FORMAT (no ext2/3/4 filesystem to extract, partitioned disks
    // included), IMG_E_WRITE (the destination cannot be created, or the
    // host refused entries' bytes, a full disk say: the copy is not whole),
    // IMG_E_DAMAGED (the image asks for more work than its size allows;
    // stopped) or IMG_E_MEMORY.
    int extract(const std::string &imagePath, const std::string &destinationDir, ProgressListener *listener = nullptr);

    // The same for an Android sparse image, read in place through its chunk
    // map: no raw image is written. An input that is not a sound sparse
    // image gives the converter's result code (IMG_E_FORMAT, IMG_E_TRUNCATED,
    // IMG_E_DAMAGED for a CRC mismatch, ...) and sparseError() says why.
    // base and length: the sparse image is the length bytes at base of the
    // file (an entry of a package, read where it is); length 0 means to the
    // end of the file.
    int extractSparse(const std::string &sparsePath, const std::string &destinationDir,
                      ProgressListener *listener = nullptr, std::uint64_t base = 0, std::uint64_t length = 0);
    // Why the last extractSparse() refused its input; empty otherwise.
    const std::string &sparseError() const;
    // Bytes of the last image extracted (for a sparse image: of the raw
    // image it describes).
    std::uint64_t imageLength() const;

    // Names of the volumes mounted so far ("/dev/sdb1", or the image path).
    std::vector<std::string> volumeNames() const;
    const std::vector<LvmVolumeGroup> &volumeGroups() const;

    struct Impl;

private:
    int extractImage(const std::string &imagePath, const std::string &destinationDir, ProgressListener *listener,
                     bool sparse, std::uint64_t base = 0, std::uint64_t length = 0);

    std::unique_ptr<Impl> d;
};
