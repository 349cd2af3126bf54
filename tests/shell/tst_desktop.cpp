/*
 * Qt Test cases for the windows the program puts on its desktop at login (the quick launcher, the
 * informer panel and the clock) and for the about, licence and statistics windows. Each GUI case
 * builds its own TestEnv, logs in, and then finds the open forms through Forms::loaded. Positions
 * are worked out in twips from Form::mainTwips() and turned into pixels with px before they are
 * compared. The clock's math is tested through clockgeometry alone, with no window. clockWindow
 * pins the current time so the drawn hands can be checked. Rows that must appear in the panel are
 * written to the live database before login, because the panel reads the tables when it is built.
 */
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "platform/twips.h"
#include "shell/clockgeometry.h"
#include "shell/frmabout.h"
#include "shell/frmaclock.h"
#include "shell/frmbrowser.h"
#include "shell/frmlicense.h"
#include "shell/frmoptions.h"
#include "shell/frmquicklaunch.h"
#include "shell/frmquicktool.h"
#include "shell/frmstatistics.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using namespace platform;
using clockgeometry::Hands;

namespace {
// Inserts one generalinfo row per "first|middle|last" string. A missing part becomes an empty
// string through QStringList::value.
void addPatients(const QStringList &names)
{
    // New ids continue from the current row count, so rows added to a table of 3 get ids 4, 5 and
    // so on. Calling this again, as the refresh step in summary does, keeps the ids distinct.
    int id = db::live().scalar(QStringLiteral("SELECT COUNT(*) FROM generalinfo")).toInt();
    for (const QString &n : names) {
        const QStringList parts = n.split(QLatin1Char('|'));
        db::live().exec(QStringLiteral("INSERT INTO generalinfo (patientId, firstname, middlename,"
                                       " lastname) VALUES (?, ?, ?, ?)"),
                        {++id, parts.value(0), parts.value(1), parts.value(2)});
    }
}

// Treats two points as equal when they lie less than 0.01 units apart, so sine and cosine rounding
// does not fail exact comparisons.
bool near(const QPointF &a, const QPointF &b)
{
    return QLineF(a, b).length() < 0.01;
}
} // namespace

class tst_desktop : public QObject
{
    Q_OBJECT
private slots:
    void openAtLoadInTheirPlaces();
    void cascadeArrangesTheWorkWindowsOnly();
    void summary_data();
    void summary();
    void quickLaunchFollowsItsItems();
    void clockHands_data();
    void clockHands();
    void clockDial();
    void clockWindow();
    void escInClockEndsTheProgram();
    void aboutPlacement_data();
    void aboutPlacement();
    void licence();
    void statistics();
};

// Checks that the three desktop windows come up at login as children of the MDI viewport, with no
// message box shown.
void tst_desktop::openAtLoadInTheirPlaces()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    auto *launch = Forms::loaded<frmquicklaunch>();
    auto *panel = Forms::loaded<frmquicktool>();
    auto *clock = Forms::loaded<frmaclock>();
    QVERIFY(launch && panel && clock);
    for (Form *f :
         {static_cast<Form *>(launch), static_cast<Form *>(panel), static_cast<Form *>(clock)}) {
        QVERIFY(f->isVisible());
        QCOMPARE(f->frame()->parentWidget(), main->mdiArea()->viewport());
    }
    QVERIFY(msgboxscript::shown().isEmpty());

    const QRect m = Form::mainTwips();
    // The panel sits 16725 twips right of the main window's left edge, at its top. The clock goes
    // under it, with a 50 twip gap below the panel's own height.
    QCOMPARE(panel->frame()->pos(), QPoint(px(m.left() + 16725), px(m.top())));
    const int panelHeight = panel->geometryTwips().height();
    QCOMPARE(clock->frame()->pos(), QPoint(px(m.left() + 16725), px(m.top() + panelHeight + 50)));
    const QRect own = launch->geometryTwips();
    // The launcher is centred on the main window and then moved 2000 twips to the right.
    QCOMPARE(launch->frame()->pos(), QPoint(px(m.width() / 2 - own.width() / 2 + 2000),
                                            px(m.height() / 2 - own.height() / 2)));

    // The clock is a rounded, frameless window; the panel and the launcher have their captions.
    QVERIFY(clock->subWindow()->windowFlags() & Qt::FramelessWindowHint);
    // Frame and client sizes match only because the clock's sub-window has no title bar or border.
    QCOMPARE(clock->frame()->size(), clock->size());
    // The mask holds the top-centre pixel but not the corner pixel, which shows the window is
    // rounded, not square.
    QVERIFY(clock->mask().contains(QPoint(clock->width() / 2, 1)));
    QVERIFY(!clock->mask().contains(QPoint(0, 0)));
    QCOMPARE(panel->windowTitle(), QStringLiteral("Informer"));
    QCOMPARE(launch->windowTitle(), QStringLiteral("Quick Launch"));

    // Activating the panel names it in the status bar; activating the clock does not.
    main->setPanelText(3, QStringLiteral("before"));
    // The status bar's panel 3 keeps "before" while the clock is active and takes the informer's
    // caption once the panel is active.
    main->mdiArea()->setActiveSubWindow(clock->subWindow());
    QCOMPARE(main->panel(3)->text(), QStringLiteral("before"));
    main->mdiArea()->setActiveSubWindow(panel->subWindow());
    QCOMPARE(main->panel(3)->text(), QStringLiteral("Informer"));
}

// Window > Cascade lays the work windows over each other at their own sizes; the desktop
// windows keep their places and the active window stays in front.
void tst_desktop::cascadeArrangesTheWorkWindowsOnly()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    QList<QWidget *> desktop;
    for (Form *f :
         std::initializer_list<Form *>{Forms::loaded<frmquicklaunch>(),
                                       Forms::loaded<frmquicktool>(), Forms::loaded<frmaclock>()})
        desktop.append(f->frame());
    QList<QRect> desktopPlaces;
    for (QWidget *d : desktop)
        desktopPlaces.append(d->geometry());

    // Opens three work windows and makes the options window active before cascading, so the test
    // can check that the active one ends up in front.
    main->menuItem(QStringLiteral("mnuhelpcontent"))->trigger();
    main->menuItem(QStringLiteral("mnuoption"))->trigger();
    main->menuItem(QStringLiteral("mnuabout"))->trigger();
    QWidget *browser = Forms::loaded<frmBrowser>()->frame();
    QWidget *options = Forms::loaded<Frmoptions>()->frame();
    QMdiSubWindow *about = Forms::loaded<frmabout>()->subWindow();
    main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(options));
    // Sizes are saved before cascading because Cascade must keep each work window at its own size.
    const QSize sizes[] = {browser->size(), options->size(), about->size()};

    main->menuItem(QStringLiteral("mnucascade"))->trigger();
    for (int i = 0; i < desktop.size(); ++i)
        QCOMPARE(desktop[i]->geometry(), desktopPlaces[i]);
    QCOMPARE(browser->size(), sizes[0]);
    QCOMPARE(options->size(), sizes[1]);
    QCOMPARE(about->size(), sizes[2]);
    // One above the other by a title bar each, the active one in front.
    const QList<QMdiSubWindow *> order = main->mdiArea()->subWindowList(QMdiArea::StackingOrder);
    // The last entry in StackingOrder is the topmost window.
    QCOMPARE(order.last(), options);
    QCOMPARE(main->mdiArea()->activeSubWindow(), options);
    QList<QPoint> corners;
    // Desktop windows are skipped, so the corners are those of the three work windows from back to
    // front.
    for (QMdiSubWindow *sub : order)
        if (!desktop.contains(sub))
            corners.append(sub->pos());
    QCOMPARE(corners.size(), 3);
    // The back window sits at the origin. Each later one is shifted by the same step on both axes,
    // so the third is at twice the second's offset.
    QCOMPARE(corners[0], QPoint(0, 0));
    QVERIFY(corners[1].x() > 0 && corners[1].x() == corners[1].y());
    QCOMPARE(corners[2], corners[1] * 2);
}

void tst_desktop::summary_data()
{
    // Each row gives the patients to insert, whether to add a clinical profile row, and the
    // panel's expected count, recent-patient list and staff fields.
    QTest::addColumn<QStringList>("patients"); // first|middle|last, in the order added
    QTest::addColumn<bool>("profile");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("staff"); // nurses, other staff, beds
    // With no clinical profile each staff field shows "no record found". An empty patient table
    // puts that same text as the only list line.
    const QStringList none = {"no record found", "no record found", "no record found"};
    QTest::newRow("empty tables") << QStringList() << false << "0" << QStringList{"no record found"}
                                  << none;
    // The list is newest first, and names are joined by single spaces, so an empty middle name
    // leaves two spaces between first and last name.
    QTest::newRow("three, no middle name")
        << QStringList{"Asha||Rao", "Ravi|K|Iyer", "Meena||Das"} << true << "3"
        << QStringList{"Meena  Das", "Ravi K Iyer", "Asha  Rao"} << QStringList{"4", "6", "12"};
    // Only the five most recent of seven patients are listed, newest first.
    QTest::newRow("seven show the last five")
        << QStringList{"P1|a|x", "P2|b|x", "P3|c|x", "P4|d|x", "P5|e|x", "P6|f|x", "P7|g|x"}
        << false << "7" << QStringList{"P7 g x", "P6 f x", "P5 e x", "P4 d x", "P3 c x"} << none;
}

void tst_desktop::summary()
{
    QFETCH(QStringList, patients);
    QFETCH(bool, profile);
    QFETCH(QString, count);
    QFETCH(QStringList, list);
    QFETCH(QStringList, staff);
    TestEnv env;
    addPatients(patients);
    // The profile row gives nurses 4, other staff 6 and beds 12, which the panel shows in Text2,
    // Text3 and Text4 in that order.
    if (profile)
        db::live().exec(QStringLiteral("INSERT INTO clinical_profile (clinicname, beds, nurses,"
                                       " otherstaff) VALUES ('Sunrise', '12', '4', '6')"));
    env.login();
    frmquicktool *panel = Forms::loaded<frmquicktool>();
    QVERIFY(panel);
    QCOMPARE(panel->Text1->text(), count);
    QStringList shown;
    for (int i = 0; i < panel->List1->count(); ++i)
        shown << panel->List1->item(i)->text();
    QCOMPARE(shown, list);
    QCOMPARE(QStringList({panel->Text2->text(), panel->Text3->text(), panel->Text4->text()}),
             staff);

    // A refresh reads the tables again.
    addPatients({"Kiran||Bose"});
    // After the refresh the panel is looked up again instead of reusing the old pointer. The new
    // patient must then lead the list and raise the count by one.
    frmquicktool::refresh();
    panel = Forms::loaded<frmquicktool>();
    QCOMPARE(panel->Text1->text(), QString::number(count.toInt() + 1));
    QCOMPARE(panel->List1->item(0)->text(), QStringLiteral("Kiran  Bose"));
}

void tst_desktop::quickLaunchFollowsItsItems()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    auto *launch = Forms::loaded<frmquicklaunch>();
    // Pairs each launcher button with the menu item it stands for.
    const struct
    {
        QPushButton *button;
        const char *item;
    } pairs[] = {{launch->Command1, "mnunewpatient"},
                 {launch->Command2, "mnuphysicianprofile"},
                 {launch->Command3, "mnuclinicaprofile"},
                 {launch->Command4, "mnufindpatient"}};
    // Each button's enabled state must match its menu item's state at login.
    for (const auto &p : pairs)
        QCOMPARE(p.button->isEnabled(), main->menuItem(QLatin1String(p.item))->isEnabled());

    // Once its window exists the item is enabled, and the button with it; a click runs the item
    // and the launcher closes.
    QAction *find = main->menuItem(QStringLiteral("mnufindpatient"));
    // Enabling the menu item alone must enable its button, so the button follows the item's state.
    find->setEnabled(true);
    QVERIFY(launch->Command4->isEnabled());
    QSignalSpy ran(find, &QAction::triggered);
    launch->Command4->click();
    QCOMPARE(ran.count(), 1);
    // After the click ran the item once, the launcher must be unloaded.
    QVERIFY(!Forms::loaded<frmquicklaunch>());
}

void tst_desktop::clockHands_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("label");
    // Angles are in degrees with y pointing down, so 90 is straight down and 270 is straight up.
    QTest::addColumn<double>("hour"); // degrees, 0 = 3 o'clock, clockwise
    QTest::addColumn<double>("minute");
    QTest::addColumn<double>("second");
    // Three quarters from 3 to 4; half-way between minutes 45 and 46; straight down.
    QTest::newRow("15:45:30") << QTime(15, 45, 30) << "03:45:30 PM" << 22.5 << 183.0 << 90.0;
    QTest::newRow("12:00:00") << QTime(12, 0, 0) << "12:00:00 PM" << 270.0 << 270.0 << 270.0;
    QTest::newRow("midnight") << QTime(0, 0, 0) << "12:00:00 AM" << 270.0 << 270.0 << 270.0;
    // Traced: hour (9 - 3) * 30 + 2.5 = 182.5; minute 5.1167 * 6 - 90 = -59.3, which gives 300.7;
    // second 7 * 6 - 90 = -48, which gives 312.
    QTest::newRow("09:05:07") << QTime(9, 5, 7) << "09:05:07 AM" << 182.5 << 300.7 << 312.0;
    // Just before midnight every hand sits just short of 270: hour 359.5 - 90, minute 359.9 - 90,
    // second 354 - 90.
    QTest::newRow("23:59:59") << QTime(23, 59, 59) << "11:59:59 PM" << 269.5 << 269.9 << 264.0;
}

void tst_desktop::clockHands()
{
    QFETCH(QTime, time);
    QFETCH(QString, label);
    QFETCH(double, hour);
    QFETCH(double, minute);
    QFETCH(double, second);
    // Adding 720 before fmod maps angles from -720 upward into [0, 360).
    const auto norm = [](double a) { return std::fmod(a + 720.0, 360.0); };
    QCOMPARE(clockgeometry::timeLabel(time), label);
    QVERIFY(qAbs(norm(clockgeometry::hourAngle(time)) - hour) < 1e-9);
    // The minute angle gets a looser tolerance because the expected values are rounded to one
    // decimal, such as 300.7 for 300.7 with the 6 repeating.
    QVERIFY(qAbs(norm(clockgeometry::minuteAngle(time)) - minute) < 0.05);
    QVERIFY(qAbs(norm(clockgeometry::secondAngle(time)) - second) < 1e-9);

    // All hands start at the dial centre with their lengths.
    const Hands h = clockgeometry::handsAt(time);
    // The dial centre is (1300, 1300) twips. The hour, minute and second hands are 700, 900 and
    // 1000 twips long.
    const QPointF c(1300, 1300);
    QVERIFY(near(h.hour.p1(), c) && near(h.minute.p1(), c) && near(h.second.p1(), c));
    QCOMPARE(qRound(h.hour.length()), 700);
    QCOMPARE(qRound(h.minute.length()), 900);
    QCOMPARE(qRound(h.second.length()), 1000);
}

void tst_desktop::clockDial()
{
    // Straight down at half a minute, straight up at noon, in twips of the client area.
    QVERIFY(near(clockgeometry::handsAt(QTime(15, 45, 30)).second.p2(), QPointF(1300, 2300)));
    const Hands noon = clockgeometry::handsAt(QTime(12, 0, 0));
    // At noon each hand points up, so its tip is at 1300 minus its length: 600, 400 and 300.
    QVERIFY(near(noon.hour.p2(), QPointF(1300, 600)));
    QVERIFY(near(noon.minute.p2(), QPointF(1300, 400)));
    QVERIFY(near(noon.second.p2(), QPointF(1300, 300)));

    // The dial has 60 marks on a circle of radius 1100 around the centre. Marks on the hours are 6
    // wide and all others 3 wide, which gives 12 and 48.
    const auto dial = clockgeometry::dialPoints();
    QCOMPARE(dial.size(), 60);
    int thick = 0;
    int thin = 0;
    for (int i = 0; i < dial.size(); ++i) {
        const auto &d = dial.at(i);
        QVERIFY(qAbs(QLineF(QPointF(1300, 1300), d.at).length() - 1100) < 1e-6);
        if (d.width == 6) {
            ++thick;
            QCOMPARE(i % 5, 0); // on an hour
        } else {
            QCOMPARE(d.width, 3);
            ++thin;
        }
        // Every mark is compared with each earlier one, so no two marks may share a place.
        for (int j = 0; j < i; ++j)
            QVERIFY(!near(dial.at(j).at, d.at));
    }
    QCOMPARE(thick, 12);
    QCOMPARE(thin, 48);
    // Mark 0 is at 3 o'clock (1300 + 1100 across). Mark 45 is a quarter turn back, at 12 o'clock,
    // 1100 above the centre.
    QVERIFY(near(dial.first().at, QPointF(2400, 1300)));
    QVERIFY(near(dial.at(45).at, QPointF(1300, 200))); // 12 o'clock

    // The next tick lands just past the next whole second.
    QCOMPARE(clockgeometry::msToNextSecond(QTime(10, 0, 0, 0)), 1000);
    QCOMPARE(clockgeometry::msToNextSecond(QTime(10, 0, 0, 999)), 1);
    QCOMPARE(clockgeometry::msToNextSecond(QTime(10, 0, 0, 250)), 750);
}

void tst_desktop::clockWindow()
{
    TestEnv env;
    // Pins the current time before login so the clock's first tick draws a known time.
    pinNow(QDateTime(QDate(2026, 3, 2), QTime(15, 45, 30)));
    env.login();
    frmaclock *clock = Forms::loaded<frmaclock>();
    QCOMPARE(clock->lblTime->text(), QStringLiteral("03:45:30 PM"));
    QVERIFY(near(clock->lineSecond.p2(), QPointF(1300, 2300)));
    // The time label sits 2540 twips down, and its right edge must stay inside the rounded window.
    QCOMPARE(clock->lblTime->y(), px(2540));
    QVERIFY(clock->lblTime->geometry().right() < clock->width());
    // A one-shot timer re-armed for the next second, not a busy 1 ms loop.
    QVERIFY(clock->tmrClock.isActive());
    QVERIFY(clock->tmrClock.isSingleShot());
    // The interval is within what msToNextSecond can return, from 1 to 1000 ms, plus one
    // millisecond of slack.
    QVERIFY(clock->tmrClock.interval() >= 1 && clock->tmrClock.interval() <= 1001);

    pinNow(QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0)));
    // Calls the tick slot directly after re-pinning the time, with no wait for the timer.
    clock->tmrClock_Timer();
    QCOMPARE(clock->lblTime->text(), QStringLiteral("12:00:00 PM"));
    QVERIFY(near(clock->lineHour.p2(), QPointF(1300, 600)));

    // Any button drags the clock over the desktop.
    const QPoint before = clock->frame()->pos();
    QTest::mousePress(clock, Qt::RightButton, {}, QPoint(40, 40));
    // The move event is sent by hand, with the right button held in its buttons state, because the
    // drag must follow any pressed button. A 30 by 20 pixel move must shift the frame by the same
    // amount.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 60), clock->mapToGlobal(QPointF(70, 60)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(clock, &move);
    QTest::mouseRelease(clock, Qt::RightButton, {}, QPoint(70, 60));
    QCOMPARE(clock->frame()->pos(), before + QPoint(30, 20));
}

void tst_desktop::escInClockEndsTheProgram()
{
    TestEnv env;
    env.login();
    // Saves the audit trail first, because ending the program from the clock must not add any
    // audit event.
    const QStringList audit = TestEnv::auditEvents();
    frmaclock *clock = Forms::loaded<frmaclock>();
    // An ordinary key must not end the program; only Escape does.
    QTest::keyClick(clock, Qt::Key_A);
    QVERIFY(!programEnded());
    QTest::keyClick(clock, Qt::Key_Escape);
    QVERIFY(programEnded());
    QVERIFY(!Forms::loaded<frmaclock>());
    QCOMPARE(TestEnv::auditEvents(), audit);
    QVERIFY(msgboxscript::shown().isEmpty());
}

void tst_desktop::aboutPlacement_data()
{
    QTest::addColumn<QSize>("main");
    QTest::addColumn<QSize>("own");
    QTest::addColumn<QPoint>("at");
    // x centres the box: (12000 - 6480) / 2 = 2760. y is half the main height minus the whole box
    // height: 4500 - 2850 = 1650.
    QTest::newRow("example") << QSize(12000, 9000) << QSize(6480, 2850) << QPoint(2760, 1650);
    // Nothing is clamped: a box larger than the main window gets negative coordinates, (4000 -
    // 6480) / 2 = -1240 and 1000 - 2850 = -1850.
    QTest::newRow("larger than the main window")
        << QSize(4000, 2000) << QSize(6480, 2850) << QPoint(-1240, -1850);
}

void tst_desktop::aboutPlacement()
{
    QFETCH(QSize, main);
    QFETCH(QSize, own);
    QFETCH(QPoint, at);
    QCOMPARE(frmabout::placement(main, own), at);
}

void tst_desktop::licence()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    main->menuItem(QStringLiteral("mnuviewlicenceagreement"))->trigger();
    frmlicense *viewer = Forms::loaded<frmlicense>();
    QVERIFY(viewer->rtblicense->toPlainText().startsWith(QLatin1String("zevra LICENSE AGREEMENT")));
    QVERIFY(msgboxscript::shown().isEmpty());
    const QRect m = Form::mainTwips();
    const QRect own = viewer->geometryTwips();
    // The licence viewer is centred on the main window on both axes.
    QCOMPARE(viewer->frame()->pos(),
             QPoint(px(m.width() / 2 - own.width() / 2), px(m.height() / 2 - own.height() / 2)));
    Forms::unload<frmlicense>();

    // A missing file is reported as a missing program file (as the code-book viewers report a
    // missing book), never as a missing picture, and the viewer stays open.
    QVERIFY(QFile::remove(env.path(QStringLiteral("license.txt"))));
    main->menuItem(QStringLiteral("mnuviewlicenceagreement"))->trigger();
    // QTRY_VERIFY processes events while it waits for the viewer, because the message box comes
    // before the form is found loaded.
    QTRY_VERIFY(Forms::loaded<frmlicense>());
    viewer = Forms::loaded<frmlicense>();
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown().first().text,
             QStringLiteral("Please contact to Software Vendor"));
    QVERIFY(!programEnded());
    QVERIFY(viewer->isVisible());
    QVERIFY(viewer->rtblicense->toPlainText().isEmpty());

    // The about box opens the same way and its Ok closes it.
    main->menuItem(QStringLiteral("mnuabout"))->trigger();
    frmabout *about = Forms::loaded<frmabout>();
    // The trailing space is part of the expected label text.
    QCOMPARE(about->Label1->text(), QStringLiteral("Version 1.0.0.0 "));
    // The about box's place comes from the same placement function tested above, applied to the
    // main window's and the box's twip sizes.
    const QPoint at = frmabout::placement(m.size(), about->geometryTwips().size());
    QCOMPARE(about->frame()->pos(), QPoint(px(at.x()), px(at.y())));
    about->Command1->click();
    QVERIFY(!Forms::loaded<frmabout>());
}

void tst_desktop::statistics()
{
    TestEnv env;
    env.login();
    frmstatistics *s = Forms::show<frmstatistics>();
    QCOMPARE(s->windowTitle(), QStringLiteral("Statistical Analysis"));
    // The statistics form lists 15 analyses and 11 chart types, with "2D Bar" chosen at first.
    QCOMPARE(s->List1->count(), 15);
    QCOMPARE(s->List1->item(0)->text(), QStringLiteral("Most Visited Patient"));
    QCOMPARE(s->List1->item(14)->text(), QStringLiteral("No. Of patient Vs Time"));
    QCOMPARE(s->Combo1->count(), 11);
    QCOMPARE(s->Combo1->currentText(), QStringLiteral("2D Bar"));
    QCOMPARE(s->Combo1->itemText(10), QStringLiteral("2D Pie"));
    QVERIFY(s->Check1->isChecked() && s->Check2->isChecked() && !s->Check4->isChecked());
    // The date pickers are disabled while Check1 is checked. Each click on Check1 toggles both
    // pickers together.
    QVERIFY(!s->DTPicker1->isEnabled() && !s->DTPicker2->isEnabled());
    s->Check1->click();
    QVERIFY(s->DTPicker1->isEnabled() && s->DTPicker2->isEnabled());
    s->Check1->click();
    QVERIFY(!s->DTPicker1->isEnabled());
}

QTEST_MAIN(tst_desktop)
#include "tst_desktop.moc"
