#pragma once

#include <QString>

// The account password is kept as a salted slow hash (Argon2id through libsodium). A stored value
// without the hash prefix comes from a database written before and is compared as clear text.
namespace passwordhash {

bool isHashed(const QString &stored);
// Empty on failure (out of memory).
QString hash(const QString &password);
// True when the typed password matches the stored value, hashed or clear.
bool verify(const QString &stored, const QString &typed);
// Overwrites a string's characters before it is dropped.
void wipe(QString &text);

} // namespace passwordhash
