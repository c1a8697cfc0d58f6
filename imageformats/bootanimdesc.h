#pragma once
// The boot animation's desc.txt as the animation page reads it.
//
// Lines are separated by line feeds; a line that is blank after trimming
// blanks, tabs, carriage returns and line feeds is skipped; fields are
// separated by runs of blanks and tabs. The first line holds exactly three
// fields, width, height and frames per second, of which only the third is
// used. Each following line is a part of exactly four fields: the type "p",
// the number of times it plays (0: endlessly), a pause (required, unused) and
// the part's folder. The first part is required, a second is optional, any
// further line is ignored.
//
// Numbers are read as whole decimal numbers; anything else counts as 0.
// Refused as malformed besides what the grammar forbids: a text longer than
// kBootAnimationDescMaxBytes, frames per second below 0 or above 1000 (the
// frame interval would be 0), a negative count, and a folder that is not one
// plain name (no "/", "\", ".." or NUL), so a part never reaches outside the
// animation's folder.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct BootAnimationPart
{
    int loopCount = 0; // 0: plays forever
    std::string folder;
};

struct BootAnimationDesc
{
    int fps = 0;
    std::vector<BootAnimationPart> parts; // one or two
};

inline constexpr std::size_t kBootAnimationDescMaxBytes = 64 * 1024;
inline constexpr int kBootAnimationMaxFps = 1000;

inline constexpr int kDescMalformed = -2; // content is not as described above
inline constexpr int kDescZeroFps = -3;   // the first line gives 0 frames per second

// Parses text into desc; returns the number of parts, or kDescMalformed or
// kDescZeroFps (desc is then left as far as it got). why says what was wrong.
int parseBootAnimationDesc(std::string_view text, BootAnimationDesc &desc, std::string *why = nullptr);
