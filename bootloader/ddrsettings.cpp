/*
 * Converts the raw DDR settings of an image into named items and back, using one of three fixed
 * byte layouts chosen by the chip type and DDR version in the image's settings block. Field k of a
 * layout pairs with the k-th <Item> of its XML descriptor. load reads the bytes through
 * SettingsFile and then names them from the descriptor, and write stores item values back field by
 * field. exportTo fills the descriptor's <Value> elements, and import checks a parsed file against
 * the current items, so it expects a prior load. Failures record their reason in why through fail.
 */
#include "bootloader/ddrsettings.h"

#include "imageformats/atomicoutput.h"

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
    // The runs add up to 128 bytes: 16 for items 0-3, 68 for items 4-37, 8 for item 38 at 84, and
    // 36 for items 39-47 starting at 92.
    addRun(f, 4, 0, 4);    // items 0-3
    addRun(f, 34, 16, 2);  // items 4-37
    f.push_back({84, 2, 4}); // item 38: four u16
    addRun(f, 9, 92, 4);   // items 39-47
    return f;
}

std::vector<DdrField> layout212()
{
    std::vector<DdrField> f;
    // Offsets run on without gaps (0, 28, 40, 64, 72, 124, 180), and the last run ends at byte
    // 212.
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
    // Appends after byte 212, so fields 0-71 keep the offsets of the 212-byte layout.
    addRun(f, 2, 212, 2); // items 72-73
    return f;
}

const std::vector<DdrLayout> &layouts()
{
    // Built once on first use and never changed, so pointers returned by find_ddr_layout stay
    // valid for the rest of the program.
    static const std::vector<DdrLayout> all = {
        {34, 1, 128, "./res/DDR/Version1.xml", false, layout128()},
        {36, 1, 212, "./res/DDR/Version1_1.xml", true, layout212()},
        {36, 2, 216, "./res/DDR/Version1_2.xml", true, layout216()},
    };
    return all;
}

// Reads the settings block of an image; the file is closed again.
BootloaderResult readChipAndVersion(const std::string &imagePath, uint32_t *chip, uint32_t *version,
                                    std::string *message)
{
    SettingsFile file;
    const BootloaderResult res = file.open(imagePath);
    if (res != BL_OK) {
        *message = file.message();
        return res;
    }
    *chip = file.block().chipType();
    *version = file.block().ddrVersion();
    return BL_OK;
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
    // Only an unsigned decimal that fills the whole trimmed text is accepted: " 42 " gives 42,
    // while "-1", "0x10" and values above 2^64-1 are rejected.
    const auto res = std::from_chars(t.data(), t.data() + t.size(), *value, 10);
    return res.ec == std::errc() && res.ptr == t.data() + t.size();
}

BootloaderResult loadXml(tinyxml2::XMLDocument &doc, const std::string &path, std::string *error)
{
    std::error_code ec;
    // The check also reports a directory or other non-regular path as missing rather than as an
    // XML error.
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = path + " cannot be opened";
        return BL_E_MISSING;
    }
    const tinyxml2::XMLError res = doc.LoadFile(path.c_str());
    if (res == tinyxml2::XML_ERROR_FILE_NOT_FOUND || res == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED) {
        *error = path + " cannot be opened";
        return BL_E_MISSING;
    }
    if (res != tinyxml2::XML_SUCCESS) {
        *error = doc.ErrorStr() ? doc.ErrorStr() : "not well-formed";
        return BL_E_XML;
    }
    return BL_OK;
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
    // Little-endian and capped at 8 bytes: bytes 0x34 0x12 of a u16 give 0x1234, and the four u16
    // of a count-4 field fill all 64 bits.
    for (uint32_t i = 0; i < bytes && i < 8; ++i)
        value |= uint64_t(settings[field.offset + i]) << (8 * i);
    return value;
}

void ddr_store_field(const DdrField &field, uint8_t *settings, uint64_t value)
{
    const uint32_t bytes = field.width * field.count;
    // Only the field's bytes are written, so higher bits are dropped: 0x12345 stored in a u16
    // field leaves 0x2345.
    for (uint32_t i = 0; i < bytes && i < 8; ++i)
        settings[field.offset + i] = uint8_t(value >> (8 * i));
}

int ddr_width_code(const std::string &type)
{
    // rfind from position 0 is a prefix test, so "unsigned short[4]" gives 2.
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
        // Only leading white space and one trailing carriage return are removed; trailing spaces
        // stay, and lines left empty are dropped.
        if (e > b && line[e - 1] == '\r')
            --e;
        if (e > b)
            out += line.substr(b, e - b) + '\n';
    }
    return out;
}

BootloaderResult DdrSettings::fail(BootloaderResult result, std::string text)
{
    why = std::move(text);
    return result;
}

void DdrSettings::clear()
{
    items.clear();
    loadedLayout = nullptr;
    why.clear();
}

BootloaderResult DdrSettings::parse(const std::string &path, bool withValues)
{
    items.clear();
    why.clear();
    tinyxml2::XMLDocument doc;
    if (const BootloaderResult res = loadXml(doc, path, &why); res != BL_OK)
        return res;
    // Items are gathered locally and moved in only at the end, so a failure partway through leaves
    // items empty, since they were cleared above.
    std::vector<DdrItem> parsed;
    for (const tinyxml2::XMLElement *e : itemElements(doc)) {
        DdrItem item;
        item.name = childText(e, "Name");
        item.type = childText(e, "Type");
        item.widthCode = ddr_width_code(item.type);
        uint64_t show = 0;
        // A missing, non-decimal or greater-than-3 Show gives 0.
        item.showMode = parseDecimal(childText(e, "Show"), &show) && show <= 3 ? int(show) : 0;
        item.description = ddr_description_text(childText(e, "Description"));
        if (withValues && !parseDecimal(childText(e, "Value"), &item.value))
            return fail(BL_E_MISMATCH, "item " + std::to_string(parsed.size()) + " (" + item.name
                                           + ") has no decimal value");
        parsed.push_back(std::move(item));
    }
    items = std::move(parsed);
    return BL_OK;
}

const DdrLayout *ddr_layout_of(const std::string &imagePath)
{
    uint32_t chip = 0, version = 0;
    std::string ignored;
    return readChipAndVersion(imagePath, &chip, &version, &ignored) == BL_OK ? find_ddr_layout(chip, version)
                                                                              : nullptr;
}

BootloaderResult DdrSettings::load(const std::string &imagePath)
{
    // Clearing first means every early return leaves no items and a null layout.
    clear();
    SettingsFile file;
    if (const BootloaderResult res = file.open(imagePath); res != BL_OK)
        return fail(res, file.message());
    const DdrLayout *layout = find_ddr_layout(file.block().chipType(), file.block().ddrVersion());
    // A missing layout is not an error; callers tell this case apart by layout() being null.
    if (!layout)
        return BL_OK;
    std::vector<uint8_t> settings(layout->size, 0);
    if (const BootloaderResult res = file.readDdr(settings.data(), settings.size()); res != BL_OK)
        return fail(res, file.message());
    // loadedLayout is set before the descriptor is parsed, so layout() is non-null even if that
    // parse fails.
    file.close();
    loadedLayout = layout;

    if (const BootloaderResult res = parse(layout->descriptor, false); res != BL_OK)
        return res;
    // Items and fields are paired by position: items beyond the layout's fields get 0, and extra
    // fields go unread.
    for (size_t k = 0; k < items.size(); ++k)
        items[k].value = k < layout->fields.size() ? ddr_field_value(layout->fields[k], settings.data()) : 0;
    return BL_OK;
}

BootloaderResult DdrSettings::write(const std::string &imagePath)
{
    why.clear();
    uint32_t chip = 0, version = 0;
    if (const BootloaderResult res = readChipAndVersion(imagePath, &chip, &version, &why); res != BL_OK)
        return res;
    const DdrLayout *layout = find_ddr_layout(chip, version);
    // Items loaded for another layout (or from a changed descriptor) would put
    // values into the wrong fields: such a list is not written.
    if (!layout || !layout->writable || items.size() != layout->fields.size())
        return fail(BL_E_LAYOUT, "chip type " + std::to_string(chip) + " version " + std::to_string(version)
                                     + " is not written with " + std::to_string(items.size()) + " items");

    // The item-count check above keeps every fields[k] index in range here.
    std::vector<uint8_t> settings(layout->size, 0);
    for (size_t k = 0; k < items.size(); ++k)
        ddr_store_field(layout->fields[k], settings.data(), items[k].value);

    SettingsFile file;
    if (const BootloaderResult res = file.open(imagePath); res != BL_OK)
        return fail(res, file.message());
    const BootloaderResult res = file.writeDdr(settings.data(), settings.size());
    // The file's message is kept even on success, so a problem reported alongside BL_OK still
    // shows through message().
    why = file.message();
    return res;
}

BootloaderResult DdrSettings::exportTo(const std::string &imagePath, const std::string &target)
{
    why.clear();
    // The layout comes from the image on disk, not from the last load.
    const DdrLayout *layout = ddr_layout_of(imagePath);
    std::error_code ec;
    if (!layout)
        return fail(BL_E_EXISTS, imagePath + " has no DDR layout");
    // symlink_status makes a dangling symbolic link count as existing, and an empty target is
    // refused the same way.
    if (target.empty() || std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found)
        return fail(BL_E_EXISTS, target + " exists already");

    tinyxml2::XMLDocument doc;
    if (const BootloaderResult res = loadXml(doc, layout->descriptor, &why); res != BL_OK)
        return res == BL_E_MISSING ? BL_E_EXISTS : res;
    const std::vector<tinyxml2::XMLElement *> elements = itemElements(doc);
    // Stops at the shorter list, so extra elements keep their descriptor values and extra items
    // are not exported.
    for (size_t k = 0; k < elements.size() && k < items.size(); ++k) {
        tinyxml2::XMLElement *value = elements[k]->FirstChildElement("Value");
        if (!value)
            value = elements[k]->InsertNewChildElement("Value");
        value->SetText(std::to_string(items[k].value).c_str());
    }
    ThreeSpacePrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating zero, which must not reach the file.
    const size_t length = size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    if (!writeFileAtomically(target, std::string_view(printer.CStr(), length), why))
        return BL_E_WRITE;
    return BL_OK;
}

BootloaderResult DdrSettings::import(const std::string &imagePath, const std::string &file)
{
    why.clear();
    // Parsing into a separate object leaves the current items untouched on any failure.
    DdrSettings read;
    if (const BootloaderResult res = read.parse(file, true); res != BL_OK)
        return fail(res, read.message());
    if (read.items.size() != items.size())
        return fail(BL_E_MISMATCH,
                    std::to_string(read.items.size()) + " items instead of " + std::to_string(items.size()));
    const DdrLayout *layout = ddr_layout_of(imagePath);
    for (size_t k = 0; k < read.items.size(); ++k) {
        if (read.items[k].name != items[k].name)
            return fail(BL_E_MISMATCH, "item " + std::to_string(k) + " is " + read.items[k].name + ", not "
                                           + items[k].name);
        // The fit check needs a readable image with a layout; without one, only count and names
        // are compared. Example: 65536 exceeds a u16 field's mask 0xFFFF.
        if (layout && k < layout->fields.size() && read.items[k].value > layout->fields[k].mask())
            return fail(BL_E_MISMATCH, "value of " + read.items[k].name + " does not fit its field");
    }
    // The adopted items bring the file's types, show modes and descriptions along with their
    // values.
    items = std::move(read.items);
    return BL_OK;
}
