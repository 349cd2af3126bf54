#include "services/completionindex.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>

namespace {
// The list as it is described: one text of 100-character slots, each entry filled out with
// blanks and put before the first slot greater than it; completion takes the first slot, in that
// order, that starts with the typed text, case ignored.
struct SlotList
{
    QStringList padded;
    mutable QStringList folded;
    void add(const QString &entry)
    {
        if (entry.isEmpty())
            return;
        const QString slot = entry.left(100).leftJustified(100, QLatin1Char(' '));
        qsizetype i = 0;
        while (i < padded.size() && !(padded[i] > slot))
            ++i;
        padded.insert(i, slot);
    }
    static QString trimmed(QString s)
    {
        while (s.endsWith(QLatin1Char(' ')))
            s.chop(1);
        return s;
    }
    QStringList list() const
    {
        QStringList out;
        for (const QString &s : padded)
            out << trimmed(s);
        return out;
    }
    // The completed entry, or a null text for none.
    QString find(const QString &typed) const
    {
        if (typed.isEmpty() || typed.size() > 100)
            return QString();
        if (folded.size() != padded.size()) {
            folded.clear();
            for (const QString &s : padded)
                folded << s.toCaseFolded();
        }
        const QString p = typed.toCaseFolded();
        for (qsizetype i = 0; i < padded.size(); ++i)
            if (folded[i].startsWith(p))
                return trimmed(padded[i]);
        return QString();
    }
};

QString found(const CompletionIndex &index, const QString &typed)
{
    const int i = index.findFirst(typed);
    return i < 0 ? QString() : index.entry(i);
}

// Entries whose keys tie on their first eight bytes, in several cases and scripts.
QStringList manyEntries()
{
    static const char *const stems[] = {"hypertens", "Hypertens", "HYPERTENS", "hypothyr",
                                        "Émile",     "émile",     "Öztürk",    "öztürk",
                                        "Иванов",    "иванов",    "Παπαδ",     "παπαδ"};
    static const char *const ends[] = {"ion", "ive", "ión", "ie", "", " ", "a", "A", "е", "ς"};
    QRandomGenerator rng(7);
    QStringList out;
    for (int i = 0; i < 1500; ++i)
        out << QString::fromUtf8(stems[rng.bounded(12)]) +
                   QString::fromUtf8(ends[rng.bounded(10)]) +
                   (rng.bounded(3) ? QString() : QString::number(rng.bounded(50)));
    return out;
}
} // namespace

class tst_completionindex : public QObject
{
    Q_OBJECT
private slots:
    void asDescribed_data();
    void asDescribed();
};

// Every list and every completion the index gives is what the slots give.
void tst_completionindex::asDescribed_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("typed");
    QTest::newRow("keys that tie on their head")
        << QStringList{"hypertension", "Hypertension", "hypertensive crisis",   "hyperthyroidism",
                       "Hypertonie",   "hypertensión", "HYPERTENSION arterial", "hypertension"}
        << QStringList{"h",       "hypertens",     "HYPERTENSI",     "hypertensió",
                       "hyperto", "hypertension ", "hypertension a", "hypertensive c",
                       "hyperx",  "hypertensions"};
    QTest::newRow("accents and scripts")
        << QStringList{"Émile",        "émile",   "Ærø",    "Øre",  "straße", "STRASSE",
                       "Παπαδόπουλος", "παπάς",   "Иванов", "иван", "王小明", "محمد",
                       "𐐀𐐁",           "\uE000x", "ﬀ",      "µg",   "ΜG",     "Straẞe"}
        << QStringList{"é", "É", "æ",      "straß", "strasse", "πα", "ΠΑΠΑΔΌΠΟΥΛΟΣ", "ив", "王",
                       "م", "𐐨", "\uE000", "ς",     "μ",       "µ",  "STRAß"};
    QTest::newRow("blanks and controls")
        << QStringList{"abc!", "abc", "abc\t", "abc  ", " lead", "Pune", "x\ny"}
        << QStringList{"abc", "abc ", "abc  ", "abc\t", " ", "pune ", "PUNE  ", "x\n", "abc!"};
    QTest::newRow("long entries") << QStringList{QString(120, 'x'), QString(100, 'y') + "z",
                                                 QString(99, 'y')}
                                  << QStringList{"x", QString(100, 'x'), QString(101, 'x'),
                                                 QString(100, 'y'), QString(99, 'y') + " "};
    QTest::newRow("twice and case variants")
        << QStringList{"Pune", "pune", "Pune", "apple", "Apple", "", "Zebra"}
        << QStringList{"p", "P", "a", "z", "Pune"};
    QStringList typed;
    for (const char *t : {"h", "hy", "hypertensi", "HYPERTENSIONE", "é", "ÉMILE", "öz", "ÖZTÜRKA",
                          "и", "иванове", "παπαδς", "ΠΑΠΑΔΙΕ", "hypothyr ", "émile 4"})
        typed << QString::fromUtf8(t);
    QTest::newRow("many") << manyEntries() << typed;
}

void tst_completionindex::asDescribed()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, typed);
    SlotList described;
    for (const QString &e : entries)
        described.add(e);

    // In one batch, as the log-in fills a list, from the database's bytes and from texts.
    CompletionIndex fromBytes, fromTexts;
    CompletionIndex::Batch bytes, texts;
    for (const QString &e : entries) {
        bytes.addUtf8(e.toUtf8());
        texts.add(e);
    }
    fromBytes.add(std::move(bytes));
    fromTexts.add(std::move(texts));
    // And one at a time after a first entry, as saves add them during a session.
    CompletionIndex oneByOne;
    for (const QString &e : entries)
        oneByOne.add(e);
    // And refilled in the memory of a list before it, a longer one and a shorter one.
    const auto refilled = [&entries](const QStringList &before) {
        auto index = std::make_unique<CompletionIndex>();
        CompletionIndex::Batch first;
        for (const QString &e : before)
            first.addUtf8(e.toUtf8());
        index->add(std::move(first));
        index->findFirst(QStringLiteral("h"));
        (void)index->listOrder();
        CompletionIndex::Batch again = index->release();
        if (index->size() != 0 || index->findFirst(QStringLiteral("h")) != -1)
            return std::unique_ptr<CompletionIndex>();
        for (const QString &e : entries)
            again.addUtf8(e.toUtf8());
        auto next = std::make_unique<CompletionIndex>();
        next->add(std::move(again));
        return next;
    };
    const auto afterLonger = refilled(manyEntries() + manyEntries());
    const auto afterShorter = refilled({QStringLiteral("Émile")});
    QVERIFY(afterLonger && afterShorter);

    for (const CompletionIndex *index :
         {&fromBytes, &fromTexts, &oneByOne, afterLonger.get(), afterShorter.get()}) {
        QCOMPARE(index->list(), described.list());
        QCOMPARE(index->size(), described.padded.size());
        for (const QString &t : typed)
            QCOMPARE(found(*index, t), described.find(t));
        // Every entry completes to what the slots give for it and for its first letters.
        // (A box never hands over half of a character beyond U+FFFF.)
        for (const QString &e : entries)
            for (const QString &t : {e.left(1), e.left(3), e.toUpper(), e + QLatin1Char(' ')})
                if (t.isEmpty() || !t.back().isHighSurrogate())
                    QCOMPARE(found(*index, t), described.find(t));
        // Any run of the index, over whole blocks and parts of them, gives the entry a plain
        // scan finds first in list order.
        const std::vector<quint32> &rank = index->listOrder();
        QCOMPARE(rank.size(), size_t(index->size()));
        for (int from = 0; from < index->size(); from += 7)
            for (int to = from + 1; to <= index->size(); to += 13) {
                int first = from;
                for (int i = from; i < to; ++i)
                    if (index->listRank(i) < index->listRank(first))
                        first = i;
                QCOMPARE(index->firstInList(from, to), first);
            }
    }
}

QTEST_MAIN(tst_completionindex)
#include "tst_completionindex.moc"
