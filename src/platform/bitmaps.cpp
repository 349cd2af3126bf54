#include "platform/bitmaps.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageWriter>
#include <QtEndian>

namespace platform::bitmaps {
namespace {
// File header (14 bytes) and the information header of 40 bytes.
constexpr qint64 HeaderBytes = 54;
constexpr qint64 ChunkBytes = 256 * 1024;

quint32 get16(const uchar *at)
{
    return quint32(at[0]) | quint32(at[1]) << 8;
}

quint32 get32(const uchar *at)
{
    return get16(at) | get16(at + 2) << 16;
}

void put16(uchar *at, quint32 value)
{
    at[0] = uchar(value);
    at[1] = uchar(value >> 8);
}

void put32(uchar *at, quint32 value)
{
    put16(at, value);
    put16(at + 2, value >> 16);
}

// Rows of three bytes a pixel, each padded to four bytes.
qint64 strideOf(int width)
{
    return (qint64(width) * 3 + 3) & ~qint64(3);
}

// The plugin's way for the kinds of picture written below as they are.
bool writeByPlugin(const QImage &image, QIODevice &device)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return QImageWriter(&buffer, "bmp").write(image) && device.write(bytes) == qint64(bytes.size());
}
} // namespace

bool write(const QImage &image, QIODevice &device)
{
    if (image.isNull())
        return false;
    // The plugin writes these two as 24 bits a pixel, the colour bytes as they are (a
    // transparent pixel's too), and its resolution unless it has none.
    if ((image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) ||
        image.dotsPerMeterX() <= 0 || image.dotsPerMeterY() <= 0)
        return writeByPlugin(image, device);
    const int width = image.width(), height = image.height();
    const qint64 stride = strideOf(width);
    const qint64 pixels = stride * height;
    uchar head[HeaderBytes] = {'B', 'M'};
    put32(head + 2, quint32(HeaderBytes + pixels));
    put32(head + 10, HeaderBytes);
    put32(head + 14, 40);
    put32(head + 18, quint32(width));
    put32(head + 22, quint32(height));
    put16(head + 26, 1);
    put16(head + 28, 24);
    put32(head + 34, quint32(pixels));
    put32(head + 38, quint32(image.dotsPerMeterX()));
    put32(head + 42, quint32(image.dotsPerMeterY()));
    if (device.write(reinterpret_cast<const char *>(head), HeaderBytes) != HeaderBytes)
        return false;
    // Bottom row first, a few hundred kilobytes a call. Each pixel goes in as four bytes, blue,
    // green, red and a zero the next pixel writes over: the padding stays zero, and one byte more
    // than the rows takes the last one.
    const int chunkRows = int(qBound(qint64(1), ChunkBytes / stride, qint64(height)));
    QByteArray chunk(chunkRows * stride + 1, '\0');
    for (int done = 0; done < height;) {
        const int rows = qMin(chunkRows, height - done);
        for (int r = 0; r < rows; ++r, ++done) {
            uchar *out = reinterpret_cast<uchar *>(chunk.data()) + r * stride;
            const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(height - 1 - done));
            for (int x = 0; x < width; ++x, out += 3)
                qToLittleEndian<quint32>(in[x] & 0x00ffffffu, out);
        }
        if (device.write(chunk.constData(), rows * stride) != rows * stride)
            return false;
    }
    return true;
}

std::optional<QImage> readPlain(QIODevice &device, qint64 maxPixels)
{
    uchar head[HeaderBytes];
    if (device.isSequential() ||
        device.peek(reinterpret_cast<char *>(head), HeaderBytes) != HeaderBytes)
        return std::nullopt;
    const qint32 width = qint32(get32(head + 18)), height = qint32(get32(head + 22));
    const bool plain = head[0] == 'B' && head[1] == 'M' && get32(head + 10) == HeaderBytes &&
                       get32(head + 14) == 40 && width > 0 && height > 0 && get16(head + 26) == 1 &&
                       get16(head + 28) == 24 && get32(head + 30) == 0;
    if (!plain || qint64(width) * height > maxPixels)
        return std::nullopt;
    const qint64 stride = strideOf(width);
    const qint64 size = HeaderBytes + stride * height;
    if (device.size() - device.pos() < size)
        return std::nullopt;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const qint64 start = device.pos();
    const auto giveUp = [&device, start] {
        device.seek(start);
        return std::nullopt;
    };
    if (!device.skip(HeaderBytes))
        return giveUp();
    // A few hundred kilobytes at a time, bottom row first as stored: few calls to the system, and
    // the rows still in the cache when they are turned into pixels. One byte more than the rows:
    // each pixel is read as four bytes, the last one too.
    const int chunkRows = int(qBound(qint64(1), ChunkBytes / stride, qint64(height)));
    QByteArray chunk(chunkRows * stride + 1, Qt::Uninitialized);
    for (int done = 0; done < height;) {
        const int rows = qMin(chunkRows, height - done);
        if (device.read(chunk.data(), rows * stride) != rows * stride)
            return giveUp();
        chunk[rows * stride] = '\0';
        for (int r = 0; r < rows; ++r, ++done) {
            const auto *in = reinterpret_cast<const uchar *>(chunk.constData()) + r * stride;
            auto *out = reinterpret_cast<QRgb *>(image.scanLine(height - 1 - done));
            // Blue, green, red and a byte of the next pixel: in the order of a QRgb's low three.
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = 0xff000000u | (qFromLittleEndian<quint32>(in) & 0x00ffffffu);
        }
    }
    image.setDotsPerMeterX(qint32(get32(head + 38)));
    image.setDotsPerMeterY(qint32(get32(head + 42)));
    return image;
}

} // namespace platform::bitmaps
