#pragma once

#include <QString>
#include <stdexcept>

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
    // `cause` is a line in the user's words naming why (shown under the catch-all message);
    // `detail` a code of the layer that raised it (db::Fault for the database).
    RuntimeError(int number, const QString &what, const QString &cause = QString(), int detail = 0)
        : std::runtime_error(what.toStdString()), m_number(number), m_cause(cause), m_detail(detail)
    {
    }
    int number() const { return m_number; }
    const QString &cause() const { return m_cause; }
    int detail() const { return m_detail; }

private:
    int m_number;
    QString m_cause;
    int m_detail;
};
