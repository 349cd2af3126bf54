#pragma once

#include <QFont>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class QTextDocument;

// A report as composed: its steps, read from the requesting window on its thread and kept, so
// that the report can be written into a document of its own on any thread and as often as needed
// (the preview, each Print) without reading the window again. Attributes stay in force until set
// again; each append goes in at the end as plain text, and every line end in it (CRLF, LF or a
// lone CR) starts a new paragraph with the alignment in force.
class ReportScript
{
public:
    // The font of the document the steps are written into, before any step sets one.
    explicit ReportScript(const QFont &defaultFont = QFont()) : m_defaultFont(defaultFont) {}

    void setFont(const QString &family);
    void setSize(int points);
    void setBold(bool on);
    void setUnderline(bool on);
    void setAlignment(Qt::Alignment alignment);
    // Keeps the current paragraph on one line whatever the page width (the rule, the date line).
    void keepOnOneLine();
    void append(const QString &text);

    // The characters appended, line ends included: how much writing is to be done.
    qsizetype characters() const { return m_characters; }

    // Writes the steps into an empty document, in order. written is told the characters
    // appended so far after each step; a stop asked between steps leaves the document half
    // written and returns false.
    bool writeInto(QTextDocument *doc, const std::function<bool()> &stop = {},
                   const std::function<void(qsizetype written)> &written = {}) const;
    // A new document on the calling thread holding the report, with the default font; nullptr
    // when stopped.
    std::unique_ptr<QTextDocument>
    document(const std::function<bool()> &stop = {},
             const std::function<void(qsizetype written)> &written = {}) const;

private:
    struct Step
    {
        enum Kind { Font, Size, Bold, Underline, Alignment, KeepWhole, Append } kind;
        int value;
        QString text;
    };
    QFont m_defaultFont;
    QVector<Step> m_steps;
    qsizetype m_characters = 0;
};

// CRLF, LF and a lone CR each become one blank, so that a value prints on one line.
QString joinLines(const QString &text);
