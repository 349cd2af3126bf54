#pragma once

#include "platform/textwidths.h"
#include "records/searchstore.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QFont;

// Saves: a million patients take 23 MB here against 142 MB as a list of strings, and a row is
// appended in about 500 instructions; shown by bench_search (Show All, and its memory).
// The rows of the patient list, kept compact: a row costs its number (32 bits; the few numbers
// beyond, or no whole number, in a side table), its names' place packed in 32 bits (block and
// offset) and the names in UTF-8, held in blocks that never move, so filling the list never
// needs room for it twice. A list ordered by name keeps only the places of the rows that moved
// from the database's order (another side table), not an order of every row. The text of a row
// is made when the view asks for it: the number as stored, the separator and "first middle last".
class PatientListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Values in blocks of a fixed count that stay where they are as more are added. Emptied, it
    // keeps its blocks for the next values.
    template <class T> class Blocks
    {
    public:
        static constexpr size_t PerBlock = 16384;
        void push_back(T v)
        {
            if (m_size == m_blocks.size() * PerBlock)
                m_blocks.emplace_back(new T[PerBlock]);
            m_blocks[m_size / PerBlock][m_size % PerBlock] = v;
            ++m_size;
        }
        T operator[](size_t i) const { return m_blocks[i / PerBlock][i % PerBlock]; }
        size_t size() const { return m_size; }
        void clear() { m_size = 0; }
        size_t bytes() const
        {
            return m_blocks.size() * PerBlock * sizeof(T) +
                   m_blocks.capacity() * sizeof(std::unique_ptr<T[]>);
        }

    private:
        std::vector<std::unique_ptr<T[]>> m_blocks;
        size_t m_size = 0;
    };

    // A list being filled; handed to the model whole. Rows are kept in the order they came;
    // the list's own order, when it differs, is kept as the places of the rows that moved.
    class Rows
    {
    public:
        explicit Rows(QChar separator = QLatin1Char('-'));

        // Empties the list for rows with this separator, keeping the memory its rows took.
        void restart(QChar separator = QLatin1Char('-'));

        // keyField: which name the list is ordered by (0 none, 1 first, 3 last).
        void setOrderKey(int keyField) { m_keyField = keyField; }
        // The number and the names as the database holds them, names in UTF-8.
        void append(const recordstables::PatientNumber &number, QByteArrayView first,
                    QByteArrayView middle, QByteArrayView last);
        size_t size() const { return m_ids.size(); }
        // Puts rows whose order key holds letters that the database's NOCASE does not fold
        // where a comparison of case-folded keys puts them; for all other rows the database's
        // order already holds.
        void orderIgnoringCase();

        // Row r of the list in its order.
        QString text(size_t r) const;
        std::optional<qint64> patientId(size_t r) const;
        // The row's text in UTF-8, by the order rows came in, followed by tail: the number as
        // stored (made in digits when it is a whole number), the separator, the names, tail.
        platform::TextWidths::Pieces storedPieces(size_t stored, QByteArray &digits,
                                                  QByteArrayView tail = QByteArrayView()) const;
        size_t bytes() const;
        // For a test: fewer blocks of names than a row's place can address.
        void limitBlocks(size_t blocks) { m_maxBlocks = std::min(blocks, MaxBlocks); }
        // Estimates each row's text followed by tail as it is appended, so that its widest is
        // found without reading the rows again.
        void measure(std::shared_ptr<platform::TextWidths> widths, const QByteArray &tail);
        // The width in pixels of the widest row text followed by tail.
        int widest(platform::TextWidths &widths, QByteArrayView tail) const;
        // The estimate of that text as widths.estimate(storedPieces(stored, ..., tail)) gives it.
        platform::TextWidths::Estimate estimate(size_t stored, platform::TextWidths &widths,
                                                QByteArrayView tail, QByteArray &scratch) const;

    private:
        // What every row's estimate shares: the steps of the numbers' digits and the separator
        // (when the font steps every digit alike), and of the tail after each last byte.
        struct Steps
        {
            std::optional<platform::TextWidths::DigitSteps> digits;
            std::array<qint64, 256> tailAfter{};
        };
        Steps stepsOf(platform::TextWidths &widths, QByteArrayView tail) const;
        // Row stored's estimate, its names given.
        Q_ALWAYS_INLINE platform::TextWidths::Estimate
        estimate(size_t stored, QByteArrayView names, platform::TextWidths &widths,
                 const Steps &steps, QByteArrayView tail, QByteArray &scratch) const;
        // The same for a row that is not a whole number and names of printable ASCII.
        Q_NEVER_INLINE platform::TextWidths::Estimate
        otherEstimate(size_t stored, QByteArrayView names, platform::TextWidths &widths,
                      const Steps &steps, QByteArrayView tail, QByteArray &scratch) const;
        // A number kept beside the rows: one that is no whole number (its bytes as the row
        // shows them), or a whole number outside what a row holds itself.
        struct Odd
        {
            // In a row: its number is kept here.
            static constexpr quint32 Mark = std::numeric_limits<quint32>::max();
            quint32 row;
            quint32 at;
            quint32 length;
            bool opens;
            qint64 whole; // when it opens; the least number otherwise, to order by
        };
        // The number a row's place is ordered by among rows of the same name.
        qint64 orderNumber(size_t stored) const;
        size_t stored(size_t r) const;
        QByteArrayView names(size_t stored) const
        {
            const quint32 at = m_at[stored];
            if (at == NoNames)
                return QByteArrayView();
            const quint32 block = at >> BlockBits;
            const quint32 from = at & (BlockSize - 1);
            quint32 to = m_blocks[block].used;
            if (stored + 1 < m_at.size()) {
                const quint32 next = m_at[stored + 1];
                if (next != NoNames && next >> BlockBits == block)
                    to = next & (BlockSize - 1);
            }
            return QByteArrayView(m_blocks[block].bytes.get() + from, to - from);
        }
        QByteArrayView key(size_t stored) const;
        const Odd *oddOf(size_t stored) const;
        void dropOrderKeys();

        // Names are kept in blocks of BlockSize bytes (a longer row has one of its own).
        static constexpr int BlockBits = 18;
        static constexpr quint32 BlockSize = quint32(1) << BlockBits;
        static constexpr size_t MaxBlocks = size_t(1) << (32 - BlockBits);
        // The place of a row listed by number alone: no block had room for its names. No row
        // starts there: the last byte of the last block leaves no room for a row's two blanks.
        static constexpr quint32 NoNames = std::numeric_limits<quint32>::max();
        size_t m_maxBlocks = MaxBlocks;
        bool m_namesFull = false;

        // The rows' estimates as they were appended.
        struct Measure
        {
            std::shared_ptr<platform::TextWidths> widths;
            QByteArray tail;
            Steps steps;
            platform::TextWidths::Candidates near;
            QByteArray scratch;
        };
        std::unique_ptr<Measure> m_measure;

        QByteArray m_separator; // in UTF-8
        int m_keyField = 0;
        Blocks<quint32> m_ids; // the numbers from 0 below Odd::Mark, most of them; else Odd::Mark
        Blocks<quint32> m_at;  // where a row's names start: block << BlockBits | offset
        struct NameBlock
        {
            std::unique_ptr<char[]> bytes;
            quint32 used = 0;
            quint32 capacity = 0;
        };
        std::vector<NameBlock> m_blocks;
        size_t m_blocksUsed = 0; // the rest are kept for later rows
        // Numbers that are no whole number, or the one whole number that is the mark.
        std::vector<Odd> m_odd;
        QByteArray m_oddBytes;
        // While the list is being ordered: the rows whose key holds a blank, with its length,
        // and the rows whose key is not plain ASCII, each in the order the rows came.
        std::vector<std::pair<quint32, quint32>> m_blankKeys;
        std::vector<quint32> m_unusual;
        // Rows that moved from the database's order: each one's row as it came and its place in
        // the list, in list order; and for the rows that stayed, the k-th moved row (in the
        // order they came) less k.
        std::vector<quint32> m_movedRow;
        std::vector<quint32> m_movedTo;
        std::vector<quint32> m_stayGaps;
    };

    explicit PatientListModel(QObject *parent = nullptr);

    void setRows(Rows rows);
    // Empties the list. The memory its rows took is kept for the next list: new memory costs a
    // fault a page, which on a million rows takes longer than reading them.
    void clear();
    // An empty list to fill, in the memory the last list took.
    Rows reuse(QChar separator = QLatin1Char('-'));

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column = 0,
                      const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QString text(int row) const { return m_rows.text(size_t(row)); }
    // The number the windows open for the row; nothing when its stored number is none they can
    // open (NULL, a fraction, text).
    std::optional<qint64> patientId(int row) const { return m_rows.patientId(size_t(row)); }

    // The memory its rows hold, in bytes.
    size_t bytes() const { return m_rows.bytes(); }

    // The width in pixels of the widest row text followed by two blanks; 0 for no rows.
    int widestRowWidth(const QFont &font) const;
    // Has rows, still empty, estimate each row for widestRowWidth(font) as it is appended.
    void measureAsFilled(Rows &rows, const QFont &font) const;

private:
    Rows m_rows;
    mutable std::shared_ptr<platform::TextWidths> m_widths;
};
