// The parser's object model: modules, devices, properties and alternatives
// built over the annotations of a loaded DTD file.

#include "dtparser/analyze_dts.h"

#include <new>
#include <vector>

namespace {

// Deletes every element and then empties the list, so the container is left with no dangling
// pointers; modules, devices and props all release what they own through it.
template <typename T>
void deleteAll(std::list<T *> &items)
{
    for (T *item : items)
        delete item;
    items.clear();
}

// Linear search by getName: the first item whose name equals the text wins when names repeat, and
// items whose getName is null are skipped.
template <typename T>
T *findByName(std::list<T *> &items, const std::string &name)
{
    for (T *item : items) {
        const std::string *n = item->getName();
        if (n && *n == name)
            return item;
    }
    return nullptr;
}

// Modules and devices are found by the name of their self property.
template <typename T>
T *findBySelfName(std::list<T *> &items, const std::string &name)
{
    for (T *item : items) {
        prop *self = item->getSelf();
        const std::string *n = self ? self->getName() : nullptr;
        if (n && *n == name)
            return item;
    }
    return nullptr;
}

// Labels for prop::print; any other type, DTD_PROJECT included, prints as "unknown".
const char *kindWord(int type)
{
    switch (type) {
    case DTD_MODULE: return "MODULE";
    case DTD_DEVICE: return "DEVICE";
    case DTD_PROP_U32: return "U32";
    case DTD_PROP_STR: return "STR";
    case DTD_PROP_CHOICE: return "CHOICE";
    case DTD_MATCH: return "MATCH";
    default: return "unknown";
    }
}

// "dtd_node[name=val @id] " for a choice or match, "dtd_node[val @id] " otherwise.
void printAnnotationShort(const dtd_node *n)
{
    if (n->type == DTD_PROP_CHOICE || n->type == DTD_MATCH)
        dt_print("dtd_node[%s=%s @%d] ", n->name.c_str(), n->val.c_str(), n->dts_id);
    else
        dt_print("dtd_node[%s @%d] ", n->val.c_str(), n->dts_id);
}

// Dumps a value by its type: references print their current names and then their option names,
// integers print one cell each, and strings print as stored; line ids follow in hex whatever the
// type.
void printValue(const def_value &v)
{
    dt_print("def_value type is ");
    switch (v.type) {
    case VALUE_TYPE_CHOICE:
        dt_print("current values are:");
        for (const std::string *s : v.cur_values)
            dt_print("%s ", s->c_str());
        dt_print("\n");
        dt_print("option values are:");
        for (const std::string *s : v.option_values)
            dt_print("%s ", s->c_str());
        dt_print("\n");
        break;
    case VALUE_TYPE_U32: {
        dt_print("int,value is :");
        // hex_flags is walked in step with ints; when it runs short the remaining cells print as
        // decimal. For example, ints {16, 3} with flags {1} prints "0x10  3  ".
        auto h = v.hex_flags.begin();
        for (int i : v.ints) {
            const bool hex = h != v.hex_flags.end() && *h == 1;
            if (h != v.hex_flags.end())
                ++h;
            if (hex)
                dt_print("0x%x  ", unsigned(i));
            else
                dt_print("%d  ", i);
        }
        dt_print("\n");
        break;
    }
    case VALUE_TYPE_STRING:
        dt_print("string, values is:\n");
        for (const std::string *s : v.strings)
            dt_print("%s ", s->c_str());
        dt_print("\n");
        break;
    default:
        dt_print("this def_value is invalid \n");
        break;
    }
    if (!v.line_ids.empty()) {
        dt_print("values line id:");
        for (int id : v.line_ids)
            dt_print("%x ", unsigned(id));
        dt_print("\n");
    }
}

// One prop per annotation of the unit; without memory the list stays short.
bool appendProps(std::list<prop *> &props, dtd_parser *parser, const dtd_node_unit &unit)
{
    // Props are made in annotation order, so the list keeps the DTD's order. On a failure the
    // props made so far stay in the list and are owned by it.
    for (dtd_node *annotation : unit.items) {
        prop *p = new (std::nothrow) prop(parser, annotation);
        if (!p)
            return false;
        // push_back may throw; the new prop is deleted so it is not lost, and the false return
        // lets the caller print a message instead of unwinding.
        try {
            props.push_back(p);
        } catch (const std::bad_alloc &) {
            delete p;
            return false;
        }
    }
    return true;
}

// The node a property is bound to, after taking the fresh backup a later
// change is compared against: -1 when it has no value (or no memory for the
// backup), 0 with null when the annotation is unbound.
int boundValue(dtd_parser *parser, dtd_node *node, dts_node **bound)
{
    *bound = node && parser ? parser->find_dts(node->dts_id) : nullptr;
    // An annotation bound to nothing is not an error: the caller sees a null node and a 0 result.
    if (!*bound)
        return DT_OK;
    if (!(*bound)->value)
        return DT_E_FAILED;
    // The backup is what setValue and setStrings restore from when the live list itself comes back
    // changed, so it must be taken at every read.
    try {
        (*bound)->backup = (*bound)->value->copy();
    } catch (const std::bad_alloc &) {
        return DT_E_FAILED;
    }
    return DT_OK;
}

// The live list a property of that kind reads from its value (and the hex
// flags of integer cells); -1 when the value is of another type.
int liveValue(ValueType_t type, def_value &v, void **out, std::list<int> **hexFlags)
{
    // Integer and string props require a value of the same type; a reference prop reads cur_values
    // whatever the value's type is.
    switch (type) {
    case VALUE_TYPE_U32:
        if (v.type != VALUE_TYPE_U32)
            return DT_E_FAILED;
        *out = &v.ints;
        if (hexFlags)
            *hexFlags = &v.hex_flags;
        return DT_OK;
    case VALUE_TYPE_STRING:
        if (v.type != VALUE_TYPE_STRING)
            return DT_E_FAILED;
        *out = &v.strings;
        return DT_OK;
    case VALUE_TYPE_CHOICE:
        *out = &v.cur_values;
        return DT_OK;
    // Other kinds, such as MATCH, leave *out as it is and still return 0.
    default:
        return DT_OK;
    }
}

} // namespace

// ---------------------------------------------------------------- dtd_parser

dtd_parser::dtd_parser() : dts(nullptr) {}

// The modules are deleted before the analyze_dts, since their props point at annotations and nodes
// it holds.
dtd_parser::~dtd_parser()
{
    deleteAll(modules);
    delete dts;
}

int dtd_parser::init(char *path)
{
    // A second init starts over.
    deleteAll(modules);
    // Old modules go first, because their props point into the analyze_dts deleted here.
    delete dts;
    dts = new (std::nothrow) analyze_dts;
    if (!dts) {
        dt_print("failed new analyze_dts, no mem??\n");
        return DT_E_FAILED;
    }
    try {
        // On a failed load the new analyze_dts is kept, and the module list stays empty.
        if (dts->load_file(path) == -1)
            return DT_E_FAILED;
        // A file with no MODULE annotation counts as a failure.
        if (dts->module_list.empty())
            return DT_E_FAILED;
        for (dtd_node *m : dts->module_list) {
            // The module owns its self prop. If the module cannot be made, the prop is deleted
            // here and the loop stops; modules already built are kept and init still returns
            // DT_OK.
            prop *moduleSelf = new (std::nothrow) prop(this, m);
            class module *mod = moduleSelf ? new (std::nothrow) module(this, moduleSelf) : nullptr;
            if (!mod) {
                delete moduleSelf;
                dt_print("no mem for new module()\n");
                break;
            }
            try {
                // When push_back throws, this module is deleted and the exception is rethrown to
                // the outer handler, which also deletes every module added earlier.
                modules.push_back(mod);
            } catch (const std::bad_alloc &) {
                delete mod;
                throw;
            }
            // A device that cannot be made ends only this module's device loop; its module props
            // are still added below.
            for (dtd_node *d : m->devices.items) {
                prop *deviceSelf = new (std::nothrow) prop(this, d);
                device *dev = deviceSelf ? new (std::nothrow) device(this, deviceSelf) : nullptr;
                if (!dev) {
                    delete deviceSelf;
                    dt_print("no mem for new device()\n");
                    break;
                }
                // When memory runs out the device keeps the props made so far and is still added.
                if (!appendProps(dev->props, this, d->props))
                    dt_print("no mem for new prop()\n");
                try {
                    mod->devices.push_back(dev);
                } catch (const std::bad_alloc &) {
                    delete dev;
                    throw;
                }
            }
            if (!appendProps(mod->props, this, m->props))
                dt_print("2,no mem for new prop()\n");
        }
    } catch (const std::bad_alloc &) {
        dt_print("no mem for new module()\n");
        deleteAll(modules);
        return DT_E_FAILED;
    }
    return DT_OK;
}

std::list<module *> *dtd_parser::getModules() { return &modules; }

class module *dtd_parser::findModule(std::string &name) { return findBySelfName(modules, name); }

// A negative id means an unbound annotation and gives null with no message; an id that is not
// found is reported and kept as the parser's message.
dts_node *dtd_parser::find_dts(int id)
{
    if (id < 0 || !dts)
        return nullptr;
    dts_node *n = dts->node_by_id(id);
    if (!n)
        dts->report("can't find dts id:%d\n", id);
    return n;
}

// Looks up MATCH annotations by their val, in load order, first match winning. Each call allocates
// a new Option that nothing here keeps; null when no annotation matches or memory runs out.
Option *dtd_parser::findOption(std::string name)
{
    if (!dts)
        return nullptr;
    for (dtd_node *m : dts->match_list)
        if (m->val == name)
            return new (std::nothrow) Option(this, m);
    return nullptr;
}

int dtd_parser::saveChange(dts_node *node)
{
    // With nothing loaded, a node with no value still counts as saved.
    if (!dts)
        return node && node->value ? DT_E_FAILED : DT_OK;
    try {
        const int r = dts->saveChange(node);
        // The lines now hold the value: the next change is compared with it.
        if (r == DT_OK && node && node->value)
            node->backup = node->value->copy();
        return r;
    } catch (const std::bad_alloc &) {
        // bad_alloc is caught here, so a failed copy of the backup is reported as a failed save.
        return DT_E_FAILED;
    }
}

int dtd_parser::saveFile(const char *path)
{
    if (!path || !dts)
        return DT_E_FAILED;
    return dts->saveFile(path);
}

int dtd_parser::genDtsFile(const char *path)
{
    if (!path || !dts)
        return DT_E_FAILED;
    try {
        return dts->genDtsFile(path);
    } catch (const std::bad_alloc &) {
        return DT_E_FAILED;
    }
}

#if !VELLUM_LIBRARY
// The function-local static keeps the returned reference valid even before init.
const std::string &dtd_parser::lastMessage() const
{
    static const std::string none;
    return dts ? dts->message : none;
}

// Static: it converts one file into the other with no loaded parser.
int dtd_parser::genDtsFileFromDtd(const char *dtd, const char *dtsPath)
{
    try {
        return analyze_dts::genDtsFileFromDtd(dtd, dtsPath);
    } catch (const std::bad_alloc &) {
        return DT_E_FAILED;
    }
}
#endif

// Unknown ids print nothing beyond find_dts's report. The father's name is printed only when there
// is one, and that line ends with a newline.
void dtd_parser::print(int id)
{
    dts_node *n = find_dts(id);
    if (!n)
        return;
    dt_print("dts_node:[%s", n->name.c_str());
    if (n->has_device)
        dt_print(":%s", n->device.c_str());
    dt_print(" @%d]", n->id);
    if (n->father)
        dt_print(" father :%s\n", n->father->name.c_str());
    if (n->value) {
        dt_print(" ^");
        printValue(*n->value);
    }
    dt_print(" ^");
    if (!n->descripts.empty()) {
        dt_print(" descripts is:\n");
        for (const std::string *d : n->descripts)
            dt_print("%s\n", d->c_str());
    }
}

// ---------------------------------------------------------------- module

module::module() : self(nullptr), parser(nullptr) {}

// The module owns self and deletes it in its destructor.
module::module(dtd_parser *parser, prop *self) : self(self), parser(parser) {}

module::~module()
{
    deleteAll(devices);
    deleteAll(props);
    delete self;
}

std::list<device *> *module::getDevice() { return &devices; }
std::list<prop *> *module::getProp() { return &props; }
prop *module::getSelf() { return self; }
device *module::findDevice(std::string &name) { return findBySelfName(devices, name); }

// ---------------------------------------------------------------- device

device::device() : self(nullptr), parser(nullptr) {}

device::device(dtd_parser *parser, prop *self) : self(self), parser(parser) {}

device::~device()
{
    deleteAll(props);
    delete self;
}

std::list<prop *> *device::getProps() { return &props; }
prop *device::getSelf() { return self; }
prop *device::findProp(std::string &name) { return findByName(props, name); }

// Reads the first string of the device's "status" prop. "okay" or "ok" means enabled; in the
// library build only "disabled" means disabled and any other text gives no state, while otherwise
// any other text counts as disabled.
DeviceEnable_t device::ifEnable()
{
    std::string status("status");
    prop *p = findProp(status);
    if (!p)
        return DEVICE_NO_STATE;
    void *out = nullptr;
    // Only a string property holds a status text.
    if (p->getType() == VALUE_TYPE_STRING)
        p->getValue(&out);
    auto *values = static_cast<std::list<std::string *> *>(out);
    if (!values || values->empty()) {
        dt_print("No value for status\n");
        return DEVICE_NO_STATE;
    }
    const std::string &state = *values->front();
    if (state == "okay" || state == "ok")
        return DEVICE_ENABLED;
#if VELLUM_LIBRARY
    if (state == "disabled")
        return DEVICE_DISABLED;
    dt_print("Bad value for status\n");
    return DEVICE_NO_STATE;
#else
    return DEVICE_DISABLED;
#endif
}

// The first status string is overwritten in place, and the live list itself is passed to setValue.
// The string path then restores the old text from the backup taken by getValue when the lines
// cannot be rewritten.
int device::setEnable(bool enable)
{
    std::string status("status");
    prop *p = findProp(status);
    if (!p)
        return DT_E_FAILED;
    void *out = nullptr;
    if (p->getType() == VALUE_TYPE_STRING)
        p->getValue(&out);
    auto *values = static_cast<std::list<std::string *> *>(out);
    if (!values || values->empty())
        return DT_E_FAILED;
    *values->front() = enable ? "okay" : "disabled";
    return p->setValue(values);
}

// ---------------------------------------------------------------- prop

prop::prop() : node(nullptr), parser(nullptr) {}

// Construction recurses: each sub-prop builds its own sub-props from the annotations under it.
prop::prop(dtd_parser *parser, dtd_node *node) : node(node), parser(parser)
{
#if !VELLUM_LIBRARY
    // One sub-property per annotation placed under this one (a MATCH's
    // properties, a device's properties under its self property).
    if (node)
        appendProps(props, parser, node->props);
#endif
}

prop::~prop()
{
#if !VELLUM_LIBRARY
    deleteAll(props);
#endif
}

// In the library build a choice's or match's group name takes precedence over val; an empty val
// gives null, which the name searches skip.
std::string *prop::getName()
{
    if (!node)
        return nullptr;
#if VELLUM_LIBRARY
    if (!node->name.empty())
        return &node->name;
#endif
    return node->val.empty() ? nullptr : &node->val;
}

// DTD_PROJECT, DTD_MODULE and DTD_DEVICE annotations have no value type.
ValueType_t prop::getType()
{
    if (!node)
        return VALUE_TYPE_INVALID;
    switch (node->type) {
    case DTD_PROP_CHOICE: return VALUE_TYPE_CHOICE;
    case DTD_PROP_U32: return VALUE_TYPE_U32;
    case DTD_PROP_STR: return VALUE_TYPE_STRING;
    case DTD_MATCH: return VALUE_TYPE_MATCH;
    default: return VALUE_TYPE_INVALID;
    }
}

int prop::getShowLevel() { return node ? node->display_lev : 1; }

// Points *out at the live list of the bound value, after a fresh backup. A caller may edit that
// list in place and pass it back to setValue. An unbound annotation returns 0 with *out null.
int prop::getValue(void **out)
{
    if (!out)
        return DT_E_FAILED;
    *out = nullptr;
    dts_node *bound = nullptr;
    if (boundValue(parser, node, &bound) < 0)
        return DT_E_FAILED;
    return bound ? liveValue(getType(), *bound->value, out, nullptr) : 0;
}

// Unlike getValue, *out is not reset, and an unbound annotation returns DT_OK with *out left as
// the caller set it.
int prop::getOptionalValue(std::list<std::string *> **out)
{
    if (!out)
        return DT_E_FAILED;
    dts_node *bound = node && parser ? parser->find_dts(node->dts_id) : nullptr;
    if (!bound)
        return DT_OK;
    if (getType() != VALUE_TYPE_CHOICE || !bound->value)
        return DT_E_FAILED;
    *out = &bound->value->option_values;
    return DT_OK;
}

// Here an unbound annotation is a failure, and *out stays null.
int prop::getDescripts(std::list<std::string *> **out)
{
    if (!out)
        return DT_E_FAILED;
    *out = nullptr;
    dts_node *bound = node && parser ? parser->find_dts(node->dts_id) : nullptr;
    if (!bound)
        return DT_E_FAILED;
    *out = &bound->descripts;
    return DT_OK;
}

// Takes either another list of the same length, which is copied cell by cell into the live value,
// or the live list itself, already edited, whose earlier cells come from the backup.
int prop::setValue(std::list<int> *values)
{
    if (!values || !parser || getType() != VALUE_TYPE_U32)
        return DT_E_FAILED;
    dts_node *bound = parser->find_dts(node->dts_id);
    if (!bound)
        return DT_E_UNBOUND;
    if (!bound->value || bound->value->type != VALUE_TYPE_U32)
        return DT_E_VALUE;
    std::list<int> &live = bound->value->ints;
    // What the live value held before this change, given back when the
    // stored lines cannot take it, so value and lines never disagree.
    std::list<int> previous;
    if (values != &live) {
        // For example, live {1, 2} with values {5} gives DT_E_LENGTH and changes nothing.
        if (values->size() != live.size())
            return DT_E_LENGTH;
        previous = live;
        std::copy(values->begin(), values->end(), live.begin());
    } else if (bound->backup && bound->backup->ints.size() == live.size()) {
        previous = bound->backup->ints;
    } else {
        previous = live;
    }
    // saveChange rewrites the stored lines; when it fails the live cells are set back, so value
    // and lines stay in step.
    const int saved = parser->saveChange(bound);
    if (saved != DT_OK) {
        live = previous;
        return saved;
    }
    return DT_OK;
}

// Turns a bad_alloc thrown by setStrings into DT_E_FAILED.
int prop::setValue(std::list<std::string *> *values)
{
    try {
        return setStrings(values);
    } catch (const std::bad_alloc &) {
        return DT_E_FAILED;
    }
}

int prop::setStrings(std::list<std::string *> *values)
{
    if (!values || !node || !parser)
        return DT_E_FAILED;
    dts_node *bound = parser->find_dts(node->dts_id);
    if (!bound)
        return DT_E_UNBOUND;
    def_value *v = bound->value.get();
    const ValueType_t type = getType();

    // Copies the texts into the live strings, one for one.
    auto copyTexts = [values](std::list<std::string *> &live) -> int {
        if (values == &live)
            return DT_OK;
        if (values->size() != live.size())
            return DT_E_LENGTH;
        auto dst = live.begin();
        for (const std::string *s : *values)
            **dst++ = s ? *s : std::string();
        return DT_OK;
    };

    // The texts of a live list before this change: from the list itself
    // when the change comes in another list, else from the backup taken when
    // the value was read.
    auto textsBefore = [values](const std::list<std::string *> &live, const std::list<std::string *> *backup) {
        std::vector<std::string> texts;
        const std::list<std::string *> &from =
            values == &live && backup && backup->size() == live.size() ? *backup : live;
        for (const std::string *s : from)
            texts.push_back(s ? *s : std::string());
        return texts;
    };
    // Null entries in the live list are skipped, and copying stops when the saved texts run out.
    auto restore = [](std::list<std::string *> &live, const std::vector<std::string> &texts) {
        auto t = texts.begin();
        for (std::string *s : live)
            if (s && t != texts.end())
                *s = *t++;
    };

    // A string prop needs a live string list with at least one entry; the text count stays fixed.
    if (type == VALUE_TYPE_STRING) {
        if (!v || v->type != VALUE_TYPE_STRING || v->strings.empty())
            return DT_E_VALUE;
        const std::vector<std::string> before =
            textsBefore(v->strings, bound->backup ? &bound->backup->strings : nullptr);
        if (const int r = copyTexts(v->strings))
            return r;
        const int saved = parser->saveChange(bound);
        if (saved != DT_OK)
            restore(v->strings, before);
        return saved;
    }
    if (type == VALUE_TYPE_CHOICE) {
#if VELLUM_LIBRARY
        // The library build edits references in place, exactly like strings.
        if (!v || v->cur_values.empty())
            return DT_E_VALUE;
        const std::vector<std::string> before =
            textsBefore(v->cur_values, bound->backup ? &bound->backup->cur_values : nullptr);
        if (const int r = copyTexts(v->cur_values))
            return r;
        const int saved = parser->saveChange(bound);
        if (saved != DT_OK)
            restore(v->cur_values, before);
        return saved;
#else
        // The value takes the given strings over when the stored lines take
        // them; the live list itself would be freed under the caller, so it
        // is left as it is.
        if (!v)
            return DT_E_VALUE;
        if (values == &v->cur_values) {
            const std::vector<std::string> before =
                textsBefore(v->cur_values, bound->backup ? &bound->backup->cur_values : nullptr);
            const int saved = parser->saveChange(bound);
            if (saved != DT_OK)
                restore(v->cur_values, before);
            return saved;
        }
        // The caller's string pointers move into the value, null entries dropped, and the old ones
        // are held aside until the save is known.
        std::list<std::string *> previous;
        previous.swap(v->cur_values);
        for (std::string *s : *values)
            if (s)
                v->cur_values.push_back(s);
        const int saved = parser->saveChange(bound);
        if (saved != DT_OK) {
            // Not taken: the caller keeps its strings.
            v->cur_values.swap(previous);
            return saved;
        }
        // After a successful save the old names are deleted, and the value now holds the caller's
        // strings.
        for (std::string *s : previous)
            delete s;
        return DT_OK;
#endif
    }
#if VELLUM_LIBRARY
    // Integer and match props cannot be set through strings in the library build.
    return DT_E_VALUE;
#else
    // Any other type saves the bound node as it is.
    return parser->saveChange(bound);
#endif
}

#if !VELLUM_LIBRARY
int prop::getValPerLine() { return node ? node->val_per_line : 1; }

// Both out pointers are required. Unlike getValue, an unbound annotation counts as a failure here.
int prop::getValueWithFormat(void **values, std::list<int> **hexFlags)
{
    if (values)
        *values = nullptr;
    if (hexFlags)
        *hexFlags = nullptr;
    if (!values || !hexFlags)
        return DT_E_FAILED;
    dts_node *bound = nullptr;
    if (boundValue(parser, node, &bound) < 0 || !bound)
        return DT_E_FAILED;
    return liveValue(getType(), *bound->value, values, hexFlags);
}

// Decided by the flag of the first cell only. A prop with no annotation has no type, so it returns
// false before the annotation is read.
bool prop::isHex()
{
    if (getType() != VALUE_TYPE_U32)
        return false;
    dts_node *bound = parser ? parser->find_dts(node->dts_id) : nullptr;
    return bound && bound->value && bound->value->type == VALUE_TYPE_U32 && !bound->value->hex_flags.empty()
           && bound->value->hex_flags.front() == 1;
}

std::list<prop *> *prop::getProps() { return &props; }
prop *prop::findProp(std::string &name) { return findByName(props, name); }
#endif

// Prints the bound DTS node first, then the annotation and the short forms of its devices and
// props.
void prop::print()
{
    if (!node)
        return;
    if (parser)
        parser->print(node->dts_id);
    dt_print("%s ", kindWord(node->type));
    printAnnotationShort(node);
    dt_print(",line id:%d, val_num:%d,display_lev:%d\n", node->line_id, node->val_num, node->display_lev);
    if (!node->devices.empty()) {
        dt_print("device:\n");
        for (const dtd_node *d : node->devices.items) {
            printAnnotationShort(d);
            dt_print("\n");
        }
        dt_print("\n\n\n");
    }
    if (!node->props.empty()) {
        dt_print("prop:\n");
        for (const dtd_node *p : node->props.items) {
            printAnnotationShort(p);
            dt_print("\n");
        }
        dt_print("\n\n\n");
    }
}

// ---------------------------------------------------------------- Option

Option::Option() : match(nullptr), parser(nullptr) {}

// One prop per property annotation under the MATCH, owned by the Option.
Option::Option(dtd_parser *parser, dtd_node *match) : match(match), parser(parser)
{
    if (match)
        appendProps(props, parser, match->props);
}

Option::~Option() { deleteAll(props); }

namespace {

// What an Option without a node names: an empty text a client can read.
std::string *emptyText()
{
    // One shared string, emptied on every call because a client may have written into it through
    // the returned pointer.
    static std::string empty;
    empty.clear();
    return &empty;
}

} // namespace

std::string *Option::getName() { return match ? &match->name : emptyText(); }
std::string *Option::getValue() { return match ? &match->val : emptyText(); }
std::list<prop *> *Option::getProps() { return &props; }
prop *Option::findProp(std::string &name) { return findByName(props, name); }
