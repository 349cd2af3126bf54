/*
 * Exercises TraceModel, a list model of trace lines fed raw socket bytes or ready text, through
 * its public calls alone. Each test appends with appendWire, appendWireLine or appendText, then
 * checks lines(), which already holds pending lines, against rowCount() and line(), which only
 * move once flush() or the model's own timer announces them. The data-driven case covers prefixes
 * and byte decoding; the others cover keeping the newest lines within a row capacity, one removal
 * and one insertion signal per batch, and the byte budget with its per-line cut.
 */
#include "telecon/tracemodel.h"

#include <QListView>
#include <QSignalSpy>
#include <QTest>

using telecon::TraceModel;

// QTest runs each private slot as one test case; linesAndForms takes its rows from
// linesAndForms_data.
class tst_tracemodel : public QObject
{
    Q_OBJECT
private slots:
    void linesAndForms_data();
    void linesAndForms();
    void sharedBufferPerConnection();
    void linesReadOneByOne();
    void keepsNewestAcrossRunsAndTexts();
    void oneInsertionPerBatch();
    void announcedAfterQuietSpell();
    void boundedInBytes();
};

void tst_tracemodel::linesAndForms_data()
{
    // The connection number picks the prefix: the rows show 0 and -1 both labelled sckConnect, and
    // positive numbers sckConnection(n).
    QTest::addColumn<int>("connection");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("member side") << 0 << QByteArray("[Joined]Ann\r\n")
                                 << QStringList{"sckConnect: [Joined]Ann"};
    QTest::newRow("read on the member side")
        << -1 << QByteArray("[Message]a\r\n[Message]b\r\n")
        << QStringList{"sckConnect: [Message]a", "sckConnect: [Message]b"};
    QTest::newRow("host side, two digits")
        << 12 << QByteArray("[NEW NAME LIST]\r\n[People]-000000001Host\r\n")
        << QStringList{"sckConnection(12): [NEW NAME LIST]",
                       "sckConnection(12): [People]-000000001Host"};
    // The expected text shows 0x80 read as the euro sign, and 0x81, tab and DEL each turned into a
    // space.
    QTest::newRow("code page and control characters")
        << 3 << QByteArray("[Message]\x80 \x81 a\tb\x7f\r\n")
        << QStringList{QStringLiteral("sckConnection(3): [Message]\u20ac   a b ")};
    // A CRLF pair ends a line, even an empty one, while a CR with no LF after it stays inside the
    // line as a space.
    QTest::newRow("empty line and a lone CR")
        << 1 << QByteArray("\r\n[Message]x\ry\r\n")
        << QStringList{"sckConnection(1): ", "sckConnection(1): [Message]x y"};
    // In appendWire, bytes after the last CRLF still make a line.
    QTest::newRow("unfinished last line kept")
        << 2 << QByteArray("[Line]1\r\n[Line]2")
        << QStringList{"sckConnection(2): [Line]1", "sckConnection(2): [Line]2"};
}

void tst_tracemodel::linesAndForms()
{
    QFETCH(int, connection);
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, lines);
    // A capacity of 100 rows is more than any row here needs.
    TraceModel m(100);
    m.appendWire(connection, wire);
    // appendWire only queues lines, so rowCount stays zero until flush, while lines() below
    // already includes them.
    QCOMPARE(m.rowCount(), 0); // not announced yet
    QCOMPARE(m.lines(), lines);
    m.flush();
    QCOMPARE(m.rowCount(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(m.line(i), lines[i]);
        QCOMPARE(m.index(i).data().toString(), lines[i]);
    }
    // One past the last row yields an invalid QVariant rather than a line.
    QVERIFY(!m.index(int(lines.size())).data().isValid());
}

void tst_tracemodel::sharedBufferPerConnection()
{
    // One buffer written to three sockets, as a relayed stroke leaves, with another between.
    TraceModel m(100);
    const QByteArray stroke("[Line]a\r\n[Line]b\r\n");
    // Each call labels its lines with its own connection, so the shared stroke appears three
    // times, in call order.
    m.appendWire(1, stroke);
    m.appendWire(2, stroke);
    m.appendWire(2, QByteArray("[Message]x\r\n"));
    m.appendWire(3, stroke);
    m.appendText(QStringLiteral("sckConnection(9): text"));
    m.flush();
    QCOMPARE(m.lines(), (QStringList{"sckConnection(1): [Line]a", "sckConnection(1): [Line]b",
                                     "sckConnection(2): [Line]a", "sckConnection(2): [Line]b",
                                     "sckConnection(2): [Message]x", "sckConnection(3): [Line]a",
                                     "sckConnection(3): [Line]b", "sckConnection(9): text"}));
}

void tst_tracemodel::linesReadOneByOne()
{
    // As the reader reports them: each whole line of an arrival, the unfinished tail not.
    TraceModel m(100);
    const QByteArray arrival("[Joined]Ann\r\n\r\n[Message]\x80x\r\n[Mess");
    // Offset and length pick one line without its CRLF: 0 and 11 give [Joined]Ann, and 13 with
    // length 0 is the empty line between the two CRLFs.
    m.appendWireLine(3, arrival, 0, 11);
    m.appendWireLine(3, arrival, 13, 0);
    // appendText keeps its string unchanged, with no prefix, in call order among the wire lines.
    m.appendText(QStringLiteral("between"));
    m.appendWireLine(3, arrival, 15, 11);
    const QByteArray other("[Line]1\r\n");
    m.appendWireLine(-1, other, 0, 7);
    // A slice that is not one of the buffer's lines still shows as itself.
    m.appendWireLine(4, arrival, 1, 6);
    m.flush();
    QCOMPARE(m.lines(),
             (QStringList{"sckConnection(3): [Joined]Ann", "sckConnection(3): ", "between",
                          QStringLiteral("sckConnection(3): [Message]\u20acx"),
                          "sckConnect: [Line]1", "sckConnection(4): Joined"}));
}

void tst_tracemodel::keepsNewestAcrossRunsAndTexts()
{
    // Room for five rows only, so older rows drop out as newer ones arrive.
    TraceModel m(5);
    m.appendWire(1, "[Line]1\r\n[Line]2\r\n[Line]3\r\n");
    m.flush();
    QCOMPARE(m.rowCount(), 3);
    // A run cut in its middle, then texts that outgrow the whole capacity in one batch.
    m.appendWire(2, "[Line]4\r\n[Line]5\r\n[Line]6\r\n");
    m.flush();
    QCOMPARE(m.lines(), (QStringList{"sckConnection(1): [Line]2", "sckConnection(1): [Line]3",
                                     "sckConnection(2): [Line]4", "sckConnection(2): [Line]5",
                                     "sckConnection(2): [Line]6"}));
    // 3000 texts plus one wire line far exceed five rows in a single batch; only the last four
    // texts and the wire line survive.
    for (int i = 0; i < 3000; ++i)
        m.appendText(QString::number(i));
    m.appendWire(0, "[Joined]Ann\r\n");
    m.flush();
    QCOMPARE(m.rowCount(), 5);
    QCOMPARE(m.lines(), (QStringList{"2996", "2997", "2998", "2999", "sckConnect: [Joined]Ann"}));
    // Texts keep flowing into one run that gives back what scrolled out.
    for (int i = 0; i < 5000; ++i) {
        m.appendText(QStringLiteral("t%1").arg(i));
        // Flushing at every seventh text gives 715 small batches, each pushing older rows out.
        if (i % 7 == 0)
            m.flush();
    }
    m.flush();
    QCOMPARE(m.line(0), QStringLiteral("t4995"));
    QCOMPARE(m.line(4), QStringLiteral("t4999"));
    // Past the last row line() returns an empty QString.
    QCOMPARE(m.line(5), QString());
}

void tst_tracemodel::oneInsertionPerBatch()
{
    TraceModel m(1000);
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&m);
    // 600 rows of connection 1 fill part of the 1000-row capacity before the spies start.
    m.appendWire(1, QByteArray("[Line]x\r\n").repeated(600));
    m.flush();
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy shown(&m, &TraceModel::linesShown);
    // A stroke relayed to a room: many runs, one announcement, the oldest making way first.
    const QByteArray stroke = QByteArray("[Line]y\r\n").repeated(100);
    // Nine runs of 100 add 900 rows to 600, 500 over capacity, so rows 0 to 499 go in one removal
    // and the 900 new rows land at 100 to 999.
    for (int c = 1; c <= 9; ++c)
        m.appendWire(c, stroke);
    m.flush();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0][1].toInt(), 0);
    QCOMPARE(removed[0][2].toInt(), 499);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 100);
    QCOMPARE(inserted[0][2].toInt(), 999);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(m.rowCount(), 1000);
    // Row 99 is the last survivor of the first 600, formerly row 599.
    QCOMPARE(m.line(99), QStringLiteral("sckConnection(1): [Line]x"));
    QCOMPARE(m.line(100), QStringLiteral("sckConnection(1): [Line]y"));
    QCOMPARE(m.line(999), QStringLiteral("sckConnection(9): [Line]y"));
    // Lines that come and go before the view sees them are never announced.
    m.appendWire(2, QByteArray("[Line]z\r\n").repeated(2500));
    m.flush();
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed[1][2].toInt(), 999);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted[1][1].toInt(), 0);
    QCOMPARE(inserted[1][2].toInt(), 999);
    QCOMPARE(view.model()->rowCount(), 1000);
    // Nothing new: nothing announced.
    m.flush();
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(shown.size(), 2);
}

void tst_tracemodel::announcedAfterQuietSpell()
{
    TraceModel m(100);
    QSignalSpy shown(&m, &TraceModel::linesShown);
    // No flush here: the line is announced once the event loop runs, which QTRY_COMPARE allows
    // while it waits.
    m.appendText(QStringLiteral("first"));
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(m.rowCount(), 1);
    // A burst right after waits for the interval and comes in one announcement.
    for (int i = 0; i < 50; ++i)
        m.appendText(QStringLiteral("burst"));
    // The burst is expected in a single further linesShown, after which all 51 rows show.
    QCoreApplication::processEvents();
    QTRY_COMPARE(shown.size(), 2);
    QCOMPARE(m.rowCount(), 51);
}

void tst_tracemodel::boundedInBytes()
{
    // A 1 MiB budget, with a row capacity of 10000 high enough that the budget, not the row count,
    // limits the loops below.
    const qint64 budget = 1024 * 1024;
    TraceModel m(10000, nullptr, budget);
    // A long line keeps its first bytes, marked as cut; in a buffer or as text.
    const QByteArray arrival = "[Long]" + QByteArray(10000, 'x') + "\r\n[Line]1\r\n";
    // These 10006 bytes, the tag plus 10000 x, keep MaxLineBytes bytes, six of them the tag, then
    // an ellipsis and the full length.
    m.appendWireLine(2, arrival, 0, 10006);
    m.appendWireLine(2, arrival, 10008, 7);
    // appendWire applies the same cut to the same long line and keeps the short line after it.
    m.appendWire(3, arrival);
    // Text is cut by characters instead: MaxLineBytes t's stay and the note counts 5000
    // characters.
    m.appendText(QString(5000, QLatin1Char('t')));
    const QString kept = QString(TraceModel::MaxLineBytes - 6, QLatin1Char('x'));
    QCOMPARE(m.lines(),
             (QStringList{"sckConnection(2): [Long]" + kept + "\u2026 [cut: 10006 bytes]",
                          "sckConnection(2): [Line]1",
                          "sckConnection(3): [Long]" + kept + "\u2026 [cut: 10006 bytes]",
                          "sckConnection(3): [Line]1",
                          QString(TraceModel::MaxLineBytes, QLatin1Char('t')) +
                              "\u2026 [cut: 5000 characters]"}));
    m.flush();
    // Cut lines hold only their kept part, so these five rows stay well under 256 KiB.
    QVERIFY(m.heldBytes() < 256 * 1024);

    // Lines of just under the cut, each its own buffer: the oldest make way for the budget,
    // and what they held is given back.
    for (int i = 0; i < 2000; ++i) {
        // Each line is about 4 KB, so the budget fits only a few hundred; while appending,
        // holdings may pass it by at most 8192 bytes, and after flush not at all.
        m.appendWire(1, QByteArray::number(i) + QByteArray(4000, 'a') + "\r\n");
        QVERIFY(m.heldBytes() <= budget + 8192);
    }
    m.flush();
    QVERIFY(m.heldBytes() <= budget);
    QVERIFY(m.rowCount() > 100 && m.rowCount() < 300);
    // The newest line, number 1999, is still the last row.
    QVERIFY(m.line(m.rowCount() - 1).startsWith(QStringLiteral("sckConnection(1): 1999a")));
    // Text lines count too.
    for (int i = 0; i < 2000; ++i)
        m.appendText(QString(2000, QLatin1Char('b')));
    m.flush();
    QVERIFY(m.heldBytes() <= budget);
    QCOMPARE(m.line(m.rowCount() - 1), QString(2000, QLatin1Char('b')));
}

// QTEST_MAIN supplies main and the application object that QListView and the timed announcement
// rely on.
QTEST_MAIN(tst_tracemodel)
#include "tst_tracemodel.moc"
