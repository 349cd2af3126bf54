#pragma once

#include <QString>
#include <stdexcept>

namespace db {
// Why the database or a file failed (database.h names the causes).
enum class Fault : int;
} // namespace db

// A failure a handler reports through ReportError: the number chooses the message.
namespace err {
constexpr int TextNotFound = 380;     // a searched text is not there
constexpr int FileNotFound = 53;      // a picture or other file is missing
constexpr int DeviceUnavailable = 68; // a drive that is not ready
constexpr int NoCurrentRecord = 3021; // a table or query without the row asked for
constexpr int InvalidRow = 30009;     // a grid row that does not exist
constexpr int DatabaseFailure = 3049; // the database could not be opened, read or written
constexpr int FileAccess = 75;        // a file or folder could not be written
} // namespace err

class RuntimeError : public std::runtime_error
{
public:
    // `what` says what failed, for the log: the statement (its values are never in it), a path,
    // and the engine's or the system's words. `cause` is a line in the user's words naming why
    // (shown under the catch-all message); `reason` the same for code to act on; `said` the
    // engine's or the system's own words alone, which `what` ends with.
    RuntimeError(int number, const QString &what, const QString &cause = QString(),
                 db::Fault reason = {}, const QString &said = QString())
        : std::runtime_error(what.toStdString()), m_number(number), m_cause(cause),
          m_reason(reason), m_said(said)
    {
    }
    int number() const { return m_number; }
    const QString &cause() const { return m_cause; }
    db::Fault reason() const { return m_reason; }
    const QString &said() const { return m_said; }

private:
    int m_number;
    QString m_cause;
    db::Fault m_reason;
    QString m_said;
};
