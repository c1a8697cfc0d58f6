#pragma once
// Logo files of the logo partition: the two BMP writers (imageformats/bmpfile.h
// holds the byte layouts) and the reader that also takes BMP files with the
// 56-byte info header. Files are written through a temporary file renamed
// over the destination, so a failed write leaves the old logo.

#include <QImage>
#include <QString>

enum class LogoWrite {
    Ok,
    CannotOpen,  // the file could not be written
    WrongFormat, // the image is not 16-bit RGB565 (writeRgb565Bmp only)
};

// The image's own 16-bit RGB565 pixels as a bit-field BMP.
LogoWrite writeRgb565Bmp(const QImage &image, const QString &path);

// The image as a 24-bit BMP (a 32-bit image is expected; others are
// converted first).
LogoWrite writeRgb24Bmp(const QImage &image, const QString &path);

// Reads the file and, when its info header claims 56 bytes, decodes a copy
// that claims 40 as BMP; a null image for any other file or when that fails.
QImage loadImageFixingBmpHeader(const QString &path);

// The file decoded as BMP, else through loadImageFixingBmpHeader.
QImage loadLogoImage(const QString &path);
