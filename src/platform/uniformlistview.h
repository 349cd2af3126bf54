#pragma once

#include <QListView>

namespace platform {

// Saves: 8 MB and a pass over every row at each layout of 1,000,000 rows: the first Show All
// adds 0.85-0.96x the compact list's memory, against 1.15-1.23x (bench_search, memory).
// A list whose rows are all of one size, the last row's, as a list of uniform item sizes takes
// it. A QListView keeps every row's place in two arrays it fills row by row at each layout; here
// a row's place is its number times the row's height, so a layout only asks the last row its
// size. It lays out, scrolls, finds, selects and draws its rows as a QListView of uniform item
// sizes in one column, top to bottom, without wrapping or spacing, hidden rows, rubber band or
// drops (which its users never ask for). Its scroll bars draw their grooves once per size and
// palette (see the .cpp).
class UniformListView : public QListView
{
public:
    explicit UniformListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;
    void setRootIndex(const QModelIndex &index) override;

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    // Rows laid out; none until the next layout after the rows changed.
    int laidOutRows() const;
    bool isRow(const QModelIndex &index) const;
    // The row at a height of the contents, clamped to the rows.
    int rowAtHeight(int y) const;
    bool rowsMeeting(const QRect &area, int *first, int *last) const;
    // The row at a point of the contents, or -1.
    int rowAt(const QPoint &point) const;
    QModelIndex rowIndex(int row) const;
    bool rowEnabled(int row) const;
    QRect contentsRectOf(int row) const;
    void forgetLayout();

    int m_rows = 0;
    int m_contentsHeight = 0;
    QSize m_row;
};

} // namespace platform
