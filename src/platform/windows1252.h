#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text on the wire between clinic computers is in the Windows-1252 code page. Our own table, so
// the result does not depend on which codecs the Qt build carries. The five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 and so on, both ways.
namespace platform {

QString fromWindows1252(QByteArrayView bytes);
// Characters the code page lacks become "?".
QByteArray toWindows1252(const QString &text);

} // namespace platform
