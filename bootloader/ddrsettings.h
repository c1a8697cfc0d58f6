#pragma once
// DDR memory-controller settings inside the DDR initialisation image.
//
// The settings block (ascsetting.h) gives the chip type and the DDR settings
// version; together they select one of three binary layouts. Each layout has
// an XML descriptor in ./res/DDR/ whose k-th <Item> names field k:
//
//   <Version1>
//     <Item><Name/><Type/><Show/><Value/><Description/></Item> ...
//   </Version1>
//
//   chip 34, version 1: 128 bytes, Version1.xml,   48 items (shown, never written)
//   chip 36, version 1: 212 bytes, Version1_1.xml, 72 items
//   chip 36, version 2: 216 bytes, Version1_2.xml, 74 items
//
// An exported settings file is the layout's descriptor with every <Value>
// set to the item's value in decimal; importing reads it back.
//
// Paths given to these functions are used as they are; the descriptors are
// found relative to the working directory.

#include "bootloader/ascsetting.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One field of a layout: count little-endian unsigned elements of width
// bytes (2 or 4) at offset. Only item 38 of the 128-byte layout has count 4
// (four u16); its value carries element i in bits 16*i..16*i+15.
struct DdrField
{
    uint32_t offset;
    uint32_t width;
    uint32_t count;

    // The largest value the field holds.
    uint64_t mask() const { return count * width >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width * count)) - 1; }
};

struct DdrLayout
{
    uint32_t chipType;
    uint32_t version;
    size_t size;            // bytes of settings in the image
    const char *descriptor; // "./res/DDR/Version1_2.xml"
    bool writable;          // only the chip 36 layouts are written back
    std::vector<DdrField> fields;
};

// The layout for a chip type and version, or null when there is none.
const DdrLayout *find_ddr_layout(uint32_t chipType, uint32_t version);

// Reads or stores a field in a settings buffer of the layout's size. A stored
// value is cut to the field's width.
uint64_t ddr_field_value(const DdrField &field, const uint8_t *settings);
void ddr_store_field(const DdrField &field, uint8_t *settings, uint64_t value);

// One named setting, as its descriptor describes it.
struct DdrItem
{
    std::string name;
    std::string type;        // shown unchanged ("unsigned int", "unsigned short[4]")
    int widthCode = 0;       // 1: 32 bit buttons, 2: 16 bit buttons, 0: none
    int showMode = 0;        // 1 or 2: hexadecimal, 3: decimal
    uint64_t value = 0;
    std::string description; // one line end after each non-empty line
};

// 1 for a type text beginning with "unsigned int", 2 for "unsigned short",
// otherwise 0.
int ddr_width_code(const std::string &type);

// A description as shown: blank lines dropped, leading white space removed,
// each line followed by "\n".
std::string ddr_description_text(const std::string &raw);

// The DDR settings of one image as a list of named items, with what goes
// with them: the layout they were read with and the explanation of the last
// failure. Results are BootloaderResult codes (ascsetting.h).
class DdrSettings
{
public:
    // In descriptor order: item k is field k of the layout.
    std::vector<DdrItem> items;

    // The layout of the image loaded last; null before a load, and after a
    // load of an image whose chip type and version have no layout.
    const DdrLayout *layout() const { return loadedLayout; }
    // Why the last operation failed (the XML parser's message, the item
    // that does not fit, the settings file's diagnostic); empty after one
    // that went well.
    const std::string &message() const { return why; }

    // Empties the items and forgets the layout.
    void clear();

    // Replaces the items with the <Item> elements of a descriptor or settings
    // file. With withValues each item's value is its <Value> in decimal; an
    // item whose <Value> is not a decimal number fails with BL_E_MISMATCH.
    // BL_E_MISSING, BL_E_XML. On failure the items are empty.
    BootloaderResult parse(const std::string &path, bool withValues);

    // Loads the items of an image: picks the layout, reads the settings,
    // parses the layout's descriptor and gives each item the value of its
    // field. The items are emptied first. With no layout for the image's chip
    // type and version the result is BL_OK with no items and a null layout.
    // BL_E_OPEN, BL_E_POINTER or BL_E_SETTINGS when the settings block cannot
    // be read; BL_E_READ, BL_E_MISSING, BL_E_XML.
    BootloaderResult load(const std::string &imagePath);

    // Writes every item's value into its field of the image (and the
    // parameter copy file). Only the chip 36 layouts are written, and only
    // with exactly one item per field; anything else is BL_E_LAYOUT and
    // leaves the image as it was. BL_E_OPEN (or BL_E_POINTER, BL_E_SETTINGS),
    // BL_E_WRITE. A parameter copy that could not be written leaves BL_OK
    // with a message.
    BootloaderResult write(const std::string &imagePath);

    // Exports the items to target: the image layout's descriptor with its
    // k-th <Value> set to item k's value, indented by 3. An existing target
    // is never replaced (BL_E_EXISTS, also when the image has no layout);
    // the file appears whole or not at all. BL_E_XML, BL_E_WRITE.
    BootloaderResult exportTo(const std::string &imagePath, const std::string &target);

    // Reads an exported settings file and checks it against the current
    // items: the same number, the same names in the same order, and values
    // that fit the fields of the image's layout (BL_E_MISMATCH otherwise).
    // Only a file that fits replaces the items; the image is not touched.
    // BL_E_MISSING, BL_E_XML.
    BootloaderResult import(const std::string &imagePath, const std::string &file);

private:
    BootloaderResult fail(BootloaderResult result, std::string text);

    const DdrLayout *loadedLayout = nullptr;
    std::string why;
};

// The layout of an image (null when it has none or cannot be read).
const DdrLayout *ddr_layout_of(const std::string &imagePath);
