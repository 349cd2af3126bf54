/*
 * Tests the insurance-company list window, the shared reference-table readers and writers, and the
 * clinical chart title window. Each test builds its own TestEnv and, where a window is involved,
 * drives it through its buttons and boxes, then compares what it shows with what referencetables
 * reads back from the table, so screen and storage are checked against each other. Message boxes
 * are scripted through msgboxscript: an answer is queued before the click that asks, and the
 * texts, buttons and icons shown are checked afterwards. Data-driven tests run one body over rows
 * of steps, SQL statements or typed titles.
 */
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "reference/frmclinicalchartconfiguration.h"
#include "reference/frminsurance.h"
#include "reference/referencetables.h"
#include "services/runtimeerror.h"
#include "services/shellservices.h"
#include "shell/mdifrmzevra.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace platform;

namespace {
// Entry texts in row order, so the result compares directly with readInsuranceNames; an empty list
// gives an empty QStringList.
QStringList listed(const frminsurance *f)
{
    QStringList out;
    for (int i = 0; i < f->lstinsurance->count(); ++i)
        out.append(f->lstinsurance->item(i)->text());
    return out;
}

// Box texts in titleBoxes order, compared against six-entry lists for sections 1 to 6.
QStringList titlesShown(const frmclinicalchartconfiguration *f)
{
    QStringList out;
    for (QLineEdit *b : f->titleBoxes())
        out.append(b->text());
    return out;
}

// The titles a fresh TestEnv holds in the chart table, in section order; Restore Default fills the
// boxes with them, and the star in the first title is part of the stored text.
const QStringList Defaults = {
    "Chief Complaint*",     "Past Medical History",        "Family History",
    "Physical Examination", "Medication And Prescription", "Progress Notes And Further Visits"};
} // namespace

class tst_insurance : public QObject
{
    Q_OBJECT
private slots:
    void addAndRemove_data();
    void addAndRemove();
    void refillFollowsTable_data();
    void refillFollowsTable();
    void readers();
    void chartTitlesWindow();
    void chartTitlesUpdate_data();
    void chartTitlesUpdate();
    void chartTitlesWithoutRow();
};

// Steps: "+text" types and adds, "-N" selects entry N (or none for "-") and removes.
void tst_insurance::addAndRemove_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("after");
    // Duplicates are not merged: two Acme rows are listed, and "-0" removes only row 0, so one
    // Acme stays.
    QTest::newRow("duplicates listed twice, one Remove leaves one")
        << QStringList{"+Acme", "+Acme", "-0"} << QStringList{"Acme"};
    QTest::newRow("empty Add writes nothing") << QStringList{"+Acme", "+"} << QStringList{"Acme"};
    QTest::newRow("blanks are a name") << QStringList{"+  "} << QStringList{"  "};
    // Removal follows the selected row, not a case-blind name match: "-1" removes whichever twin
    // was added second, so each row keeps the other spelling.
    QTest::newRow("case twins: exactly the selected one goes")
        << QStringList{"+Acme", "+ACME", "-1"} << QStringList{"Acme"};
    QTest::newRow("case twins, first selected")
        << QStringList{"+ACME", "+Acme", "-1"} << QStringList{"ACME"};
    // Indices refer to the list as refilled after each step: "-0" drops O'Brien Mutual, "-1" then
    // drops Why?, and "-2" drops 100% Care, leaving Star*, #1 Health and %.
    QTest::newRow("quote, star, question mark, hash, percent")
        << QStringList{"+O'Brien Mutual",
                       "+Star*",
                       "+Why?",
                       "+#1 Health",
                       "+100% Care",
                       "+%",
                       "-0",
                       "-1",
                       "-2"}
        << QStringList{"Star*", "#1 Health", "%"};
    // "-1" removes A% alone; neither % nor _ acts as a wildcard, so Acme and A_me stay.
    QTest::newRow("pattern characters match nothing else")
        << QStringList{"+Acme", "+A%", "+A_me", "-1"} << QStringList{"Acme", "A_me"};
    QTest::newRow("nothing selected deletes nothing")
        << QStringList{"+Acme", "+Bolt", "-"} << QStringList{"Acme", "Bolt"};
}

void tst_insurance::addAndRemove()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, after);
    TestEnv env;
    mdifrmzevra *main = env.login();
    // Opened from the main menu, so the menu wiring is covered too; the table starts empty.
    main->menuItem(QStringLiteral("mnulistinsurancecompanies"))->trigger();
    auto *f = Forms::loaded<frminsurance>();
    QVERIFY(f && f->isVisible());
    QCOMPARE(f->lstinsurance->count(), 0);
    for (const QString &step : steps) {
        // A bare "+" types nothing and still clicks Add, which must leave the table alone and the
        // box empty.
        if (step.startsWith('+')) {
            f->Text1->setFocus();
            QTest::keyClicks(f->Text1, step.mid(1));
            f->Command1->click();
            QCOMPARE(f->Text1->text(), QString());
        } else {
            // Clearing first makes "-" run with no selection at all; setCurrentRow then selects
            // exactly one row.
            f->lstinsurance->clearSelection();
            if (step.size() > 1)
                f->lstinsurance->setCurrentRow(step.mid(1).toInt());
            f->Command2->click();
        }
        // The list is refilled from the table after every step.
        QCOMPARE(listed(f), referencetables::readInsuranceNames());
    }
    QCOMPARE(listed(f), after);
    QCOMPARE(referencetables::readInsuranceNames(), after);
    // No step, not even an empty Add or a Remove without selection, shows a message box.
    QVERIFY(msgboxscript::shown().isEmpty());
    // No Close button: the window's close box unloads it.
    QVERIFY(!f->findChild<QPushButton *>(QStringLiteral("Command3")));
    // Stands in for the window's close box.
    f->unloadForm();
    QVERIFY(!Forms::loaded<frminsurance>());
}

// Rows changed by another copy of the program show after the next Add, whichever entries of the
// list they touch, each entry still naming its own row.
void tst_insurance::refillFollowsTable_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::newRow("one renamed in the middle")
        << QStringList{"UPDATE listinsurance SET name = 'Renamed' WHERE name = 'C2'"};
    QTest::newRow("first and last removed")
        << QStringList{"DELETE FROM listinsurance WHERE name IN ('C0', 'C9')"};
    QTest::newRow("removed and added again under the same name")
        << QStringList{"DELETE FROM listinsurance WHERE name = 'C9'",
                       "INSERT INTO listinsurance (name) VALUES ('C9')"};
    QTest::newRow("many added") << QStringList{
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        "100) INSERT INTO listinsurance (name) SELECT 'N' || i FROM n"};
    QTest::newRow("all removed, others added") << QStringList{
        "DELETE FROM listinsurance", "INSERT INTO listinsurance (name) VALUES ('X'), ('C1')"};
}

void tst_insurance::refillFollowsTable()
{
    QFETCH(QStringList, sql);
    TestEnv env;
    env.login();
    // Ten rows C0 to C9 exist before the window opens, so its first fill lists them.
    for (int i = 0; i < 10; ++i)
        referencetables::addInsurance(QStringLiteral("C%1").arg(i));
    auto *f = Forms::show<frminsurance>();
    QCOMPARE(listed(f), referencetables::readInsuranceNames());
    // Statements go straight to the live database, so the open window still shows the old list
    // until its next refill.
    for (const QString &statement : sql)
        db::live().exec(statement);
    // A row is selected before Add to check that the refill drops the selection.
    f->lstinsurance->setCurrentRow(1);
    f->Text1->setText(QStringLiteral("Added"));
    f->Command1->click();

    QCOMPARE(listed(f), referencetables::readInsuranceNames());
    const auto rows = referencetables::readInsuranceRows();
    // Rows are matched by rowid, not only by name; after "first and last removed" both sides hold
    // 9 rows (10 - 2 + Added), after "many added" 111 (10 + 100 + 1).
    QCOMPARE(f->rows().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(f->rows()[i].rowid, rows[i].rowid);
    // As after a fill: nothing selected, so Remove takes nothing out.
    QVERIFY(f->lstinsurance->selectedItems().isEmpty());
    // With nothing selected Remove must leave the row count as it was.
    f->Command2->click();
    QCOMPARE(listed(f), referencetables::readInsuranceNames());
    QCOMPARE(referencetables::readInsuranceRows().size(), rows.size());
}

// What the patient windows and reports read.
void tst_insurance::readers()
{
    TestEnv env;
    // No login is needed for the readers; the table starts empty.
    QCOMPARE(referencetables::readInsuranceNames(), QStringList());
    referencetables::addInsurance(QStringLiteral("Zen"));
    referencetables::addInsurance(QStringLiteral("Acme"));
    // Names come back in insertion order, unsorted, and a NULL name reads as an empty string.
    db::live().exec(QStringLiteral("INSERT INTO listinsurance (name) VALUES (NULL)"));
    QCOMPARE(referencetables::readInsuranceNames(), (QStringList{"Zen", "Acme", ""}));

    QVERIFY(!referencetables::clinicProfileExists());
    QVERIFY(!referencetables::physicianProfileExists());
    // With no profile row the reader returns an empty result rather than a list of blanks.
    QVERIFY(!referencetables::readClinicProfile());
    referencetables::writeClinicProfile({"Sunrise", "Lake View"}, true);
    referencetables::writePhysicianProfile({"Dr. Rao", "M1"}, true);
    QVERIFY(referencetables::clinicProfileExists());
    QVERIFY(referencetables::physicianProfileExists());
    const QStringList clinic = *referencetables::readClinicProfile();
    QCOMPARE(clinic.size(), referencetables::ClinicColumns);
    // Two values were written, yet ClinicColumns come back: the remaining columns read as empty
    // strings.
    QCOMPARE(clinic.mid(0, 3), (QStringList{"Sunrise", "Lake View", ""}));
    QCOMPARE(referencetables::readPhysicianProfile()->size(), referencetables::PhysicianColumns);
    // The first row is the profile, whatever follows it.
    referencetables::writeClinicProfile({"Second"}, true);
    QCOMPARE(referencetables::readClinicProfile()->first(), QStringLiteral("Sunrise"));
    referencetables::writeClinicProfile({"Renamed", "Lake View"}, false);
    QCOMPARE(referencetables::readClinicProfile()->first(), QStringLiteral("Renamed"));
    QCOMPARE(TestEnv::rows("clinical_profile").at(1).at(0).toString(), QStringLiteral("Second"));

    QCOMPARE(referencetables::readChartTitles(), Defaults);
    // Without the row readChartTitles throws NoCurrentRecord instead of falling back to Defaults.
    db::live().exec(QStringLiteral("DELETE FROM Clinical_chart_configuration"));
    try {
        referencetables::readChartTitles();
        QFAIL("no error without the row");
    } catch (const RuntimeError &e) {
        QCOMPARE(e.number(), err::NoCurrentRecord);
    }
}

void tst_insurance::chartTitlesWindow()
{
    TestEnv env;
    mdifrmzevra *main = env.login();
    // The spy shows that opening the window announces the edit once through the shell services.
    QSignalSpy editing(&services::shell(), &services::ShellServices::chartTitlesEditing);
    main->menuItem(QStringLiteral("mnuclinicalchartconfiguration"))->trigger();
    auto *f = Forms::loaded<frmclinicalchartconfiguration>();
    QVERIFY(f && f->isVisible());
    QCOMPARE(editing.size(), 1);
    QCOMPARE(f->Label1->text(), QStringLiteral("CLINICAL CHART CONFIGURATION"));
    QCOMPARE(f->Label2->text(), QStringLiteral("Title of Section 1 : "));
    QCOMPARE(f->Label3->text(), QStringLiteral("Title of Section 2 :"));
    QCOMPARE(f->Label7->text(), QStringLiteral("Title of Section 6 : "));
    QCOMPARE(f->Label2->buddy(), f->Txt1);
    QCOMPARE(titlesShown(f), Defaults);

    // Reset answered No keeps the boxes; Yes empties them; the table stays.
    msgboxscript::answer(QMessageBox::No);
    // The answer is queued before the click because the confirmation is shown during it.
    f->cmdreset->click();
    QCOMPARE(titlesShown(f), Defaults);
    msgboxscript::answer(QMessageBox::Yes);
    f->cmdreset->click();
    QCOMPARE(titlesShown(f), QStringList(6, QString()));
    // Both Reset clicks asked the same Yes/No question, whatever the answer.
    QCOMPARE(msgboxscript::shownTexts(), QStringList(2, "Are you sure you want to reset?"));
    QCOMPARE(msgboxscript::shown().first().buttons, QMessageBox::Yes | QMessageBox::No);

    // Restore Default fills the boxes without asking; Close drops them; the table is unchanged.
    f->Txt1->setText(QStringLiteral("Complaint"));
    f->cmdrestore->click();
    QCOMPARE(titlesShown(f), Defaults);
    f->Txt1->setText(QStringLiteral("Unsaved"));
    // Close drops the unsaved box text: the table still holds Defaults.
    f->cmdclose->click();
    QVERIFY(!Forms::loaded<frmclinicalchartconfiguration>());
    QCOMPARE(referencetables::readChartTitles(), Defaults);
    // Only the two Reset prompts were shown; Restore Default and Close ask nothing.
    QCOMPARE(msgboxscript::shown().size(), 2);
}

void tst_insurance::chartTitlesUpdate_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");

    const QString confirm = "Confirm Update?";
    // Trailing blanks and the star are kept exactly as typed.
    const QStringList renamed = {"Complaint* ", "History", "Family", "Exam  ", "Drugs", "Visits"};
    QTest::newRow("stored as typed, trailing blanks and star")
        << renamed << int(QMessageBox::Yes)
        << QStringList{confirm, "Clinical Chart configured successfully"} << renamed;
    QTest::newRow("answered No") << renamed << int(QMessageBox::No) << QStringList{confirm}
                                 << Defaults;
    QStringList oneEmpty = renamed;
    // The confirmation comes before the check for empty boxes, so an empty fifth box shows both
    // messages and stores nothing.
    oneEmpty[4] = "";
    QTest::newRow("one box empty") << oneEmpty << int(QMessageBox::Yes)
                                   << QStringList{confirm, "All fields are required"} << Defaults;
    QStringList blanks = renamed;
    // A box of blanks is not empty and is stored as it is.
    blanks[2] = "   ";
    QTest::newRow("blanks count as a title")
        << blanks << int(QMessageBox::Yes)
        << QStringList{confirm, "Clinical Chart configured successfully"} << blanks;
    const QStringList same(6, "Notes");
    QTest::newRow("equal titles allowed")
        << same << int(QMessageBox::Yes)
        << QStringList{confirm, "Clinical Chart configured successfully"} << same;
}

void tst_insurance::chartTitlesUpdate()
{
    QFETCH(QStringList, typed);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);
    TestEnv env;
    env.login();
    auto *f = Forms::show<frmclinicalchartconfiguration>();
    // Waiting for the active window makes the focus checks below reliable.
    QVERIFY(QTest::qWaitForWindowActive(f->window()));
    const QList<QLineEdit *> boxes = f->titleBoxes();
    for (int i = 0; i < 6; ++i)
        boxes[i]->setText(typed[i]);
    f->cmdupdate->setFocus();
    msgboxscript::answer(QMessageBox::StandardButton(answer));
    f->cmdupdate->click();
    QCOMPARE(msgboxscript::shownTexts(), messages);
    QCOMPARE(referencetables::readChartTitles(), stored);
    QCOMPARE(msgboxscript::shown().first().buttons, QMessageBox::Yes | QMessageBox::No);
    // The second message uses a Warning icon for "All fields are required" and Information for
    // success.
    if (messages.size() > 1)
        QCOMPARE(msgboxscript::shown().last().icon,
                 messages.last().startsWith("All") ? Icon::Warning : Icon::Information);
    // After No, focus goes back to the first title box.
    if (answer == QMessageBox::No)
        QTRY_VERIFY(f->Txt1->hasFocus());
    // An update rewrites the single row and never adds a second one.
    QCOMPARE(TestEnv::rows("Clinical_chart_configuration").size(), 1);
}

// A table that lost its row: the window says so, and Update gives it the row back.
void tst_insurance::chartTitlesWithoutRow()
{
    TestEnv env;
    db::live().exec(QStringLiteral("DELETE FROM Clinical_chart_configuration"));
    auto *f = Forms::show<frmclinicalchartconfiguration>();
    // The missing row is reported as soon as the window opens, and the boxes stay empty.
    QCOMPARE(msgboxscript::shownTexts(), QStringList{"No data available"});
    QCOMPARE(titlesShown(f), QStringList(6, QString()));
    f->cmdrestore->click();
    msgboxscript::answer(QMessageBox::Yes);
    // Restore Default filled the boxes, so Update with Yes writes Defaults into a new row.
    f->cmdupdate->click();
    QCOMPARE(msgboxscript::shownTexts().last(),
             QStringLiteral("Clinical Chart configured successfully"));
    QCOMPARE(referencetables::readChartTitles(), Defaults);
    // Exactly one row afterwards, as after any update.
    QCOMPARE(TestEnv::rows("Clinical_chart_configuration").size(), 1);
}

QTEST_MAIN(tst_insurance)
#include "tst_insurance.moc"
