#include "platform/rtfwriter.h"

#include "platform/windows1252.h"

#include <QHash>

#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace platform::rtf {
namespace {

// Text width of a letter page with one-inch margins, for tables sized in percent.
constexpr int PageTextTwips = 9360;

class Writer
{
public:
    explicit Writer(const QTextDocument &doc) : m_doc(doc)
    {
        m_defaultFamily = doc.defaultFont().family();
        const qreal pt = doc.defaultFont().pointSizeF();
        m_defaultPoints = pt > 0 ? pt : 12;
    }

    QByteArray run()
    {
        QByteArray body;
        writeFrame(m_doc.rootFrame(), body, false);
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil " + escape(m_fonts[i]) + ";}";
        if (m_fonts.isEmpty())
            out += "{\\f0\\fnil " + escape(m_defaultFamily) + ";}";
        out += "}\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    int fontIndex(const QString &family)
    {
        int i = m_fonts.indexOf(family);
        if (i < 0) {
            m_fonts.append(family);
            i = int(m_fonts.size()) - 1;
        }
        return i;
    }

    void writeFrame(QTextFrame *frame, QByteArray &out, bool inTable)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table, out);
                else
                    writeFrame(child, out, inTable);
            } else {
                writeBlock(it.currentBlock(), out, inTable, false);
            }
        }
    }

    void writeBlock(const QTextBlock &block, QByteArray &out, bool inTable, bool lastInCell)
    {
        out += "\\pard";
        if (inTable)
            out += "\\intbl";
        const Qt::Alignment a = block.blockFormat().alignment();
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else
            out += "\\ql";
        out += ' ';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            const QTextCharFormat cf = f.charFormat();
            QString family = cf.fontFamilies().toStringList().value(0);
            if (family.isEmpty())
                family = m_defaultFamily;
            const qreal pt = cf.fontPointSize() > 0 ? cf.fontPointSize() : m_defaultPoints;
            out += "{\\f" + QByteArray::number(fontIndex(family)) + "\\fs" +
                   QByteArray::number(qRound(pt * 2));
            if (cf.fontWeight() >= QFont::Bold)
                out += "\\b";
            if (cf.fontUnderline())
                out += "\\ul";
            out += ' ';
            out += escape(f.text());
            out += '}';
        }
        // In a table the cell's last paragraph ends with \cell instead of \par.
        out += lastInCell ? "\\cell\n" : "\\par\n";
    }

    void writeTable(QTextTable *table, QByteArray &out)
    {
        const int cols = table->columns();
        const QList<QTextLength> widths = table->format().columnWidthConstraints();
        QList<int> rights;
        int right = 0;
        for (int c = 0; c < cols; ++c) {
            int w = PageTextTwips / qMax(1, cols);
            if (c < widths.size()) {
                const QTextLength &l = widths[c];
                if (l.type() == QTextLength::FixedLength)
                    w = qRound(l.rawValue() * 15); // pixels at 96 dpi
                else if (l.type() == QTextLength::PercentageLength)
                    w = qRound(l.rawValue() * PageTextTwips / 100);
            }
            right += qMax(w, 1);
            rights.append(right);
        }
        for (int r = 0; r < table->rows(); ++r) {
            out += "\\trowd";
            QList<QTextTableCell> cells;
            for (int c = 0; c < cols;) {
                const QTextTableCell cell = table->cellAt(r, c);
                const int span = qMax(1, cell.columnSpan());
                cells.append(cell);
                out += "\\cellx" + QByteArray::number(rights[qMin(cols, c + span) - 1]);
                c += span;
            }
            out += '\n';
            for (const QTextTableCell &cell : cells) {
                // A cell covered by a row span above is written empty.
                if (cell.row() != r) {
                    out += "\\pard\\intbl \\cell\n";
                    continue;
                }
                QList<QTextBlock> blocks;
                for (auto it = cell.begin(); !it.atEnd(); ++it)
                    if (!it.currentFrame())
                        blocks.append(it.currentBlock());
                if (blocks.isEmpty()) {
                    out += "\\pard\\intbl \\cell\n";
                    continue;
                }
                for (int i = 0; i < blocks.size(); ++i)
                    writeBlock(blocks[i], out, true, i == blocks.size() - 1);
            }
            out += "\\row\n";
        }
    }

    const QTextDocument &m_doc;
    QString m_defaultFamily;
    qreal m_defaultPoints = 12;
    QStringList m_fonts;
};

// The code page's byte for a character, or -1 when it has none.
int windows1252Byte(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    static const QHash<char16_t, int> high = [] {
        QHash<char16_t, int> h;
        for (int b = 0x80; b < 0xA0; ++b) {
            const char byte = char(b);
            h.insert(fromWindows1252(QByteArrayView(&byte, 1)).at(0).unicode(), b);
        }
        return h;
    }();
    return high.value(ch, -1);
}

} // namespace

QByteArray escape(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        switch (ch) {
        case '\\':
            out += "\\\\";
            continue;
        case '{':
            out += "\\{";
            continue;
        case '}':
            out += "\\}";
            continue;
        case '\t':
            out += "\\tab ";
            continue;
        case '\n':
        case 0x2028: // a line break inside a paragraph
            out += "\\line ";
            continue;
        default:
            break;
        }
        if (ch < 0x20)
            continue;
        if (ch < 0x80) {
            out += char(ch);
            continue;
        }
        const int b = windows1252Byte(ch);
        if (b >= 0) {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += "\\u" + QByteArray::number(int(qint16(ch))) + '?';
        }
    }
    return out;
}

QByteArray fromDocument(const QTextDocument &document)
{
    return Writer(document).run();
}

} // namespace platform::rtf
