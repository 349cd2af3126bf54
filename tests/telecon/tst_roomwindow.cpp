#include "support/testenv.h"

#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/program.h"
#include "platform/rtfwriter.h"
#include "platform/worker.h"
#include "shell/mdifrmzevra.h"
#include "telecon/board.h"
#include "telecon/frmfileclient.h"
#include "telecon/frmfileserver.h"
#include "telecon/frmports.h"
#include "telecon/frmteleconmain.h"
#include "telecon/room.h"
#include "telecon/telecommodule.h"
#include "telecon/transcript.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
#include <memory>

using namespace platform;
using telecon::Room;

namespace {
QString iniPath()
{
    return profilePath(QStringLiteral("roomtalk.ini"));
}

void writeIni(const QString &port, const QString &tutorial)
{
    QSettings s(iniPath(), QSettings::IniFormat);
    if (!port.isNull())
        s.setValue(QStringLiteral("zevra/Port"), port);
    if (!tutorial.isNull())
        s.setValue(QStringLiteral("zevra/Tutorial"), tutorial);
}

QString iniValue(const QString &key)
{
    QSettings s(iniPath(), QSettings::IniFormat);
    return s.value(QStringLiteral("zevra/") + key).toString();
}

// A mouse event on the board at an inner pixel.
void mouse(telecon::Board *b, QEvent::Type type, QPoint inner, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    const QPointF at = inner + b->contentsRect().topLeft();
    QMouseEvent e(type, at, b->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &e);
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

QStringList queuedTexts(const Room *room)
{
    QStringList out;
    for (const auto &q : room->queued())
        out << q.first;
    return out;
}
} // namespace

class tst_roomwindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();
    void opensFromMenuAndToolbar();
    void defaultsAndWrittenAtClose();
    void preferencesFromFile_data();
    void preferencesFromFile();
    void portsDialog();
    void drawingSendsLines();
    void pictureImportAndFit();
    void saveChatHistory_data();
    void saveChatHistory();
    void programEndWaitsForChatSave();
    void transcriptShowsItsNewestLine();
    void transcriptSelectCopyAndRead();
    void fileWindowsOpenBesideTheRoom();
    void fileWindowsCoverNoControl_data();
    void fileWindowsCoverNoControl();
    void strokesToAHiddenBoard();
    void transcriptKeepsItsBudget();
    void transcriptRefusesWhatItHasNoMemoryFor();
    void transcriptHoldsWhatWasAdded_data();
    void transcriptHoldsWhatWasAdded();
    void tallLineScrollsThrough();
    void transcriptBarShowsWhereItIs_data();
    void transcriptBarShowsWhereItIs();

private:
    frmteleconmain *open();
    std::unique_ptr<TestEnv> env;
    mdifrmzevra *main = nullptr;
};

void tst_roomwindow::init()
{
    QFile::remove(iniPath());
    Telecommodule::lngPort = Telecommodule::DefaultPort;
    env = std::make_unique<TestEnv>();
    main = env->login();
}

void tst_roomwindow::cleanup()
{
    env.reset();
}

frmteleconmain *tst_roomwindow::open()
{
    main->menuItem(QStringLiteral("mnutelechat"))->trigger();
    return Forms::loaded<frmteleconmain>();
}

void tst_roomwindow::opensFromMenuAndToolbar()
{
    QVERIFY(main->menuItem(QStringLiteral("mnutelechat"))->isEnabled());
    QVERIFY(main->toolbarButton(QStringLiteral("telecon"))->isEnabled());
    main->toolbarButton(QStringLiteral("telecon"))->trigger();
    auto *w = Forms::loaded<frmteleconmain>();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Teleconsultation Beta"));
    QCOMPARE(w->size(), QSize(1101, 638));
    // Its frame in the main window holds the whole of it.
    const QWidget *frame = w->parentWidget();
    QVERIFY(frame->width() > w->width() && frame->height() > w->height());
    QCOMPARE(w->txtName->text(), QStringLiteral("Dr. Asha"));
    QVERIFY(!w->Label8->text().isEmpty());
    QVERIFY(w->cmdKick->isHidden());
    // The file buttons open the transfer windows, the sender with the room's address.
    w->txtIP->setText(QStringLiteral("10.0.0.7"));
    w->Command2->click();
    QVERIFY(Forms::loaded<frmfileclient>());
    QCOMPARE(Forms::loaded<frmfileclient>()->txtRemoteCon->text(), QStringLiteral("10.0.0.7"));
    w->Command1->click();
    QVERIFY(Forms::loaded<frmfileserver>());
    QCOMPARE(w->cmdPorts->toolTip(), QStringLiteral("Click to chage port setting"));
    QCOMPARE(w->sCurrentColor(), QStringLiteral("0000000000"));
    QVERIFY(w->picSelColor[1]->isSelected());
    QVERIFY(w->txtdialog->isReadOnly());
    // A second opening brings the same window forward.
    main->menuItem(QStringLiteral("mnutelechat"))->trigger();
    QCOMPARE(Forms::loaded<frmteleconmain>(), w);
}

void tst_roomwindow::defaultsAndWrittenAtClose()
{
    auto *w = open();
    QCOMPARE(Telecommodule::lngPort, 600);
    QVERIFY(w->chkTutorial->isChecked());
    QVERIFY(!w->lstSent->isHidden());
    QVERIFY(!QFile::exists(iniPath()));
    Telecommodule::lngPort = 4321;
    w->cmdcloseteleconf->click();
    QVERIFY(!Forms::loaded<frmteleconmain>());
    QCOMPARE(iniValue("Port"), QStringLiteral("4321"));
    QCOMPARE(iniValue("Tutorial"), QStringLiteral("1"));
    // The port stays for the run after the window has gone.
    QCOMPARE(Telecommodule::lngPort, 4321);
}

void tst_roomwindow::preferencesFromFile_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("tutorial");
    QTest::addColumn<int>("lngPort");
    QTest::addColumn<bool>("on");
    QTest::newRow("good") << "8000"
                          << "0" << 8000 << false;
    QTest::newRow("blanks around") << " 1234 "
                                   << "1" << 1234 << true;
    QTest::newRow("letters") << "abc"
                             << "x" << 600 << true;
    QTest::newRow("zero port") << "0"
                               << "2" << 600 << true;
    QTest::newRow("beyond 65535") << "70000"
                                  << "-1" << 600 << true;
    QTest::newRow("tutorial key missing") << "65535" << QString() << 65535 << true;
}

void tst_roomwindow::preferencesFromFile()
{
    QFETCH(QString, port);
    QFETCH(QString, tutorial);
    QFETCH(int, lngPort);
    QFETCH(bool, on);
    writeIni(port, tutorial);
    auto *w = open();
    QCOMPARE(Telecommodule::lngPort, lngPort);
    QCOMPARE(w->chkTutorial->isChecked(), on);
    QCOMPARE(w->lstReceived->isHidden(), !on);
    QCOMPARE(w->lblRecv->isHidden(), !on);
}

void tst_roomwindow::portsDialog()
{
    auto *w = open();
    w->cmdPorts->click();
    auto *d = Forms::loaded<frmPorts>();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("Ports"));
    QCOMPARE(d->txtPort->text(), QStringLiteral("600"));
    QVERIFY(!d->isModal());

    // Not a port: told, and the dialog stays.
    for (const char *bad : {"abc", "0", "65536", "12.5", ""}) {
        msgboxscript::clear();
        d->txtPort->setText(QString::fromLatin1(bad));
        QTest::keyClick(d->txtPort, Qt::Key_Return);
        QCOMPARE(msgboxscript::shown().size(), 1);
        QCOMPARE(msgboxscript::shown()[0].text,
                 QStringLiteral("Please enter a port number from 1 to 65535."));
        QCOMPARE(msgboxscript::shown()[0].icon, Icon::Warning);
        QCOMPARE(Forms::loaded<frmPorts>(), d);
    }
    d->txtPort->setText(QStringLiteral("7001"));
    QTest::keyClick(d->txtPort, Qt::Key_Return);
    QVERIFY(!Forms::loaded<frmPorts>());
    QCOMPARE(Telecommodule::lngPort, 7001);

    // Esc closes without a change.
    w->cmdPorts->click();
    d = Forms::loaded<frmPorts>();
    QCOMPARE(d->txtPort->text(), QStringLiteral("7001"));
    d->txtPort->setText(QStringLiteral("9000"));
    QTest::keyClick(d->txtPort, Qt::Key_Escape);
    QVERIFY(!Forms::loaded<frmPorts>());
    QCOMPARE(Telecommodule::lngPort, 7001);

    // Reaches the file only when the room closes.
    QVERIFY(!QFile::exists(iniPath()));
    w->unloadForm();
    QCOMPARE(iniValue("Port"), QStringLiteral("7001"));
}

void tst_roomwindow::drawingSendsLines()
{
    auto *w = open();
    telecon::Board *b = w->picDraw;
    QCOMPARE(b->innerTwips(), QSizeF(583 * 15, 527 * 15));
    // A click leaves a dot here and a line for the others (waiting: no room is open).
    mouse(b, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(b->image().pixelColor(10, 20), QColor(Qt::black));
    QCOMPARE(b->image().pixelColor(11, 20), QColor(Qt::white));
    QCOMPARE(queuedTexts(w->room),
             QStringList{"[Line]00000001500000000300000000015000000003000000000000"});
    mouse(b, QEvent::MouseButtonRelease, {10, 20}, Qt::LeftButton, Qt::NoButton);

    // A coloured stroke with the left button.
    w->picSelColor[5]->setSelected(false);
    emit w->picSelColor[5]->clicked();
    QCOMPARE(w->sCurrentColor(), QStringLiteral("0000000255"));
    QVERIFY(!w->picSelColor[1]->isSelected());
    mouse(b, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse(b, QEvent::MouseMove, {110, 100}, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(b->image().pixelColor(105, 100), QColor(Qt::red));
    QCOMPARE(queuedTexts(w->room).last(),
             QStringLiteral("[Line]00000015000000001500000000165000000015000000000255"));
    mouse(b, QEvent::MouseButtonRelease, {110, 100}, Qt::LeftButton, Qt::NoButton);

    // The right button leaves a dot and draws nothing while moving.
    const int queued = int(w->room->queued().size());
    mouse(b, QEvent::MouseButtonPress, {200, 200}, Qt::RightButton, Qt::RightButton);
    mouse(b, QEvent::MouseMove, {240, 200}, Qt::NoButton, Qt::RightButton);
    mouse(b, QEvent::MouseMove, {250, 200}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    QCOMPARE(b->image().pixelColor(200, 200), QColor(Qt::red));
    QCOMPARE(b->image().pixelColor(220, 200), QColor(Qt::white));
    QCOMPARE(int(w->room->queued().size()), queued + 1);

    // Clear empties the board and tells the others.
    w->cmdClearDraw->click();
    QCOMPARE(b->image().pixelColor(10, 20), QColor(Qt::white));
    QCOMPARE(queuedTexts(w->room).last(), QStringLiteral("[Clear Draw]"));
}

void tst_roomwindow::pictureImportAndFit()
{
    auto *w = open();
    telecon::Board *b = w->picDraw;
    msgboxscript::clear();
    w->Command4->click();
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown()[0].text, QStringLiteral("Please import an image"));
    QCOMPARE(msgboxscript::shown()[0].icon, Icon::Warning);

    // A line drawn before the import vanishes from this board.
    b->drawSegment(0, 3000, 6000, 3000, 0);
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);
    const QString tif = env->path(QStringLiteral("scan.tif"));
    QVERIFY(picture.save(tif));
    filedialogscript::answer(tif);
    w->Command3->click();
    QCOMPARE(filedialogscript::asked().last(), QStringLiteral("select an image to add"));
    QVERIFY(w->bImageLoaded);
    QCOMPARE(qRound(w->sngImageWidth), 450);
    QCOMPARE(b->image().pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(b->image().pixelColor(40, 5), QColor(Qt::white));
    QCOMPARE(b->image().pixelColor(100, 200), QColor(Qt::white));
    QVERIFY(w->room->queued().isEmpty());

    w->Command4->click();
    QCOMPARE(b->image().pixelColor(500, 400), QColor(Qt::blue));
    QCOMPARE(msgboxscript::shown().size(), 1);

    // Cancel and a file that is no picture change nothing.
    filedialogscript::answer(QString());
    w->Command3->click();
    QFile junk(env->path(QStringLiteral("junk.bmp")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    filedialogscript::answer(junk.fileName());
    w->Command3->click();
    QCOMPARE(b->image().pixelColor(500, 400), QColor(Qt::blue));
    QCOMPARE(msgboxscript::shown().size(), 1);

    // Clear forgets the picture.
    w->cmdClearDraw->click();
    QVERIFY(!w->bImageLoaded);
}

void tst_roomwindow::saveChatHistory_data()
{
    QTest::addColumn<QStringList>("said");
    QTest::newRow("markup, braces and the code page")
        << QStringList{"Ann: <b>x</b> {a\\b}", "*Bob*: caf\u00e9 \u20ac"};
    QTest::newRow("beyond the code page") << QStringList{"Zo\u00eb: \u4e2d\u6587 \U0001F600 \ta"};
    QTest::newRow("empty lines") << QStringList{"", "Ann: between", ""};
    QTest::newRow("only empty lines") << QStringList{"", ""};
    QTest::newRow("nothing said") << QStringList{};
    QTest::newRow("a carriage return inside") << QStringList{"Ann: a\rb"};
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QStringLiteral("Member %1: ").arg(i) + QString(i % 150, QLatin1Char('w'));
    QTest::newRow("more than a write at a time") << many;
}

// The history is written off the window's thread, byte for byte as it was when the transcript
// was a plain text box: a plain text document in the box's font.
void tst_roomwindow::saveChatHistory()
{
    QFETCH(QStringList, said);
    auto *w = open();
    for (const QString &line : std::as_const(said))
        w->UpdateDialog(line);
    QTextDocument before;
    before.setDefaultFont(w->txtdialog->font());
    before.setPlainText(w->txtdialog->toPlainText());

    const QString target = env->path(QStringLiteral("chat"));
    filedialogscript::answer(target);
    w->Command5->click();
    QCOMPARE(filedialogscript::asked().last(), QStringLiteral("Save Chat History"));
    QFile f(target); // no extension added
    QTRY_VERIFY(f.exists());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QCOMPARE(rtf, platform::toRtf(before));
    if (QTest::currentDataTag() == QByteArray("markup, braces and the code page")) {
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
        QVERIFY(rtf.contains("Ann: <b>x</b> \\{a\\\\b\\}"));
        QVERIFY(rtf.contains("*Bob*: caf\\'e9 \\'80"));
    }

    msgboxscript::clear();
    filedialogscript::answer(QString());
    w->Command5->click();
    QVERIFY(msgboxscript::shown().isEmpty());
    filedialogscript::answer(env->path(QStringLiteral("no/such/folder/chat.rtf")));
    w->Command5->click();
    QTRY_COMPARE(msgboxscript::shownTexts(), QStringList{"Unable to save the chat history."});
}

// The program ends while a history is being saved: the file is written whole before it goes.
void tst_roomwindow::programEndWaitsForChatSave()
{
    auto *w = open();
    for (int i = 0; i < 500; ++i)
        w->UpdateDialog(QStringLiteral("Ann: line %1").arg(i));
    QTextDocument before;
    before.setDefaultFont(w->txtdialog->font());
    before.setPlainText(w->txtdialog->toPlainText());

    const QString target = env->path(QStringLiteral("chat.rtf"));
    filedialogscript::answer(target);
    platform::worker::testing::hold(true);
    const auto release = qScopeGuard([] { platform::worker::testing::hold(false); });
    w->Command5->click();
    platform::worker::testing::waitUntilHeld();
    QVERIFY(!QFile::exists(target));

    platform::endProgram();
    QVERIFY(platform::programEnded());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), platform::toRtf(before));
    QVERIFY(msgboxscript::shown().isEmpty());
}

// Lines come in faster than the box paints: once the event loop has run, the scroll bar spans
// every line and the newest one is in view, also after the transcript was cleared.
void tst_roomwindow::transcriptShowsItsNewestLine()
{
    auto *w = open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    telecon::Transcript *t = w->txtdialog;
    QScrollBar *bar = t->verticalScrollBar();
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 200; ++i)
            w->UpdateDialog(QStringLiteral("Ann: line %1").arg(i));
        QCOMPARE(t->lineCount(), 200);
        QTRY_VERIFY(bar->maximum() > 150);
        QTRY_COMPARE(bar->value(), bar->maximum());
        QCOMPARE(t->line(199), QStringLiteral("Ann: line 199"));
        const QRect last = t->lineRect(199);
        QVERIFY(!last.isEmpty());
        QVERIFY(t->viewport()->rect().contains(last));
        QVERIFY(t->lineRect(0).isEmpty());
        // Scrolled back, a new line brings the end into view again.
        bar->setValue(0);
        QVERIFY(!t->lineRect(0).isEmpty());
        w->UpdateDialog(QStringLiteral("Bob: back"));
        QTRY_VERIFY(!t->lineRect(200).isEmpty());
        t->clear();
        QCOMPARE(t->lineCount(), 0);
        QCOMPARE(t->toPlainText(), QString());
        QCOMPARE(bar->maximum(), 0);
        QCoreApplication::processEvents();
    }
}

// A user selects with the mouse and copies; long lines wrap; a screen reader (and the
// end-to-end walks) read the box by its label.
void tst_roomwindow::transcriptSelectCopyAndRead()
{
    auto *w = open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    telecon::Transcript *t = w->txtdialog;
    QWidget *view = t->viewport();
    const QString longLine = QStringLiteral("Ann: ") + QStringLiteral("word ").repeated(60);
    w->UpdateDialog(QStringLiteral("Ann: <b>x</b> first"));
    w->UpdateDialog(longLine);
    w->UpdateDialog(QStringLiteral("Bob: two\nlines"));
    QCOMPARE(t->lineCount(), 4);
    const QString all =
        QStringLiteral("Ann: <b>x</b> first\n") + longLine + QStringLiteral("\nBob: two\nlines");
    QCOMPARE(t->toPlainText(), all);
    QCOMPARE(t->text(5, 13), QStringLiteral("<b>x</b>"));
    QCOMPARE(t->text(14, 24), QStringLiteral("first\nAnn:"));
    // The long line wraps inside the box instead of running past its edge.
    const QRect first = t->lineRect(0), wrapped = t->lineRect(1);
    QVERIFY(wrapped.height() >= 2 * first.height());
    QVERIFY(wrapped.right() <= view->width());

    // Drag from the start of the first line into the second: the first line and its break.
    const QPoint start(first.left() + 1, first.center().y());
    const QPoint into(first.left(), wrapped.top() + first.height() / 2);
    sendMouse(view, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, into, Qt::NoButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, into, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(t->selectedText(), QStringLiteral("Ann: <b>x</b> first\n"));
    QGuiApplication::clipboard()->clear();
    t->setFocus();
    QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ann: <b>x</b> first\n"));

    // A double click takes a word; Select All and Copy take everything.
    const QRect last = t->lineRect(3);
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(last.left() + 3, last.center().y()));
    QCOMPARE(t->selectedText(), QStringLiteral("lines"));
    QTest::keyClick(t, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), all);

    // What a screen reader reads: the label's name, the whole text, the selection.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(t);
    QVERIFY(a && a->textInterface());
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Message Dialog:"));
    QVERIFY(a->state().readOnly);
    QCOMPARE(a->textInterface()->characterCount(), int(all.size()));
    QCOMPARE(a->textInterface()->text(0, a->textInterface()->characterCount()), all);
    int from = -1, to = -1;
    a->textInterface()->selection(0, &from, &to);
    QCOMPARE(to - from, int(all.size()));

    // The room ends: nothing left to select or copy.
    t->clear();
    QVERIFY(!t->hasSelection());
    QCOMPARE(a->textInterface()->characterCount(), 0);
}

void tst_roomwindow::fileWindowsOpenBesideTheRoom()
{
    // A work area with room beside the room for both file windows.
    main->resize(1920, 1080);
    QCoreApplication::processEvents();
    auto *w = open();
    w->Command2->click();
    w->Command1->click();
    QCoreApplication::processEvents();
    const QRect area = w->frame()->parentWidget()->rect();
    const QRect room = w->frame()->geometry();
    const QRect sender = Forms::loaded<frmfileclient>()->frame()->geometry();
    const QRect receiver = Forms::loaded<frmfileserver>()->frame()->geometry();
    QVERIFY(Forms::loaded<frmfileclient>()->frame()->isVisible());
    for (const QRect &r : {room, sender, receiver})
        QVERIFY2(area.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(r.x())
                                                  .arg(r.y())
                                                  .arg(r.width())
                                                  .arg(r.height())));
    QVERIFY(!sender.intersects(room));
    QVERIFY(!receiver.intersects(room));
    QVERIFY(!receiver.intersects(sender));
    // Next to the room, the second under the first.
    QCOMPARE(sender.topLeft(), QPoint(room.right() + 1, room.top()));
    QCOMPARE(receiver.topLeft(), QPoint(room.right() + 1, sender.bottom() + 1));
}

void tst_roomwindow::fileWindowsCoverNoControl_data()
{
    QTest::addColumn<QPoint>("dragged"); // the room moved by, pixels
    QTest::addColumn<bool>("before");    // the file windows opened before the room was dragged
    QTest::addColumn<bool>(
        "clear"); // a spot in the work area leaves every control of the room clear
    QTest::newRow("where it opens") << QPoint(0, 0) << false << true;
    QTest::newRow("dragged right") << QPoint(300, 0) << false << true;
    // Dragged far: the file windows stay in the work area all the same, their own title and
    // controls in view, covering what they must of the room.
    QTest::newRow("dragged far right") << QPoint(450, 0) << false << false;
    QTest::newRow("dragged right and down") << QPoint(450, 250) << false << false;
    // Open already, and the room dragged under them: its buttons place them anew.
    QTest::newRow("dragged under them") << QPoint(450, 0) << true << false;
    QTest::newRow("dragged where they cover nothing") << QPoint(100, 0) << true << true;
}

// At 1600 x 1000 neither file window fits beside the room: they stay wholly in the work area and
// cover no control of the room, nor its title bar, where the room leaves a spot for that.
void tst_roomwindow::fileWindowsCoverNoControl()
{
    QFETCH(QPoint, dragged);
    QFETCH(bool, before);
    QFETCH(bool, clear);
    main->resize(1600, 1000);
    QCoreApplication::processEvents();
    auto *w = open();
    QRect earlier;
    if (before) {
        w->Command1->click();
        w->Command2->click();
        QCoreApplication::processEvents();
        earlier = Forms::loaded<frmfileserver>()->frame()->geometry();
    }
    w->frame()->move(w->frame()->pos() + dragged);
    QCoreApplication::processEvents(); // the work area's scroll bars come and go
    w->Command1->click();
    w->Command2->click();
    QCoreApplication::processEvents();
    // Left where they were while they cover nothing of the room.
    if (before && clear)
        QCOMPARE(Forms::loaded<frmfileserver>()->frame()->geometry(), earlier);
    QWidget *area = w->frame()->parentWidget();
    const QRect room = w->frame()->geometry();
    const QRect client(w->mapTo(area, QPoint(0, 0)), w->size());
    const QRect receiver = Forms::loaded<frmfileserver>()->frame()->geometry();
    const QRect sender = Forms::loaded<frmfileclient>()->frame()->geometry();
    const auto shown = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    for (const QRect &r : {receiver, sender}) {
        QVERIFY2((r & area->rect()) == r,
                 qPrintable(shown(r) + " in " + shown(area->rect()) + ", the room " + shown(room)));
        if (!clear)
            continue;
        QVERIFY2(
            !r.intersects(QRect(room.left(), room.top(), room.width(), client.top() - room.top())),
            qPrintable(shown(r)));
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QRect at = QRect(w->mapTo(area, c->pos()), c->size()) & client;
            if (c != w->picDraw && !at.isEmpty())
                QVERIFY2(!r.intersects(at), qPrintable(c->objectName() + " under " + shown(r)));
        }
    }
    // Where nothing inside is free, covering each other a little is better than the room's
    // buttons.
    if (clear)
        QVERIFY2(!receiver.intersects(sender), qPrintable(shown(receiver) + " " + shown(sender)));
}

// Strokes to a board that is not painted (the room minimized) wait in a bounded batch, and are
// in its picture all the same.
void tst_roomwindow::strokesToAHiddenBoard()
{
    auto *w = open();
    w->frame()->hide();
    telecon::Board *b = w->picDraw;
    for (int i = 0; i < 50000; ++i) {
        b->drawSegment(15 * (i % 400), 150, 15 * (i % 400), 300, 255);
        QVERIFY(b->pendingSegments() <= telecon::Board::MaxPendingSegments);
    }
    QCoreApplication::processEvents();
    QVERIFY(b->pendingSegments() <= telecon::Board::MaxPendingSegments);
    QCOMPARE(b->image().pixelColor(399, 15), QColor(Qt::red));
    QCOMPARE(b->pendingSegments(), 0);
}

// Lines across many chunks read back as they were added: each line, the text by offsets, and
// the line under an offset, whether or not the oldest went.
void tst_roomwindow::transcriptHoldsWhatWasAdded_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("lines in one chunk") << telecon::Transcript::DefaultByteBudget << 50 << false;
    QTest::newRow("lines in many chunks") << qint64(4 * 1024 * 1024) << 4000 << false;
    QTest::newRow("the oldest gone") << qint64(1024 * 1024) << 30000 << true;
}

void tst_roomwindow::transcriptHoldsWhatWasAdded()
{
    QFETCH(qint64, budget);
    QFETCH(int, count);
    QFETCH(bool, dropped);
    telecon::Transcript t;
    t.resize(400, 200);
    t.setByteBudget(budget);
    QStringList added;
    for (int i = 0; i < count; ++i) {
        // Lengths of 0 to a few hundred, a line break inside every seventh.
        QString line = QStringLiteral("%1:").arg(i) + QString(i * 37 % 300, QChar(0x61 + i % 26));
        if (i % 7 == 0)
            line += QStringLiteral("\nbroken %1").arg(i);
        t.appendLine(line);
        added += line.split(QLatin1Char('\n'));
    }
    QCoreApplication::processEvents();
    QVERIFY(t.heldBytes() <= budget);
    const QStringList held = added.mid(added.size() - t.lineCount());
    QCOMPARE(t.toPlainText(), held.join(QLatin1Char('\n')));
    QCOMPARE(t.lineCount() < added.size(), dropped);
    const QString all = t.toPlainText();
    for (int i = 0; i < held.size(); ++i)
        QCOMPARE(t.line(i), held[i]);
    for (qint64 from = 0; from < all.size(); from += 1 + all.size() / 13)
        QCOMPARE(t.text(from, from + 500), all.mid(from, 500));
    // A snapshot reads the same lines, also once more lines came and the oldest went.
    const telecon::Transcript::Snapshot before = t.snapshot();
    for (int i = 0; i < count; ++i)
        t.appendLine(QStringLiteral("after %1 ").arg(i) + QString(i % 300, QLatin1Char('z')));
    QStringList read;
    for (QStringView line : before.lines())
        read << line.toString();
    QCOMPARE(read, held);
}

// Pages the system cannot give: the line is not kept, the program goes on and says so.
void tst_roomwindow::transcriptRefusesWhatItHasNoMemoryFor()
{
    auto *w = open();
    telecon::seams::failMapping.set(true);
    w->UpdateDialog(QStringLiteral("Ann: lost"));
    QCOMPARE(w->txtdialog->lineCount(), 0);
    QVERIFY(w->txtStatus->toPlainText().contains(
        QStringLiteral("A message could not be shown: this computer has no memory left for the "
                       "transcript.")));
    w->UpdateDialog(QStringLiteral("Ann: kept"));
    QCOMPARE(w->txtdialog->line(0), QStringLiteral("Ann: kept"));
}

void tst_roomwindow::transcriptKeepsItsBudget()
{
    auto *w = open();
    telecon::Transcript *t = w->txtdialog;
    t->setByteBudget(1024 * 1024);
    for (int i = 0; i < 100; ++i)
        w->UpdateDialog(QStringLiteral("line %1 ").arg(i, 3, 10, QLatin1Char('0')) +
                        QString(20000, QLatin1Char('x')));
    QCoreApplication::processEvents();
    // The oldest lines went; what is held is the newest, whole.
    QVERIFY2(t->heldBytes() <= 1024 * 1024, qPrintable(QString::number(t->heldBytes())));
    QVERIFY2(t->lineCount() >= 10 && t->lineCount() < 100,
             qPrintable(QString::number(t->lineCount())));
    QVERIFY(t->line(t->lineCount() - 1).startsWith("line 099 "));
    const int first = t->line(0).mid(5, 3).toInt();
    QCOMPARE(first, 100 - t->lineCount());
    const QString held = t->toPlainText();
    QCOMPARE(held.size(), t->characterCount());
    QVERIFY(held.startsWith(QStringLiteral("line %1 ").arg(first, 3, 10, QLatin1Char('0'))));
    // The newest line is in view; Select All and Save Chat History take what is held.
    QVERIFY(!t->lineRect(t->lineCount() - 1).isEmpty());
    t->selectAll();
    QCOMPARE(t->selectedText(), held);
    const QString target = env->path(QStringLiteral("chat.rtf"));
    filedialogscript::answer(target);
    w->Command5->click();
    QFile f(target);
    QTRY_VERIFY(f.exists());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    QVERIFY(rtf.contains("line 099 "));
    QVERIFY(!rtf.contains(
        QStringLiteral("line %1 ").arg(first - 1, 3, 10, QLatin1Char('0')).toLatin1()));
}

// A message taller than the transcript: every part of it can be scrolled to, by the scroll
// bar, the keys and the wheel, and the newest text comes into view.
void tst_roomwindow::tallLineScrollsThrough()
{
    auto *w = open();
    telecon::Transcript *t = w->txtdialog;
    QScrollBar *bar = t->verticalScrollBar();
    w->UpdateDialog(QStringLiteral("Ann: before"));
    const QString tall =
        QStringLiteral("Bob: ") + QStringLiteral("word ").repeated(721) + QStringLiteral("END");
    w->UpdateDialog(tall);
    QCoreApplication::processEvents();
    const qint64 from = t->characterCount() - tall.size();
    const auto inView = [t](qint64 offset) {
        const QRect r = t->characterRect(offset);
        return !r.isEmpty() && t->viewport()->rect().contains(r);
    };
    QVERIFY(!inView(from)); // taller than the box
    QVERIFY(inView(t->characterCount() - 1));
    // Each character can be brought into view.
    for (qint64 c = from; c < t->characterCount(); c += 97) {
        t->scrollToOffset(c);
        QVERIFY2(inView(c), qPrintable(QString::number(c - from)));
    }
    // From the top, page by page to the end: each page moves, and every row was shown.
    QTest::keyClick(t, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QVERIFY(inView(0));
    int pages = 0;
    while (bar->value() < bar->maximum() && pages < 100) {
        const int before = bar->value();
        QTest::keyClick(t, Qt::Key_PageDown);
        QVERIFY(bar->value() > before);
        ++pages;
    }
    QVERIFY(pages > 2);
    QVERIFY(inView(t->characterCount() - 1));
    // The wheel moves through it too.
    QTest::keyClick(t, Qt::Key_Home);
    QWheelEvent wheel(QPointF(10, 10), t->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(t->viewport(), &wheel);
    QVERIFY(bar->value() > 0);
    QTest::keyClick(t, Qt::Key_End);
    QVERIFY(inView(t->characterCount() - 1));
    // A new line comes into view whole.
    w->UpdateDialog(QStringLiteral("Ann: after"));
    QCoreApplication::processEvents();
    QVERIFY(inView(t->characterCount() - 1));
    QVERIFY(inView(t->characterCount() - 10));
}

void tst_roomwindow::transcriptBarShowsWhereItIs_data()
{
    QTest::addColumn<int>("before");   // lines before
    QTest::addColumn<bool>("toTop");   // scrolled to the top before more come
    QTest::addColumn<int>("added");    // lines added then
    QTest::addColumn<bool>("repaint"); // whether the bar's look changes
    QTest::newRow("the handle at its smallest") << 5000 << false << 5000 << false;
    QTest::newRow("the handle shrinks") << 40 << false << 40 << true;
    QTest::newRow("the first page overflows") << 3 << false << 100 << true;
    QTest::newRow("a line comes while at the top") << 5000 << true << 1 << true;
}

// The scroll bar repaints only when what it shows changes: the screen shows what a fresh paint
// of the window draws. New lines bring the newest into view.
void tst_roomwindow::transcriptBarShowsWhereItIs()
{
    QFETCH(int, before);
    QFETCH(bool, toTop);
    QFETCH(int, added);
    QFETCH(bool, repaint);
    auto *w = open();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QScrollBar *bar = w->txtdialog->verticalScrollBar();
    struct Count : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } count;
    bar->installEventFilter(&count);
    const auto add = [w](int from, int lines) {
        for (int i = from; i < from + lines; ++i)
            w->UpdateDialog(QStringLiteral("Ann: line %1").arg(i));
        // The view catches up, a bar that appears narrows it, the window paints.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
    };
    add(0, before);
    if (toTop) {
        bar->setValue(0);
        QCoreApplication::processEvents();
    }
    count.paints = 0;
    add(before, added);
    QCOMPARE(count.paints > 0, repaint);
    QCOMPARE(bar->value(), bar->maximum());
    QWidget *window = w->window();
    const QRect r(bar->mapTo(window, QPoint()), bar->size());
    const QImage shown = window->screen()
                             ->grabWindow(window->winId(), r.x(), r.y(), r.width(), r.height())
                             .toImage();
    const QImage fresh = window->grab(r).toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
             fresh.convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(tst_roomwindow)
#include "tst_roomwindow.moc"
