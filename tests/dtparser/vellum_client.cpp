// A client of libvellum.so: loads a DTD file, walks what it declares, changes
// values and writes the result, one operation per argument group:
//   vellum_client DTD [walk] [enable DEVICE 0|1] [set DEVICE PROP INDEX VALUE]
//                     [choice DEVICE PROP NAME...] [print DEVICE PROP]
//                     [option NAME] [save FILE] [dts FILE]
// Each operation prints one or more lines "what=result" on standard output,
// mixed with the library's own diagnostics.

#include "vellum.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns the name of a prop, or "(null)" when the prop or its name is missing. It is also used
// for the getSelf entries of modules and devices, so printing never dereferences a null name.
std::string name(prop *p)
{
    const std::string *n = p ? p->getName() : nullptr;
    return n ? *n : std::string("(null)");
}

// Renders a value as comma-joined text. It gives "error N" when getValue fails and "none" when no
// list comes back. U32 values are read as a list of ints and every other type as a list of string
// pointers, so {1,2,3} prints as "1,2,3".
std::string valueText(prop *p)
{
    void *out = nullptr;
    const int r = p->getValue(&out);
    if (r != 0)
        return "error " + std::to_string(r);
    if (!out)
        return "none";
    std::string text;
    if (p->getType() == VALUE_TYPE_U32) {
        for (int v : *static_cast<std::list<int> *>(out))
            text += (text.empty() ? "" : ",") + std::to_string(v);
    } else {
        for (const std::string *s : *static_cast<std::list<std::string *> *>(out))
            text += (text.empty() ? "" : ",") + *s;
    }
    return text;
}

// Searches the modules in order and stops at the first device with the name. It returns that
// device's property, or nullptr if the device lacks it, without looking at later modules.
prop *findProp(dtd_parser &parser, const std::string &deviceName, const std::string &propName)
{
    std::string d = deviceName;
    std::string p = propName;
    for (module *m : *parser.getModules())
        if (device *dev = m->findDevice(d))
            return dev->findProp(p);
    return nullptr;
}

device *findDevice(dtd_parser &parser, const std::string &deviceName)
{
    std::string d = deviceName;
    for (module *m : *parser.getModules())
        if (device *dev = m->findDevice(d))
            return dev;
    return nullptr;
}

// Prints each module, then each device with its state as a number. Each device property is
// followed by its type, show level and value, and the module's own properties come last with their
// type only.
void walk(dtd_parser &parser)
{
    for (module *m : *parser.getModules()) {
        std::printf("module=%s\n", name(m->getSelf()).c_str());
        for (device *d : *m->getDevice()) {
            std::printf("device=%s state=%d\n", name(d->getSelf()).c_str(), int(d->ifEnable()));
            for (prop *p : *d->getProps())
                std::printf("prop=%s type=%d level=%d value=%s\n", name(p).c_str(), int(p->getType()),
                            p->getShowLevel(), valueText(p).c_str());
        }
        for (prop *p : *m->getProp())
            std::printf("moduleprop=%s type=%d\n", name(p).c_str(), int(p->getType()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vellum_client DTD [operations]\n");
        return 2;
    }
    auto *parser = new dtd_parser;
    // init's result is printed but does not stop the program. Operations then run on whatever was
    // loaded, so a failed load can still be walked or saved.
    std::printf("init=%d\n", parser->init(argv[1]));
    std::printf("modules=%zu\n", parser->getModules()->size());
    // Flushing after every step keeps these lines in order with the text the library writes
    // itself, which the tests match as one stream.
    std::fflush(stdout);
    std::vector<std::string> args(argv + 2, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &op = args[i];
        // need(n) exits with code 2 unless n arguments follow the operation. For example, "set" at
        // index 0 of five arguments passes because 0+4 is less than 5.
        auto need = [&](size_t n) {
            if (i + n >= args.size()) {
                std::fprintf(stderr, "%s needs %zu arguments\n", op.c_str(), n);
                std::exit(2);
            }
        };
        if (op == "walk") {
            walk(*parser);
        } else if (op == "enable") {
            need(2);
            device *d = findDevice(*parser, args[i + 1]);
            // -100 means no device of that name was found.
            std::printf("enable=%d\n", d ? d->setEnable(args[i + 2] == "1") : -100);
            i += 2;
        } else if (op == "set") {
            need(4);
            prop *p = findProp(*parser, args[i + 1], args[i + 2]);
            void *out = nullptr;
            int r = -100;
            if (p && p->getValue(&out) == 0 && out) {
                auto *ints = static_cast<std::list<int> *>(out);
                auto it = ints->begin();
                // INDEX is clamped to the last element, so index 9 on a two-value list edits the
                // second value. VALUE is parsed with base 0, so "0x1c" is also accepted.
                std::advance(it, std::min<size_t>(std::strtoul(args[i + 3].c_str(), nullptr, 10), ints->size() - 1));
                *it = int(std::strtol(args[i + 4].c_str(), nullptr, 0));
                r = p->setValue(ints);
            }
            std::printf("set=%d\n", r);
            i += 4;
        } else if (op == "choice") {
            need(3);
            prop *p = findProp(*parser, args[i + 1], args[i + 2]);
            std::list<std::string *> names;
            // Names run up to "--" or the end of the arguments. Setting i to k lets the loop's ++i
            // step past the "--".
            size_t k = i + 3;
            for (; k < args.size() && args[k] != "--"; ++k)
                names.push_back(new std::string(args[k]));
            std::printf("choice=%d\n", p ? p->setValue(&names) : -100);
            for (std::string *s : names)  // the library copies the texts; ours to free
                delete s;
            i = k;
        } else if (op == "print") {
            need(2);
            prop *p = findProp(*parser, args[i + 1], args[i + 2]);
            // Flushed before print so the property dump appears after the lines already printed.
            std::fflush(stdout);
            if (p)
                p->print();
            i += 2;
        } else if (op == "option") {
            need(1);
            Option *o = parser->findOption(args[i + 1]);
            if (o) {
                const std::string *g = o->getName();
                const std::string *v = o->getValue();
                std::printf("option=%s,%s props=%zu\n", g ? g->c_str() : "(null)", v ? v->c_str() : "(null)",
                            o->getProps()->size());
                // The Option returned by findOption is deleted here once its fields are printed.
                delete o;
            } else {
                std::printf("option=null\n");
            }
            i += 1;
        } else if (op == "save") {
            need(1);
            std::printf("save=%d\n", parser->saveFile(args[i + 1].c_str()));
            i += 1;
        } else if (op == "dts") {
            need(1);
            std::printf("dts=%d\n", parser->genDtsFile(args[i + 1].c_str()));
            i += 1;
        } else {
            std::fprintf(stderr, "unknown operation %s\n", op.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    delete parser;
    return 0;
}
