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

    // A queue offering the papers named (PPD names: "Letter", "A4", "A5", "Executive" and
    // "w288h432", a 4 x 6 in label), `paper` its default. Every paper leaves 18 pt unprinted at
    // the left and right edges, 36 pt at the top and bottom.
    bool addQueue(const QString &name, const QStringList &papers, const QString &paper);
    bool removeQueue(const QString &name);
    bool setDefault(const QString &name);
    // The queue stops accepting jobs, as `cupsreject` does.
    bool reject(const QString &name);
    // The documents of the jobs the server took, oldest first.
    QStringList spooled() const;
    // Where the server listens (CUPS_SERVER).
    QString socket() const { return m_socket; }

private:
    bool admin(const QString &program, const QStringList &args, QString *output = nullptr);
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_error;
    QString m_socket;
};
