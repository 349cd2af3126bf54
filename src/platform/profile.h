#pragma once

#include <QString>

// Profile strings: a value by section and key in a small settings file kept in the user's
// configuration folder (an INI file, read and written through QSettings).
namespace platform {

// Path of a settings file given by name only.
QString profilePath(const QString &fileName);

// The value, at most 255 characters of it, or def when the file, section or key is missing.
QString profileString(const QString &fileName, const QString &section, const QString &key,
                      const QString &def);
// True when the value reached the file.
bool writeProfileString(const QString &fileName, const QString &section, const QString &key,
                        const QString &value);

} // namespace platform
