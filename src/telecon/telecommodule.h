#pragma once

#include <QString>
#include <QtGlobal>

// The consultation room's module: its chat port and its settings file.
namespace Telecommodule {

// The port a host listens on and a member connects to; kept while the program runs.
extern qint32 lngPort;

constexpr qint32 DefaultPort = 600;
inline const char *const SettingsFile = "roomtalk.ini";
inline const char *const SettingsSection = "zevra";

// The settings as the file holds them: a port outside 1 to 65535 (or no number) reads as 600;
// the tutorial switch is off for 0 and on for anything else.
struct Preferences
{
    qint32 port = DefaultPort;
    bool tutorial = true;
};
Preferences readPreferences();
void writePreferences(const Preferences &p);

// A whole number from 1 to 65535 typed for a port, or 0 when the text is none.
qint32 portFromText(const QString &text);

} // namespace Telecommodule
