#include "services/families.h"

#include "platform/form.h"
#include "services/mainmodule.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace families {
namespace {
QString textOf(QWidget *box)
{
    if (auto *le = qobject_cast<QLineEdit *>(box))
        return le->text();
    if (auto *pe = qobject_cast<QPlainTextEdit *>(box))
        return pe->toPlainText();
    if (auto *te = qobject_cast<QTextEdit *>(box))
        return te->toPlainText();
    return QString();
}
} // namespace

void attachWordList(platform::Form *form, QWidget *box, WordList list)
{
    form->whenFocused(box, [box, list] {
        Session &s = session();
        if (s.AutoCompleteOn && (s.*list))
            (s.*list)->setAutoCompleteTextbox(box);
    });
}

void checkNumberOnLeave(platform::Form *form, QWidget *box)
{
    form->whenLeft(box, [box] {
        const QString t = textOf(box);
        if (!t.isEmpty())
            mainmodule::ValidateNumber(t, box);
    });
}

void checkEmailOnLeave(platform::Form *form, QWidget *box)
{
    form->whenLeft(box, [box] {
        const QString t = textOf(box);
        if (!t.isEmpty())
            mainmodule::ValidateEmail(t, box);
    });
}

} // namespace families
