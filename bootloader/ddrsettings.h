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

// Status codes of the functions below; 0 is success.
enum DdrStatus {
    DDR_OK = 0,
    DDR_OPEN_FAILED = -1,       // the image cannot be opened or has no settings block
    DDR_READ_FAILED = -2,       // the settings cannot be read from the image
    DDR_FILE_NOT_FOUND = -3,    // a descriptor or settings file cannot be opened
    DDR_PARSE_FAILED = -4,      // a descriptor or settings file is not well-formed XML
    DDR_WRONG_LAYOUT = -5,      // the image's chip type and version are not written back,
                                // or the items do not match its layout
    DDR_WRITE_FAILED = -6,      // writing the settings into the image failed
    DDR_SAVE_FAILED = -7,       // export: the file exists, cannot be created, or no layout
    DDR_NOT_SAME_TYPE = -8,     // import: item names, count or values do not fit
};

// Reads the <Item> elements of a descriptor or settings file. With
// withValues each item's value is its <Value> in decimal; an item whose
// <Value> is not a decimal number makes the read fail with DDR_NOT_SAME_TYPE.
// On DDR_PARSE_FAILED error receives the XML parser's message.
int parse_ddr_items(const std::string &path, bool withValues, std::vector<DdrItem> &items,
                    std::string *error = nullptr);

// Loads the items of an image: picks the layout, reads the settings, parses
// the layout's descriptor and gives each item the value of its field.
// items is emptied first. With no layout for the image's chip type and
// version the result is DDR_OK with no items and a null layout.
int load_ddr_items(const std::string &imagePath, std::vector<DdrItem> &items, const DdrLayout **layout = nullptr,
                   std::string *error = nullptr);

// The layout of an image (null when it has none or cannot be read).
const DdrLayout *ddr_layout_of(const std::string &imagePath);

// Writes every item's value into its field of the image (and the parameter
// copy file). Only the chip 36 layouts are written, and only with exactly one
// item per field; anything else is DDR_WRONG_LAYOUT and leaves the image as
// it was.
int write_ddr_items(const std::string &imagePath, const std::vector<DdrItem> &items);

// Exports the items: copies the image layout's descriptor to target (never
// replacing an existing file) and sets its k-th <Value> to item k's value.
// The file is written with an indentation of 3. On a failure after the copy
// the copy is removed again.
int export_ddr_items(const std::string &imagePath, const std::vector<DdrItem> &items, const std::string &target,
                     std::string *error = nullptr);

// Reads an exported settings file into imported and checks it against the
// current items: the same number, the same names in the same order, and
// values that fit the fields of the image's layout. DDR_NOT_SAME_TYPE when
// it does not fit; the image is not touched.
int read_ddr_import(const std::string &imagePath, const std::string &file, const std::vector<DdrItem> &current,
                    std::vector<DdrItem> &imported, std::string *error = nullptr);
