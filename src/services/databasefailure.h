#pragma once

#include "services/database.h"
#include "services/runtimeerror.h"

// For the database layer's own files alone: every failure it throws is made here.
namespace db {

// A database failure: what failed (a statement, a path) and the engine's or the system's words.
RuntimeError failure(const QString &what, Fault fault, const QString &said = QString());

} // namespace db

// What the program left of its live file, kept outside it (databasecheck.cpp).
namespace db {

// How the program left the file at path.
enum class Left {
    AsItWas, // closed by the last copy, unchanged since, nothing beside it that opening applies
    Held,    // the very file a copy had open: one runs still, or one was cut off holding it
    No,      // another file, or changed since
};
Left leftByProgram(const QString &path);
// The file a copy was cut off holding: its rollback journal rolled back by the engine, as after
// any crash. The program writes no log: one beside the file is left for the check to refuse.
void rollBackCutOff(const QString &path);
// No other copy of the program runs on the folder of path (none holds its lock).
bool aloneOnFolder(const QString &path);
// The file is open in this copy: a start beside it, or after this copy is cut off, may use it.
void recordHeld(const QString &path);
// The file as this copy closes it, when no other copy still holds it.
void recordClosed(const QString &path);

} // namespace db
