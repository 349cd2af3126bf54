#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "services/session.h"
#include "shell/frmbrowser.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWebEngineView>
#include <QWindow>

using namespace platform;

namespace {
// The viewer's first page: its load marks it busy at once, so waiting for "not busy" is enough.
bool settle(frmBrowser *b)
{
    if (!QTest::qWaitFor([b] { return !b->Busy(); }, 60000))
        return false;
    b->timTimer_Timer();
    return true;
}

// Runs a step that navigates, waits until its page is done and lets the viewer's busy tick
// settle the title.
template <class Step> bool go(frmBrowser *b, Step step)
{
    QSignalSpy done(b->brwWebBrowser, &QWebEngineView::loadFinished);
    step();
    if (done.isEmpty() && !done.wait(60000))
        return false;
    b->timTimer_Timer();
    return !b->Busy();
}

void writePage(const QString &path, const QString &title)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("<html><head><title>%1</title></head><body>%1</body></html>")
                .arg(title)
                .toUtf8());
}
} // namespace

class tst_browser : public QObject
{
    Q_OBJECT
private slots:
    void opens_data();
    void opens();
    void addressBoxAndHistory();
    void stopShowsTheTitleAtOnce();
    void jumpInsideThePageEnds();
    void resizeKeepsTheLayout();
};

void tst_browser::opens_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("Help Content...") << "mnuhelpcontent";
    QTest::newRow("Browser") << "mnubrowser";
}

// Both menu items open the shipped help page: the program has no web site, so its home address
// is that page.
void tst_browser::opens()
{
    QFETCH(QString, item);
    TestEnv env;
    mdifrmzevra *main = env.login();
    main->menuItem(item)->trigger();

    const QString help = env.path(QStringLiteral("help.html"));
    QCOMPARE(session().StartingAddress, help);
    frmBrowser *b = Forms::loaded<frmBrowser>();
    QVERIFY(b && b->isVisible());
    QCOMPARE(b->cboAddress->currentText(), help);
    QCOMPARE(b->cboAddress->count(), 1);
    QCOMPARE(b->cboAddress->itemText(0), help);
    QVERIFY(b->timTimer.isActive());
    b->timTimer_Timer();
    QCOMPARE(b->windowTitle(), QStringLiteral("Working..."));

    QVERIFY(settle(b));
    QVERIFY(!b->timTimer.isActive());
    QCOMPARE(b->windowTitle(), QStringLiteral("zevra Help"));
    QCOMPARE(b->subWindow()->windowTitle(), QStringLiteral("zevra Help"));
    QCOMPARE(b->brwWebBrowser->url(), QUrl::fromLocalFile(help));

    // Placement and size at load: next to the main window's left edge, 16605 x 9990 twips.
    const QRect m = Form::mainTwips();
    QCOMPARE(b->frame()->pos(), QPoint(px(m.left() + 100), px(m.top())));
    QCOMPARE(b->frame()->size(), QSize(px(16605), px(9990)));

    // The toolbar's six buttons, each with key and tooltip alike.
    QStringList keys;
    for (QAction *a : b->tbToolBar->actions()) {
        QCOMPARE(a->toolTip(), a->data().toString());
        keys << a->data().toString();
    }
    QCOMPARE(keys, QStringList({"Back", "Forward", "Stop", "Refresh", "Home", "Search"}));
    QVERIFY(msgboxscript::shown().isEmpty());
}

void tst_browser::addressBoxAndHistory()
{
    TestEnv env;
    const QString second = env.path(QStringLiteral("second.html"));
    writePage(second, QStringLiteral("Second page"));
    mdifrmzevra *main = env.login();
    main->menuItem(QStringLiteral("mnuhelpcontent"))->trigger();
    frmBrowser *b = Forms::loaded<frmBrowser>();
    QVERIFY(settle(b));

    // A typed address and Enter go there, the keys arriving at the window as a user types them
    // (the address box holds the focus, not its line edit); the history keeps only the start
    // address. The label's access key reaches the box.
    QVERIFY(QTest::qWaitForWindowActive(main));
    QWindow *window = main->windowHandle();
    const auto type = [window, b](const QString &text) {
        QCOMPARE(QApplication::focusWidget(), b->cboAddress);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier); // over the shown address
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    };
    QTest::keyClick(window, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), b->cboAddress);
    type(second);
    QCOMPARE(b->cboAddress->currentText(), second);
    QVERIFY(go(b, [window] { QTest::keyClick(window, Qt::Key_Return); }));
    QCOMPARE(b->windowTitle(), QStringLiteral("Second page"));
    QCOMPARE(b->cboAddress->count(), 1);
    // The keypad's Enter alike.
    type(env.path(QStringLiteral("help.html")));
    QVERIFY(go(b, [window] { QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier); }));
    QCOMPARE(b->windowTitle(), QStringLiteral("zevra Help"));
    QCOMPARE(b->cboAddress->count(), 1);
    type(second);
    QVERIFY(go(b, [window] { QTest::keyClick(window, Qt::Key_Return); }));
    QCOMPARE(b->windowTitle(), QStringLiteral("Second page"));

    // Back and Forward walk the pages seen; Search and Home come to the help page.
    const auto press = [b](const char *key) {
        return go(b, [b, key] { b->tbToolBar_ButtonClick(b->button(QLatin1String(key))); });
    };
    QVERIFY(press("Back"));
    QCOMPARE(b->windowTitle(), QStringLiteral("zevra Help"));
    QVERIFY(press("Forward"));
    QCOMPARE(b->windowTitle(), QStringLiteral("Second page"));
    QVERIFY(press("Search"));
    QCOMPARE(b->brwWebBrowser->url().fragment(), QStringLiteral("search"));
    QCOMPARE(b->windowTitle(), QStringLiteral("zevra Help"));
    b->cboAddress->setEditText(second);
    QVERIFY(go(b, [b] { b->cboAddress_Click(); }));
    QCOMPARE(b->windowTitle(), QStringLiteral("Second page"));
    QVERIFY(press("Home"));
    QCOMPARE(b->brwWebBrowser->url(), QUrl::fromLocalFile(env.path(QStringLiteral("help.html"))));
    QCOMPARE(b->windowTitle(), QStringLiteral("zevra Help"));
    QCOMPARE(b->cboAddress->count(), 1);
}

void tst_browser::stopShowsTheTitleAtOnce()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    main->menuItem(QStringLiteral("mnuhelpcontent"))->trigger();
    frmBrowser *b = Forms::loaded<frmBrowser>();
    QVERIFY(settle(b));
    b->tbToolBar_ButtonClick(b->button(QStringLiteral("Refresh")));
    QVERIFY(b->timTimer.isActive());
    b->timTimer_Timer();
    QCOMPARE(b->windowTitle(), QStringLiteral("Working..."));
    b->tbToolBar_ButtonClick(b->button(QStringLiteral("Stop")));
    QVERIFY(!b->timTimer.isActive());
    QVERIFY(!b->Busy());
    QCOMPARE(b->windowTitle(), b->LocationName());
    QVERIFY(b->windowTitle() != QStringLiteral("Working..."));
}

// Search on the help page only jumps inside it: no load starts or finishes, and the caption
// must still come back from "Working..." to the page title.
void tst_browser::jumpInsideThePageEnds()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    main->menuItem(QStringLiteral("mnuhelpcontent"))->trigger();
    frmBrowser *b = Forms::loaded<frmBrowser>();
    QVERIFY(settle(b));
    for (const char *key : {"Search", "Home", "Search", "Back"}) {
        b->tbToolBar_ButtonClick(b->button(QLatin1String(key)));
        QVERIFY2(QTest::qWaitFor([b] { return !b->Busy(); }, 60000), key);
        QTRY_VERIFY_WITH_TIMEOUT(!b->timTimer.isActive(), 10000);
        QCOMPARE(b->windowTitle(), QStringLiteral("zevra Help"));
    }
    QCOMPARE(b->brwWebBrowser->url().fragment(), QString());
}

void tst_browser::resizeKeepsTheLayout()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    main->menuItem(QStringLiteral("mnuhelpcontent"))->trigger();
    frmBrowser *b = Forms::loaded<frmBrowser>();
    QVERIFY(settle(b));
    const QRect box = b->cboAddress->geometry();
    const QRect view = b->brwWebBrowser->geometry();
    QCOMPARE(box.width(), b->width() - px(100));
    QCOMPARE(view.width(), b->width() - px(100));
    QCOMPARE(view.bottom() + 1, b->height() - px(100));
    QCOMPARE(box.top(), b->lblAddress->geometry().bottom() + 1 + px(15));

    // Too small for the controls: they stay as they were; back to size: laid out again.
    b->frame()->resize(40, 40);
    QCOMPARE(b->cboAddress->geometry(), box);
    QCOMPARE(b->brwWebBrowser->geometry(), view);
    b->frame()->resize(px(16605), px(9990));
    QCOMPARE(b->cboAddress->geometry(), box);
    QCOMPARE(b->brwWebBrowser->geometry(), view);
}

int main(int argc, char *argv[])
{
    // The web engine's own sandbox cannot run as root or without a GPU here.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_browser t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_browser.moc"
