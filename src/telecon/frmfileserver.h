#pragma once

#include "platform/form.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTcpServer;
class QTcpSocket;
class QTreeWidget;

// One connection's transfer, kept with the index of its socket.
struct ReceiveRecord
{
    QString fileName;    // from the header; empty while none
    qint64 fileSize = 0; // announced size
    qint64 bytesReceived = 0;
    std::unique_ptr<QFile> file; // the hidden temporary file while the body comes in
    QByteArray header;           // gathered until the header is complete
    bool headerRead = false;
    bool active = false; // a connection is being served
    QElapsedTimer lastHeard;
    QElapsedTimer lastShown;
};

// "Recieve File": listens on one port, takes any number of senders at once and stores each file
// in the program's telecon folder, one list row per connection.
class frmfileserver : public platform::Form
{
    Q_OBJECT
public:
    explicit frmfileserver(QWidget *parent = nullptr);
    ~frmfileserver() override;

    // At most this many connections at once; more are closed at once.
    static constexpr int MaxConnections = 64;
    // A connection that stays silent this long is closed; tests shorten it.
    void setSilenceLimit(int milliseconds) { m_silenceLimitMs = milliseconds; }

    // Element 0 of the socket array is the listener; elements 1 and up carry a connection each.
    QTcpSocket *element(int index) const;
    int highestElement() const { return int(m_sockets.size()) - 1; }
    const ReceiveRecord &record(int index) const { return m_records.at(size_t(index)); }

    QLineEdit *txtListenPort;
    QPushButton *cmdConnect;
    QTreeWidget *lstConnections;
    QTcpServer *SckReceiveFile;
    QTimer tmrStatus;

    enum Column { ColId, ColState, ColRemote, ColFileName, ColProgress };

public slots:
    void cmdConnect_Click();
    void txtListenPort_Validate();
    void SckReceiveFile_ConnectionRequest();
    void SckReceiveFile_DataArrival(int index);
    void SckReceiveFile_Close(int index);
    void tmrStatus_Timer();
    // Rows are never edited.
    bool lstConnections_BeforeLabelEdit() { return true; }

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    bool readHeader(int index);
    bool startFile(int index);
    void finishFile(int index);
    // Ends the connection at once, drops any temporary file, shows the outcome.
    void endElement(int index, const QString &progress);
    void setCell(int index, int column, const QString &text);
    void AutoSizeColumn(QTreeWidget *list, int column, int row);
    void stopAll();

    std::vector<QPointer<QTcpSocket>> m_sockets; // index 0 unused: the listener is SckReceiveFile
    std::vector<ReceiveRecord> m_records;
    QByteArray m_buffer;
    int m_silenceLimitMs = 60000;
};
