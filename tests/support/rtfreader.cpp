/*
 * Parses RTF bytes in a single pass into paragraphs of styled runs and stops at the first byte it
 * does not expect. Reader keeps one cursor i. Braces push and pop the character state, backslashes
 * go to controlWord, and other bytes become text through addText. endParagraph closes the current
 * paragraph and carries its alignment, size and table flag into the next one. Once doc.error is
 * set, the main loop ends and the document comes back holding what was read so far.
 */
#include "support/rtfreader.h"

#include <QSet>
#include <QStringDecoder>

QString RtfParagraph::text() const
{
    QString out;
    for (const RtfRun &r : runs)
        out += r.text;
    return out;
}

namespace {

struct CharState
{
    int size = 24;
    bool bold = false;
    bool underline = false;
    // Nested groups copy dest from the enclosing state, so text in any group inside the font table
    // is collected as font names until that group closes.
    int dest = 0; // 0 body, 1 font table, 2 colour table
};

// Words in this set without a branch in controlWord, such as \i or \cf, are accepted and ignored.
// Any other word fails the read.
const QSet<QByteArray> &knownWords()
{
    static const QSet<QByteArray> words = {
        "rtf",     "ansi",     "ansicpg",  "deff",  "uc",    "fonttbl", "f",      "fnil",
        "fmodern", "fcharset", "colortbl", "red",   "green", "blue",    "paperw", "paperh",
        "margl",   "margr",    "margt",    "margb", "pard",  "plain",   "ql",     "qc",
        "qr",      "qj",       "fs",       "b",     "i",     "ul",      "cf",     "par",
        "tab",     "line",     "u",        "trowd", "trqc",  "trgaph",  "trleft", "cellx",
        "intbl",   "cell",     "row"};
    return words;
}

class Reader
{
public:
    explicit Reader(const QByteArray &in) : s(in) {}

    RtfDocument run()
    {
        // The whole input is checked before parsing, so a non-ASCII byte anywhere is reported at
        // byte 0.
        for (char c : s)
            if (uchar(c) > 0x7F)
                return fail(QStringLiteral("a byte beyond ASCII"));
        if (!s.startsWith("{\\rtf1"))
            return fail(QStringLiteral("no {\\rtf1 header"));
        int depth = 0;
        while (i < s.size() && doc.error.isEmpty()) {
            const char c = s[i];
            if (c == '{') {
                stack.append(state);
                ++depth;
                ++i;
            } else if (c == '}') {
                if (stack.isEmpty())
                    return fail(QStringLiteral("unbalanced }"));
                // A font name not ended by ';' when its group closes is dropped, so its text does
                // not become the start of the next name.
                if (state.dest == 1 && !fontName.trimmed().isEmpty())
                    fontName.clear();
                state = stack.takeLast();
                --depth;
                ++i;
                // Only whitespace may follow the outermost closing brace: "{\rtf1 x}\n" reads,
                // while "{\rtf1 x}y" fails.
                if (depth == 0 && i < s.size() && !s.mid(i).trimmed().isEmpty())
                    return fail(QStringLiteral("text after the document group"));
            } else if (c == '\\') {
                controlWord(depth);
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else {
                addText(QString(QLatin1Char(c)));
                ++i;
            }
        }
        if (doc.error.isEmpty() && !stack.isEmpty())
            return fail(QStringLiteral("unbalanced {"));
        // open is set by text or by \pard, so trailing text without \par, or a lone \pard, still
        // yields a final paragraph.
        if (open)
            endParagraph();
        return doc;
    }

private:
    RtfDocument fail(const QString &why)
    {
        // For control words the cursor has already moved past the word, its number and one space
        // when the failure is reported.
        doc.error = why + QStringLiteral(" at byte ") + QString::number(i);
        return doc;
    }

    void addText(const QString &t)
    {
        if (state.dest == 1) {
            for (QChar ch : t) {
                if (ch == QLatin1Char(';')) {
                    doc.fonts.append(fontName.trimmed());
                    fontName.clear();
                } else {
                    fontName += ch;
                }
            }
            return;
        }
        if (state.dest != 0)
            return;
        open = true;
        // Text joins the last run when its formatting matches. For example, "ab", then \b0 while
        // not bold, then "c" gives the single run "abc".
        if (!para.runs.isEmpty()) {
            RtfRun &last = para.runs.last();
            if (last.size == state.size && last.bold == state.bold &&
                last.underline == state.underline) {
                last.text += t;
                return;
            }
        }
        para.runs.append({t, state.size, state.bold, state.underline});
    }

    void endParagraph()
    {
        doc.paragraphs.append(para);
        // Only align, size and inTable carry over, and runs start empty. \pard is what resets
        // align and inTable.
        const RtfParagraph next = para;
        para = RtfParagraph();
        para.align = next.align;
        para.size = next.size;
        para.inTable = next.inTable;
        open = false;
    }

    void controlWord(int depth)
    {
        ++i;
        if (i >= s.size()) {
            fail(QStringLiteral("a lone backslash"));
            return;
        }
        const char c = s[i];
        if (c == '\\' || c == '{' || c == '}') {
            addText(QString(QLatin1Char(c)));
            ++i;
            return;
        }
        if (c == '\'') {
            // The two hex digits after the quote are decoded as one Windows-1252 byte, and i then
            // skips the quote and both digits.
            const QByteArray hex = s.mid(i + 1, 2);
            bool ok = false;
            const int b = hex.toInt(&ok, 16);
            // The size check catches input that ends after one digit.
            if (!ok || hex.size() != 2) {
                fail(QStringLiteral("a bad \\' escape"));
                return;
            }
            QStringDecoder dec("windows-1252");
            addText(dec(QByteArray(1, char(b))));
            i += 3;
            return;
        }
        QByteArray word;
        while (i < s.size() && std::isalpha(uchar(s[i])))
            word += s[i++];
        if (word.isEmpty()) {
            fail(QStringLiteral("an unknown control symbol"));
            return;
        }
        QByteArray num;
        // A parameter is an optional minus sign followed by digits. One following space is a
        // delimiter and is consumed, so it never becomes text.
        if (i < s.size() && (s[i] == '-' || std::isdigit(uchar(s[i])))) {
            num += s[i++];
            while (i < s.size() && std::isdigit(uchar(s[i])))
                num += s[i++];
        }
        if (i < s.size() && s[i] == ' ')
            ++i;
        if (!knownWords().contains(word)) {
            fail(QStringLiteral("unknown control word \\") + QString::fromLatin1(word));
            return;
        }
        const bool hasNum = !num.isEmpty();
        const int n = num.toInt();
        if (word == "fonttbl") {
            state.dest = 1;
        } else if (word == "colortbl") {
            state.dest = 2;
        } else if (word == "pard") {
            para.align = QStringLiteral("l");
            para.inTable = false;
            open = true;
        } else if (word == "plain") {
            state.size = 24;
            state.bold = state.underline = false;
        } else if (word == "ql" || word == "qc" || word == "qr" || word == "qj") {
            para.align = QString(QLatin1Char(word[1]));
        } else if (word == "fs") {
            state.size = n;
            // Only \fs at depth 1, directly inside the document group, sets the paragraph's own
            // size. Inside nested groups it changes only the runs.
            if (depth == 1)
                para.size = n;
        } else if (word == "b") {
            // \b and \b1 turn bold on, and \b0 turns it off.
            state.bold = !hasNum || n != 0;
        } else if (word == "ul") {
            state.underline = !hasNum || n != 0;
        } else if (word == "par") {
            endParagraph();
        } else if (word == "cell") {
            para.inTable = true;
            endParagraph();
        } else if (word == "intbl") {
            para.inTable = true;
        } else if (word == "tab") {
            addText(QStringLiteral("\t"));
        } else if (word == "line") {
            addText(QString(QChar::LineSeparator));
        } else if (word == "cellx") {
            doc.cellEdges.append(n);
        } else if (word == "row") {
            ++doc.rows;
        } else if (word == "u") {
            // Negative parameters are the signed form of code units above 32767, so -3 gives
            // U+FFFD.
            addText(QString(QChar(char16_t(n < 0 ? n + 65536 : n))));
            // \uc1: one fallback character follows
            if (i < s.size() && s[i] != '\\' && s[i] != '{' && s[i] != '}')
                ++i;
        }
    }

    const QByteArray s;
    qsizetype i = 0;
    RtfDocument doc;
    CharState state;
    QList<CharState> stack;
    RtfParagraph para;
    bool open = false;
    QString fontName;
};

} // namespace

RtfDocument readRtf(const QByteArray &rtf)
{
    return Reader(rtf).run();
}
