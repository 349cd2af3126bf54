#pragma once

#include <QList>
#include <functional>

class QWidget;
class mdifrmzevra;

// Every window class of the program, each with the way a test opens it after a log-in (through
// its menu item where it has one). A new window gets its line in windowcatalog.cpp, and the tests
// that go over every window (the text-fits test) take it up.
struct WindowFactory
{
    const char *name;                             // the window's class
    std::function<QWidget *(mdifrmzevra *)> open; // returns the shown window
};

const QList<WindowFactory> &windowFactories();
