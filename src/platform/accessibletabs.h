#pragma once

class QTabWidget;

// Tabs as assistive technology is told of them: a tab drawn grey is reported disabled and cannot
// be pressed through the accessibility bus, as it cannot be clicked on screen. (Qt's own report
// gives every tab its bar's state, and its press opens a disabled tab all the same.)
namespace platform {

// Makes every tab bar of the program report its tabs so; the forms runtime does it once.
void installAccessibleTabs();

// Enables or disables a tab and tells assistive technology at once.
void setTabEnabled(QTabWidget *tabs, int index, bool enabled);

} // namespace platform
