// imagewright-cli diff OLD NEW [--json]: what differs between two upgrade
// packages, layer by layer. Exit 0 when they are the same, 1 when they
// differ, 2 on an error, as diff does.

#include "cli.h"

#include "compare/packagediff.h"
#include "imageformats/atomicoutput.h"

#include <QFile>

#include <cstdio>

namespace {

// Compares the two packages, optionally writes an HTML page, then prints the report as text or
// JSON on standard output and returns the comparison's status as the exit code. OLD, NEW and the
// --html file arrive already absolute from the parser. An error status returns 2 before any page
// or report is written, and a failed page write also returns 2 with no report printed.
int runDiff(const CliArgs &a)
{
    const QString &oldPackage = a.positional.at(0);
    const QString &newPackage = a.positional.at(1);
    const QString html = a.value(QStringLiteral("--html"));
    PackageDiffOptions options;
    // Pictures are kept in the result only when a page will show them.
    options.keepPictures = !html.isEmpty();
    const PackageDiffResult result = comparePackages(oldPackage, newPackage, options);
    if (result.status == 2) {
        cliStatus(QStringLiteral("error: ") + result.error);
        // With --json even an error yields a JSON report on standard output, so a script reads one
        // format either way; the error text goes to standard error through cliStatus.
        if (a.has(QStringLiteral("--json")))
            std::fputs(formatDiffJson(result, oldPackage, newPackage).constData(), stdout);
        return 2;
    }
    if (!html.isEmpty()) {
        const QByteArray page = formatDiffHtml(result, oldPackage, newPackage);
        std::string why;
        // The page goes through writeFileAtomically with mode 0666; on failure the reason it gives
        // is shown.
        if (!writeFileAtomically(QFile::encodeName(html).toStdString(),
                                 std::string_view(page.constData(), size_t(page.size())), why, 0666, false)) {
            cliStatus(QStringLiteral("error: cannot write %1: %2").arg(html, QString::fromLocal8Bit(why.c_str())));
            return 2;
        }
    }
    const QByteArray report = a.has(QStringLiteral("--json")) ? formatDiffJson(result, oldPackage, newPackage)
                                                               : formatDiffText(result, oldPackage, newPackage).toUtf8();
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    std::fflush(stdout);
    // The comparison's own status: per the usage, 0 for equal packages and 1 for different ones.
    return result.status;
}

// One syntax with an empty verb makes the parser read no subcommand word; --json is a Flag, so
// --json=x is refused as taking no value.
const CliRegistrar registrar(
    QStringLiteral("diff"), QStringLiteral("what differs between two upgrade packages"),
    QStringLiteral(
        "Usage: imagewright-cli diff OLD NEW [--json] [--html FILE]\n\n"
        "Compares two upgrade packages layer by layer and prints what differs, top down:\n"
        "the container (entries added, removed, changed; the image list), boot, recovery\n"
        "and vendor_boot images (header fields, payloads, the device tree, the ramdisk\n"
        "file by file), device trees node and property by property (every tree of a\n"
        "multi-DTB image), ext filesystems (files added, removed, changed in content,\n"
        "owner, mode, capabilities or security label; .prop files key by key; apks with\n"
        "whether their signing certificate changed), the logo image (pictures with their\n"
        "dimensions), the bootloader partition table row by row, text entries line by\n"
        "line. Entries whose size and checksum agree are not read.\n\n"
        "--json prints the report for scripts (docs/formats/diff-json.md). --html FILE also\n"
        "writes one self-contained page with the report, each changed picture (logos,\n"
        "wallpapers) shown old and new side by side.\n"
        "Exit status: 0 the packages are the same, 1 they differ, 2 an error. Nothing is\n"
        "left behind: what must be unpacked goes to a temporary folder, removed at the end."),
    {{QString(), {{QStringLiteral("OLD")}, {QStringLiteral("NEW")}}, {{QStringLiteral("--json"), CliOption::Flag}, {QStringLiteral("--html"), CliOption::PathValue}},
      runDiff}});

} // namespace
