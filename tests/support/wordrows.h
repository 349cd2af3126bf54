#pragma once

#include <QStringList>

class frmwordlisteditor;

// A word table's rows as the database holds them, and as an editor window lists them.
namespace wordrows {
void seed(const char *table, const QStringList &words);
QStringList stored(const char *table);
QStringList listed(const frmwordlisteditor *editor);
} // namespace wordrows
