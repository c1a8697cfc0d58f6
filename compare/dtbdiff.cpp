// Device trees compared node by node and property by property, walked with
// libfdt; a multi-DTB image is split into its trees first, matched by their
// identifiers.

#include "compare/difflayers.h"

#include "imageformats/byteorder.h"

#include <QMap>
#include <QStringList>

extern "C" {
#include <libfdt.h>
}

namespace {

using PropertyMap = QMap<QString, QByteArray>;
using NodeMap = QMap<QString, PropertyMap>; // node path -> its properties

// Walks every node of a checked blob. False when the structure is damaged.
bool readTree(const QByteArray &blob, NodeMap &nodes, QString &why)
{
    // The header must check out, and fdt_totalsize must fit in the bytes held, so that the offsets
    // libfdt follows lie inside this buffer.
    const void *fdt = blob.constData();
    if (blob.size() < qsizetype(sizeof(fdt_header)) || fdt_check_header(fdt) != 0
        || qsizetype(fdt_totalsize(fdt)) > blob.size()) {
        why = QStringLiteral("not a sound device-tree blob");
        return false;
    }
    // stack holds node names from the root down to the current node; the depth reported by
    // fdt_next_node says how many ancestors to keep. Example: the root (depth 0) gives "/", "cpus"
    // at depth 1 gives "/cpus", and "cpu@0" at depth 2 gives "/cpus/cpu@0". A following "memory"
    // at depth 1 trims the stack to one name and gives "/memory".
    QStringList stack;
    int depth = 0;
    int offset = 0;
    int guard = 0;
    while (offset >= 0) {
        // Caps the walk at one million steps.
        if (++guard > 1'000'000) {
            why = QStringLiteral("too many nodes");
            return false;
        }
        // A negative depth means fdt_next_node has left the root's subtree.
        if (depth < 0)
            break;
        int len = 0;
        const char *name = fdt_get_name(fdt, offset, &len);
        if (!name) {
            why = QStringLiteral("a node without a name at offset %1").arg(offset);
            return false;
        }
        while (stack.size() > depth)
            stack.removeLast();
        stack.append(QString::fromUtf8(name, len));
        // stack[0] is the root's name and is never part of a path.
        QString path = stack.size() <= 1 ? QStringLiteral("/") : QString();
        for (qsizetype i = 1; i < stack.size(); ++i)
            path += QLatin1Char('/') + stack[i];
        // Creating the entry here records nodes without properties too. Two nodes with the same
        // path share one map, and a later value for a property overwrites the earlier one.
        PropertyMap &props = nodes[path];
        int prop = fdt_first_property_offset(fdt, offset);
        for (; prop >= 0; prop = fdt_next_property_offset(fdt, prop)) {
            const char *propName = nullptr;
            int propLen = 0;
            const void *value = fdt_getprop_by_offset(fdt, prop, &propName, &propLen);
            if (!value || !propName || propLen < 0) {
                why = QStringLiteral("a damaged property in %1").arg(path);
                return false;
            }
            props.insert(QString::fromUtf8(propName), QByteArray(static_cast<const char *>(value), propLen));
        }
        // The property loop ends normally only with FDT_ERR_NOTFOUND; any other negative offset
        // means damage.
        if (prop != -FDT_ERR_NOTFOUND) {
            why = QStringLiteral("damaged properties in %1").arg(path);
            return false;
        }
        offset = fdt_next_node(fdt, offset, &depth);
    }
    // Likewise the node walk must end with FDT_ERR_NOTFOUND, or by leaving the root.
    if (offset < 0 && offset != -FDT_ERR_NOTFOUND) {
        why = QStringLiteral("a damaged structure block (%1)").arg(QString::fromLatin1(fdt_strerror(offset)));
        return false;
    }
    return true;
}

// A property value as a device-tree source writes it: strings quoted, whole
// cells in angle brackets, other bytes in square brackets.
QString showValue(const QByteArray &v)
{
    if (v.isEmpty())
        return QStringLiteral("(empty)");
    // A string list must end with a NUL and not start with one. The loop rejects two NULs in a row
    // and any byte outside printable ASCII. Example: "okay\0" shows as "okay" in quotes, and
    // "a\0b\0" as two quoted strings joined by ", ".
    bool strings = v.endsWith('\0') && v.at(0) != '\0';
    if (strings) {
        for (qsizetype i = 0; i < v.size(); ++i) {
            const auto c = static_cast<unsigned char>(v[i]);
            if (c == 0 ? (i + 1 < v.size() && v[i + 1] == '\0') : (c < 0x20 || c > 0x7e)) {
                strings = false;
                break;
            }
        }
    }
    if (strings) {
        QStringList parts;
        for (const QByteArray &s : v.chopped(1).split('\0'))
            parts.append(QLatin1Char('"') + QString::fromLatin1(s) + QLatin1Char('"'));
        return parts.join(QStringLiteral(", "));
    }
    // All cells are shown in decimal only when every one is below 0x100000; otherwise all are
    // shown in hex. Example: 00000002 00000010 gives <2 16>, while a single ffffffff cell gives
    // <0xffffffff>.
    if (v.size() % 4 == 0) {
        QStringList cells;
        bool small = true;
        for (qsizetype i = 0; i < v.size(); i += 4)
            small = small && getBe32(reinterpret_cast<const unsigned char *>(v.constData()) + i) < 0x100000;
        for (qsizetype i = 0; i < v.size(); i += 4) {
            const uint32_t cell = getBe32(reinterpret_cast<const unsigned char *>(v.constData()) + i);
            cells.append(small ? QString::number(cell) : QStringLiteral("0x%1").arg(cell, 0, 16));
        }
        return QLatin1Char('<') + cells.join(QLatin1Char(' ')) + QLatin1Char('>');
    }
    // Any other length is shown byte by byte with two hex digits. Example: 01 02 ff gives [01 02
    // ff].
    QStringList bytes;
    for (char c : v)
        bytes.append(QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')));
    return QLatin1Char('[') + bytes.join(QLatin1Char(' ')) + QLatin1Char(']');
}

// Nodes found only on one side are reported whole; nodes on both sides are compared property by
// property. The root's path becomes empty so its properties read "/compatible" rather than
// "//compatible". With the prefix "kernel.dtb:" an item reads "kernel.dtb: /cpus/x".
void compareTrees(const QString &area, const QString &prefix, const NodeMap &a, const NodeMap &b, DiffCollector &out)
{
    const QString lead = prefix.isEmpty() ? QString() : prefix + QLatin1Char(' ');
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        if (!b.contains(it.key())) {
            out.add(area, PackageChange::Removed, lead + QStringLiteral("node ") + it.key());
            continue;
        }
        const PropertyMap &pa = it.value(), &pb = b[it.key()];
        const QString node = it.key() == QLatin1String("/") ? QString() : it.key();
        for (auto p = pa.cbegin(); p != pa.cend(); ++p) {
            const QString where = lead + node + QLatin1Char('/') + p.key();
            if (!pb.contains(p.key()))
                out.add(area, PackageChange::Removed, where, showValue(p.value()));
            else if (pb[p.key()] != p.value())
                out.add(area, PackageChange::Changed, where, showValue(p.value()), showValue(pb[p.key()]));
        }
        for (auto p = pb.cbegin(); p != pb.cend(); ++p)
            if (!pa.contains(p.key()))
                out.add(area, PackageChange::Added, lead + node + QLatin1Char('/') + p.key(), QString(),
                        showValue(p.value()));
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            out.add(area, PackageChange::Added, lead + QStringLiteral("node ") + it.key());
}

// The trees of a multi-DTB image by identifier ("part1_part2_part3").
bool splitMultiDtb(const QByteArray &image, QMap<QString, QByteArray> &trees, QString &why)
{
    // Layout as read here: a 12-byte header whose little-endian count sits at byte 8, then count
    // entries of 56 bytes each. Each entry holds three 16-byte identifier fields, then an offset
    // at 48 and a length at 52. The count must be 1..4096 and the table must fit; for example, two
    // entries need 12 + 112 = 124 bytes.
    const auto *p = reinterpret_cast<const unsigned char *>(image.constData());
    const uint64_t size = uint64_t(image.size());
    if (size < 12) {
        why = QStringLiteral("a multi-DTB image shorter than its header");
        return false;
    }
    const uint32_t count = getLe32(p + 8);
    if (count == 0 || count > 4096 || 12 + uint64_t(count) * 56 > size) {
        why = QStringLiteral("a multi-DTB image with %1 entries in %2 bytes").arg(count).arg(size);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *e = p + 12 + uint64_t(i) * 56;
        QStringList parts;
        for (int part = 0; part < 3; ++part) {
            // Each group of four characters is stored reversed.
            QByteArray text;
            for (int w = 0; w < 4; ++w)
                for (int k = 3; k >= 0; --k)
                    text.append(char(e[part * 16 + w * 4 + k]));
            // The three trimmed parts are joined with "_" to form the tree's key.
            parts.append(QString::fromLatin1(text).trimmed());
        }
        const uint32_t offset = getLe32(e + 48), length = getLe32(e + 52);
        // The sum is taken in 64 bits so that a large offset plus length cannot wrap and pass the
        // check.
        if (uint64_t(offset) + length > size) {
            why = QStringLiteral("multi-DTB entry %1 points past the end of the image").arg(i);
            return false;
        }
        // Two entries with the same identifier leave only the later one in the map.
        trees.insert(parts.join(QLatin1Char('_')), image.mid(offset, length));
    }
    return true;
}

} // namespace

// "ORV_" marks a multi-DTB image here; d00dfeed is the standard big-endian flattened device tree
// magic.
bool looksLikeDeviceTree(const QByteArray &head)
{
    return head.startsWith("ORV_") || head.startsWith(QByteArray::fromHex("d00dfeed"));
}

LayerError diffDeviceTrees(const QString &area, const QByteArray &oldBlob, const QByteArray &newBlob,
                           const QString &prefix, DiffCollector &out)
{
    // When only one side is a multi-DTB image, the plain blob on the other side is keyed
    // "(single)". It then usually matches no identifier, so whole trees show as removed and added.
    const bool oldMulti = oldBlob.startsWith("ORV_"), newMulti = newBlob.startsWith("ORV_");
    if (oldMulti || newMulti) {
        QMap<QString, QByteArray> a, b;
        QString why;
        // The comma expression inserts the plain blob and yields false, so that branch never
        // fails. why is filled only by splitMultiDtb.
        if (oldMulti ? !splitMultiDtb(oldBlob, a, why) : (a.insert(QStringLiteral("(single)"), oldBlob), false))
            return area + QStringLiteral(": ") + why;
        if (newMulti ? !splitMultiDtb(newBlob, b, why) : (b.insert(QStringLiteral("(single)"), newBlob), false))
            return area + QStringLiteral(": ") + why;
        // Trees are compared only when their bytes differ, so identical trees add nothing. Each
        // tree is passed back into this function with the name "dtb ID:" as its prefix, so a tree
        // that itself starts with "ORV_" would be split again.
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            const QString name = prefix + QStringLiteral("dtb ") + it.key();
            if (!b.contains(it.key()))
                out.add(area, PackageChange::Removed, name);
            else if (b[it.key()] != it.value()) {
                const LayerError e = diffDeviceTrees(area, it.value(), b[it.key()], name + QLatin1Char(':'), out);
                if (!e.isEmpty())
                    return e;
            }
        }
        for (auto it = b.cbegin(); it != b.cend(); ++it)
            if (!a.contains(it.key()))
                out.add(area, PackageChange::Added, prefix + QStringLiteral("dtb ") + it.key());
        return LayerError();
    }
    // Both blobs are parsed in full before anything is added, so a damaged blob leaves the
    // collector untouched.
    NodeMap a, b;
    QString why;
    if (!readTree(oldBlob, a, why) || !readTree(newBlob, b, why))
        return area + QStringLiteral(": ") + why;
    compareTrees(area, prefix, a, b, out);
    return LayerError();
}
