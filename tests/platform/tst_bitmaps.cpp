/*
 * Checks the fast bitmap paths in platform::bitmaps against Qt's own image plugin. sameAsPlugin
 * writes each picture through both QImageWriter's "bmp" plugin and bitmaps::write and requires
 * identical bytes. It then reads those bytes with the plugin and with bitmaps::readPlain, and
 * wherever the plain reader accepts, requires the same format, size, pixels and resolution.
 * othersLeftToPlugin feeds readPlain damaged, over-limit or foreign files; each must be declined
 * without moving the device, so only the intact file is read. The helpers build seeded noise
 * pictures and patch header fields in place.
 */
#include "platform/bitmaps.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

using namespace platform;

namespace {
QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The seed depends only on the size, so a size always gives the same pixels: noise(5, 3, ...)
    // seeds with 5 * 7919 + 3 = 39598 on every call.
    QRandomGenerator rng(uint(width * 7919 + height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, rng.generate());
    // Random values fill all four channels, alpha included, before conversion to the wanted
    // format.
    return image.convertToFormat(format);
}

QImage readByPlugin(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Chooses the decoder from the bytes, since a buffer has no file name to go by.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

// The plain reader on bytes; a file it leaves to the plugin must stay unread.
std::optional<QImage> readPlain(const QByteArray &bytes, qint64 maxPixels, bool *untouched)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    std::optional<QImage> image = bitmaps::readPlain(buffer, maxPixels);
    *untouched = image || buffer.pos() == 0;
    return image;
}

void put32(QByteArray &bytes, int at, quint32 value)
{
    // Stores the value least significant byte first, as BMP header fields are kept.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}
} // namespace

class tst_bitmaps : public QObject
{
    Q_OBJECT
private slots:
    void sameAsPlugin_data();
    void sameAsPlugin();
    void othersLeftToPlugin_data();
    void othersLeftToPlugin();
};

// What the program writes and reads back through the fast paths is what the image plugin writes
// and reads: every row padding, the resolution, and pictures the plain reader leaves alone.
void tst_bitmaps::sameAsPlugin_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("plain");
    for (int width = 1; width <= 5; ++width)
        QTest::addRow("%d x 3", width) << noise(width, 3, QImage::Format_RGB32) << true;
    QTest::newRow("1024 x 768") << noise(1024, 768, QImage::Format_RGB32) << true;
    QTest::newRow("a row longer than a piece written")
        << noise(90'000, 2, QImage::Format_RGB32) << true;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        QImage dense = noise(7, 5, format);
        dense.setDotsPerMeterX(5000);
        dense.setDotsPerMeterY(4000);
        QTest::addRow("format %d, its own resolution", int(format)) << dense << true;
    }
    QTest::newRow("transparency dropped") << noise(6, 4, QImage::Format_ARGB32) << true;
    QTest::newRow("premultiplied") << noise(6, 4, QImage::Format_ARGB32_Premultiplied) << true;
    QTest::newRow("256 colours") << noise(6, 4, QImage::Format_Indexed8) << false;
    QTest::newRow("black and white") << noise(9, 4, QImage::Format_Mono) << false;
}

void tst_bitmaps::sameAsPlugin()
{
    QFETCH(QImage, image);
    QFETCH(bool, plain);
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    // The plugin's bytes are the reference; bitmaps::write must match them byte for byte.
    QVERIFY(QImageWriter(&buffer, "bmp").write(image));
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QVERIFY(bitmaps::write(image, out));
    QCOMPARE(encoded, written);

    const QImage expected = readByPlugin(encoded);
    QVERIFY(!expected.isNull());
    bool untouched = false;
    // A million pixels exceeds the largest picture here (90'000 x 2), so the limit plays no part.
    const std::optional<QImage> read = readPlain(encoded, 1'000'000, &untouched);
    QVERIFY(untouched);
    QCOMPARE(read.has_value(), plain);
    if (!read)
        return;
    QCOMPARE(read->format(), expected.format());
    QCOMPARE(read->size(), expected.size());
    QCOMPARE(*read, expected);
    QCOMPARE(read->dotsPerMeterX(), expected.dotsPerMeterX());
    QCOMPARE(read->dotsPerMeterY(), expected.dotsPerMeterY());
}

// Anything but the plain kind, whole and within the limit, is for the plugin.
void tst_bitmaps::othersLeftToPlugin_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxPixels");
    QByteArray plain;
    QBuffer out(&plain);
    out.open(QIODevice::WriteOnly);
    bitmaps::write(noise(5, 3, QImage::Format_RGB32), out);
    // 5 x 3 is 15 pixels, so a limit of 15 admits the file and 14 does not.
    QTest::newRow("whole") << plain << qint64(15);
    QTest::newRow("over the limit") << plain << qint64(14);
    QTest::newRow("a byte short") << plain.chopped(1) << qint64(15);
    // The first 54 bytes are the BMP file and info headers, without any pixels.
    QTest::newRow("header alone") << plain.left(54) << qint64(15);
    QTest::newRow("nothing") << QByteArray() << qint64(15);
    QByteArray topDown = plain;
    // Byte 22 holds the height; a negative one (-3) means rows are stored top first.
    put32(topDown, 22, quint32(-3));
    QTest::newRow("top row first") << topDown << qint64(15);
    QByteArray gap = plain;
    // The pixel offset at byte 10 moves from 54 to 58, and four zero bytes fill the gap.
    put32(gap, 10, 58);
    gap.insert(54, 4, '\0');
    QTest::newRow("pixels after a gap") << gap << qint64(15);
    QByteArray compressed = plain;
    // Byte 30 holds the compression method; nonzero means the pixels are not stored plain.
    put32(compressed, 30, 1);
    QTest::newRow("compressed") << compressed << qint64(15);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise(5, 3, QImage::Format_RGB32).save(&buffer, "PNG");
    QTest::newRow("png") << png << qint64(15);
}

void tst_bitmaps::othersLeftToPlugin()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxPixels);
    bool untouched = false;
    const std::optional<QImage> read = readPlain(bytes, maxPixels, &untouched);
    QVERIFY(untouched);
    QCOMPARE(read.has_value(), QByteArray(QTest::currentDataTag()) == "whole");
}

QTEST_MAIN(tst_bitmaps)
#include "tst_bitmaps.moc"
