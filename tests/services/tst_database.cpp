/*
 * Tests the database connection's handling of kept prepared statements and related behaviour. It
 * covers reads nested inside reads, reads cut short by an exception, reads that stop after one
 * row, and a file or table shape that changes between reads. It also checks that values and text
 * read back exactly as bound or stored. Other tests cover read-only, in-memory and separate
 * connections, transactions, and backups written to a descriptor. Every test function gets a fresh
 * TestEnv from init() holding three dictionary words. Breaches that must end the program are
 * checked by starting this same executable as a child process that runs breakRule.
 */
#include "support/filemodes.h"
#include "support/testenv.h"
#include "support/testmain.h"

#include "platform/program.h"
#include "services/clsautocomplete.h"
#include "services/database.h"
#include "services/mainmodule.h"
#include "services/runtimeerror.h"
#include "services/session.h"
#include "services/wordtables.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// Reads keep their statements prepared between calls; these are the ways a kept statement could
// go wrong: read again while still being read, abandoned by an exception, left holding the file,
// or outliving the file or the table shape it was prepared on.
class tst_database : public QObject
{
    Q_OBJECT
private slots:
    // Builds a new environment before each test function and fills the dictionary with the three
    // words every test starts from.
    void init();
    // Drops the environment after each test function, so the next init() starts from a new one.
    void cleanup();
    // The inner read uses the same SQL text as the outer one, so it asks for the statement the
    // outer read is still stepping through.
    void nestedReadOfTheSameStatement();
    // Inside one outer read, each row prepares 200 different statements and then reads the outer
    // statement's own SQL again.
    void nestedReadOutlastsTheKeptStatements();
    // After an exception leaves a read midway, the same statement must read in full again.
    void readAfterAnInterruptedRead();
    // Another connection must be able to take an exclusive lock right after scalar() stopped
    // early.
    void firstRowReadLeavesTheFileFree();
    // The database file is replaced on disk between two reads.
    void fileSwappedUnderTheConnection();
    // A column is added from another connection between two reads.
    void tableChangedBetweenReads();
    // What the engine's own interface brings: values read back exactly, text as stored.
    void valuesReadBackExactly_data();
    // Each value is bound, read back as a Row and through a RowView, then compared again inside
    // SQL.
    void valuesReadBackExactly();
    // Reads text written by another connection through CASTs, so the engine never checked it as
    // UTF-8.
    void textFromAnotherProgram();
    // Covers in-memory schemas, read-only connections and files that cannot be opened.
    void fileOfItsOwn();
    // A transaction on a separate in-memory connection rolls back unless committed.
    void transactionOnAConnectionOfItsOwn();
    // Checks that a backup written through a descriptor is whole, owner-only and independent of
    // the live connection.
    void backupCopy();
    // Checks which faults a backup reports when the target is a folder or the live file is
    // damaged.
    void backupFailure();
    // Rules whose breach would damage the file or read freed memory end the program.
    void brokenRuleEndsTheProgram_data();
    // Each row runs in a child process, which must crash with the rule's message on its error
    // output.
    void brokenRuleEndsTheProgram();

private:
    // Held by pointer so that init() and cleanup() can create and destroy it for each test
    // function.
    std::unique_ptr<TestEnv> m_env;
};

namespace {
// Shared by readWords() and the tests, so nested and repeated reads hit the same kept statement.
const QString Words = QStringLiteral("SELECT word FROM autocomplete_dictionary ORDER BY word");

// Deletes every word first and then inserts one row per word with a bound value, so only the given
// words remain.
void setWords(const QStringList &words)
{
    db::live().exec(QStringLiteral("DELETE FROM autocomplete_dictionary"));
    for (const QString &w : words)
        db::live().exec(QStringLiteral("INSERT INTO autocomplete_dictionary (word) VALUES (?)"),
                        {w});
}

QStringList readWords()
{
    QStringList out;
    // Uses each(), which hands over whole Rows, whereas other tests use read() with RowViews.
    db::live().each(Words, {}, [&out](const db::Row &r) { out << r[0].toString(); });
    return out;
}

// A program that breaks one of the connection's rules, played by this test program itself in a
// child process: it must end there, at the breach. It prints only when it goes on.
const char *const BrokenRule = "ZEVRA_TEST_BROKEN_RULE";

// Runs only in the child. A breach must end the process inside the call, so "went on" is printed
// only when the rule was not enforced.
int breakRule(const QString &rule)
{
    // No core file for an end asked for.
    const struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // A normal exit would remove this folder, but an ended child does not. The parent points
    // TMPDIR at its own temporary folder so the leftovers are removed with it.
    QTemporaryDir folder;
    // Set before db::live() is first called in the child, so the child's connection is made after
    // its own folder is chosen.
    platform::setProgramFolder(folder.path());
    db::Connection &c = db::live();
    setWords({"ankle", "brace"});
    // The connection was opened on this thread; the worker thread then uses it.
    if (rule == QLatin1String("thread")) {
        std::thread other([&c] { c.scalar(QStringLiteral("SELECT count(*) FROM medication")); });
        other.join();
    } else if (rule == QLatin1String("close while reading")) {
        c.read(Words, {}, [](const db::RowView &) {
            db::close();
            return true;
        });
    }
    // The parent expects nothing on standard output, so reaching this line fails the test.
    std::fputs("went on", stdout);
    return 0;
}
} // namespace

void tst_database::init()
{
    m_env = std::make_unique<TestEnv>();
    setWords({"ankle", "brace", "cast"});
}

void tst_database::cleanup()
{
    m_env.reset();
}

void tst_database::nestedReadOfTheSameStatement()
{
    QStringList outer, inner;
    // For each of the three outer rows, the inner read must return the whole list, not what is
    // left of the outer cursor.
    db::live().each(Words, {}, [&](const db::Row &r) {
        outer << r[0].toString();
        inner << readWords().join(QLatin1Char(','));
    });
    QCOMPARE(outer, QStringList({"ankle", "brace", "cast"}));
    QCOMPARE(inner, QStringList(3, QStringLiteral("ankle,brace,cast")));
}

void tst_database::nestedReadOutlastsTheKeptStatements()
{
    // Inside a read, more statements than a connection keeps, the read's own among them: the
    // outer statement is neither reset nor let go under it, and the kept ones still work after.
    QStringList outer;
    // Counts the inner queries that returned i + 1; with 200 per row over three rows, a full pass
    // gives 600.
    int right = 0;
    db::live().read(Words, {}, [&](const db::RowView &r) {
        outer << r.text(0);
        // A different SQL text for each i forces a new statement each time, more than the
        // connection keeps.
        for (int i = 0; i < 200; ++i)
            right +=
                db::live().scalar(QStringLiteral("SELECT %1 + ?").arg(i), {1}).toInt() == i + 1;
        // Reads the outer read's own statement again while it is still in use.
        readWords();
        // Returning true goes on to the next row; the check below expects all three.
        return true;
    });
    QCOMPARE(right, 600);
    QCOMPARE(outer, QStringList({"ankle", "brace", "cast"}));
    // A statement prepared earlier must still work once the nested reads are over.
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT 0 + ?"), {1}).toInt(), 1);
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
}

void tst_database::readAfterAnInterruptedRead()
{
    // The exception must pass out of each() unchanged, as std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db::live().each(Words, {}, [](const db::Row &) {
        throw std::runtime_error("stop");
    }));
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
    // scalar() returns the first column of the first row, "ankle" in word order.
    QCOMPARE(db::live().scalar(Words).toString(), QStringLiteral("ankle"));
}

void tst_database::firstRowReadLeavesTheFileFree()
{
    // scalar() stops after the first of three rows; the file must not stay locked for reading.
    QCOMPARE(db::live().scalar(Words).toString(), QStringLiteral("ankle"));
    {
        // Opened through Qt's own SQLite driver, so the check does not rely on the connection
        // under test.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(db::databasePath());
        QVERIFY(other.open());
        QSqlQuery q(other);
        // BEGIN EXCLUSIVE fails while any reader still holds the file, so success shows scalar()
        // let go of it.
        QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM autocomplete_dictionary WHERE word = 'brace'")));
        QVERIFY(q.exec(QStringLiteral("COMMIT")));
    }
    // Removed only after the QSqlDatabase and QSqlQuery objects above have gone out of scope,
    // because Qt needs no handle left on a connection it removes.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // The other connection's delete must be seen.
    QCOMPARE(readWords(), QStringList({"ankle", "cast"}));
}

void tst_database::fileSwappedUnderTheConnection()
{
    // This first read prepares the statement on the file that is about to be replaced.
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
    // Another copy's restore puts a different file in place.
    const QString path = db::databasePath();
    const QString saved = m_env->path(QStringLiteral("saved.mdb"));
    // Saves a copy of the file while it still holds the three words.
    QVERIFY(QFile::copy(path, saved));
    setWords({"dressing"});
    QCOMPARE(readWords(), QStringList({"dressing"}));
    // Removing and renaming puts a new file under the same path, with the old contents.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(saved, path));
    // The words must be those of the replacement file, not the "dressing" row the connection wrote
    // before.
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
}

void tst_database::tableChangedBetweenReads()
{
    // Another copy adds a column between two reads, with and without "*".
    const QString all = QStringLiteral("SELECT * FROM autocomplete_dictionary ORDER BY word");
    // "SELECT *" gives one column while the table has only word.
    QCOMPARE(db::live().select(all).first().size(), 1);
    QCOMPARE(readWords().size(), 3);
    {
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(db::databasePath());
        QVERIFY(other.open());
        QSqlQuery q(other);
        // Changes the table's shape after both statements were prepared on the connection under
        // test.
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE autocomplete_dictionary ADD COLUMN note TEXT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    const QVector<db::Row> rows = db::live().select(all);
    QCOMPARE(rows.size(), 3);
    // The "*" read must now return the added column too, two in all.
    QCOMPARE(rows.first().size(), 2);
    // The read that names its column gives the same words as before the change.
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
}

// Lets db::Fault be held in a QVariant.
Q_DECLARE_METATYPE(db::Fault)

void tst_database::valuesReadBackExactly_data()
{
    QTest::addColumn<QVariant>("bound");
    QTest::addColumn<QString>("storedAs");  // typeof() in the file
    QTest::addColumn<QVariant>("readBack"); // as a Row holds it
    // 2^53 + 1 cannot be held exactly by a double, so reading it back unchanged as qlonglong shows
    // it never went through a double.
    QTest::newRow("past 2^53") << QVariant(qint64(9007199254740993)) << "integer"
                               << QVariant(qlonglong(9007199254740993));
    QTest::newRow("largest") << QVariant(std::numeric_limits<qint64>::max()) << "integer"
                             << QVariant(qlonglong(std::numeric_limits<qint64>::max()));
    QTest::newRow("smallest") << QVariant(std::numeric_limits<qint64>::min()) << "integer"
                              << QVariant(qlonglong(std::numeric_limits<qint64>::min()));
    QTest::newRow("int") << QVariant(42) << "integer" << QVariant(qlonglong(42));
    // A bool is stored as the integer 1 and reads back as qlonglong.
    QTest::newRow("bool") << QVariant(true) << "integer" << QVariant(qlonglong(1));
    QTest::newRow("double") << QVariant(0.1) << "real" << QVariant(0.1);
    // An empty string stays text and is not turned into null.
    QTest::newRow("empty text") << QVariant(QString("")) << "text" << QVariant(QString(""));
    // This and the next two rows show every kind of null binding reads back as a null QVariant of
    // QString type.
    QTest::newRow("null text") << QVariant(QString()) << "null"
                               << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("invalid") << QVariant() << "null" << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("null int") << QVariant(QMetaType(QMetaType::Int)) << "null"
                              << QVariant(QMetaType::fromType<QString>());
    QTest::newRow("text beyond Latin")
        << QVariant(QString::fromUtf8("Öz 日本 \xF0\x9F\x98\x80")) << "text"
        << QVariant(QString::fromUtf8("Öz 日本 \xF0\x9F\x98\x80"));
    // The NUL is part of the text, so the length of 3 must survive the round trip.
    QTest::newRow("text with NUL") << QVariant(QString::fromUtf16(u"a\u0000b", 3)) << "text"
                                   << QVariant(QString::fromUtf16(u"a\u0000b", 3));
    QTest::newRow("blob") << QVariant(QByteArray("\x00\xff\x01", 3)) << "blob"
                          << QVariant(QByteArray("\x00\xff\x01", 3));
    QTest::newRow("date") << QVariant(QDate(2024, 3, 1)) << "text"
                          << QVariant(QStringLiteral("2024-03-01"));
    // The milliseconds are dropped, so the time reads back as "09:05:07".
    QTest::newRow("time") << QVariant(QTime(9, 5, 7, 250)) << "text"
                          << QVariant(QStringLiteral("09:05:07"));
    // Date and time are joined by a blank and stored as text.
    QTest::newRow("date and time") << QVariant(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7)))
                                   << "text" << QVariant(QStringLiteral("2024-03-01 09:05:07"));
}

void tst_database::valuesReadBackExactly()
{
    QFETCH(QVariant, bound);
    QFETCH(QString, storedAs);
    QFETCH(QVariant, readBack);
    // ?1 binds the one value to both uses, so typeof() describes exactly the value that is read
    // back.
    const db::Row r = db::live().select(QStringLiteral("SELECT typeof(?1), ?1"), {bound}).value(0);
    QCOMPARE(r.value(0).toString(), storedAs);
    // The type id is compared on its own because QVariant equality alone could accept a converted
    // value.
    QCOMPARE(r.value(1).typeId(), readBack.typeId());
    QCOMPARE(r.value(1).isNull(), readBack.isNull());
    QCOMPARE(r.value(1), readBack);
    // The same through the row view, and bound back in a comparison.
    bool isNull = false;
    QVariant value;
    qint64 integer = 0;
    QString text;
    std::optional<qint64> stored;
    QByteArray utf8, engineBytes;
    // The second column casts the value to a blob, which gives the engine's own bytes of its text
    // form.
    db::live().read(QStringLiteral("SELECT ?1, CAST(?1 AS BLOB)"), {bound},
                    [&](const db::RowView &v) {
                        isNull = v.isNull(0);
                        value = v.value(0);
                        integer = v.integer(0);
                        text = v.text(0);
                        stored = v.storedInteger(0);
                        utf8 = v.utf8(0).toByteArray();
                        // The engine's own text of the value, by the way of a blob.
                        engineBytes = v.value(1).toByteArray();
                        return true;
                    });
    QCOMPARE(isNull, readBack.isNull());
    QCOMPARE(value, readBack);
    // The integer and text getters are compared only for the types they are meant for.
    if (readBack.typeId() == QMetaType::LongLong)
        QCOMPARE(integer, readBack.toLongLong());
    if (readBack.typeId() == QMetaType::QString)
        QCOMPARE(text, readBack.toString());
    // The one look-up of a column gives what the type and the value asked for apart give.
    QCOMPARE(stored.has_value(), storedAs == QLatin1String("integer"));
    if (stored)
        QCOMPARE(*stored, integer);
    // The UTF-8 view must match the engine's bytes one for one.
    QCOMPARE(utf8, engineBytes);
    QCOMPARE(QString::fromUtf8(utf8), text);
    // IS also treats two nulls as equal, so the null rows give 1 here too.
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT ? IS ?"), {bound, r.value(1)}).toInt(), 1);
    // Stored in a text column and read back.
    db::live().exec(QStringLiteral("INSERT INTO images (comment) VALUES (?)"), {bound});
    QCOMPARE(db::live().scalar(QStringLiteral("SELECT comment IS ? FROM images"), {bound}).toInt(),
             1);
}

void tst_database::textFromAnotherProgram()
{
    // Another program stored text with a NUL in it and bytes that are not UTF-8.
    const QByteArray withNul("A\0B", 3), notUtf8("\xC3(\xFF", 3);
    {
        // A separate connection, closed at the end of the block before the live connection reads.
        db::Connection other(db::databasePath(), db::Connection::Mode::ReadWrite);
        other.exec(QStringLiteral("DELETE FROM autocomplete_dictionary"));
        for (const char *sql :
             {"INSERT INTO autocomplete_dictionary VALUES (CAST(X'410042' AS TEXT))",
              "INSERT INTO autocomplete_dictionary VALUES (CAST(X'C328FF' AS TEXT))",
              "INSERT INTO generalinfo (patientId, firstname, middlename, lastname)"
              " VALUES (1, CAST(X'410042' AS TEXT), '', CAST(X'C328FF' AS TEXT))"})
            other.exec(QString::fromLatin1(sql));
    }
    QList<QByteArray> bytes;
    QStringList texts;
    // ORDER BY rowid keeps the rows in the order they were inserted.
    db::live().read(QStringLiteral("SELECT word FROM autocomplete_dictionary ORDER BY rowid"), {},
                    [&](const db::RowView &r) {
                        // utf8() hands back the stored bytes unchanged, NUL and invalid bytes
                        // included.
                        bytes.append(r.utf8(0).toByteArray());
                        texts.append(r.text(0));
                        return true;
                    });
    QCOMPARE(bytes, QList<QByteArray>({withNul, notUtf8}));
    QCOMPARE(texts[0], QString::fromUtf16(u"A\u0000B", 3));
    // Bytes that are not valid UTF-8 become replacement characters, as fromUtf8 gives them.
    QCOMPARE(texts[1], QString::fromUtf8(notUtf8)); // replacement characters, nothing more
    QCOMPARE(db::live()
                 .select(QStringLiteral("SELECT word FROM autocomplete_dictionary ORDER BY rowid"))
                 .value(1)
                 .value(0)
                 .toString(),
             texts[1]);
    // The completion list and the word rows take them as they are.
    mainmodule::FillWordLists();
    QCOMPARE(session().AcGeneral->GetList(), QStringList({texts[0], texts[1]}));
    // Typing "A" must find the entry that has the NUL in it.
    QCOMPARE(session().AcGeneral->index().entry(
                 session().AcGeneral->index().findFirst(QStringLiteral("A"))),
             texts[0]);
    QCOMPARE(wordtables::readWords(wordtables::GeneralWords), QStringList({texts[0], texts[1]}));
}

void tst_database::fileOfItsOwn()
{
    // A schema built in memory is the program's own.
    db::Connection memory(QString(), db::Connection::Mode::Memory);
    db::ensureSchema(memory);
    // The in-memory schema must carry the same version and the same number of tables as the live
    // file.
    QCOMPARE(memory.scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::schemaVersion());
    QCOMPARE(memory
                 .scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                        "'table'"))
                 .toInt(),
             db::live()
                 .scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                        "'table'"))
                 .toInt());
    // A read-only connection reads and refuses to write.
    db::Connection readOnly(db::databasePath(), db::Connection::Mode::ReadOnly);
    QCOMPARE(readOnly
                 .select(QStringLiteral("SELECT word FROM autocomplete_dictionary ORDER BY "
                                        "word"))
                 .size(),
             3);
    // A write on a read-only connection must throw a RuntimeError whose fault is ReadOnly.
    try {
        readOnly.exec(QStringLiteral("DELETE FROM autocomplete_dictionary"));
        QFAIL("a read-only file was written");
    } catch (const RuntimeError &e) {
        QCOMPARE(db::faultOf(e), db::Fault::ReadOnly);
    }
    // Missing files and files of another kind are refused with their cause.
    const auto faultOpening = [](const QString &path, db::Connection::Mode mode) {
        // Opens and builds the schema, and returns the fault of any RuntimeError. Fault::Other
        // stands for no error at all. Other exception types pass through.
        try {
            db::Connection f(path, mode);
            db::ensureSchema(f);
        } catch (const RuntimeError &e) {
            return db::faultOf(e);
        }
        return db::Fault::Other;
    };
    QCOMPARE(
        faultOpening(m_env->path(QStringLiteral("missing.mdb")), db::Connection::Mode::ReadOnly),
        db::Fault::CannotOpen);
    // A missing file is refused even in read-write mode, and the check below shows it was not
    // created.
    QCOMPARE(
        faultOpening(m_env->path(QStringLiteral("missing.mdb")), db::Connection::Mode::ReadWrite),
        db::Fault::CannotOpen);
    QVERIFY(!QFile::exists(m_env->path(QStringLiteral("missing.mdb"))));
    QFile notes(m_env->path(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    // 8192 bytes of text form a file that is not a database, so opening it gives NotDatabase.
    notes.write(QByteArray(8192, 'x'));
    notes.close();
    QCOMPARE(faultOpening(notes.fileName(), db::Connection::Mode::ReadOnly),
             db::Fault::NotDatabase);
}

void tst_database::transactionOnAConnectionOfItsOwn()
{
    db::Connection memory(QString(), db::Connection::Mode::Memory);
    memory.exec(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    const auto count = [&memory] {
        return memory.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt();
    };
    {
        // Leaving the block without commit() undoes the insert, so the count stays 0.
        db::Transaction t(memory, db::Transaction::Mode::Immediate);
        memory.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
    }
    QCOMPARE(count(), 0);
    {
        // Default mode; the insert is kept only because commit() is called.
        db::Transaction t(memory);
        memory.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        t.commit();
    }
    QCOMPARE(count(), 1);
}

void tst_database::backupCopy()
{
    // Enough rows, each with a 500-character note, that the copy spans many pages.
    for (int i = 0; i < 2000; ++i)
        db::live().exec(
            QStringLiteral("INSERT INTO generalinfo (patientId, firstname, notes) VALUES "
                           "(?, ?, ?)"),
            {i, QStringLiteral("Name %1").arg(i), QString(500, QLatin1Char('n'))});
    const QString target = m_env->path(QStringLiteral("copy.mdb"));
    {
        // Made with a mode others may read: the copy is the owner's alone all the same.
        const int fd =
            ::open(QFile::encodeName(target).constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        // The descriptor was created with mode 0644.
        db::backupTo(fd, 16);
        ::close(fd);
    }
    // Written through the descriptor alone: nothing beside it.
    QCOMPARE(QDir(m_env->path(QString())).entryList({QStringLiteral("copy.mdb*")}),
             QStringList{QStringLiteral("copy.mdb")});
    // The copy must be readable by its owner only, whatever mode the descriptor was opened with.
    QCOMPARE(fileMode(target), 0600);
    db::Connection copy(target, db::Connection::Mode::ReadOnly);
    // The copy is checked for integrity and compared table by table against the live rows.
    QCOMPARE(copy.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
             QStringLiteral("ok"));
    for (const char *table : {"generalinfo", "autocomplete_dictionary", "User_Control"}) {
        const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table);
        QCOMPARE(copy.select(sql), db::live().select(sql));
    }
    QCOMPARE(copy.scalar(QStringLiteral("PRAGMA user_version")).toInt(), db::schemaVersion());
    // The program's connection goes on as before.
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
}

void tst_database::backupFailure()
{
    {
        // A folder descriptor is a target no copy can be written to.
        const int folder =
            ::open(QFile::encodeName(m_env->path(QString())).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        try {
            // Writing to the folder must fail with CannotOpen.
            db::backupTo(folder);
            QFAIL("a copy into a folder was reported written");
        } catch (const RuntimeError &e) {
            QCOMPARE(db::faultOf(e), db::Fault::CannotOpen);
        }
        ::close(folder);
    }
    // A copy that cannot be finished leaves nothing behind: here the live file is damaged.
    db::close();
    {
        // The live connection is closed just above, so the overwritten start of the file is what
        // the next open reads.
        QFile f(db::databasePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(0);
        // Overwriting the first 100 bytes wipes the file's header.
        f.write(QByteArray(100, 'x'));
    }
    const QString second = m_env->path(QStringLiteral("second.mdb"));
    // O_EXCL makes sure the target file is new.
    const int fd = ::open(QFile::encodeName(second).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    try {
        // The damaged source must be reported as NotDatabase.
        db::backupTo(fd);
        QFAIL("a copy of a damaged file was reported written");
    } catch (const RuntimeError &e) {
        QCOMPARE(db::faultOf(e), db::Fault::NotDatabase);
    }
    ::close(fd);
}

void tst_database::brokenRuleEndsTheProgram_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("says");
    // Each row pairs the rule the child breaks with the text its error output must contain.
    QTest::newRow("used by another thread")
        << "thread"
        << "is used by a thread other than the one that opened it";
    QTest::newRow("closed while one of its reads runs")
        << "close while reading"
        << "is closed while one of its reads is in progress";
}

void tst_database::brokenRuleEndsTheProgram()
{
    QFETCH(QString, rule);
    QFETCH(QString, says);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable tells testMainOrChild to run breakRule with this rule instead of the tests.
    environment.insert(QLatin1String(BrokenRule), rule);
    // The child ends without removing its folders: they go with this one.
    QTemporaryDir childTemp;
    // The child's temporary folders are created in a folder this test removes.
    environment.insert(QStringLiteral("TMPDIR"), childTemp.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    // Waits up to 60 seconds; a child that hangs fails the test instead of blocking it.
    QVERIFY(child.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(child.readAllStandardError());
    // The child must end abnormally, not exit normally.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(said.contains(says), qPrintable(said));
    // Empty output shows the child never reached the "went on" line.
    QCOMPARE(child.readAllStandardOutput(), QByteArray());
}

int main(int argc, char **argv)
{
    // Runs the tests, or runs breakRule when the variable is set in the environment, as it is for
    // a child.
    return testMainOrChild<tst_database>(argc, argv, BrokenRule, breakRule);
}
#include "tst_database.moc"
