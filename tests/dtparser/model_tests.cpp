// The object model of Imagewright's copy: walking modules and devices, reading
// and changing values (and the stored lines that follow), device state,
// alternatives, dumps and failures.

#include "dtparser_support.h"

#include <filesystem>

namespace {

const char kBoard[] = "/dts-v1/;\n"                                  // 1
                      "//$$ MODULE = audio\n"                        // 2
                      "/ {\n"                                        // 3
                      "//$$ DEVICE = i2s\n"                          // 4
                      "//$$ PROP_STR 1 = status\n"                   // 5
                      "//$$ L2 PROP_U32 2 = reg\n"                   // 6
                      "//$$ PROP_CHOICE \"i2s_pins\" = pinctrl-0\n"  // 7
                      "//$$ PROP_U32 1 = missing\n"                  // 8
                      "\ti2s: i2s@c1100000 {\n"                      // 9
                      "\t\tstatus = \"okay\"; /** on or off */\n"    // 10
                      "\t\treg = <0x10 1>;\n"                        // 11
                      "\t\tpinctrl-0 = <&pa>;\n"                     // 12
                      "\t};\n"                                       // 13
                      "//$$ DEVICE = spdif\n"                        // 14
                      "//$$ PROP_STR 1 = status\n"                   // 15
                      "\tspdif {\n"                                  // 16
                      "\t\tstatus = \"ok\";\n"                       // 17
                      "\t};\n"                                       // 18
                      "//$$ DEVICE = hdmi\n"                         // 19
                      "\thdmi {\n"                                   // 20
                      "\t};\n"                                       // 21
                      "//$$ MATCH \"i2s_pins\" = pa\n"               // 22
                      "//$$ PROP_U32 1 = drive\n"                    // 23
                      "\tpa: pins-a {\n"                             // 24
                      "\t\tdrive = <1>;\n"                           // 25
                      "\t};\n"                                       // 26
                      "//$$ MATCH \"i2s_pins\" = pb\n"               // 27
                      "\tpb: pins-b {\n"                             // 28
                      "\t};\n"                                       // 29
                      "};\n";                                        // 30

// getValue hands the value out through a void pointer. The cast to a list of cells is made only
// when the call returns 0, and a null prop or a failing call gives nullptr. Nothing checks that
// the property really holds integers, so the caller must pick the helper that fits the annotation.
std::list<int> *intValue(prop *p)
{
    void *out = nullptr;
    return p && p->getValue(&out) == 0 ? static_cast<std::list<int> *>(out) : nullptr;
}

// Same as intValue, for string and reference properties. The list holds pointers to strings that
// stay with the property, so writing through them changes the held value without a setValue call.
std::list<std::string *> *stringValue(prop *p)
{
    void *out = nullptr;
    return p && p->getValue(&out) == 0 ? static_cast<std::list<std::string *> *>(out) : nullptr;
}

// A property without a name is listed as "(null)" rather than dereferenced. This lets an order
// check still print the whole list when one name is missing.
std::vector<std::string> names(std::list<prop *> &props)
{
    std::vector<std::string> out;
    for (prop *p : props)
        out.push_back(p->getName() ? *p->getName() : "(null)");
    return out;
}

// A device d with one annotated property written on line 6.
std::string oneProperty(const std::string &annotation, const std::string &line)
{
    return "//$$ MODULE = m\n/ {\n//$$ DEVICE = d\n" + annotation + "\n\tdev {\n\t\t" + line + "\n\t};\n};\n";
}

} // namespace

TEST(DtModel, WalksModulesDevicesAndProperties)
{
    ModelDtd dtd(kBoard);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    ASSERT_EQ(dtd.parser.getModules()->size(), 1u);
    std::string audio("audio");
    module *m = dtd.parser.findModule(audio);
    ASSERT_NE(m, nullptr);
    // The module's self prop carries no value type of its own.
    EXPECT_EQ(m->getSelf()->getType(), VALUE_TYPE_INVALID);
    // MATCH annotations add no device: the three are i2s, spdif and hdmi, in file order.
    ASSERT_EQ(m->getDevice()->size(), 3u);
    EXPECT_TRUE(m->getProp()->empty());
    std::string none("none");
    EXPECT_EQ(dtd.parser.findModule(none), nullptr);
    EXPECT_EQ(m->findDevice(none), nullptr);

    device *i2s = dtd.findDevice("i2s");
    ASSERT_NE(i2s, nullptr);
    // The order follows the annotations, and "missing" is listed even though node i2s has no such
    // line.
    EXPECT_EQ(names(*i2s->getProps()), (std::vector<std::string>{"status", "reg", "pinctrl-0", "missing"}));
    // The self prop of a device carries the device's properties as separate objects.
    EXPECT_EQ(names(*i2s->getSelf()->getProps()), names(*i2s->getProps()));
    // The names agree but the first entries are different pointers, so the self prop's list is not
    // the device's list.
    EXPECT_NE(i2s->getSelf()->getProps()->front(), i2s->getProps()->front());

    prop *reg = dtd.findProp("i2s", "reg");
    EXPECT_EQ(reg->getType(), VALUE_TYPE_U32);
    // "L2" before the kind sets the show level, and the count 2 gives two values per line. isHex
    // is true here although only the first cell, 0x10, is written in hex.
    EXPECT_EQ(reg->getShowLevel(), 2);
    EXPECT_EQ(reg->getValPerLine(), 2);
    EXPECT_TRUE(reg->isHex());
    prop *choice = dtd.findProp("i2s", "pinctrl-0");
    ASSERT_NE(choice, nullptr);  // found by its property name, not its group
    EXPECT_EQ(choice->getType(), VALUE_TYPE_CHOICE);

    // The alternatives are listed under the last device, with their properties.
    device *hdmi = dtd.findDevice("hdmi");
    // pa and pb follow hdmi in the file, so they are filed under it as properties.
    EXPECT_EQ(names(*hdmi->getProps()), (std::vector<std::string>{"pa", "pb"}));
    prop *pa = hdmi->getProps()->front();
    EXPECT_EQ(pa->getType(), VALUE_TYPE_MATCH);
    EXPECT_EQ(names(*pa->getProps()), std::vector<std::string>{"drive"});
    std::string drive("drive");
    ASSERT_NE(pa->findProp(drive), nullptr);
    // The drive property annotated after the MATCH belongs to pa and reads its single cell from
    // pins-a.
    EXPECT_EQ(*intValue(pa->findProp(drive)), std::list<int>{1});
    // out starts pointing at itself, so the null check below proves that getValue cleared it
    // rather than leaving it untouched.
    void *out = &out;
    EXPECT_EQ(pa->getValue(&out), -1);  // an alternative node has no value of its own
    EXPECT_EQ(out, nullptr);
}

TEST(DtModel, ReadsValuesDescriptionsAndAlternatives)
{
    ModelDtd dtd(kBoard);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    void *values = nullptr;
    std::list<int> *hex = nullptr;
    // Besides the cells, the call gives one hex flag per cell. "0x10" yields 16 with flag 1, and
    // "1" yields 1 with flag 0.
    ASSERT_EQ(dtd.findProp("i2s", "reg")->getValueWithFormat(&values, &hex), 0);
    EXPECT_EQ(*static_cast<std::list<int> *>(values), (std::list<int>{16, 1}));
    EXPECT_EQ(*hex, (std::list<int>{1, 0}));

    std::list<std::string *> *descripts = nullptr;
    ASSERT_EQ(dtd.findProp("i2s", "status")->getDescripts(&descripts), 0);
    EXPECT_EQ(stringsOf(*descripts), std::vector<std::string>{" on or off "});

    prop *choice = dtd.findProp("i2s", "pinctrl-0");
    std::list<std::string *> *options = nullptr;
    ASSERT_EQ(choice->getOptionalValue(&options), 0);
    // The options are the MATCH values of group i2s_pins in file order. The current value is "pa",
    // taken from "<&pa>" without the ampersand.
    EXPECT_EQ(stringsOf(*options), (std::vector<std::string>{"pa", "pb"}));
    EXPECT_EQ(stringsOf(*stringValue(choice)), std::vector<std::string>{"pa"});
    // A property that is not a choice has no options and reports -1.
    EXPECT_EQ(dtd.findProp("i2s", "reg")->getOptionalValue(&options), -1);

    // An annotation that names no property of its node stays unbound.
    prop *missing = dtd.findProp("i2s", "missing");
    void *out = &out;
    // For an unbound annotation, getValue succeeds but yields null. getDescripts fails and clears
    // its output, setValue refuses with -2, and getOptionalValue succeeds with null.
    EXPECT_EQ(missing->getValue(&out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(missing->getDescripts(&descripts), -1);
    EXPECT_EQ(descripts, nullptr);
    std::list<int> one{1};
    EXPECT_EQ(missing->setValue(&one), -2);
    options = nullptr;
    EXPECT_EQ(missing->getOptionalValue(&options), 0);
    EXPECT_EQ(options, nullptr);
}

TEST(DtModel, FindOptionWrapsTheAlternative)
{
    ModelDtd dtd(kBoard);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    // The lookup goes by the alternative's value "pa". The Option it gives reports the group as
    // its name and "pa" as its value.
    Option *o = dtd.parser.findOption("pa");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(*o->getName(), "i2s_pins");
    EXPECT_EQ(*o->getValue(), "pa");
    ASSERT_EQ(o->getProps()->size(), 1u);
    std::string drive("drive");
    EXPECT_NE(o->findProp(drive), nullptr);
    // The Option is allocated for the caller, who deletes it.
    delete o;
    // i2s is a device label, not a MATCH value, so no Option is found.
    EXPECT_EQ(dtd.parser.findOption("i2s"), nullptr);
    // An Option without a node reads as empty texts, never as null.
    Option none;
    ASSERT_NE(none.getName(), nullptr);
    ASSERT_NE(none.getValue(), nullptr);
    EXPECT_EQ(*none.getName(), "");
    EXPECT_EQ(*none.getValue(), "");
}

TEST(DtModel, SetValueWritesTheStoredLine)
{
    struct Case
    {
        const char *line;
        int index;
        int value;
        const char *expected;
    };
    // Cells are searched for one after another, each search starting past the previous cell. A
    // rewritten cell keeps its base, its 0x prefix and its hex letter case. Values are printed as
    // unsigned 32-bit numbers, so -1 becomes 4294967295. "010" reads as decimal 10, so changing
    // only the second cell leaves "010" untouched, while writing 8 into the first cell replaces
    // "010" with "8".
    const Case cases[] = {
        {"reg = <0x10 1>;", 1, 2, "reg = <0x10 2>;"},
        {"reg = <0x10 1>;", 0, 0x20, "reg = <0x20 1>;"},
        {"reg = <10 1>;", 1, 5, "reg = <10 5>;"},    // each search starts after the previous cell
        {"reg = <1 0x1>;", 1, 2, "reg = <1 0x2>;"},
        {"reg = <5 5>;", 1, 6, "reg = <5 6>;"},
        {"reg = <0x1F 1>;", 0, 0x2a, "reg = <0x2A 1>;"},  // upper-case hex is found and kept upper case
        {"reg = <0x1F 1>;", 1, 3, "reg = <0x1F 3>;"},
        // A cell is found by its place, not by its digits elsewhere on the line.
        {"reg = <0x0 0x10>;", 0, 5, "reg = <0x5 0x10>;"},
        {"reg = <0 0x10>;", 0, 5, "reg = <5 0x10>;"},
        {"reg = <0x10 0x0>;", 1, 7, "reg = <0x10 0x7>;"},
        {"reg = <10 0>;", 1, 3, "reg = <10 3>;"},
        {"reg = <1 1>;", 1, 2, "reg = <1 2>;"},
        {"reg = <0 0>; /* 0 0 */", 1, 9, "reg = <0 9>; /* 0 0 */"},
        {"reg = <1 2>;", 1, int(3000000000u), "reg = <1 3000000000>;"},  // cells are unsigned
        {"reg = <1 2>;", 1, -1, "reg = <1 4294967295>;"},                 // the largest cell
        {"reg = <010 1>;", 1, 2, "reg = <010 2>;"},   // "010" holds 10 already: left as written
        {"reg = <010 1>;", 0, 8, "reg = <8 1>;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ModelDtd dtd(oneProperty("//$$ PROP_U32 2 = reg", c.line));
        ASSERT_EQ(dtd.result, 0) << dtd.output;
        prop *reg = dtd.findProp("d", "reg");
        std::list<int> *live = intValue(reg);
        ASSERT_NE(live, nullptr);
        *std::next(live->begin(), c.index) = c.value;
        // setValue prints "changed str is:" followed by the rewritten stored line and " \n", so
        // stdout is captured and compared.
        testing::internal::CaptureStdout();
        EXPECT_EQ(reg->setValue(live), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("changed str is:\t\t") + c.expected + " \n");
        // The stored line keeps the indentation it was read with, and only the cell text changes.
        EXPECT_EQ(dtd.savedLine(6), std::string("\t\t") + c.expected);
    }
}

TEST(DtModel, SetValueOnMultiLineStringAndChoiceValues)
{
    ModelDtd cells(oneProperty("//$$ PROP_U32 2*2 = cells", "cells = <1 2\n\t\t\t3 4>;"));
    ASSERT_EQ(cells.result, 0) << cells.output;
    std::list<int> *live = intValue(cells.findProp("d", "cells"));
    // Here a copy is changed instead of the live list. The check on live afterwards shows that
    // setValue brought the property's own list up to date.
    std::list<int> changed = *live;
    *std::next(changed.begin(), 2) = 7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(cells.findProp("d", "cells")->setValue(&changed), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(*live, (std::list<int>{1, 2, 7, 4}));
    // Only the third cell changes, and it sits on the continuation line, so the first line stays
    // as written.
    EXPECT_EQ(cells.savedLine(6), "\t\tcells = <1 2");
    EXPECT_EQ(cells.savedLine(7), "\t\t\t7 4>;");

    ModelDtd strings(oneProperty("//$$ PROP_STR 2 = compatible", "compatible = \"a\", \"b\";"));
    ASSERT_EQ(strings.result, 0) << strings.output;
    prop *compatible = strings.findProp("d", "compatible");
    std::list<std::string *> *texts = stringValue(compatible);
    *texts->back() = "c";
    testing::internal::CaptureStdout();
    EXPECT_EQ(compatible->setValue(texts), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(strings.savedLine(6), "\t\tcompatible = \"a\", \"c\";");

    ModelDtd board(kBoard);
    ASSERT_EQ(board.result, 0) << board.output;
    prop *choice = board.findProp("i2s", "pinctrl-0");
    ASSERT_NE(stringValue(choice), nullptr);  // takes the backup
    // The string is allocated with new and never deleted here, because a successful setValue keeps
    // the strings it is given.
    std::list<std::string *> picked{new std::string("pb")};
    testing::internal::CaptureStdout();
    EXPECT_EQ(choice->setValue(&picked), 0);  // the property takes the string
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(stringsOf(*stringValue(choice)), std::vector<std::string>{"pb"});
    // The reference is written back with its ampersand inside the angle brackets.
    EXPECT_EQ(board.savedLine(12), "\t\tpinctrl-0 = <&pb>;");
}

TEST(DtModel, ReferenceListsGrowAndShrinkAndAFailedRewriteIsReported)
{
    const std::string board = std::string(kBoard);
    ModelDtd dtd(board);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    prop *choice = dtd.findProp("i2s", "pinctrl-0");
    ASSERT_NE(stringValue(choice), nullptr);
    // Two references on a one-line value make the list grow in place to "<&pa &pb>".
    std::list<std::string *> both{new std::string("pa"), new std::string("pb")};
    testing::internal::CaptureStdout();
    EXPECT_EQ(choice->setValue(&both), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dtd.savedLine(12), "\t\tpinctrl-0 = <&pa &pb>;");
    ASSERT_NE(stringValue(choice), nullptr);
    // Going back to one reference shrinks the line again.
    std::list<std::string *> one{new std::string("pb")};
    testing::internal::CaptureStdout();
    EXPECT_EQ(choice->setValue(&one), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dtd.savedLine(12), "\t\tpinctrl-0 = <&pb>;");

    // References over two lines cannot grow: the failure comes back and the
    // value stays what the stored lines say.
    ModelDtd split(oneProperty("//$$ PROP_CHOICE \"g\" = refs", "refs = <&pa\n\t\t\t&pb>;"));
    ASSERT_EQ(split.result, 0) << split.output;
    prop *refs = split.findProp("d", "refs");
    ASSERT_NE(stringValue(refs), nullptr);
    std::list<std::string *> three{new std::string("pa"), new std::string("pb"), new std::string("pc")};
    testing::internal::CaptureStdout();
    EXPECT_NE(refs->setValue(&three), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(stringsOf(*stringValue(refs)), (std::vector<std::string>{"pa", "pb"}));
    EXPECT_EQ(split.savedLine(6), "\t\trefs = <&pa");
    for (std::string *s : three)  // not taken: still the caller's
        delete s;

    // Two changes without reading the value again both reach the line.
    ModelDtd strings(oneProperty("//$$ PROP_STR 1 = mode", "mode = \"fast\";"));
    ASSERT_EQ(strings.result, 0) << strings.output;
    prop *mode = strings.findProp("d", "mode");
    // The pointer is read once. Both rounds write through it and call setValue without reading the
    // value again in between.
    std::list<std::string *> *texts = stringValue(mode);
    ASSERT_NE(texts, nullptr);
    for (const char *text : {"slow", "medium"}) {
        *texts->front() = text;
        testing::internal::CaptureStdout();
        EXPECT_EQ(mode->setValue(texts), 0);
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(strings.savedLine(6), "\t\tmode = \"medium\";");
}

TEST(DtModel, SetValueRefusals)
{
    ModelDtd dtd(kBoard);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    prop *reg = dtd.findProp("i2s", "reg");
    std::list<int> three{1, 2, 3};
    ASSERT_NE(intValue(reg), nullptr);
    // Three cells for a two-cell property give -4, and the held value stays {16, 1}.
    EXPECT_EQ(reg->setValue(&three), -4);
    EXPECT_EQ(*intValue(reg), (std::list<int>{16, 1}));
    // A null list is refused with -1.
    EXPECT_EQ(reg->setValue(static_cast<std::list<int> *>(nullptr)), -1);
    prop *status = dtd.findProp("i2s", "status");
    EXPECT_EQ(status->setValue(&three), -1);  // integers for a string property
    std::list<std::string *> two{nullptr, nullptr};
    // Two strings for a one-string property give the count error -4, here with null entries.
    EXPECT_EQ(status->setValue(&two), -4);
    EXPECT_EQ(status->setValue(static_cast<std::list<std::string *> *>(nullptr)), -1);

    // A U32 annotation on a string property: the value is of the wrong type.
    ModelDtd wrong(oneProperty("//$$ PROP_U32 1 = mode", "mode = \"fast\";"));
    ASSERT_EQ(wrong.result, 0) << wrong.output;
    prop *mode = wrong.findProp("d", "mode");
    void *out = nullptr;
    // The stored value is a string while the annotation says U32, so getValue gives -1 and
    // setValue gives -3.
    EXPECT_EQ(mode->getValue(&out), -1);
    std::list<int> one{1};
    EXPECT_EQ(mode->setValue(&one), -3);

    // The first cell has its place, the second none: the whole change is
    // refused, the line and the value stay as they were.
    ModelDtd half(oneProperty("//$$ PROP_U32 2 = reg", "reg = <0x10 FAST>;"));
    ASSERT_EQ(half.result, 0) << half.output;
    prop *cells = half.findProp("d", "reg");
    // "FAST" has no digits and is read as 0, so the live list starts as {16, 0}.
    std::list<int> *live = intValue(cells);
    ASSERT_NE(live, nullptr);
    *live = {0x20, 5};
    testing::internal::CaptureStdout();
    EXPECT_EQ(cells->setValue(live), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(half.savedLine(6), "\t\treg = <0x10 FAST>;");
    // The refused change leaves the value read from the stored line, with "FAST" still read as 0.
    EXPECT_EQ(*intValue(cells), (std::list<int>{16, 0}));
}

TEST(DtModel, DeviceStateFollowsTheStatusProperty)
{
    ModelDtd dtd(kBoard);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    device *i2s = dtd.findDevice("i2s");
    // "okay" counts as enabled.
    EXPECT_EQ(i2s->ifEnable(), DEVICE_ENABLED);
    testing::internal::CaptureStdout();
    EXPECT_EQ(i2s->setEnable(false), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(i2s->ifEnable(), DEVICE_DISABLED);
    EXPECT_EQ(dtd.savedLine(10), "\t\tstatus = \"disabled\"; /** on or off */");
    testing::internal::CaptureStdout();
    EXPECT_EQ(i2s->setEnable(true), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(i2s->ifEnable(), DEVICE_ENABLED);
    EXPECT_EQ(dtd.savedLine(10), "\t\tstatus = \"okay\"; /** on or off */");

    EXPECT_EQ(dtd.findDevice("spdif")->ifEnable(), DEVICE_ENABLED);  // "ok" counts
    device *hdmi = dtd.findDevice("hdmi");
    // hdmi has no status property: no state, and setEnable refuses with -1.
    EXPECT_EQ(hdmi->ifEnable(), DEVICE_NO_STATE);
    EXPECT_EQ(hdmi->setEnable(true), -1);

    struct Case
    {
        const char *line;
        DeviceEnable_t state;
        const char *message;
    };
    // "off" reads as disabled without a message. An empty string, or integer cells in place of a
    // string, give no state and print "No value for status".
    const Case cases[] = {
        {"status = \"off\";", DEVICE_DISABLED, ""},
        {"status = \"\";", DEVICE_NO_STATE, "No value for status\n"},
        {"status = <1>;", DEVICE_NO_STATE, "No value for status\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ModelDtd one(oneProperty("//$$ PROP_STR 1 = status", c.line));
        ASSERT_EQ(one.result, 0) << one.output;
        testing::internal::CaptureStdout();
        EXPECT_EQ(one.findDevice("d")->ifEnable(), c.state);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
}

TEST(DtModel, SaveChangeFailures)
{
    LoadedDtd dtd(oneProperty("//$$ PROP_U32 2 = reg", "reg = <0x10 1>;"));
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    // LoadedDtd reaches the analyzer and its nodes directly. node() finds a parsed node by name.
    dts_node *reg = dtd.node("reg");
    // A null node is accepted as nothing to save.
    EXPECT_EQ(dtd.dts.saveChange(nullptr), 0);
    testing::internal::CaptureStdout();
    // A node with no backup copy of its value is refused with -1 and the message shown.
    EXPECT_EQ(dtd.dts.saveChange(reg), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "this node is not backup!!\n");

    reg->backup = reg->value->copy();
    reg->value->ints.front() = 0x20;
    dtd.dts.backup_lines[6] = "\t\treg = <>;";
    testing::internal::CaptureStdout();
    EXPECT_EQ(dtd.dts.saveChange(reg), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "origin val is:10raw str is \t\treg = <>;,error!!\n");

    dtd.dts.backup_lines.erase(6);
    testing::internal::CaptureStdout();
    EXPECT_EQ(dtd.dts.saveChange(reg), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "don't find line:6\n");
}

TEST(DtModel, DumpsOfANodeAndItsAnnotation)
{
    ModelDtd dtd(oneProperty("//$$ PROP_U32 2 = reg", "reg = <0x10 3>; /** two cells */"));
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    prop *reg = dtd.findProp("d", "reg");
    testing::internal::CaptureStdout();
    reg->print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "dts_node:[reg @2] father :dev\n"
              " ^def_value type is int,value is :0x10  3  \n"
              "values line id:6 6 \n"
              " ^ descripts is:\n"
              " two cells \n"
              "U32 dtd_node[reg @2] ,line id:4, val_num:2,display_lev:1\n");
    testing::internal::CaptureStdout();
    // Both unknown ids give null, but only 99 prints a message.
    EXPECT_EQ(dtd.parser.find_dts(99), nullptr);
    EXPECT_EQ(dtd.parser.find_dts(-1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't find dts id:99\n");
}

TEST(DtModel, InitFailsWithoutModulesOrOnAFailingLine)
{
    // The first text declares no module. The second has one, but its property line has no value
    // the parser accepts.
    const std::pair<const char *, const char *> cases[] = {
        {"no module", "/ {\n\ta = <1>;\n};\n"},
        {"failing line", "//$$ MODULE = m\n/ {\n\tx = y;\n};\n"},
    };
    for (const auto &[what, text] : cases) {
        SCOPED_TRACE(what);
        ModelDtd dtd(text);
        EXPECT_EQ(dtd.result, -1);
        // Neither failure leaves any module behind.
        EXPECT_TRUE(dtd.parser.getModules()->empty());
    }
    dtd_parser missing;
    char path[] = "/nonexistent/board.dtd";
    // A file that cannot be read makes init fail with no modules.
    EXPECT_EQ(missing.init(path), -1);
    EXPECT_TRUE(missing.getModules()->empty());
    dtd_parser unused;
    // A parser that was never initialised refuses both kinds of output.
    EXPECT_EQ(unused.genDtsFile("x.dts"), -1);
    EXPECT_EQ(unused.saveFile("x.dtd"), -1);
}

TEST(DtModel, SaveFileReportsAFileThatCannotBeWritten)
{
    ModelDtd dtd(kBoard);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    // A null path, a path inside a directory that does not exist, and a write error on /dev/full
    // all come back as -1.
    EXPECT_EQ(dtd.parser.saveFile(nullptr), -1);
    EXPECT_EQ(dtd.parser.saveFile((dtd.pathText + ".none/board.dtd").c_str()), -1);
    EXPECT_EQ(dtd.parser.genDtsFile((dtd.pathText + ".none/board.dts").c_str()), -1);
    // A write error is reported, not taken for success.
    EXPECT_EQ(dtd.parser.saveFile("/dev/full"), -1);
    EXPECT_EQ(dtd.parser.genDtsFile("/dev/full"), -1);
    // Devices are written as they are, never replaced.
    testing::internal::CaptureStdout();
    // /dev/null takes the output and stays a character device afterwards.
    EXPECT_EQ(dtd.parser.genDtsFile("/dev/null"), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // A regular file is replaced whole, with nothing left beside it.
    const std::string saved = dtd.pathText + ".saved";
    // The target starts as 100000 bytes, much longer than kBoard, so the exact comparison shows
    // that none of the old content is left.
    writeFile(QString::fromStdString(saved), QByteArray(100000, 'x'));
    EXPECT_EQ(dtd.parser.saveFile(saved.c_str()), 0);
    EXPECT_EQ(fileText(saved), kBoard);
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(saved).parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".iwtmp-", 0), 0u) << entry.path();
}
