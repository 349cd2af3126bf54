/*
 * Turns a report into text lines, one per run, so that a document built in memory and the same
 * report read back from RTF can be compared line for line. dumpDocument walks Qt blocks and their
 * fragments. dumpRtf walks the reader's paragraphs and runs, halving their half-point sizes.
 */
#include "support/reportdump.h"

#include "support/rtfreader.h"

#include <QTextBlock>
#include <QTextDocument>

namespace {
QString line(const QString &align, qreal size, bool bold, bool underline, const QString &text)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(align, QString::number(size), bold ? QStringLiteral("b") : QStringLiteral("-"),
             underline ? QStringLiteral("u") : QStringLiteral("-"), text);
}

QString alignOf(Qt::Alignment a)
{
    // Centre is tested before right, so a block with both flags set reads as C.
    if (a & Qt::AlignHCenter)
        return QStringLiteral("C");
    if (a & Qt::AlignRight)
        return QStringLiteral("R");
    return QStringLiteral("L");
}
} // namespace

QStringList dumpDocument(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QString align = alignOf(b.blockFormat().alignment());
        bool first = true;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // Weights from DemiBold up count as bold, so 600 and 700 both print b.
            out.append(line(first ? align : QStringLiteral("+"), f.fontPointSize(),
                            f.fontWeight() >= QFont::DemiBold, f.fontUnderline(),
                            it.fragment().text()));
            first = false;
        }
        if (first) {
            // An empty paragraph shows only its size: that is all a line of nothing keeps.
            out.append(line(align, b.charFormat().fontPointSize(), false, false, QString()));
        }
    }
    return out;
}

QStringList dumpRtf(const RtfDocument &rtf)
{
    QStringList out;
    for (const RtfParagraph &p : rtf.paragraphs) {
        // Justified RTF paragraphs print as L. alignOf does the same for a Qt block with neither
        // centre nor right set, so the two dumps agree.
        const QString align =
            p.align.toUpper() == QLatin1String("J") ? QStringLiteral("L") : p.align.toUpper();
        if (p.runs.isEmpty()) {
            // An empty paragraph takes its own size, so \fs20 gives 10.
            out.append(line(align, p.size / 2.0, false, false, QString()));
            continue;
        }
        bool first = true;
        for (const RtfRun &r : p.runs) {
            out.append(line(first ? align : QStringLiteral("+"), r.size / 2.0, r.bold, r.underline,
                            r.text));
            first = false;
        }
    }
    return out;
}
