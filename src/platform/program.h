#pragma once

#include "platform/dates.h"

#include <QDateTime>
#include <QString>

// What the desktop gives a program about itself: its folder, its title, its clock and its end.
namespace platform {

// The application title, used for captions and message-box titles.
QString appTitle();

// Folder of the executable; tests point it at a temporary folder.
QString programFolder();
void setProgramFolder(const QString &folder);
// Path of a file or folder in the program folder.
QString programPath(const QString &name);
// Makes a folder (and the missing folders above it) that only the program's user may open, as
// patient data need; true when it is a folder afterwards.
bool makePrivateFolder(const QString &path);

// Ends the process at once: no window's closing handler runs. Work on a worker thread is stopped
// at its next safe point first (WorkerJob). Tests switch the end to a recorder; callers return
// right after calling it.
void endProgram();
bool programEnded();
void setEndProgramRecorded(bool recorded);
void resetProgramEnded();

// The date and time for audit rows and stamps; tests can pin it.
QDateTime now();
void pinNow(const QDateTime &when);
void unpinNow();

// System beep.
void beep();
// Beeps so far in this run, for tests.
int beepCount();

} // namespace platform
