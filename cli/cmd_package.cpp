// imagewright-cli package list|check|unpack|pack: the upgrade package
// container (docs/formats/package.md).

#include "cli.h"

#include "outside/orvimagepack/orvimagepack.h"
#include "outside/orvimagepack/package.h"

#include <QFile>

#include <cstdio>

namespace {

const QString kName = QStringLiteral("package");

// Joins the context with the library's reason, decoding the reason from the local 8-bit encoding.
int failWith(const QString &what, const std::string &why)
{
    return cliFailed(what + QStringLiteral(": ") + QString::fromLocal8Bit(why.c_str()));
}

// Reads the package's header and table through PackageReader without running the full check. The
// listing goes straight to standard output, apart from the status helpers.
int runList(const QString &package)
{
    orvpkg::FileSource source;
    std::string why;
    // On failure, open fills why with the reason, which is then printed after the context.
    if (!source.open(QFile::encodeName(package).toStdString(), why))
        return failWith(QStringLiteral("Cannot open %1").arg(package), why);
    orvpkg::PackageReader reader;
    if (reader.open(source) != orvpkg::PKG_OK)
        return failWith(QStringLiteral("Not a valid package %1").arg(package), reader.error());
    const orvpkg::PackageHeader &h = reader.header();
    // Widths are cast to unsigned long long so the %llu conversions match on every platform.
    std::printf("package format %u.%u, %zu entries, %llu bytes\n", h.versionMajor, h.versionMinor,
                reader.entries().size(), static_cast<unsigned long long>(h.totalSize));
    // The column widths here match the row format below, so headings line up with the values.
    std::printf("%14s %14s %8s  %-12s %-12s %s\n", "offset", "size", "crc32c", "main_type", "sub_type", "file");
    for (const orvpkg::PackageEntry &e : reader.entries())
        std::printf("%14llu %14llu %08x  %-12s %-12s %s\n", static_cast<unsigned long long>(e.offset),
                    static_cast<unsigned long long>(e.size), e.crc, e.mainType.c_str(), e.subType.c_str(),
                    e.name.c_str());
    return CliOk;
}

int runCheck(const CliArgs &a)
{
    const QString &package = a.positional.at(0);
    COrvImagePack lib;
    cliStatus(QStringLiteral("Checking %1").arg(package));
    // A negative return from the library means failure; its reason is taken from lastError().
    if (lib.OrvImg_check(QFile::encodeName(package).constData()) < 0)
        return failWith(QStringLiteral("Check failed"), lib.lastError());
    return cliDone(QStringLiteral("%1 is a valid package").arg(package));
}

int runUnpack(const CliArgs &a)
{
    const QString &package = a.positional.at(0);
    COrvImagePack lib;
    cliStatus(QStringLiteral("Unpacking %1 into %2").arg(package, a.positional.at(1)));
    if (lib.OrvImg_unpack(QFile::encodeName(package).constData(), QFile::encodeName(a.positional.at(1)).constData()) < 0)
        return failWith(QStringLiteral("Unpack failed"), lib.lastError());
    return cliDone(QStringLiteral("Unpacked %1").arg(package));
}

int runPack(const CliArgs &a)
{
    const QStringList &p = a.positional;
    const QByteArray list = QFile::encodeName(p[0]), dir = QFile::encodeName(p[1]), output = QFile::encodeName(p[2]);
    COrvImagePack lib;
    cliStatus(QStringLiteral("Packing the files %1 lists from %2 into %3").arg(p[0], p[1], p[2]));
    // The output is checked straight after packing, so a pack that wrote a package failing its
    // check still exits with failure.
    if (lib.OrvImg_pack(list.constData(), dir.constData(), output.constData(), 2) < 0)
        return failWith(QStringLiteral("Pack failed"), lib.lastError());
    cliStatus(QStringLiteral("Checking %1").arg(p[2]));
    if (lib.OrvImg_check(output.constData()) < 0)
        return failWith(QStringLiteral("Check failed"), lib.lastError());
    return cliDone(QStringLiteral("Packed %1").arg(p[2]));
}

// Four subcommands. list is given its PACKAGE directly through a lambda; the others take the
// parsed arguments whole.
const CliRegistrar registrar(
    kName, QStringLiteral("list, check, unpack or pack an upgrade package"),
    QStringLiteral(
        "Usage: imagewright-cli package list PACKAGE\n"
        "       imagewright-cli package check PACKAGE\n"
        "       imagewright-cli package unpack PACKAGE DIR\n"
        "       imagewright-cli package pack IMAGE_CFG DIR OUTPUT\n\n"
        "list prints the entries (offset, size, CRC-32C, types, file name) after checking\n"
        "the header, the table and the image list; check also verifies every entry's\n"
        "checksum. unpack writes every listed file and image.cfg into DIR (created when\n"
        "missing). pack stores the files IMAGE_CFG lists, read from DIR, in OUTPUT\n"
        "(replaced only once complete; a listed name may differ from the file's in\n"
        "letter case) and checks the result. The format is docs/formats/package.md."),
    {{QStringLiteral("list"), {{QStringLiteral("PACKAGE")}}, {},
      [](const CliArgs &a) { return runList(a.positional.at(0)); }},
     {QStringLiteral("check"), {{QStringLiteral("PACKAGE")}}, {}, runCheck},
     {QStringLiteral("unpack"), {{QStringLiteral("PACKAGE")}, {QStringLiteral("DIR")}}, {}, runUnpack},
     {QStringLiteral("pack"), {{QStringLiteral("IMAGE_CFG")}, {QStringLiteral("DIR")}, {QStringLiteral("OUTPUT")}}, {},
      runPack}});

} // namespace
