/*
 * Checks the RTF made from text and from QTextDocument by platform::rtf. escape() is compared byte
 * for byte. A whole document is checked by looking for the header, the font table, paragraph and
 * table fragments, and balanced braces.
 */
#include "platform/rtfwriter.h"

#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

class tst_rtfwriter : public QObject
{
    Q_OBJECT
private slots:
    void escape_data();
    void escape();
    void formatting();
    void table();
};

void tst_rtfwriter::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("plain") << "Ann: hi" << QByteArray("Ann: hi");
    // RTF's own marks, the braces and the backslash, get a backslash before them; "<" and ">" need
    // none.
    QTest::newRow("braces and backslash") << "{a\\b}" << QByteArray("\\{a\\\\b\\}");
    QTest::newRow("markup stays text") << "<b>x</b>" << QByteArray("<b>x</b>");
    // Characters in the 1252 code page are written as \' and two hex digits of their byte there.
    QTest::newRow("windows-1252") << QStringLiteral("caf\u00e9 \u20ac \u2014")
                                  << QByteArray("caf\\'e9 \\'80 \\'97");
    QTest::newRow("beyond the code page")
        << QStringLiteral("\u4e2d \u0101") << QByteArray("\\u20013? \\u257?");
    // The value is a signed 16-bit number: U+FF21 is 65313, and 65313 − 65536 = −223.
    QTest::newRow("above 32767 is negative") << QStringLiteral("\uff21") << QByteArray("\\u-223?");
    // Each UTF-16 unit of the pair is written on its own: 0xD83D is 55357 − 65536 = −10179, and
    // 0xDE00 is 56832 − 65536 = −8704.
    QTest::newRow("surrogate pair")
        << QStringLiteral("\U0001F600") << QByteArray("\\u-10179?\\u-8704?");
    // The space after \tab and \line ends the control word and is not printed.
    QTest::newRow("tab and line break")
        << QStringLiteral("a\tb\u2028c") << QByteArray("a\\tab b\\line c");
    QTest::newRow("controls dropped") << QStringLiteral("a\u0001b") << QByteArray("ab");
}

void tst_rtfwriter::escape()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QCOMPARE(platform::rtf::escape(text), rtf);
}

void tst_rtfwriter::formatting()
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(centre);
    QTextCharFormat title;
    title.setFontFamilies({QStringLiteral("Courier New")});
    title.setFontPointSize(14);
    title.setFontWeight(QFont::Bold);
    title.setFontUnderline(true);
    c.insertText(QStringLiteral("Clinic"), title);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    QTextCharFormat body;
    body.setFontFamilies({QStringLiteral("Arial")});
    body.setFontPointSize(10);
    c.insertBlock(right, body);
    c.insertText(QStringLiteral("Dr. B"));
    const QByteArray rtf = platform::rtf::fromDocument(doc);
    // \deff0 makes the first font in the table the default.
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));
    // Fonts are numbered in the order the text first uses them.
    QVERIFY(rtf.contains("{\\fonttbl{\\f0\\fnil Courier New;}{\\f1\\fnil Arial;}}"));
    QVERIFY(rtf.contains("\\pard\\qc {\\f0\\fs28\\b\\ul Clinic}\\par"));
    QVERIFY(rtf.contains("\\pard\\qr {\\f1\\fs20 Dr. B}\\par"));
    QVERIFY(rtf.trimmed().endsWith("}"));
    // Every group opened is closed.
    QCOMPARE(rtf.count('{'), rtf.count('}'));
}

void tst_rtfwriter::table()
{
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Arial"), 12));
    QTextCursor c(&doc);
    QTextTableFormat f;
    f.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100),
                                 QTextLength(QTextLength::PercentageLength, 50)});
    QTextTable *t = c.insertTable(2, 2, f);
    t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Drug"));
    t->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Dose"));
    t->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("A{1}"));
    const QByteArray rtf = platform::rtf::fromDocument(doc);
    // Both rows carry the same \cellx right edges, and the second edge also counts the first
    // column's width.
    QCOMPARE(rtf.count("\\trowd\\cellx1500\\cellx6180\n"), 2);
    // A cell paragraph is \intbl, in the document's 12-point Arial: font 0, \fs24.
    QVERIFY(rtf.contains("\\pard\\intbl\\ql {\\f0\\fs24 Drug}\\cell\n"));
    // Braces in cell text are escaped like any other text's.
    QVERIFY(rtf.contains("A\\{1\\}}\\cell\n"));
    QCOMPARE(rtf.count("\\row\n"), 2);
    // Four cells, the empty one at row 1, column 1 included.
    QCOMPARE(rtf.count("\\cell\n"), 4);
}

QTEST_MAIN(tst_rtfwriter)
#include "tst_rtfwriter.moc"
