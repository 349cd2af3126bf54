#pragma once

#include "platform/form.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

class ProgressPicture;
class QLabel;
class QLineEdit;
class QPushButton;
class QTcpSocket;

// "Send File": sends one file at a time to another computer's receiver, with its progress, speed
// and time left. The transfer is over when the receiver closes the connection.
class frmfileclient : public platform::Form
{
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Sending, Drained };

    explicit frmfileclient(QWidget *parent = nullptr);
    ~frmfileclient() override;

    static qint32 lngMIN(qint32 a, qint32 b) { return a < b ? a : b; }

    State state() const { return m_state; }
    qint64 position() const { return m_position; }

    QLineEdit *txtRemoteCon;
    QLineEdit *txtRemotePort;
    QLineEdit *txtFileName;
    QPushButton *cmdBrowse;
    QPushButton *cmdSendFile;
    QLabel *lblFileToSend;
    ProgressPicture *picProgress;
    QLabel *lblProgress;
    QLabel *lblSendSpeed;
    QTcpSocket *SckSendFile;
    QTimer tmrSendFile;
    QTimer tmrCalcSpeed;

public slots:
    void cmdBrowse_Click();
    void cmdSendFile_Click();
    void txtRemotePort_Validate();
    void SckSendFile_Connect();
    void SckSendFile_SendComplete();
    void SckSendFile_Close();
    void SckSendFile_Error(QAbstractSocket::SocketError error);
    void tmrSendFile_Timer();
    void tmrCalcSpeed_Timer();

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    void SendFile(const QString &path);
    // The way back to Idle. A normal end keeps the full bar; a failure says why.
    enum class End { Cancel, Normal, Failed };
    void closeTransfer(End how, const QString &reason = QString());
    void showProgress(bool now);
    void DrawProgress(ProgressPicture *box, double fraction, int doneColour, int restColour);

    State m_state = State::Idle;
    QString m_path;
    QFile m_file;
    qint64 m_length = 0;
    qint64 m_position = 0;
    qint64 m_previousPosition = 0;
    QElapsedTimer m_lastShown;
    QString m_lastChosen;
};
