// The sample board's DTD: it loads cleanly, its generated DTS compiles with
// dtc, it saves byte for byte, and the dtd command of imagewright-cli.

#include "dtparser_support.h"

#include "core/process.h"

#include <QRegularExpression>

namespace {

// Builds the sample DTD's path under the source tree and returns it as a std::string. Callers keep
// it in a local because init takes a char* and is passed path.data().
std::string samplePath()
{
    return (sourceDir() + QStringLiteral("/res/sample/tarvo_target.dtd")).toStdString();
}

// Runs a program without logging and with a 60-second limit. A hanging dtc or CLI then comes back
// as a failed ProcessResult, which the tests check, instead of stalling the suite.
ProcessResult run(const QString &program, const QStringList &args)
{
    ProcessOptions options;
    options.log = false;
    options.timeoutMs = 60000;
    return runProcess(program, args, options);
}

} // namespace

// Loading the sample must be silent and give exactly two modules. Saving must reproduce the file
// byte for byte, and the DTS built from the loaded model must equal the one built straight from
// the file.
TEST(DtSample, LoadsSavesAndGeneratesADtsThatCompiles)
{
    // The dtc used later as the program to run comes from this macro, which also requires the tool
    // to be present.
    ASSERT_TOOL(dtc, "dtc");
    TempWorkspace ws(false);
    dtd_parser parser;
    std::string path = samplePath();
    // Standard output is captured around init so that any diagnostic printed while loading fails
    // the empty-output check. The same text is attached to the message if init returns nonzero.
    testing::internal::CaptureStdout();
    const int r = parser.init(path.data());
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r, 0) << output;
    EXPECT_EQ(output, "");
    ASSERT_EQ(parser.getModules()->size(), 2u);

    const std::string saved = ws.file(QStringLiteral("saved.dtd")).toStdString();
    EXPECT_EQ(parser.saveFile(saved.c_str()), 0);
    // A byte-for-byte match shows that the "//$$" annotation lines and the rest of the layout
    // survive a load and save round trip.
    EXPECT_EQ(fileText(saved), fileText(path));

    const std::string fromStore = ws.file(QStringLiteral("store.dts")).toStdString();
    const std::string fromDisk = ws.file(QStringLiteral("disk.dts")).toStdString();
    // Both generators print to standard output, so the capture only keeps that text out of the
    // test log and is thrown away.
    testing::internal::CaptureStdout();
    EXPECT_EQ(parser.genDtsFile(fromStore.c_str()), 0);
    EXPECT_EQ(parser.genDtsFileFromDtd(path.c_str(), fromDisk.c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileText(fromStore), fileText(fromDisk));
    const std::string dts = fileText(fromStore);
    // The generated DTS must drop the "//$$" annotations, the "///" DTD-only notes and anything
    // named factory-test. It must keep the board-revision property as a one-tab line with value 2.
    EXPECT_EQ(dts.find("//$$"), std::string::npos);
    EXPECT_EQ(dts.find("///"), std::string::npos);
    EXPECT_EQ(dts.find("factory-test"), std::string::npos);
    EXPECT_NE(dts.find("\torvanix,board-revision = <2>;\n"), std::string::npos);

    const QString dtb = ws.file(QStringLiteral("tarvo.dtb"));
    const ProcessResult compiled = run(dtc, {QStringLiteral("-I"), QStringLiteral("dts"), QStringLiteral("-O"),
                                             QStringLiteral("dtb"), QStringLiteral("-o"), dtb,
                                             QString::fromStdString(fromStore)});
    EXPECT_TRUE(compiled.ok()) << compiled.errorOutput.constData();
    // The blob must be larger than 1000 bytes, which shows that dtc got real content and not an
    // almost empty tree.
    EXPECT_GT(readFile(dtb).size(), 1000);
}

// Enabling uart_A and changing its current-speed must reach the generated DTS with the node and
// property doc comments kept. The edited source must still compile with dtc.
TEST(DtSample, ChangesReachTheDtsAndItStillCompiles)
{
    ASSERT_TOOL(dtc, "dtc");
    TempWorkspace ws(false);
    dtd_parser parser;
    std::string path = samplePath();
    // Unlike the other test, this capture lasts until take() below, so it swallows the output of
    // init, the edits and generation together.
    CapturedStream output(CapturedStream::Stdout);
    ASSERT_EQ(parser.init(path.data()), 0);
    std::string uartA("uart_A");
    std::string peripherals("peripherals");
    module *m = parser.findModule(peripherals);
    ASSERT_NE(m, nullptr);
    device *uart = m->findDevice(uartA);
    ASSERT_NE(uart, nullptr);
    // The sample ships uart_A disabled, so a later "okay" in the DTS can only come from setEnable.
    EXPECT_EQ(uart->ifEnable(), DEVICE_DISABLED);
    EXPECT_EQ(uart->setEnable(true), 0);
    std::string speed("current-speed");
    prop *p = uart->findProp(speed);
    void *out = nullptr;
    // For a U32 property, getValue hands back a list of ints. The test overwrites the first entry
    // and passes the same list to setValue to store it.
    ASSERT_EQ(p->getValue(&out), 0);
    static_cast<std::list<int> *>(out)->front() = 115200;
    EXPECT_EQ(p->setValue(static_cast<std::list<int> *>(out)), 0);
    const std::string dtsPath = ws.file(QStringLiteral("t.dts")).toStdString();
    EXPECT_EQ(parser.genDtsFile(dtsPath.c_str()), 0);
    output.take();

    const std::string dts = fileText(dtsPath);
    // The expected block shows the node's doc comment first, then status written as "okay", then
    // each property followed by its own doc comment.
    EXPECT_NE(dts.find("&uart_A {\n"
                       "\t/** Second serial port on the expansion header */\n"
                       "\tstatus = \"okay\"; /** Switch the header port on or off */\n"
                       "\tcurrent-speed = <115200>; /** Speed in baud */\n"),
              std::string::npos);
    const ProcessResult compiled = run(dtc, {QStringLiteral("-I"), QStringLiteral("dts"), QStringLiteral("-O"),
                                             QStringLiteral("dtb"), QStringLiteral("-o"),
                                             ws.file(QStringLiteral("t.dtb")), QString::fromStdString(dtsPath)});
    EXPECT_TRUE(compiled.ok()) << compiled.errorOutput.constData();
}

// "dtd show" must list modules, device states and property type, level and values. "dtd dts" must
// print nothing and write exactly what analyze_dts::genDtsFileFromDtd writes for the same file.
TEST(DtCli, ShowListsTheModelAndDtsWritesTheSource)
{
    TempWorkspace ws(false);
    const QString cli = buildDir() + QStringLiteral("/imagewright-cli");
    const QString sample = QString::fromStdString(samplePath());

    const ProcessResult shown = run(cli, {QStringLiteral("dtd"), QStringLiteral("show"), sample});
    ASSERT_TRUE(shown.ok()) << shown.errorOutput.constData();
    const QString listing = QString::fromUtf8(shown.output);
    EXPECT_TRUE(listing.startsWith(QStringLiteral("module peripherals\n  device uart_AO: enabled\n")));
    EXPECT_TRUE(listing.contains(QStringLiteral("\n  device uart_A: disabled\n")));
    // Regular expressions are used because the columns between name, type and level are padded
    // with a varying run of spaces. A choice lists its current value and then its alternatives in
    // parentheses.
    EXPECT_TRUE(listing.contains(QRegularExpression(
        QStringLiteral("\n    pinctrl-0 +Choice +L1  uart_ao_a_pins  \\(alternatives: uart_ao_a_pins uart_ao_b_pins\\)\n"))));
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\n    key-window +U32 +L3  0x3c 0x78 0x1e 0x3c\n"))));
    // This entry is indented six spaces, deeper than the four used for device properties.
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\n      drive-strength +U32 +L2  3\n"))));
    EXPECT_TRUE(listing.contains(QStringLiteral("\nmodule media\n")));

    const QString dts = ws.file(QStringLiteral("out.dts"));
    const ProcessResult generated = run(cli, {QStringLiteral("dtd"), QStringLiteral("dts"), sample, dts});
    ASSERT_TRUE(generated.ok()) << generated.errorOutput.constData();
    EXPECT_TRUE(generated.output.isEmpty());
    const std::string expected = ws.file(QStringLiteral("expected.dts")).toStdString();
    testing::internal::CaptureStdout();
    // The reference file is made in process by the static generator. The CLI's output is compared
    // with it instead of with a stored copy.
    EXPECT_EQ(analyze_dts::genDtsFileFromDtd(samplePath().c_str(), expected.c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(dts).toStdString(), fileText(expected));

    struct Case
    {
        QStringList args;
        int exitCode;
    };
    // A missing input file must end with exit code 1. An unknown subcommand or a missing file
    // argument must end with 2.
    const Case failures[] = {
        {{QStringLiteral("dtd"), QStringLiteral("show"), ws.file(QStringLiteral("none.dtd"))}, 1},
        {{QStringLiteral("dtd"), QStringLiteral("dts"), ws.file(QStringLiteral("none.dtd")), dts}, 1},
        {{QStringLiteral("dtd"), QStringLiteral("bogus")}, 2},
        {{QStringLiteral("dtd"), QStringLiteral("show")}, 2},
    };
    for (const Case &c : failures) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ProcessResult r = run(cli, c.args);
        // Requiring finished keeps a timeout or crash from being read as a matching exit code.
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode);
    }
}
