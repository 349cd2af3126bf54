/*
 * Receives files over TCP. cmdConnect_Click starts or stops the listener. Each accepted connection
 * takes a slot index of 1 or more in m_sockets and the matching m_records entry, and that index is
 * also its row in the list, with row 0 for the listener. For each connection, readyRead leads to
 * readHeader, which parses the header and has startFile create a locked partial file under a
 * random name. The body is then written to that file, and finishFile gives the finished file its
 * name. endElement ends every connection: it deletes an unfinished partial file, aborts the socket
 * and resets the record. A 10 ms timer refreshes the state column and ends connections that have
 * gone silent.
 */
#include "telecon/frmfileserver.h"

#include "platform/controls.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "telecon/filetransfer.h"
#include "telecon/frmteleconmain.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTreeWidget>

using platform::px;

namespace {
// cmdConnect_Click compares the caption with this text to choose between starting and stopping.
const QString StartCaption = QStringLiteral("Start Listening for Connections");
const QString StopCaption = QStringLiteral("Stop Listening for Connections");
// This text and the ones after it are the final Progress cell that endElement writes when a
// connection ends.
const QString Complete = QStringLiteral("Transfer Complete");
const QString Incomplete = QStringLiteral("Incomplete, File Deleted");
const QString NoFile = QStringLiteral("No file received");
const QString BadHeader = QStringLiteral("Refused: bad header");
const QString BadName = QStringLiteral("Refused: bad file name");
const QString CannotWrite = QStringLiteral("Failed: cannot write the file");
// The body is copied through the shared m_buffer in pieces of at most this size.
constexpr qint64 ReadSize = 1024 * 1024;
constexpr int RefreshMs = 100;
// finishFile tries "name (2).ext" up to "name (9999).ext" for a taken name before it gives up.
constexpr int LastNumber = 9999;

QString teleconFolder()
{
    // Partial and finished files live in this one folder, so finishing a file is a rename within
    // the folder.
    return platform::programPath(QStringLiteral("telecon"));
}

// The peer as an address; an IPv4 peer reached over the dual-stack listener shows as IPv4.
QString remoteOf(const QTcpSocket *s)
{
    const QHostAddress a = s->peerAddress();
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    // An IPv4-mapped IPv6 peer is shown in its dotted IPv4 form.
    return v4 ? QHostAddress(ip4).toString() : a.toString();
}
} // namespace

frmfileserver::frmfileserver(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmfileserver"));
    setWindowTitle(QStringLiteral("Recieve File"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setClientSizeTwips(10995, 4455);

    auto *label = platform::control<QLabel>(this, "Label1", QStringLiteral("Listen Port:"), 120,
                                            165, 1215, 255);
    txtListenPort = platform::control<QLineEdit>(this, "txtListenPort", 1380, 120, 1095, 315);
    txtListenPort->setText(QString::number(filetransfer::DefaultPort));
    label->setBuddy(txtListenPort);
    cmdConnect =
        platform::control<QPushButton>(this, "cmdConnect", StartCaption, 2640, 90, 3615, 375);
    cmdConnect->setDefault(true);

    lstConnections = platform::control<QTreeWidget>(this, "lstConnections", 120, 600, 10755, 3735);
    lstConnections->setAccessibleName(QStringLiteral("Connections"));
    lstConnections->setRootIsDecorated(false);
    lstConnections->setUniformRowHeights(true);
    lstConnections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstConnections->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("Conn Stat."),
                                     QStringLiteral("Remote"), QStringLiteral("File Name"),
                                     QStringLiteral("Progress")});
    lstConnections->header()->setStretchLastSection(false);
    // Column widths in twips, converted to pixels by px.
    const int widths[] = {600, 2250, 2100, 2700, 2700};
    for (int c = 0; c < 5; ++c)
        lstConnections->setColumnWidth(c, px(widths[c]));

    SckReceiveFile = new QTcpServer(this);
    SckReceiveFile->setObjectName(QStringLiteral("SckReceiveFile"));
    SckReceiveFile->setMaxPendingConnections(MaxConnections);
    // Both vectors get an empty element 0, so a connection's index is its row in lstConnections
    // and element() can refuse 0.
    m_sockets.emplace_back(); // element 0 is the listener
    m_records.emplace_back();

    // The 10 ms tick drives both the state column and the silence check.
    tmrStatus.setInterval(10);
    connect(cmdConnect, &QPushButton::clicked, this, &frmfileserver::cmdConnect_Click);
    whenLeft(txtListenPort, [this] { txtListenPort_Validate(); });
    connect(SckReceiveFile, &QTcpServer::newConnection, this,
            &frmfileserver::SckReceiveFile_ConnectionRequest);
    connect(&tmrStatus, &QTimer::timeout, this, &frmfileserver::tmrStatus_Timer);
    tmrStatus.start();
}

frmfileserver::~frmfileserver()
{
    stopAll();
}

void frmfileserver::Form_Load()
{
    setFixedFrame();
    frmteleconmain::placeFileWindow(this);
    // Row 0 shows the listener. Connection rows are added later by
    // SckReceiveFile_ConnectionRequest, in slot order.
    auto *row = new QTreeWidgetItem(lstConnections, {QStringLiteral("0")});
    row->setFlags(row->flags() & ~Qt::ItemIsEditable);
    tmrStatus_Timer();
}

void frmfileserver::Form_Unload()
{
    stopAll();
}

// Records and rows stay as they are; only the sockets and the partial files go. Each socket is
// disconnected before abort(), so SckReceiveFile_Close does not run for it.
void frmfileserver::stopAll()
{
    // Nothing goes on behind a closed window: no listener, no connection, no partial file.
    tmrStatus.stop();
    SckReceiveFile->close();
    for (size_t i = 1; i < m_sockets.size(); ++i) {
        if (QTcpSocket *s = m_sockets[i]) {
            s->disconnect(this);
            s->abort();
        }
        ReceiveRecord &r = m_records[i];
        if (r.file) {
            r.file->close();
            r.file->remove();
            r.file.reset();
        }
    }
}

QTcpSocket *frmfileserver::element(int index) const
{
    // Returns null for the listener slot 0 and for an index past the end.
    return index > 0 && index < int(m_sockets.size()) ? m_sockets[size_t(index)].data() : nullptr;
}

void frmfileserver::txtListenPort_Validate()
{
    txtListenPort->setText(filetransfer::numberText(txtListenPort->text()));
}

void frmfileserver::cmdConnect_Click()
{
    if (cmdConnect->text() != StartCaption) {
        // Connections already taken go on.
        SckReceiveFile->close();
        cmdConnect->setText(StartCaption);
        return;
    }
    const double port = filetransfer::numberFromText(txtListenPort->text());
    if (!filetransfer::isPort(port, true)) {
        platform::msgBox(QStringLiteral("Please enter a port number from 1 to 65535."),
                         QMessageBox::Ok, platform::Icon::Warning);
        return;
    }
    // Listening on Any accepts IPv4 and IPv6 peers, which is why remoteOf converts mapped
    // addresses.
    if (!SckReceiveFile->listen(QHostAddress::Any, quint16(port))) {
        platform::msgBox(QStringLiteral("Unable to listen on port %1.\n").arg(quint16(port)) +
                             filetransfer::listenFailure(SckReceiveFile->serverError(),
                                                         SckReceiveFile->errorString()),
                         QMessageBox::Ok, platform::Icon::Warning);
        return;
    }
    // Port 0 lets the system choose; the box shows what it chose.
    txtListenPort->setText(QString::number(SckReceiveFile->serverPort()));
    cmdConnect->setText(StopCaption);
    // What transfers killed mid-way left behind; those still running hold theirs.
    filetransfer::removeLeftoverParts(teleconFolder());
}

void frmfileserver::SckReceiveFile_ConnectionRequest()
{
    // Every pending connection is handled in one call. Slot choice: the first slot that is empty
    // or unconnected is reused; the others count as busy. For example, with slot 1 connected, slot
    // 2 unconnected and slot 3 connected, busy is 2 and slot 2 is chosen.
    while (QTcpSocket *incoming = SckReceiveFile->nextPendingConnection()) {
        int busy = 0;
        int chosen = 0;
        for (int i = 1; i < int(m_sockets.size()); ++i) {
            QTcpSocket *s = m_sockets[size_t(i)];
            if (!s || s->state() == QAbstractSocket::UnconnectedState) {
                if (chosen == 0)
                    chosen = i;
            } else {
                ++busy;
            }
        }
        // Over the limit, the peer is dropped at once and gets no row.
        if (busy >= MaxConnections) {
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        // With no free slot, a new slot and its row are appended together, keeping index and row
        // equal.
        if (chosen == 0) {
            chosen = int(m_sockets.size());
            m_sockets.emplace_back();
            m_records.emplace_back();
            auto *row = new QTreeWidgetItem(lstConnections, {QString::number(chosen)});
            row->setFlags(row->flags() & ~Qt::ItemIsEditable);
        }
        // The previous socket of a reused slot loses its connections first, so its late signals
        // cannot reach the new transfer in the same slot.
        if (QTcpSocket *old = m_sockets[size_t(chosen)]) {
            old->disconnect(this);
            old->deleteLater();
        }
        incoming->setParent(this);
        m_sockets[size_t(chosen)] = incoming;
        m_records[size_t(chosen)] = ReceiveRecord();
        m_records[size_t(chosen)].active = true;
        m_records[size_t(chosen)].lastHeard.start();
        // The lambdas capture the slot index, so each socket's events always refer to its own
        // slot.
        connect(incoming, &QTcpSocket::readyRead, this,
                [this, chosen] { SckReceiveFile_DataArrival(chosen); });
        connect(incoming, &QTcpSocket::disconnected, this,
                [this, chosen] { SckReceiveFile_Close(chosen); });
        setCell(chosen, ColRemote, remoteOf(incoming));
        setCell(chosen, ColState, filetransfer::stateText(incoming->state()));
        // Data may have come with the connection.
        if (incoming->bytesAvailable() > 0)
            SckReceiveFile_DataArrival(chosen);
    }
}

void frmfileserver::SckReceiveFile_DataArrival(int index)
{
    QTcpSocket *s = element(index);
    ReceiveRecord &r = m_records[size_t(index)];
    // After endElement the record is inactive, and any further data of that slot is ignored.
    if (!s || !r.active)
        return;
    r.lastHeard.restart();
    // Until the header is complete, nothing of the body is read; readHeader returns true only with
    // the file open and the header's trailing bytes written.
    if (!r.headerRead && !readHeader(index))
        return;
    const qint64 due = r.fileSize - r.bytesReceived;
    // Only the bytes still due are taken. With 1000 announced, 600 received and 700 available,
    // take is 400.
    qint64 take = qMin(s->bytesAvailable(), due);
    while (take > 0) {
        const qint64 n = qMin(take, ReadSize);
        m_buffer.resize(n);
        const qint64 got = s->read(m_buffer.data(), n);
        if (got <= 0)
            break;
        if (r.file->write(m_buffer.constData(), got) != got) {
            endElement(index, CannotWrite);
            return;
        }
        r.bytesReceived += got;
        take -= got;
    }
    // This also completes a file whose body came entirely with the header, and an empty file.
    if (r.bytesReceived >= r.fileSize) {
        finishFile(index); // bytes beyond the announced size are left unread
        return;
    }
    if (!r.lastShown.isValid() || r.lastShown.elapsed() >= RefreshMs) {
        r.lastShown.start();
        setCell(index, ColProgress, filetransfer::receivedText(r.bytesReceived, r.fileSize));
    }
}

// At most HeaderLimit bytes are ever gathered. With 4000 already held, this read takes at most 96
// more. On NeedMore the rest waits for the next readyRead.
bool frmfileserver::readHeader(int index)
{
    QTcpSocket *s = element(index);
    ReceiveRecord &r = m_records[size_t(index)];
    r.header += s->read(filetransfer::HeaderLimit - r.header.size());
    const filetransfer::Header h = filetransfer::parseHeader(r.header);
    switch (h.status) {
    case filetransfer::Header::NeedMore:
        return false;
    case filetransfer::Header::BadHeader:
        // No file of this connection: the row shows none, not the one before.
        setCell(index, ColFileName, QString());
        endElement(index, BadHeader);
        return false;
    case filetransfer::Header::BadName:
        setCell(index, ColFileName, QString());
        endElement(index, BadName);
        return false;
    case filetransfer::Header::Ready:
        break;
    }
    r.headerRead = true;
    r.fileName = h.name;
    r.fileSize = h.size;
    // h.length includes the ":", so this is the body that arrived with the header. At most
    // fileSize of it is written and the rest is dropped.
    const QByteArray first = r.header.mid(h.length);
    r.header.clear();
    setCell(index, ColFileName, r.fileName);
    if (!startFile(index))
        return false;
    // The bytes after ":" are the first of the body.
    const qint64 n = qMin(qint64(first.size()), r.fileSize);
    if (n > 0 && r.file->write(first.constData(), n) != n) {
        endElement(index, CannotWrite);
        return false;
    }
    r.bytesReceived = n;
    return true;
}

// Makes the private folder if needed and creates the partial file. NewOnly fails on an existing
// name, so a name already in use just leads to another random number, for up to 100 tries.
bool frmfileserver::startFile(int index)
{
    ReceiveRecord &r = m_records[size_t(index)];
    const QDir dir(teleconFolder());
    if (!platform::makePrivateFolder(dir.path())) {
        endElement(index, CannotWrite);
        return false;
    }
    // A hidden name of our own, created new: never an existing file, never through a link.
    for (int attempt = 0; attempt < 100 && !r.file; ++attempt) {
        auto f = std::make_unique<QFile>(
            dir.filePath(filetransfer::partialFileName(QRandomGenerator::global()->generate64())));
        if (f->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Held while it is written, so that no leftover clean-up takes it.
            filetransfer::lockPartialFile(f->handle());
            r.file = std::move(f);
        }
    }
    if (!r.file) {
        endElement(index, CannotWrite);
        return false;
    }
    return true;
}

// The file leaves the record first, so the endElement calls below never delete a file that was
// already renamed into place.
void frmfileserver::finishFile(int index)
{
    ReceiveRecord &r = m_records[size_t(index)];
    std::unique_ptr<QFile> file = std::move(r.file);
    const QString part = file->fileName();
    // A flush or write error, and any error from closing, discards the file instead of keeping a
    // damaged one.
    const bool written = file->flush() && file->error() == QFileDevice::NoError;
    file->close();
    if (!written || file->error() != QFileDevice::NoError) {
        file->remove();
        endElement(index, CannotWrite);
        return;
    }
    // The complete file takes its name; a name already taken is numbered, never replaced.
    const QDir dir(teleconFolder());
    // Taken moves to the next number, so "a.txt" becomes "a (2).txt" when "a.txt" exists. Failed
    // stops the search at once.
    for (int n = 1; n <= LastNumber; ++n) {
        const QString name = filetransfer::numberedName(r.fileName, n);
        const auto done = filetransfer::renameNoReplace(part, dir.filePath(name));
        if (done == filetransfer::RenameResult::Taken)
            continue;
        if (done == filetransfer::RenameResult::Failed)
            break;
        setCell(index, ColFileName, name);
        endElement(index, Complete);
        return;
    }
    // Every number was taken, or the rename failed: the partial file goes.
    QFile::remove(part);
    endElement(index, CannotWrite);
}

// Ends a connection the peer closed, or one tmrStatus_Timer found silent.
void frmfileserver::SckReceiveFile_Close(int index)
{
    QTcpSocket *s = element(index);
    if (!s || !m_records[size_t(index)].active)
        return;
    // What came with the close is read first; it may complete the file.
    if (s->bytesAvailable() > 0)
        SckReceiveFile_DataArrival(index);
    // Reading the pending data can finish the file, and then the record is already reset and
    // inactive.
    const ReceiveRecord &r = m_records[size_t(index)];
    if (!r.active)
        return;
    // No header means no file; a header without the whole body means the partial file is deleted
    // by endElement.
    if (!r.headerRead) {
        setCell(index, ColFileName, QString());
        endElement(index, NoFile);
    } else {
        endElement(index, Incomplete);
    }
}

void frmfileserver::endElement(int index, const QString &progress)
{
    // Removing r.file deletes an unfinished partial file. finishFile has already taken a finished
    // file out of the record.
    ReceiveRecord &r = m_records[size_t(index)];
    if (r.file) {
        r.file->close();
        r.file->remove();
    }
    if (QTcpSocket *s = element(index)) {
        // Closed by us: no close event of our own follows.
        s->disconnect(this);
        s->abort();
    }
    setCell(index, ColProgress, progress);
    // AutoSizeColumn counts rows from 1, so the slot's row is index + 1.
    AutoSizeColumn(lstConnections, ColProgress, index + 1);
    // The reset record is inactive with an invalid lastHeard, so later events and the silence
    // check leave this slot alone.
    r = ReceiveRecord();
    setCell(index, ColState, filetransfer::stateText(QAbstractSocket::UnconnectedState));
}

void frmfileserver::setCell(int index, int column, const QString &text)
{
    QTreeWidgetItem *row = lstConnections->topLevelItem(index);
    // Equal text is not written again, so the 10 ms timer touches only rows that changed. A
    // missing row is skipped.
    if (row && row->text(column) != text)
        row->setText(column, text);
}

// Widens the column to fit the header and the given row's text plus padding; it never narrows it.
void frmfileserver::AutoSizeColumn(QTreeWidget *list, int column, int row)
{
    const QTreeWidgetItem *item = list->topLevelItem(row - 1);
    const QFontMetrics fm(font());
    const int pad = px(195);
    int wanted = fm.horizontalAdvance(list->headerItem()->text(column)) + pad;
    if (item)
        wanted = qMax(wanted, fm.horizontalAdvance(item->text(column)) + pad);
    if (list->columnWidth(column) < wanted)
        list->setColumnWidth(column, wanted);
}

void frmfileserver::tmrStatus_Timer()
{
    setCell(0, ColState,
            filetransfer::stateText(SckReceiveFile->isListening()
                                        ? QAbstractSocket::ListeningState
                                        : QAbstractSocket::UnconnectedState));
    for (int i = 1; i < int(m_sockets.size()); ++i) {
        QTcpSocket *s = m_sockets[size_t(i)];
        if (!s)
            continue;
        // A connected socket not heard from for m_silenceLimitMs is ended. Its pending data is
        // still read first, so the outcome is Complete, Incomplete or NoFile as usual.
        if (s->state() == QAbstractSocket::ConnectedState &&
            m_records[size_t(i)].lastHeard.isValid() &&
            m_records[size_t(i)].lastHeard.elapsed() >= m_silenceLimitMs) {
            SckReceiveFile_Close(i); // a silent sender is treated as gone
            continue;
        }
        setCell(i, ColState, filetransfer::stateText(s->state()));
    }
}
