/*
 * Splits the list text into lines, trims each one, skips blank and comment lines, remembers the
 * latest section header, and hands each remaining line to parseFields, which fills one ListEntry
 * per line. The first failure stops the whole parse and becomes "line N: reason". distinctFiles
 * then reduces the parsed entries to one per file name.
 */
#include "imagelistparse.h"

#include "binfile.h"

#include <unordered_set>

namespace orvpkg {
namespace {

// '\n' is not a blank because lines are split on it first; '\r' is, so a CR LF ending trims away.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Parses key="value" pairs of one entry line into entry; false with a reason.
bool parseFields(std::string_view s, ListEntry &entry, std::string &why)
{
    bool haveFile = false, haveMain = false, haveSub = false;
    size_t i = 0;
    while (true) {
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i >= s.size())
            break;
        const size_t keyStart = i;
        while (i < s.size() && isKeyChar(s[i]))
            ++i;
        const std::string_view key = s.substr(keyStart, i - keyStart);
        if (key.empty()) {
            // The key can only be empty when s[i] is neither blank nor a key character, and the
            // check above guarantees i is still inside s.
            why = "unexpected \"" + std::string(1, s[i]) + "\"";
            return false;
        }
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '=') {
            why = "\"" + std::string(key) + "\" is not followed by =";
            return false;
        }
        ++i;
        while (i < s.size() && isBlank(s[i]))
            ++i;
        if (i >= s.size() || s[i] != '"') {
            why = "the value of " + std::string(key) + " does not start with a double quote";
            return false;
        }
        const size_t valueStart = ++i;
        // The value runs to the next double quote, with no escapes, so a value can never contain
        // one: file="a.bin" yields a.bin.
        const size_t close = s.find('"', valueStart);
        if (close == std::string_view::npos) {
            why = "the value of " + std::string(key) + " has no closing double quote";
            return false;
        }
        const std::string value(s.substr(valueStart, close - valueStart));
        i = close + 1;
        // Unknown keys leave seen null; their value must still be quoted, but it is dropped here.
        bool *seen = nullptr;
        std::string *target = nullptr;
        if (key == "file") {
            seen = &haveFile;
            target = &entry.name;
        } else if (key == "main_type") {
            seen = &haveMain;
            target = &entry.mainType;
        } else if (key == "sub_type") {
            seen = &haveSub;
            target = &entry.subType;
        }
        if (seen) {
            if (*seen) {
                why = std::string(key) + " is given twice";
                return false;
            }
            *seen = true;
            *target = value;
        }
        // Other keys are carried along in the stored list and otherwise ignored.
    }
    if (!haveFile) {
        why = "no file=\"...\" field";
        return false;
    }
    // The name is checked only after the whole line is read, so a syntax error later on the line
    // is reported first.
    if (!isSafeEntryName(entry.name, NameOrigin::WindowsBorn)) {
        why = "\"" + entry.name + "\" is not a plain file name";
        return false;
    }
    return true;
}

} // namespace

bool parseImageList(std::string_view text, std::vector<ListEntry> &entries, std::string &error)
{
    entries.clear();
    // Only a mark at the very start is removed; line numbering is unaffected.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string section;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        ++lineNo;
        const std::string_view line = trimmed(text.substr(pos, end - pos));
        // After the last line, pos lands at or past the end, so a trailing newline adds no extra
        // line: "a\n" counts one line.
        pos = end + 1;
        // Comment lines are skipped before the NUL check, so a NUL inside a comment is accepted.
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.find('\0') != std::string_view::npos) {
            error = "line " + std::to_string(lineNo) + ": NUL byte";
            return false;
        }
        if (line.front() == '[') {
            // The size check rejects "[]"; "[ ]" passes and gives an empty section after trimming.
            if (line.back() != ']' || line.size() < 3) {
                error = "line " + std::to_string(lineNo) + ": malformed section header";
                return false;
            }
            section = std::string(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        ListEntry entry;
        // Entries before any header get an empty section.
        entry.section = section;
        entry.line = lineNo;
        std::string why;
        if (!parseFields(line, entry, why)) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

std::vector<ListEntry> distinctFiles(const std::vector<ListEntry> &entries)
{
    std::vector<ListEntry> files;
    std::unordered_set<std::string> seen;
    // The first occurrence of a name wins; later ones are dropped even when their types differ.
    for (const ListEntry &e : entries)
        if (seen.insert(e.name).second)
            files.push_back(e);
    return files;
}

} // namespace orvpkg
