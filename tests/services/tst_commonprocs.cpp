/*
 * Checks the shared helpers in mainmodule: the number and e-mail tests, the refusal that empties a
 * field, the folder test, and the error reports. Each test that shows a box builds a fresh TestEnv
 * and then reads back the boxes recorded through msgboxscript. An answer can be scripted in
 * msgboxscript before a report, and programEnded() tells whether that report ended the program.
 * The last test swaps in its own Qt message handler while a statement fails. It checks that the
 * failure's cause is logged once and that the bound value is not logged.
 */
#include "support/testenv.h"

#include "platform/msgbox.h"
#include "platform/program.h"
#include "services/database.h"
#include "services/mainmodule.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace platform;

class tst_commonprocs : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the default locale before any row runs, so that results which could depend on it are
    // the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void number_data();
    void number();
    void email_data();
    void email();
    void refusedValueLeavesTheBox();
    void folderExists();
    void reportError_data();
    void reportError();
    void catchAll_data();
    void catchAll();
    void reportedFailureLogsItsCause_data();
    void reportedFailureLogsItsCause();
};

// Blanks at either end, a sign, one decimal point, group separators and an exponent are expected
// to pass. A blank or dash inside the digits, a trailing letter, a second point, a bare sign or
// blanks alone must all fail.
void tst_commonprocs::number_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ten digits") << "9876543210" << true;
    QTest::newRow("plus sign") << "+919876" << true;
    QTest::newRow("blanks around") << "  12345  " << true;
    QTest::newRow("decimal") << "12.50" << true;
    QTest::newRow("group separators") << "1,234,567" << true;
    QTest::newRow("exponent") << "1e5" << true;
    QTest::newRow("leading decimal") << ".5" << true;
    QTest::newRow("blank between groups") << "12 34" << false;
    QTest::newRow("dash between groups") << "12-34" << false;
    QTest::newRow("letter after digits") << "123a" << false;
    QTest::newRow("two decimals") << "1.2.3" << false;
    QTest::newRow("sign alone") << "+" << false;
    QTest::newRow("blanks only") << "   " << false;
}

void tst_commonprocs::number()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(mainmodule::isNumber(text), accepted);
}

// The accepted "@@@" row shows the check is loose: it looks for an at-sign and a length, not for a
// full address shape.
void tst_commonprocs::email_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("address") << "a@b.org" << true;
    QTest::newRow("three at-signs") << "@@@" << true;
    QTest::newRow("no at-sign") << "clinic.org" << false;
    QTest::newRow("too short with at") << "a@" << false;
}

void tst_commonprocs::email()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(mainmodule::isEmail(text), accepted);
}

// Two refused values give one warning box each, in call order, and their fields are emptied. The
// accepted "555 " stays exactly as typed, trailing blank included, and shows no box, so exactly
// two boxes are recorded.
void tst_commonprocs::refusedValueLeavesTheBox()
{
    TestEnv env;
    QLineEdit phone, mail;
    phone.setText(QStringLiteral("12-34"));
    mainmodule::ValidateNumber(phone.text(), &phone);
    mail.setText(QStringLiteral("nobody"));
    mainmodule::ValidateEmail(mail.text(), &mail);
    QLineEdit good;
    good.setText(QStringLiteral("555 "));
    mainmodule::ValidateNumber(good.text(), &good);

    const auto &shown = msgboxscript::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("Please enter a valid number"));
    QCOMPARE(shown[0].icon, Icon::Warning);
    QCOMPARE(shown[0].title, QStringLiteral("zevra"));
    QCOMPARE(shown[1].text, QStringLiteral("Please enter a valid email"));
    QVERIFY(phone.text().isEmpty());
    QVERIFY(mail.text().isEmpty());
    QCOMPARE(good.text(), QStringLiteral("555 "));
}

// An existing file, a missing path and an empty text must all give false. Only real folders, the
// test folder and the root, give true.
void tst_commonprocs::folderExists()
{
    TestEnv env;
    QFile f(env.path(QStringLiteral("a-file")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(mainmodule::FolderExists(env.folder()));
    QVERIFY(mainmodule::FolderExists(QDir::rootPath()));
    QVERIFY(!mainmodule::FolderExists(env.path(QStringLiteral("a-file"))));
    QVERIFY(!mainmodule::FolderExists(env.path(QStringLiteral("missing"))));
    QVERIFY(!mainmodule::FolderExists(QString()));
}

// Each row pairs a number with the text and icon of the single box it must show. The icon is
// carried as an int so it fits a data column.
void tst_commonprocs::reportError_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");
    QTest::newRow("380") << 380 << "Text Not Found" << int(Icon::Warning);
    QTest::newRow("53") << 53 << "No image available or image file has been deleted"
                        << int(Icon::Information);
    QTest::newRow("68") << 68 << "Device not ready" << int(Icon::Information);
    QTest::newRow("3021") << 3021 << "No data available" << int(Icon::Information);
    QTest::newRow("30009") << 30009 << "No image available" << int(Icon::Information);
}

// These reports show one box with only an OK button and must not end the program.
void tst_commonprocs::reportError()
{
    QFETCH(int, number);
    QFETCH(QString, message);
    QFETCH(int, icon);
    TestEnv env;
    mainmodule::ReportError(number);
    QCOMPARE(msgboxscript::shown().size(), 1);
    const ShownBox box = msgboxscript::shown().first();
    QCOMPARE(box.text, message);
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!programEnded());
}

void tst_commonprocs::catchAll_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("ends");
    // The catch-all box offers OK and Cancel: OK lets the program go on, and Cancel must end it.
    QTest::newRow("OK goes on") << int(QMessageBox::Ok) << false;
    QTest::newRow("Cancel ends") << int(QMessageBox::Cancel) << true;
}

void tst_commonprocs::catchAll()
{
    QFETCH(int, answer);
    QFETCH(bool, ends);
    TestEnv env;
    msgboxscript::answer(QMessageBox::StandardButton(answer));
    // 9999 is in none of the rows above, so it takes the catch-all path.
    mainmodule::ReportError(9999);
    const ShownBox box = msgboxscript::shown().first();
    QCOMPARE(box.text, QStringLiteral("Please contact to Software Vendor"));
    QCOMPARE(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.icon, Icon::None);
    QCOMPARE(programEnded(), ends);
    // No audit row on the way out.
    QVERIFY(TestEnv::auditEvents().isEmpty());
}

namespace {
// Collects every message the handler below receives. It is file-wide because a Qt message handler
// is a plain function that cannot capture anything.
QStringList g_logged;

void keepMessage(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    // Each entry is prefixed with its logging category so the test can check which category the
    // message went to.
    g_logged.append(QLatin1String(context.category) + QStringLiteral(": ") + text);
}
} // namespace

// Each row makes a statement fail in a different way. The expected log parts are the failure code
// text, the statement itself and the engine's reason. The secret is the bound value, which must
// never reach the log.
void tst_commonprocs::reportedFailureLogsItsCause_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("no such table")
        << "INSERT INTO no_such_table (password) VALUES (?)"
        << "s3cret-Passw0rd"
        << QStringList{"failure 3049", "INSERT INTO no_such_table (password) VALUES (?)",
                       "no such table: no_such_table"};
    QTest::newRow("refused by a check")
        << "INSERT INTO guarded (name) VALUES (?)"
        << "Jane Moreau-Patient"
        << QStringList{"failure 3049", "INSERT INTO guarded (name) VALUES (?)",
                       "CHECK constraint failed"};
    QTest::newRow("values miscounted")
        << "SELECT * FROM guarded WHERE name = ? AND name = ?"
        << "Jane Moreau-Patient"
        << QStringList{"failure 3049", "SELECT * FROM guarded WHERE name = ? AND name = ?",
                       "1 values for 2 parameters"};
}

void tst_commonprocs::reportedFailureLogsItsCause()
{
    QFETCH(QString, sql);
    QFETCH(QString, secret);
    QFETCH(QStringList, logged);
    TestEnv env;
    // Names of four or more characters break the table's CHECK, so the rows that bind a long name
    // are refused by it.
    db::live().exec(
        QStringLiteral("CREATE TEMP TABLE guarded (name TEXT CHECK (length(name) < 4))"));
    // Emptied before the handler goes in, so only messages from this row are counted.
    g_logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepMessage);
    try {
        db::live().exec(sql, {secret});
        // Reached only if the statement unexpectedly succeeded.
        QFAIL("the statement did not fail");
    } catch (const RuntimeError &e) {
        mainmodule::ReportError(e);
    }
    // Restored before any check, so only the failing statement and its report are caught, and the
    // earlier handler is back for the rest of the run.
    qInstallMessageHandler(before);
    // The user still sees the catch-all message.
    QCOMPARE(msgboxscript::shown().size(), 1);
    QCOMPARE(msgboxscript::shown().first().text,
             QStringLiteral("Please contact to Software Vendor"));
    const QString all = g_logged.join(QLatin1Char('\n'));
    // Exactly one message is expected, so a report that logged twice or in pieces would fail here.
    QCOMPARE(g_logged.size(), 1);
    QVERIFY2(g_logged.first().startsWith(QStringLiteral("zevra.failure: ")), qPrintable(all));
    for (const QString &part : std::as_const(logged))
        QVERIFY2(all.contains(part), qPrintable(part + QStringLiteral(" not in: ") + all));
    // The bound value must not appear in any logged message, even though the statement text does.
    QVERIFY2(!all.contains(secret), qPrintable(all));
}

QTEST_MAIN(tst_commonprocs)
#include "tst_commonprocs.moc"
