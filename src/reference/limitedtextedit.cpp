/*
 * Holds a several-line box to m_max characters. Each path that user input takes goes through
 * room(): key presses, input-method commits, and paste or drop. Key presses that do not fit are
 * dropped. Commits and pasted text are cut down to fit.
 */
#include "reference/limitedtextedit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

LimitedTextEdit::LimitedTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

// Counts the selection as free, since typing replaces it. With m_max 255, 250 characters and 3
// selected, room is 255 - (250 - 3) = 8. The result can be negative when the program put in longer
// text.
int LimitedTextEdit::room() const
{
    const QTextCursor c = textCursor();
    const int length = document()->characterCount() - 1; // the document's own end mark
    return m_max - (length - (c.selectionEnd() - c.selectionStart()));
}

void LimitedTextEdit::keyPressEvent(QKeyEvent *e)
{
    // Enter adds one line break. A printable character is an insertion only without Ctrl, Alt or
    // Meta. Deletion, movement and shortcuts always pass through.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QString typed = e->text();
    const bool inserts =
        enter || (!typed.isEmpty() && typed.at(0).isPrint() &&
                  !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)));
    // A key whose text does not fit is swallowed whole, not cut.
    if (inserts && room() < (enter ? 1 : int(typed.size()))) {
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent *e)
{
    const int left = room();
    // The pre-edit text is kept, and only the committed part is cut to the room left.
    if (e->commitString().size() > qMax(0, left)) {
        QInputMethodEvent cut(e->preeditString(), e->attributes());
        cut.setCommitString(e->commitString().left(qMax(0, left)), e->replacementStart(),
                            e->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
        return;
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    // CR LF and a lone CR become one LF each, so every break costs the one character that room()
    // counts.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const int left = qMax(0, room());
    if (text.size() > left) {
        text.truncate(left);
        // A cut after a high surrogate would leave half a pair, so that unit goes too.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    textCursor().insertText(text);
    ensureCursorVisible();
}
