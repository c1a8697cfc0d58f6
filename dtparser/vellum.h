#pragma once
// The device-tree annotation parser's object model: a dtd_parser loads an
// annotated device-tree source (a DTD file) and offers its modules, their
// devices and the editable properties the annotations declare; values are
// read and changed in place, and the DTD or the plain DTS is written back.
//
// This one header serves two builds of the same sources:
//  - Imagewright's own copy (the static library iw_dtparser), compiled with
//    VELLUM_LIBRARY=0, which has a few extra members (sub-properties, values
//    with their number format, generation from the file on disk);
//  - the shared library vellum, compiled with VELLUM_LIBRARY=1 (the default
//    for any other program that includes this header), which exports exactly
//    the member functions marked VELLUM_API.
// The classes have no virtual functions; their member layout is part of the
// library's interface, so a client must be built with the same compiler and
// standard library. Since C++20 a declaration that begins with the word
// module is read as a module declaration: write "class module *f();".
//
// Results are the values of DtResult below. Everything handed out (names, lists, values) belongs to
// the parser and lives as long as it, except the Option of findOption, which
// the caller deletes.

#include <list>
#include <string>

#ifndef VELLUM_LIBRARY
#define VELLUM_LIBRARY 1
#endif

#if VELLUM_LIBRARY && defined(__GNUC__)
#define VELLUM_API __attribute__((visibility("default")))
#else
#define VELLUM_API
#endif

class analyze_dts;
struct dtd_node;
struct dts_node;
class module;
class device;
class prop;
class Option;

// The results of every operation that returns an int: one table for the
// parser. The diagnostic of a failure is printed on standard output as the
// parser always has; Imagewright's copy also keeps it on the parser
// (lastMessage()).
enum DtResult {
    DT_OK = 0,
    DT_E_FAILED = -1,   // a bad argument, an input line that does not parse, or a property of the wrong kind
    DT_E_UNBOUND = -2,  // the property is not bound to a node
    DT_E_VALUE = -3,    // the value is missing or of the wrong type
    DT_E_LENGTH = -4,   // the list length differs from the current value's
};

// The kind of a property as a client sees it.
enum ValueType_t {
    VALUE_TYPE_CHOICE = 0,  // reference list whose element is picked from alternative nodes
    VALUE_TYPE_U32 = 1,     // integer cells
    VALUE_TYPE_STRING = 2,  // strings
    VALUE_TYPE_MATCH = 3,   // an alternative node of a choice group
    VALUE_TYPE_INVALID = 4  // project, module or device: not a value
};

// The state of a device's "status" property.
enum DeviceEnable_t {
    DEVICE_ENABLED = 0,
    DEVICE_DISABLED = 1,
    DEVICE_NO_STATE = 2  // no "status" property, or no value for it
};

class dtd_parser
{
public:
    VELLUM_API dtd_parser();
    VELLUM_API ~dtd_parser();
    dtd_parser(const dtd_parser &) = delete;
    dtd_parser &operator=(const dtd_parser &) = delete;

    // Loads the DTD file and builds the modules; 0, or -1 when a line failed
    // to parse or the file declares no module (then there are no modules).
    VELLUM_API int init(char *path);
    VELLUM_API std::list<module *> *getModules();
    VELLUM_API module *findModule(std::string &name);
    // The node with that id; null for a negative or unknown id.
    VELLUM_API dts_node *find_dts(int id);
    // The alternative node named name, as a new Option the caller deletes.
    VELLUM_API Option *findOption(std::string name);
    // Rewrites the stored lines of a property whose value was changed.
    VELLUM_API int saveChange(dts_node *node);
    // Writes the DTD (every stored line, with the changes made) to path.
    VELLUM_API int saveFile(const char *path);
    // Writes the plain DTS generated from the stored lines to path.
    VELLUM_API int genDtsFile(const char *path);
#if !VELLUM_LIBRARY
    // Writes the plain DTS generated from the DTD file on disk.
    int genDtsFileFromDtd(const char *dtd, const char *dts);
    // The last diagnostic the parser printed (empty when there was none).
    const std::string &lastMessage() const;
#endif
    // Debugging dump of one node on standard output.
    VELLUM_API void print(int id);

private:
    analyze_dts *dts;
    std::list<module *> modules;
};

class module
{
public:
    VELLUM_API module();
    VELLUM_API module(dtd_parser *parser, prop *self);
    VELLUM_API ~module();
    module(const module &) = delete;
    module &operator=(const module &) = delete;

    VELLUM_API std::list<device *> *getDevice();
    VELLUM_API std::list<prop *> *getProp();
    VELLUM_API prop *getSelf();
    VELLUM_API device *findDevice(std::string &name);

private:
    friend class dtd_parser;
    prop *self;
    std::list<device *> devices;
    std::list<prop *> props;
    dtd_parser *parser;
};

class device
{
public:
    VELLUM_API device();
    VELLUM_API device(dtd_parser *parser, prop *self);
    VELLUM_API ~device();
    device(const device &) = delete;
    device &operator=(const device &) = delete;

    VELLUM_API std::list<prop *> *getProps();
    VELLUM_API prop *getSelf();
    VELLUM_API prop *findProp(std::string &name);
    VELLUM_API DeviceEnable_t ifEnable();
    // Writes "okay" (true) or "disabled" (false) into the status property.
    VELLUM_API int setEnable(bool enable);

private:
    friend class dtd_parser;
    prop *self;
    std::list<prop *> props;
    dtd_parser *parser;
};

class prop
{
public:
    VELLUM_API prop();
    VELLUM_API prop(dtd_parser *parser, dtd_node *node);
    VELLUM_API ~prop();
    prop(const prop &) = delete;
    prop &operator=(const prop &) = delete;

    // The identifier the annotation names (null when it names nothing).
    VELLUM_API std::string *getName();
    VELLUM_API ValueType_t getType();
    VELLUM_API int getShowLevel();
    // *out: std::list<int>* (U32), std::list<std::string*>* (string, choice:
    // the referenced node names) or null (unbound, or not a value). The list
    // is the live value: change elements in place and pass it to setValue.
    VELLUM_API int getValue(void **out);
    // The names of a choice's alternative nodes.
    VELLUM_API int getOptionalValue(std::list<std::string *> **out);
    VELLUM_API int getDescripts(std::list<std::string *> **out);
    VELLUM_API int setValue(std::list<int> *values);
    VELLUM_API int setValue(std::list<std::string *> *values);
#if !VELLUM_LIBRARY
    int getValPerLine();
    // As getValue, and for a U32 property also the per-cell hex flags.
    int getValueWithFormat(void **values, std::list<int> **hexFlags);
    bool isHex();
    std::list<prop *> *getProps();
    prop *findProp(std::string &name);
#endif
    VELLUM_API void print();

private:
    friend class device;
    int setStrings(std::list<std::string *> *values);

    dtd_node *node;
#if !VELLUM_LIBRARY
    std::list<prop *> props;
#endif
    dtd_parser *parser;
};

class Option
{
public:
    VELLUM_API Option();
    VELLUM_API Option(dtd_parser *parser, dtd_node *match);
    VELLUM_API ~Option();
    Option(const Option &) = delete;
    Option &operator=(const Option &) = delete;

    // The choice group the alternative belongs to.
    VELLUM_API std::string *getName();
    // The alternative node's name.
    VELLUM_API std::string *getValue();
    VELLUM_API std::list<prop *> *getProps();
    VELLUM_API prop *findProp(std::string &name);

private:
    dtd_node *match;
    std::list<prop *> props;
    dtd_parser *parser;
};
