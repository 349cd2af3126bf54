#include "platform/bitmaps.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageWriter>

#include <cstdint>

namespace platform::bitmaps {
namespace {
// File header (14 bytes) and the information header of 40 bytes.
constexpr qint64 HeaderBytes = 54;

quint32 get16(const uchar *at)
{
    return quint32(at[0]) | quint32(at[1]) << 8;
}

quint32 get32(const uchar *at)
{
    return get16(at) | get16(at + 2) << 16;
}
} // namespace

QByteArray encode(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    if (image.isNull() || !writer.write(image))
        return QByteArray();
    return bytes;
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
    // Rows of three bytes a pixel, each padded to four bytes.
    const qint64 stride = (qint64(width) * 3 + 3) & ~qint64(3);
    const qint64 size = HeaderBytes + stride * height;
    if (device.size() - device.pos() < size)
        return std::nullopt;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    const qint64 start = device.pos();
    QByteArray bytes(size, Qt::Uninitialized);
    if (device.read(bytes.data(), size) != size) {
        device.seek(start);
        return std::nullopt;
    }
    const auto *pixels = reinterpret_cast<const uchar *>(bytes.constData()) + HeaderBytes;
    for (int y = 0; y < height; ++y) {
        const uchar *in = pixels + stride * (height - 1 - y);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += 3)
            out[x] = qRgb(in[2], in[1], in[0]);
    }
    image.setDotsPerMeterX(qint32(get32(head + 38)));
    image.setDotsPerMeterY(qint32(get32(head + 42)));
    return image;
}

} // namespace platform::bitmaps
