#include "platform/rtfwriter.h"

#include <QColor>
#include <QHash>
#include <QIODevice>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

namespace platform {
namespace {

// Table lengths from the document are multiplied by this: 15 twips is 1/96 inch (1440 / 96).
constexpr int TwipsPerPixel = 15;

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int cp1252Byte(char32_t c)
{
    // Code points 0xA0 to 0xFF keep their value as bytes. Only 0x80 to 0x9F need the table search,
    // and -1 means the code page has no byte for the character.
    if (c >= 0xA0 && c <= 0xFF)
        return int(c);
    for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] && Cp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

void appendUnicode(QByteArray &out, char16_t unit)
{
    // RTF reads \u as a signed 16-bit number.
    out += "\\u" + QByteArray::number(qint16(unit)) + '?';
}

// Everything before the first paragraph.
QByteArray header(const QStringList &fonts, const QList<QColor> &colors, const RtfPage &page)
{
    // \deff0 makes font 0, always Courier New, the default.
    QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i)
        head += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + rtfText(fonts[i]) + ";}";
    head += "}\n";
    if (!colors.isEmpty()) {
        // The ';' right after \colortbl is an empty first entry, which is why colorIndex adds one.
        head += "{\\colortbl;";
        for (const QColor &c : colors)
            head += "\\red" + QByteArray::number(c.red()) + "\\green" +
                    QByteArray::number(c.green()) + "\\blue" + QByteArray::number(c.blue()) + ';';
        head += "}\n";
    }
    head += "\\paperw" + QByteArray::number(page.width) + "\\paperh" +
            QByteArray::number(page.height) + "\\margl" + QByteArray::number(page.margin) +
            "\\margr" + QByteArray::number(page.margin) + "\\margt" +
            QByteArray::number(page.margin) + "\\margb" + QByteArray::number(page.margin) + '\n';
    return head;
}

int halfPointsOf(qreal points)
{
    // Converts points to the half-points that \fs takes: 10.5 pt gives 21. A size below 0.25 pt is
    // raised to 1, so \fs is never 0.
    return qMax(1, qRound(points * 2));
}

class Writer
{
public:
    Writer(const QTextDocument &doc, const RtfPage &page) : m_doc(doc), m_page(page)
    {
        // Registered first so that Courier New is always index 0, the \deff0 font. writePlainRtf
        // starts its table the same way so that both produce the same header.
        fontIndex(QStringLiteral("Courier New"));
    }

    QByteArray run()
    {
        writeFrame(m_doc.rootFrame());
        return header(m_fonts, m_colors, m_page) + m_body + "}\n";
    }

private:
    int fontIndex(const QString &family)
    {
        int i = int(m_fonts.indexOf(family));
        if (i < 0) {
            m_fonts.append(family);
            i = int(m_fonts.size()) - 1;
        }
        return i;
    }

    int colorIndex(const QColor &c)
    {
        int i = int(m_colors.indexOf(c));
        if (i < 0) {
            m_colors.append(c);
            i = int(m_colors.size()) - 1;
        }
        return i + 1; // 0 is the reader's automatic colour
    }

    QString family(const QTextCharFormat &f) const
    {
        const QStringList families = f.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty())
            return families.first();
        // A format with no family, or an empty one, takes the document's default font.
        return m_doc.defaultFont().family();
    }

    int halfPoints(const QTextCharFormat &f) const
    {
        qreal pt = f.fontPointSize();
        // A format without its own size reports zero or less, and the document's default size is
        // used instead.
        if (pt <= 0)
            pt = m_doc.defaultFont().pointSizeF();
        return halfPointsOf(pt);
    }

    QByteArray charControls(const QTextCharFormat &f)
    {
        QByteArray out = "\\f" + QByteArray::number(fontIndex(family(f))) + "\\fs" +
                         QByteArray::number(halfPoints(f));
        if (f.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (f.fontItalic())
            out += "\\i";
        if (f.fontUnderline())
            out += "\\ul";
        // Only an explicit foreground brush that is not NoBrush gets \cf. Otherwise the reader's
        // automatic colour stays.
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
        return out;
    }

    static QByteArray alignment(Qt::Alignment a)
    {
        // Checked in the order centre, right, justify; anything else, including AlignLeft and
        // AlignLeading, becomes \ql.
        if (a & Qt::AlignHCenter)
            return "\\qc";
        if (a & (Qt::AlignRight | Qt::AlignTrailing))
            return "\\qr";
        if (a & Qt::AlignJustify)
            return "\\qj";
        return "\\ql";
    }

    void writeBlock(const QTextBlock &block, bool inTable)
    {
        // \pard and \plain reset paragraph and character properties so nothing carries over from
        // the previous paragraph. The block's own \fs sizes an empty paragraph.
        m_body += "\\pard";
        if (inTable)
            m_body += "\\intbl";
        m_body += "\\plain" + alignment(block.blockFormat().alignment()) + "\\fs" +
                  QByteArray::number(halfPoints(block.charFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            // Each fragment is in its own group, so its bold, colour or font ends at the closing
            // brace.
            m_body += '{' + charControls(frag.charFormat()) + ' ' + rtfText(frag.text()) + '}';
        }
    }

    // Blocks end with \par except the document's last, so that a reader gets back exactly the
    // paragraphs the document holds.
    void writeFrame(QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table);
                else
                    writeFrame(child);
                continue;
            }
            const QTextBlock block = it.currentBlock();
            writeBlock(block, false);
            // Only the root frame's final block goes without \par. A block that ends a nested
            // frame still gets one.
            const bool last = frame == m_doc.rootFrame() && !block.next().isValid();
            if (!last)
                m_body += "\\par\n";
        }
    }

    void writeTable(QTextTable *table)
    {
        const QTextTableFormat tf = table->format();
        const int cols = table->columns();
        const int left = qRound(tf.leftMargin() * TwipsPerPixel);
        // Columns without a fixed width share the width between the margins, less the indent,
        // equally. For example, 12240 − 2·1440 − 0 = 9360 twips over 3 columns gives 3120 each,
        // with edges at 3120, 6240 and 9360.
        const int usable = m_page.width - 2 * m_page.margin - left;
        QByteArray row = "\\trowd";
        if (tf.alignment() & Qt::AlignHCenter)
            row += "\\trqc";
        row += "\\trgaph" + QByteArray::number(qRound(tf.cellPadding() * TwipsPerPixel)) +
               "\\trleft" + QByteArray::number(left);
        const auto widths = tf.columnWidthConstraints();
        int edge = left;
        for (int c = 0; c < cols; ++c) {
            int w = usable / qMax(1, cols);
            if (c < widths.size() && widths[c].type() == QTextLength::FixedLength)
                w = qRound(widths[c].rawValue() * TwipsPerPixel);
            edge += w;
            // \cellx takes the cell's right edge rather than its width, so the widths add up in
            // edge.
            row += "\\cellx" + QByteArray::number(edge);
        }
        for (int r = 0; r < table->rows(); ++r) {
            // Every row carries its own definition, as readers expect.
            m_body += row + '\n';
            for (int c = 0; c < cols; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock block = it.currentBlock();
                    if (!block.isValid())
                        continue;
                    // Paragraphs inside a cell are separated by \par with none after the last,
                    // because \cell closes the cell.
                    if (it != cell.begin())
                        m_body += "\\par ";
                    writeBlock(block, true);
                }
                m_body += "\\cell ";
            }
            m_body += "\\row\n";
        }
        // Ends the table so the paragraph that follows is not read as part of it.
        m_body += "\\pard\n";
    }

    const QTextDocument &m_doc;
    RtfPage m_page;
    QStringList m_fonts;
    QList<QColor> m_colors;
    QByteArray m_body;
};

} // namespace

QByteArray rtfText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    // Works on UTF-16 units one at a time. A surrogate pair is the only case that takes two.
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u < 0x20 || u == 0x7F || u == QChar::ObjectReplacementCharacter) {
            // control characters and embedded objects have no text
        } else if (u < 0x80) {
            out += char(u);
        } else if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            appendUnicode(out, u);
            appendUnicode(out, text.at(++i).unicode());
        } else if (const int b = cp1252Byte(u); b >= 0) {
            // Written as two lowercase hex digits, zero-padded, so 0xE9 becomes \'e9.
            out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
        } else if (!ch.isSurrogate()) {
            appendUnicode(out, u);
        }
    }
    return out;
}

QByteArray toRtf(const QTextDocument &doc, const RtfPage &page)
{
    return Writer(doc, page).run();
}

bool writePlainRtf(QIODevice &out, const std::vector<QStringView> &lines, const QString &family,
                   qreal pointSize, const RtfPage &page)
{
    // A plain-text document breaks paragraphs where a cursor's insertText does.
    const auto isBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
               c == QChar(0xFDD0) || c == QChar(0xFDD1);
    };
    // The document's font joins the table with its first character.
    QStringList fonts{QStringLiteral("Courier New")};
    // The family joins the font table only when some character is not a break. A document holding
    // only empty paragraphs has no fragment that would ask for it. When the family is Courier New,
    // it stays at index 0.
    const bool anyText = std::any_of(lines.begin(), lines.end(), [&](QStringView line) {
        return std::any_of(line.begin(), line.end(), [&](QChar c) { return !isBreak(c); });
    });
    if (anyText && !fonts.contains(family))
        fonts.append(family);
    const QByteArray size = "\\fs" + QByteArray::number(halfPointsOf(pointSize));
    // indexOf gives -1 when the family was not added. That happens only when every paragraph is
    // empty, so run is then never written.
    const QByteArray run = "{\\f" + QByteArray::number(fonts.indexOf(family)) + size + ' ';
    QByteArray piece = header(fonts, {}, page);
    const auto paragraph = [&](QStringView text) {
        // Matches writeBlock for a plain-text block: an empty paragraph gets its controls but no
        // run group.
        piece += "\\pard\\plain\\ql" + size;
        if (!text.isEmpty())
            piece += run + rtfText(text.toString()) + '}';
    };
    // The i == 0 test writes one empty paragraph when there are no lines, as an empty document
    // still holds one block.
    for (size_t i = 0; i < lines.size() || i == 0; ++i) {
        if (i > 0)
            piece += "\\par\n";
        const QStringView line = i < lines.size() ? lines[i] : QStringView();
        qsizetype from = 0;
        for (qsizetype at = 0; at < line.size(); ++at) {
            // A break inside a line splits it further: "a\nb" writes paragraphs "a" and "b".
            if (isBreak(line[at])) {
                paragraph(line.mid(from, at - from));
                piece += "\\par\n";
                from = at + 1;
            }
        }
        paragraph(line.mid(from));
        // A piece is written once it reaches 64 KiB, so memory stays bounded for a long text. A
        // short write returns false, and what was already written stays on the device.
        if (piece.size() >= 64 * 1024) {
            if (out.write(piece) != piece.size())
                return false;
            piece.clear();
        }
    }
    piece += "}\n";
    return out.write(piece) == piece.size();
}

} // namespace platform
