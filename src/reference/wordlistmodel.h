#pragma once

#include "services/wordtables.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <vector>

class QFont;

// The words of a word-list editor: the table's rows sorted without regard to case, each keeping
// its row id so that Remove deletes exactly the row the user selected.
class WordListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Entry
    {
        qint64 rowid;
        QString word;
        QString key; // case-folded word, the sort and search key
    };

    explicit WordListModel(QObject *parent = nullptr);

    // Case-folded order; words equal but for case by character code, then by row id, so the
    // order never depends on how the rows happen to be stored.
    static std::vector<Entry> sorted(std::vector<wordtables::WordRow> rows);
    // The rows of a word table in that order, taken straight from the statement, each key made
    // once as its row is read. Throws RuntimeError.
    static std::vector<Entry> read(const char *table);

    void setEntries(std::vector<Entry> entries);
    const std::vector<Entry> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    qint64 rowId(int row) const { return m_entries[size_t(row)].rowid; }
    QString word(int row) const { return m_entries[size_t(row)].word; }
    // The list row of a table row, or -1.
    int rowOf(qint64 rowid) const;
    // The first row whose word starts with typed, compared without regard to case; -1 if none.
    int findPrefix(const QString &typed) const;

private:
    std::vector<Entry> m_entries;
};

// The width in pixels of the widest word followed by two blanks: how far the list scrolls
// sideways. 0 for no words.
int widestWordWidth(const QFont &font, const std::vector<WordListModel::Entry> &entries);

// Gives every row the list's scroll width, so that a word wider than the list scrolls into
// view rather than being cut short.
class WordRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setRowWidth(int width) { m_width = width; }
    int rowWidth() const { return m_width; }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    int m_width = 0;
    // A row is one line of text: its height follows from the font, so it is asked once per
    // font rather than by laying out a row's text each time the list is laid out.
    mutable QFont m_heightFont;
    mutable int m_height = -1;
    mutable QFont m_paintFont;
    mutable int m_margin = -1;
    mutable bool m_blanksHoldMargins = false;
};
