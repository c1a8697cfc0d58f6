// The shared library libvellum.so, through vellum_client (a program that
// links only the library): its export list and where it behaves differently
// from Imagewright's copy.

#include "dtparser_support.h"

#include "core/process.h"

#include <QMap>
#include <QRegularExpression>

namespace {

// One run of vellum_client: whether it exited successfully, and its standard output.
struct ClientRun
{
    bool ok = false;
    std::string output;
};

// The DTD path is always the client's first argument, followed by the operations in the order
// given.
ClientRun runClient(const std::string &dtd, const QStringList &operations)
{
    ProcessOptions options;
    options.log = false;
    const ProcessResult r = runProcess(buildDir() + QStringLiteral("/vellum_client"),
                                       QStringList{QString::fromStdString(dtd)} + operations, options);
    return {r.ok(), r.output.toStdString()};
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const char kChoiceBoard[] = "//$$ MODULE = m\n"                        // 1
                            "/ {\n"                                    // 2
                            "//$$ DEVICE = d\n"                        // 3
                            "//$$ PROP_STR 1 = status\n"               // 4
                            "//$$ PROP_CHOICE \"grp\" = pinctrl-0\n"   // 5
                            "\tdev {\n"                                // 6
                            "\t\tstatus = \"okay\";\n"                 // 7
                            "\t\tpinctrl-0 = <&pa>;\n"                 // 8
                            "\t};\n"                                   // 9
                            "//$$ MATCH \"grp\" = pa\n"                // 10
                            "\tpa: pins-a {\n"                         // 11
                            "\t};\n"                                   // 12
                            "//$$ MATCH \"grp\" = pb\n"                // 13
                            "\tpb: pins-b {\n"                         // 14
                            "\t};\n"                                   // 15
                            "/// a note for the DTD only\n"            // 16
                            "};\n";                                    // 17

} // namespace

// Reads the demangled, defined dynamic symbols of libvellum.so. Every one must be a text symbol,
// there must be 45 distinct functions split 11, 7, 8, 12 and 7 over the five classes, and no
// helper such as genDtsFileFromDtd or isHex may appear.
TEST(Vellum, ExportsExactlyTheMembersOfTheFiveClasses)
{
    ASSERT_TOOL(nm, "nm");
    ProcessOptions options;
    options.log = false;
    const ProcessResult r = runProcess(nm, {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral("-C"),
                                            buildDir() + QStringLiteral("/libvellum.so")},
                                       options);
    ASSERT_TRUE(r.ok()) << r.errorOutput.constData();
    QSet<QString> functions;
    QStringList others;
    for (const QString &line : QString::fromUtf8(r.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // An nm line is address, type letter, then name. Taking everything from the third field on
        // keeps a demangled signature whole even if it contains spaces.
        const QString symbol = line.section(QLatin1Char(' '), 2);
        if (line.section(QLatin1Char(' '), 1, 1) == QLatin1String("T"))
            functions.insert(symbol);  // constructors and destructors appear twice, with one name
        else
            others << line;
    }
    EXPECT_TRUE(others.isEmpty()) << others.join(QLatin1Char('\n')).toStdString();
    QMap<QString, int> perClass;
    // A symbol's class is the text before its first "::".
    for (const QString &f : functions)
        ++perClass[f.section(QStringLiteral("::"), 0, 0)];
    EXPECT_EQ(functions.size(), 45);
    EXPECT_EQ(perClass.value(QStringLiteral("dtd_parser")), 11);
    EXPECT_EQ(perClass.value(QStringLiteral("module")), 7);
    EXPECT_EQ(perClass.value(QStringLiteral("device")), 8);
    EXPECT_EQ(perClass.value(QStringLiteral("prop")), 12);
    EXPECT_EQ(perClass.value(QStringLiteral("Option")), 7);
    EXPECT_TRUE(functions.contains(QStringLiteral("device::setEnable(bool)")));
    EXPECT_TRUE(functions.contains(QStringLiteral("dtd_parser::init(char*)")));
    for (const QString &f : functions)
        EXPECT_FALSE(f.contains(QRegularExpression(QStringLiteral("genDtsFileFromDtd|getValPerLine|getValueWithFormat|isHex"))))
            << f.toStdString();
}

// A single client run walks the model, looks up option pa, switches the choice to pb, enables d,
// saves and generates a DTS. Each step's "what=result" line is checked.
TEST(Vellum, ClientWalksTheModelAndChangesValues)
{
    LoadedDtd dtd(kChoiceBoard);  // the file, in a workspace
    const std::string saved = dtd.path() + ".saved";
    const std::string dts = dtd.path() + ".dts";
    const ClientRun r = runClient(dtd.path(), {QStringLiteral("walk"), QStringLiteral("option"), QStringLiteral("pa"),
                                               QStringLiteral("choice"), QStringLiteral("d"), QStringLiteral("grp"),
                                               QStringLiteral("pb"), QStringLiteral("--"), QStringLiteral("enable"),
                                               QStringLiteral("d"), QStringLiteral("1"), QStringLiteral("save"),
                                               QString::fromStdString(saved), QStringLiteral("dts"),
                                               QString::fromStdString(dts)});
    ASSERT_TRUE(r.ok) << r.output;
    // Status "okay" shows as state 0. Both MATCH alternatives show as type 3, and getValue on them
    // fails with -1.
    EXPECT_TRUE(contains(r.output, "init=0\nmodules=1\nmodule=m\ndevice=d state=0\n"
                                   "prop=status type=2 level=1 value=okay\n"
                                   // the library names a choice and an alternative by their group
                                   "prop=grp type=0 level=1 value=pa\n"
                                   "prop=grp type=3 level=1 value=error -1\n"
                                   "prop=grp type=3 level=1 value=error -1\n"))
        << r.output;
    EXPECT_TRUE(contains(r.output, "option=grp,pa props=0\n")) << r.output;
    EXPECT_TRUE(contains(r.output, "choice=0\n")) << r.output;  // the texts are copied; the client keeps its strings
    EXPECT_TRUE(contains(r.output, "enable=0\n")) << r.output;
    const std::vector<std::string> lines = fileLines(saved);
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[6], "\t\tstatus = \"okay\";");  // setEnable(true) writes "okay"
    EXPECT_EQ(lines[7], "\t\tpinctrl-0 = <&pb>;");
    // The library keeps "///" lines in the generated DTS.
    EXPECT_TRUE(contains(fileText(dts), "\n/// a note for the DTD only\n")) << fileText(dts);
}

// Disabling d must give state 1 and write "disabled" into the saved file. A status that is neither
// value must give state 2, after a "Bad value for status" line.
TEST(Vellum, DeviceStateInTheLibrary)
{
    LoadedDtd dtd(kChoiceBoard);
    const std::string saved = dtd.path() + ".saved";
    ClientRun r = runClient(dtd.path(), {QStringLiteral("enable"), QStringLiteral("d"), QStringLiteral("0"),
                                         QStringLiteral("walk"), QStringLiteral("save"), QString::fromStdString(saved)});
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_TRUE(contains(r.output, "device=d state=1\n")) << r.output;
    EXPECT_EQ(fileLines(saved)[6], "\t\tstatus = \"disabled\";");

    std::string broken = kChoiceBoard;
    // Six characters cover "okay" with its quotes, so the status line becomes "broken" in quotes.
    broken.replace(broken.find("\"okay\""), 6, "\"broken\"");
    LoadedDtd other(broken);
    r = runClient(other.path(), {QStringLiteral("walk")});
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_TRUE(contains(r.output, "Bad value for status\ndevice=d state=2\n")) << r.output;
}

// The third line "x = y;" fails to parse. The library then stops with init -1 and no modules, and
// saving writes only the three lines it had read.
TEST(Vellum, ThirdLineFailingEndsTheLoad)
{
    const std::string text = "//$$ MODULE = m\n/ {\n\tx = y;\n\tz = <1>;\n};\n";
    LoadedDtd dtd(text);
    EXPECT_EQ(dtd.result, -1);
    EXPECT_EQ(dtd.dts.backup_lines.size(), 5u);  // Imagewright's copy reads on

    const std::string saved = dtd.path() + ".saved";
    const ClientRun r = runClient(dtd.path(), {QStringLiteral("save"), QString::fromStdString(saved)});
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_TRUE(contains(r.output, "init=-1\n")) << r.output;
    EXPECT_TRUE(contains(r.output, "modules=0\n")) << r.output;
    EXPECT_EQ(fileText(saved), "//$$ MODULE = m\n/ {\n\tx = y;\n");
}

// clocks is declared with "2*3" and six values, and compatible holds "a/b". Imagewright's copy
// keeps "a/b" whole, while the client's walk and print show how the library reads both.
TEST(Vellum, PlainValueCountAndSlashSplit)
{
    const std::string text = "//$$ MODULE = m\n"
                             "/ {\n"
                             "//$$ DEVICE = d\n"
                             "//$$ PROP_U32 2*3 = clocks\n"
                             "//$$ PROP_STR 1 = compatible\n"
                             "\tdev {\n"
                             "\t\tclocks = <1 2 3 4 5 6>;\n"
                             "\t\tcompatible = \"a/b\";\n"
                             "\t};\n"
                             "};\n";
    LoadedDtd dtd(text);
    ASSERT_EQ(dtd.result, 0) << dtd.output;
    EXPECT_EQ(stringsOf(dtd.node("compatible")->value->strings), std::vector<std::string>{"a/b"});

    const ClientRun r = runClient(dtd.path(), {QStringLiteral("walk"), QStringLiteral("print"), QStringLiteral("d"),
                                               QStringLiteral("clocks")});
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_TRUE(contains(r.output, "init=0\n")) << r.output;
    // The text before the slash is parsed as a line of its own.
    EXPECT_TRUE(contains(r.output, "prop=compatible type=2 level=1 value=a\n")) << r.output;
    // line id 4 is the fourth line of the text, the PROP_U32 annotation, and the library reports
    // val_num 2 for it.
    EXPECT_TRUE(contains(r.output, "U32 dtd_node[clocks @2] ,line id:4, val_num:2,display_lev:1\n")) << r.output;
}
