#include "support/recordingshell.h"
#include "support/testenv.h"

#include "platform/forms.h"
#include "reference/frmaddkeyword.h"
#include "reference/wordlistmodel.h"
#include "services/auocomplete.h"
#include "services/session.h"
#include "shell/mdifrmzevra.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using platform::Forms;

// A reference window runs on the recording shell services alone: no main window is made, and
// what the window asks of the shell is on record.
class tst_shellservices : public QObject
{
    Q_OBJECT
private slots:
    void wordListEditorWithoutMainWindow();
};

void tst_shellservices::wordListEditorWithoutMainWindow()
{
    TestEnv env;
    RecordingShell shell;
    QCOMPARE(&services::shell(), &shell);
    Auocomplete::AddGeneralWord(QStringLiteral("Asthma"));
    Auocomplete::AddGeneralWord(QStringLiteral("Bronchitis"));

    frmaddkeyword *f = Forms::show<frmaddkeyword>();
    QVERIFY(!mdifrmzevra::instance());
    QVERIFY(f && !f->subWindow());
    QVERIFY(QTest::qWaitForWindowActive(f));
    // The caption goes to the active-window panel.
    QCOMPARE(shell.panelText(3), f->windowTitle());
    QCOMPARE(f->words()->rowCount(), 2);

    // Keys in the window count as activity.
    shell.timerCalls.clear();
    session().AutoLogoffOn = true;
    QTest::keyClicks(f->txtsearchkeyword, QStringLiteral("Br"));
    QVERIFY(shell.timerCalls.contains(QStringLiteral("resetIdle")));
    QCOMPARE(f->selectedWord(), QStringLiteral("Bronchitis"));

    // The right button asks for pop-up menu 3 where it was pressed and offers the selection to
    // Copy Selected through the word provider.
    QCOMPARE(shell.selectedWord(), QString());
    const QRect row = f->lstkeywordlist->visualRect(f->words()->index(1));
    QTest::mouseClick(f->lstkeywordlist->viewport(), Qt::RightButton, {}, row.center());
    QCOMPARE(shell.popups.size(), 1);
    QCOMPARE(shell.popups[0].number, 3);
    QCOMPARE(shell.popups[0].at, f->lstkeywordlist->viewport()->mapToGlobal(row.center()));
    QCOMPARE(shell.selectedWord(), QStringLiteral("Bronchitis"));

    // The provider goes with its window.
    Forms::unload<frmaddkeyword>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(shell.selectedWord(), QString());
}

QTEST_MAIN(tst_shellservices)
#include "tst_shellservices.moc"
