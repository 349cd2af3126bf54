#pragma once

#include "platform/form.h"
#include "telecon/room.h"

#include <QImage>
#include <QStringList>
#include <QTimer>

#include <deque>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace telecon {
class Board;
class Swatch;
class TraceModel;
class Transcript;
} // namespace telecon

// The consultation room window: host or join a room, the members, public and private messages,
// the shared drawing board, the protocol trace and the chat history. The room itself (sockets,
// lines, queue) is `room`; this window shows it and passes the user's actions to it.
class frmteleconmain : public platform::Form
{
    Q_OBJECT
public:
    explicit frmteleconmain(QWidget *parent = nullptr);

    telecon::Room *room;

    QLineEdit *txtName, *txtIP, *txtMessage;
    QLabel *Label8; // this computer's own address
    QLabel *lblSent, *lblRecv;
    QPushButton *cmdHost, *cmdConnect, *cmdDisconnect, *cmdPorts, *cmdKick, *cmdDeselect;
    QPushButton *cmdSend, *cmdClearDraw;
    QPushButton *Command1; // "Recieve File": opens the file receiver
    QPushButton *Command2; // "Send File": opens the file sender for txtIP
    QPushButton *Command3; // "Import Image File": a picture on the board
    QPushButton *Command4; // "Fit": fits the picture to the board
    QPushButton *Command5; // "Save Chat History": the transcript as RTF
    QPushButton *cmdcloseteleconf;
    QListWidget *lstConnections;
    // The trace panes; their lines are in sentTrace and receivedTrace.
    QListView *lstSent, *lstReceived;
    telecon::TraceModel *sentTrace, *receivedTrace;
    QCheckBox *chkPrivate, *chkTutorial;
    telecon::Transcript *txtdialog;
    QPlainTextEdit *txtStatus;
    telecon::Board *picDraw;
    QList<telecon::Swatch *> picSelColor;

    // Pen and picture state of the board.
    qint16 intLastX = 0, intLastY = 0;
    QImage objPicture;
    float sngImageLeft = 0, sngImageTop = 0, sngImageWidth = 0, sngImageHeight = 0;
    bool bImageLoaded = false;

    static constexpr int MaxTraceLines = 10000;
    // The status box keeps its newest lines within this many characters: a peer that joins
    // again and again under a long name does not fill it.
    static constexpr qint64 StatusBudget = 1024 * 1024;

    // Places a file window beside the room and the other file window, covering neither, or
    // where it covers no control of the room; whenCovering: only when it covers one now.
    static void placeFileWindow(platform::Form *window, bool whenCovering = false);

    QString sCurrentColor() const;
    bool bConnected() const { return room->bConnected(); }
    // The rows selected in the member list, top to bottom.
    QList<int> selectedRows() const;

public slots:
    void cmdHost_Click();
    void cmdConnect_Click();
    void cmdDisconnect_Click();
    void cmdPorts_Click();
    void cmdKick_Click();
    void cmdDeselect_Click();
    void cmdSend_Click();
    void cmdClearDraw_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command1_Click();
    void Command2_Click();
    void cmdcloseteleconf_Click();
    void chkTutorial_Click();
    void picSelColor_Click(int index);
    void picDraw_MouseDown(Qt::MouseButton button, double x, double y);
    void picDraw_MouseMove(Qt::MouseButtons buttons, double x, double y);
    void txtName_Enter();
    void txtIP_Enter();
    void txtMessage_Enter();

    void UpdateDialog(const QString &line);
    void UpdateStatus(const QString &line);
    void ShowSentData(const QString &line);
    void ShowSentBytes(int destination, const QByteArray &wire);
    void ShowReceivedData(const QString &line);
    void DrawImage(float left, float top);

    void GetPreferences();
    void WritePreferences();

    // Trace lines wait for the next pass of the event loop and go in together; this shows them
    // at once.
    void flushTrace();

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    QString m_lastDialogFile;
    // The length of each status line, a line break included, oldest first.
    std::deque<qsizetype> m_statusLines;
    qint64 m_statusChars = 0;
};
