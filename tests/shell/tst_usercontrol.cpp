/*
 * Drives the account window of the shell along the path a user takes: log in, re-authenticate in
 * the access dialog, then work the window's boxes and buttons. Each test then checks the widgets,
 * the User_Control table and the session. Every test builds its own TestEnv. The modal access
 * dialog is answered by a handler registered with whenModal before the call that raises it, so no
 * person has to answer it. Message boxes are recorded by msgboxscript instead of shown, and that
 * record is cleared once the window is open. The data-driven tests run once for each row their
 * _data twin adds.
 */
#include "support/testenv.h"

#include "platform/forms.h"
#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/frmaccess.h"
#include "services/passwordhash.h"
#include "services/session.h"
#include "shell/frmusercontrol.h"
#include "shell/mdifrmzevra.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace platform;

namespace {
// The account every test signs in with; the view test expects it to show as id "U1" of type
// "Administrator".
const QString User = QStringLiteral("Dr. Asha");
const QString Password = QStringLiteral("secret-1");

// Logs in and opens the account window the only way there is: the menu and the dialog.
frmusercontrol *openAccountWindow(TestEnv &env)
{
    // The handler has to be registered before mnuusercontrol_Click, because the click raises the
    // dialog modally and does not return until the dialog ends. closeIfLeftOpen ends the dialog if
    // OK left it open, so the test cannot hang on it.
    mdifrmzevra *main = env.login(User, Password);
    whenModal([](QWidget *w) {
        auto *d = qobject_cast<AccessDialog *>(w);
        d->txtUserName->setText(User);
        d->txtPassword->setText(Password);
        d->cmdOK->click();
        closeIfLeftOpen(d);
    });
    main->mnuusercontrol_Click();
    // Drops the messages raised while opening, so each test counts only those of the step it
    // checks.
    msgboxscript::clear();
    // Null when the window did not open, which the callers check with QVERIFY.
    return Forms::loaded<frmusercontrol>();
}

// Sets only the change part of the window; the read-only view boxes keep what the window put
// there. setEditText puts typed text in the combo box, so a type missing from its list can be
// entered.
void fill(frmusercontrol *w, const QString &id, const QString &name, const QString &type,
          const QString &password, const QString &retyped)
{
    w->txtcuserid->setText(id);
    w->txtcusername->setText(name);
    w->cmbusertype->setEditText(type);
    w->txtnewpassword->setText(password);
    w->txtretypenewpassword->setText(retyped);
}

// The outcome of a re-authentication with these values, in a dialog of its own.
bool reauthenticates(const QString &user, const QString &password)
{
    // Answers the dialog that frmaccess::ask raises and returns its verdict without opening any
    // window, so credentials can be checked after the account has changed.
    whenModal([=](QWidget *w) {
        auto *d = qobject_cast<AccessDialog *>(w);
        d->txtUserName->setText(user);
        d->txtPassword->setText(password);
        d->cmdOK->click();
        closeIfLeftOpen(d);
    });
    return frmaccess::ask();
}

// How the re-authentication before the account window ends.
enum Outcome { Pass, Cancel, CloseBox, LockOut };
} // namespace

// Lets Outcome serve as a column type in the QTest data table, for addColumn and QFETCH.
Q_DECLARE_METATYPE(Outcome)

class tst_usercontrol : public QObject
{
    Q_OBJECT
private slots:
    void viewShowsTheAccountButNeverItsPassword();
    void refusals_data();
    void refusals();
    void saveReplacesTheAccountAndTheSessionFollows();
    void failedWriteIsNoSuccess();
    void openOnlyAfterPass_data();
    void openOnlyAfterPass();
};

// Checks that the view part is read-only, that the type list comes in a fixed order, that the
// combo box starts at the account's own type, and that every box has its label as its accessible
// relation.
void tst_usercontrol::viewShowsTheAccountButNeverItsPassword()
{
    TestEnv env;
    frmusercontrol *w = openAccountWindow(env);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("User Control"));
    QCOMPARE(w->txtuserid->text(), QStringLiteral("U1"));
    QCOMPARE(w->txtUserName->text(), User);
    QCOMPARE(w->txtusertype->text(), QStringLiteral("Administrator"));
    QVERIFY(w->txtuserid->isReadOnly() && w->txtUserName->isReadOnly() &&
            w->txtusertype->isReadOnly());
    QStringList types;
    for (int i = 0; i < w->cmbusertype->count(); ++i)
        types << w->cmbusertype->itemText(i);
    QCOMPARE(types, (QStringList{"Administrator", "Physician", "Record Officer", "Operator",
                                 "Nurse", "Other"}));
    QCOMPARE(w->cmbusertype->currentText(), QStringLiteral("Administrator"));
    // No line edit may hold text containing "argon2", so the stored password hash never reaches
    // the screen; a failure names the box.
    for (QLineEdit *box : w->findChildren<QLineEdit *>())
        QVERIFY2(!box->text().contains(QLatin1String("argon2")), qPrintable(box->objectName()));
    // Each box is known by its label, to screen readers as to the eye.
    const QList<QPair<QWidget *, QString>> named = {
        {w->txtuserid, "User ID :"},
        {w->txtUserName, "User Name :"},
        {w->txtusertype, "User Type :"},
        {w->txtcuserid, "Change User ID :"},
        {w->txtcusername, "Change User Name :"},
        {w->cmbusertype, "Change User Type :"},
        {w->txtnewpassword, "New Password :"},
        {w->txtretypenewpassword, "Re-type New  Password :"},
    };
    // Reads the names of all Label relations of the box and requires its own label among them; a
    // failure prints the names found, joined with '|'.
    for (const auto &[box, label] : named) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
        QStringList labelledBy;
        for (const auto &[other, relation] : a->relations(QAccessible::Label))
            labelledBy.append(other->text(QAccessible::Name));
        QVERIFY2(labelledBy.contains(label), qPrintable(labelledBy.join(QLatin1Char('|'))));
        // A combo box's name is its text on this platform; a box's is its label's.
        if (box != w->cmbusertype)
            QCOMPARE(a->text(QAccessible::Name), label);
    }
}

// Each row gives the five values in fill's order, the warning expected, whether both password
// boxes end up emptied, and the object name of the widget that must then hold focus.
void tst_usercontrol::refusals_data()
{
    QTest::addColumn<QStringList>("values"); // id, name, type, password, retyped
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("passwordsEmptied");
    QTest::addColumn<QString>("focus");
    const QString fillAll = QStringLiteral("Please Fill all the information correctly");
    // Every other field is empty here, yet the mismatch message is the one expected, so the window
    // compares the two passwords before it checks for empty fields.
    QTest::newRow("different passwords come first")
        << QStringList{"", "", "", "abcdefg", "abcdefh"} << "re-enter password" << true
        << "txtnewpassword";
    // With both passwords empty the fill-all warning wins and focus goes to the id box.
    QTest::newRow("both passwords empty")
        << QStringList{"U2", "Ravi", "Nurse", "", ""} << fillAll << true << "txtcuserid";
    QTest::newRow("user id empty") << QStringList{"", "Ravi", "Nurse", "abcdefg", "abcdefg"}
                                   << fillAll << false << "txtcuserid";
    QTest::newRow("user name empty")
        << QStringList{"U2", "", "Nurse", "abcdefg", "abcdefg"} << fillAll << false << "txtcuserid";
    QTest::newRow("user type empty")
        << QStringList{"U2", "Ravi", "", "abcdefg", "abcdefg"} << fillAll << false << "txtcuserid";
    // The log-in would refuse it for ever.
    QTest::newRow("password of five characters")
        << QStringList{"U2", "Ravi", "Nurse", "abcde", "abcde"} << "minimum 6 character required"
        << true << "txtnewpassword";
}

// Whatever the refusal, exactly one warning appears, the table rows and the session's stored
// password stay as before, and the id box keeps what was typed.
void tst_usercontrol::refusals()
{
    QFETCH(QStringList, values);
    QFETCH(QString, message);
    QFETCH(bool, passwordsEmptied);
    QFETCH(QString, focus);
    TestEnv env;
    frmusercontrol *w = openAccountWindow(env);
    const auto before = TestEnv::rows(QStringLiteral("User_Control"));
    const QString hashBefore = session().EnteredPassword;

    fill(w, values[0], values[1], values[2], values[3], values[4]);
    w->cmdsavesetting->click();

    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown()[0].text, message);
    QCOMPARE(msgboxscript::shown()[0].icon, Icon::Warning);
    QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);
    // A box must be empty when the row says the window empties it, or when nothing was typed into
    // it. In "user id empty" the flag is false and "abcdefg" was typed, so both password boxes
    // must still hold it.
    QCOMPARE(w->txtnewpassword->text().isEmpty(), passwordsEmptied || values[3].isEmpty());
    QCOMPARE(w->txtretypenewpassword->text().isEmpty(), passwordsEmptied || values[4].isEmpty());
    QCOMPARE(w->txtcuserid->text(), values[0]);
    QCOMPARE(TestEnv::rows(QStringLiteral("User_Control")), before);
    QCOMPARE(session().EnteredPassword, hashBefore);
}

void tst_usercontrol::saveReplacesTheAccountAndTheSessionFollows()
{
    TestEnv env;
    frmusercontrol *w = openAccountWindow(env);
    // A second row that nothing may touch.
    db::live().exec(
        QStringLiteral("INSERT INTO User_Control VALUES ('U9', 'other', 'Other', 'x')"));

    // A type typed in rather than chosen is stored as typed, blanks and all.
    fill(w, QStringLiteral("U2 "), QStringLiteral("Dr. Ravi"), QStringLiteral("Locum "),
         QStringLiteral("new-pass-9"), QStringLiteral("new-pass-9"));
    // Saving replaces the signed-in account's row. The U9 row inserted above must keep its name,
    // and the table must still hold two rows.
    w->cmdsavesetting->click();

    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown()[0].text, QStringLiteral("Settings successfully updated"));
    QCOMPARE(msgboxscript::shown()[0].icon, Icon::Information);
    const auto rows = TestEnv::rows(QStringLiteral("User_Control"));
    QCOMPARE(rows.size(), 2);
    // The trailing blank of "U2 " is stored as well, so the id is not trimmed.
    QCOMPARE(rows[0][0].toString(), QStringLiteral("U2 "));
    QCOMPARE(rows[0][1].toString(), QStringLiteral("Dr. Ravi"));
    QCOMPARE(rows[0][2].toString(), QStringLiteral("Locum "));
    const QString stored = rows[0][3].toString();
    // The password is stored as a hash that verifies against the typed text, never as the text
    // itself.
    QVERIFY(passwordhash::isHashed(stored));
    QVERIFY(passwordhash::verify(stored, QStringLiteral("new-pass-9")));
    QCOMPARE(rows[1][1].toString(), QStringLiteral("other"));

    // The change part is emptied; the view keeps what it showed.
    for (QLineEdit *box :
         {w->txtcuserid, w->txtcusername, w->txtnewpassword, w->txtretypenewpassword})
        QVERIFY(box->text().isEmpty());
    // The combo box's text is cleared along with the line edits.
    QVERIFY(w->cmbusertype->currentText().isEmpty());
    QCOMPARE(w->txtUserName->text(), User);

    // The session follows at once: the old name and password stop passing.
    const Session &s = session();
    // Both user names in the session become the new one, and EnteredPassword becomes the stored
    // hash, not the typed password.
    QCOMPARE(s.EnteredUser, QStringLiteral("Dr. Ravi"));
    QCOMPARE(s.StoredUser, QStringLiteral("Dr. Ravi"));
    QCOMPARE(s.EnteredPassword, stored);
    // Panel 1 of the main window's status bar shows "User : " followed by the new name.
    QCOMPARE(mdifrmzevra::instance()->panel(1)->text(), QStringLiteral("User : Dr. Ravi"));
    // Re-authentication goes by the new account at once: the old credentials fail and the new ones
    // pass.
    QVERIFY(!reauthenticates(User, Password));
    QVERIFY(reauthenticates(QStringLiteral("Dr. Ravi"), QStringLiteral("new-pass-9")));

    // Saving again at once finds the boxes empty.
    msgboxscript::clear();
    // The boxes were emptied, so a second save is refused with the fill-all warning.
    w->cmdsavesetting->click();
    QCOMPARE(msgboxscript::shown()[0].text,
             QStringLiteral("Please Fill all the information correctly"));
}

// Drops the table so that the write fails. Only the vendor message may appear, and the session
// must keep the old user, whose old password still matches.
void tst_usercontrol::failedWriteIsNoSuccess()
{
    TestEnv env;
    frmusercontrol *w = openAccountWindow(env);
    db::live().exec(QStringLiteral("DROP TABLE User_Control"));
    fill(w, QStringLiteral("U2"), QStringLiteral("Dr. Ravi"), QStringLiteral("Nurse"),
         QStringLiteral("new-pass-9"), QStringLiteral("new-pass-9"));
    w->cmdsavesetting->click();
    QStringList texts;
    for (const auto &box : msgboxscript::shown())
        texts << box.text;
    QVERIFY(!texts.contains(QStringLiteral("Settings successfully updated")));
    QCOMPARE(texts, QStringList{QStringLiteral("Please contact to Software Vendor")});
    QCOMPARE(session().EnteredUser, User);
    QVERIFY(AccessDialog::matchesSession(User, Password));
}

// One row for each way the access dialog can end; only a pass opens the window.
void tst_usercontrol::openOnlyAfterPass_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("opens");
    QTest::newRow("pass") << Pass << true;
    QTest::newRow("cancel") << Cancel << false;
    QTest::newRow("close box") << CloseBox << false;
    QTest::newRow("lock-out") << LockOut << false;
}

void tst_usercontrol::openOnlyAfterPass()
{
    QFETCH(Outcome, outcome);
    QFETCH(bool, opens);
    TestEnv env;
    env.login(User, Password);
    // The session starts two failed attempts in, so the single wrong password of the lock-out row
    // is its third failed attempt.
    session().FailedAttempts = 2;
    whenModal([&](QWidget *w) {
        auto *d = qobject_cast<AccessDialog *>(w);
        if (outcome == Pass) {
            d->txtUserName->setText(User);
            d->txtPassword->setText(Password);
            d->cmdOK->click();
        } else if (outcome == Cancel) {
            d->cmdCancel->click();
        } else if (outcome == CloseBox) {
            d->close();
        } else {
            d->txtUserName->setText(User);
            d->txtPassword->setText(QStringLiteral("wrong-password"));
            d->cmdOK->click();
        }
        // Called in every branch, so a dialog that a branch left open still ends and the modal
        // wait returns.
        closeIfLeftOpen(d);
    });
    // The return value must agree with the registry: the window is loaded in Forms only when
    // access passed.
    QCOMPARE(frmusercontrol::openAfterAccess(), opens);
    auto *window = Forms::loaded<frmusercontrol>();
    QCOMPARE(window != nullptr, opens);
    if (opens) {
        // An opened window is visible and shows the signed-in user in its view part.
        QVERIFY(window->frame()->isVisible());
        QCOMPARE(window->txtUserName->text(), User);
    }
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_usercontrol)
#include "tst_usercontrol.moc"
