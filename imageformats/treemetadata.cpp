/*
 * Reads and writes the lines of the link list and fs config files, and converts the capability and
 * label attribute values. Fields are split on single blanks, so formatFsConfigLine escapes blanks
 * and control bytes in the path and label with escapeField. Its numbers use fixed bases: uid and
 * gid decimal, mode octal, capabilities hex. parseUnsigned checks them digit by digit before
 * strtoull. Link list lines are not escaped. parseLinkListLine takes the last three fields as
 * numbers, and when target, folder and name could be split more than one way it asks the caller's
 * isKnownLink callback.
 */
#include "imageformats/treemetadata.h"

#include "imageformats/byteorder.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Splits at every single blank, so two blanks in a row give an empty field and an empty line gives
// one empty field; "a  b" gives "a", "", "b".
std::vector<std::string> splitBlanks(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', start);
        fields.push_back(line.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return fields;
}

// Only digits of the base are let through to strtoull, so signs, leading blanks and a "0x" prefix,
// which strtoull would accept, are refused. errno catches overflow past unsigned long long, and
// limit then keeps the field's range; octal "200000" is over 0177777.
bool parseUnsigned(const std::string &text, int base, std::uint64_t limit, std::uint64_t &value)
{
    if (text.empty() || text.size() > 24)
        return false;
    for (char c : text) {
        const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : (c >= '0' && c <= '9');
        if (!ok || (base == 8 && c > '7'))
            return false;
    }
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, base);
    if (errno != 0 || v > limit)
        return false;
    value = v;
    return true;
}

// Removes any run of \n and \r at the end, so lines ending in "\r\n" parse the same as "\n".
std::string stripLineEnd(const std::string &line)
{
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    return line.substr(0, end);
}

} // namespace

// Each such byte becomes a three-digit octal escape: a blank is "\040" and a backslash is "\134".
// Bytes above 0x7F pass unchanged.
std::string escapeField(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F || c == '\\') {
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\%03o", unsigned(c));
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out;
}

bool unescapeField(const std::string &text, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // The escape needs characters i+1 to i+3 to exist inside the text.
        if (i + 3 >= text.size())
            return false;
        unsigned v = 0;
        for (int k = 1; k <= 3; ++k) {
            const char c = text[i + k];
            if (c < '0' || c > '7')
                return false;
            v = v * 8 + unsigned(c - '0');
        }
        // Three octal digits reach 0777, so "\400" and above are refused because they do not fit a
        // byte.
        if (v > 0xFF)
            return false;
        out += char(v);
        i += 3;
    }
    return true;
}

std::string formatFsConfigLine(const FsConfigEntry &e)
{
    char numbers[96];
    // The mode is masked to 16 bits, matching the parser's limit of 0177777. %06 pads it, so a
    // directory mode 040755 prints as "040755".
    std::snprintf(numbers, sizeof numbers, " %" PRIu32 " %" PRIu32 " %06" PRIo32 " %" PRIx64 " ", e.uid, e.gid,
                  e.mode & 0177777, e.capabilities);
    // An empty label is written as "-" so that every line keeps six fields.
    return escapeField(e.path) + numbers + (e.label.empty() ? std::string("-") : escapeField(e.label)) + "\n";
}

bool parseFsConfigLine(const std::string &rawLine, FsConfigEntry &e)
{
    const std::vector<std::string> f = splitBlanks(stripLineEnd(rawLine));
    if (f.size() != 6)
        return false;
    std::uint64_t uid = 0, gid = 0, mode = 0, caps = 0;
    if (!unescapeField(f[0], e.path) || e.path.empty() || !parseUnsigned(f[1], 10, 0xFFFFFFFFu, uid)
        || !parseUnsigned(f[2], 10, 0xFFFFFFFFu, gid) || !parseUnsigned(f[3], 8, 0177777, mode)
        || !parseUnsigned(f[4], 16, ~std::uint64_t(0), caps))
        return false;
    e.uid = std::uint32_t(uid);
    e.gid = std::uint32_t(gid);
    e.mode = std::uint32_t(mode);
    e.capabilities = caps;
    if (f[5] == "-")
        e.label.clear();
    else if (!unescapeField(f[5], e.label))
        return false;
    return true;
}

bool formatLinkListLine(const LinkListEntry &e, std::string &line)
{
    // A line is one record, so line breaks cannot be written. Blanks are allowed and are sorted
    // out when reading.
    auto bad = [](const std::string &s) { return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos; };
    if (e.target.empty() || bad(e.target) || bad(e.name) || bad(e.dir) || e.name.empty())
        return false;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n", e.uid, e.gid, e.mode);
    // An empty folder is written as "/".
    line = e.target + " " + (e.dir.empty() ? std::string("/") : e.dir) + " " + e.name + numbers;
    return true;
}

bool parseLinkListLine(const std::string &rawLine, LinkListEntry &e,
                       const std::function<bool(const std::string &, const std::string &)> &isKnownLink)
{
    const std::vector<std::string> f = splitBlanks(stripLineEnd(rawLine));
    // Six fields at least: target, folder, name and three numbers.
    if (f.size() < 6)
        return false;
    const std::size_t n = f.size();
    std::uint64_t uid = 0, gid = 0, mode = 0;
    // Here the mode is decimal and holds the whole 16-bit value, unlike the octal mode in fs
    // config lines.
    if (!parseUnsigned(f[n - 3], 10, 0xFFFFFFFFu, uid) || !parseUnsigned(f[n - 2], 10, 0xFFFFFFFFu, gid)
        || !parseUnsigned(f[n - 1], 10, 0xFFFF, mode))
        return false;
    e.uid = std::uint32_t(uid);
    e.gid = std::uint32_t(gid);
    e.mode = std::uint32_t(mode);

    auto join = [&](std::size_t from, std::size_t to) {
        std::string s;
        for (std::size_t i = from; i < to; ++i) {
            if (i > from)
                s += ' ';
            s += f[i];
        }
        return s;
    };
    const std::size_t words = n - 3; // target, folder and name share these
    // The folder of a link in the root may be written as an empty field,
    // which shows as two blanks in a row.
    auto acceptable = [](const std::string &dir) { return dir.empty() || dir.back() == '/'; };
    // Exactly three words with a usable folder leave no choice, so they are taken as they stand
    // without asking the callback.
    if (words == 3 && acceptable(f[1])) {
        e.target = f[0];
        e.dir = f[1];
        e.name = f[2];
        return !e.target.empty() && !e.name.empty();
    }
    // Ambiguous: try every split target | folder | name.
    bool haveFallback = false;
    LinkListEntry fallback = e;
    // t is where the target ends and d is where the folder ends; each part gets at least one word.
    // Five words give t from 1 to 3 and d from t+1 to 4.
    for (std::size_t t = 1; t + 2 <= words; ++t) {
        for (std::size_t d = t + 1; d + 1 <= words; ++d) {
            const std::string target = join(0, t), dir = join(t, d), name = join(d, words);
            if (target.empty() || name.empty() || !acceptable(dir))
                continue;
            // The first split the callback accepts wins, with the target as short as possible.
            if (isKnownLink && isKnownLink(dir, name)) {
                e.target = target;
                e.dir = dir;
                e.name = name;
                return true;
            }
            // The fallback is the first split whose name is the last word alone, so the target is
            // the shortest one that leaves a folder ending in '/'.
            if (!haveFallback && d + 1 == words) {
                fallback.target = target;
                fallback.dir = dir;
                fallback.name = name;
                haveFallback = true;
            }
        }
    }
    if (!haveFallback)
        return false;
    e = fallback;
    return true;
}

// Strips every leading and trailing slash: "/bin/" becomes "bin" and "/" becomes "".
std::string linkDirPath(const std::string &dir)
{
    std::string p = dir;
    while (!p.empty() && p.back() == '/')
        p.pop_back();
    std::size_t start = 0;
    while (start < p.size() && p[start] == '/')
        ++start;
    return p.substr(start);
}

// Reads little-endian words. Word 0 carries the revision in its top byte, word 1 the low 32
// permitted bits, and word 3 the high bits, which are used only for revisions 2 and 3 with at
// least 20 bytes. A value shorter than 12 bytes yields 0.
std::uint64_t capabilitiesFromXattr(const std::string &value)
{
    if (value.size() < 12)
        return 0;
    auto word = [&](std::size_t at) { return getLe32(reinterpret_cast<const unsigned char *>(value.data() + at)); };
    const std::uint32_t revision = word(0) & 0xFF000000u;
    std::uint64_t caps = word(4);
    if ((revision == 0x02000000u || revision == 0x03000000u) && value.size() >= 20)
        caps |= std::uint64_t(word(12)) << 32;
    return caps;
}

// Lays out 20 bytes: the revision word, then the permitted low and high words at offsets 4 and 12.
// The inheritable words at 8 and 16 stay zero.
std::string capabilitiesToXattr(std::uint64_t capabilities)
{
    if (capabilities == 0)
        return {};
    std::string v(20, '\0');
    auto put = [&](std::size_t at, std::uint32_t x) { putLe32(reinterpret_cast<unsigned char *>(v.data() + at), x); };
    put(0, 0x02000000u | 0x1u); // revision 2, effective
    put(4, std::uint32_t(capabilities));
    put(8, 0);
    put(12, std::uint32_t(capabilities >> 32));
    put(16, 0);
    return v;
}

// A value without a NUL is returned whole.
std::string labelFromXattr(const std::string &value)
{
    const std::size_t nul = value.find('\0');
    return nul == std::string::npos ? value : value.substr(0, nul);
}
