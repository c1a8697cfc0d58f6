// imagewright-cli super list|unpack|pack: dynamic partitions.

#include "cli.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/superimage.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Converts a QString path to the file system's 8-bit encoding, for the std::string interfaces of
// the image code.
std::string local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Joins the names of the set attribute bits with commas, in the table's order. For example,
// readonly plus updated gives "readonly,updated". Bits missing from the table are not shown, and a
// value with none of the listed bits gives "none".
std::string attributeText(std::uint32_t a)
{
    std::string t;
    const std::pair<std::uint32_t, const char *> names[] = {{dynpart::kAttrReadOnly, "readonly"},
                                                            {dynpart::kAttrSlotSuffixed, "slot-suffixed"},
                                                            {dynpart::kAttrUpdated, "updated"},
                                                            {dynpart::kAttrDisabled, "disabled"}};
    for (const auto &[bit, name] : names)
        if (a & bit)
            t += std::string(t.empty() ? "" : ",") + name;
    return t.empty() ? "none" : t;
}

// Without --slot the slot is 0. False is returned only when --slot is not an unsigned number or is
// kMaxSlots or more. Whether the image actually has that slot is checked later, after the image is
// opened.
bool readSlot(const CliArgs &a, std::uint32_t *slot)
{
    *slot = 0;
    if (!a.has(QStringLiteral("--slot")))
        return true;
    bool ok = false;
    const uint v = a.value(QStringLiteral("--slot")).toUInt(&ok);
    if (!ok || v >= dynpart::kMaxSlots)
        return false;
    *slot = v;
    return true;
}

// Prints the geometry line, then for each slot its metadata version, block devices, groups and
// partitions to standard output. An image that fails to open reports the reader's status message.
int runList(const CliArgs &a)
{
    const QString path = a.positional.at(0);
    SuperImage image;
    if (!image.open(local(path)))
        return cliFailed(QStringLiteral("super: ") + QString::fromStdString(image.status().message()));
    const dynpart::Geometry &g = image.geometry();
    std::printf("%s: %s, %u metadata slot(s) of %u bytes, logical block %u bytes\n", local(path).c_str(),
                image.isSparse() ? "sparse" : "plain", g.slotCount, g.metadataMaxSize, g.logicalBlockSize);
    // Walks every slot the geometry declares, not only slot 0.
    for (std::uint32_t slot = 0; slot < g.slotCount; ++slot) {
        const dynpart::Metadata &m = image.metadata(slot);
        std::printf("slot %u: metadata version %u.%u, flags 0x%x\n", slot, dynpart::kMajorVersion, m.minorVersion,
                    m.headerFlags);
        for (const dynpart::BlockDevice &d : m.blockDevices)
            std::printf("  device %s: %llu bytes, alignment %u, alignment offset %u, first sector %llu\n",
                        d.name.c_str(), static_cast<unsigned long long>(d.size), d.alignment, d.alignmentOffset,
                        static_cast<unsigned long long>(d.firstLogicalSector));
        for (const dynpart::Group &gr : m.groups)
            std::printf("  group %s: maximum %llu bytes%s\n", gr.name.c_str(),
                        static_cast<unsigned long long>(gr.maximumSize), gr.maximumSize ? "" : " (none)");
        for (const dynpart::Partition &p : m.partitions) {
            std::printf("  partition %s: group %s, %s, %llu bytes", p.name.c_str(), m.groups[p.group].name.c_str(),
                        attributeText(p.attributes).c_str(), static_cast<unsigned long long>(m.partitionSize(p)));
            // A partition's extents are the run of extentCount entries starting at firstExtent.
            // Zero extents print only their sector count; others print their start and length in
            // sectors.
            for (std::uint32_t k = 0; k < p.extentCount; ++k) {
                const dynpart::Extent &x = m.extents[p.firstExtent + k];
                if (x.targetType == dynpart::kTargetZero)
                    std::printf(" [zero %llu]", static_cast<unsigned long long>(x.sectors));
                else
                    std::printf(" [%llu+%llu]", static_cast<unsigned long long>(x.targetData),
                                static_cast<unsigned long long>(x.sectors));
            }
            std::printf("\n");
        }
    }
    // Flushed so the whole listing is out before the command returns.
    std::fflush(stdout);
    return CliOk;
}

// Works in a fixed order: parse the slot, open the image, check the slot exists, create DIR,
// extract the partitions, then write the layout.
int runUnpack(const CliArgs &a)
{
    const QString path = a.positional.at(0);
    const QString folder = a.positional.at(1);
    std::uint32_t slot = 0;
    if (!readSlot(a, &slot))
        return cliUsageError(QStringLiteral("super"), QStringLiteral("--slot needs a slot number"));
    SuperImage image;
    if (!image.open(local(path)))
        return cliFailed(QStringLiteral("super: ") + QString::fromStdString(image.status().message()));
    // A slot below kMaxSlots can still be missing from this image, for example slot 1 in an image
    // with one slot.
    if (slot >= image.geometry().slotCount)
        return cliFailed(QStringLiteral("super: %1 has no slot %2").arg(path).arg(slot));
    if (!QDir().mkpath(folder))
        return cliFailed(QStringLiteral("super: can not create %1").arg(folder));
    SuperLayout layout = layoutOf(image, slot);
    // Partitions without carryFrom get no NAME.img. They are still part of the layout written
    // below.
    for (const SuperPartitionSource &p : layout.partitions) {
        if (!p.carryFrom)
            continue;
        const QString out = folder + QLatin1Char('/') + QString::fromStdString(p.name) + QStringLiteral(".img");
        cliStatus(QStringLiteral("Extracting %1").arg(out));
        if (!image.extractPartition(slot, p.name, local(out)))
            return cliFailed(QStringLiteral("super: ") + QString::fromStdString(image.status().message()));
    }
    std::string error;
    // The layout is written last and atomically, so a complete DIR/super.layout is only there when
    // every extraction succeeded.
    if (!writeFileAtomically(local(folder + QStringLiteral("/super.layout")), formatSuperLayout(layout), error))
        return cliFailed(QStringLiteral("super: ") + QString::fromStdString(error));
    return cliDone(QStringLiteral("Unpacked %1 into %2").arg(path, folder));
}

int runPack(const CliArgs &a)
{
    const QString folder = a.positional.at(0);
    const QString output = a.positional.at(1);
    QFile file(folder + QStringLiteral("/super.layout"));
    if (!file.open(QIODevice::ReadOnly))
        return cliFailed(QStringLiteral("super: can not read %1").arg(file.fileName()));
    // At most 1 MiB (1048576 bytes) of the layout is read, and any text past that is not parsed.
    const QByteArray text = file.read(1 << 20);
    SuperLayout layout;
    std::string error;
    // The folder is passed in so the parser can find the NAME.img files named in the layout.
    if (!parseSuperLayout(text.toStdString(), local(folder), layout, error))
        return cliFailed(QStringLiteral("super: %1: %2").arg(file.fileName(), QString::fromStdString(error)));
    // Without either flag the image keeps the layout's recorded sparseness. --raw is applied after
    // --sparse, so giving both writes a raw image.
    if (a.flags.contains(QStringLiteral("--sparse")))
        layout.sparse = true;
    if (a.flags.contains(QStringLiteral("--raw")))
        layout.sparse = false;
    cliStatus(QStringLiteral("Writing %1").arg(output));
    ImageStatus status;
    // Writing stops with the writer's status message, for example when a partition does not fit
    // its group or the device.
    if (!writeSuperImage(layout, local(output), status))
        return cliFailed(QStringLiteral("super: ") + QString::fromStdString(status.message()));
    return cliDone(QStringLiteral("Wrote %1").arg(output));
}

const CliRegistrar registrar(
    QStringLiteral("super"), QStringLiteral("list, unpack or pack a super (dynamic partitions) image"),
    QStringLiteral(
        "Usage: imagewright-cli super list IMAGE\n"
        "       imagewright-cli super unpack IMAGE DIR [--slot N]\n"
        "       imagewright-cli super pack DIR OUTPUT [--sparse | --raw]\n\n"
        "list prints the geometry and, for every metadata slot, the block devices,\n"
        "groups and logical partitions with their attributes, sizes and extents.\n"
        "unpack checks every metadata copy, then writes each logical partition of slot N\n"
        "(default 0) as DIR/NAME.img and the layout as DIR/super.layout.\n"
        "pack lays the partitions of DIR/super.layout out again from DIR/NAME.img, in the\n"
        "same order, groups, attributes and alignment, with the same geometry, and writes\n"
        "OUTPUT, sparse when the unpacked image was (--sparse or --raw choose). A\n"
        "partition that does not fit its group or the device is refused.\n"
        "IMAGE and the partition images may be plain or sparse."),
    {{QStringLiteral("list"), {{QStringLiteral("IMAGE")}}, {}, runList},
     {QStringLiteral("unpack"), {{QStringLiteral("IMAGE")}, {QStringLiteral("DIR")}}, {{QStringLiteral("--slot")}},
      runUnpack},
     {QStringLiteral("pack"),
      {{QStringLiteral("DIR")}, {QStringLiteral("OUTPUT")}},
      {{QStringLiteral("--sparse"), CliOption::Flag}, {QStringLiteral("--raw"), CliOption::Flag}},
      runPack}});

} // namespace
