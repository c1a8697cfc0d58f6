#pragma once
// The parser behind dtd_parser: reads a DTD file (a device-tree source with
// "//$$ " annotation lines) into a line store, classifies every line by key
// strings, turns annotations into dtd_node records and the DTS text into a
// tree of dts_node objects with parsed values, binds the two together,
// rewrites stored lines when values change, and generates the plain DTS.
//
// Diagnostics go to standard output as plain lines, and the last one is kept
// on the object (message); results are DT_OK or DT_E_FAILED.

#include "dtparser/vellum.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Annotation kinds, in the order of the key words.
enum dtd_node_type {
    DTD_PROJECT = 0,
    DTD_MODULE = 1,
    DTD_DEVICE = 2,
    DTD_PROP_U32 = 3,
    DTD_PROP_STR = 4,
    DTD_PROP_CHOICE = 5,
    DTD_MATCH = 6
};

// A list of annotations (not owned) with a read cursor.
class dtd_node_unit
{
public:
    dtd_node *first();  // resets the cursor; null when empty
    dtd_node *next();   // the element at the cursor, then advances; null at the end
    dtd_node *last() const { return items.empty() ? nullptr : items.back(); }
    bool empty() const { return items.empty(); }
    void push_back(dtd_node *n) { items.push_back(n); }

    std::vector<dtd_node *> items;

private:
    size_t cursor = 0;
};

// One annotation line.
struct dtd_node
{
    int line_id = -1;
    std::string name;  // the quoted group name of a PROP_CHOICE or MATCH
    std::string val;   // the identifier after "="
    int dts_id = -1;   // the node or property it is bound to
    dtd_node_unit devices;  // MODULE: its DEVICE annotations
    dtd_node_unit props;    // MODULE, DEVICE, MATCH: the property annotations under it
    int type = 0;
    int val_num = 1;
#if !VELLUM_LIBRARY
    int val_per_line = 1;
#endif
    int display_lev = 1;
};

// The value of one property. Elements are only appended.
struct def_value
{
    def_value() = default;
    ~def_value();
    def_value(const def_value &) = delete;
    def_value &operator=(const def_value &) = delete;

    // VALUE_TYPE_CHOICE references, VALUE_TYPE_U32 integer cells,
    // VALUE_TYPE_STRING strings; VALUE_TYPE_INVALID until one is known.
    ValueType_t type = VALUE_TYPE_INVALID;
    std::vector<int> line_ids;
    std::list<int> ints;
    std::list<int> hex_flags;
    std::list<std::string *> strings;
    dts_node *owner = nullptr;
    std::list<std::string *> cur_values;     // references: the referenced node names
    std::list<std::string *> option_values;  // references: the alternatives' names
    std::list<dts_node *> option_nodes;      // references: the alternatives

    bool add_int(int value, int hex, int line);
    bool add_string(const std::string &text, int line);
    void add_ref(const std::string &name, int line);
    bool add_option(dts_node *node);
    // A copy of the integers, strings, current and option values (the
    // backup a change is compared against).
    std::unique_ptr<def_value> copy() const;
};

// A node or a property of the DTS tree.
struct dts_node
{
    ~dts_node();

    int id = -1;
    std::string name;  // the label when the line has one, else the node or property name
    bool has_device = false;
    std::string device;  // the node name after the label's colon
    int line = -1;
    std::unique_ptr<dtd_node_unit> unit;  // the annotations attached to it
    dts_node *father = nullptr;
    std::unique_ptr<def_value> value;
    std::unique_ptr<def_value> backup;
    std::list<std::string *> descripts;
};

class analyze_dts
{
public:
    analyze_dts();
    ~analyze_dts();
    analyze_dts(const analyze_dts &) = delete;
    analyze_dts &operator=(const analyze_dts &) = delete;

    int load_file(const char *path);
    int parse_line(const std::string &text);
    const std::string *find_keystr(std::string_view text) const;
    const std::string *find_dtd_keystr(std::string_view text) const;
    static std::string get_alpha_str(std::string_view text);
    static int value_to_int(std::string_view text);

    int saveChange(dts_node *node);
    int saveFile(const char *path) const;
    int genDtsFile(const char *path) const;
#if !VELLUM_LIBRARY
    static int genDtsFileFromDtd(const char *dtd, const char *dts);
#endif

    // The node with that id, or null (no message).
    dts_node *node_by_id(int id) const;

    // Prints a diagnostic and keeps it as message.
    void report(const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    std::string message;

    // Line-level state.
    int parsed = 0;
    int line_no = 0;
    int ignore_lines = 0;
    bool in_doc_comment = false;
    bool carry_descripts = false;
    std::map<int, std::string> backup_lines;
    std::vector<dtd_node *> module_list;
    std::vector<dtd_node *> choice_list;
    std::vector<dtd_node *> match_list;
    dtd_node *cur_match = nullptr;
    std::unique_ptr<dtd_node_unit> pending_unit;
    std::string open_brace_key;
    std::vector<std::string> keystr_list;
    std::vector<std::string> dtd_keystr_list;
    std::vector<std::string> keystr_stack;
    std::vector<dts_node *> node_stack;
    std::string dtd_path;
    bool skip_block = false;

    // Node-level state.
    int next_dts_id = 0;
    std::map<int, dts_node *> dts_map;
    std::vector<std::unique_ptr<dts_node>> dts_list;  // owns every node, in creation order

private:
    void reset();
    int load_lines(const char *path);

    int set_descripts(const std::string &text);
    int process_comment(const std::string &text);
    int process_2slash_2dolar(const std::string &line);
    int process_single_slash(const std::string &text);
    int process_single_braces(const std::string &text, const std::string &name);
    int process_equal(const std::string &text, const std::string &name);
    int parse_dts_def_value(const std::string &text, dts_node *node);
    int match_annotations(dts_node *node);

    dtd_node *create_dtd_node(int type);
    dtd_node *parse_for_dtd_node(const std::string &line, int type);
    void parse_show_level(dtd_node *node, const std::string &line);
    void parse_val_num_for_dtd_node(dtd_node *node, const std::string &line);
    void parse_name_for_dtd_node(dtd_node *node, const std::string &line);
    int link_prop_node(dtd_node *node);
#if !VELLUM_LIBRARY
    int check_skipped_block(const std::string &line);
#endif
    dts_node *create_dts_node(const std::string &name);

    void pop_keystr();
    void pop_node();

    std::vector<std::unique_ptr<dtd_node>> dtd_nodes;  // owns every annotation
    int depth = 0;                                      // nesting of parse_line
#if !VELLUM_LIBRARY
    bool dtd_text_read = false;
    bool dtd_text_ok = false;
    std::string dtd_text;  // the DTD file, read once for the skipped-block check
#endif
};

// Diagnostics of the parser, on standard output.
void dt_print(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
