/*
 * Byte-level helpers for console output, whole-file reads and atomic writes, UTF-8 validation, and
 * cutting encoded text to a byte limit without splitting a character.
 */
#include "androidutil.h"

#include "imageformats/atomicoutput.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <cstdio>

void consoleTrace(const QByteArray &line)
{
    // Writes the bytes as given, with no newline added; the flush makes each line appear at once
    // even when stdout is a pipe.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

bool isReadableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

bool readWholeFile(const QString &path, QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    // A read error after a successful open still yields false, though bytes may then hold a
    // partial read.
    return f.error() == QFileDevice::NoError;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The atomic writer's failure reason is dropped, so callers only learn success or failure.
    std::string why;
    return writeFileAtomically(QFile::encodeName(path).toStdString(),
                               std::string_view(bytes.constData(), size_t(bytes.size())), why);
}

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        int extra;
        unsigned min;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1; min = 0x80; cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2; min = 0x800; cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3; min = 0x10000; cp = c & 0x07;
        } else {
            return false;
        }
        // For a lead byte at i, the last continuation byte is at i + extra, so that index must
        // stay below n.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values
        // past U+10FFFF and surrogate code points.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool hasHighByte(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

QByteArray encodeWholeCharacters(const QString &text, int maxBytes, bool local8Bit)
{
    QStringEncoder encoder(local8Bit ? QStringConverter::System : QStringConverter::Utf8);
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate without its partner counts as one unit and is encoded on its own.
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()
                               && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QByteArray piece = encoder.encode(QStringView(text).mid(i, len));
        // Stops at the first character that does not fit, even when a later, shorter one would.
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
        i += len;
    }
    return out;
}

QByteArray truncateUtf8(const QByteArray &utf8, int maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    // at(cut) is in range because size exceeds maxBytes; for C3 A9 with maxBytes 1, at(1) is A9,
    // cut backs to 0 and the result is empty.
    qsizetype cut = maxBytes;
    // Back off over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(utf8.at(cut)) & 0xC0) == 0x80)
        --cut;
    return utf8.left(cut);
}
