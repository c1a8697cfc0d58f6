/*
 * Writes and reads logo bitmaps. On writing, an image's rows are lent to a BMP encoder and the
 * resulting bytes are written atomically. On reading, Qt's BMP reader is tried first; when it
 * fails, the bytes go through downgradeBmpInfoHeader56 before decoding again.
 */
#include "logofiles.h"

#include "imageformats/atomicoutput.h"
#include "imageformats/bmpfile.h"

#include <QFile>

namespace {

// bits points into the image's own pixel data, so the image must outlive the encoder call. This is
// why writeRgb24Bmp keeps the converted image in a local.
BmpRows rowsOf(const QImage &image)
{
    BmpRows rows;
    rows.width = image.width();
    rows.height = image.height();
    rows.bits = image.constBits();
    rows.bytesPerLine = std::size_t(image.bytesPerLine());
    rows.dotsPerMetreX = image.dotsPerMeterX();
    rows.dotsPerMetreY = image.dotsPerMeterY();
    rows.coloursUsed = std::uint32_t(image.colorCount());
    return rows;
}

LogoWrite writeBytes(const std::vector<unsigned char> &bytes, const QString &path)
{
    // An empty encoding is never written and reports CannotOpen, the same result as a failed
    // write.
    if (bytes.empty())
        return LogoWrite::CannotOpen;
    std::string error;
    const std::string_view view(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return writeFileAtomically(QFile::encodeName(path).toStdString(), view, error) ? LogoWrite::Ok
                                                                                    : LogoWrite::CannotOpen;
}

} // namespace

LogoWrite writeRgb565Bmp(const QImage &image, const QString &path)
{
    // No conversion is done here: the caller must already supply Format_RGB16.
    if (image.format() != QImage::Format_RGB16)
        return LogoWrite::WrongFormat;
    return writeBytes(encodeRgb565Bmp(rowsOf(image)), path);
}

LogoWrite writeRgb24Bmp(const QImage &image, const QString &path)
{
    // RGB32 and ARGB32 images pass through unchanged; every other format is first converted to
    // RGB32.
    const bool thirtyTwo = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    const QImage source = thirtyTwo ? image : image.convertToFormat(QImage::Format_RGB32);
    return writeBytes(encodeRgb24Bmp(rowsOf(source)), path);
}

QImage loadImageFixingBmpHeader(const QString &path)
{
    QFile file(path);
    // A logo is a few megabytes at most; anything far larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (256 << 20))
        return {};
    const QByteArray all = file.readAll();
    std::vector<unsigned char> bytes(all.begin(), all.end());
    // A null image results whenever downgradeBmpInfoHeader56 rejects the bytes.
    if (!downgradeBmpInfoHeader56(bytes))
        return {};
    QImage image;
    if (!image.loadFromData(bytes.data(), int(bytes.size()), "BMP"))
        return {};
    return image;
}

QImage loadLogoImage(const QString &path)
{
    // Only a null result here leads to the fallback, which reads the file a second time.
    QImage image(path, "BMP");
    if (image.isNull())
        image = loadImageFixingBmpHeader(path);
    return image;
}
