#include "telecon/frmteleconmain.h"

#include "platform/controls.h"
#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/rtfwriter.h"
#include "platform/twips.h"
#include "platform/worker.h"
#include "services/session.h"
#include "services/shellservices.h"
#include "telecon/board.h"
#include "telecon/filetransfer.h"
#include "telecon/frmfileclient.h"
#include "telecon/frmfileserver.h"
#include "telecon/frmports.h"
#include "telecon/protocol.h"
#include "telecon/telecommodule.h"
#include "telecon/tracemodel.h"
#include "telecon/transcript.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStyle>
#include <QTextCursor>

using platform::control;
using platform::place;
using telecon::Room;

namespace {
QPushButton *button(QWidget *parent, const char *name, const char *caption, const char *tip, int l,
                    int t, int w, int h)
{
    auto *b = control<QPushButton>(parent, name, l, t, w, h);
    b->setText(QString::fromLatin1(caption));
    if (tip)
        b->setToolTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const char *name, const char *caption, int l, int t, int w, int h,
              QWidget *buddy = nullptr)
{
    auto *lb = control<QLabel>(parent, name, l, t, w, h);
    lb->setText(QString::fromLatin1(caption));
    if (buddy)
        lb->setBuddy(buddy);
    return lb;
}

// The swatches: colour value, row and column (1-based) under the board.
struct SwatchPlace
{
    qint32 colour;
    int row, column;
};
const SwatchPlace Swatches[16] = {
    {16777215, 1, 1}, {0, 2, 1},        {12632256, 1, 2}, {8421504, 2, 2},
    {128, 2, 3},      {255, 1, 3},      {16512, 2, 4},    {33023, 1, 4},
    {32768, 2, 6},    {65280, 1, 6},    {32896, 2, 5},    {65535, 1, 5},
    {8388736, 2, 8},  {16711935, 1, 8}, {8388608, 2, 7},  {16711680, 1, 7},
};

constexpr int ClientWidth = 16515, ClientHeight = 9570;
constexpr int BoardLeft = 7620, BoardTop = 360, BoardWidth = 8775, BoardHeight = 7935;
constexpr int SwatchTop = 8400, SwatchSize = 375, SwatchStep = 435;
constexpr int StripTop = 9600;

// The first IPv4 address of this computer that is not the loopback one.
QString ownAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

// Pictures as the program reads them everywhere: turned upright, bounded in size.
QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(1024); // MiB: a 100-megapixel picture fits
    return reader.read();
}

void scrollToNewest(QListView *view)
{
    const QAbstractItemModel *model = view->model();
    if (model->rowCount() > 0)
        view->scrollTo(model->index(model->rowCount() - 1, 0), QAbstractItemView::PositionAtTop);
}

// A trace pane: the newest line at the top of the view after each batch.
QListView *tracePane(QWidget *parent, const char *name, int l, telecon::TraceModel *model)
{
    auto *view = control<QListView>(parent, name, l, StripTop + 285, 8040, 1695);
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(model);
    // A hidden pane catches up when it is shown.
    QObject::connect(model, &telecon::TraceModel::linesShown, view, [view] {
        if (view->isVisible())
            scrollToNewest(view);
    });
    return view;
}
} // namespace

frmteleconmain::frmteleconmain(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("frmteleconmain"));
    setWindowTitle(QStringLiteral("Teleconsultation Beta"));
    setKind(Kind::Child);
    setFamilies(ShowActiveWindow | ResetIdleTimer);
    // The window fills its own background, as the sub-window around it would: a box repainted
    // in it (the message box after each message, the board after each stroke) then stops here,
    // not at the sub-window, whose frame and title bar were drawn again each time.
    setAutoFillBackground(true);

    room = new Room(this);

    // Connection row.
    txtName = control<QLineEdit>(this, "txtName", 720, 120, 2415, 315);
    txtName->setToolTip(QStringLiteral("Enter consultant name"));
    txtName->setMaxLength(telecon::MaxNameLength);
    label(this, "Label1", "Name:", 120, 150, 600, 255, txtName);
    txtIP = control<QLineEdit>(this, "txtIP", 4380, 120, 3120, 315);
    txtIP->setToolTip(QStringLiteral("Enter Physician's IP address to whom you want to consult"));
    label(this, "Label2", "Connect to:", 3300, 150, 1065, 255, txtIP);
    label(this, "Label3", "IP Address :", 120, 570, 1080, 255);
    Label8 = control<QLabel>(this, "Label8", 1200, 570, 3000, 255);
    Label8->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cmdHost = button(this, "cmdHost", "Host", "Click if you want to host consultation", 120, 960,
                     1335, 420);
    cmdConnect =
        button(this, "cmdConnect", "Connect", "Click to connect to host", 1560, 960, 1335, 420);
    cmdDisconnect = button(this, "cmdDisconnect", "Disconnect", "Click to disconnect from host",
                           3000, 960, 1335, 420);
    cmdPorts = button(this, "cmdPorts", "Port Settings", "Click to chage port setting", 4440, 960,
                      1695, 420);

    // Members.
    lstConnections = control<QListWidget>(this, "lstConnections", 120, 1800, 4815, 1815);
    lstConnections->setToolTip(QStringLiteral("Members present in consultation"));
    lstConnections->setSelectionMode(QAbstractItemView::ExtendedSelection);
    label(this, "Label4", "Members:", 120, 1530, 1035, 255, lstConnections);
    // A list takes no name from its label: a screen reader needs one of its own.
    lstConnections->setAccessibleName(QStringLiteral("Members"));
    cmdKick = button(this, "cmdKick", "Kick", "Click to remove selected user from consultation",
                     5160, 1800, 1695, 420);
    cmdKick->setVisible(false);
    cmdDeselect = button(this, "cmdDeselect", "Deselect All",
                         "Cleck to remove all user from consultation", 5160, 2340, 1695, 420);
    chkPrivate = control<QCheckBox>(this, "chkPrivate", 5160, 2880, 1695, 315);
    chkPrivate->setText(QStringLiteral("Private"));
    chkPrivate->setToolTip(
        QStringLiteral("Check if u want to consult in private with selected user"));

    // Transcript, message and status.
    // The transcript holds plain text only and grows by appends; it is what Save Chat History
    // writes.
    txtdialog = control<telecon::Transcript>(this, "txtdialog", 120, 3990, 7380, 2535);
    label(this, "Label5", "Message Dialog:", 120, 3720, 1695, 255, txtdialog);
    txtMessage = control<QLineEdit>(this, "txtMessage", 1080, 6660, 5040, 315);
    txtMessage->setMaxLength(telecon::MaxMessageLength);
    label(this, "Label6", "Message:", 120, 6690, 915, 255, txtMessage);
    cmdSend = button(this, "cmdSend", "Send", nullptr, 6240, 6630, 1260, 375);
    txtStatus = control<QPlainTextEdit>(this, "txtStatus", 120, 7140, 7380, 1155);
    txtStatus->setToolTip(QStringLiteral("Status of Consultation room"));
    txtStatus->setReadOnly(true);
    txtStatus->setUndoRedoEnabled(false);
    txtStatus->setWordWrapMode(QTextOption::WrapAnywhere);
    txtStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtStatus->setAccessibleName(QStringLiteral("Status"));

    Command5 = button(this, "Command5", "Save Chat History", nullptr, 120, 8460, 2055, 420);
    Command1 =
        button(this, "Command1", "Recieve File", "Click to recieve file", 2280, 8460, 1695, 420);
    Command2 = button(this, "Command2", "Send File", "Click to send file", 4080, 8460, 1695, 420);
    cmdcloseteleconf = button(this, "cmdcloseteleconf", "Close", nullptr, 6240, 8460, 1260, 420);

    // Board, swatches and their buttons.
    picDraw = new telecon::Board(this);
    picDraw->setObjectName(QStringLiteral("picDraw"));
    picDraw->move(platform::px(BoardLeft), platform::px(BoardTop));
    picDraw->setSizeTwips(BoardWidth, BoardHeight);
    label(this, "Label7", "Image:", BoardLeft, 90, 1035, 255);
    for (int i = 0; i < 16; ++i) {
        auto *s = new telecon::Swatch(Swatches[i].colour, this);
        s->setObjectName(QStringLiteral("picSelColor(%1)").arg(i));
        place(s, BoardLeft + (Swatches[i].column - 1) * SwatchStep,
              SwatchTop + (Swatches[i].row - 1) * SwatchStep, SwatchSize, SwatchSize);
        connect(s, &telecon::Swatch::clicked, this, [this, i] { picSelColor_Click(i); });
        picSelColor.append(s);
    }
    const int buttonsLeft = BoardLeft + 8 * SwatchStep + 120;
    cmdClearDraw = button(this, "cmdClearDraw", "Clear", "Click to clear image box", buttonsLeft,
                          SwatchTop, 1215, 420);
    Command3 = button(this, "Command3", "Import Image File",
                      "Click to import image to image box for consultation", buttonsLeft + 1335,
                      SwatchTop, 2175, 420);
    Command4 = button(this, "Command4", "&Fit", "Click to Fit image to image box",
                      buttonsLeft + 3630, SwatchTop, 1035, 420);

    // Tutorial strip, below the design area.
    chkTutorial = control<QCheckBox>(this, "chkTutorial", 120, 9000, 1935, 255);
    chkTutorial->setText(QStringLiteral("Tutorial Mode"));
    chkTutorial->setVisible(false);
    sentTrace = new telecon::TraceModel(MaxTraceLines, this);
    receivedTrace = new telecon::TraceModel(MaxTraceLines, this);
    lstSent = tracePane(this, "lstSent", 120, sentTrace);
    lblSent = label(this, "lblSent", "View data sent:", 120, StripTop, 1935, 255, lstSent);
    lstSent->setAccessibleName(QStringLiteral("View data sent"));
    lstReceived = tracePane(this, "lstReceived", 8355, receivedTrace);
    lblRecv = label(this, "lblRecv", "View data received:", 8355, StripTop, 1935, 255, lstReceived);
    lstReceived->setAccessibleName(QStringLiteral("View data received"));

    setTabOrder(txtName, txtIP);
    setTabOrder(txtIP, cmdHost);
    setTabOrder(cmdHost, cmdConnect);
    setTabOrder(cmdConnect, cmdDisconnect);
    setTabOrder(cmdDisconnect, cmdPorts);
    setTabOrder(cmdPorts, lstConnections);
    setTabOrder(lstConnections, cmdKick);
    setTabOrder(cmdKick, cmdDeselect);
    setTabOrder(cmdDeselect, chkPrivate);
    setTabOrder(chkPrivate, txtdialog);
    setTabOrder(txtdialog, txtMessage);
    setTabOrder(txtMessage, cmdSend);

    connect(cmdHost, &QPushButton::clicked, this, &frmteleconmain::cmdHost_Click);
    connect(cmdConnect, &QPushButton::clicked, this, &frmteleconmain::cmdConnect_Click);
    connect(cmdDisconnect, &QPushButton::clicked, this, &frmteleconmain::cmdDisconnect_Click);
    connect(cmdPorts, &QPushButton::clicked, this, &frmteleconmain::cmdPorts_Click);
    connect(cmdKick, &QPushButton::clicked, this, &frmteleconmain::cmdKick_Click);
    connect(cmdDeselect, &QPushButton::clicked, this, &frmteleconmain::cmdDeselect_Click);
    connect(cmdSend, &QPushButton::clicked, this, &frmteleconmain::cmdSend_Click);
    connect(cmdClearDraw, &QPushButton::clicked, this, &frmteleconmain::cmdClearDraw_Click);
    connect(Command3, &QPushButton::clicked, this, &frmteleconmain::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &frmteleconmain::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &frmteleconmain::Command5_Click);
    connect(Command1, &QPushButton::clicked, this, &frmteleconmain::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmteleconmain::Command2_Click);
    connect(cmdcloseteleconf, &QPushButton::clicked, this, &frmteleconmain::cmdcloseteleconf_Click);
    connect(chkTutorial, &QCheckBox::clicked, this, &frmteleconmain::chkTutorial_Click);
    connect(txtName, &QLineEdit::returnPressed, this, &frmteleconmain::txtName_Enter);
    connect(txtIP, &QLineEdit::returnPressed, this, &frmteleconmain::txtIP_Enter);
    connect(txtMessage, &QLineEdit::returnPressed, this, &frmteleconmain::txtMessage_Enter);
    connect(picDraw, &telecon::Board::pressed, this, &frmteleconmain::picDraw_MouseDown);
    connect(picDraw, &telecon::Board::moved, this, &frmteleconmain::picDraw_MouseMove);

    connect(room, &Room::statusLine, this, &frmteleconmain::UpdateStatus);
    connect(room, &Room::dialogLine, this, &frmteleconmain::UpdateDialog);
    connect(room, &Room::sentData, this, &frmteleconmain::ShowSentBytes);
    connect(room, &Room::receivedData, receivedTrace, &telecon::TraceModel::appendWireLine);
    connect(room, &Room::lineDrawn, picDraw, &telecon::Board::drawSegment);
    connect(room, &Room::boardCleared, picDraw, &telecon::Board::clearBoard);
    connect(room, &Room::stuffCleared, this, [this] {
        txtdialog->clear();
        picDraw->clearBoard();
    });
    connect(room, &Room::memberInserted, this, [this](int row, const QString &name, qint16 index) {
        auto *item = new QListWidgetItem(name);
        item->setData(Qt::UserRole, int(index));
        lstConnections->insertItem(row, item);
    });
    connect(room, &Room::memberRemoved, this,
            [this](int row) { delete lstConnections->takeItem(row); });
    connect(room, &Room::connectionButtonsShown, this, [this](bool shown) {
        cmdHost->setVisible(shown);
        cmdConnect->setVisible(shown);
        cmdPorts->setVisible(shown);
    });
    connect(room, &Room::kickShown, cmdKick, &QWidget::setVisible);
    // Nobody is at the computer to see the room: it ends as Disconnect ends it, and the members
    // see it go.
    connect(&services::shell(), &services::ShellServices::sessionLocked, this, [this] {
        if (room->state() == Room::State::Idle)
            return;
        UpdateStatus(QStringLiteral("The program locked after idle time: the room was closed."));
        room->cmdDisconnect(Room::Farewell::HostLocked);
    });
}

void frmteleconmain::Form_Load()
{
    Label8->setText(ownAddress());
    bImageLoaded = false;
    txtName->setText(session().EnteredUser);
    placeFromMain(100, 0);
    GetPreferences();
    // The design size; the user may enlarge the window to see the trace strip. The minimum
    // comes first: the frame in the main window takes its size from it.
    setMinimumSize(platform::px(ClientWidth), platform::px(ClientHeight));
    setClientSizeTwips(ClientWidth, ClientHeight, false);
    picSelColor_Click(1);
}

void frmteleconmain::Form_Unload()
{
    room->unload();
    WritePreferences();
}

// ---- settings ----

void frmteleconmain::GetPreferences()
{
    const Telecommodule::Preferences p = Telecommodule::readPreferences();
    Telecommodule::lngPort = p.port;
    chkTutorial->setChecked(p.tutorial);
    chkTutorial_Click();
}

void frmteleconmain::WritePreferences()
{
    Telecommodule::writePreferences({Telecommodule::lngPort, chkTutorial->isChecked()});
}

void frmteleconmain::chkTutorial_Click()
{
    const bool on = chkTutorial->isChecked();
    lblSent->setVisible(on);
    lblRecv->setVisible(on);
    lstSent->setVisible(on);
    lstReceived->setVisible(on);
    if (on) {
        scrollToNewest(lstSent);
        scrollToNewest(lstReceived);
    }
}

void frmteleconmain::cmdPorts_Click()
{
    if (bConnected()) {
        platform::msgBox(QStringLiteral("One or more connections are currently open.  Disconnect "
                                        "before attempting to change the port settings."),
                         QMessageBox::Ok, platform::Icon::Information);
        return;
    }
    platform::Forms::show<frmPorts>();
}

// ---- connections ----

void frmteleconmain::cmdHost_Click()
{
    room->cmdHost(txtName->text());
}

void frmteleconmain::cmdConnect_Click()
{
    room->cmdConnect(txtIP->text(), txtName->text());
}

void frmteleconmain::txtIP_Enter()
{
    // While hosting or joined, connecting anew would leave the members' sockets behind.
    if (room->state() == Room::State::Idle)
        cmdConnect_Click();
}

void frmteleconmain::cmdDisconnect_Click()
{
    room->cmdDisconnect();
}

QList<int> frmteleconmain::selectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < lstConnections->count(); ++i)
        if (lstConnections->item(i)->isSelected())
            rows.append(i);
    return rows;
}

void frmteleconmain::cmdKick_Click()
{
    room->cmdKick(selectedRows());
    lstConnections->clearSelection();
}

void frmteleconmain::cmdDeselect_Click()
{
    lstConnections->clearSelection();
}

void frmteleconmain::txtName_Enter()
{
    room->rename(txtName->text());
}

void frmteleconmain::cmdcloseteleconf_Click()
{
    unloadForm();
}

// ---- messages ----

void frmteleconmain::cmdSend_Click()
{
    room->cmdSend(txtName->text(), txtMessage->text(), chkPrivate->isChecked(), selectedRows());
    txtMessage->clear();
}

void frmteleconmain::txtMessage_Enter()
{
    cmdSend_Click();
    txtMessage->clear();
}

void frmteleconmain::UpdateDialog(const QString &line)
{
    // Stored at once; the box scrolls to it and paints once per pass of the event loop.
    if (!txtdialog->appendLine(line))
        UpdateStatus(QStringLiteral("A message could not be shown: this computer has no memory "
                                    "left for the transcript."));
}

void frmteleconmain::UpdateStatus(const QString &line)
{
    // A status line holds no line break: one block each.
    txtStatus->appendPlainText(line);
    m_statusLines.push_back(line.size() + 1);
    m_statusChars += line.size() + 1;
    if (m_statusChars <= StatusBudget)
        return;
    // The oldest lines go, a quarter of the budget at a time.
    int gone = 0;
    while (m_statusChars > StatusBudget * 3 / 4 && m_statusLines.size() > 1) {
        m_statusChars -= m_statusLines.front();
        m_statusLines.pop_front();
        ++gone;
    }
    QTextCursor oldest(txtStatus->document());
    oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, gone);
    oldest.removeSelectedText();
}

void frmteleconmain::ShowSentData(const QString &line)
{
    sentTrace->appendText(line);
}

void frmteleconmain::ShowSentBytes(int destination, const QByteArray &wire)
{
    sentTrace->appendWire(destination, wire);
}

void frmteleconmain::ShowReceivedData(const QString &line)
{
    receivedTrace->appendText(line);
}

void frmteleconmain::flushTrace()
{
    sentTrace->flush();
    receivedTrace->flush();
}

// ---- board ----

QString frmteleconmain::sCurrentColor() const
{
    for (const telecon::Swatch *s : picSelColor)
        if (s->isSelected())
            return telecon::sFormatSend(s->colour());
    return telecon::sFormatSend(0);
}

void frmteleconmain::picSelColor_Click(int index)
{
    for (telecon::Swatch *s : std::as_const(picSelColor))
        s->setSelected(false);
    if (index >= 0 && index < picSelColor.size())
        picSelColor[index]->setSelected(true);
}

void frmteleconmain::picDraw_MouseDown(Qt::MouseButton, double x, double y)
{
    const qint32 colour = sCurrentColor().toInt();
    picDraw->drawSegment(x, y, x, y, colour);
    intLastX = qint16(qBound(-32768.0, std::round(x), 32767.0));
    intLastY = qint16(qBound(-32768.0, std::round(y), 32767.0));
    room->sendLine(x, y, x, y, colour);
}

void frmteleconmain::picDraw_MouseMove(Qt::MouseButtons buttons, double x, double y)
{
    if (buttons != Qt::LeftButton)
        return;
    const qint32 colour = sCurrentColor().toInt();
    picDraw->drawSegment(intLastX, intLastY, x, y, colour);
    room->sendLine(intLastX, intLastY, x, y, colour);
    intLastX = qint16(qBound(-32768.0, std::round(x), 32767.0));
    intLastY = qint16(qBound(-32768.0, std::round(y), 32767.0));
}

void frmteleconmain::cmdClearDraw_Click()
{
    room->sendClearDraw();
    picDraw->clearBoard();
    bImageLoaded = false;
}

void frmteleconmain::DrawImage(float left, float top)
{
    picDraw->clearBoard();
    picDraw->paintPicture(objPicture, QRectF(left, top, sngImageWidth, sngImageHeight));
}

void frmteleconmain::Command3_Click()
{
    const QString file = platform::openFileName(
        QStringLiteral("select an image to add"), QFileInfo(m_lastDialogFile).absolutePath(),
        QStringLiteral("(*.jpg,*.gif,*.tif,*.bmp,) (*.jpg *.gif *.tif *.bmp)"));
    if (file.isEmpty())
        return;
    m_lastDialogFile = file;
    const QImage picture = readPicture(file);
    if (picture.isNull())
        return;
    objPicture = picture;
    sngImageLeft = 0;
    sngImageTop = 0;
    // The natural size from the picture's own resolution, in twips.
    const auto twipsPerDot = [](int dotsPerMeter) {
        return 1440.0 / ((dotsPerMeter > 0 ? dotsPerMeter : 3780) * 0.0254);
    };
    sngImageWidth = float(picture.width() * twipsPerDot(picture.dotsPerMeterX()));
    sngImageHeight = float(picture.height() * twipsPerDot(picture.dotsPerMeterY()));
    DrawImage(sngImageLeft, sngImageTop);
    bImageLoaded = true;
}

void frmteleconmain::Command4_Click()
{
    if (!bImageLoaded) {
        platform::msgBox(QStringLiteral("Please import an image"), QMessageBox::Ok,
                         platform::Icon::Warning);
        return;
    }
    sngImageLeft = 0;
    sngImageTop = 0;
    sngImageWidth = float(picDraw->innerTwips().width());
    sngImageHeight = float(picDraw->innerTwips().height());
    DrawImage(sngImageLeft, sngImageTop);
}

void frmteleconmain::placeFileWindow(platform::Form *window, bool whenCovering)
{
    QWidget *frame = window->frame();
    QWidget *areaWidget = frame->parentWidget();
    QList<filetransfer::Taken> taken;
    QPoint corner;
    // No control of the room is covered, nor its title bar; where nothing beside the room is
    // free, its empty parts are covered first, then its drawing board, then the other file
    // window.
    constexpr int Control = 1000000, Empty = 1, Board = 2, Window = 16;
    const auto take = [&](platform::Form *other) {
        if (!other || other == window || !other->frame()->isVisible())
            return;
        const QRect g = other->frame()->frameGeometry();
        if (taken.isEmpty())
            corner = QPoint(g.right() + 1, g.top());
        auto *room = qobject_cast<frmteleconmain *>(other);
        if (!room || !areaWidget || !areaWidget->isAncestorOf(room)) {
            taken.append({g, Window});
            return;
        }
        taken.append({g, Empty});
        const QRect client(room->mapTo(areaWidget, QPoint(0, 0)), room->size());
        taken.append({QRect(g.left(), g.top(), g.width(), client.top() - g.top()), Control});
        // Every control, shown or not (the buttons a room hides come back), as far as it lies
        // in the window.
        for (QWidget *c : room->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (c->isWindow())
                continue;
            const QRect r = QRect(room->mapTo(areaWidget, c->pos()), c->size()) & client;
            if (!r.isEmpty())
                taken.append({r, c == room->picDraw ? Board : Control});
        }
    };
    take(platform::Forms::loaded<frmteleconmain>());
    take(platform::Forms::loaded<frmfileclient>());
    take(platform::Forms::loaded<frmfileserver>());
    if (taken.isEmpty())
        return; // nothing to keep clear of: where the work area puts it
    // A window left where it covers none of the room's controls stays where the user put it.
    const QRect at = frame->frameGeometry();
    if (whenCovering && std::none_of(taken.cbegin(), taken.cend(), [&](const auto &t) {
            return t.weight == Control && t.rect.intersects(at);
        }))
        return;
    QRect area = areaWidget ? areaWidget->rect() : frame->screen()->availableGeometry();
    QPoint spot = filetransfer::windowSpot(area, at.size(), taken, corner);
    // Reaching out of the work area brings its scroll bars, which take from it.
    if (areaWidget && !area.contains(QRect(spot, at.size()))) {
        const int bar = areaWidget->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        area.adjust(0, 0, -bar, -bar);
        spot = filetransfer::windowSpot(area, at.size(), taken, corner);
    }
    frame->move(spot);
}

void frmteleconmain::Command1_Click()
{
    // Placed again once shown, by where the room is now: a window that opens keeps inside the
    // work area, and this one may need to reach out of it. One open already moves only when the
    // room's controls are under it.
    const bool open = platform::Forms::loaded<frmfileserver>();
    placeFileWindow(platform::Forms::show<frmfileserver>(), open);
}

void frmteleconmain::Command2_Click()
{
    const bool open = platform::Forms::loaded<frmfileclient>();
    frmfileclient *sender = platform::Forms::load<frmfileclient>();
    sender->txtRemoteCon->setText(txtIP->text());
    sender->showForm();
    placeFileWindow(sender, open);
}

void frmteleconmain::Command5_Click()
{
    const QString file = platform::saveFileName(QStringLiteral("Save Chat History"),
                                                QFileInfo(m_lastDialogFile).absolutePath(),
                                                QStringLiteral("(*.rtf,) (*.rtf)"));
    if (file.isEmpty())
        return;
    m_lastDialogFile = file;
    // The history is written as it always was, the transcript as a plain text document in the
    // box's font, but off the window's thread from the lines as they are now: a full transcript
    // takes a while to write.
    const QFont font = txtdialog->font();
    auto saved = std::make_shared<bool>(false);
    auto *save = new platform::WorkerJob(
        [file, saved, held = txtdialog->snapshot(), family = font.family(),
         size = font.pointSizeF()](platform::Progress &progress) {
            // A save is short and is never cut: asked to stop (the program ends, the window
            // goes), it goes on to its end, and they wait for it. This is where a test holds it.
            progress.goOn();
            QSaveFile out(file);
            *saved = out.open(QIODevice::WriteOnly) &&
                     platform::writePlainRtf(out, held.lines(), family, size) && out.commit();
        },
        this);
    connect(save, &platform::WorkerJob::finished, this, [save, saved] {
        save->deleteLater();
        // Nobody is left to read it once the program ends.
        if (!*saved && !platform::programEnded())
            platform::msgBox(QStringLiteral("Unable to save the chat history."), QMessageBox::Ok,
                             platform::Icon::Warning);
    });
    save->start();
}
