#pragma once
// Helpers for the parser tests: a DTD snippet written to a temporary
// workspace and loaded, with the parser's standard-output diagnostics kept.

#include "dtparser/analyze_dts.h"
#include "testsupport.h"

#include <memory>
#include <string>

// A DTD text loaded with the line parser alone.
struct LoadedDtd
{
    explicit LoadedDtd(const std::string &text);

    std::string path() const { return pathText; }
    // The first node or property with that name (null when there is none).
    dts_node *node(const std::string &name) const;
    std::string line(int number) const;

    TempWorkspace ws{false};
    std::string pathText;
    analyze_dts dts;
    int result = 0;
    std::string output;  // what the parser wrote while loading
};

// A DTD text loaded through the object model.
struct ModelDtd
{
    explicit ModelDtd(const std::string &text);

    device *findDevice(const std::string &name);
    prop *findProp(const std::string &deviceName, const std::string &propName);
    // The stored line of the DTD after saveFile.
    std::string savedLine(int number);

    TempWorkspace ws{false};
    std::string pathText;
    dtd_parser parser;
    int result = 0;
    std::string output;
};

// The lines of a file, without their line breaks.
std::vector<std::string> fileLines(const std::string &path);
std::string fileText(const std::string &path);

// Values of a def_value as lists, for comparisons.
std::vector<int> intsOf(const def_value *v);
std::vector<std::string> stringsOf(const std::list<std::string *> &list);
