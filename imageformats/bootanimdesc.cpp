/*
 * Parses the boot animation's desc.txt text into a BootAnimationDesc. nextLine walks the text one
 * non-blank line at a time, fields splits each line on blanks and tabs, and decimal reads each
 * number. parseBootAnimationDesc clears desc, reads the frames-per-second line and then at most
 * two part lines. Each refusal goes through fail, which sets why when a pointer is given and
 * returns the error code.
 */
#include "bootanimdesc.h"

#include "safename.h"

#include <climits>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Trims carriage returns and line feeds as well as blanks and tabs, so a line ending in "\r\n"
// yields the same fields as one ending in "\n".
std::string_view trimmed(std::string_view s)
{
    auto cut = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && cut(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && cut(s.back()))
        s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            out.push_back(trimmed(line.substr(start, i - start)));
    }
    return out;
}

// A whole decimal number with an optional sign; 0 for anything else,
// including a number outside int.
int decimal(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return 0;
    // The value is built in long long and checked after every digit, so "2147483648" reads as 0
    // rather than wrapping. The check also turns "-2147483648" into 0, and "12x" or a lone "-"
    // give 0 too.
    long long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return 0;
    }
    return int(negative ? -value : value);
}

// The next non-blank line after pos, trimmed; false at the end of the text.
bool nextLine(std::string_view text, std::size_t &pos, std::string_view &line)
{
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        line = trimmed(text.substr(pos, end - pos));
        // pos may end up one past the text's end after the last line, and the loop condition then
        // stops.
        pos = end + 1;
        if (!line.empty())
            return true;
    }
    return false;
}

int fail(std::string *why, const std::string &text, int code = kDescMalformed)
{
    if (why)
        *why = text;
    return code;
}

} // namespace

int parseBootAnimationDesc(std::string_view text, BootAnimationDesc &desc, std::string *why)
{
    // desc is cleared first, so a failed parse never leaves parts from an earlier call.
    desc = BootAnimationDesc();
    if (text.size() > kBootAnimationDescMaxBytes)
        return fail(why, "desc.txt is larger than " + std::to_string(kBootAnimationDescMaxBytes) + " bytes");
    std::size_t pos = 0;
    std::string_view line;
    if (!nextLine(text, pos, line))
        return fail(why, "desc.txt has no first line");
    const std::vector<std::string_view> head = fields(line);
    if (head.size() != 3)
        return fail(why, "the first line of desc.txt does not hold width, height and frames per second");
    desc.fps = decimal(head[2]);
    if (desc.fps == 0)
        return fail(why, "the frames per second are 0", kDescZeroFps);
    if (desc.fps < 0 || desc.fps > kBootAnimationMaxFps)
        return fail(why, "frames per second out of range: " + std::string(head[2]));

    // The first part line is required. On the second pass a missing line, or one with the wrong
    // field count, just ends the parse with one part. A four-field line whose type is not "p" is
    // refused on either pass. Lines after the second part are never read.
    for (int pass = 0; pass < 2; ++pass) {
        if (!nextLine(text, pos, line)) {
            if (pass == 0)
                return fail(why, "desc.txt has no part line");
            break;
        }
        const std::vector<std::string_view> f = fields(line);
        if (f.size() != 4) {
            if (pass == 0)
                return fail(why, "a part line of desc.txt does not hold four fields");
            break;
        }
        if (f[0] != "p" || f[1].empty() || f[2].empty() || f[3].empty())
            return fail(why, "a part line of desc.txt is not of type p: " + std::string(line));
        BootAnimationPart part;
        part.loopCount = decimal(f[1]);
        if (part.loopCount < 0)
            return fail(why, "a part's count is negative: " + std::string(f[1]));
        part.folder = std::string(f[3]);
        if (!isSafeEntryName(part.folder, NameOrigin::WindowsBorn))
            return fail(why, "a part's folder is not a plain name: " + part.folder);
        desc.parts.push_back(std::move(part));
    }
    // Returns 1 or 2, because the loop runs at most twice and the first pass always adds a part or
    // fails.
    return int(desc.parts.size());
}
