#include "bootloader/ddrsettings.h"

#include "bootloader/ascsetting.h"

#include <tinyxml2.h>

#include <cctype>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

// Appends count single fields of width bytes, back to back from start.
void addRun(std::vector<DdrField> &fields, int count, uint32_t start, uint32_t width)
{
    for (int i = 0; i < count; ++i)
        fields.push_back({start + uint32_t(i) * width, width, 1});
}

std::vector<DdrField> layout128()
{
    std::vector<DdrField> f;
    addRun(f, 4, 0, 4);    // items 0-3
    addRun(f, 34, 16, 2);  // items 4-37
    f.push_back({84, 2, 4}); // item 38: four u16
    addRun(f, 9, 92, 4);   // items 39-47
    return f;
}

std::vector<DdrField> layout212()
{
    std::vector<DdrField> f;
    addRun(f, 7, 0, 4);    // items 0-6
    addRun(f, 6, 28, 2);   // items 7-12
    addRun(f, 6, 40, 4);   // items 13-18
    addRun(f, 4, 64, 2);   // items 19-22
    addRun(f, 13, 72, 4);  // items 23-35
    addRun(f, 28, 124, 2); // items 36-63
    addRun(f, 8, 180, 4);  // items 64-71
    return f;
}

std::vector<DdrField> layout216()
{
    std::vector<DdrField> f = layout212();
    addRun(f, 2, 212, 2); // items 72-73
    return f;
}

const std::vector<DdrLayout> &layouts()
{
    static const std::vector<DdrLayout> all = {
        {34, 1, 128, "./res/DDR/Version1.xml", false, layout128()},
        {36, 1, 212, "./res/DDR/Version1_1.xml", true, layout212()},
        {36, 2, 216, "./res/DDR/Version1_2.xml", true, layout216()},
    };
    return all;
}

// Reads the settings block of an image and closes it again.
bool readChipAndVersion(const std::string &imagePath, uint32_t *chip, uint32_t *version)
{
    if (read_asc_setting(imagePath.c_str(), chip, nullptr, version, nullptr, nullptr) != 0)
        return false;
    close_asc_setting();
    return true;
}

std::string childText(const tinyxml2::XMLElement *item, const char *name)
{
    const tinyxml2::XMLElement *e = item->FirstChildElement(name);
    const char *text = e ? e->GetText() : nullptr;
    return text ? text : "";
}

std::string trimmed(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool parseDecimal(const std::string &text, uint64_t *value)
{
    const std::string t = trimmed(text);
    if (t.empty())
        return false;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), *value, 10);
    return res.ec == std::errc() && res.ptr == t.data() + t.size();
}

int loadXml(tinyxml2::XMLDocument &doc, const std::string &path, std::string *error)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return DDR_FILE_NOT_FOUND;
    const tinyxml2::XMLError res = doc.LoadFile(path.c_str());
    if (res == tinyxml2::XML_ERROR_FILE_NOT_FOUND || res == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED)
        return DDR_FILE_NOT_FOUND;
    if (res != tinyxml2::XML_SUCCESS) {
        if (error)
            *error = doc.ErrorStr() ? doc.ErrorStr() : "not well-formed";
        return DDR_PARSE_FAILED;
    }
    return DDR_OK;
}

// The <Item> elements of the document, in order; none unless the top-level
// element is <Version1>.
std::vector<tinyxml2::XMLElement *> itemElements(tinyxml2::XMLDocument &doc)
{
    std::vector<tinyxml2::XMLElement *> out;
    tinyxml2::XMLElement *root = doc.RootElement();
    if (!root || std::string(root->Name()) != "Version1")
        return out;
    for (tinyxml2::XMLElement *e = root->FirstChildElement("Item"); e; e = e->NextSiblingElement("Item"))
        out.push_back(e);
    return out;
}

// Prints with an indentation of three spaces per level.
class ThreeSpacePrinter : public tinyxml2::XMLPrinter
{
public:
    void PrintSpace(int depth) override
    {
        for (int i = 0; i < depth; ++i)
            Write("   ");
    }
};

} // namespace

const DdrLayout *find_ddr_layout(uint32_t chipType, uint32_t version)
{
    for (const DdrLayout &l : layouts())
        if (l.chipType == chipType && l.version == version)
            return &l;
    return nullptr;
}

uint64_t ddr_field_value(const DdrField &field, const uint8_t *settings)
{
    uint64_t value = 0;
    const uint32_t bytes = field.width * field.count;
    for (uint32_t i = 0; i < bytes && i < 8; ++i)
        value |= uint64_t(settings[field.offset + i]) << (8 * i);
    return value;
}

void ddr_store_field(const DdrField &field, uint8_t *settings, uint64_t value)
{
    const uint32_t bytes = field.width * field.count;
    for (uint32_t i = 0; i < bytes && i < 8; ++i)
        settings[field.offset + i] = uint8_t(value >> (8 * i));
}

int ddr_width_code(const std::string &type)
{
    if (type.rfind("unsigned int", 0) == 0)
        return 1;
    if (type.rfind("unsigned short", 0) == 0)
        return 2;
    return 0;
}

std::string ddr_description_text(const std::string &raw)
{
    std::string out;
    std::istringstream in(raw);
    std::string line;
    while (std::getline(in, line)) {
        size_t b = 0;
        while (b < line.size() && std::isspace(static_cast<unsigned char>(line[b])))
            ++b;
        size_t e = line.size();
        if (e > b && line[e - 1] == '\r')
            --e;
        if (e > b)
            out += line.substr(b, e - b) + '\n';
    }
    return out;
}

int parse_ddr_items(const std::string &path, bool withValues, std::vector<DdrItem> &items, std::string *error)
{
    items.clear();
    tinyxml2::XMLDocument doc;
    if (const int res = loadXml(doc, path, error); res != DDR_OK)
        return res;
    for (const tinyxml2::XMLElement *e : itemElements(doc)) {
        DdrItem item;
        item.name = childText(e, "Name");
        item.type = childText(e, "Type");
        item.widthCode = ddr_width_code(item.type);
        uint64_t show = 0;
        item.showMode = parseDecimal(childText(e, "Show"), &show) && show <= 3 ? int(show) : 0;
        item.description = ddr_description_text(childText(e, "Description"));
        if (withValues && !parseDecimal(childText(e, "Value"), &item.value)) {
            if (error)
                *error = "item " + std::to_string(items.size()) + " (" + item.name + ") has no decimal value";
            items.clear();
            return DDR_NOT_SAME_TYPE;
        }
        items.push_back(std::move(item));
    }
    return DDR_OK;
}

const DdrLayout *ddr_layout_of(const std::string &imagePath)
{
    uint32_t chip = 0, version = 0;
    return readChipAndVersion(imagePath, &chip, &version) ? find_ddr_layout(chip, version) : nullptr;
}

int load_ddr_items(const std::string &imagePath, std::vector<DdrItem> &items, const DdrLayout **layoutOut,
                   std::string *error)
{
    items.clear();
    if (layoutOut)
        *layoutOut = nullptr;
    uint32_t chip = 0, version = 0;
    if (read_asc_setting(imagePath.c_str(), &chip, nullptr, &version, nullptr, nullptr) != 0)
        return DDR_OPEN_FAILED;
    const DdrLayout *layout = find_ddr_layout(chip, version);
    if (!layout) {
        close_asc_setting();
        return DDR_OK;
    }
    std::vector<uint8_t> settings(layout->size, 0);
    const int read = read_ddr_set(settings.data(), settings.size());
    close_asc_setting();
    if (read != 0)
        return DDR_READ_FAILED;
    if (layoutOut)
        *layoutOut = layout;

    std::vector<DdrItem> parsed;
    if (const int res = parse_ddr_items(layout->descriptor, false, parsed, error); res != DDR_OK)
        return res;
    for (size_t k = 0; k < parsed.size(); ++k)
        parsed[k].value = k < layout->fields.size() ? ddr_field_value(layout->fields[k], settings.data()) : 0;
    items = std::move(parsed);
    return DDR_OK;
}

int write_ddr_items(const std::string &imagePath, const std::vector<DdrItem> &items)
{
    uint32_t chip = 0, version = 0;
    if (!readChipAndVersion(imagePath, &chip, &version))
        return DDR_OPEN_FAILED;
    const DdrLayout *layout = find_ddr_layout(chip, version);
    // Items loaded for another layout (or from a changed descriptor) would put
    // values into the wrong fields: such a list is not written.
    if (!layout || !layout->writable || items.size() != layout->fields.size())
        return DDR_WRONG_LAYOUT;

    std::vector<uint8_t> settings(layout->size, 0);
    for (size_t k = 0; k < items.size(); ++k)
        ddr_store_field(layout->fields[k], settings.data(), items[k].value);

    if (read_asc_setting(imagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return DDR_OPEN_FAILED;
    const int res = write_ddr_set(settings.data(), settings.size());
    close_asc_setting();
    return res == 0 ? DDR_OK : DDR_WRITE_FAILED;
}

int export_ddr_items(const std::string &imagePath, const std::vector<DdrItem> &items, const std::string &target,
                     std::string *error)
{
    const DdrLayout *layout = ddr_layout_of(imagePath);
    std::error_code ec;
    if (!layout || target.empty()
        || !std::filesystem::copy_file(layout->descriptor, target, std::filesystem::copy_options::none, ec))
        return DDR_SAVE_FAILED;

    auto fail = [&](int code) {
        std::filesystem::remove(target, ec);
        return code;
    };
    tinyxml2::XMLDocument doc;
    if (const int res = loadXml(doc, target, error); res != DDR_OK)
        return fail(res);
    const std::vector<tinyxml2::XMLElement *> elements = itemElements(doc);
    for (size_t k = 0; k < elements.size() && k < items.size(); ++k) {
        tinyxml2::XMLElement *value = elements[k]->FirstChildElement("Value");
        if (!value)
            value = elements[k]->InsertNewChildElement("Value");
        value->SetText(std::to_string(items[k].value).c_str());
    }
    ThreeSpacePrinter printer;
    doc.Print(&printer);
    std::FILE *out = std::fopen(target.c_str(), "wb");
    if (!out)
        return fail(DDR_WRITE_FAILED);
    const size_t length = size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    const bool written = std::fwrite(printer.CStr(), 1, length, out) == length;
    if (std::fclose(out) != 0 || !written)
        return fail(DDR_WRITE_FAILED);
    return DDR_OK;
}

int read_ddr_import(const std::string &imagePath, const std::string &file, const std::vector<DdrItem> &current,
                    std::vector<DdrItem> &imported, std::string *error)
{
    imported.clear();
    std::vector<DdrItem> items;
    if (const int res = parse_ddr_items(file, true, items, error); res != DDR_OK)
        return res;
    if (items.size() != current.size()) {
        if (error)
            *error = std::to_string(items.size()) + " items instead of " + std::to_string(current.size());
        return DDR_NOT_SAME_TYPE;
    }
    const DdrLayout *layout = ddr_layout_of(imagePath);
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].name != current[k].name) {
            if (error)
                *error = "item " + std::to_string(k) + " is " + items[k].name + ", not " + current[k].name;
            return DDR_NOT_SAME_TYPE;
        }
        if (layout && k < layout->fields.size() && items[k].value > layout->fields[k].mask()) {
            if (error)
                *error = "value of " + items[k].name + " does not fit its field";
            return DDR_NOT_SAME_TYPE;
        }
    }
    imported = std::move(items);
    return DDR_OK;
}
