/*
 * Turns typed gigabyte sizes into MiB, checking them in a fixed order, and copies a PackRequest
 * into PackOptions, where each optional size becomes an enabled flag plus a size.
 */
#include "packoptions.h"

#include <climits>
#include <cmath>

SizeProblem megabytesFromGigabytes(const QString &text, int *megabytes)
{
    bool ok = false;
    const double gigabytes = text.trimmed().toDouble(&ok);
    if (!ok)
        return SizeProblem::ZeroOrNotANumber;
    if (std::isnan(gigabytes) || std::isinf(gigabytes))
        return SizeProblem::NotFinite;
    if (gigabytes < 0)
        return SizeProblem::Negative;
    // Truncates toward zero: "0.0005" gives 0.512, then 0, which is refused as a zero size.
    const double mib = std::trunc(gigabytes * 1024);
    // The comparison is done in double before the conversion to int, so the cast cannot overflow.
    if (mib > double(INT_MAX))
        return SizeProblem::TooLarge;
    if (mib < 1)
        return SizeProblem::ZeroOrNotANumber;
    *megabytes = int(mib);
    return SizeProblem::None;
}

PackOptions makePackOptions(const PackRequest &request)
{
    PackOptions options;
    options.depth = request.depth;
    options.systemSizeMb = request.systemSizeMb;
    options.mediaEnabled = request.mediaSizeMb.has_value();
    // An unset size turns the partition off and leaves its size at 0; apkJobs and the
    // verified-boot fields keep their defaults.
    options.mediaSizeMb = request.mediaSizeMb.value_or(0);
    options.dataEnabled = request.dataSizeMb.has_value();
    options.dataSizeMb = request.dataSizeMb.value_or(0);
    options.bootPartitionReplaced = request.bootPartitionReplaced;
    options.patchFolder = request.systemPatchImported ? QStringLiteral("./tmp/level2/patch") : QString();
    options.useCombinedDeviceTree = request.combinedDeviceTree;
    return options;
}
