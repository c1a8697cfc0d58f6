// The line parser and DTS scanner of Imagewright's copy: annotations, comments,
// directives, nodes, values, binding and generation, on small DTD snippets.

#include "dtparser_support.h"

namespace {

const char kModuleAndDevice[] = "//$$ MODULE = m\n//$$ DEVICE = d\n";

// The helper gives the last property of the last device in the first module, or null when there is
// no module or device.
dtd_node *lastDeviceProp(const analyze_dts &a)
{
    if (a.module_list.empty() || a.module_list.front()->devices.empty())
        return nullptr;
    return a.module_list.front()->devices.last()->props.last();
}

} // namespace

TEST(DtParserAnnotations, LinesGiveKindNameLevelAndCounts)
{
    struct Case
    {
        const char *line;
        int type;
        const char *val;
        const char *name;
        int level;
        int valNum;
        int perLine;
    };
    // "L<n>" sets the level only right after the marker. Further on it is ignored and the level
    // stays 1. "a*b" gives a·b values with b per line, and a missing count gives 1. The quoted
    // group goes to name and the text after "=" goes to val. The group is read whole whatever the
    // blanks around it.
    const Case cases[] = {
        {"//$$ PROP_U32 4 L2 = reg", DTD_PROP_U32, "reg", "", 1, 4, 4},  // L too far from the marker
        {"//$$ L2 PROP_U32 4 = reg", DTD_PROP_U32, "reg", "", 2, 4, 4},
        {"//$$ PROP_U32 1 = LEVEL_SEL", DTD_PROP_U32, "LEVEL_SEL", "", 1, 1, 1},
        {"\t//$$ L3 PROP_STR 1 = mode", DTD_PROP_STR, "mode", "", 3, 1, 1},  // indented
        {"//$$ PROP_U32 2*3 = clocks", DTD_PROP_U32, "clocks", "", 1, 6, 3},
        {"//$$ PROP_STR = status", DTD_PROP_STR, "status", "", 1, 1, 1},
        {"//$$ L2 PROP_CHOICE \"grp\" = pinctrl-0", DTD_PROP_CHOICE, "pinctrl-0", "grp", 2, 1, 1},
        {"//$$ MATCH \"pins_a\" = pa", DTD_MATCH, "pa", "pins_a", 1, 1, 1},
        // The group name is read whole whatever the blanks around it.
        {"//$$ MATCH \"pins_a\"  = pa", DTD_MATCH, "pa", "pins_a", 1, 1, 1},
        {"//$$ MATCH  \"pins_a\"\t  = pa", DTD_MATCH, "pa", "pins_a", 1, 1, 1},
        {"//$$ PROP_CHOICE \"grp\"   = pinctrl-0", DTD_PROP_CHOICE, "pinctrl-0", "grp", 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        LoadedDtd dtd(std::string(kModuleAndDevice) + c.line + "\n");
        EXPECT_EQ(dtd.result, 0);
        const dtd_node *n = lastDeviceProp(dtd.dts);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->type, c.type);
        EXPECT_EQ(n->val, c.val);
        EXPECT_EQ(n->name, c.name);
        EXPECT_EQ(n->display_lev, c.level);
        EXPECT_EQ(n->val_num, c.valNum);
        EXPECT_EQ(n->val_per_line, c.perLine);
        EXPECT_EQ(n->line_id, 3);
    }
}

TEST(DtParserAnnotations, KeyWordIsTheWholeWordAtItsPlace)
{
    // Names that hold a key word do not change what the line declares.
    LoadedDtd dtd("//$$ MODULE = audio\n//$$ DEVICE = MODULE_X\n//$$ DEVICE = PROJECTOR\n"
                  "//$$ L2 PROP_STR 1 = MATCH_ADDRESS\n");
    EXPECT_EQ(dtd.result, 0) << dtd.output;
    ASSERT_EQ(dtd.dts.module_list.size(), 1u);
    const dtd_node_unit &devices = dtd.dts.module_list[0]->devices;
    ASSERT_EQ(devices.items.size(), 2u);
    EXPECT_EQ(devices.items[0]->val, "MODULE_X");
    EXPECT_EQ(devices.items[1]->val, "PROJECTOR");
    ASSERT_EQ(devices.items[1]->props.items.size(), 1u);
    EXPECT_EQ(devices.items[1]->props.items[0]->type, DTD_PROP_STR);
    EXPECT_EQ(devices.items[1]->props.items[0]->display_lev, 2);

    // A word that only begins with a key word is none.
    LoadedDtd bad("//$$ MODULE = m\n//$$ PROJECTOR = x\n");
    EXPECT_EQ(bad.result, -1);

    // Generation: an ADD line whose text holds a key word is still added.
    LoadedDtd add("/ {\n//$$ ADD \tmode = \"PROJECT\";\n};\n");
    const std::string dts = add.path() + ".dts";
    testing::internal::CaptureStdout();
    EXPECT_EQ(analyze_dts::genDtsFileFromDtd(add.path().c_str(), dts.c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileText(dts), "/ {\n\tmode = \"PROJECT\";\n};\n");
}

TEST(DtParserAnnotations, BadAnnotationLinesAreReported)
{
    struct Case
    {
        std::string text;
        int result;
        const char *message;
    };
    const std::string md = kModuleAndDevice;
    // Each malformed annotation prints its own message. Some end the load with -1, and others are
    // reported while the load goes on with 0. A device outside any module is only reported, while
    // a property before any module fails without a message.
    const Case cases[] = {
        {md + "//$$ NOTHING here\n", -1, " there must be some key strings behind //$$ !!,line is //$$ NOTHING here\n"},
        {md + "//$$ REMOVE ;\n", -1, "failed to parse REMOVE, str_tmp is  ;\n"},
        {md + "//$$ PROP_U32 1 reg\n", -1, " this line is dtd, but there is no = .\n"},
        {md + "//$$ PROP_U32 1 =\n", 0, " this dtd line no value !! \n"},
        {md + "//$$ PROP_CHOICE \"g\"=p\n", 0, "this line is dtd,but no name !!\n"},
        {md + "//$$ PROP_CHOICE g = p\n", 0, "this line is dtd,but no double \" ,error!!\n"},
        {md + "//$$ PROP_U32=x\n", 0, " parse_val_num_for_dtd_node,find no PROP_XXX in line:3\n"},
        {"//$$ DEVICE = d\n", 0, "line:1,a Device is defined in no Module. \n"},
        {"//$$ PROP_U32 1 = reg\n", -1, ""},  // a property before any module
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LoadedDtd dtd(c.text);
        EXPECT_EQ(dtd.result, c.result);
        EXPECT_EQ(dtd.output, c.message);
    }
}

TEST(DtParserAnnotations, RemoveAddDocOnlyAndIndentedLinesInParseAndGeneration)
{
    // "REMOVE 2" takes the next two stored lines out of the node tree. The ADD line becomes a
    // property of dev. The "///" lines are notes kept only in the DTD.
    const std::string text = "/dts-v1/;\n"                   // 1
                             "/// note for the DTD only\n"   // 2
                             "///\ttab note\n"               // 3
                             "//$$ MODULE = m\n"             // 4
                             "/ {\n"                         // 5
                             "//$$ DEVICE = d\n"             // 6
                             "\t//$$ PROP_U32 1 = reg\n"     // 7
                             "\tdev {\n"                     // 8
                             "//$$ REMOVE 2\n"               // 9
                             "\t\tgone = <1>;\n"             // 10
                             "\t\talsogone = <2>;\n"         // 11
                             "//$$ ADD \t\tadded = <3>;\n"   // 12
                             "\t\treg = <4>;\n"              // 13
                             "\t};\n"                        // 14
                             "};\n";                         // 15
    LoadedDtd dtd(text);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    EXPECT_EQ(dtd.node("gone"), nullptr);
    EXPECT_EQ(dtd.node("alsogone"), nullptr);
    ASSERT_NE(dtd.node("added"), nullptr);
    EXPECT_EQ(dtd.node("added")->father, dtd.node("dev"));
    EXPECT_EQ(intsOf(dtd.node("added")->value.get()), std::vector<int>{3});
    // The indented annotation is parsed and bound.
    const dtd_node *reg = lastDeviceProp(dtd.dts);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->dts_id, dtd.node("reg")->id);

    const std::string dts = dtd.path() + ".dts";
    testing::internal::CaptureStdout();
    EXPECT_EQ(dtd.dts.genDtsFile(dts.c_str()), 0);
    // "skip" is printed once for each removed line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "skip\nskip\n");
    // The notes, the column-0 annotations, the REMOVE line and the removed lines are all dropped,
    // while the indented annotation is copied as it stands.
    EXPECT_EQ(fileText(dts), "/dts-v1/;\n"
                             "/ {\n"
                             "\t//$$ PROP_U32 1 = reg\n"
                             "\tdev {\n"
                             "\t\tadded = <3>;\n"
                             "\t\treg = <4>;\n"
                             "\t};\n"
                             "};\n");
    const std::string fromDtd = dtd.path() + ".2.dts";
    testing::internal::CaptureStdout();
    // Generating straight from the DTD path gives the same text as generating from the loaded
    // analyzer.
    EXPECT_EQ(analyze_dts::genDtsFileFromDtd(dtd.path().c_str(), fromDtd.c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileText(fromDtd), fileText(dts));

    // Every line, removed or not, stays in the line store and the saved DTD.
    const std::string saved = dtd.path() + ".saved";
    // saveFile writes back the stored lines, so the saved text equals the input exactly.
    EXPECT_EQ(dtd.dts.saveFile(saved.c_str()), 0);
    EXPECT_EQ(fileText(saved), text);
}

TEST(DtParserAnnotations, GenerationFailsOnRemoveWithoutCount)
{
    // REMOVE with no count fails the load.
    LoadedDtd dtd("/ {\n//$$ REMOVE\n\ta = <1>;\n};\n");
    EXPECT_EQ(dtd.result, -1);
    const std::string dts = dtd.path() + ".dts";
    testing::internal::CaptureStdout();
    // Generation stops at the bad REMOVE with -1 and leaves the part written so far in place.
    EXPECT_EQ(dtd.dts.genDtsFile(dts.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to parse REMOVE, str_tmp is \n");
    EXPECT_EQ(fileText(dts), "/ {\n");  // what was written stays
    // A null output path, and a DTD path that does not exist, are refused with -1.
    EXPECT_EQ(dtd.dts.genDtsFile(nullptr), -1);
    EXPECT_EQ(analyze_dts::genDtsFileFromDtd((dtd.path() + ".none").c_str(), dts.c_str()), -1);
}

TEST(DtParserComments, BlockAndDocCommentsInANodeBody)
{
    LoadedDtd dtd("//$$ MODULE = m\n"                                 // 1
                  "/ {\n"                                             // 2
                  "//$$ DEVICE = d\n"                                 // 3
                  "//$$ PROP_STR 1 = status\n"                        // 4
                  "\tdev: device@1 {\n"                               // 5
                  "\t/** The device,\n"                               // 6
                  "\t    over two lines */\n"                         // 7
                  "\t/* block comment with = and { and / inside\n"    // 8
                  "\t   still = { / comment */\n"                     // 9
                  "\t\tstatus = \"okay\"; /** on or off */\n"         // 10
                  "\t\tother = <1>;\n"                                // 11
                  "\t};\n"                                            // 12
                  "};\n");                                            // 13
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    // Nothing but the root, the device and its two properties.
    ASSERT_EQ(dtd.dts.dts_list.size(), 4u);
    const dts_node *dev = dtd.node("dev");
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->device, "device@1");
    // The second line of the description keeps its leading tab and blanks.
    EXPECT_EQ(stringsOf(dev->descripts), (std::vector<std::string>{" The device,", "\t    over two lines "}));
    const dts_node *status = dtd.node("status");
    EXPECT_EQ(stringsOf(status->descripts), std::vector<std::string>{" on or off "});
    // The doc comment closed the status property: the next one is the device's.
    EXPECT_EQ(dtd.node("other")->father, dev);
    // With every node closed, the node stack is empty after the load.
    EXPECT_TRUE(dtd.dts.node_stack.empty());
}

TEST(DtParserComments, DocCommentInAPlainNodeClosesItAndUnbalancedCloseFails)
{
    // A doc comment on a line of its own ends a node that carries no module,
    // device or alternative; the node's own "};" then closes the root, and the
    // last "};" has no node left: reported, never a crash.
    LoadedDtd dtd("/ {\n"
                  "\tplain {\n"
                  "\t/** ends plain */\n"
                  "\t\tinner = <2>;\n"
                  "\t};\n"
                  "};\n");
    // The load fails, and the inner property is filed under the root because plain was already
    // closed.
    EXPECT_EQ(dtd.result, -1);
    EXPECT_EQ(dtd.node("inner")->father, dtd.node("/"));
    EXPECT_EQ(dtd.output, "something is wrong,  a dts_node is not belonging / \n");
    EXPECT_TRUE(dtd.dts.node_stack.empty());
}

TEST(DtParserNodes, NodeLinesGiveNameAndDevice)
{
    struct Case
    {
        const char *line;
        const char *name;
        bool hasDevice;
        const char *device;
    };
    // "label: name {" gives the label as the node name and the rest as the device. A plain name,
    // including one with "@", has no device. "&i2s" is named without its ampersand.
    const Case cases[] = {
        {"\tuart_AO: uart_port_a {", "uart_AO", true, "uart_port_a"},
        {"\tnode {", "node", false, ""},
        {"\tcpu@0 {", "cpu@0", false, ""},
        {"&i2s {", "i2s", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        LoadedDtd dtd(std::string("/ {\n") + c.line + "\n\t};\n};\n");
        EXPECT_EQ(dtd.result, 0) << dtd.output;
        const dts_node *n = dtd.node(c.name);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->has_device, c.hasDevice);
        EXPECT_EQ(n->device, c.device);
        EXPECT_EQ(n->line, 2);
        EXPECT_EQ(n->father, dtd.node("/"));
    }
}

TEST(DtParserNodes, DirectivesAndIds)
{
    // Directives become nodes in dts_list, and ids follow the list order, so the root gets 2. The
    // include keeps its quoted path as a string value.
    LoadedDtd dtd("/dts-v1/;\n/include/ \"base.dtsi\"\n/ {\n};\n");
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    ASSERT_EQ(dtd.dts.dts_list.size(), 3u);
    EXPECT_EQ(dtd.dts.dts_list[0]->name, "dts-v1");
    EXPECT_EQ(dtd.dts.dts_list[0]->id, 0);
    EXPECT_EQ(dtd.dts.dts_list[1]->name, "include");
    ASSERT_NE(dtd.dts.dts_list[1]->value, nullptr);
    EXPECT_EQ(stringsOf(dtd.dts.dts_list[1]->value->strings), std::vector<std::string>{"base.dtsi"});
    EXPECT_EQ(dtd.dts.dts_list[2]->name, "/");
    EXPECT_EQ(dtd.dts.dts_list[2]->id, 2);
    EXPECT_TRUE(dtd.dts.node_stack.empty());
    EXPECT_TRUE(dtd.dts.keystr_stack.empty());
    EXPECT_EQ(dtd.dts.parsed, 1);
}

TEST(DtParserValues, ThreeValueTypes)
{
    struct Case
    {
        const char *line;
        int type;
        std::vector<int> ints;
        std::vector<int> hex;
        std::vector<std::string> strings;  // strings, or the references of type 0
    };
    // Type 1 means integer cells, 2 strings and 0 references. A leading 0 still reads as decimal,
    // while 0x reads as hex with flag 1. Several "<...>" groups join into one cell list, and
    // commas inside quotes stay in the text. Each "&name" is one reference, and "&gpio 3 1" stays
    // a single entry with its arguments. Any "<" makes the value cells, even inside quotes, which
    // here gives one cell of 0.
    const Case cases[] = {
        {"\t\treg = <0x10 0x20>;", 1, {16, 32}, {1, 1}, {}},
        {"\t\treg = <0x1F 7>;", 1, {31, 7}, {1, 0}, {}},
        {"\t\treg = <010 0x010>;", 1, {10, 16}, {0, 1}, {}},
        {"\t\treg = <0xc4301000 0x1000>, <0xc4302000 0x2000>;", 1,
         {int(0xc4301000u), 0x1000, int(0xc4302000u), 0x2000}, {1, 1, 1, 1}, {}},
        {"\t\tcompatible = \"a\", \"b\";", 2, {}, {}, {"a", "b"}},
        {"\t\tcompatible = \"a,b\";", 2, {}, {}, {"a,b"}},
        {"\t\tcompatible = \"vendor,x\", \"vendor,y\";", 2, {}, {}, {"vendor,x", "vendor,y"}},
        {"\t\tpath = \"/soc/serial@1:115200\";", 2, {}, {}, {"/soc/serial@1:115200"}},
        {"\t\tpinctrl-0 = <&a_pins &b_pins>;", 0, {}, {}, {"a_pins", "b_pins"}},
        {"\t\tgpios = <&gpio 3 1>;", 0, {}, {}, {"gpio 3 1"}},
        {"\t\tlabel = \"<x>\";", 1, {0}, {0}, {}},  // "<" decides before the quote
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        LoadedDtd dtd(std::string("/ {\n\tn {\n") + c.line + "\n\t};\n};\n");
        ASSERT_EQ(dtd.result, 0) << dtd.output;
        // The property is the last node parsed, so it is taken from the end of dts_list.
        const dts_node *p = dtd.dts.dts_list.back().get();
        ASSERT_NE(p->value, nullptr);
        const def_value &v = *p->value;
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.owner, p);
        EXPECT_EQ(intsOf(&v), c.ints);
        EXPECT_EQ(std::vector<int>(v.hex_flags.begin(), v.hex_flags.end()), c.hex);
        EXPECT_EQ(c.type == 0 ? stringsOf(v.cur_values) : stringsOf(v.strings), c.strings);
        for (int id : v.line_ids)
            EXPECT_EQ(id, 3);
        EXPECT_EQ(p->father, dtd.node("n"));
    }
}

TEST(DtParserValues, MultiLineValuesAndContinuationErrors)
{
    LoadedDtd dtd("/ {\n\tn {\n\t\tcells = <1 2\n\t\t\t3 0x4>;\n\t\tafter = <5>;\n\t};\n};\n");
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    const dts_node *cells = dtd.node("cells");
    EXPECT_EQ(intsOf(cells->value.get()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(cells->value->line_ids, (std::vector<int>{3, 3, 4, 4}));
    EXPECT_EQ(dtd.node("after")->father, dtd.node("n"));

    struct Case
    {
        std::string text;
        const char *message;
    };
    // A new "<" or "<&" inside an open value, a line with no value form, a value outside any node,
    // and a directive inside a node each print the message shown.
    const Case errors[] = {
        {"/ {\n\tn {\n\t\tcells = <1 2\n\t\t\t<3 4>;\n\t};\n};\n", "< found in a define value??? \n"},
        {"/ {\n\tn {\n\t\tcells = <&a\n\t\t\t<&b>;\n\t};\n};\n", "<& found in a define value??? \n"},
        {"/ {\n\tx = y;\n};\n", "ERR:dtd syntax err nearby line : 2 \n"},
        {"a = <1\n2>;\n", "this line:1 don't in a dts_node ??\n = is not in a node!!error \n"},
        {"/ {\n/inc/ x\n};\n", "line:2 error, /xxxx/ can exist in a node ??\n"},
    };
    for (const Case &c : errors) {
        SCOPED_TRACE(c.text);
        LoadedDtd bad(c.text);
        EXPECT_EQ(bad.output, c.message);
    }
}

TEST(DtParserBinding, ChoiceAlternativesBeforeAndAfterTheProperty)
{
    // pa's MATCH comes before the choice exists, and pb's comes after it. The third MATCH names
    // "other" while its node is labelled pc.
    LoadedDtd dtd("//$$ MODULE = m\n"                       // 1
                  "/ {\n"                                   // 2
                  "//$$ MATCH \"grp\" = pa\n"               // 3
                  "\tpa: pins-a { };\n"                     // 4
                  "//$$ DEVICE = d\n"                       // 5
                  "//$$ PROP_CHOICE \"grp\" = pinctrl-0\n"  // 6
                  "\tdev {\n"                               // 7
                  "\t\tpinctrl-0 = <&pa>;\n"                // 8
                  "\t};\n"                                  // 9
                  "//$$ MATCH \"grp\" = pb\n"               // 10
                  "//$$ PROP_U32 1 = drive\n"               // 11
                  "\tpb: pins-b {\n"                        // 12
                  "\t\tdrive = <1>;\n"                       // 13
                  "\t};\n"                                  // 14
                  "//$$ MATCH \"grp\" = other\n"            // 15
                  "\tpc: pins-c { };\n"                     // 16
                  "};\n");
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    const dts_node *choice = dtd.node("pinctrl-0");
    ASSERT_NE(choice->value, nullptr);
    EXPECT_EQ(stringsOf(choice->value->cur_values), std::vector<std::string>{"pa"});
    // pa was referenced before the choice existed; pb came after it; the MATCH
    // that names another node than pc's stays unbound.
    EXPECT_EQ(stringsOf(choice->value->option_values), (std::vector<std::string>{"pa", "pb"}));
    // All three MATCH annotations are listed. Only the first two found a node with their name, and
    // the third keeps id -1.
    ASSERT_EQ(dtd.dts.match_list.size(), 3u);
    EXPECT_EQ(dtd.dts.match_list[0]->dts_id, dtd.node("pa")->id);
    EXPECT_EQ(dtd.dts.match_list[1]->dts_id, dtd.node("pb")->id);
    EXPECT_EQ(dtd.dts.match_list[2]->dts_id, -1);
    // The property after a MATCH belongs to it and binds inside its node.
    ASSERT_EQ(dtd.dts.match_list[1]->props.items.size(), 1u);
    // drive is annotated after pb's MATCH, so it belongs to that alternative and binds to the node
    // inside pins-b.
    EXPECT_EQ(dtd.dts.match_list[1]->props.items[0]->dts_id, dtd.node("drive")->id);
    EXPECT_EQ(dtd.dts.choice_list[0]->dts_id, choice->id);
}

TEST(DtParserBinding, AlternativeBeforeItsChoicePropertyFails)
{
    // Here the MATCH sits inside dev, before the line of the choice property it belongs to, so the
    // load fails with the message shown.
    LoadedDtd dtd("//$$ MODULE = m\n"
                  "/ {\n"
                  "//$$ DEVICE = d\n"
                  "//$$ PROP_CHOICE \"grp\" = pinctrl-0\n"
                  "\tdev {\n"
                  "//$$ MATCH \"grp\" = pb\n"
                  "\t\tpb: pins-b { };\n"
                  "\t\tpinctrl-0 = <&pb>;\n"
                  "\t};\n"
                  "};\n");
    EXPECT_EQ(dtd.result, -1);
    EXPECT_EQ(dtd.output, " line:7 is a match id:-1, can't find it's owner choice,error!!\n");
}

TEST(DtParserBinding, CommentedOutNodeAfterDeviceIsSkipped)
{
    // The DEVICE annotation is followed by a node commented out with "//". The annotation is
    // reported as a syntax error, but the load still succeeds.
    LoadedDtd dtd("//$$ MODULE = m\n"
                  "/ {\n"
                  "//$$ DEVICE = old\n"
                  "//\told {\n"
                  "//\t\tstatus = \"okay\";\n"
                  "//\t};\n"
                  "\tkept = <1>;\n"
                  "};\n");
    EXPECT_EQ(dtd.result, 0);
    EXPECT_EQ(dtd.output, "line:3,the syntax is error! \n");
    // The commented lines make no device and no status node, while the line after them is parsed
    // normally.
    EXPECT_TRUE(dtd.dts.module_list.front()->devices.empty());
    EXPECT_EQ(dtd.node("status"), nullptr);
    ASSERT_NE(dtd.node("kept"), nullptr);
    // The line store keeps the commented text as written.
    EXPECT_EQ(dtd.line(6), "//\t};");
}

TEST(DtParserHelpers, AlphaTrimAndIntegers)
{
    // Blanks, ";", "<", ">", quotes, "&", "_" and "-" are cut from both ends, while "/" and inner
    // text stay. An empty input, or one made only of cut characters, gives an empty result.
    const std::pair<const char *, const char *> trims[] = {
        {" <0x10 0x20>;", "0x10 0x20"}, {"\"okay\";", "okay"}, {"&gpio 1>;", "gpio 1"},
        {"", ""}, {" ;<>\"", ""}, {"_name-", "name"}, {" /path/x/ ;", "/path/x/"}, {"/", "/"},
    };
    for (const auto &[in, out] : trims)
        EXPECT_EQ(analyze_dts::get_alpha_str(in), out) << in;
    // "0x" or "0X" starts hex, and anything else is decimal even with leading zeros. A leading
    // blank and a minus sign are accepted, and reading stops at the first non-digit, so "abc"
    // gives 0. Results wrap to 32 bits, for example "4294967297" gives 1 and "0xFFFFFFFF" gives
    // -1.
    const std::pair<const char *, int> ints[] = {
        {"0x10", 16}, {"0X1f", 31}, {"0xFFFFFFFF", -1}, {"0x123456789", 0x23456789}, {"42", 42},
        {" -7", -7}, {"12abc", 12}, {"abc", 0}, {"4294967297", 1},
        {"010", 10}, {"0x010", 16}, {"4294967295", -1}, {"4294967296", 0},  // decimal whatever its zeros; 32 bits
    };
    for (const auto &[in, out] : ints)
        EXPECT_EQ(analyze_dts::value_to_int(in), out) << in;
}

TEST(DtParserLoad, MissingFileReadsAsEmptyAndNullPathReadsNothing)
{
    analyze_dts a;
    // A file that cannot be opened counts as loaded with nothing in it, so the result is 0 with no
    // modules and no stored lines.
    EXPECT_EQ(a.load_file("/nonexistent/board.dtd"), 0);
    EXPECT_TRUE(a.module_list.empty());
    EXPECT_TRUE(a.backup_lines.empty());
    analyze_dts b;
    // A null path is also accepted and loads nothing.
    EXPECT_EQ(b.load_file(nullptr), 0);
}
