#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Rich text files written by the program itself: reports and the chat transcript. The writer
// keeps to the plain core of the format (font table, paragraphs with alignment, bold, underline,
// size, simple tables) so that any word processor opens the result.
namespace platform::rtf {

// Text made safe for the body of a file: "\", "{" and "}" escaped, Windows-1252 characters as
// \'hh, others as \uN? (N the signed 16-bit code unit), line breaks as \line, tabs as \tab.
QByteArray escape(QStringView text);

// The whole document as the bytes of a file.
QByteArray fromDocument(const QTextDocument &document);

} // namespace platform::rtf
