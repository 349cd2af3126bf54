#include "support/closeinwait.h"
#include "support/recordingshell.h"
#include "support/testenv.h"

#include "platform/accessibletabs.h"
#include "platform/filedialogs.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/printserver.h"
#include "platform/twips.h"
#include "platform/worker.h"
#include "services/passwordhash.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

using platform::Form;
using platform::Forms;

namespace {
int g_loads = 0;

class frmsample : public Form
{
public:
    explicit frmsample(QWidget *parent = nullptr) : Form(parent)
    {
        setKind(Kind::Child);
        setFamilies(ShowActiveWindow | ResetIdleTimer);
        setWindowTitle(QStringLiteral("Sample Window"));
        setClientSizeTwips(3000, 2000);
        box = new QLineEdit(this);
    }
    QLineEdit *box;
    bool refuseClose = false;

protected:
    void Form_Load() override
    {
        ++g_loads;
        const QRect main = mainTwips();
        moveTwips(main.left() + 3060, main.top());
    }
    bool Form_QueryUnload() override { return refuseClose; }
};

class frmfree : public Form
{
public:
    explicit frmfree(QWidget *parent = nullptr) : Form(parent)
    {
        setWindowTitle(QStringLiteral("Free"));
        setClientSizeTwips(3000, 2000);
    }
};

class frmquiet : public Form
{
public:
    explicit frmquiet(QWidget *parent = nullptr) : Form(parent)
    {
        setKind(Kind::Child);
        setWindowTitle(QStringLiteral("Quiet"));
    }
};

QIcon filled(Qt::GlobalColor colour)
{
    QPixmap p(16, 16);
    p.fill(colour);
    return QIcon(p);
}

QColor shownColour(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

// A fixed frame asked for before the window goes into the desktop, or once it is in.
template <bool Early> class frmfixed : public Form
{
public:
    explicit frmfixed(QWidget *parent = nullptr) : Form(parent)
    {
        setKind(Kind::Child);
        setWindowTitle(QStringLiteral("Fixed"));
        if (Early)
            setFixedFrame();
        setClientSizeTwips(3000, 2000);
    }

protected:
    void Form_Load() override
    {
        setFixedFrame();
        setClientSizeTwips(3000, 2000);
    }
};

class frmownicon : public Form
{
public:
    explicit frmownicon(QWidget *parent = nullptr) : Form(parent)
    {
        setKind(Kind::Child);
        setWindowIcon(filled(Qt::blue));
    }
};
} // namespace

class tst_forms : public QObject
{
    Q_OBJECT
private slots:
    void oneInstancePerClass();
    void queryUnloadCanRefuse();
    void childPlacementAndFamilies();
    void controlsMadeAfterShowCount();
    void destroyedControlsLoseTheirHandlers();
    void frameIcons();
    void framesAsAsked();
    void closedDuringAWait_data();
    void closedDuringAWait();
    void tabsToldAsShown();
};

void tst_forms::oneInstancePerClass()
{
    TestEnv env;
    env.login();
    g_loads = 0;
    frmsample *a = Forms::show<frmsample>();
    frmsample *b = Forms::show<frmsample>();
    QCOMPARE(a, b);
    QCOMPARE(g_loads, 1);
    QCOMPARE(Forms::loaded<frmsample>(), a);
    QVERIFY(a->subWindow());
    Forms::unload<frmsample>();
    QVERIFY(!Forms::loaded<frmsample>());
    Forms::show<frmsample>();
    QCOMPARE(g_loads, 2);
}

void tst_forms::queryUnloadCanRefuse()
{
    TestEnv env;
    env.login();
    frmsample *f = Forms::show<frmsample>();
    f->refuseClose = true;
    QVERIFY(!f->unloadForm());
    QCOMPARE(Forms::loaded<frmsample>(), f);
    f->refuseClose = false;
    QVERIFY(f->unloadForm());
    QVERIFY(!Forms::loaded<frmsample>());
}

void tst_forms::childPlacementAndFamilies()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QVERIFY(QTest::qWaitForWindowActive(main));
    frmsample *f = Forms::show<frmsample>();
    const QRect m = Form::mainTwips();
    QCOMPARE(f->subWindow()->pos(), QPoint(platform::px(m.left() + 3060), platform::px(m.top())));
    QCOMPARE(main->panel(3)->text(), QStringLiteral("Sample Window"));

    // A window without the family leaves panel 3 alone.
    Forms::show<frmquiet>();
    QCOMPARE(main->panel(3)->text(), QStringLiteral("Sample Window"));

    Session &s = session();
    s.IdleCount = 3;
    QTest::keyClick(f->box, Qt::Key_A);
    QCOMPARE(s.IdleCount, 0);
    s.AutoLogoffOn = false;
    s.IdleCount = 3;
    QTest::keyClick(f->box, Qt::Key_B);
    QCOMPARE(s.IdleCount, 3);
}

// Tabs, grid editors and the completion drop-down are made after the window is up: keys in them
// are activity all the same.
void tst_forms::controlsMadeAfterShowCount()
{
    TestEnv env;
    RecordingShell shell;
    frmsample *f = Forms::show<frmsample>();
    QVERIFY(QTest::qWaitForWindowExposed(f));

    auto *tabs = new QTabWidget(f);
    auto *page = new QWidget;
    auto *onPage = new QLineEdit(page); // inside a page made before it joins the window
    tabs->addTab(page, QStringLiteral("Later"));
    auto *grid = new QTableWidget(2, 2, f);
    tabs->show();
    grid->show();
    auto *dropDown = new QLineEdit(f);
    dropDown->show();

    for (QWidget *w : std::initializer_list<QWidget *>{onPage, grid, dropDown}) {
        shell.timerCalls.clear();
        QTest::keyClick(w, Qt::Key_Down);
        QVERIFY2(shell.timerCalls.contains(QStringLiteral("resetIdle")),
                 w->metaObject()->className());
    }
    // An editor the grid opens at run time is a grandchild made later still.
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("x")));
    grid->setCurrentCell(0, 0);
    grid->editItem(grid->item(0, 0));
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor && grid->isAncestorOf(editor));
    shell.timerCalls.clear();
    QTest::keyClick(editor, Qt::Key_Y);
    QVERIFY(shell.timerCalls.contains(QStringLiteral("resetIdle")));
}

// A control made where a destroyed one was must not run the old control's handlers.
void tst_forms::destroyedControlsLoseTheirHandlers()
{
    TestEnv env;
    RecordingShell shell;
    frmsample *f = Forms::show<frmsample>();
    QVERIFY(QTest::qWaitForWindowActive(f));
    int entered = 0;
    int left = 0;
    auto *old = new QLineEdit(f);
    const void *address = old;
    f->whenFocused(old, [&entered] { ++entered; });
    f->whenLeft(old, [&left] { ++left; });
    delete old;

    // Allocation usually hands the freed block straight back; look for it among a few boxes.
    QList<QLineEdit *> made;
    QLineEdit *reused = nullptr;
    for (int i = 0; i < 64 && !reused; ++i) {
        made.append(new QLineEdit(f));
        if (static_cast<const void *>(made.last()) == address)
            reused = made.last();
    }
    if (!reused)
        QSKIP("no control was made at the freed address");
    reused->show();
    reused->setFocus(Qt::OtherFocusReason);
    QVERIFY(reused->hasFocus());
    f->box->setFocus(Qt::OtherFocusReason);
    QCOMPARE(entered, 0);
    QCOMPARE(left, 0);
}

// A child window's frame shows the window's own icon, else the program's.
void tst_forms::frameIcons()
{
    TestEnv env;
    env.login();
    QApplication::setWindowIcon(filled(Qt::red));
    QCOMPARE(shownColour(Forms::show<frmsample>()->subWindow()->windowIcon()), QColor(Qt::red));
    QCOMPARE(shownColour(Forms::show<frmownicon>()->subWindow()->windowIcon()), QColor(Qt::blue));
    QApplication::setWindowIcon(QIcon());
}

// Whenever a window asks for its frame, the frame is of that kind, the window's size, and shows
// its caption.
void tst_forms::framesAsAsked()
{
    TestEnv env;
    env.login();
    const Qt::WindowFlags fixed =
        Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    Form *const early = Forms::show<frmfixed<true>>();
    Form *const late = Forms::show<frmfixed<false>>();
    Form *const usual = Forms::show<frmsample>();
    QCOMPARE(early->subWindow()->windowFlags(), fixed);
    QCOMPARE(late->subWindow()->windowFlags(), fixed);
    QVERIFY(usual->subWindow()->windowFlags() & Qt::WindowMinMaxButtonsHint);
    QCOMPARE(early->subWindow()->size(), late->subWindow()->size());
    QCOMPARE(early->size(), late->size());
    for (Form *f : {early, late, usual}) {
        QCOMPARE(f->subWindow()->windowTitle(), f->windowTitle());
        QVERIFY(!f->windowTitle().isEmpty());
    }
}

void tst_forms::closedDuringAWait_data()
{
    QTest::addColumn<bool>("child");
    QTest::addColumn<QString>("wait");
    for (const char *wait :
         {"message box", "file dialog", "print wait", "password check", "pending events"}) {
        QTest::addRow("child window, %s", wait) << true << QString::fromLatin1(wait);
        QTest::addRow("free window, %s", wait) << false << QString::fromLatin1(wait);
    }
}

// A window closed while a wait runs the event loop inside its handler (its Close pressed through
// the accessibility bus, which no modal box holds back; a timer; the session's lock) is closed at
// once, but kept until the handler is over: the handler asks wasClosed() after the wait, and may
// still touch the window; it goes once the handler has returned. One rule for every kind of wait.
void tst_forms::closedDuringAWait()
{
    QFETCH(bool, child);
    QFETCH(QString, wait);
    TestEnv env;
    env.login();
    Form *f = child ? static_cast<Form *>(Forms::show<frmsample>()) : Forms::show<frmfree>();
    CloseInAWait window(f);
    const QPointer<Form> &form = window.form;
    const QPointer<QWidget> &frame = window.frame;
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    const auto closeNow = [&window] { window.close(); };
    // What a shown box or dialog does while it waits: the event loop runs, the Close comes in it.
    const auto closeInALoop = [&] {
        QEventLoop loop;
        QTimer::singleShot(0, f, closeNow);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    };
    QVERIFY(!f->wasClosed());
    if (wait == QLatin1String("message box")) {
        platform::msgboxscript::onShow([&](const platform::ShownBox &) { closeInALoop(); });
        platform::msgBox(QStringLiteral("Go on?"), QMessageBox::Yes | QMessageBox::No);
    } else if (wait == QLatin1String("file dialog")) {
        platform::filedialogscript::onShow([&](const QString &) { closeInALoop(); });
        platform::openFileName(QStringLiteral("select a photo to add"), QString(), QString());
        platform::filedialogscript::onShow({});
    } else if (wait == QLatin1String("print wait")) {
        // The print server's worker answers once the window is closed.
        platform::printserver::WorkerWait errand;
        std::atomic<bool> answer{false};
        std::thread worker([&] {
            while (!answer)
                std::this_thread::yield();
            errand.reportToWindow();
        });
        QTimer::singleShot(0, f, [&] {
            closeNow();
            answer = true;
        });
        QVERIFY(errand.wait());
        worker.join();
    } else if (wait == QLatin1String("pending events")) {
        QTimer::singleShot(0, f, closeNow);
        platform::runPendingEvents();
    } else {
        platform::worker::testing::hold(true);
        QTimer::singleShot(0, f, [&] {
            closeNow();
            platform::worker::testing::hold(false);
        });
        passwordhash::checkAnswering(QStringLiteral("secret99"),
                                     passwordhash::Secret::fromText(QStringLiteral("secret99")),
                                     false);
    }
    QVERIFY(window.closedInTheWait());
    // The rest of the handler: the one question, and the window is still there to be used, and
    // stays closed.
    QVERIFY(form && frame);
    QVERIFY(f->wasClosed());
    f->setWindowTitle(QStringLiteral("after the wait"));
    f->showForm();
    QVERIFY(!frame->isVisible());
    QVERIFY(!Forms::loaded<frmsample>() && !Forms::loaded<frmfree>());
    QTRY_VERIFY(!form && !frame);
}

// Assistive technology is told of each tab what the screen shows: a grey tab is disabled, offers
// no press, and a press through the bus does not open it; the others open as a click does.
void tst_forms::tabsToldAsShown()
{
    TestEnv env;
    frmsample *f = Forms::show<frmsample>();
    auto *tabs = new QTabWidget(f);
    for (const char *caption : {"&General", "&Chart", "I&mages"})
        tabs->addTab(new QWidget, QString::fromLatin1(caption));
    platform::setTabEnabled(tabs, 1, false);
    tabs->show();
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
    QVERIFY(bar);
    QCOMPARE(bar->role(), QAccessible::PageTabList);
    QVERIFY(bar->childCount() >= 3);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *t = bar->child(i);
        names.append(t->text(QAccessible::Name));
        QCOMPARE(t->parent(), bar);
        QCOMPARE(bar->indexOfChild(t), i);
        QCOMPARE(t->state().disabled, i == 1);
        QCOMPARE(t->state().selected, i == 0);
        QCOMPARE(t->actionInterface()->actionNames().isEmpty(), i == 1);
    }
    QCOMPARE(names, (QStringList{"General", "Chart", "Images"}));
    bar->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(tabs->currentIndex(), 0);
    bar->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(tabs->currentIndex(), 2);
    platform::setTabEnabled(tabs, 1, true);
    QVERIFY(!bar->child(1)->state().disabled);
    bar->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(tabs->currentIndex(), 1);
}

QTEST_MAIN(tst_forms)
#include "tst_forms.moc"
