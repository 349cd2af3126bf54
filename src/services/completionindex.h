#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// The entries of a completion list and the look-ups typing needs, without widgets.
//
// The list's own order (what GetList shows) is by character code, each entry as if filled out
// with blanks to 100 characters, an equal entry after the one already there. Completion looks
// for the first entry in that order that starts with the typed text, case ignored. For that the
// entries are kept sorted by a key made once per entry (the text case-folded, in UTF-8, its
// first eight bytes as one number so most comparisons read no text), so the entries a typed text
// starts lie together; the first of them in list order is found through the minima of blocks,
// kept in a tree whose nodes hold the first of their two children.
class CompletionIndex
{
public:
    static constexpr int SlotWidth = 100;

    // Entries on their way into a list, taken in one sort: the same result as adding each in
    // turn.
    class Batch
    {
    public:
        void add(QStringView entry);
        // An entry as the database holds it; bytes that are not UTF-8 become replacement
        // characters.
        void addUtf8(QByteArrayView entry);
        size_t size() const { return size_t(m_entries.size()); }

    private:
        friend class CompletionIndex;
        struct Entry
        {
            quint64 head;   // the key's first eight bytes, filled out with blanks
            quint32 at;     // the text in m_bytes, then its key
            quint16 length; // of the text in bytes
            quint16 keyLength;
        };
        void append(QByteArrayView text, QByteArrayView key);
        char *room(qsizetype n);
        QByteArray m_bytes;
        QList<Entry> m_entries;
    };

    void add(Batch batch);
    void add(QStringView entry);
    // Empties the list and hands the memory its entries took to the batch returned, for the
    // next fill: a list filled again takes no new pages.
    Batch release();
    int size() const { return int(m_list.m_entries.size()); }

    // The entries a typed text starts, case ignored and entries filled out with blanks:
    // [*from, *to) in the index's own order; false for none.
    bool keyRange(const QString &typed, int *from, int *to) const;
    // The entry first in list order among [from, to) of the index's order.
    int firstInList(int from, int to) const;
    // The entry completion takes for a typed text: the first in list order that it starts; -1
    // for none.
    int findFirst(const QString &typed) const;
    // An entry's text by its place in the index, trailing blanks dropped.
    QString entry(int index) const;

    // The places in the index in list order, and each place's rank in it; made when asked for.
    const std::vector<quint32> &listOrder() const;
    int listRank(int index) const;
    // The entries in list order, trailing blanks dropped.
    QStringList list() const;

private:
    QByteArrayView textOf(int index) const;
    QByteArrayView keyOf(int index) const;
    bool earlier(int a, int b) const;
    void rebuildBlocks() const;

    Batch m_list;
    mutable bool m_blocksDirty = false;
    // Node i holds the first in list order of nodes 2i and 2i + 1; the blocks of BlockSize
    // entries are the leaves, from node (number of blocks) on.
    mutable std::vector<quint32> m_blockTree;
    mutable std::vector<quint32> m_listOrder; // empty until asked for
    mutable std::vector<quint32> m_listRank;
};
