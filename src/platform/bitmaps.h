#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

class QIODevice;

// Pictures as bitmap (.bmp) files, the format the program keeps its own pictures in. The image
// plugin goes through a bitmap a row at a time, which costs more than the disk: these handle the
// whole file at once.
namespace platform::bitmaps {

// The bytes of image as a bitmap file, exactly as QImageWriter writes them; empty when it cannot
// (a null image). Written out in one piece, they save the system a call per few rows.
QByteArray encode(const QImage &image);

// Reads from the device's current position a bitmap of the plain kind encode() makes of any picture
// in full colour: 24 bits a pixel, uncompressed, the 40-byte header, the rows bottom first
// right after it. Gives the image QImageReader gives for that file, or nothing (and the device
// left where it was) for any other file, a short one, one of more than maxPixels pixels or a
// sequential device: the caller reads those through QImageReader.
std::optional<QImage> readPlain(QIODevice &device, qint64 maxPixels);

} // namespace platform::bitmaps
