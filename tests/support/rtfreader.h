#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A strict reader for the RTF the program writes: balanced groups, known control words only,
// 7-bit ASCII, \'hh read as Windows-1252 and \uN as UTF-16. Anything else is an error.
struct RtfRun
{
    QString text;
    int size = 24; // half points
    bool bold = false;
    bool underline = false;
};

struct RtfParagraph
{
    QString align = QStringLiteral("l"); // l, c, r or j
    int size = 24;                       // the paragraph's own size, half points
    bool inTable = false;
    QList<RtfRun> runs;
    QString text() const;
};

struct RtfDocument
{
    QString error; // empty when the file was read whole
    QStringList fonts;
    QList<RtfParagraph> paragraphs;
    QList<int> cellEdges; // \cellx values, in order of appearance
    int rows = 0;
};

RtfDocument readRtf(const QByteArray &rtf);
