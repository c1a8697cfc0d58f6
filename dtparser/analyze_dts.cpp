// Line level of the DTD parser: the line store, key strings and dispatch,
// doc and block comments, annotation lines, and DTS generation.

#include "dtparser/analyze_dts.h"

#include "imageformats/atomicoutput.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t npos = std::string::npos;

// parse_line calls itself for the text around keys; a line nested deeper than
// this (thousands of comments or ADD directives on one line) is refused
// rather than risking the stack.
constexpr int kMaxParseDepth = 2000;

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decimal value of the leading digits (blanks and a sign allowed before them),
// 0 when there are none; wraps to 32 bits instead of overflowing.
int decimalValue(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'
                               || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10u + uint32_t(text[i] - '0');
    if (negative)
        v = 0u - v;
    return int(v);
}

std::string_view after(std::string_view text, size_t pos)
{
    return pos >= text.size() ? std::string_view() : text.substr(pos);
}

} // namespace

void analyze_dts::report(const char *format, ...)
{
    char buffer[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    message = buffer;
    dt_print("%s", buffer);
}

void dt_print(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, format, ap);
    va_end(ap);
}

// ---------------------------------------------------------------- units

dtd_node *dtd_node_unit::first()
{
    cursor = 0;
    return items.empty() ? nullptr : items.front();
}

dtd_node *dtd_node_unit::next()
{
    if (cursor >= items.size())
        return nullptr;
    return items[cursor++];
}

// ---------------------------------------------------------------- analyze_dts

analyze_dts::analyze_dts() = default;
analyze_dts::~analyze_dts() = default;

void analyze_dts::reset()
{
    parsed = 0;
    line_no = 0;
    ignore_lines = 0;
    in_doc_comment = false;
    carry_descripts = false;
    next_dts_id = 0;
    pending_unit.reset();
    cur_match = nullptr;
    skip_block = false;
    open_brace_key = "{";
    keystr_list.clear();
    dtd_keystr_list.clear();
#if VELLUM_LIBRARY
    // The library splits at a slash before "{" and "=", and wants a blank
    // after the doc-comment opener.
    keystr_list = {"/** ", "/*", "*/", "//$$ ", "//", "/", "{", "="};
#else
    keystr_list = {"/**", "/*", "*/", "//$$ ", "//", "{", "=", "/"};
#endif
    dtd_keystr_list = {"PROJECT", "MODULE", "DEVICE", "PROP_U32", "PROP_STR", "PROP_CHOICE", "MATCH", "REMOVE", "ADD"};
}

void analyze_dts::pop_keystr()
{
    if (!keystr_stack.empty())
        keystr_stack.pop_back();
}

void analyze_dts::pop_node()
{
    if (!node_stack.empty())
        node_stack.pop_back();
}

dts_node *analyze_dts::node_by_id(int id) const
{
    auto it = dts_map.find(id);
    return it == dts_map.end() ? nullptr : it->second;
}

std::string analyze_dts::get_alpha_str(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && !isAsciiAlnum(static_cast<unsigned char>(text[i])) && text[i] != '/')
        ++i;
    if (i >= text.size())
        return std::string();
    size_t j = text.size() - 1;
    while (j > i && !isAsciiAlnum(static_cast<unsigned char>(text[j])) && text[j] != '/')
        --j;
    return std::string(text.substr(i, j - i + 1));
}

int analyze_dts::value_to_int(std::string_view text)
{
    size_t x = text.find("0x");
    const size_t upper = text.find("0X");
    if (upper != npos && (x == npos || upper < x))
        x = upper;
    if (x == npos)
        return decimalValue(text);
    // Hex digits after the prefix, read from the last character backwards;
    // anything else is skipped and only the low 32 bits are kept.
    uint32_t v = 0;
    int shift = 0;
    for (size_t k = text.size(); k > x + 2; --k) {
        const char c = text[k - 1];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            continue;
        if (shift < 32)
            v |= uint32_t(d) << shift;
        shift += 4;
    }
    return int(v);
}

namespace {

// The first key of the list, in list order, that occurs anywhere in the text.
const std::string *firstKeyIn(const std::vector<std::string> &keys, std::string_view text)
{
    if (keys.empty()) {
        dt_print("keystr_list is empty\n");
        return nullptr;
    }
    for (const std::string &k : keys)
        if (text.find(k) != npos)
            return &k;
    return nullptr;
}

} // namespace

const std::string *analyze_dts::find_keystr(std::string_view text) const { return firstKeyIn(keystr_list, text); }

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

bool wordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The key word of an annotation line: the word right after "//$$" (or after
// a show level such as "L2" standing there), matched as a whole word, so
// "DEVICE = PROJECTOR" is a DEVICE. Its index in keys and its place in the
// line, or -1.
template <typename Key>
int annotationKey(const std::vector<Key> &keys, std::string_view line, size_t *at)
{
    const size_t marker = line.find("//$$");
    size_t i = marker == npos ? 0 : marker + 4;
    while (i < line.size() && blank(line[i]))
        ++i;
    if (i + 1 < line.size() && line[i] == 'L' && line[i + 1] >= '0' && line[i + 1] <= '9'
        && (i + 2 == line.size() || blank(line[i + 2]))) {
        i += 2;
        while (i < line.size() && blank(line[i]))
            ++i;
    }
    for (size_t k = 0; k < keys.size(); ++k) {
        const std::string_view key(keys[k]);
        if (line.substr(i, key.size()) == key && (i + key.size() == line.size() || !wordChar(line[i + key.size()]))) {
            if (at)
                *at = i;
            return int(k);
        }
    }
    return -1;
}

} // namespace

const std::string *analyze_dts::find_dtd_keystr(std::string_view text) const
{
    if (dtd_keystr_list.empty()) {
        dt_print("keystr_list is empty\n");
        return nullptr;
    }
    const int k = annotationKey(dtd_keystr_list, text, nullptr);
    return k < 0 ? nullptr : &dtd_keystr_list[size_t(k)];
}

// ---------------------------------------------------------------- loading

int analyze_dts::load_file(const char *path)
{
    if (!path)
        return DT_OK;
    reset();
    dtd_path = path;
    try {
        return load_lines(path);
    } catch (const std::bad_alloc &) {
        report("no memory to parse %s\n", path);
        return DT_E_FAILED;
    }
}

int analyze_dts::load_lines(const char *path)
{
    std::ifstream in(path, std::ios::in);
    if (!in) {
        parsed = 1;  // a file that cannot be opened reads as empty
        return DT_OK;
    }
    int result = DT_OK;
    std::string line;
    while (std::getline(in, line)) {
        ++line_no;
        backup_lines[line_no] = line;
        if (ignore_lines >= 1) {
            --ignore_lines;
            continue;
        }
        if (skip_block) {
            // The node after a DEVICE or MATCH annotation is commented out:
            // keep its lines, up to the first that closes it, out of the parse.
            while (std::getline(in, line)) {
                ++line_no;
                backup_lines[line_no] = line;
                if (line.find('}') != npos)
                    break;
            }
            skip_block = false;
            continue;
        }
        if (parse_line(line) < 0) {
            result = DT_E_FAILED;
#if VELLUM_LIBRARY
            return DT_E_FAILED;  // the library stops at the first failing line
#endif
        }
    }
    parsed = 1;
    return result;
}

int analyze_dts::parse_line(const std::string &text)
{
    struct DepthGuard
    {
        int &d;
        explicit DepthGuard(int &depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(depth);
    if (depth > kMaxParseDepth) {
        report("line:%d is nested too deeply, error!!\n", line_no);
        return DT_E_FAILED;
    }

    std::string work = text;
    std::string name;
    const std::string *key = find_keystr(text);
    const bool push = key && (keystr_stack.empty() || keystr_stack.back().find("/*") == npos);
    if (push && *key != "//$$ ") {
        const size_t d = text.find(*key);
        if (d >= 2) {
            if (*key == keystr_list.front()) {  // a doc comment after other text
                in_doc_comment = true;
#if !VELLUM_LIBRARY
                if (d == 2 || d == 3)
                    carry_descripts = true;
#endif
            }
            if (parse_line(text.substr(0, d)) < 0)
                return DT_E_FAILED;
        }
        work = text.substr(d + key->size());
        if (*key == "=" || *key == "{")
            name = text.substr(0, d);
    }
    if (push)
        keystr_stack.push_back(*key);
    if (keystr_stack.empty())
        return DT_OK;

    const std::string top = keystr_stack.back();
    if (top == keystr_list.front())
        return set_descripts(work);
    if (top == "/*")
        return process_comment(work);
    if (top == "//$$ ")
        return process_2slash_2dolar(work);
    if (top == "//") {
        pop_keystr();
        return DT_OK;
    }
    if (top == "/")
        return process_single_slash(work);
    if (top == "{")
        return process_single_braces(work, name);
    if (top == "=")
        return process_equal(work, name);
    return DT_OK;
}

// ---------------------------------------------------------------- comments

int analyze_dts::set_descripts(const std::string &text)
{
    const size_t end = text.find("*/");
    const bool closed = end != npos;
    const std::string descript = closed ? text.substr(0, end) : text;
    if (closed)
        pop_keystr();
#if VELLUM_LIBRARY
    // The library hands every comment line to the open node and ends it.
    in_doc_comment = false;
    if (!node_stack.empty()) {
        node_stack.back()->descripts.push_back(new std::string(descript));
        pop_node();
    }
#else
    if (closed)
        in_doc_comment = false;
    if (!node_stack.empty()) {
        dts_node *top = node_stack.back();
        top->descripts.push_back(new std::string(descript));
        if (closed) {
            // A doc comment ends the property it follows; a node that starts
            // a module, device or alternative stays open.
            const dtd_node *firstAnnotation = top->unit && !top->unit->empty() ? top->unit->items.front() : nullptr;
            if (!firstAnnotation
                || (firstAnnotation->type != DTD_MODULE && firstAnnotation->type != DTD_DEVICE
                    && firstAnnotation->type != DTD_MATCH))
                pop_node();
        }
    }
#endif
    if (closed && end + 2 < text.size())
        return parse_line(text.substr(end + 2));
    return DT_OK;
}

int analyze_dts::process_comment(const std::string &text)
{
    const size_t end = text.find("*/");
    if (end == npos)
        return DT_OK;
    pop_keystr();
    const std::string_view rest = after(text, end + 2);
    if (!rest.empty() && find_keystr(rest))
        return parse_line(std::string(rest));
    return DT_OK;
}

// ---------------------------------------------------------------- annotations

dtd_node *analyze_dts::create_dtd_node(int type)
{
    dtd_nodes.push_back(std::make_unique<dtd_node>());
    dtd_node *n = dtd_nodes.back().get();
    n->type = type;
    n->line_id = line_no;
    if (type == DTD_PROP_CHOICE)
        choice_list.push_back(n);
    else if (type == DTD_MATCH)
        match_list.push_back(n);
    return n;
}

dtd_node *analyze_dts::parse_for_dtd_node(const std::string &line, int type)
{
    dtd_node *n = create_dtd_node(type);
    const size_t eq = line.find('=');
    if (eq == npos) {
        report(" this line is dtd, but there is no = .\n");
        return nullptr;
    }
    n->val = get_alpha_str(after(line, eq + 1));
    if (n->val.empty())
        report(" this dtd line no value !! \n");
    if (!pending_unit)
        pending_unit = std::make_unique<dtd_node_unit>();
    pending_unit->push_back(n);
    return n;
}

void analyze_dts::parse_show_level(dtd_node *node, const std::string &line)
{
    const size_t l = line.find('L');
#if VELLUM_LIBRARY
    const bool levelHere = l != npos;
#else
    const bool levelHere = l != npos && l < 10;  // only right after the marker
#endif
    if (levelHere) {
        const unsigned char c = l + 1 < line.size() ? static_cast<unsigned char>(line[l + 1]) : 0;
        node->display_lev = int(c) - '0';
    }
}

void analyze_dts::parse_val_num_for_dtd_node(dtd_node *node, const std::string &line)
{
    const std::string_view head = std::string_view(line).substr(0, line.find('='));
    size_t k = head.find("PROP_U32 ");
    if (k == npos)
        k = head.find("PROP_STR ");
    if (k == npos) {
        report(" parse_val_num_for_dtd_node,find no PROP_XXX in line:%d\n", line_no);
        return;
    }
    const std::string_view count = head.substr(k + 9);
#if VELLUM_LIBRARY
    const std::string n = get_alpha_str(count);
    if (!n.empty())
        node->val_num = decimalValue(n);
#else
    const size_t star = count.find('*');
    if (star == npos) {
        const std::string n = get_alpha_str(count);
        if (!n.empty()) {
            node->val_num = decimalValue(n);
            node->val_per_line = node->val_num;
        }
        return;
    }
    const std::string n = get_alpha_str(count);
    const std::string m = get_alpha_str(count.substr(star + 1));
    if (n.empty() || m.empty())
        return;
    node->val_per_line = decimalValue(m);
    node->val_num = int(uint32_t(decimalValue(n)) * uint32_t(node->val_per_line));
#endif
}

void analyze_dts::parse_name_for_dtd_node(dtd_node *node, const std::string &line)
{
    const size_t eq = line.find(" = ");
    if (eq == npos) {
        report("this line is dtd,but no name !!\n");
        return;
    }
    // The group name is the text between the double quotes before "=",
    // whatever the blanks around them.
    const std::string_view before = std::string_view(line).substr(0, line.find('='));
    const size_t b = before.find('"');
    if (b == npos) {
        report("this line is dtd,but no double \" ,error!!\n");
        return;
    }
    const size_t c = before.find('"', b + 1);
    std::string_view name = c == npos ? before.substr(b + 1) : before.substr(b + 1, c - b - 1);
    if (c == npos)  // no closing quote: up to the blanks before "="
        while (!name.empty() && blank(name.back()))
            name.remove_suffix(1);
    node->name = std::string(name);
}

#if !VELLUM_LIBRARY
// Whether the node after a DEVICE or MATCH annotation is commented out: the
// line holding the first "{" after the annotation has "//" before that "{".
// 1 (block to skip), 0, or -1 when the file cannot be read.
int analyze_dts::check_skipped_block(const std::string &line)
{
    if (!dtd_text_read) {
        dtd_text_read = true;
        std::ifstream in(dtd_path, std::ios::in | std::ios::binary);
        if (in) {
            std::ostringstream all;
            all << in.rdbuf();
            dtd_text = all.str();
            dtd_text_ok = true;
        }
    }
    if (!dtd_text_ok)
        return DT_E_FAILED;
    const size_t at = dtd_text.find(line);
    if (at == npos)
        return DT_OK;
    const size_t brace = dtd_text.find('{', at + line.size());
    if (brace == npos)
        return DT_OK;
    const size_t lineStart = dtd_text.rfind('\n', brace);
    const size_t from = lineStart == npos ? 0 : lineStart + 1;
    if (std::string_view(dtd_text).substr(from, brace - from).find("//") == npos)
        return DT_OK;
    report("line:%d,the syntax is error! \n", line_no);
    skip_block = true;
    return 1;
}
#endif

// Places a property, choice or match annotation: under the current MATCH,
// else under the last device of the last module, else under that module.
int analyze_dts::link_prop_node(dtd_node *node)
{
    if (cur_match && node->type != DTD_MATCH) {
        cur_match->props.push_back(node);
#if !VELLUM_LIBRARY
        // MATCH lines that name the same node share the properties after them.
        if (pending_unit)
            for (dtd_node *m : pending_unit->items)
                if (m != cur_match && m->type == DTD_MATCH && m->val == cur_match->val)
                    m->props.push_back(node);
#endif
        return DT_OK;
    }
    if (module_list.empty()) {
#if VELLUM_LIBRARY
        report("a prop is not in a module, error ,line:%d \n", line_no);
#endif
        return DT_E_FAILED;
    }
    dtd_node *m = module_list.back();
    if (!m->devices.empty())
        m->devices.last()->props.push_back(node);
    else
        m->props.push_back(node);
    return DT_OK;
}

int analyze_dts::process_2slash_2dolar(const std::string &line)
{
    pop_keystr();
    const std::string *key = find_dtd_keystr(line);
    if (!key) {
        report(" there must be some key strings behind //$$ !!,line is %s\n", line.c_str());
        return DT_E_FAILED;
    }
    const size_t kind = size_t(key - dtd_keystr_list.data());
    size_t keyAt = 0;
    annotationKey(dtd_keystr_list, line, &keyAt);
    if (kind == 2)  // DEVICE ends the current MATCH, even when its node is skipped
        cur_match = nullptr;
#if !VELLUM_LIBRARY
    if (kind == 2 || kind == 6) {  // DEVICE and MATCH: is the node after them commented out?
        const int skipped = check_skipped_block(line);
        if (skipped != 0)
            return skipped < 0 ? DT_E_FAILED : DT_OK;
    }
#endif
    dtd_node *node = nullptr;
    switch (kind) {
    case 0: // PROJECT
        cur_match = nullptr;
        return parse_for_dtd_node(line, DTD_PROJECT) ? DT_OK : DT_E_FAILED;
    case 1: // MODULE
        cur_match = nullptr;
        node = parse_for_dtd_node(line, DTD_MODULE);
        if (!node)
            return DT_E_FAILED;
        module_list.push_back(node);
        return DT_OK;
    case 2: { // DEVICE
        node = parse_for_dtd_node(line, DTD_DEVICE);
        if (!node)
            return DT_E_FAILED;
        if (module_list.empty()) {
            report("line:%d,a Device is defined in no Module. \n", line_no);
            return DT_OK;
        }
        module_list.back()->devices.push_back(node);
        return DT_OK;
    }
    case 3: // PROP_U32
    case 4: // PROP_STR
        node = parse_for_dtd_node(line, kind == 3 ? DTD_PROP_U32 : DTD_PROP_STR);
        if (!node)
            return DT_E_FAILED;
        parse_show_level(node, line);
        parse_val_num_for_dtd_node(node, line);
        break;
    case 5: // PROP_CHOICE
        node = parse_for_dtd_node(line, DTD_PROP_CHOICE);
        if (!node)
            return DT_E_FAILED;
        parse_show_level(node, line);
        parse_name_for_dtd_node(node, line);
        break;
    case 6: { // MATCH
        node = parse_for_dtd_node(line, DTD_MATCH);
        if (!node)
            return DT_E_FAILED;
        cur_match = node;
        parse_show_level(node, line);
        parse_name_for_dtd_node(node, line);
        break;
    }
    case 7: { // REMOVE
        const std::string_view rest = after(line, keyAt + 6);
        const std::string count = get_alpha_str(rest);
        if (count.empty()) {
            report("failed to parse REMOVE, str_tmp is %s\n", std::string(rest).c_str());
            return DT_E_FAILED;
        }
        ignore_lines = decimalValue(count);
        return DT_OK;
    }
    default: // ADD: the rest of the line is a DTS line of its own
        parse_line(std::string(after(line, keyAt + 4)));
        return DT_OK;
    }
    return link_prop_node(node);
}

// ---------------------------------------------------------------- output

namespace {

// An output text file, written through AtomicOutput with a sync: a regular
// file (or a new one) is replaced only when everything was written, so a
// failed write never leaves half a DTD or DTS behind; a device or a pipe is
// written directly.
class OutputFile
{
public:
    explicit OutputFile(const char *path)
    {
        AtomicOutput::Options options;
        options.sync = true;
        std::string why;
        if (out.open(path, options, why))
            file = out.stream();
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    FILE *get() const { return file; }
    void write(std::string_view line)
    {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
    }
    // With keep, puts the file in place; DT_OK or DT_E_FAILED.
    int finish(bool keep)
    {
        std::string why;
        if (!keep) {
            out.discard();
            return DT_E_FAILED;
        }
        return out.commit(why) ? DT_OK : DT_E_FAILED;
    }

private:
    AtomicOutput out;
    FILE *file = nullptr;
};

int writeLines(const char *path, const std::vector<std::string_view> &lines, bool fromStore)
{
    if (!path)
        return DT_E_FAILED;
    OutputFile output(path);
    if (!output.get())
        return DT_E_FAILED;
    static const std::vector<std::string_view> keyWords = {"PROJECT",  "MODULE",      "DEVICE", "PROP_U32", "PROP_STR",
                                                           "PROP_CHOICE", "MATCH", "REMOVE", "ADD"};
    int skip = 0;
    int result = DT_OK;
    for (std::string_view line : lines) {
        if (skip > 0) {
            --skip;
            continue;
        }
        if (line.substr(0, 4) != "//$$") {
#if !VELLUM_LIBRARY
            // Comments meant for the DTD only.
            if (line.substr(0, 4) == "/// " || line.substr(0, 4) == "///\t") {
                dt_print("skip\n");
                continue;
            }
#endif
            output.write(line);
            continue;
        }
        size_t keyAt = 0;
        const int keyIndex = annotationKey(keyWords, line, &keyAt);
        if (keyIndex < 0) {
            if (fromStore)
                dt_print("find_dtd_keystr is NULL\nskip\n");
            continue;
        }
        const std::string_view k = keyWords[size_t(keyIndex)];
        if (k == "REMOVE") {
            const std::string_view rest = after(line, keyAt + k.size());
            const std::string count = analyze_dts::get_alpha_str(rest);
            if (count.empty()) {
                dt_print("failed to parse REMOVE, str_tmp is %s\n", std::string(rest).c_str());
                result = DT_E_FAILED;
                break;
            }
            skip = decimalValue(count);
        } else if (k == "ADD") {
            output.write(after(line, keyAt + 4));
        }
    }
    // A generation that stopped at a bad REMOVE keeps what it wrote.
    return output.finish(true) == DT_OK ? result : DT_E_FAILED;
}

} // namespace

int analyze_dts::genDtsFile(const char *path) const
{
    std::vector<std::string_view> lines;
    lines.reserve(backup_lines.size());
    for (const auto &[no, text] : backup_lines)
        lines.emplace_back(text);
    return writeLines(path, lines, true);
}

#if !VELLUM_LIBRARY
int analyze_dts::genDtsFileFromDtd(const char *dtd, const char *dts)
{
    if (!dtd || !dts)
        return DT_E_FAILED;
    std::ifstream in(dtd, std::ios::in);
    if (!in)
        return DT_E_FAILED;
    std::vector<std::string> text;
    std::string line;
    while (std::getline(in, line))
        text.push_back(line);
    std::vector<std::string_view> lines(text.begin(), text.end());
    return writeLines(dts, lines, false);
}
#endif

int analyze_dts::saveFile(const char *path) const
{
    if (!path)
        return DT_E_FAILED;
    OutputFile output(path);
    if (!output.get())
        return DT_E_FAILED;
    for (const auto &[no, text] : backup_lines)
        output.write(text);
    return output.finish(true);
}
