#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

class QTextDocument;

// Writes a report the way it is composed: attributes are set on the insertion point and stay in
// force until set again; each append goes in at the end as plain text. Every line end in an
// appended text (CRLF, LF or a lone CR) starts a new paragraph with the alignment in force.
class ReportWriter
{
public:
    explicit ReportWriter(QTextDocument *doc);

    void setFont(const QString &family);
    void setSize(int points);
    void setBold(bool on);
    void setUnderline(bool on);
    void setAlignment(Qt::Alignment alignment);
    // Keeps the current paragraph on one line whatever the page width (the rule, the date line).
    void keepOnOneLine();

    void append(const QString &text);

private:
    void formatChanged();

    QTextCursor m_cursor;
    QTextCharFormat m_char;
};

// CRLF, LF and a lone CR each become one blank, so that a value prints on one line.
QString joinLines(const QString &text);
