#pragma once
// StagedTree: how an extracted tree is put in place as a whole.
//
// The extractor writes every folder and file of the tree straight into a
// staging folder beside the destination (same parent, so the final rename
// never crosses file systems; named like AtomicOutput's temporary files). Only
// commit() puts it in place:
//
//   - destination missing or an empty folder: one rename, the tree appears
//     whole or not at all;
//   - destination a folder with entries: the staged tree is merged into it as
//     an extraction into an existing folder always was (same-named files
//     replaced, folders merged, a link list "orv_link_list" appended to),
//     and what is left of the staging folder is removed.
//
// An object that goes without a commit removes its staging folder, so a
// failed extraction leaves the destination byte for byte as it was and
// nothing of its own behind. Nothing below the staging folder is looked up
// by path again: the caller works from descriptor(), and the merge opens
// every entry relative to its folder without following links.
//
// Plain C++ and POSIX. One object per extraction, not thread-safe.

#include <string>

class StagedTree
{
public:
    StagedTree() = default;
    ~StagedTree();
    StagedTree(const StagedTree &) = delete;
    StagedTree &operator=(const StagedTree &) = delete;

    // Creates the parents of destination when missing, and the staging
    // folder beside it. The destination itself may be given through a link
    // to a folder; it must not be anything but a folder when it exists.
    // False with error set (and errno the system's reason).
    bool open(const std::string &destination, std::string &error);
    bool isOpen() const { return fd >= 0; }

    // The staging folder, open for the *at calls; owned by this object.
    int descriptor() const { return fd; }
    // The destination as resolved by open() (no trailing "/", a link to a
    // folder replaced by the folder it names).
    const std::string &destination() const { return target; }

    // Puts the tree in place (see above). On failure error says why; the
    // destination holds what it held, or, for a merge that failed halfway,
    // what was merged so far.
    bool commit(std::string &error);
    // Removes the staging folder and all in it.
    void discard();

private:
    int fd = -1;
    std::string target;
    std::string staging;
};
