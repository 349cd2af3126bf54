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

// True when the file at path is as the program last left it (closed, with nothing beside it
// that opening it would apply), or is the very file a copy of the program holds open or held
// when it was cut off (whose journal is the program's own, for the engine to roll back).
bool leftByProgram(const QString &path);
// The file is open in this copy: a start beside it, or after this copy is cut off, may use it.
void recordHeld(const QString &path);
// The file as this copy closes it, when no other copy still holds it.
void recordClosed(const QString &path);

} // namespace db
