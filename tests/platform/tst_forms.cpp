#include "support/recordingshell.h"
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"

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
    void closedUnderItsOwnBox_data();
    void closedUnderItsOwnBox();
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

void tst_forms::closedUnderItsOwnBox_data()
{
    QTest::addColumn<bool>("child");
    QTest::newRow("child window") << true;
    QTest::newRow("free window") << false;
}

// A window closed while its own message box waits (its Close pressed through the accessibility
// bus, which no modal box holds back) is closed at once, but its handler may still use it after
// the box: the window goes once the handler has returned.
void tst_forms::closedUnderItsOwnBox()
{
    QFETCH(bool, child);
    TestEnv env;
    env.login();
    Form *f = child ? static_cast<Form *>(Forms::show<frmsample>()) : Forms::show<frmfree>();
    const QPointer<Form> form(f);
    const QPointer<QWidget> frame(f->frame());
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    bool closedInTheBox = false;
    platform::msgboxscript::onShow([&](const platform::ShownBox &) {
        // What a shown box does while it waits: the event loop runs, the Close comes in it.
        QEventLoop wait;
        QTimer::singleShot(0, f, [f] { f->unloadForm(); });
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
        closedInTheBox = form && frame && !frame->isVisible() && !Forms::all().contains(f);
    });
    platform::msgBox(QStringLiteral("Go on?"), QMessageBox::Yes | QMessageBox::No);
    QVERIFY(closedInTheBox);
    // The rest of the handler: the window is still there to be used, and stays closed.
    QVERIFY(form && frame);
    f->setWindowTitle(QStringLiteral("after the box"));
    f->showForm();
    QVERIFY(!frame->isVisible());
    QVERIFY(!Forms::loaded<frmsample>() && !Forms::loaded<frmfree>());
    QTRY_VERIFY(!form && !frame);
}

QTEST_MAIN(tst_forms)
#include "tst_forms.moc"
