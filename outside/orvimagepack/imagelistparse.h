#pragma once
// Reading the image list (image.cfg): section header lines such as
// "[LIST_NORMAL]" and entry lines of the form
//     file="boot.PARTITION" main_type="PARTITION" sub_type="boot"
// The reader is tolerant: lines may end in LF or CR LF, blanks and tabs may
// stand anywhere between the fields and around the line, the fields may come
// in any order, blank lines and lines starting with "#" or ";" are skipped,
// a UTF-8 byte-order mark is skipped, and a missing main_type or sub_type
// reads as empty. Anything else on a line is an error naming the line.

#include <string>
#include <string_view>
#include <vector>

namespace orvpkg {

struct ListEntry
{
    std::string name;      // the file="" value, a plain file name
    std::string mainType;  // main_type="" value
    std::string subType;   // sub_type="" value
    std::string section;   // the section header above the line, without brackets
    int line = 0;          // 1-based line number
};

// Parses the whole list. On failure error reads "line N: what is wrong".
// Names that are not plain file names (a path, "..", empty) are errors too.
bool parseImageList(std::string_view text, std::vector<ListEntry> &entries, std::string &error);

// The files a list names, each once, in the order of their first listing
// (a file listed in two sections is stored once, with its first types).
std::vector<ListEntry> distinctFiles(const std::vector<ListEntry> &entries);

} // namespace orvpkg
