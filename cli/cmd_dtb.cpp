// imagewright-cli dtb-combine: the multi-DTB combiner on the workspace's tmp/.

#include "cli.h"

#include "imageformats/dtbcombine.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kName = QStringLiteral("dtb-combine");

// Ignores its arguments. Success is judged by whether tmp/dt.img exists after the combiner runs,
// because a zero return from combine_dtbs alone does not mean an image was written.
int runCombine(const CliArgs &)
{
    // The combiner adds to nothing: an image from an earlier run goes first.
    const QString image = QStringLiteral("./tmp/dt.img");
    // The old image must go first. If it stayed, the existence test below would report success for
    // a run that combined nothing.
    if (QFileInfo::exists(image) && !QFile::remove(image))
        return cliFailed(QStringLiteral("Cannot remove %1").arg(image));
    if (combine_dtbs() != 0)
        return cliFailed(QStringLiteral("Can not generate tarvo.dtb!"));
    // The combiner returned 0 but wrote no image. Per the message, this is the case where no tree
    // in tmp/ carries an identifier.
    if (!QFileInfo::exists(image))
        return cliFailed(QStringLiteral("No device tree with an identifier in tmp/: nothing written"));
    return cliDone(QStringLiteral("Wrote tmp/dt.img"));
}

// One unnamed subcommand with no positional arguments and no options, so the command is run as
// plain "dtb-combine".
const CliRegistrar registrar(
    kName, QStringLiteral("combine the device trees of tmp/ into tmp/dt.img"),
    QStringLiteral("Usage: imagewright-cli [--workdir DIR] dtb-combine\n\n"
                   "Combines every tmp/NAME.dtb of the workspace (tarvo.dtb excepted) whose\n"
                   "tmp/NAME.dts holds an orvanix-dt-id line into the multi-DTB image tmp/dt.img.\n"
                   "Trees are taken in name order; of two with the same identifier the first wins.\n"
                   "Fails when no tree could be combined."),
    {{QString(), {}, {}, runCombine}});

} // namespace
