#pragma once

#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QMarginsF>
#include <QPageSize>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <cups/cups.h>

class QLocalSocket;

// A print server of the test's own, speaking just enough IPP over HTTP on a local socket that
// CUPS_SERVER names while it lives: queues with their papers, a default, the documents of the
// jobs it takes written to a folder, and answers as late, odd or broken as a test asks. It runs
// on the test's thread, so it answers while the window waits with its events going on.
class ScriptedCups : public QObject
{
public:
    struct Queue
    {
        QString name;
        QPageSize paper;
        QMarginsF unprintable; // points
    };
    struct System
    {
        QList<Queue> queues;
        int defaultQueue = 0; // an index in queues; -1: none is the default
        // Not empty: the name the server gives as its default, whatever its queues.
        QString defaultName;
        // Accepted jobs are written here as job1.pdf, job2.pdf, ...; a folder that cannot be
        // written refuses the document with the file's error.
        QString spool;
        // Not empty: every job is refused with this reason.
        QString refusal;
        int morePapers = 0;   // papers every queue offers besides its own
        int morePrinters = 0; // queues listed besides those above, by name only
        // What becomes of a job once its document is in, as its state is asked (so a system
        // installed later changes it): its state, the keywords and the printer's words given
        // with it.
        int jobState = IPP_JSTATE_PENDING;
        QByteArray jobReasons = "none";
        QString jobPrinterMessage;
        // Not empty: every queue is stopped, and says this as its state message.
        QString stoppedBecause;
    };
    enum class Way {
        Normal,
        CutOff,   // half the answer, then the connection closes
        Garbage,  // an HTTP answer whose body is no IPP
        NotHttp,  // a line that is no HTTP at all
        Huge,     // 200 MB, its length announced
        Streamed, // 200 MB sent as it is read, its length not announced
        Silent,   // never an answer: the clock runs out
        Lost,     // never an answer, the request dropped unread: the clock runs out
        Canceled, // answered, and the job then canceled (Send-Document only)
        Nested,   // a well-formed start, then 160,000 collections each inside the last
    };

    ScriptedCups();
    ~ScriptedCups() override;

    void install(const System &system);
    // Requests of `operation` (0: every request) are answered this way.
    void answer(int operation, Way way);
    // Before answering a request of `operation` (0: every request), the printing clock moves on
    // `ms`: a server that takes its time.
    void takeTime(int operation, int ms);
    // While held, answers wait until release() gives leave for as many more; hold(false)
    // answers all that wait and holds no more.
    void hold(bool on = true);
    void release(int answers);
    // The operations asked for, oldest first, and the printers they named.
    QList<int> operations() const { return m_operations; }
    QStringList printersNamed() const { return m_printersNamed; }

private:
    void onConnection();
    void onReadable(QLocalSocket *socket);
    void answerNext();
    void respond(QLocalSocket *socket, const QByteArray &request, const QByteArray &document);
    QByteArray answerTo(int operation, ipp_t *request, const QByteArray &document, Way way);

    QTemporaryDir m_dir;
    QLocalServer m_server;
    QByteArray m_previousServer;
    QByteArray m_previousRoot;
    System m_system;
    QHash<int, Way> m_ways;
    QHash<int, int> m_times;
    bool m_holding = false;
    int m_leave = 0;
    struct Waiting
    {
        QPointer<QLocalSocket> socket;
        QByteArray request;
        QByteArray document;
    };
    QList<Waiting> m_waiting;
    struct Client
    {
        QByteArray buffer;
        bool continued = false; // "100 Continue" said for the request coming in
    };
    QHash<QLocalSocket *, Client> m_clients;
    QList<int> m_operations;
    QStringList m_printersNamed;
    struct Job
    {
        QString queue;
        int state = 4; // held while its document comes
        bool documented = false;
    };
    QHash<int, Job> m_jobs;
    int m_lastJob = 0;
};
