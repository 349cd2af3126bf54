/*
 * Wires handlers onto a form's boxes: on focus a box takes the session word list named by a member
 * pointer, and on leaving a non-empty box its text goes to the number or e-mail check.
 */
#include "services/families.h"

#include "platform/controls.h"
#include "platform/form.h"
#include "services/mainmodule.h"

namespace families {
void attachWordList(platform::Form *form, QWidget *box, WordList list)
{
    form->whenFocused(box, [box, list] {
        Session &s = session();
        // The list is looked up at each focus, not at wiring, so a list made anew at a later
        // log-in is the one used; a list that is null is skipped.
        if (s.AutoCompleteOn && (s.*list))
            (s.*list)->setAutoCompleteTextbox(box);
    });
}

void checkNumberOnLeave(platform::Form *form, QWidget *box)
{
    form->whenLeft(box, [box] {
        const QString t = platform::boxText(box);
        if (!t.isEmpty())
            mainmodule::ValidateNumber(t, box);
    });
}

void checkEmailOnLeave(platform::Form *form, QWidget *box)
{
    form->whenLeft(box, [box] {
        const QString t = platform::boxText(box);
        if (!t.isEmpty())
            mainmodule::ValidateEmail(t, box);
    });
}

} // namespace families
