#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A print server of the test's own: cupsd on a socket in a temporary folder, found by the code
// under test through CUPS_SERVER (set here, before anything asks for a printer). Its queues are
// stopped, so a job that is accepted stays in the spool and its document can be read back.
class PrivateCups
{
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups &) = delete;
    PrivateCups &operator=(const PrivateCups &) = delete;

    // Empty when the server runs; otherwise what went wrong.
    QString error() const { return m_error; }

    // A queue offering the papers named (PPD names: "Letter", "A4"), `paper` its default.
    bool addQueue(const QString &name, const QStringList &papers, const QString &paper);
    bool setDefault(const QString &name);
    // The queue stops accepting jobs, as `cupsreject` does.
    bool reject(const QString &name);
    // The documents of the jobs the server took, oldest first.
    QStringList spooled() const;

private:
    bool admin(const QString &program, const QStringList &args, QString *output = nullptr);
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_error;
};
