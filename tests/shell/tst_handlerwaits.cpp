#include "support/closeinwait.h"
#include "support/testenv.h"
#include "support/wordrows.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "records/frmsearchpatient.h"
#include "reference/frmaddkeyword.h"
#include "reference/frmclinicprofile.h"
#include "reference/frmdiseaseandcondition.h"
#include "reference/wordlistmodel.h"
#include "services/shellservices.h"
#include "shell/mdifrmzevra.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace platform;
using wordrows::listed;
using wordrows::seed;
using wordrows::stored;

// Handlers that let events run before they go on: each wait is held as every other wait is.
class tst_handlerwaits : public QObject
{
    Q_OBJECT
private slots:
    void closedWhileTheHandlerWaits_data();
    void closedWhileTheHandlerWaits();
};

void tst_handlerwaits::closedWhileTheHandlerWaits_data()
{
    QTest::addColumn<QString>("site");
    // "timer": closed by a timer that comes due while the handler lets events run; "box": closed
    // while a box the handler shows waits for its answer.
    QTest::addColumn<QString>("closer");
    QTest::newRow("search, Go") << "search go"
                                << "timer";
    QTest::newRow("search, Show All") << "search all"
                                      << "timer";
    QTest::newRow("word list, Add") << "word add"
                                    << "timer";
    QTest::newRow("word list, Add: Already exists") << "word add existing"
                                                    << "box";
    QTest::newRow("word list, Remove") << "word remove"
                                       << "timer";
    QTest::newRow("clinic profile, Save: the summary's box") << "clinic save"
                                                             << "box";
}

// A window closed while its handler waits (a timer, the session's lock, its Close through the
// accessibility bus) is closed at once and goes once the handler has returned; the handler stops
// at the wait and touches nothing more. What it stored before the wait stays stored.
void tst_handlerwaits::closedWhileTheHandlerWaits()
{
    QFETCH(QString, site);
    QFETCH(QString, closer);
    TestEnv env;
    env.login();
    msgboxscript::clear();

    Form *f = nullptr;
    std::function<void()> handler;
    std::function<void()> stoppedThere;
    QMetaObject::Connection receiver;
    if (site.startsWith(QLatin1String("search"))) {
        auto *search = Forms::show<frmsearchpatient>();
        f = search;
        const bool all = site.endsWith(QLatin1String("all"));
        handler = [search, all] { (all ? search->Command2 : search->cmdgo)->click(); };
        stoppedThere = [search] {
            // Neither the count nor, for Go with nothing typed, its question.
            QCOMPARE(search->lblpatientno->text(), QString());
            QCOMPARE(msgboxscript::shown().size(), 0);
        };
    } else if (site.startsWith(QLatin1String("word"))) {
        const bool existing = site.endsWith(QLatin1String("existing"));
        frmwordlisteditor *words =
            existing ? static_cast<frmwordlisteditor *>(Forms::show<frmdiseaseandcondition>())
                     : Forms::show<frmaddkeyword>();
        const char *table = words->settings().table;
        seed(table, {QStringLiteral("asthma"), QStringLiteral("bronchitis")});
        words->Command3->click(); // nothing selected: lists again what is stored
        QCOMPARE(listed(words),
                 QStringList({QStringLiteral("asthma"), QStringLiteral("bronchitis")}));
        f = words;
        if (site == QLatin1String("word remove")) {
            words->lstkeywordlist->setCurrentIndex(words->words()->index(0));
            handler = [words] { words->Command3->click(); };
            stoppedThere = [words, table] {
                QCOMPARE(stored(table), QStringList{QStringLiteral("bronchitis")});
                QCOMPARE(listed(words),
                         QStringList({QStringLiteral("asthma"), QStringLiteral("bronchitis")}));
            };
        } else {
            const QString word = existing ? QStringLiteral("asthma") : QStringLiteral("croup");
            words->txtnewword->setText(word);
            handler = [words] { words->Command1->click(); };
            stoppedThere = [words, table, word, existing] {
                QCOMPARE(stored(table).count(word), 1);
                QCOMPARE(listed(words).contains(word), existing);
                // Emptied before the yield; after "Already exists" the typed word stays.
                QCOMPARE(words->txtnewword->text(), existing ? word : QString());
                QCOMPARE(msgboxscript::shownTexts(),
                         existing ? QStringList{QStringLiteral("Already exists")} : QStringList{});
            };
        }
    } else {
        auto *clinic = Forms::show<frmclinicprofile>();
        f = clinic;
        clinic->Command2->click();
        clinic->txtName->setText(QStringLiteral("Hillside Clinic"));
        clinic->txtaddress->setPlainText(QStringLiteral("1 Hill Road"));
        msgboxscript::clear();
        // A receiver of the news that tells something in a box, as the summary panel does when
        // it cannot read the counts.
        receiver =
            QObject::connect(&services::shell(), &services::ShellServices::profilesChanged,
                             [] { msgBox(QStringLiteral("The counts could not be read.")); });
        handler = [clinic] { clinic->Command1->click(); };
        stoppedThere = [clinic] {
            QCOMPARE(msgboxscript::shownTexts(),
                     QStringList{QStringLiteral("The counts could not be read.")});
            // Saved, but the window was not made read-only again.
            QVERIFY(clinic->Command1->isEnabled());
            QVERIFY(clinic->txtName->isEnabled());
        };
    }
    QVERIFY(f);
    CloseInAWait window(f);
    QVERIFY(QTest::qWaitForWindowExposed(window.frame));
    if (closer == QLatin1String("timer"))
        QTimer::singleShot(0, f, [&window] { window.close(); });
    else
        msgboxscript::onShow([&window](const ShownBox &) { window.close(); });

    handler();
    msgboxscript::onShow({});
    QObject::disconnect(receiver);

    QVERIFY(window.closedInTheWait());
    // Still there when the handler returns, closed and out of sight; gone after.
    QVERIFY(window.held());
    stoppedThere();
    QTRY_VERIFY(window.gone());
}

QTEST_MAIN(tst_handlerwaits)
#include "tst_handlerwaits.moc"
