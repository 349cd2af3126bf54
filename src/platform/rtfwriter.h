#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

class QIODevice;
class QTextDocument;

namespace platform {

// The sheet a document is written for, in twips (1440 to the inch).
struct RtfPage
{
    int width = 12240;
    int height = 15840;
    int margin = 1440;
};

// Writes a document as RTF that word processors open: a font table led by "Courier New", the
// page, one \pard per paragraph with its alignment and size, runs with size, bold, italic,
// underline and colour, tables as \trowd rows. The result is 7-bit ASCII.
QByteArray toRtf(const QTextDocument &doc, const RtfPage &page = {});

// Lines of plain text written exactly as toRtf writes a plain-text document (setPlainText of the
// lines joined by line feeds) whose default font is the family at the size given, to the device
// a piece at a time: it touches no widget or document, so a long text can be written off the
// window's thread. False when the device takes less than it is given.
bool writePlainRtf(QIODevice &out, const std::vector<QStringView> &lines, const QString &family,
                   qreal pointSize, const RtfPage &page = {});

// Text as RTF: \, { and } escaped, Windows-1252 characters as \'hh, the rest as \uN?, tabs as
// \tab, other control characters dropped.
QByteArray rtfText(const QString &text);

} // namespace platform
