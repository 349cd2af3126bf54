/*
 * Keeps the chat port for the running program and reads and writes the port and the tutorial
 * switch in one settings file and section, through the platform's profile calls; reading turns bad
 * text into the defaults.
 */
#include "telecon/telecommodule.h"

#include "platform/profile.h"

namespace Telecommodule {

qint32 lngPort = DefaultPort;

// Parses base 10 after trimming, so " 8080 " gives 8080 while "70000", "0" or "80a" give 0.
qint32 portFromText(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok && v >= 1 && v <= 65535 ? qint32(v) : 0;
}

Preferences readPreferences()
{
    const QString file = QString::fromLatin1(SettingsFile);
    const QString section = QString::fromLatin1(SettingsSection);
    Preferences p;
    const qint32 port = portFromText(
        platform::profileString(file, section, QStringLiteral("Port"), QStringLiteral("600")));
    p.port = port > 0 ? port : DefaultPort;
    const QString tutorial =
        platform::profileString(file, section, QStringLiteral("Tutorial"), QStringLiteral("1"));
    bool ok = false;
    const qint64 t = tutorial.trimmed().toLongLong(&ok, 10);
    // Off only when the text reads as the number 0 ("0", " 00 "); missing or unreadable text
    // leaves it on.
    p.tutorial = !(ok && t == 0);
    return p;
}

void writePreferences(const Preferences &p)
{
    const QString file = QString::fromLatin1(SettingsFile);
    const QString section = QString::fromLatin1(SettingsSection);
    platform::writeProfileString(file, section, QStringLiteral("Port"), QString::number(p.port));
    platform::writeProfileString(file, section, QStringLiteral("Tutorial"),
                                 p.tutorial ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace Telecommodule
