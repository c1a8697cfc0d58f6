// libFuzzer target: arbitrary text as a DTD file, loaded, walked, changed,
// saved and turned into a DTS. The parser's diagnostics are silenced.

#include "dtparser/analyze_dts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string dtdPath;

// Exercises one property: reads its descriptions and alternatives, changes the live value
// according to its type and hands it back to setValue, then reads it again with and without the
// per-cell hex flags.
void touchValue(prop *p)
{
    void *out = nullptr;
    std::list<std::string *> *strings = nullptr;
    p->getDescripts(&strings);
    strings = nullptr;
    p->getOptionalValue(&strings);
    // A nonzero result or a null value (unbound, or not a value kind) leaves nothing to change.
    if (p->getValue(&out) != 0 || !out)
        return;
    switch (p->getType()) {
    case VALUE_TYPE_U32: {
        auto *ints = static_cast<std::list<int> *>(out);
        for (int &v : *ints)
            v = int(unsigned(v) * 3u + 0x1fu);
        // The list came from getValue as the live value, changed in place, and is passed back as
        // the header describes.
        p->setValue(ints);
        break;
    }
    case VALUE_TYPE_STRING: {
        // Only the string lists are cleared between calls, so a getter that writes nothing leaves
        // null and not the previous list.
        auto *live = static_cast<std::list<std::string *> *>(out);
        for (std::string *s : *live)
            s->append("x");
        p->setValue(live);
        break;
    }
    case VALUE_TYPE_CHOICE: {
        std::list<std::string *> options;
        // The new choice is a fresh copy of the last alternative's name, or "other" when the
        // property lists no alternatives.
        if (p->getOptionalValue(&strings) == 0 && strings && !strings->empty())
            options.push_back(new std::string(*strings->back()));
        else
            options.push_back(new std::string("other"));
        // The property takes the strings only when the change is saved;
        // a refused change leaves them with the caller.
        if (p->setValue(&options) != DT_OK)
            for (std::string *s : options)
                delete s;
        break;
    }
    default:
        break;
    }
    // Read once with no flag list and once with one, so both paths of getValueWithFormat run.
    p->getValueWithFormat(&out, nullptr);
    std::list<int> *hex = nullptr;
    p->getValueWithFormat(&out, &hex);
    p->isHex();
}

void walk(prop *p, int depth)
{
    // Recursion stops below depth 4, so at most five levels of sub-properties are visited.
    if (!p || depth > 4)
        return;
    touchValue(p);
    for (prop *sub : *p->getProps())
        walk(sub, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The parser prints its diagnostics on standard output, so it goes to /dev/null.
    std::freopen("/dev/null", "w", stdout);
    // A file in memory when there is one: the input is written for every run.
    char name[] = "/dev/shm/fuzz_dtparser_XXXXXX";
    // Used only when mkstemp cannot create the file under /dev/shm.
    char fallback[] = "/tmp/fuzz_dtparser_XXXXXX";
    int fd = ::mkstemp(name);
    char *used = name;
    if (fd < 0) {
        fd = ::mkstemp(fallback);
        used = fallback;
    }
    if (fd < 0)
        std::abort();
    ::close(fd);
    // Only the name is kept: each run reopens the file with fopen "wb", which truncates it.
    dtdPath = used;
    std::atexit([] { ::unlink(dtdPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(dtdPath.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    auto *parser = new dtd_parser;
    // The result is not checked; a failed init leaves no modules, so the loops below do nothing.
    const int r = parser->init(dtdPath.data());
    for (module *m : *parser->getModules()) {
        walk(m->getSelf(), 0);
        for (prop *p : *m->getProp())
            walk(p, 0);
        for (device *d : *m->getDevice()) {
            walk(d->getSelf(), 0);
            // Reads the status, then writes "disabled" and "okay" so the status property ends
            // enabled.
            d->ifEnable();
            d->setEnable(false);
            d->setEnable(true);
            for (prop *p : *d->getProps()) {
                walk(p, 0);
                if (std::string *name = p->getName()) {
                    // findOption hands back a new Option that this caller must delete.
                    Option *o = parser->findOption(*name);
                    if (o) {
                        for (prop *op : *o->getProps())
                            walk(op, 0);
                        delete o;
                    }
                }
            }
        }
    }
    // The range includes -1, a negative id for which find_dts gives null.
    for (int id = -1; id < 4; ++id)
        parser->print(id);
    parser->genDtsFile("/dev/null");
    parser->saveFile("/dev/null");
    // Exists only in the VELLUM_LIBRARY=0 build, so this target builds against Imagewright's copy.
    parser->genDtsFileFromDtd(dtdPath.c_str(), "/dev/null");
    (void)r;
    delete parser;
    return 0;
}
