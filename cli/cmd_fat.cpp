// imagewright-cli fat extract|make: FAT images through libmkfatimg, loaded
// the way the program loads it.

#include "cli.h"

#include "pipeline/outsidelibs.h"

namespace {

const QString kName = QStringLiteral("fat");

// Shared by both subcommands, whose positional layouts differ. extract takes IMAGE DIR; make takes
// DIR SIZE IMAGE [LABEL], so p[2] is the image and p[1] the size text.
int runFat(bool extract, const CliArgs &a)
{
    const QStringList &p = a.positional;
    QString why;
    int rc;
    if (extract) {
        cliStatus(QStringLiteral("Extracting %1 into %2").arg(p[0], p[1]));
        rc = extractFatImage(p[0], p[1], &why);
    } else {
        cliStatus(QStringLiteral("Making %1 (%2) from %3").arg(p[2], p[1], p[0]));
        qint64 size = -1;
        // p.value(3) gives an empty string when LABEL is omitted, where p[3] would index past the
        // list. size stays -1 unless makeFatImage fills it in.
        rc = makeFatImage(p[0], p[1], p[2], p.value(3), &size, &why);
        if (rc == 0)
            cliStatus(QStringLiteral("%1: %2 bytes").arg(p[2]).arg(size));
    }
    // An empty reason means the library gave none; the message then assumes libmkfatimg could not
    // be used at all.
    if (rc != 0)
        return cliFailed(QStringLiteral("Failed: ") + (why.isEmpty() ? QStringLiteral("libmkfatimg cannot be used") : why));
    return cliDone(QStringLiteral("Done"));
}

// SIZE is declared a Word and LABEL an OptionalWord; the other arguments keep the default kind.
const CliRegistrar registrar(
    kName, QStringLiteral("extract or make a FAT image (media partition)"),
    QStringLiteral("Usage: imagewright-cli fat extract IMAGE DIR\n"
                   "       imagewright-cli fat make DIR SIZE IMAGE [LABEL]\n\n"
                   "extract copies every file and folder of the FAT image IMAGE into DIR (created\n"
                   "when missing; files of the same names are replaced). make writes IMAGE, a FAT\n"
                   "file system of SIZE megabytes (for example 1024m; FAT32 from 33m up) holding\n"
                   "the contents of DIR, with the volume label LABEL (at most 11 characters)."),
    {{QStringLiteral("extract"), {{QStringLiteral("IMAGE")}, {QStringLiteral("DIR")}}, {},
      [](const CliArgs &a) { return runFat(true, a); }},
     {QStringLiteral("make"),
      {{QStringLiteral("DIR")}, {QStringLiteral("SIZE"), CliArg::Word}, {QStringLiteral("IMAGE")},
       {QStringLiteral("LABEL"), CliArg::OptionalWord}},
      {},
      [](const CliArgs &a) { return runFat(false, a); }}});

} // namespace
