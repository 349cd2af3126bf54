/*
 * Tests how platform's parseDate reads date text and how shortDate writes it, always under the
 * default QLocale. Each test sets that default, and cleanup puts it back to C. The data rows give
 * a locale, an input and the expected date. An invalid QDate as the expected date means parseDate
 * must refuse the text. The round trip checks that shortDate's text holds the full year and reads
 * back to the same date. The last test holds parseDate to Qt's own reading of month/day/year.
 */
#include "platform/dates.h"

#include <QLocale>
#include <QTest>

using namespace platform;

class tst_dates : public QObject
{
    Q_OBJECT
private slots:
    // cleanup runs after each test function, so a locale set with setDefault never reaches the
    // next one.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void parse_data();
    void parse();
    void shortDateRoundTrip_data();
    void shortDateRoundTrip();
    void monthDayYearAsQtReadsIt();
};

void tst_dates::parse_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");

    const QDate jan5(2005, 1, 5);
    QTest::newRow("us short, 4-digit year") << "en_US"
                                            << "1/5/2005" << jan5;
    QTest::newRow("us short, leading zeros") << "en_US"
                                             << "01/05/2005" << jan5;
    // A short year is refused, not mapped to a century: "1/5/05" must give an invalid date rather
    // than 2005 or 1905.
    QTest::newRow("us short, 2-digit year refused") << "en_US"
                                                    << "1/5/05" << QDate();
    QTest::newRow("us short, 3-digit year refused") << "en_US"
                                                    << "1/5/205" << QDate();
    QTest::newRow("iso") << "en_US"
                         << "2005-01-05" << jan5;
    QTest::newRow("iso, blanks around") << "en_US"
                                        << "  2005-01-05 " << jan5;
    QTest::newRow("german short, 4-digit year") << "de_DE"
                                                << "05.01.2005" << jan5;
    QTest::newRow("german short, 2-digit year refused") << "de_DE"
                                                        << "05.01.05" << QDate();
    // The rows show that M/d/yyyy and ISO text are read in de_DE too, beside the locale's own
    // dd.MM.yyyy.
    QTest::newRow("german, M/d/yyyy still read") << "de_DE"
                                                 << "1/5/2005" << jan5;
    QTest::newRow("german, iso still read") << "de_DE"
                                            << "2005-01-05" << jan5;
    // In en_GB the locale's day-first format wins, so 05/01/2005 is 5 January, not 1 May.
    QTest::newRow("british short reads day first") << "en_GB"
                                                   << "05/01/2005" << jan5;
    // A day that does not exist gives an invalid date in both the slash and the ISO form, not a
    // date rolled into March.
    QTest::newRow("no such day") << "en_US"
                                 << "2/30/2005" << QDate();
    QTest::newRow("iso, no such day") << "en_US"
                                      << "2005-02-30" << QDate();
    QTest::newRow("empty") << "en_US"
                           << "" << QDate();
    QTest::newRow("words") << "en_US"
                           << "yesterday" << QDate();
    QTest::newRow("five-digit year refused") << "en_US"
                                             << "1/5/20051" << QDate();
}

void tst_dates::parse()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(parseDate(text), expected);
}

void tst_dates::shortDateRoundTrip_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("en_US") << "en_US";
    QTest::newRow("de_DE") << "de_DE";
    QTest::newRow("ja_JP") << "ja_JP";
}

void tst_dates::shortDateRoundTrip()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    // Years a two-digit form would get wrong in either direction.
    for (const QDate d : {QDate(1905, 1, 5), QDate(2005, 1, 5), QDate(2030, 12, 31)}) {
        const QString text = shortDate(d);
        // The year must appear in full; the text is printed on failure so the written form can be
        // seen.
        QVERIFY2(text.contains(QString::number(d.year())), qPrintable(text));
        QCOMPARE(parseDate(text), d);
    }
}

// Digits as month/day/year are read at once; what comes out is what Qt's own reading of
// "M/d/yyyy" gives, days that do not exist included, in locales whose own short format does not
// read them first.
void tst_dates::monthDayYearAsQtReadsIt()
{
    const QStringList months = {"0", "1", "01", "2", "02", "9", "10", "12", "13", "00"};
    const QStringList days = {"0", "1", "01", "9", "09", "28", "29", "30", "31", "32"};
    const QStringList years = {"0000", "1900", "1970", "2000", "2023", "2024", "9999"};
    for (const char *locale : {"C", "en_US", "de_DE", "ar_EG"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const QString &m : months)
            for (const QString &d : days)
                for (const QString &y : years) {
                    const QString text = m + QLatin1Char('/') + d + QLatin1Char('/') + y;
                    // Qt's locale-aware reading comes first, and QDate::fromString with the same
                    // format is the fallback. The expected value is whichever of the two gives a
                    // valid date, else invalid; for example, "13/1/2024" fails both, so parseDate
                    // must refuse it.
                    QDate byQt = QLocale().toDate(text, QStringLiteral("M/d/yyyy"));
                    if (!byQt.isValid())
                        byQt = QDate::fromString(text, QStringLiteral("M/d/yyyy"));
                    QVERIFY2(parseDate(text) == byQt,
                             qPrintable(QStringLiteral("%1 in %2").arg(text, locale)));
                }
    }
}

// QTEST_MAIN builds the application object and runs every private slot, with its _data rows, in
// order.
QTEST_MAIN(tst_dates)
#include "tst_dates.moc"
