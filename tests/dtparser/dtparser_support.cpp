/*
 * Builds parser fixtures: DTD text is written to board.dtd in a private temporary workspace, then
 * loaded either by the line parser (LoadedDtd) or through the object model (ModelDtd). While
 * loading, the parser's standard output is captured into output and its return value kept in
 * result. Lookups search the loaded nodes, devices and properties. savedLine round-trips the model
 * through saveFile to read back a numbered line. Each fixture owns its workspace.
 */
#include "dtparser_support.h"

#include <fstream>
#include <sstream>

namespace {

std::string writeDtd(TempWorkspace &ws, const std::string &text)
{
    const QString p = ws.file(QStringLiteral("board.dtd"));
    writeFile(p, QByteArray::fromStdString(text));
    return p.toStdString();
}

} // namespace

// ws is declared before pathText, so it is already constructed when writeDtd uses it. Reordering
// those members would break this.
LoadedDtd::LoadedDtd(const std::string &text) : pathText(writeDtd(ws, text))
{
    // Capture must start before load_file and end right after it, so output holds only the
    // parser's messages.
    testing::internal::CaptureStdout();
    result = dts.load_file(pathText.c_str());
    output = testing::internal::GetCapturedStdout();
}

// A linear scan in list order, so a duplicate name returns its first entry.
dts_node *LoadedDtd::node(const std::string &name) const
{
    for (const auto &n : dts.dts_list)
        if (n->name == name)
            return n.get();
    return nullptr;
}

std::string LoadedDtd::line(int number) const
{
    auto it = dts.backup_lines.find(number);
    // An absent line number gives "(missing)" instead of throwing.
    return it == dts.backup_lines.end() ? std::string("(missing)") : it->second;
}

ModelDtd::ModelDtd(const std::string &text) : pathText(writeDtd(ws, text))
{
    testing::internal::CaptureStdout();
    result = parser.init(pathText.data());
    output = testing::internal::GetCapturedStdout();
}

device *ModelDtd::findDevice(const std::string &name)
{
    std::string n = name;
    for (module *m : *parser.getModules())
        if (device *d = m->findDevice(n))
            return d;
    return nullptr;
}

prop *ModelDtd::findProp(const std::string &deviceName, const std::string &propName)
{
    device *d = findDevice(deviceName);
    std::string n = propName;
    return d ? d->findProp(n) : nullptr;
}

// Each call saves the model again to the DTD path plus ".saved" and numbers the lines from 1. A
// nonzero save result gives "(save failed)". Zero or a number past the end gives "(missing)".
std::string ModelDtd::savedLine(int number)
{
    const std::string out = pathText + ".saved";
    if (parser.saveFile(out.c_str()) != 0)
        return "(save failed)";
    const std::vector<std::string> lines = fileLines(out);
    return number >= 1 && size_t(number) <= lines.size() ? lines[size_t(number) - 1] : "(missing)";
}

std::vector<std::string> fileLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    // getline drops each '\n'. A last line without a break is still returned.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string fileText(const std::string &path)
{
    // Binary mode keeps the bytes as they are, line endings included.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<int> intsOf(const def_value *v)
{
    // A null value gives an empty list.
    return v ? std::vector<int>(v->ints.begin(), v->ints.end()) : std::vector<int>();
}

std::vector<std::string> stringsOf(const std::list<std::string *> &list)
{
    std::vector<std::string> out;
    for (const std::string *s : list)
        out.push_back(*s);
    return out;
}
