/*
 * Closes a registered form through unloadForm, then records whether it went out of sight and out
 * of the Forms registry while its objects still exist.
 */
#include "support/closeinwait.h"

#include "platform/forms.h"

CloseInAWait::CloseInAWait(platform::Form *window)
    : form(window), frame(window->frame()), m_window(window)
{
}

void CloseInAWait::close()
{
    m_window->unloadForm();
    m_closed = form && frame && !frame->isVisible() && m_window->wasClosed() &&
               !platform::Forms::all().contains(m_window);
}

bool CloseInAWait::held() const
{
    return form && frame && !frame->isVisible() && m_window->wasClosed();
}
