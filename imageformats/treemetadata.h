#pragma once
// The two files that travel with an extracted partition tree and carry what
// a host folder cannot hold: "orv_link_list" (the symbolic links) and
// "orv_fs_config" (owner, group, permission bits, capabilities and SELinux
// label of every entry). The extractor writes them, the image maker reads
// them back; their line formats are described in extimage.h.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr const char *kLinkListName = "orv_link_list";
inline constexpr const char *kFsConfigName = "orv_fs_config";

struct FsConfigEntry
{
    std::string path;          // relative to the tree root, "/" for the root
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t mode = 0;    // file type and permission bits (type 0: any type)
    std::uint64_t capabilities = 0;
    std::string label;         // empty: none
};

struct LinkListEntry
{
    std::string target;
    std::string dir;           // "bin/", "/" (or empty) for the root
    std::string name;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t mode = 0;    // the whole mode, file type included
};

// "\ooo" for blanks, control bytes, DEL and "\"; other bytes as they are.
std::string escapeField(const std::string &text);
// The reverse; false on a malformed escape.
bool unescapeField(const std::string &text, std::string &out);

std::string formatFsConfigLine(const FsConfigEntry &entry); // with the line end
bool parseFsConfigLine(const std::string &line, FsConfigEntry &entry);

// One link list line, with the line end. Links whose target or name hold a
// line break, or a target that is empty, cannot be written (false).
bool formatLinkListLine(const LinkListEntry &entry, std::string &line);

// Reads a link list line. Fields are separated by single blanks, but a
// target or name may itself hold blanks: when there are more than six
// fields, every way to split them is tried and the first that isKnownLink
// accepts (given the folder and name) wins; without a callback, or when none
// is accepted, the first field is the target, the last the name, and the
// rest the folder.
bool parseLinkListLine(const std::string &line, LinkListEntry &entry,
                       const std::function<bool(const std::string &dir, const std::string &name)> &isKnownLink = {});

// The directory field as a relative folder path: "bin/" -> "bin", "/" or "" -> "".
std::string linkDirPath(const std::string &dir);

// The security.capability attribute: the permitted set of any revision, and
// the revision 2 value (effective flag set) for a set; empty for none.
std::uint64_t capabilitiesFromXattr(const std::string &value);
std::string capabilitiesToXattr(std::uint64_t capabilities);

// An SELinux label as stored: the text up to the first NUL.
std::string labelFromXattr(const std::string &value);
