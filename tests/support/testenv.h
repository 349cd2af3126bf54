#pragma once

#include "services/database.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>

class mdifrmzevra;

// A fresh program folder for one test: a new database, the shipped files, scripted message
// boxes and file dialogs, a recorded program end and a fresh session. Everything is undone when
// it goes out of scope. Shipped files over 1 MB are links to the originals: remove such a link
// before writing a file of that name.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv &) = delete;
    TestEnv &operator=(const TestEnv &) = delete;

    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const;

    // The one account; hashed=false stores the password as clear text, as an older file would.
    void seedAccount(const QString &user, const QString &password, bool hashed = true);
    // Rows of a table in stored order.
    static QVector<db::Row> rows(const QString &table);
    // The audit events written so far, "user|event" each.
    static QStringList auditEvents();

    // Logs in through the real log-in window and returns the main window.
    mdifrmzevra *login(const QString &user = QStringLiteral("Dr. Asha"),
                       const QString &password = QStringLiteral("secret-1"));

private:
    QTemporaryDir m_dir;
};

// Runs callback once a modal window is up (polled from the event loop), so a test can drive a
// dialog that the code under test shows with exec(). The callback receives the active modal
// widget.
void whenModal(std::function<void(QWidget *)> callback, int timeoutMs = 5000);

// Closes a dialog that a failing test left open, once the event loop runs, so the test ends.
void closeIfLeftOpen(QWidget *w);

// The search list's selected patient as the main window's patient items take it: false, after
// the message saying why, when there is none they open.
bool selectedPatient(qint64 &id);
