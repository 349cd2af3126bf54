/*
 * Defines ReportScript: a list of formatting and text steps that ReportWriter later replays at a
 * document's end. Format calls change the character format, or the block format of the current
 * paragraph. append breaks text at each line end into new paragraphs, which copy the block format
 * but clear non-breaking. writeInto reports the running character count and can be stopped between
 * steps.
 */
#include "reports/reportwriter.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {
const QRegularExpression &lineEnd()
{
    // \r\n comes first in the alternation, so a CRLF pair counts as one break and not two. The
    // Unicode paragraph and line separators count too.
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n|\u2029|\u2028"));
    return re;
}

// Writes the steps of a report into a document, at its end.
class ReportWriter
{
public:
    explicit ReportWriter(QTextDocument *doc);

    void setFont(const QString &family);
    void setSize(int points);
    void setBold(bool on);
    void setUnderline(bool on);
    void setAlignment(Qt::Alignment alignment);
    void keepOnOneLine();
    void append(const QString &text);

private:
    void formatChanged();

    // Always at the document's end, so every insert appends.
    QTextCursor m_cursor;
    QTextCharFormat m_char;
};
} // namespace

QString joinLines(const QString &text)
{
    QString out = text;
    // Each line end becomes one space: "a\r\nb" gives "a b", and "a\r\n\r\nb" gives "a  b".
    return out.replace(lineEnd(), QStringLiteral(" "));
}

ReportWriter::ReportWriter(QTextDocument *doc) : m_cursor(doc)
{
    m_cursor.movePosition(QTextCursor::End);
    // Starts from the format at the document's end, so unset properties keep the document's
    // defaults.
    m_char = m_cursor.charFormat();
    formatChanged();
}

void ReportWriter::setFont(const QString &family)
{
    m_char.setFontFamilies({family});
    formatChanged();
}

void ReportWriter::setSize(int points)
{
    m_char.setFontPointSize(points);
    formatChanged();
}

void ReportWriter::setBold(bool on)
{
    m_char.setFontWeight(on ? QFont::Bold : QFont::Normal);
    formatChanged();
}

void ReportWriter::setUnderline(bool on)
{
    m_char.setFontUnderline(on);
    formatChanged();
}

void ReportWriter::setAlignment(Qt::Alignment alignment)
{
    // Changes only the current paragraph. Later paragraphs inherit the alignment because append
    // copies the block format into each new block.
    QTextBlockFormat f = m_cursor.blockFormat();
    f.setAlignment(alignment);
    m_cursor.setBlockFormat(f);
}

void ReportWriter::keepOnOneLine()
{
    QTextBlockFormat f = m_cursor.blockFormat();
    f.setNonBreakableLines(true);
    m_cursor.setBlockFormat(f);
}

// An empty paragraph takes its height from its block character format: keep it in step so that
// empty lines have the size in force where they were made.
void ReportWriter::formatChanged()
{
    m_cursor.setCharFormat(m_char);
    // A length of 1 is just the block separator, meaning the paragraph has no text yet.
    if (m_cursor.block().length() <= 1)
        m_cursor.setBlockCharFormat(m_char);
}

// Splits text at each line end. "A\r\nB" inserts "A", starts a new paragraph, then inserts "B". A
// trailing break leaves the cursor in an empty new paragraph, and empty text inserts nothing.
void ReportWriter::append(const QString &text)
{
    qsizetype from = 0;
    auto it = lineEnd().globalMatch(text);
    while (true) {
        const bool more = it.hasNext();
        const auto match = more ? it.next() : QRegularExpressionMatch();
        const qsizetype to = more ? match.capturedStart() : text.size();
        if (to > from)
            m_cursor.insertText(text.mid(from, to - from), m_char);
        if (!more)
            break;
        QTextBlockFormat block = m_cursor.blockFormat();
        // Non-breaking holds for one paragraph only, so keepOnOneLine must be called again for
        // each line that needs it.
        block.setNonBreakableLines(false);
        m_cursor.insertBlock(block, m_char);
        from = match.capturedEnd();
    }
}

void ReportScript::setFont(const QString &family)
{
    m_steps.append({Step::Font, 0, family});
}

void ReportScript::setSize(int points)
{
    m_steps.append({Step::Size, points, QString()});
}

void ReportScript::setBold(bool on)
{
    m_steps.append({Step::Bold, on, QString()});
}

void ReportScript::setUnderline(bool on)
{
    m_steps.append({Step::Underline, on, QString()});
}

void ReportScript::setAlignment(Qt::Alignment alignment)
{
    m_steps.append({Step::Alignment, int(alignment), QString()});
}

void ReportScript::keepOnOneLine()
{
    m_steps.append({Step::KeepWhole, 0, QString()});
}

void ReportScript::append(const QString &text)
{
    m_steps.append({Step::Append, 0, text});
    // Counts line-break characters too, the same measure writeInto reports as done, so the final
    // total equals this count.
    m_characters += text.size();
}

// stop is asked before every step. When it answers true, the method returns false and leaves the
// document partly written. written receives the running total after each Append step.
bool ReportScript::writeInto(QTextDocument *doc, const std::function<bool()> &stop,
                             const std::function<void(qsizetype)> &written) const
{
    ReportWriter w(doc);
    qsizetype done = 0;
    for (const Step &step : m_steps) {
        if (stop && stop())
            return false;
        switch (step.kind) {
        case Step::Font:
            w.setFont(step.text);
            break;
        case Step::Size:
            w.setSize(step.value);
            break;
        case Step::Bold:
            w.setBold(step.value != 0);
            break;
        case Step::Underline:
            w.setUnderline(step.value != 0);
            break;
        case Step::Alignment:
            w.setAlignment(Qt::Alignment(step.value));
            break;
        case Step::KeepWhole:
            w.keepOnOneLine();
            break;
        case Step::Append:
            w.append(step.text);
            done += step.text.size();
            if (written)
                written(done);
            break;
        }
    }
    return true;
}

std::unique_ptr<QTextDocument>
ReportScript::document(const std::function<bool()> &stop,
                       const std::function<void(qsizetype)> &written) const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(m_defaultFont);
    // A stopped write returns null, and the partly written document is destroyed with its
    // unique_ptr.
    if (!writeInto(doc.get(), stop, written))
        return nullptr;
    return doc;
}
