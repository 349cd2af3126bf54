#pragma once

#include "services/database.h"
#include "services/runtimeerror.h"

// For the database layer's own files alone: every failure it throws is made here.
namespace db {

// A database failure: what failed (a statement, a path) and the engine's or the system's words.
RuntimeError failure(const QString &what, Fault fault, const QString &said = QString());

} // namespace db
