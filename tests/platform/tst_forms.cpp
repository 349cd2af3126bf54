#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/twips.h"
#include "shell/mdifrmzevra.h"
#include "services/session.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>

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

class frmquiet : public Form
{
public:
    explicit frmquiet(QWidget *parent = nullptr) : Form(parent)
    {
        setKind(Kind::Child);
        setWindowTitle(QStringLiteral("Quiet"));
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

QTEST_MAIN(tst_forms)
#include "tst_forms.moc"
