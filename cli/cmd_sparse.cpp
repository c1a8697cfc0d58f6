// imagewright-cli sparse2raw SPARSE RAW: the sparse image converter.

#include "cli.h"

#include "imageformats/sparseimage.h"

#include <QFile>

namespace {

int runSparse2Raw(const CliArgs &a)
{
    const QString sparsePath = a.positional.at(0);
    const QString rawPath = a.positional.at(1);
    cliStatus(QStringLiteral("Converting %1 to %2").arg(sparsePath, rawPath));
    // Integer division truncates toward zero, so -1 / 10 is 0, the same as 0 / 10. Percents 0 to 9
    // therefore print nothing. The first line appears at 10%, then one line each time the tens
    // digit changes, for example 10%, 23%, 31%.
    int lastPercent = -1;
    SparseImageConverter converter(
        QFile::encodeName(sparsePath).toStdString(), QFile::encodeName(rawPath).toStdString(),
        [&](std::uint64_t done, std::uint64_t total) {
            // An empty total is shown as 100% rather than divided by zero.
            const int percent = total ? int(done * 100 / total) : 100;
            if (percent / 10 != lastPercent / 10) {
                lastPercent = percent;
                cliStatus(QStringLiteral("%1%").arg(percent));
            }
        });
    // Any failure of convert is reported with one fixed message; the usage text says a damaged
    // image leaves no RAW behind.
    if (!converter.convert())
        return cliFailed(QStringLiteral("image Convert to ext4 form failed!"));
    // Reports the byte length the converter says it wrote.
    return cliDone(QStringLiteral("Wrote %1 (%2 bytes)").arg(rawPath).arg(converter.outputLength()));
}

const CliRegistrar registrar(
    QStringLiteral("sparse2raw"), QStringLiteral("convert an Android sparse image to a raw image"),
    QStringLiteral("Usage: imagewright-cli sparse2raw SPARSE RAW\n\n"
                   "Converts the Android sparse image SPARSE into the raw, block-for-block image RAW\n"
                   "(replaced when it exists). Blocks the sparse image does not store become holes.\n"
                   "A damaged sparse image is refused and no RAW is left behind."),
    {{QString(), {{QStringLiteral("SPARSE")}, {QStringLiteral("RAW")}}, {}, runSparse2Raw}});

} // namespace
