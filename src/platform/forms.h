#pragma once

#include "platform/form.h"

#include <QHash>
#include <QPointer>
#include <typeindex>

class QMainWindow;
class QMdiArea;

namespace platform {

// The registry of loaded windows: one instance per window class, as a desktop forms runtime keeps.
class Forms
{
public:
    // Loads the window when it is not loaded (its constructor and Form_Load run), returns it.
    template <class T> static T *load()
    {
        if (T *f = loaded<T>())
            return f;
        T *f = new T();
        adopt(std::type_index(typeid(T)), f);
        return f;
    }
    // Loads when needed and shows not modal, bringing it to the front.
    template <class T> static T *show()
    {
        T *f = load<T>();
        if (f)
            f->showForm();
        return f;
    }
    template <class T> static T *loaded()
    {
        return static_cast<T *>(find(std::type_index(typeid(T))));
    }
    template <class T> static void unload()
    {
        if (T *f = loaded<T>())
            f->unloadForm();
    }

    static void setMainWindow(QMainWindow *main, QMdiArea *area);
    static QMainWindow *mainWindow();
    static QMdiArea *mdiArea();

    // Every loaded form, for the session lock and for tests.
    static QList<Form *> all();
    // Tests: drop every window at once.
    static void unloadAll();

private:
    static void adopt(std::type_index type, Form *form);
    static Form *find(std::type_index type);
    static void forget(Form *form);
    // A window closed during a modal wait: kept, hidden, until the outermost wait is over.
    static void keepUntilWaitsEnd(Form *form);
    friend class Form;
    friend class ModalWait;
};

// Held by every wait that runs the event loop inside a handler: a message box, a file dialog, a
// modal window, the print server's answer, the password check. The event loop runs meanwhile, and
// with it whatever closes a window: its Close pressed through the accessibility bus (which no
// modal box holds back), a timer, the session's lock-out. A window closed then is hidden and
// forgotten at once, as ever, but deleted only once the outermost wait is over and the handler
// that waited has returned. So the handler never meets a window deleted under it: it asks
// Form::wasClosed() once the wait returns, and stops when so.
class ModalWait
{
public:
    ModalWait();
    ~ModalWait();
    static bool active();

private:
    Q_DISABLE_COPY(ModalWait)
};

// The one way a handler lets the events pending now run (a repaint before a long read, a socket's
// news) without a box of its own: a wait like the others, the handler asking Form::wasClosed()
// once it returns. The user's own clicks and keys wait for the handler's end, as under a modal box.
void runPendingEvents();

} // namespace platform
