#pragma once

#include <QStringList>

class QTextDocument;
struct RtfDocument;

// A report as lines "align|size|b|u|text", one per run: align L, C or R for the first run of a
// paragraph and "+" for the runs after it; an empty paragraph gives one line with its own size only
// (no b, no u).
QStringList dumpDocument(const QTextDocument &doc);
// The same for a file read back by the strict RTF reader (sizes in half points halved).
QStringList dumpRtf(const RtfDocument &rtf);
