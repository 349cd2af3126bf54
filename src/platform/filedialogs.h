#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// File dialogs behind a seam, like message boxes: tests queue the chosen paths (an empty string
// stands for Cancel) and read back what was asked.
namespace platform {

QString openFileName(const QString &caption, const QString &dir, const QString &filter);
// confirmOverwrite false: the caller asks before replacing a file itself.
QString saveFileName(const QString &caption, const QString &dir, const QString &filter,
                     bool confirmOverwrite = true);
QString existingDirectory(const QString &caption, const QString &dir);

// A filter written "description|*.a;*.b" as Qt's dialogs take it, "description (*.a *.b *.A
// *.B)": the patterns then match any letter case.
QString qtFilter(const QString &filter);

namespace filedialogscript {
void start();
void stop();
void answer(const QString &path);
const QStringList &asked(); // the captions, in order
// Runs at each dialog while it waits, before the answer is taken.
void onShow(std::function<void(const QString &caption)> hook);
} // namespace filedialogscript

} // namespace platform
