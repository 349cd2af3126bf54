/*
 * Keeps process-wide state in file-local globals: a program folder that can be overridden, steps
 * to run at the end, a flag that the end was asked for, a clock that can be pinned and a beep
 * counter. Each has a setter that tests use. endProgram stops worker jobs first. It then either
 * returns, when the end is only recorded, or runs the steps newest first and exits without running
 * destructors or exit handlers.
 */
#include "platform/program.h"
#include "platform/programend.h"

#include "platform/worker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {
QString g_folder;
bool g_recordEnd = false;
std::vector<void (*)()> g_atEnd;
bool g_ended = false;
QDateTime g_pinned;
} // namespace

QString appTitle()
{
    return QStringLiteral("zevra");
}

QString programFolder()
{
    if (!g_folder.isEmpty())
        return g_folder;
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString &folder)
{
    g_folder = QDir(folder).absolutePath();
}

QString programPath(const QString &name)
{
    return QDir(programFolder()).filePath(name);
}

bool makePrivateFolder(const QString &path)
{
    const QFileInfo fi(path);
    if (fi.isDir())
        return true;
    // Each folder made on the way is private too (a backup's picture in a sub-folder makes two).
    const QString parent = fi.absolutePath();
    // This stops the recursion at the root, where a path's parent is the path itself.
    if (parent != fi.absoluteFilePath() && !makePrivateFolder(parent))
        return false;
    // When mkdir fails because the folder appeared meanwhile, the isDir check still counts it as
    // made.
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
           QFileInfo(path).isDir();
}

void endProgram()
{
    g_ended = true;
    // Files being written off the window's thread are left whole, not cut off mid-way.
    WorkerJob::stopAll();
    if (g_recordEnd)
        return;
    for (auto step = g_atEnd.rbegin(); step != g_atEnd.rend(); ++step)
        (*step)();
    std::fflush(nullptr);
    // _Exit runs no atexit handlers or static destructors, which is why the registered steps and
    // the stream flush come just before it.
    std::_Exit(0);
}

void atProgramEnd(void (*step)())
{
    g_atEnd.push_back(step);
}

bool programEnded()
{
    return g_ended;
}
void setEndProgramRecorded(bool recorded)
{
    g_recordEnd = recorded;
}
void resetProgramEnded()
{
    g_ended = false;
}

QDateTime now()
{
    // A default-constructed QDateTime is invalid, so unpinNow returns the clock to the real time.
    return g_pinned.isValid() ? g_pinned : QDateTime::currentDateTime();
}
void pinNow(const QDateTime &when)
{
    g_pinned = when;
}
void unpinNow()
{
    g_pinned = QDateTime();
}

namespace {
int g_beeps = 0;
}

void beep()
{
    ++g_beeps;
    QApplication::beep();
}

int beepCount()
{
    return g_beeps;
}

} // namespace platform
