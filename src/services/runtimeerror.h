#pragma once

#include <QString>
#include <stdexcept>

// A failure a handler reports through ReportError: the number chooses the message.
namespace err {
constexpr int TextNotFound = 380;      // a searched text is not there
constexpr int FileNotFound = 53;       // a picture or other file is missing
constexpr int DeviceUnavailable = 68;  // a drive that is not ready
constexpr int NoCurrentRecord = 3021;  // a table or query without the row asked for
constexpr int InvalidRow = 30009;      // a grid row that does not exist
constexpr int DatabaseFailure = 3049;  // the database could not be opened, read or written
constexpr int FileAccess = 75;         // a file or folder could not be written
} // namespace err

class RuntimeError : public std::runtime_error
{
public:
    RuntimeError(int number, const QString &what)
        : std::runtime_error(what.toStdString()), m_number(number)
    {
    }
    int number() const { return m_number; }

private:
    int m_number;
};
