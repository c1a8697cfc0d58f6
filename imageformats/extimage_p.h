#pragma once
// Inside of ExtImageReader, shared by the tree copy and the partition walk.

#include "imageformats/extimage.h"
#include "imageformats/extvolume.h"
#include "imageformats/sparseimage.h"

#include <memory>
#include <string>
#include <vector>

struct ExtImageReader::Impl
{
    struct MountedVolume
    {
        std::string name;
        std::unique_ptr<ext::Volume> volume;
    };

    ~Impl();

    // Mounts the filesystem at firstSector and reads its root, logging as it
    // goes; false (logged) when there is none.
    bool mountVolume(int fd, std::uint64_t size, std::uint64_t firstSector, const std::string &name,
                     std::unique_ptr<ext::Volume> &out, ext::Inode &root);

    // The partition table of a disk image (sector 0 given): primary entries,
    // the chain of extended boot records, LVM2 physical volumes. Logs only.
    void walkPartitions(int fd, std::uint64_t size, const unsigned char *mbr);
    void partitionEntry(int fd, std::uint64_t size, const unsigned char *entry, int index, std::uint64_t base);
    void readLvmLabel(int fd, std::uint64_t size, std::uint64_t firstSector);

    std::vector<MountedVolume> volumes;
    std::vector<LvmVolumeGroup> groups;
    std::vector<int> fds; // image files, closed with the reader
    std::vector<std::unique_ptr<SparseMap>> maps; // of sparse images, kept with their volumes
    const SparseMap *sparse = nullptr;            // the map of the image being extracted
    std::string sparseError;
    std::uint64_t imageLength = 0;
    int diskCounter = 0;
};
