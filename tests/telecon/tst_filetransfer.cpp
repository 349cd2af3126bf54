/*
 * Tests the file-transfer rules that need no connection. It covers the header before a file's
 * bytes, sent and read back, and port box text read as numbers. It also covers the progress line,
 * numbered names for a taken file, renaming without replacing, partial-file names and where file
 * windows are placed. Each data function lists cases with their expected results, and its test
 * function passes each case through one filetransfer call and compares every result.
 */
#include "platform/windows1252.h"
#include "telecon/filetransfer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace filetransfer;

class tst_filetransfer : public QObject
{
    Q_OBJECT
private slots:
    // A fixed English (United States) locale fixes the grouping comma and the decimal point in the
    // expected speed lines, as in 1,500.00.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void header_data();
    void header();
    void sentHeader_data();
    void sentHeader();
    void numberFromBox_data();
    void numberFromBox();
    void speedLine_data();
    void speedLine();
    void numberedNames_data();
    void numberedNames();
    void renameNeverReplaces();
    void partialFileNames_data();
    void partialFileNames();
    void fileWindowSpots_data();
    void fileWindowSpots();
};

void tst_filetransfer::header_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("length");
    // The header is digits, a comma, the name and a colon; length counts the header bytes read, so
    // the body starts there: "10000,knee.bmp:" is 5 + 1 + 8 + 1 = 15 bytes, and the two body bytes
    // are not counted.
    const int need = Header::NeedMore, ready = Header::Ready, bad = Header::BadHeader,
              badName = Header::BadName;

    QTest::newRow("header and body in one")
        << QByteArray("10000,knee.bmp:\x01\x02") << ready << qint64(10000) << "knee.bmp" << 15;
    // A wire that ends before the colon asks for more bytes; header() compares size, name and
    // length only for Ready and BadName, so these rows carry placeholders.
    QTest::newRow("split after the comma") << QByteArray("3,") << need << qint64(0) << "" << 0;
    QTest::newRow("name not ended yet") << QByteArray("3,knee") << need << qint64(0) << "" << 0;
    // Only the first comma ends the size and the first colon after it ends the name: "3,a,b.txt:"
    // gives a,b.txt with length 10, and in "4,x.txt::,:," everything after byte 8 is body.
    QTest::newRow("comma in the name")
        << QByteArray("3,a,b.txt:xyz") << ready << qint64(3) << "a,b.txt" << 10;
    QTest::newRow("colon and comma in the body")
        << QByteArray("4,x.txt::,:,") << ready << qint64(4) << "x.txt" << 8;
    // Blanks before the digits are skipped but counted: 2 + 2 + 1 + 1 + 1 = 7.
    QTest::newRow("leading blanks") << QByteArray("  12,a:") << ready << qint64(12) << "a" << 7;
    QTest::newRow("size 0") << QByteArray("0,empty.txt:") << ready << qint64(0) << "empty.txt"
                            << 12;
    // 2147483647, the largest 32-bit signed value, is the largest size taken; one more is
    // BadHeader.
    QTest::newRow("largest size") << QByteArray("2147483647,a:") << ready << qint64(2147483647)
                                  << "a" << 13;
    // The name's bytes are read as Windows-1252, giving the name the row expects, while length
    // counts the bytes on the wire: 2 + 9 + 1 = 12.
    QTest::newRow("Windows-1252 name") << QByteArray("1,caf\xe9\x80.txt:") << ready << qint64(1)
                                       << QString::fromUtf8("café€.txt") << 12;
    // Only the part after the last slash or backslash is kept, so a name cannot place the file in
    // another folder; "1,..\\../etc/passwd:" gives passwd, with length still the whole 19 bytes.
    QTest::newRow("a/b") << QByteArray("1,a/b:") << ready << qint64(1) << "b" << 6;
    QTest::newRow("a\\b") << QByteArray("1,a\\b:") << ready << qint64(1) << "b" << 6;
    QTest::newRow("outside the folder")
        << QByteArray("1,..\\../etc/passwd:") << ready << qint64(1) << "passwd" << 19;

    // BadHeader cases cover a size over the limit, a sign, a fraction, anything but digits before
    // the comma, and a colon before the first comma. "GET" fails at once, before any comma
    // arrives, unlike "3," which only needs more.
    QTest::newRow("too large") << QByteArray("2147483648,a:") << bad << qint64(0) << "" << 0;
    QTest::newRow("sign") << QByteArray("-3,a:") << bad << qint64(0) << "" << 0;
    QTest::newRow("plus") << QByteArray("+3,a:") << bad << qint64(0) << "" << 0;
    QTest::newRow("fraction") << QByteArray("3.5,a:") << bad << qint64(0) << "" << 0;
    QTest::newRow("text after digits") << QByteArray("3x,a:") << bad << qint64(0) << "" << 0;
    QTest::newRow("blank after digits") << QByteArray("3 ,a:") << bad << qint64(0) << "" << 0;
    QTest::newRow("no digits") << QByteArray(",a:") << bad << qint64(0) << "" << 0;
    QTest::newRow("colon before comma") << QByteArray("3:,a:") << bad << qint64(0) << "" << 0;
    QTest::newRow("text before any comma") << QByteArray("GET") << bad << qint64(0) << "" << 0;
    // The header must end within 4096 bytes: 4096 blanks with no comma fail, and so does "5," with
    // 4094 name bytes and no colon. Even with the colon as byte 4097, that header still fails.
    QTest::newRow("no comma in 4 KiB") << QByteArray(4096, ' ') << bad << qint64(0) << "" << 0;
    QTest::newRow("no colon in 4 KiB")
        << QByteArray("5,") + QByteArray(4094, 'a') << bad << qint64(0) << "" << 0;
    QTest::newRow("colon after 4 KiB")
        << QByteArray("5,") + QByteArray(4094, 'a') + ":" << bad << qint64(0) << "" << 0;

    // BadName still reads the whole header through, so size, name and length are compared as for
    // Ready.
    QTest::newRow("..") << QByteArray("1,..:") << badName << qint64(1) << ".." << 5;
    // "dir/." leaves "." after the folder part. Empty names, a trailing backslash, a control
    // character and a byte Windows-1252 leaves undefined are refused as well.
    QTest::newRow(".") << QByteArray("1,dir/.:") << badName << qint64(1) << "." << 8;
    QTest::newRow("empty") << QByteArray("1,:") << badName << qint64(1) << "" << 3;
    QTest::newRow("folder only") << QByteArray("1,dir\\:") << badName << qint64(1) << "" << 7;
    QTest::newRow("control character")
        << QByteArray("1,a\tb:") << badName << qint64(1) << "a\tb" << 6;
    QTest::newRow("undefined byte") << QByteArray("1,a\x81:") << badName << qint64(1)
                                    << QString(QChar(0x81)).prepend(QLatin1Char('a')) << 5;
    // 255 name bytes is the most taken and 256 is BadName; the 128 two-byte characters fail the
    // same way, since the limit counts the name as the disk stores it: 128 × 2 = 256.
    QTest::newRow("255 bytes") << QByteArray("1,") + QByteArray(255, 'n') + ":" << ready
                               << qint64(1) << QString(255, QLatin1Char('n')) << 258;
    QTest::newRow("256 bytes") << QByteArray("1,") + QByteArray(256, 'n') + ":" << badName
                               << qint64(1) << QString(256, QLatin1Char('n')) << 259;
    // 128 characters of two bytes each on disk.
    QTest::newRow("256 bytes as UTF-8") << QByteArray("1,") + QByteArray(128, '\xe9') + ":"
                                        << badName << qint64(1) << QString(128, QChar(0xE9)) << 131;
    // Cleared away as a leftover when listening starts: never taken as a file's name.
    QTest::newRow("a partial file's name")
        << QByteArray("1,.zevra-0123456789abcdef.part:") << badName << qint64(1)
        << ".zevra-0123456789abcdef.part" << 31;
    // Only the lowercase form is a partial file's name, so the same name with uppercase digits is
    // an ordinary file and Ready.
    QTest::newRow("like a partial file's name")
        << QByteArray("1,.zevra-0123456789ABCDEF.part:") << ready << qint64(1)
        << ".zevra-0123456789ABCDEF.part" << 31;
}

void tst_filetransfer::header()
{
    QFETCH(QByteArray, wire);
    QFETCH(int, status);
    // Size, name and length are fetched only for the two statuses that read the header through.
    const Header h = parseHeader(wire);
    QCOMPARE(int(h.status), status);
    if (h.status == Header::Ready || h.status == Header::BadName) {
        QFETCH(qint64, size);
        QFETCH(QString, name);
        QFETCH(int, length);
        QCOMPARE(h.size, size);
        QCOMPARE(h.name, name);
        QCOMPARE(int(h.length), length);
    }
}

void tst_filetransfer::sentHeader_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("wire");
    // The sender sends only the name after the last slash or backslash, with a colon turned to
    // '_', so the receiver's first colon still ends it; commas stay, since only the first comma
    // counts.
    QTest::newRow("Windows path") << "C:\\scans\\knee.bmp" << qint64(10000)
                                  << QByteArray("10000,knee.bmp:");
    QTest::newRow("Linux path") << "/home/a/scan 1.png" << qint64(0) << QByteArray("0,scan 1.png:");
    QTest::newRow("no folder") << "a,b.txt" << qint64(3) << QByteArray("3,a,b.txt:");
    QTest::newRow("colon in the name") << "/tmp/x:y.txt" << qint64(1) << QByteArray("1,x_y.txt:");
    QTest::newRow("Windows-1252") << QString::fromUtf8("/tmp/Müller€.txt") << qint64(2)
                                  << QByteArray("2,M\xfcller\x80.txt:");
    // Each character outside Windows-1252 becomes one '?', the emoji included, though it takes two
    // UTF-16 units.
    QTest::newRow("outside Windows-1252")
        << QString::fromUtf8("/tmp/日本😀.txt") << qint64(2) << QByteArray("2,???.txt:");
    // Made safe by the receiver's own rule, so the receiver keeps what the sender announced.
    QTest::newRow("tab") << "/tmp/scan\tleft.txt" << qint64(1) << QByteArray("1,scan_left.txt:");
    QTest::newRow("C1 control") << QString::fromUtf8("/tmp/a\u0081b\u009d") << qint64(1)
                                << QByteArray("1,a_b_:");
    // Names the receiver would refuse get a '_', so they parse as Ready: nothing after a backslash
    // becomes "_", ".." becomes "_..", and a partial file's name gets "_" in front.
    QTest::newRow("nothing after a backslash") << "/tmp/dir\\" << qint64(1) << QByteArray("1,_:");
    QTest::newRow("..") << "/tmp/x\\.." << qint64(1) << QByteArray("1,_..:");
    QTest::newRow("a partial file's name") << "/tmp/.zevra-0123456789abcdef.part" << qint64(1)
                                           << QByteArray("1,_.zevra-0123456789abcdef.part:");
    // 200 two-byte characters: 125 of them and the extension fit in 255 bytes.
    QTest::newRow("too long on disk") << "/tmp/" + QString(200, QChar(0xE9)) + ".txt" << qint64(1)
                                      << "1," + QByteArray(125, '\xe9') + ".txt:";
}

void tst_filetransfer::sentHeader()
{
    QFETCH(QString, path);
    QFETCH(qint64, size);
    QFETCH(QByteArray, wire);
    QCOMPARE(filetransfer::header(size, path), wire);
    // What the sender writes, the receiver reads back.
    const Header h = parseHeader(wire);
    QCOMPARE(int(h.status), int(Header::Ready));
    QCOMPARE(h.size, size);
    QCOMPARE(platform::toWindows1252(h.name), wire.mid(wire.indexOf(',') + 1).chopped(1));
    QCOMPARE(h.name, sentName(path));
}

void tst_filetransfer::numberFromBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("senderPort");
    QTest::addColumn<bool>("receiverPort");
    // Box text is read as a leading number, up to the first character that cannot continue it, and
    // is 0 when there is none. " 12.5" gives 12 and "13.5" gives 14, so halves round to the even
    // neighbour; "12e" stops before the bare e.
    QTest::newRow("8866x") << "8866x" << 8866.0 << "8866" << true << true;
    QTest::newRow("abc") << "abc" << 0.0 << "0" << false << true;
    QTest::newRow(" 12.5") << " 12.5" << 12.0 << "12" << true << true;
    QTest::newRow("13.5") << "13.5" << 14.0 << "14" << true << true;
    QTest::newRow("empty") << "" << 0.0 << "0" << false << true;
    QTest::newRow("exponent") << "1e3x" << 1000.0 << "1000" << true << true;
    QTest::newRow("e without digits") << "12e" << 12.0 << "12" << true << true;
    QTest::newRow("negative") << "-1" << -1.0 << "-1" << false << false;
    QTest::newRow("65535") << "65535" << 65535.0 << "65535" << true << true;
    QTest::newRow("65536 would wrap") << "65536" << 65536.0 << "65536" << false << false;
    QTest::newRow("blank inside") << "88 66" << 88.0 << "88" << true << true;
}

void tst_filetransfer::numberFromBox()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(QString, shown);
    QFETCH(bool, senderPort);
    QFETCH(bool, receiverPort);
    QCOMPARE(numberFromText(text), number);
    QCOMPARE(numberText(text), shown);
    // The second argument of isPort decides whether 0 is taken: false refuses it and true accepts
    // it, while both refuse -1 and 65536.
    QCOMPARE(isPort(numberFromText(text), false), senderPort);
    QCOMPARE(isPort(numberFromText(text), true), receiverPort);
}

void tst_filetransfer::speedLine_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("moved");
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("text");
    // moved is read as bytes a second: 1536000 / 1024 = 1500 KBytes and 51200 / 1024 = 50 Kb/Sec,
    // and 3200000 / 51200 = 62.5 s shows as 00:01:02.
    QTest::newRow("62.5 s become 62") << qint64(1536000) << qint64(51200) << qint64(3200000) << true
                                      << "1,500.00 KBytes Sent, 50.00 Kb/Sec, Time left: 00:01:02";
    // 3725 × 1024 bytes at 1024 bytes a second is 3725 s, which is 1 h 2 min 5 s.
    QTest::newRow("3725 s") << qint64(1024) << qint64(1024) << qint64(3725 * 1024) << true
                            << "1.00 KBytes Sent, 1.00 Kb/Sec, Time left: 01:02:05";
    // With no file open every figure is zero, while with nothing moved the time left cannot be
    // worked out and shows dashes.
    QTest::newRow("no file") << qint64(0) << qint64(0) << qint64(0) << false
                             << "0.00 KBytes Sent, 0.00 Kb/Sec, Time left: 00:00:00";
    QTest::newRow("nothing moved") << qint64(2048) << qint64(0) << qint64(4096) << true
                                   << "2.00 KBytes Sent, 0.00 Kb/Sec, Time left: --:--:--";
    // KBytes are grouped with the locale's comma and the speed is not: 2000000000 / 1024 = 1953125
    // and 1048576000 / 1024 = 1024000.
    QTest::newRow("speed without grouping")
        << qint64(2000000000) << qint64(1048576000) << qint64(0) << true
        << "1,953,125.00 KBytes Sent, 1024000.00 Kb/Sec, Time left: 00:00:00";
}

void tst_filetransfer::speedLine()
{
    QFETCH(qint64, position);
    QFETCH(qint64, moved);
    QFETCH(qint64, remaining);
    QFETCH(bool, open);
    QFETCH(QString, text);
    QCOMPARE(speedText(position, moved, remaining, open), text);
}

void tst_filetransfer::numberedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("numbered");
    // n = 1 keeps the name; from 2 on, " (n)" goes before the last dot's extension, as in scan.tar
    // (2).gz, while a leading dot is no extension and an existing " (2)" in the stem is not taken
    // as a number.
    QTest::newRow("first keeps its name") << "knee.bmp" << 1 << "knee.bmp";
    QTest::newRow("extension") << "knee.bmp" << 2 << "knee (2).bmp";
    QTest::newRow("no extension") << "notes" << 3 << "notes (3)";
    QTest::newRow("starts with a dot") << ".profile" << 2 << ".profile (2)";
    QTest::newRow("two dots") << "scan.tar.gz" << 2 << "scan.tar (2).gz";
    QTest::newRow("a stem that starts as the number does")
        << " (2)scan.txt" << 2 << " (2)scan (2).txt";
    // Names as long as the file system takes: the stem gives way to the number.
    const QString a251(251, QLatin1Char('a'));
    // A full name gives way in its stem: 247 + 4 for " (2)" + 4 for ".txt" = 255, and the tenth
    // takes 5 bytes for " (10)", leaving 246.
    QTest::newRow("255 bytes") << a251 + ".txt" << 2 << QString(247, QLatin1Char('a')) + " (2).txt";
    QTest::newRow("252 bytes") << QString(248, QLatin1Char('a')) + ".txt" << 2
                               << QString(247, QLatin1Char('a')) + " (2).txt";
    QTest::newRow("251 bytes, room for the number") << QString(247, QLatin1Char('a')) + ".txt" << 2
                                                    << QString(247, QLatin1Char('a')) + " (2).txt";
    QTest::newRow("255 bytes, tenth")
        << a251 + ".txt" << 10 << QString(246, QLatin1Char('a')) + " (10).txt";
    QTest::newRow("255 bytes without extension")
        << QString(255, QLatin1Char('a')) << 2 << QString(251, QLatin1Char('a')) + " (2)";
    // Two bytes a character: cut between characters, never inside one.
    QTest::newRow("255 bytes of two-byte characters")
        << QString(125, QChar(0xe9)) + "a.txt" << 2 << QString(123, QChar(0xe9)) + " (2).txt";
    // When the extension would leave no stem, the number goes at the end as for a name without
    // extension, and the name is cut: 2 + 249 + 4 = 255.
    QTest::newRow("an extension leaving no stem") << "a." + QString(253, QLatin1Char('x')) << 2
                                                  << "a." + QString(249, QLatin1Char('x')) + " (2)";
}

void tst_filetransfer::numberedNames()
{
    QFETCH(QString, name);
    QFETCH(int, n);
    QFETCH(QString, numbered);
    QCOMPARE(numberedName(name, n), numbered);
    // Every result must also fit MaxNameBytes once encoded for the disk.
    QVERIFY(QFile::encodeName(numbered).size() <= filetransfer::MaxNameBytes);
}

void tst_filetransfer::renameNeverReplaces()
{
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &data) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    const auto read = [&dir](const QString &name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    write(QStringLiteral("new.part"), "new");
    write(QStringLiteral("taken.txt"), "old");
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("taken.txt")),
                        dir.filePath(QStringLiteral("link.txt"))));
    // A name that exists is Taken, and so is a link's name; the file already there keeps its
    // bytes.
    QCOMPARE(renameNoReplace(dir.filePath("new.part"), dir.filePath("taken.txt")),
             RenameResult::Taken);
    QCOMPARE(renameNoReplace(dir.filePath("new.part"), dir.filePath("link.txt")),
             RenameResult::Taken);
    QCOMPARE(read(QStringLiteral("taken.txt")), QByteArray("old"));
    // Done moves the source to the free name, so the source name is gone afterwards, and a missing
    // source gives Failed.
    QCOMPARE(renameNoReplace(dir.filePath("new.part"), dir.filePath("free.txt")),
             RenameResult::Done);
    QCOMPARE(read(QStringLiteral("free.txt")), QByteArray("new"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("new.part"))));
    QCOMPARE(renameNoReplace(dir.filePath("gone.part"), dir.filePath("x.txt")),
             RenameResult::Failed);
}

void tst_filetransfer::partialFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("partial");
    // isPartialFileName takes only ".zevra-", 16 lowercase hexadecimal digits and ".part"; the
    // receiver's own names pass for any number, 1 with its leading zeros included.
    QTest::newRow("made by the receiver") << partialFileName(0xfedcba9876543210ULL) << true;
    QTest::newRow("leading zeros") << partialFileName(1) << true;
    QTest::newRow("upper case") << ".zevra-0123456789ABCDEF.part" << false;
    QTest::newRow("short") << ".zevra-0123456789abcde.part" << false;
    QTest::newRow("not hexadecimal") << ".zevra-0123456789abcdeg.part" << false;
    QTest::newRow("numbered") << ".zevra-0123456789abcdef (2).part" << false;
    QTest::newRow("no dot") << "zevra-0123456789abcdef.part" << false;
    QTest::newRow("other end") << ".zevra-0123456789abcdef.partx" << false;
}

void tst_filetransfer::partialFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, partial);
    QCOMPARE(isPartialFileName(name), partial);
}

void tst_filetransfer::fileWindowSpots_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("windows"); // the room first, its board last
    QTest::addColumn<QPoint>("spot");
    const QRect room(8, 0, 1112, 670), board(516, 54, 586, 530);
    // The first choice is just right of the room, whose right edge is 8 + 1112 = 1120, at its top.
    QTest::newRow("beside the room") << QRect(0, 0, 1920, 960) << QSize(507, 270)
                                     << QList<QRect>{room, board} << QPoint(1120, 0);
    // When that corner is held by an earlier window of 507 × 270, the next spot is just below it,
    // at 1120, 270.
    QTest::newRow("under the first")
        << QRect(0, 0, 1920, 960) << QSize(741, 327)
        << QList<QRect>{room, QRect(1120, 0, 507, 270), board} << QPoint(1120, 270);
    // An area 1200 wide leaves no room beside (1120 + 507 > 1200), so the window goes below the
    // room at y 670, with its right edge on the area's: 1200 − 507 = 693.
    QTest::newRow("below the room") << QRect(0, 0, 1200, 1000) << QSize(507, 270)
                                    << QList<QRect>{room, board} << QPoint(693, 670);
    // No free spot: over the drawing board rather than the room's buttons or the other window.
    QTest::newRow("no room beside")
        << QRect(0, 0, 1600, 900) << QSize(741, 327)
        << QList<QRect>{room, QRect(1093, 630, 507, 270), board} << QPoint(859, 54);
    QTest::newRow("larger than the area")
        << QRect(0, 0, 400, 300) << QSize(507, 270) << QList<QRect>{room, board} << QPoint(0, 0);
}

void tst_filetransfer::fileWindowSpots()
{
    QFETCH(QRect, area);
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, windows);
    QFETCH(QPoint, spot);
    QList<Taken> taken;
    for (const QRect &r : std::as_const(windows))
        taken.append({r, 4});
    // Every rectangle weighs 4 except the board, whose negative weight makes covering it cost less
    // than covering anything else.
    taken.last().weight = -3;
    // QRect::right() is left + width − 1, so + 1 gives the first column past the room: 8 + 1112 −
    // 1 + 1 = 1120.
    const QPoint corner(windows.first().right() + 1, windows.first().top());
    QCOMPARE(windowSpot(area, size, taken, corner), spot);
}

// A GUI-less main: none of these tests opens a window.
QTEST_GUILESS_MAIN(tst_filetransfer)
#include "tst_filetransfer.moc"
