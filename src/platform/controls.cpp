/*
 * Reads the text a user sees in a widget by trying each known box type in turn, so callers need
 * not know which kind of box they hold.
 */
#include "platform/controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform {

QString boxText(const QWidget *box)
{
    if (auto *le = qobject_cast<const QLineEdit *>(box))
        return le->text();
    if (auto *pe = qobject_cast<const QPlainTextEdit *>(box))
        return pe->toPlainText();
    if (auto *te = qobject_cast<const QTextEdit *>(box))
        return te->toPlainText();
    if (auto *cb = qobject_cast<const QComboBox *>(box))
        return cb->currentText();
    // A null box, or any widget that is none of these types, fails every cast and ends here.
    return QString();
}

} // namespace platform
