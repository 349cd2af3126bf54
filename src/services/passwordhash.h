#pragma once

#include <QByteArray>
#include <QString>

class QLineEdit;

// The account password is kept as a salted slow hash (Argon2id through libsodium). A stored value
// without the hash prefix comes from a database written before and is compared as clear text.
namespace passwordhash {

// Typed clear text, held as UTF-8 bytes from the box to the hash. These bytes are overwritten
// when the value goes; the box's own buffer belongs to Qt and is only cleared.
class Secret
{
public:
    Secret() = default;
    ~Secret();
    Secret(Secret &&other) noexcept;
    Secret &operator=(Secret &&other) noexcept;
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;

    // Takes the text out of a password box and clears the box.
    static Secret take(QLineEdit *box);
    // From text a caller already holds (tests, the account a test seeds).
    static Secret fromText(const QString &text);

    bool isEmpty() const { return m_bytes.isEmpty(); }
    // Characters typed, as the minimum length counts them.
    int length() const;
    bool operator==(const Secret &other) const;
    bool operator!=(const Secret &other) const { return !(*this == other); }
    const QByteArray &utf8() const { return m_bytes; }
    // Overwrites the bytes now and leaves the value empty.
    void wipe();

private:
    explicit Secret(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QByteArray m_bytes;
};

bool isHashed(const QString &stored);
// True for a stored Argon2id hash whose parameters lie within safe bounds (8 MiB to 1 GiB of
// memory, 1 to 10 passes, one lane), in the exact form the encoder writes. Others could make a
// check run for hours or refuse the right password, so verify() never runs one.
bool isUsableHash(const QString &stored);
// True for a usable hash of another cost than hash() uses: the log-in hashes the password anew.
bool needsRehash(const QString &stored);
// A stored hash the check must not run: the account is damaged.
bool isDamaged(const QString &stored);
// Empty on failure (out of memory).
QString hash(const Secret &password);
QString hash(const QString &password);
// True when the typed password matches the stored value, hashed or clear; false for a damaged
// hash.
bool verify(const QString &stored, const Secret &typed);
bool verify(const QString &stored, const QString &typed);

// What checkAnswering found.
struct Checked
{
    bool match = false;
    // After a match with `rehash`: the password hashed anew at the program's own cost (empty
    // when it could not be).
    QString rehashed;
};
// verify(), and after a match with `rehash` hash(), off the window's thread: a hash at the highest
// cost accepted takes seconds, and meanwhile the window paints, its keys and clicks held back
// (platform::runAndWait, whose test hold holds the check before it starts). Returns when the
// check is done; the typed text is wiped then. A caller's window may have closed meanwhile (it is
// held as under any wait, platform::ModalWait).
Checked checkAnswering(const QString &stored, Secret typed, bool rehash);

} // namespace passwordhash
