/*
 * Sends one file per connection to a receiver. cmdSendFile_Click checks the file and port, then
 * SendFile starts connecting. Once connected, SckSendFile_Connect opens the file, writes the
 * header and fills the socket; after that each bytesWritten arms the zero-delay tmrSendFile, whose
 * tick adds chunks until the whole file is queued. m_state moves from Idle to Connecting, Sending
 * and Drained. closeTransfer is the one way back to Idle: it stops the refill timer, closes the
 * file and aborts the socket. A one-second timer turns the change in m_position into the speed
 * line.
 */
#include "telecon/frmfileclient.h"

#include "platform/controls.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "services/mainmodule.h"
#include "telecon/filetransfer.h"
#include "telecon/frmteleconmain.h"
#include "telecon/progresspicture.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>

namespace {
// cmdSendFile_Click compares the button's caption with this text to tell a new send from a cancel,
// so every place that sets the caption must use these two constants.
const QString SendCaption = QStringLiteral("&Send File");
const QString CancelCaption = QStringLiteral("&Cancel Sending...");
// Chunks are refilled while less than this is waiting in the socket, so memory stays flat.
constexpr qint64 ChunkSize = 256 * 1024;
// tmrSendFile_Timer adds no chunk once this much waits in the socket. With 900 KiB queued, one
// more 256 KiB chunk still goes in, so up to just under QueueLimit + ChunkSize can be buffered.
constexpr qint64 QueueLimit = 1024 * 1024;
// The progress bar and label are redrawn at most this often while sending, unless showProgress is
// forced.
constexpr int RefreshMs = 100;
// Passed as a colour to DrawProgress, this value means the box's own fore or back colour rather
// than an RGB value.
constexpr int BoxColour = -2;

// Plain text keeps any text set later, such as a progress figure, from being read as markup.
QLabel *labelAt(QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h)
{
    auto *label = platform::control<QLabel>(parent, name, text, l, t, w, h);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The label becomes the box's buddy, so the pair is tied together for keyboard focus and
// accessibility.
QLineEdit *boxAt(QWidget *parent, const char *name, QLabel *label, int l, int t, int w, int h)
{
    auto *box = platform::control<QLineEdit>(parent, name, l, t, w, h);
    label->setBuddy(box);
    return box;
}
} // namespace

frmfileclient::frmfileclient(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmfileclient"));
    setWindowTitle(QStringLiteral("Send File"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setClientSizeTwips(7455, 3615);

    auto *lblRemoteCon =
        labelAt(this, "Label1", QStringLiteral("Remote Connection:"), 120, 165, 1845, 255);
    txtRemoteCon = boxAt(this, "txtRemoteCon", lblRemoteCon, 1980, 120, 3255, 315);
    txtRemoteCon->setText(QStringLiteral("localhost"));
    auto *lblRemotePort =
        labelAt(this, "Label2", QStringLiteral("Remote Port:"), 120, 585, 1845, 255);
    txtRemotePort = boxAt(this, "txtRemotePort", lblRemotePort, 1980, 540, 1095, 315);
    txtRemotePort->setText(QString::number(filetransfer::DefaultPort));
    auto *lblFileName = labelAt(this, "Label3", QStringLiteral("File Name:"), 120, 1005, 1845, 255);
    txtFileName = boxAt(this, "txtFileName", lblFileName, 1980, 960, 4095, 315);
    cmdBrowse = platform::control<QPushButton>(this, "cmdBrowse", QStringLiteral("&Browse"), 6195,
                                               930, 1140, 375);

    lblFileToSend =
        labelAt(this, "lblFileToSend", QStringLiteral("Sending File:"), 120, 1485, 1845, 255);
    picProgress = platform::control<ProgressPicture>(this, "picProgress", 120, 1800, 7215, 330);
    lblProgress = labelAt(this, "lblProgress", QStringLiteral("0.0% Sent"), 120, 2235, 2400, 255);
    lblSendSpeed =
        labelAt(this, "lblSendSpeed", QStringLiteral("0.00 Kb/Sec"), 120, 2535, 7215, 255);

    cmdSendFile =
        platform::control<QPushButton>(this, "cmdSendFile", SendCaption, 5160, 3000, 2175, 435);
    cmdSendFile->setDefault(true);

    SckSendFile = new QTcpSocket(this);
    SckSendFile->setObjectName(QStringLiteral("SckSendFile"));
    // The refill timer is single-shot with no delay, so the refill runs on the next pass of the
    // event loop instead of inside the bytesWritten handler.
    tmrSendFile.setSingleShot(true);
    tmrSendFile.setInterval(0);
    tmrCalcSpeed.setInterval(1000);

    connect(cmdBrowse, &QPushButton::clicked, this, &frmfileclient::cmdBrowse_Click);
    connect(cmdSendFile, &QPushButton::clicked, this, &frmfileclient::cmdSendFile_Click);
    whenLeft(txtRemotePort, [this] { txtRemotePort_Validate(); });
    connect(SckSendFile, &QTcpSocket::connected, this, &frmfileclient::SckSendFile_Connect);
    connect(SckSendFile, &QTcpSocket::bytesWritten, this, &frmfileclient::SckSendFile_SendComplete);
    connect(SckSendFile, &QTcpSocket::disconnected, this, &frmfileclient::SckSendFile_Close);
    connect(SckSendFile, &QTcpSocket::errorOccurred, this, &frmfileclient::SckSendFile_Error);
    connect(&tmrSendFile, &QTimer::timeout, this, &frmfileclient::tmrSendFile_Timer);
    connect(&tmrCalcSpeed, &QTimer::timeout, this, &frmfileclient::tmrCalcSpeed_Timer);
    // The speed timer runs for the window's whole life; while no file is open, each tick shows
    // zeros.
    tmrCalcSpeed.start();
}

// The window's slots are disconnected first, so abort() cannot call SckSendFile_Close or
// SckSendFile_Error on a window that is being destroyed.
frmfileclient::~frmfileclient()
{
    // Dropped without closing (program end): the socket dies with the window all the same.
    SckSendFile->disconnect(this);
    SckSendFile->abort();
}

void frmfileclient::Form_Load()
{
    setFixedFrame();
    frmteleconmain::placeFileWindow(this);
}

void frmfileclient::Form_Unload()
{
    tmrCalcSpeed.stop();
    // A running transfer ends as a cancel, which shows no message box.
    if (m_state != State::Idle)
        closeTransfer(End::Cancel);
}

void frmfileclient::cmdBrowse_Click()
{
    // The last path chosen is the dialog's starting point.
    const QString chosen = platform::openFileName(QString(), m_lastChosen, QString());
    if (chosen.isEmpty())
        return; // cancelled
    m_lastChosen = chosen;
    txtFileName->setText(chosen);
    // The cursor goes to the end, so the file name part of a long path is what the box shows.
    txtFileName->setCursorPosition(int(chosen.size()));
}

void frmfileclient::txtRemotePort_Validate()
{
    txtRemotePort->setText(filetransfer::numberText(txtRemotePort->text()));
}

void frmfileclient::cmdSendFile_Click()
{
    // While a transfer runs, the caption reads CancelCaption, so the same button stops it.
    if (cmdSendFile->text() != SendCaption) {
        closeTransfer(End::Cancel);
        return;
    }
    try {
        const QString path = txtFileName->text();
        if (path.isEmpty())
            return;
        // Exactly the file named: no pattern search, no folder, no device.
        const QFileInfo info(path);
        if (!info.isFile())
            return;
        // This is an early warning only: SckSendFile_Connect checks the size again on the opened
        // file, because the file can grow in between.
        if (info.size() > filetransfer::MaxFileSize) {
            platform::msgBox(
                QStringLiteral("The file is too large to send (at most 2,147,483,647 bytes)."),
                QMessageBox::Ok, platform::Icon::Warning);
            return;
        }
        // Qt would wrap a port out of range to another one.
        if (!filetransfer::isPort(filetransfer::numberFromText(txtRemotePort->text()), false)) {
            platform::msgBox(QStringLiteral("Please enter a port number from 1 to 65535."),
                             QMessageBox::Ok, platform::Icon::Warning);
            return;
        }
        // The caption changes before the connection starts, so a click made while connecting
        // reaches closeTransfer.
        cmdSendFile->setText(CancelCaption);
        SendFile(path);
    } catch (const RuntimeError &e) {
        // A RuntimeError thrown anywhere in the checks or the start is reported here instead of
        // leaving the slot.
        mainmodule::ReportError(e);
    }
}

// Any earlier connection is aborted and its pending refill stopped, so the new one starts clean.
// The file itself is opened only once the connection stands.
void frmfileclient::SendFile(const QString &path)
{
    tmrSendFile.stop();
    SckSendFile->abort();
    const QString host = txtRemoteCon->text();
    // cmdSendFile_Click has already checked that this number is from 1 to 65535, so the cast keeps
    // its value.
    const auto port = quint16(filetransfer::numberFromText(txtRemotePort->text()));
    m_path = path;
    m_state = State::Connecting;
    m_position = 0;
    m_length = 0;
    SckSendFile->connectToHost(host, port);
}

void frmfileclient::SckSendFile_Connect()
{
    // A connection that completes after a cancel finds the window Idle and is ignored.
    if (m_state != State::Connecting)
        return;
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        closeTransfer(End::Failed,
                      QStringLiteral("The file could not be opened: %1").arg(m_file.errorString()));
        return;
    }
    // A file of 0 bytes is allowed: only the header goes out, and the first timer call finds it
    // whole and drains at once.
    m_length = m_file.size();
    if (m_length > filetransfer::MaxFileSize) {
        closeTransfer(
            End::Failed,
            QStringLiteral("The file is too large to send (at most 2,147,483,647 bytes)."));
        return;
    }
    m_position = 0;
    m_previousPosition = 0;
    m_lastShown.invalidate();
    m_state = State::Sending;
    SckSendFile->write(filetransfer::header(m_length, m_path));
    // Called directly, so the first chunks go out with the header instead of waiting for a
    // bytesWritten.
    tmrSendFile_Timer();
}

// Every write raises bytesWritten; arming only an inactive timer folds the bursts into one refill.
void frmfileclient::SckSendFile_SendComplete()
{
    // Several completions before the tick still give one tick.
    if (m_state == State::Sending && !tmrSendFile.isActive())
        tmrSendFile.start();
}

void frmfileclient::tmrSendFile_Timer()
{
    tmrSendFile.stop();
    if (m_state != State::Sending || SckSendFile->state() != QAbstractSocket::ConnectedState ||
        !m_file.isOpen())
        return;
    while (m_position < m_length && SckSendFile->bytesToWrite() < QueueLimit) {
        // m_length is at most MaxFileSize, so the remainder fits in qint32. For a 600 KiB file the
        // chunks are 256, 256 and 88 KiB; the queue stays under QueueLimit, so one tick sends all
        // three.
        const qint32 chunk = lngMIN(qint32(m_length - m_position), qint32(ChunkSize));
        // A new array each time: the socket keeps it as its own write buffer without a copy.
        QByteArray block(chunk, Qt::Uninitialized);
        const qint64 got = m_file.read(block.data(), chunk);
        if (got != chunk) {
            // Only the announced bytes may go out: a file that shrinks or fails ends it.
            closeTransfer(
                End::Failed,
                got < 0 ? QStringLiteral("The file could not be read: %1").arg(m_file.errorString())
                        : QStringLiteral("The file became shorter while it was sent."));
            return;
        }
        SckSendFile->write(block);
        m_position += chunk;
    }
    // Reaching the end forces a redraw, so the bar shows 100% even inside the refresh interval.
    const bool whole = m_position >= m_length;
    showProgress(whole);
    if (whole) {
        // Drained: the socket stays open until the receiver closes it.
        m_file.close();
        m_state = State::Drained;
    }
}

void frmfileclient::showProgress(bool now)
{
    // Throttled calls within RefreshMs of the last redraw do nothing; a first call always draws
    // because m_lastShown is invalid.
    if (!now && m_lastShown.isValid() && m_lastShown.elapsed() < RefreshMs)
        return;
    m_lastShown.start();
    lblProgress->setText(filetransfer::doneText(m_position, m_length));
    // An empty file draws a full bar instead of dividing by zero.
    DrawProgress(picProgress, m_length > 0 ? double(m_position) / double(m_length) : 1.0, BoxColour,
                 BoxColour);
}

void frmfileclient::SckSendFile_Close()
{
    if (m_state == State::Idle)
        return;
    // Everything was handed over and left this computer: the receiver ended it as it should.
    if (m_state == State::Drained && SckSendFile->bytesToWrite() == 0)
        closeTransfer(End::Normal);
    else
        closeTransfer(End::Failed, QStringLiteral("The receiver closed the connection before the "
                                                  "whole file was sent."));
}

void frmfileclient::SckSendFile_Error(QAbstractSocket::SocketError error)
{
    if (m_state == State::Idle)
        return;
    // A remote close goes through SckSendFile_Close, so one rule decides between a normal end and
    // a failure. The same happens for any error after everything left.
    if (error == QAbstractSocket::RemoteHostClosedError ||
        (m_state == State::Drained && SckSendFile->bytesToWrite() == 0)) {
        SckSendFile_Close();
        return;
    }
    // Any other error, such as a refused connection while Connecting, fails with the socket's own
    // text.
    closeTransfer(End::Failed, SckSendFile->errorString());
}

void frmfileclient::closeTransfer(End how, const QString &reason)
{
    tmrSendFile.stop();
    if (m_file.isOpen())
        m_file.close();
    // The state is Idle before abort(), so a disconnected or error signal raised by abort finds
    // Idle and returns at once.
    m_state = State::Idle;
    SckSendFile->abort();
    cmdSendFile->setText(SendCaption);
    if (how == End::Normal) {
        // A normal end shows the full bar and "100%"-style text; a cancel or a failure resets the
        // bar and the label.
        m_position = m_length;
        showProgress(true);
    } else {
        DrawProgress(picProgress, 0, BoxColour, BoxColour);
        lblProgress->setText(QStringLiteral("0.00% Done"));
    }
    if (how == End::Failed)
        platform::msgBox(QStringLiteral("The file could not be sent.\n") + reason, QMessageBox::Ok,
                         platform::Icon::Warning);
}

// moved is the bytes handed to the socket since the last one-second tick. For example, 3,000,000
// now after 2,000,000 before gives 1,000,000. With no file open, which includes Drained, the
// previous position is reset, so the next transfer's first tick counts from 0.
void frmfileclient::tmrCalcSpeed_Timer()
{
    qint64 pos = 0;
    qint64 moved = 0;
    qint64 remaining = 0;
    const bool open = m_file.isOpen();
    if (open) {
        pos = m_position;
        moved = pos - m_previousPosition;
        m_previousPosition = pos;
        remaining = m_length - pos;
    } else {
        m_previousPosition = 0;
    }
    lblSendSpeed->setText(filetransfer::speedText(pos, moved, remaining, open));
}

void frmfileclient::DrawProgress(ProgressPicture *box, double fraction, int doneColour,
                                 int restColour)
{
    const auto colour = [](int value, const QColor &own) {
        // A value other than BoxColour is taken as a QRgb.
        return value == BoxColour ? own : QColor::fromRgb(QRgb(value));
    };
    box->paintBar(fraction, colour(doneColour, box->foreColor()),
                  colour(restColour, box->backColor()));
}
