#pragma once

#include <QString>

// Root reads and writes every file whatever its mode. Tests of unreadable or read-only folders
// drop that power from the calling thread while this object lives (threads started meanwhile
// inherit it); for other users it does nothing.
class ObeyFileModes
{
public:
    ObeyFileModes();
    ~ObeyFileModes();
    ObeyFileModes(const ObeyFileModes &) = delete;
    ObeyFileModes &operator=(const ObeyFileModes &) = delete;

private:
    bool m_dropped = false;
};

// The permission bits of a file or folder (0600, 0700...).
int fileMode(const QString &path);
