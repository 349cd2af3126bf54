/*
 * Reads and writes single values in an INI file in the user's generic configuration folder through
 * QSettings. Each call opens its own QSettings on the file, so nothing is cached between calls. A
 * write makes the folder first and syncs before it reports.
 */
#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

QString profilePath(const QString &fileName)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(fileName);
}

QString profileString(const QString &fileName, const QString &section, const QString &key,
                      const QString &def)
{
    QSettings s(profilePath(fileName), QSettings::IniFormat);
    s.beginGroup(section);
    const QVariant v = s.value(key);
    if (!v.isValid())
        return def;
    // A list (a value with commas) reads back as its text.
    const QString text = v.metaType().id() == QMetaType::QStringList
                             ? v.toStringList().join(QLatin1Char(','))
                             : v.toString();
    // A stored value longer than 255 characters is cut, so a 300-character value reads back as its
    // first 255.
    return text.left(255);
}

bool writeProfileString(const QString &fileName, const QString &section, const QString &key,
                        const QString &value)
{
    QDir().mkpath(QFileInfo(profilePath(fileName)).absolutePath());
    QSettings s(profilePath(fileName), QSettings::IniFormat);
    s.beginGroup(section);
    s.setValue(key, value);
    s.endGroup();
    s.sync();
    // sync() writes now, so status() tells whether this write reached the file rather than a later
    // one.
    return s.status() == QSettings::NoError;
}

} // namespace platform
