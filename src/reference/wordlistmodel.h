#pragma once

#include "platform/textwidths.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStyledItemDelegate>
#include <memory>
#include <vector>

class QFont;

// A word table's rows, which sort() puts in the list's order: without regard to case (the
// case-folded words by character code), words equal but for case by character code, then by row id,
// so the order never depends on how the rows happen to be stored. A list of 100,000 words is kept
// as UTF-8 in one block (each row's id, its case-folded key and its word), read and sorted without
// a string made per word; a word becomes a string only when it is shown.
class WordBlock
{
public:
    // A row's word as the database holds it; bytes that are not UTF-8 are kept as the list shows
    // them, as replacement characters.
    void add(qint64 rowid, QByteArrayView word);
    // Puts the rows added so far in the list's order.
    void sort();

    size_t size() const { return m_items.size(); }
    qint64 rowid(size_t i) const;
    QString word(size_t i) const { return QString::fromUtf8(text(i)); }
    QByteArrayView text(size_t i) const;
    // The first row whose word starts with typed, compared without regard to case; -1 if none.
    int findPrefix(const QString &typed) const;
    // The width in pixels of the widest word followed by two blanks: how far the list scrolls
    // sideways; 0 for no words. Quickest before sort(), while the rows are read in the order
    // they lie in the block.
    int widestWidth(const QFont &font) const;

private:
    struct Item
    {
        quint64 head; // the key's first eight bytes as one number, in the list's order
        qsizetype at; // the row in m_bytes: id, key length, text length, key, text
    };
    QByteArray m_bytes; // its first m_size bytes hold the rows, the rest is room
    qsizetype m_size = 0;
    std::vector<Item> m_items;
};

// The words of a word-list editor, each keeping its row id so that Remove deletes exactly the row
// the user selected.
class WordListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit WordListModel(QObject *parent = nullptr);

    // The rows of a word table in stored order, taken straight from the statement. Throws
    // RuntimeError.
    static WordBlock read(const char *table);

    void setWords(WordBlock words);
    const WordBlock &words() const { return m_words; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    qint64 rowId(int row) const { return m_words.rowid(size_t(row)); }
    QString word(int row) const { return m_words.word(size_t(row)); }
    // The list row of a table row, or -1.
    int rowOf(qint64 rowid) const;
    // The first row whose word starts with typed, compared without regard to case; -1 if none.
    int findPrefix(const QString &typed) const { return m_words.findPrefix(typed); }

private:
    WordBlock m_words;
};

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
    mutable std::shared_ptr<platform::TextWidths> m_paintWidths;
    mutable qreal m_ascent = 0;
    mutable qreal m_lineHeight = 0;
};
