// imagewright-cli logo unpack|pack: the logo resource image
// (docs/formats/logo.md).

#include "cli.h"

#include "outside/respack/respack.h"

#include <QFile>

namespace {

const QString kName = QStringLiteral("logo");

// The two subcommands pass their paths in opposite roles: unpack takes IMAGE then DIR, pack takes
// DIR then IMAGE. Each is handed to the library in the order typed.
int runLogo(bool unpack, const CliArgs &a)
{
    const QStringList &p = a.positional;
    // The byte arrays must live through the library call, since the pointers passed are their
    // constData().
    const QByteArray first = QFile::encodeName(p[0]), second = QFile::encodeName(p[1]);
    cliStatus(unpack ? QStringLiteral("Unpacking %1 into %2").arg(p[0], p[1])
                     : QStringLiteral("Packing %1 into %2").arg(p[0], p[1]));
    const int rc = unpack ? res_img_unpack(first.constData(), second.constData(), 1)
                          : res_img_pack(first.constData(), second.constData());
    // The library's last error is read right after the failing call and converted from the local
    // 8-bit encoding.
    if (rc != 0)
        return cliFailed(QStringLiteral("Failed: ") + QString::fromLocal8Bit(res_img_last_error()));
    return cliDone(QStringLiteral("Done"));
}

const CliRegistrar registrar(
    kName, QStringLiteral("unpack or pack a logo resource image"),
    QStringLiteral("Usage: imagewright-cli logo unpack IMAGE DIR\n"
                   "       imagewright-cli logo pack DIR IMAGE\n\n"
                   "unpack writes every logo of IMAGE (poweron, bootup, bootup_720, bootup_1080, ...)\n"
                   "into DIR, replacing files of the same names; every checksum is verified. pack\n"
                   "stores every file directly inside DIR in IMAGE (a sub-folder is refused).\n"
                   "The format is docs/formats/logo.md."),
    {{QStringLiteral("unpack"), {{QStringLiteral("IMAGE")}, {QStringLiteral("DIR")}}, {},
      [](const CliArgs &a) { return runLogo(true, a); }},
     {QStringLiteral("pack"), {{QStringLiteral("DIR")}, {QStringLiteral("IMAGE")}}, {},
      [](const CliArgs &a) { return runLogo(false, a); }}});

} // namespace
