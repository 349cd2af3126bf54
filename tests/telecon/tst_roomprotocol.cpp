/*
 * Tests the room's wire protocol and how a Room reads what arrives on a connection. Numbers travel
 * as fixed ten-character fields that sFormatSend writes and the field readers take back by
 * position, counted from 1. Text crosses the wire as Windows-1252. Room::ProcessData reads only
 * complete CR LF lines out of the buffer it is given, acts on each line's tag and leaves any
 * unfinished rest in that buffer. Reader turns every signal a room emits into one string, so each
 * table row can compare the whole sequence of events at once.
 */
#include "platform/windows1252.h"
#include "telecon/protocol.h"
#include "telecon/room.h"
#include "telecon/tracemodel.h"

#include <QSignalSpy>
#include <QTest>

using namespace telecon;

namespace {
// Builds a byte array from a C string, so escapes such as \x80 in the rows below become raw wire
// bytes. It stops at the first NUL byte.
QByteArray bytes(const char *s)
{
    return QByteArray(s);
}

// What a member room does with some arrivals on its connection, as one trace of events.
struct Reader
{
    // Lives and dies with the Reader. Each lambda below captures this, so events is only appended
    // to while the room exists.
    Room room;
    QStringList events;
    explicit Reader(bool server)
    {
        // Set before any data arrives. reader_data shows that a host ignores the member-only tags,
        // so this flag selects which set of tags is acted on.
        room.bServer = server;
        QObject::connect(
            &room, &Room::receivedData,
            [this](qint16 index, const QByteArray &arrival, qsizetype from, qsizetype length) {
                // A fresh model for each arrival, so lines() holds only this arrival's trace.
                // value(0) gives an empty string if no line was made.
                TraceModel trace(1);
                trace.appendWireLine(index, arrival, from, length);
                events << QStringLiteral("recv ") + trace.lines().value(0);
            });
        QObject::connect(&room, &Room::statusLine,
                         [this](const QString &l) { events << QStringLiteral("status ") + l; });
        QObject::connect(&room, &Room::dialogLine,
                         [this](const QString &l) { events << QStringLiteral("dialog ") + l; });
        QObject::connect(&room, &Room::lineDrawn,
                         [this](double a, double b, double c, double d, qint32 colour) {
                             events << QStringLiteral("line %1 %2 %3 %4 %5")
                                           .arg(a)
                                           .arg(b)
                                           .arg(c)
                                           .arg(d)
                                           .arg(colour);
                         });
        QObject::connect(&room, &Room::boardCleared, [this] { events << QStringLiteral("clear"); });
    }
    // Keeps the order of room.members(), so peopleAndRemovals checks the sort order as well as the
    // contents.
    QStringList members() const
    {
        QStringList out;
        for (const auto &e : room.members())
            out << QStringLiteral("%1=%2").arg(e.name).arg(e.index);
        return out;
    }
};
} // namespace

// Each slot ending in _data fills a table, and QTest runs the slot of the same name once for each
// row.
class tst_roomprotocol : public QObject
{
    Q_OBJECT
private slots:
    void formatSend_data();
    void formatSend();
    void fields();
    void numberFields_data();
    void numberFields();
    void codepage_data();
    void codepage();
    void reader_data();
    void reader();
    void arrivalsAcrossCalls();
    void peopleAndRemovals();
    void privateMessageOnHost_data();
    void privateMessageOnHost();
};

void tst_roomprotocol::formatSend_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0000000000";
    QTest::newRow("7") << 7.0 << "0000000007";
    // The minus sign takes the first of the ten places and the digits fill the other nine with
    // zeros, so -1 gives "-000000001".
    QTest::newRow("-1") << -1.0 << "-000000001";
    QTest::newRow("-150") << -150.0 << "-000000150";
    QTest::newRow("white") << 16777215.0 << "0016777215";
    QTest::newRow("blue") << 16711680.0 << "0016711680";
    // Values are rounded to a whole number: 2.5 becomes 3 and 1234.4 becomes 1234.
    QTest::newRow("rounded") << 2.5 << "0000000003";
    QTest::newRow("rounded down") << 1234.4 << "0000001234";
}

void tst_roomprotocol::formatSend()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(sFormatSend(value), text);
    QCOMPARE(sFormatSend(value).size(), 10);
}

void tst_roomprotocol::fields()
{
    // Field 1 is characters 0-9 ("0000000002"), field 2 is 10-19 ("-000000001") and field 3 is
    // 20-29. sLongParam(…, 4) takes everything from character 30 to the end, including the ']'.
    const QString body = QStringLiteral("0000000002-0000000010000000005Hi: a]b");
    QCOMPARE(sParam(body, 1), QStringLiteral("0000000002"));
    QCOMPARE(sParam(body, 2), QStringLiteral("-000000001"));
    QCOMPARE(sLongParam(body, 4), QStringLiteral("Hi: a]b"));
    QCOMPARE(*countField(body, 1), qint16(2));
    QCOMPARE(*indexField(body, 2), qint16(-1));
    // Nothing for what is no number, out of range or beyond the body.
    QVERIFY(!indexField(QStringLiteral("abcdefghij"), 1));
    // 40000 does not fit in a qint16 (at most 32767), so indexField gives nothing.
    QVERIFY(!indexField(QStringLiteral("0000040000"), 1));
    QVERIFY(!indexField(QStringLiteral("00001"), 1));
    // The count says 3, but only one field follows it, so the count is refused.
    QVERIFY(!countField(QStringLiteral("0000000003") + sFormatSend(1), 1));
    QVERIFY(!countField(QStringLiteral("-000000001"), 1));
    // 16777216 is one more than 0xFFFFFF, the largest 24-bit colour. 16777215 itself is accepted
    // below.
    QVERIFY(!colourField(QStringLiteral("0016777216"), 1));
    QVERIFY(!colourField(QStringLiteral("-000000001"), 1));
    QCOMPARE(*colourField(QStringLiteral("0016777215"), 1), 16777215);

    // With no leading bracketed tag, the tag is a null string and the body is the whole line.
    const TaggedLine none = splitTag(QStringLiteral("no tag here"));
    QCOMPARE(none.tag, QString());
    QCOMPARE(none.body, QStringLiteral("no tag here"));
    // The tag ends at the first ']', and later ']' characters stay in the body.
    const TaggedLine msg = splitTag(QStringLiteral("[Message]Bob: a]b"));
    QCOMPARE(msg.tag, QStringLiteral("[Message]"));
    QCOMPARE(msg.body, QStringLiteral("Bob: a]b"));
}

void tst_roomprotocol::numberFields_data()
{
    // What the reader makes of one 10-character field: -99999 stands for "not a number".
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("coordinate");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("colour");
    const int no = -99999;
    // One field read three ways. A coordinate takes anything that parses as a number, including a
    // decimal point, an exponent, blanks or a plus sign. An index must also be a whole number that
    // fits in a qint16. A colour must also be a whole number that is not negative, though "minus
    // zero" still gives 0.
    QTest::newRow("plain") << "0000000150" << 150.0 << 150 << 150;
    QTest::newRow("negative") << "-000000150" << -150.0 << -150 << no;
    QTest::newRow("zero") << "0000000000" << 0.0 << 0 << 0;
    QTest::newRow("minus zero") << "-000000000" << 0.0 << 0 << 0;
    QTest::newRow("ten digits") << "9999999999" << 9999999999.0 << no << no;
    QTest::newRow("blanks around") << " 00000015 " << 15.0 << 15 << 15;
    QTest::newRow("plus sign") << "+000000015" << 15.0 << 15 << 15;
    QTest::newRow("decimal") << "0000001.50" << 1.5 << no << no;
    QTest::newRow("exponent") << "00000001e3" << 1000.0 << no << no;
    QTest::newRow("minus inside") << "00000-0015" << double(no) << no << no;
    QTest::newRow("minus alone") << "----------" << double(no) << no << no;
    QTest::newRow("hex") << "0x0000000F" << double(no) << no << no;
    QTest::newRow("letters") << "abcdefghij" << double(no) << no << no;
    QTest::newRow("infinite") << "inf       " << double(no) << no << no;
}

void tst_roomprotocol::numberFields()
{
    QFETCH(QString, field);
    QFETCH(double, coordinate);
    QFETCH(int, index);
    QFETCH(int, colour);
    // Second field of a body, so that the field's place is honoured.
    const QString body = QStringLiteral("0000000001") + field + QStringLiteral("tail");
    const auto c = coordinateField(body, 2);
    QCOMPARE(c ? *c : -99999.0, coordinate);
    const auto i = indexField(body, 2);
    QCOMPARE(i ? int(*i) : -99999, index);
    const auto k = colourField(body, 2);
    QCOMPARE(k ? int(*k) : -99999, colour);
    // A field cut short by the end of the body is no number.
    QVERIFY(!coordinateField(body.left(19), 2));
    // Positions start at 1, so position 0 gives nothing.
    QVERIFY(!coordinateField(body, 0));
}

void tst_roomprotocol::codepage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("back");
    QTest::newRow("ascii") << "Ann: hi" << bytes("Ann: hi") << "Ann: hi";
    QTest::newRow("latin-1") << QStringLiteral("Jos\u00e9 \u00fc") << bytes("Jos\xe9 \xfc")
                             << QStringLiteral("Jos\u00e9 \u00fc");
    QTest::newRow("euro and quotes")
        << QStringLiteral("\u20ac \u201cx\u201d \u2014") << bytes("\x80 \x93x\x94 \x97")
        << QStringLiteral("\u20ac \u201cx\u201d \u2014");
    // The five bytes that have no Windows-1252 character map to the control characters of the same
    // value and back, so they survive a round trip unchanged.
    QTest::newRow("unassigned bytes")
        << QStringLiteral("\u0081\u008d\u008f\u0090\u009d") << bytes("\x81\x8d\x8f\x90\x9d")
        << QStringLiteral("\u0081\u008d\u008f\u0090\u009d");
    // Each character outside the code page becomes one '?', including the emoji, which is two
    // UTF-16 units.
    QTest::newRow("missing characters")
        << QStringLiteral("\u4e2d \U0001F600 \u0101") << bytes("? ? ?") << QStringLiteral("? ? ?");
}

void tst_roomprotocol::codepage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QFETCH(QString, back);
    QCOMPARE(platform::toWindows1252(text), wire);
    QCOMPARE(platform::fromWindows1252(wire), back);
}

void tst_roomprotocol::reader_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QByteArray>("left");

    // Index -1 (a member's one link to the host) is traced as "sckConnect", and index 3 on a host
    // as "sckConnection(3)".
    QTest::newRow("two lines in one arrival")
        << false << bytes("[Joined]Ann\r\n[Message]Ann: hi\r\n")
        << QStringList{"recv sckConnect: [Joined]Ann", "status Ann joined.",
                       "recv sckConnect: [Message]Ann: hi", "dialog Ann: hi"}
        << QByteArray();
    QTest::newRow("] in a body") << false << bytes("[Message]Bob: a]b\r\n")
                                 << QStringList{"recv sckConnect: [Message]Bob: a]b",
                                                "dialog Bob: a]b"}
                                 << QByteArray();
    // Tags are matched with case, and a line with no ']' is only traced.
    QTest::newRow("other case and no ] are traced only")
        << false << bytes("[message]x\r\nplain\r\n[Message]ok\r\n")
        << QStringList{"recv sckConnect: [message]x", "recv sckConnect: plain",
                       "recv sckConnect: [Message]ok", "dialog ok"}
        << QByteArray();
    QTest::newRow("unfinished line waits")
        << false << bytes("[Message]a\r\n[Message]b")
        << QStringList{"recv sckConnect: [Message]a", "dialog a"} << bytes("[Message]b");
    // A lone CR does not end a line. The trace shows it as a blank, and the dialog line drops it.
    QTest::newRow("CR without LF is no end")
        << false << bytes("[Message]a\rb\r\n")
        << QStringList{"recv sckConnect: [Message]a b", "dialog ab"} << QByteArray();
    // The trace shows a control as a blank; the transcript keeps the text without it.
    QTest::newRow("peer html stays text, controls go")
        << false << bytes("[Message]<b>x</b>\tend\r\n")
        << QStringList{"recv sckConnect: [Message]<b>x</b> end", "dialog <b>x</b>end"}
        << QByteArray();
    // Five fields in order: 150, 30, -150, 30 and colour 255, which become one lineDrawn event.
    QTest::newRow("line drawn")
        << false << bytes("[Line]00000001500000000030-00000015000000000300000000255\r\n")
        << QStringList{"recv sckConnect: [Line]00000001500000000030-00000015000000000300000000255",
                       "line 150 30 -150 30 255"}
        << QByteArray();
    // One bad field cancels the whole line, so it is traced but not drawn.
    QTest::newRow("line with bad colour is not drawn")
        << false << bytes("[Line]0000000150000000003000000001500000000030abcdefghij\r\n")
        << QStringList{"recv sckConnect: [Line]0000000150000000003000000001500000000030abcdefghij"}
        << QByteArray();
    QTest::newRow("short line is not drawn")
        << false << bytes("[Line]00000001500000000030\r\n")
        << QStringList{"recv sckConnect: [Line]00000001500000000030"} << QByteArray();
    QTest::newRow("clear draw") << false << bytes("[Clear Draw]\r\n")
                                << QStringList{"recv sckConnect: [Clear Draw]", "clear"}
                                << QByteArray();
    QTest::newRow("report is ignored")
        << false << bytes("[REPORT]abc\r\n") << QStringList{"recv sckConnect: [REPORT]abc"}
        << QByteArray();
    // "[Kicked]" with a non-number index and "[Disconnected]" with an index nobody holds give no
    // status line.
    QTest::newRow("kicked with letters, unlisted disconnected")
        << false << bytes("[Kicked]abcdefghij\r\n[Disconnected]0000000009\r\n")
        << QStringList{"recv sckConnect: [Kicked]abcdefghij",
                       "recv sckConnect: [Disconnected]0000000009"}
        << QByteArray();
    QTest::newRow("host ignores member-only tags")
        << true << bytes("[NEW NAME LIST]\r\n[People]0000000001Eve\r\n[Kicked]0000000001\r\n")
        << QStringList{"recv sckConnection(3): [NEW NAME LIST]",
                       "recv sckConnection(3): [People]0000000001Eve",
                       "recv sckConnection(3): [Kicked]0000000001"}
        << QByteArray();
}

void tst_roomprotocol::reader()
{
    QFETCH(bool, server);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, events);
    QFETCH(QByteArray, left);
    Reader r(server);
    // ProcessData takes the buffer by reference and removes the lines it has read. The test
    // compares what is left with the left column.
    r.room.ProcessData(data, server ? 3 : -1);
    QCOMPARE(r.events, events);
    QCOMPARE(data, left);
}

void tst_roomprotocol::arrivalsAcrossCalls()
{
    Reader r(false);
    QByteArray carry;
    // A line split over arrivals, CR and LF apart, is handled once when it ends.
    for (const char *part : {"[Mess", "age]Ann: h", "i\r", "\n[Message]", "x"}) {
        carry += part;
        r.room.ProcessData(carry, -1);
    }
    QCOMPARE(r.events, (QStringList{"recv sckConnect: [Message]Ann: hi", "dialog Ann: hi"}));
    QCOMPARE(carry, bytes("[Message]x"));
    // Windows-1252 bytes on the wire arrive as their characters.
    QByteArray more = bytes("\r\n[Message]\x80\xe9\r\n");
    r.room.ProcessData(more, -1);
    QCOMPARE(r.events.last(), QStringLiteral("dialog \u20ac\u00e9"));
}

void tst_roomprotocol::peopleAndRemovals()
{
    Reader r(false);
    // Indexes in order: bob 2, Host -1, Ann 1, ann 3.
    QByteArray data = bytes("[NEW NAME LIST]\r\n[People]0000000002bob\r\n"
                            "[People]-000000001Host\r\n[People]0000000001Ann\r\n"
                            "[People]0000000003ann\r\n");
    // The list is sorted without regard to case. "Ann" and "ann" are equal, so ann, listed later,
    // goes after Ann.
    r.room.ProcessData(data, -1);
    // Case does not count; an equal name goes after those listed.
    QCOMPARE(r.members(), (QStringList{"Ann=1", "ann=3", "bob=2", "Host=-1"}));
    // Kicked 2 removes bob and Disconnected 1 removes Ann. The People line for index 3 leaves Zed
    // in ann's place, and the People line with a letter index adds no one.
    data = bytes("[Kicked]0000000002\r\n[Disconnected]0000000001\r\n[People]0000000003Zed\r\n"
                 "[People]abcdefghijNo\r\n");
    r.room.ProcessData(data, -1);
    QCOMPARE(r.members(), (QStringList{"Host=-1", "Zed=3"}));
    QVERIFY(r.events.contains("status Kicked bob."));
    QVERIFY(r.events.contains("status Ann disconnected."));
    // A new name list on its own empties the list.
    data = bytes("[NEW NAME LIST]\r\n");
    r.room.ProcessData(data, -1);
    QVERIFY(r.room.members().isEmpty());
}

void tst_roomprotocol::privateMessageOnHost_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("dialog");
    const QString text = QStringLiteral("*Ann*: hush");
    // The body is a count, then that many target indexes, then the text. Here the targets are the
    // host (-1) and the sender 3, so the host shows the text exactly once.
    QTest::newRow("host and itself")
        << sFormatSend(2) + sFormatSend(-1) + sFormatSend(3) + text << QStringList{text};
    QTest::newRow("count 0") << sFormatSend(0) + text << QStringList{};
    // The count is 3, so the targets are 0, 99 and -5. None of them is the host, so nothing is
    // shown.
    QTest::newRow("gone and unknown indexes")
        << sFormatSend(3) + sFormatSend(0) + sFormatSend(99) + sFormatSend(-5) + text
        << QStringList{};
    QTest::newRow("count beyond the body") << sFormatSend(5) + sFormatSend(-1) << QStringList{};
    // One target that is not a number drops the whole message, even though the host (-1) is listed
    // first.
    QTest::newRow("a bad target") << sFormatSend(2) + sFormatSend(-1) + "xxxxxxxxxx" + text
                                  << QStringList{};
}

void tst_roomprotocol::privateMessageOnHost()
{
    QFETCH(QString, body);
    QFETCH(QStringList, dialog);
    Room room;
    room.bServer = true;
    // Makes index 3 a known member named Ann with no socket, which is the sender in the rows
    // above.
    room.joinWithoutSocket(3, QStringLiteral("Ann"));
    QSignalSpy shown(&room, &Room::dialogLine);
    // Encoded as on the wire and ended with CR LF, so ProcessData reads it as one complete line
    // from index 3.
    QByteArray data = platform::toWindows1252(QStringLiteral("[Private Message]") + body) + "\r\n";
    room.ProcessData(data, 3);
    QStringList got;
    // The spy records one argument list for each dialogLine emission, and the first argument is
    // the shown text.
    for (const auto &args : shown)
        got << args.at(0).toString();
    QCOMPARE(got, dialog);
    // No socket is up, so nothing may wait for one.
    QVERIFY(room.queued().isEmpty());
}

// Runs the tests with a core application, so no GUI is needed.
QTEST_GUILESS_MAIN(tst_roomprotocol)
#include "tst_roomprotocol.moc"
