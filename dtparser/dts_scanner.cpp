// DTS level of the DTD parser: directives, nodes and properties, values,
// binding annotations to nodes, and writing changed values back into the
// stored lines.

#include "dtparser/analyze_dts.h"

#include <cstdio>

namespace {

constexpr size_t npos = std::string::npos;

void freeStrings(std::list<std::string *> &strings)
{
    for (std::string *s : strings)
        delete s;
    strings.clear();
}

// Returns the tail of text from pos, or an empty view when pos is at or past the end, so callers
// can pass find() + 1 or similar without a bounds check first (substr throws when pos exceeds the
// size).
std::string_view after(std::string_view text, size_t pos)
{
    return pos >= text.size() ? std::string_view() : text.substr(pos);
}

// An element counts as hex when "0x" or "0X" appears anywhere in it, so "0X1f" is hex and "12" is
// not.
bool containsHexPrefix(std::string_view text)
{
    return text.find("0x") != npos || text.find("0X") != npos;
}

// Prints the bits as unsigned, so -1 comes out as "ffffffff" or "4294967295", and both fit the
// 16-byte buffer. There is no "0x" prefix, because callers replace only the digits after a cell's
// own prefix.
std::string formatInt(int value, bool hex)
{
    char buf[16];
    if (hex)
        std::snprintf(buf, sizeof buf, "%x", unsigned(value));
    else
        std::snprintf(buf, sizeof buf, "%u", unsigned(value));
    return buf;
}

// Only A to Z are lowered and every other byte is returned unchanged, whatever the locale.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Finds needle in text from pos without regard to the case of ASCII letters.
size_t findNoCase(std::string_view text, std::string_view needle, size_t pos)
{
    if (needle.size() > text.size())
        return npos;
    // Returns the first match at or after pos. An empty needle matches at pos when pos is within
    // the text, and a pos past the end gives npos.
    for (size_t i = pos; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && asciiLower(text[i + k]) == asciiLower(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return npos;
}

// Characters that may stand at a cell's edges are ASCII letters, digits and '/'. Blanks, tabs,
// '<', '>', ';' and ',' are trimmed away.
bool keptInElement(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/';
}

// Moves begin forward and end back until both edges are kept characters. A range with no kept
// character ends with begin == end.
void trimElement(std::string_view line, size_t &begin, size_t &end)
{
    while (begin < end && !keptInElement(line[begin]))
        ++begin;
    while (end > begin && !keptInElement(line[end - 1]))
        --end;
}

// The integer cells of a stored line as the value parser splits them: from
// the "<" after "=" (a continuation line from its start) up to a comment,
// pieces between single blanks trimmed to letters, digits and "/". Each cell
// as [begin, end) in the line.
std::vector<std::pair<size_t, size_t>> integerCells(std::string_view line)
{
    std::vector<std::pair<size_t, size_t>> cells;
    size_t end = line.find("/*");
    if (end == npos)
        end = line.size();
    size_t begin = 0;
    const size_t eq = line.find('=');
    // The '<' is looked for from the '=' so that only the value side counts. With no '=' before
    // the comment, as on a continuation line, it is looked for from the start, and a '<' past the
    // comment is ignored.
    const size_t lt = line.find('<', eq == npos || eq > end ? 0 : eq);
    if (lt != npos && lt < end)
        begin = lt + 1;
    trimElement(line, begin, end);
    while (begin < end) {
        size_t blank = line.find(' ', begin);
        if (blank == npos || blank > end)
            blank = end;
        size_t cellBegin = begin;
        size_t cellEnd = blank;
        trimElement(line, cellBegin, cellEnd);
        // Stops rather than record an empty cell.
        if (cellBegin == cellEnd)
            break;
        cells.emplace_back(cellBegin, cellEnd);
        // A blank at or past end means this cell was the last one.
        if (blank >= end)
            break;
        begin = blank + 1;
        trimElement(line, begin, end);
    }
    return cells;
}

// The digits of a cell: after its "0x" for a hex cell, else its leading
// decimal digits. *at is npos when there are none.
void numberInCell(std::string_view line, std::pair<size_t, size_t> cell, bool hex, size_t *at, size_t *length)
{
    *at = npos;
    *length = 0;
    const std::string_view text = line.substr(cell.first, cell.second - cell.first);
    size_t begin = 0;
    // For a hex cell, the digits start after its first "0x" or "0X". A hex cell without that
    // prefix yields no number.
    if (hex) {
        begin = findNoCase(text, "0x", 0);
        if (begin == npos)
            return;
        begin += 2;
    }
    size_t end = begin;
    // Scans digits, and a-f/A-F only in a hex cell. The cell "0x1F" gives at = cell.first + 2 and
    // length 2, "12" gives at = cell.first and length 2, and a decimal cell "abc" gives npos.
    while (end < text.size()
           && ((text[end] >= '0' && text[end] <= '9')
               || (hex && ((text[end] >= 'a' && text[end] <= 'f') || (text[end] >= 'A' && text[end] <= 'F')))))
        ++end;
    if (end == begin)
        return;
    *at = cell.first + begin;
    *length = end - begin;
}

} // namespace

// ---------------------------------------------------------------- records

def_value::~def_value()
{
    // Frees the three lists of heap strings this value owns. The nodes in option_nodes are not
    // deleted here.
    freeStrings(strings);
    freeStrings(cur_values);
    freeStrings(option_values);
}

bool def_value::add_int(int value, int hex, int line)
{
    // An integer is refused while the value holds strings or options, so one value keeps one kind
    // of element. The type is set to U32 on every accepted call.
    if (!strings.empty() || !option_nodes.empty())
        return false;
    type = VALUE_TYPE_U32;
    // ints, hex_flags and line_ids grow together, so index i of each describes the same cell,
    // which is the order saveChange relies on.
    ints.push_back(value);
    hex_flags.push_back(hex);
    line_ids.push_back(line);
    return true;
}

bool def_value::add_string(const std::string &text, int line)
{
    // This mirrors add_int: a string is refused once the value has integers or options. The type
    // is left to the caller.
    if (!ints.empty() || !option_nodes.empty())
        return false;
    strings.push_back(new std::string(text));
    line_ids.push_back(line);
    return true;
}

// References are always accepted. Each one records its line so saveChange can find the line that
// holds it.
void def_value::add_ref(const std::string &name, int line)
{
    line_ids.push_back(line);
    cur_values.push_back(new std::string(name));
}

bool def_value::add_option(dts_node *node)
{
    // Options are accepted only on a CHOICE value. The node pointer is stored as given, together
    // with an owned copy of its name at this moment.
    if (type != VALUE_TYPE_CHOICE)
        return false;
    option_nodes.push_back(node);
    option_values.push_back(new std::string(node->name));
    return true;
}

// Copies the type, owner, integers and hex flags, and fresh copies of the three string lists, so
// the copy and the original free their strings separately. line_ids and option_nodes are not
// copied.
std::unique_ptr<def_value> def_value::copy() const
{
    auto c = std::make_unique<def_value>();
    c->type = type;
    c->owner = owner;
    c->ints = ints;
    c->hex_flags = hex_flags;
    for (const std::string *s : strings)
        c->strings.push_back(new std::string(*s));
    for (const std::string *s : cur_values)
        c->cur_values.push_back(new std::string(*s));
    for (const std::string *s : option_values)
        c->option_values.push_back(new std::string(*s));
    return c;
}

// Frees the node's owned description strings.
dts_node::~dts_node() { freeStrings(descripts); }

dts_node *analyze_dts::create_dts_node(const std::string &name)
{
    // dts_list owns every node through unique_ptr, so the raw pointers kept in dts_map, node_stack
    // and values stay valid as long as the list holds them. Ids come from next_dts_id in creation
    // order, and line_no records where the node was read.
    dts_list.push_back(std::make_unique<dts_node>());
    dts_node *n = dts_list.back().get();
    n->id = next_dts_id++;
    n->name = name;
    n->line = line_no;
    dts_map[n->id] = n;
    return n;
}

// ---------------------------------------------------------------- handlers

int analyze_dts::process_single_slash(const std::string &text)
{
    // The three line shapes are told apart only by whether the text has a '/' and a '{'.
    const size_t slash = text.find('/');
    const bool brace = text.find('{') != npos;

    if (slash == npos && brace) {  // the root node: "/ {"
        // A root is allowed only at top level. It takes the annotations collected before it
        // (pending_unit) and replaces the top of keystr_stack with open_brace_key.
        if (!node_stack.empty()) {
            report("line:%d error, \"/{\" can exist in a node ??\n", line_no);
            return DT_E_FAILED;
        }
        dts_node *root = create_dts_node("/");
        root->unit = std::move(pending_unit);
        node_stack.push_back(root);
        pop_keystr();
        keystr_stack.push_back(open_brace_key);
        return DT_OK;
    }

    if (slash == npos) {  // the end of a directive
        // A directive that ends without ';' but with quoted text keeps the text between its first
        // two quotes as a string value of the open node, so `"abc"` stores abc. Two pops then
        // close the directive.
        if (text.find(';') == npos && text.find('"') != npos) {
            const size_t q1 = text.find('"');
            const size_t q2 = text.find('"', q1 + 1);
            if (q2 == npos) {
                report("this line:%d just one \" ,error !! \n", line_no);
                return DT_E_FAILED;
            }
            if (!node_stack.empty()) {
                dts_node *top = node_stack.back();
                auto value = std::make_unique<def_value>();
                value->type = VALUE_TYPE_STRING;
                value->owner = top;
                value->add_string(text.substr(q1 + 1, q2 - q1 - 1), line_no);
                top->value = std::move(value);
            }
        }
        pop_keystr();
        pop_node();
        return DT_OK;
    }

    if (slash + 1 < text.size()) {  // "/name/ rest"
        const std::string rest = text.substr(slash + 1);
        // When the text after the slash holds no known key, a node named by the text before the
        // slash is pushed and the rest is parsed as a line of its own. This is only allowed at top
        // level; inside a node it is reported and still returns DT_OK.
        if (!find_keystr(rest)) {
            if (!node_stack.empty()) {
                report("line:%d error, /xxxx/ can exist in a node ??\n", line_no);
                return DT_OK;
            }
            node_stack.push_back(create_dts_node(text.substr(0, slash)));
            parse_line(rest);
            return DT_OK;
        }
    }
    return DT_OK;
}

int analyze_dts::process_single_braces(const std::string &text, const std::string &name)
{
    if (!name.empty()) {
        // A name before '{' starts a child node. With "a: b", the text before the colon names the
        // node and the text after it is kept as its device, each as returned by get_alpha_str.
        const std::string t = get_alpha_str(name);
        std::string nodeName = t;
        std::string deviceName;
        const size_t colon = t.find(':');
        if (colon != npos) {  // "label: node-name {"
            nodeName = get_alpha_str(std::string_view(t).substr(0, colon));
            deviceName = get_alpha_str(after(t, colon + 1));
        }
        dts_node *node = create_dts_node(nodeName);
        if (!deviceName.empty()) {
            node->has_device = true;
            node->device = deviceName;
        }
        // The node is pushed before matching so the annotations bind to it and its father is the
        // node that was open.
        node->father = node_stack.empty() ? nullptr : node_stack.back();
        node_stack.push_back(node);
        const int matched = match_annotations(node);
#if !VELLUM_LIBRARY
        // Outside the library build, a failed match fails the line. The library build ignores the
        // result.
        if (matched < 0)
            return DT_E_FAILED;
#else
        (void)matched;
#endif
    }
    // A line holding both '}' and ';' closes the innermost node. An empty stack at that point is
    // an error.
    if (text.find('}') != npos && text.find(';') != npos) {  // "};"
        if (node_stack.empty()) {
            report("something is wrong,  a dts_node is not belonging / \n");
            return DT_E_FAILED;
        }
        pop_node();
        pop_keystr();
    }
    return DT_OK;
}

int analyze_dts::process_equal(const std::string &text, const std::string &name)
{
    // A non-empty name before '=' starts a property node. An empty one means the line continues
    // the value of the node already open.
    const std::string propName = get_alpha_str(name);
    dts_node *node;
    if (!propName.empty()) {
        // The node is created before the stack check, so on that error it still stays in dts_list
        // and dts_map.
        node = create_dts_node(propName);
        if (node_stack.empty()) {
            report("this line:%d don't in a dts_node ??\n", line_no);
            return DT_E_FAILED;
        }
#if !VELLUM_LIBRARY
        // The flag is used once. Each of the open node's descriptions is copied through
        // get_alpha_str, empty results are skipped, and the copies are owned by the new property.
        if (carry_descripts) {
            // A doc comment just before: the property takes the open node's texts.
            carry_descripts = false;
            for (const std::string *d : node_stack.back()->descripts) {
                std::string t = get_alpha_str(*d);
                if (!t.empty())
                    node->descripts.push_back(new std::string(std::move(t)));
            }
        }
#endif
        node->father = node_stack.back();
        node_stack.push_back(node);
        // Unlike the brace handler, this call's result is not checked.
        match_annotations(node);
    } else {
        if (node_stack.empty()) {
            report(" = is not in a node!!error \n");
            return DT_E_FAILED;
        }
        node = node_stack.back();
    }
    if (parse_dts_def_value(text, node) < 0)
        return DT_E_FAILED;
    // A ';' pops the key. The node is popped only when no doc comment is open.
    if (text.find(';') != npos) {  // the property ends on this line
        pop_keystr();
        if (!in_doc_comment)
            pop_node();
    }
    return DT_OK;
}

int analyze_dts::parse_dts_def_value(const std::string &text, dts_node *node)
{
    // Order matters: every "<&" also contains "<", so "<&" must be tried first or a reference list
    // would be read as integers.
    static const char *const valueKeys[] = {"<&", "<", "\""};
    static const ValueType_t kValueKeyTypes[] = {VALUE_TYPE_CHOICE, VALUE_TYPE_U32, VALUE_TYPE_STRING};
    int key = -1;
    for (int i = 0; i < 3; ++i)
        if (text.find(valueKeys[i]) != npos) {
            key = i;
            break;
        }

    // The first line of a value creates it with the type of the key it contains and parses only
    // the text after that key, so `clocks = <&a &b>;` gives a CHOICE value and the work text "a
    // &b>;". A later line may not open a new "<" or "<&", though a '"' may continue strings.
    def_value *value = node->value.get();
    std::string work;
    if (!value) {
        if (key >= 0) {
            node->value = std::make_unique<def_value>();
            value = node->value.get();
            value->type = kValueKeyTypes[key];
            value->owner = node;
            work = std::string(after(text, text.find(valueKeys[key]) + std::string_view(valueKeys[key]).size()));
        } else {
            work = text;
        }
    } else {
        if (key == 0 || key == 1) {
            report("%s found in a define value??? \n", valueKeys[key]);
            return DT_E_FAILED;
        }
        work = text;
    }

    std::string comment;
    const size_t c = work.find("/*");
    if (c != npos) {
        comment = work.substr(c);
        work.resize(c);
    }
    const std::string u = get_alpha_str(work);
    // A line with nothing left, such as a name and '=' whose value starts on the next line, is
    // accepted as is.
    if (u.empty())
        return DT_OK;
    // Text left over with no value means the first line of the property had no value key.
    if (!value) {
        report("ERR:dtd syntax err nearby line : %d \n", line_no);
        return DT_E_FAILED;
    }

    switch (value->type) {
    // Each piece between blanks is one element with its own hex flag, so "0x10 20" adds
    // value_to_int("0x10") with flag 1 and then value_to_int("20") with flag 0. add_int's refusal
    // is not checked here.
    case VALUE_TYPE_U32: {  // integer cells, split at single blanks
        std::string rest = u;
        for (;;) {
            const size_t blank = rest.find(' ');
            const std::string element = get_alpha_str(blank == npos ? std::string_view(rest)
                                                                    : std::string_view(rest).substr(0, blank));
            if (element.empty())
                break;
            value->add_int(value_to_int(element), containsHexPrefix(element) ? 1 : 0, line_no);
            if (blank == npos)
                break;
            rest = get_alpha_str(after(rest, blank + 1));
        }
        break;
    }
    case VALUE_TYPE_STRING: {  // strings: "a", "b"
        // The work text starts after the first quote. For `a", "b";` the element is "a", the rest
        // after the next opening quote is `b";`, the element there is "b", and no comma follows,
        // so the loop ends.
        std::string rest = u;
        for (;;) {
            const size_t quote = rest.find('"');
            const std::string element = get_alpha_str(quote == npos ? std::string_view(rest)
                                                                    : std::string_view(rest).substr(0, quote));
            if (element.empty())
                break;
            // Fails when this value already holds integers or options.
            if (!value->add_string(element, line_no)) {
                report("this def_val is new,but p_dv owner is %s\n", node->name.c_str());
                return DT_E_FAILED;
            }
            // The next string starts after the comma that follows this one's
            // closing quote (a comma inside the quotes belongs to the string).
            if (quote == npos)
                break;
            const size_t comma = rest.find(',', quote);
            if (comma == npos)
                break;
            const size_t open = rest.find('"', comma + 1);
            if (open == npos)
                break;
            rest = rest.substr(open + 1);
        }
        break;
    }
    case VALUE_TYPE_CHOICE: {  // references: <&a &b>
        // References are split at '&', so "a &b>;" yields "a" and then the cleaned text after the
        // '&'.
        size_t start = 0;
        for (;;) {
            const size_t amp = u.find('&', start);
            const std::string element = get_alpha_str(
                std::string_view(u).substr(start, amp == npos ? npos : amp - start));
            if (element.empty())
                break;
            value->add_ref(element, line_no);
            // Only the first match annotation whose val equals the reference is looked at. Its
            // bound node, if node_by_id finds one, becomes an option of this value.
            if (!dts_map.empty() && !match_list.empty()) {
                for (dtd_node *m : match_list) {
                    if (m->val != element)
                        continue;
                    if (dts_node *alternative = node_by_id(m->dts_id))
                        value->add_option(alternative);
                    break;
                }
            }
            if (amp == npos)
                break;
            start = amp + 1;
        }
        break;
    }
    default:
        break;
    }

    // The comment is parsed only after the value has been stored.
    if (!comment.empty())
        parse_line(comment);
    return DT_OK;
}

int analyze_dts::match_annotations(dts_node *node)
{
#if VELLUM_LIBRARY
    // The library build binds only the first choice whose val equals the node's name. The other
    // build binds every choice whose name equals it.
    for (dtd_node *choice : choice_list)
        if (choice->val == node->name) {
            choice->dts_id = node->id;
            break;
        }
#else
    for (dtd_node *choice : choice_list)
        if (choice->name == node->name)
            choice->dts_id = node->id;
#endif

    // The property annotations written before a node's opening line find the
    // properties inside it.
    if (node->father && node->father->unit) {
        // Only the first U32, STR or CHOICE annotation in the father's unit that names this node
        // is bound.
        for (dtd_node *a : node->father->unit->items) {
            if ((a->type == DTD_PROP_U32 || a->type == DTD_PROP_STR || a->type == DTD_PROP_CHOICE)
                && a->val == node->name) {
                a->dts_id = node->id;
                break;
            }
        }
    }

    // Moving pending_unit leaves it null, so each collected unit binds to exactly one node, namely
    // the next one matched.
    if (!pending_unit)
        return DT_OK;
    node->unit = std::move(pending_unit);
    for (dtd_node *a : node->unit->items) {
        // Module and device annotations bind to this node whatever its name.
        if (a->type == DTD_MODULE || a->type == DTD_DEVICE) {
            a->dts_id = node->id;
            continue;
        }
        // A MATCH binds only when its val names this node.
        if (a->type != DTD_MATCH || a->val != node->name)
            continue;
        a->dts_id = node->id;
        // This node is an alternative of every choice of the MATCH's group.
#if VELLUM_LIBRARY
        dtd_node *choice = nullptr;
        // Takes the first choice of the MATCH's group. With no such choice the whole call returns
        // DT_OK at once, and a choice whose node cannot be found is an error.
        for (dtd_node *c : choice_list)
            if (c->name == a->name) {
                choice = c;
                break;
            }
        if (!choice)
            return DT_OK;
        dts_node *owner = node_by_id(choice->dts_id);
        if (!owner) {
            report(" line:%dis a match, can't find it's owner choice,error!!\n", line_no);
            return DT_E_FAILED;
        }
        // The node becomes an option only if the owner's value already exists and is a CHOICE.
        if (owner->value && owner->value->type == VALUE_TYPE_CHOICE)
            owner->value->add_option(node);
#else
        // Every choice of the group's name is handled, and each one must resolve to a node.
        for (dtd_node *choice : choice_list) {
            if (choice->name != a->name)
                continue;
            dts_node *owner = node_by_id(choice->dts_id);
            if (!owner) {
                report(" line:%d is a match id:%d, can't find it's owner choice,error!!\n", line_no, choice->dts_id);
                return DT_E_FAILED;
            }
            if (owner->value && owner->value->type == VALUE_TYPE_CHOICE)
                owner->value->add_option(node);
        }
#endif
    }
    return DT_OK;
}

// ---------------------------------------------------------------- saveChange

int analyze_dts::saveChange(dts_node *node)
{
    // A node without a value has nothing to write. The backup is the old value and is needed to
    // find the old text on the lines.
    if (!node || !node->value)
        return DT_OK;
    if (!node->backup) {
        report("this node is not backup!!\n");
        return DT_E_FAILED;
    }
    const def_value &cur = *node->value;
    const def_value &old = *node->backup;

    // The lines are changed on copies and put back only when every element
    // found its place, so a failure leaves the stored lines as they were.
    std::map<int, std::string> edited;
    // Returns the edited copy of a line, making it from backup_lines on first use, or nullptr for
    // an unknown id. The pointers stay valid while more lines are added, because std::map does not
    // move its elements.
    auto lineText = [&](int lineId) -> std::string * {
        auto e = edited.find(lineId);
        if (e != edited.end())
            return &e->second;
        auto stored = backup_lines.find(lineId);
        if (stored == backup_lines.end()) {
            report("don't find line:%d\n", lineId);
            return nullptr;
        }
        return &edited.emplace(lineId, stored->second).first->second;
    };

    if (cur.type == VALUE_TYPE_U32) {
        // Integer cells are replaced by their place in the cell list: the
        // k-th cell read from a line is the k-th cell of that line.
        auto n = cur.ints.begin();
        auto o = old.ints.begin();
        auto h = cur.hex_flags.begin();
        std::map<int, size_t> cellsOnLine;
        for (size_t i = 0; n != cur.ints.end(); ++i, ++n) {
            const bool hex = h != cur.hex_flags.end() && *h == 1;
            if (h != cur.hex_flags.end())
                ++h;
            // When the old list is shorter, the new value stands in as the old one in the error
            // report.
            const int oldValue = o != old.ints.end() ? *o++ : *n;
            const int lineId = i < cur.line_ids.size() ? cur.line_ids[i] : -1;
            const size_t k = cellsOnLine[lineId]++;
            std::string *line = lineText(lineId);
            if (!line)
                return DT_E_FAILED;
            const std::vector<std::pair<size_t, size_t>> cells = integerCells(*line);
            size_t at = npos;
            size_t length = 0;
            if (k < cells.size())
                numberInCell(*line, cells[k], hex, &at, &length);
            if (at == npos) {
                report("origin val is:%s", formatInt(oldValue, hex).c_str());
                report("raw str is %s,error!!\n", line->c_str());
                return DT_E_FAILED;
            }
            const std::string written = line->substr(at, length);
            // The digits written are read again and compared as 32-bit unsigned values, and equal
            // cells are left alone. If the written hex cell is "20" (32) and the new value is 48,
            // it becomes "30".
            if (uint32_t(hex ? value_to_int("0x" + written) : value_to_int(written)) == uint32_t(*n))
                continue;
            std::string replacement = formatInt(*n, hex);
            // Keep the case the cell was written in.
            bool upper = false;
            for (char ch : written)
                upper = upper || (ch >= 'A' && ch <= 'F');
            // Upper case is used when any written hex digit was an upper-case A-F, so a written
            // "1F" with the new value 0x2a becomes "2A".
            if (hex && upper)
                for (char &ch : replacement)
                    if (ch >= 'a' && ch <= 'f')
                        ch = char(ch - 'a' + 'A');
            line->replace(at, length, replacement);
            dt_print("changed str is:%s \n", line->c_str());
        }
        // Commits only here, after every cell was found.
        for (auto &[id, text] : edited)
            backup_lines[id] = std::move(text);
        return DT_OK;
    }

    // A reference list that grows or shrinks, written on one line: the list
    // between its angle brackets is written anew.
    if (cur.type == VALUE_TYPE_CHOICE && cur.cur_values.size() != old.cur_values.size() && !cur.line_ids.empty()) {
        // Every reference must be on one line. Everything between the '<' after '=' and the last
        // '>' before a comment is rewritten, so `clocks = <&a &b>;` with the references {a}
        // becomes `clocks = <&a>;`.
        const int lineId = cur.line_ids.front();
        for (int id : cur.line_ids)
            if (id != lineId) {
                report("references on several lines, line:%d\n", lineId);
                return DT_E_FAILED;
            }
        std::string *line = lineText(lineId);
        if (!line)
            return DT_E_FAILED;
        size_t end = line->find("/*");
        if (end == npos)
            end = line->size();
        const size_t eq = line->find('=');
        const size_t lt = eq == npos || eq > end ? npos : line->find('<', eq);
        const size_t gt = lt == npos ? npos : line->rfind('>', end - 1);
        if (lt == npos || gt == npos || gt < lt) {
            report("raw str is %s,error!!\n", line->c_str());
            return DT_E_FAILED;
        }
        std::string list;
        for (const std::string *n : cur.cur_values)
            list += (list.empty() ? "&" : " &") + *n;
        line->replace(lt + 1, gt - lt - 1, list);
        dt_print("changed str is:%s \n", line->c_str());
        // This path writes backup_lines directly and points every reference at that line, one id
        // per reference.
        backup_lines[lineId] = *line;
        node->value->line_ids.assign(cur.cur_values.size(), lineId);
        return DT_OK;
    }

    // Strings and references: the element pairs (old text, new text), each
    // searched on the line it was read from after the previous element.
    struct Pair
    {
        std::string oldText;
        std::string newText;
        // hasOld is false for references added beyond the old list.
        bool hasOld = true;
    };
    std::vector<Pair> pairs;
    if (cur.type == VALUE_TYPE_STRING) {
        auto o = old.strings.begin();
        auto n = cur.strings.begin();
        // Strings are paired only up to the shorter list.
        for (; o != old.strings.end() && n != cur.strings.end(); ++o, ++n)
            pairs.push_back({**o, **n, true});
    } else if (cur.type == VALUE_TYPE_CHOICE) {
        auto o = old.cur_values.begin();
        for (const std::string *n : cur.cur_values) {
            if (o != old.cur_values.end())
                pairs.push_back({**o++, *n, true});
            else
                pairs.push_back({std::string(), *n, false});  // no old text for an added reference
        }
    }

    // -2 differs from every id, including -1 for an element without a line. On each new line the
    // search restarts at '=', and it moves right after each match so that repeated texts pair in
    // order, as in `"a", "a"`.
    int prevLine = -2;
    size_t from = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        Pair &p = pairs[i];
        const int lineId = i < cur.line_ids.size() ? cur.line_ids[i] : -1;
        std::string *stored = lineText(lineId);
        if (!stored)
            return DT_E_FAILED;
        std::string &line = *stored;
        if (lineId != prevLine) {
            const size_t eq = line.find('=');
            from = eq == npos ? 0 : eq;
        }
        prevLine = lineId;

        const size_t at = p.hasOld ? line.find(p.oldText, from) : npos;
        if (p.newText != p.oldText || !p.hasOld) {
            if (at == npos) {
                report("origin val is:%s", p.oldText.c_str());
                report("raw str is %s,error!!\n", line.c_str());
                return DT_E_FAILED;
            }
            // Searching continues after the new text, so a replacement is not matched again.
            line.replace(at, p.oldText.size(), p.newText);
            dt_print("changed str is:%s \n", line.c_str());
            from = at + p.newText.size();
        } else if (at != npos) {
            from = at + p.oldText.size();
        }
    }
    // Commits all edited lines only after every pair was placed.
    for (auto &[id, text] : edited)
        backup_lines[id] = std::move(text);
    return DT_OK;
}
