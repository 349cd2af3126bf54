#pragma once

#include "services/runtimeerror.h"

#include <QString>

class QWidget;

// The procedures every window calls: the account read, the audit append, the folder test, the
// number and e-mail checks and the error reporter.
namespace mainmodule {

// Copies the account's name and stored password into the session. False when there is no
// account (no row, or an empty name or password).
bool LoadUserCredentials();

// Appends user, event, the date and the time to the audit log. Throws on failure, for the
// caller's handling.
void AppendAuditRow(const QString &user, const QString &event);

bool FolderExists(const QString &path);

// The rules alone, for tables of cases.
bool isNumber(const QString &text);
bool isEmail(const QString &text);

// Checks a box's text; a refused value is removed and the focus goes back to the box.
void ValidateNumber(const QString &text, QWidget *box);
void ValidateEmail(const QString &text, QWidget *box);

// Reports a run-time failure by its number. The catch-all message ends the program on any
// answer but OK.
// `cause`, when given, is a line naming why, shown under the catch-all message. Every report is
// logged (category zevra.failure, to the standard error, which the desktop session keeps in its
// journal) with the number and the cause.
void ReportError(int number, QWidget *box = nullptr, const QString &cause = QString());
// The same for a failure thrown: the log has what failed (the statement without its values, a
// path) and the engine's or the system's words.
void ReportError(const RuntimeError &e, QWidget *box = nullptr);

// Runs one step that may fail: a failure is reported and false returned, for the caller to end
// or go on as its own rules say.
template <class Run> bool reported(const Run &run)
{
    try {
        run();
        return true;
    } catch (const RuntimeError &e) {
        ReportError(e);
        return false;
    }
}

// Fills the five session word lists from their tables, in the log-in's order.
void FillWordLists();

// Empties a text box or an editable combo box.
void clearBox(QWidget *box);

} // namespace mainmodule
