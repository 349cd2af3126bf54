#pragma once

#include <QImage>

#include <optional>

class QIODevice;

// Pictures as bitmap (.bmp) files, the format the program keeps its own pictures in. The image
// plugin goes through a bitmap a row at a time, each row a call to the device, which costs more
// than the disk: these move a few hundred kilobytes a call.
namespace platform::bitmaps {

// Writes image to the device as a bitmap file: the bytes QImageWriter writes. False when the image
// is null or the device fails.
bool write(const QImage &image, QIODevice &device);

// Reads from the device's current position a bitmap of the plain kind write() makes of any picture
// in full colour: 24 bits a pixel, uncompressed, the 40-byte header, the rows bottom first right
// after it. Gives the image QImageReader gives for that file, or nothing (and the device left where
// it was) for any other file, a short one, one of more than maxPixels pixels or a sequential
// device: the caller reads those through QImageReader.
std::optional<QImage> readPlain(QIODevice &device, qint64 maxPixels);

} // namespace platform::bitmaps
