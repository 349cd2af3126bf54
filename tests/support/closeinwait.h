#pragma once

#include <QPointer>

namespace platform {
class Form;
}
class QWidget;

// A shown window to close in the middle of a wait, as a timer or the session's lock closes it:
// close() says whether it was closed at once there (closed, out of sight, out of the registry),
// though still there to be touched.
class CloseInAWait
{
public:
    explicit CloseInAWait(platform::Form *window);
    void close();
    bool closedInTheWait() const { return m_closed; }
    // After the handler: still there, out of sight.
    bool held() const;
    bool gone() const { return !form && !frame; }

    const QPointer<platform::Form> form;
    const QPointer<QWidget> frame;

private:
    platform::Form *m_window;
    bool m_closed = false;
};
