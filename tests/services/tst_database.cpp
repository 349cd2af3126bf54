#include "support/testenv.h"

#include "services/database.h"
#include "services/runtimeerror.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// Reads keep their statements prepared between calls; these are the ways a kept statement could
// go wrong: read again while still being read, abandoned by an exception, left holding the file,
// or outliving the file or the table shape it was prepared on.
class tst_database : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nestedReadOfTheSameStatement();
    void readAfterAnInterruptedRead();
    void firstRowReadLeavesTheFileFree();
    void fileSwappedUnderTheConnection();
    void tableChangedBetweenReads();

private:
    std::unique_ptr<TestEnv> m_env;
};

namespace {
const QString Words = QStringLiteral("SELECT word FROM autocomplete_dictionary ORDER BY word");

void setWords(const QStringList &words)
{
    db::exec(QStringLiteral("DELETE FROM autocomplete_dictionary"));
    for (const QString &w : words)
        db::exec(QStringLiteral("INSERT INTO autocomplete_dictionary (word) VALUES (?)"), {w});
}

QStringList readWords()
{
    QStringList out;
    db::each(Words, {}, [&out](const db::Row &r) { out << r[0].toString(); });
    return out;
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
    db::each(Words, {}, [&](const db::Row &r) {
        outer << r[0].toString();
        inner << readWords().join(QLatin1Char(','));
    });
    QCOMPARE(outer, QStringList({"ankle", "brace", "cast"}));
    QCOMPARE(inner, QStringList(3, QStringLiteral("ankle,brace,cast")));
}

void tst_database::readAfterAnInterruptedRead()
{
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db::each(Words, {}, [](const db::Row &) {
                                 throw std::runtime_error("stop");
                             }));
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
    QCOMPARE(db::scalar(Words).toString(), QStringLiteral("ankle"));
}

void tst_database::firstRowReadLeavesTheFileFree()
{
    // scalar() stops after the first of three rows; the file must not stay locked for reading.
    QCOMPARE(db::scalar(Words).toString(), QStringLiteral("ankle"));
    {
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(db::databasePath());
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY2(q.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM autocomplete_dictionary WHERE word = 'brace'")));
        QVERIFY(q.exec(QStringLiteral("COMMIT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QCOMPARE(readWords(), QStringList({"ankle", "cast"}));
}

void tst_database::fileSwappedUnderTheConnection()
{
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
    // Another copy's restore puts a different file in place.
    const QString path = db::databasePath();
    const QString saved = m_env->path(QStringLiteral("saved.mdb"));
    QVERIFY(QFile::copy(path, saved));
    setWords({"dressing"});
    QCOMPARE(readWords(), QStringList({"dressing"}));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::rename(saved, path));
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
}

void tst_database::tableChangedBetweenReads()
{
    // Another copy adds a column between two reads, with and without "*".
    const QString all = QStringLiteral("SELECT * FROM autocomplete_dictionary ORDER BY word");
    QCOMPARE(db::select(all).first().size(), 1);
    QCOMPARE(readWords().size(), 3);
    {
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(db::databasePath());
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE autocomplete_dictionary ADD COLUMN note TEXT")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    const QVector<db::Row> rows = db::select(all);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.first().size(), 2);
    QCOMPARE(readWords(), QStringList({"ankle", "brace", "cast"}));
}

QTEST_MAIN(tst_database)
#include "tst_database.moc"
