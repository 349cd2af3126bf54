#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The code books as text: reading them and finding a typed text in them, without widgets.
namespace icdbook {

// The file's text: UTF-8, or Latin-1 when the bytes are not valid UTF-8 (the agencies publish
// Latin-1); CR LF made LF. Throws RuntimeError (file access) when the file cannot be read.
QString read(const QString &path);
QString decode(const QByteArray &bytes);

// The text folded for a search without regard to case, one UTF-16 unit for each unit, so that an
// offset in the folded text is the same offset in the text. A text passed by move is folded in
// its own buffer.
QString fold(QString text);

// Where the folded needle next occurs at or after `from`, else the first occurrence from the top;
// -1 when it occurs nowhere (or is empty).
qsizetype findNext(QStringView folded, QStringView needle, qsizetype from);

} // namespace icdbook
