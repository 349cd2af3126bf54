#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/frmuseraccess.h"
#include "services/mainmodule.h"
#include "services/session.h"
#include "shell/frmlogviewer.h"
#include "shell/frmoptions.h"
#include "shell/mdifrmzevra.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace platform;

namespace {
const QString User = QStringLiteral("Dr. Asha");
const QString Password = QStringLiteral("secret-1");

void choose(Frmoptions *options, int entry)
{
    options->Cmbautologoff->setCurrentIndex(entry);
    emit options->Cmbautologoff->activated(entry);
}

Frmoptions *reopen(mdifrmzevra *main)
{
    Forms::unload<Frmoptions>();
    main->mnuoption_Click();
    return Forms::loaded<Frmoptions>();
}

QString cell(const QAbstractItemModel *m, int row, int column)
{
    return m->data(m->index(row, column)).toString();
}
} // namespace

class tst_options : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void idleChoices_data();
    void idleChoices();
    void backupReminder();
    void resetLog_data();
    void resetLog();
    void viewerShowsTheLogAsItWas();
};

void tst_options::idleChoices_data()
{
    QTest::addColumn<QList<int>>("entries");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("count");
    // A count of 3 stands before the last choice; the choices that set a limit clear it.
    QTest::newRow("2 Min.") << QList<int>{0} << 4 << true << 0;
    QTest::newRow("5 Min.") << QList<int>{1} << 10 << true << 0;
    QTest::newRow("10 Min.") << QList<int>{2} << 20 << true << 0;
    QTest::newRow("15 Min.") << QList<int>{3} << 30 << true << 0;
    QTest::newRow("20 Min.") << QList<int>{4} << 40 << true << 0;
    QTest::newRow("25 Min.") << QList<int>{5} << 50 << true << 0;
    QTest::newRow("30 Min.") << QList<int>{6} << 60 << true << 0;
    QTest::newRow("Never after 10 Min. keeps limit and count")
        << QList<int>{2, 7} << 20 << false << 3;
    QTest::newRow("2 Min. after Never") << QList<int>{2, 7, 0} << 4 << true << 0;
}

void tst_options::idleChoices()
{
    QFETCH(QList<int>, entries);
    QFETCH(int, limit);
    QFETCH(bool, on);
    QFETCH(int, count);
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    Session &s = session();
    main->mnuoption_Click();
    auto *options = Forms::loaded<Frmoptions>();
    QVERIFY(options && options->frame()->isVisible());
    QCOMPARE(options->windowTitle(), QStringLiteral("Options"));
    QCOMPARE(options->Cmbautologoff->currentText(), QStringLiteral("2 Min."));
    for (int entry : entries) {
        s.IdleCount = 3;
        choose(options, entry);
    }
    const int last = entries.last();
    QCOMPARE(s.IdleLimit, limit);
    QCOMPARE(s.IdleCount, count);
    QCOMPARE(s.AutoLogoffOn, on);
    QCOMPARE(int(s.AutoLogoffIndex), last);
    QCOMPARE(main->tmrtimeout.isActive(), on);

    // Activity re-arms the timer only while log-off is on.
    main->tmrtimeout.stop();
    QTest::keyClick(options->Command1, Qt::Key_X);
    QCOMPARE(main->tmrtimeout.isActive(), on);
    if (!on)
        QCOMPARE(s.IdleCount, count);

    // Opened again, the window shows the choice and applies it anew.
    s.IdleCount = 3;
    options = reopen(main);
    QCOMPARE(options->Cmbautologoff->currentIndex(), last);
    QCOMPARE(s.IdleCount, on ? 0 : 3);
    QCOMPARE(main->tmrtimeout.isActive(), on);
}

void tst_options::backupReminder()
{
    TestEnv env;
    mdifrmzevra *main = env.login(User, Password);
    main->mnuoption_Click();
    auto *options = Forms::loaded<Frmoptions>();
    QVERIFY(options->Option1->isChecked());
    QVERIFY(options->Option3->isChecked());
    QVERIFY(main->tmrbckup.isActive());

    options->Option2->click();
    QVERIFY(!main->tmrbckup.isActive());
    QVERIFY(!session().BackupReminderOn);
    options = reopen(main);
    QVERIFY(options->Option2->isChecked());
    QVERIFY(!main->tmrbckup.isActive());

    options->Option1->click();
    QVERIFY(main->tmrbckup.isActive());
    QVERIFY(session().BackupReminderOn);
    options = reopen(main);
    QVERIFY(options->Option1->isChecked());

    // The behaviour switches do nothing.
    options->Option4->click();
    QVERIFY(main->tmrbckup.isActive());
    QVERIFY(main->tmrtimeout.isActive());
}

void tst_options::resetLog_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("access"); // "pass", "cancel" or "" (no dialog)
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QStringList>("messages");
    const QString question = QStringLiteral("Are you sure you want to reset log data");
    const QStringList seeded = {"Dr. Asha|login", "Nurse Mary|login", "Nurse Mary|logout",
                                "Dr. Asha|login"};
    QTest::newRow("answered No") << false << "" << seeded << QStringList{question};
    QTest::newRow("re-authentication cancelled")
        << true << "cancel" << (seeded + QStringList{"Dr. Asha|Invalid attemp to delete logfile"})
        << QStringList{question};
    // The reset leaves its own row and nothing else.
    QTest::newRow("confirmed and re-authenticated")
        << true << "pass" << QStringList{"Dr. Asha|Logfile deleted"}
        << QStringList{question, "Log file has been reset"};
}

void tst_options::resetLog()
{
    QFETCH(bool, yes);
    QFETCH(QString, access);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QStringList, messages);
    TestEnv env;
    db::exec(QStringLiteral("INSERT INTO log_viewer VALUES ('Dr. Asha', 'login', '2026-12-01',"
                            " '08:00:00'), ('Nurse Mary', 'login', '2026-12-01', '09:00:00'),"
                            " ('Nurse Mary', 'logout', '2026-12-01', '17:00:00')"));
    mdifrmzevra *main = env.login(User, Password);
    main->mnuoption_Click();
    auto *options = Forms::loaded<Frmoptions>();
    options->Command1->click();
    QVERIFY(Forms::loaded<frmlogviewer>());
    msgboxscript::clear();

    // The viewer is closed before the question comes.
    bool viewerOpenAtQuestion = true;
    msgboxscript::onShow([&](const ShownBox &box) {
        if (box.text.startsWith(QLatin1String("Are you sure")))
            viewerOpenAtQuestion = Forms::loaded<frmlogviewer>() != nullptr;
    });
    msgboxscript::answer(yes ? QMessageBox::Yes : QMessageBox::No);
    bool asked = false;
    if (!access.isEmpty()) {
        whenModal([&](QWidget *w) {
            auto *d = qobject_cast<frmuseraccess *>(w);
            QVERIFY(d);
            asked = true;
            if (access == QLatin1String("pass")) {
                d->txtUserName->setText(User);
                d->txtPassword->setText(Password);
                d->cmdOK->click();
            } else {
                d->cmdCancel->click();
            }
            closeIfLeftOpen(d);
        });
    }
    options->Command2->click();

    QVERIFY(!viewerOpenAtQuestion);
    QVERIFY(!Forms::loaded<frmlogviewer>());
    QCOMPARE(asked, !access.isEmpty());
    QCOMPARE(TestEnv::auditEvents(), rowsAfter);
    QStringList texts;
    for (const auto &box : msgboxscript::shown())
        texts << box.text;
    QCOMPARE(texts, messages);
    QCOMPARE(msgboxscript::shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    if (messages.size() > 1)
        QCOMPARE(msgboxscript::shown()[1].icon, Icon::Information);
}

void tst_options::viewerShowsTheLogAsItWas()
{
    TestEnv env;
    db::exec(QStringLiteral("INSERT INTO log_viewer VALUES ('<b>Mary</b>', 'login', '2026-12-13',"
                            " '14:05:09')"));
    mdifrmzevra *main = env.login(User, Password);
    main->mnuoption_Click();
    Forms::loaded<Frmoptions>()->Command1->click();
    auto *viewer = Forms::loaded<frmlogviewer>();
    QVERIFY(viewer && viewer->frame()->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Log Viewer"));
    const QAbstractItemModel *m = viewer->MSFlexGrid1->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"username", "event", "eventdate", "eventtime"}));
    QCOMPARE(m->rowCount(), 2);
    // Names are shown as typed, dates and times in the regional formats, in stored order.
    QCOMPARE(cell(m, 0, 0), QStringLiteral("<b>Mary</b>"));
    QCOMPARE(cell(m, 0, 2), QStringLiteral("12/13/2026"));
    QCOMPARE(cell(m, 0, 3), QStringLiteral("2:05:09 PM"));
    QCOMPARE(cell(m, 1, 1), QStringLiteral("login"));
    QCOMPARE(viewer->MSFlexGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A row written later shows when the viewer is opened again.
    mainmodule::AppendAuditRow(User, QStringLiteral("logout"));
    QCOMPARE(viewer->MSFlexGrid1->model()->rowCount(), 2);
    Forms::unload<frmlogviewer>();
    Forms::loaded<Frmoptions>()->Command1->click();
    QCOMPARE(Forms::loaded<frmlogviewer>()->MSFlexGrid1->model()->rowCount(), 3);
}

QTEST_MAIN(tst_options)
#include "tst_options.moc"
