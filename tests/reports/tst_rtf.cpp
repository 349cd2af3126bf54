/*
 * Tests the RTF export and the clsRTFtable builder. writeSample scripts a small report into a
 * QTextDocument through ReportScript. roundTrip exports that report with platform::toRtf and
 * checks that readRtf parses it back to the same paragraphs, compared through dumpRtf and
 * dumpDocument. readByUnrtf gives the same export to the external unrtf tool and compares its
 * HTML, reduced to plain text. escapes pins the exact bytes platform::rtfText produces for single
 * strings. The table tests check the builder's markup, the error numbers it raises through
 * RuntimeError, and its insertion into a QTextEdit followed by an export and a read-back.
 */
#include "platform/rtfwriter.h"
#include "reports/clsrtftable.h"
#include "reports/reportwriter.h"
#include "services/runtimeerror.h"
#include "support/reportdump.h"
#include "support/rtfreader.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>

namespace {
// Packs RTF control words, HTML tags, characters inside and outside code page 1252, a character
// beyond U+FFFF and a tab into one string, so a single report meets the kinds of text that the
// escapes rows test one at a time.
const QString Hostile = QStringLiteral("}{\\rtf1\\par <b>x</b> \u20AC \u00DF \u03A9 \u4E2D ") +
                        QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("\tend");

// A small report: three alignments, sizes, bold and underline, empty lines of their own size.
void writeSample(QTextDocument *doc, const QString &patientText)
{
    // Settings change between append calls, so each run of text takes the font, size, alignment
    // and emphasis set before it.
    ReportScript w;
    w.setFont("Courier New");
    w.setSize(8);
    w.append("\r\n");
    w.keepOnOneLine();
    w.append(QString(96, '_') + "\r\n");
    w.setAlignment(Qt::AlignHCenter);
    w.setSize(12);
    w.setBold(true);
    w.setUnderline(true);
    w.append("Clinical Report\r\n\r\n");
    w.setUnderline(false);
    w.setAlignment(Qt::AlignRight);
    w.setSize(9);
    w.append("Chart ID : 42\r\n");
    w.setAlignment(Qt::AlignLeft);
    w.append("Chief Complaint : ");
    w.setBold(false);
    w.append(patientText + "\r\nsecond line\r\n");
    // A failing QVERIFY returns only from this helper, not from the calling test, which then goes
    // on with a partly filled document.
    QVERIFY(w.writeInto(doc));
}

// Returns the number carried by a RuntimeError that f throws, or 0 when f returns normally; any
// other exception type propagates and aborts the test instead of reading as 0.
int expectFailure(const std::function<void()> &f)
{
    try {
        f();
    } catch (const RuntimeError &e) {
        return e.number();
    }
    return 0;
}

// unrtf's HTML as plain text: tags gone, entities read, blanks collapsed.
QString htmlText(QString html)
{
    // Comments are removed first, so that tags inside them leave no text, and the head is dropped
    // so that title or style text is not compared.
    html.remove(QRegularExpression("<!--.*?-->", QRegularExpression::DotMatchesEverythingOption));
    html.remove(
        QRegularExpression("<head>.*</head>", QRegularExpression::DotMatchesEverythingOption));
    html.remove(QRegularExpression("<[^>]*>"));
    // &amp; is replaced last; otherwise "&amp;lt;" would first become "&lt;" and then wrongly
    // become "<".
    const QList<QPair<QString, QString>> named = {
        {"&lt;", "<"},         {"&gt;", ">"},   {"&euro;", "\u20AC"}, {"&szlig;", "\u00DF"},
        {"&Omega;", "\u03A9"}, {"&nbsp;", " "}, {"&quot;", "\""},     {"&amp;", "&"}};
    for (const auto &n : named)
        html.replace(n.first, n.second);
    QString out;
    // Numeric entities are rebuilt piece by piece into out, so "&#937;" becomes the single
    // character with code 937.
    const QRegularExpression num("&#(\\d+);");
    qsizetype at = 0;
    for (auto it = num.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += html.mid(at, m.capturedStart() - at);
        out += QChar(char16_t(m.captured(1).toInt()));
        at = m.capturedEnd();
    }
    out += html.mid(at);
    // Collapsing whitespace makes unrtf's line breaks and indentation irrelevant; only the words
    // and their order are compared.
    return out.simplified();
}
} // namespace

class tst_rtf : public QObject
{
    Q_OBJECT
private slots:
    void escapes_data();
    void escapes();
    void roundTrip_data();
    void roundTrip();
    void readByUnrtf();
    void builderMarkup_data();
    void builderMarkup();
    void builderRebuildsAndRefuses();
    void insertTable();
};

// Each row maps an input string to the exact bytes that rtfText must return.
void tst_rtf::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");
    // Braces and backslashes each gain a backslash, so the text cannot open groups or start
    // control words.
    QTest::newRow("markup of rtf") << "}{\\rtf1\\par" << QByteArray("\\}\\{\\\\rtf1\\\\par");
    QTest::newRow("html stays text") << "<b>x</b>" << QByteArray("<b>x</b>");
    // Characters that code page 1252 holds are written as \' followed by the two hex digits of
    // their 1252 byte.
    QTest::newRow("code page 1252")
        << "\u20AC \u00DF \u00E9 \u2019" << QByteArray("\\'80 \\'df \\'e9 \\'92");
    QTest::newRow("beyond 1252") << "\u03A9\u4E2D" << QByteArray("\\u937?\\u20013?");
    // A character beyond U+FFFF is written as its two UTF-16 surrogate units, each as a signed
    // 16-bit decimal, so both units come out negative (the unit's value minus 65536).
    QTest::newRow("beyond U+FFFF")
        << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("tab") << "a\tb" << QByteArray("a\\tab b");
    // Control characters other than tab are dropped outright, including 0x7f.
    QTest::newRow("control characters") << QString("a\x01\x1f\x7f"
                                                   "b")
                                        << QByteArray("ab");
}

void tst_rtf::escapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QCOMPARE(platform::rtfText(text), rtf);
}

void tst_rtf::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "Cough since Monday";
    QTest::newRow("hostile") << Hostile;
    QTest::newRow("empty") << "";
}

// What the writer writes, a strict reader reads back paragraph for paragraph.
void tst_rtf::roundTrip()
{
    QFETCH(QString, text);
    QTextDocument doc;
    writeSample(&doc, text);
    // The third value sets all four margins, as the \margl/\margr/\margt/\margb check below shows:
    // 1440 each.
    const QByteArray rtf = platform::toRtf(doc, {11906, 16838, 1440});
    // Every non-ASCII character must leave the writer as an escape, so the output is pure 7-bit
    // text.
    for (char c : rtf)
        QVERIFY(uchar(c) < 0x80);
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    QVERIFY(rtf.contains("\\uc1"));
    QVERIFY(rtf.contains("\\paperw11906\\paperh16838\\margl1440\\margr1440\\margt1440\\margb1440"));
    const RtfDocument back = readRtf(rtf);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    // Courier New is the first font writeSample sets, so it must be entry 0 of the font table.
    QCOMPARE(back.fonts.value(0), QString("Courier New"));
    // Both sides pass through a dump, so text and formatting are compared in one textual form.
    QCOMPARE(dumpRtf(back), dumpDocument(doc));
}

void tst_rtf::readByUnrtf()
{
    // The tool is looked up on PATH; without it the test is skipped rather than failed.
    const QString unrtf = QStandardPaths::findExecutable("unrtf");
    if (unrtf.isEmpty())
        QSKIP("unrtf is not installed (setup.sh installs it)");
    QTextDocument doc;
    writeSample(&doc, Hostile);
    QTemporaryDir dir;
    const QString file = dir.filePath("report.rtf");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // No page settings are passed here, so the writer's defaults are used.
    f.write(platform::toRtf(doc));
    f.close();
    QProcess p;
    p.start(unrtf, {"--html", file});
    // A hung unrtf fails the test after ten seconds instead of blocking the run.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QString expected = doc.toPlainText();
    QCOMPARE(htmlText(QString::fromUtf8(p.readAllStandardOutput())), expected.simplified());
}

void tst_rtf::builderMarkup_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QByteArray>("markup");
    // Widths become cumulative right edges measured from the left indent of 36 twips: 36+1600
    // gives 1636, then +2000 gives 3636. Centring adds \trqc.
    QTest::newRow("two by two, centred")
        << 2 << 2 << true << QList<int>{1600, 2000} << QStringList{"a", "b", "c", "d"}
        << QByteArray("\\par \\trowd\\trqc\\trgaph108\\trleft36\\cellx1636\\cellx3636\\pard"
                      "\\intbl a\\cell b\\cell\\row\r\n\\intbl c\\cell d\\cell\\row\r\n"
                      "\\pard\r\n\\par\r\n");
    // With no width set, a column defaults to 1600 twips, so the single edge is 36+1600 = 1636.
    QTest::newRow("one cell, defaults")
        << 1 << 1 << false << QList<int>{} << QStringList{"x"}
        << QByteArray("\\par \\trowd\\trgaph108\\trleft36\\cellx1636\\pard\\intbl x\\cell\\row"
                      "\r\n\\pard\r\n\\par\r\n");
    // Cell text is escaped like rtfText: 36+500 gives 536, then +700 gives 1236.
    QTest::newRow("text is escaped")
        << 1 << 2 << false << QList<int>{500, 700} << QStringList{"{a}", "b\\c"}
        << QByteArray("\\par \\trowd\\trgaph108\\trleft36\\cellx536\\cellx1236\\pard"
                      "\\intbl \\{a\\}\\cell b\\\\c\\cell\\row\r\n\\pard\r\n\\par\r\n");
}

void tst_rtf::builderMarkup()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(bool, centred);
    QFETCH(QList<int>, widths);
    QFETCH(QStringList, cells);
    QFETCH(QByteArray, markup);
    clsRTFtable t;
    t.setRows(qint16(rows));
    t.setColumns(qint16(cols));
    t.setIsCentered(centred);
    // Column and Cell indices start at 1.
    for (int c = 0; c < widths.size(); ++c)
        t.Column(qint16(c + 1))->setXWidth(widths[c]);
    for (int i = 0; i < cells.size(); ++i)
        t.Cell(qint16(i / cols + 1), qint16(i % cols + 1))->setContents(cells[i]);
    QCOMPARE(t.markup(), markup);
}

void tst_rtf::builderRebuildsAndRefuses()
{
    clsRTFtable t;
    // A new table has a left indent of 36, is not centred and yields no markup.
    QCOMPARE(t.xLeft(), 36);
    QVERIFY(!t.isCentered());
    QVERIFY(t.markup().isEmpty());
    // Error 9 is raised for any index or count out of range, and also while a table has no cells.
    QCOMPARE(expectFailure([&] { t.Cell(1, 1); }), 9);
    t.setRows(2);
    QCOMPARE(expectFailure([&] { t.Cell(1, 1); }), 9); // no cells until both counts are set
    t.setColumns(3);
    t.Cell(2, 3)->setContents("kept?");
    t.Column(2)->setXWidth(999);
    // Setting the column count again, even to the same value, rebuilds every cell and every width.
    t.setColumns(3); // every cell and every width made afresh
    QVERIFY(!t.Cell(2, 3)->Contents().isValid());
    // The width falls back to the 1600 default.
    QCOMPARE(t.Column(2)->xWidth(), 1600);
    t.Cell(1, 1)->setContents(QVariant()); // a null cell prints empty
    // A null QVariant adds no text between \intbl and \cell.
    QVERIFY(t.markup().contains("\\intbl \\cell"));
    QCOMPARE(expectFailure([&] { t.Cell(3, 1); }), 9);
    QCOMPARE(expectFailure([&] { t.Column(0); }), 9);
    QCOMPARE(expectFailure([&] { t.Row(-1); }), 9);
    QCOMPARE(expectFailure([&] { t.setRows(-1); }), 9);
    QCOMPARE(t.Rows(), 2); // a refused count changes nothing
    // Zero rows yields empty markup again.
    t.setRows(0);
    QVERIFY(t.markup().isEmpty());
}

void tst_rtf::insertTable()
{
    QTextEdit box;
    // Euro signs on both sides check that positions count UTF-16 units: "before " is 7, the euro
    // sign 1 and the blank 1, so SELECTED runs from 9 to 17.
    box.setPlainText(QString("before \u20AC SELECTED after \u20AC"));
    QTextCursor c = box.textCursor();
    c.setPosition(9);
    c.setPosition(17, QTextCursor::KeepAnchor);
    QCOMPARE(c.selectedText(), QString("SELECTED"));
    box.setTextCursor(c);

    clsRTFtable t;
    t.setRows(2);
    t.setColumns(2);
    t.Column(2)->setXWidth(2000);
    t.Cell(1, 1)->setContents("{a}");
    t.Cell(1, 2)->setContents("b");
    t.Cell(2, 1)->setContents("c");
    t.Cell(2, 2)->setContents("d");
    clsRTFtable none;
    // A table with no rows or columns leaves the text and the selection untouched.
    none.InsertTable(&box); // no rows or columns: nothing
    QCOMPARE(box.toPlainText(), QString("before \u20AC SELECTED after \u20AC"));
    // The table replaces the selected text.
    t.InsertTable(&box);

    const QString text = box.toPlainText();
    QVERIFY(!text.contains("SELECTED"));
    // Both euro signs lie outside the selection, so both must survive.
    QCOMPARE(text.count(QChar(0x20AC)), 2); // every other euro sign stays
    const QList<QTextTable *> tables = box.document()->findChildren<QTextTable *>();
    QCOMPARE(tables.size(), 1);
    QCOMPARE(tables[0]->cellAt(0, 0).firstCursorPosition().block().text(), QString("{a}"));

    // The export keeps the builder's twips and escapes the text; every row carries its
    // definition.
    const QByteArray rtf = platform::toRtf(*box.document());
    // Every row repeats its definition: column 1 keeps its 1600 default (edge 1636) and column 2
    // its 2000 (edge 3636), so the string appears once per row, twice in all.
    QCOMPARE(rtf.count("\\trowd\\trgaph108\\trleft36\\cellx1636\\cellx3636"), 2);
    QVERIFY(rtf.contains("\\{a\\}"));
    const RtfDocument back = readRtf(rtf);
    QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
    QCOMPARE(back.rows, 2);
    QStringList cells;
    // Only paragraphs inside the table are collected, in reading order.
    for (const RtfParagraph &p : back.paragraphs)
        if (p.inTable)
            cells.append(p.text());
    QCOMPARE(cells, QStringList({"{a}", "b", "c", "d"}));
}

QTEST_MAIN(tst_rtf)
#include "tst_rtf.moc"
