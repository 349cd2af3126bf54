#pragma once

#include <QStringList>
#include <QTableWidget>
#include <QVariant>
#include <QVector>

#include <memory>

class QPainter;

namespace platform {

class TextWidths;

// A grid addressed as the program's windows address a flex grid: every row and column lives in
// the table itself, row 0 being the header row. The first FixedRows rows and FixedCols columns
// are grey and cannot be selected; row 0 stays in view while the others scroll. Reading a cell
// never moves the current cell. A cell whose text does not show whole has it as its tool tip.
class FlexGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);
    ~FlexGrid() override;

    int Rows() const { return rowCount(); }
    void setRows(int rows);
    int Cols() const { return columnCount(); }
    void setCols(int cols);
    int FixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows);
    int FixedCols() const { return m_fixedCols; }
    void setFixedCols(int cols);

    // The current cell; setting either moves it there.
    int Row() const { return currentRow(); }
    void setRow(int row);
    int Col() const { return currentColumn(); }
    void setCol(int col);

    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);
    // Writes the parts joined by a blank. Where the column is narrower than that text, each part
    // shows on a line of its own (a date above its time).
    void setTextParts(int row, int col, const QStringList &parts);

    // Column width in twips.
    void setColWidth(int col, int twips);

    // Where a wrapped grid's columns do not fit its view as wide as their widest text.
    enum class Narrowing {
        // The last column keeps lastShare of the view where it can: the others give up room down
        // to their longest run, and below it (their text then breaking anywhere) only where the
        // last column would keep less than a few characters.
        KeepFewCharacters,
        // The last column keeps lastShare of the view (less where its widest text is narrower,
        // and where the headers and the others' runs need it, down to a few characters): the
        // others keep their headers and longest runs whole, but a run wider than the room that
        // share leaves its column breaks anywhere.
        KeepLastShare,
        // No column is narrower than its longest run (a header's always, an entry's up to a
        // third of the view, a longer run breaking anywhere); the grid scrolls sideways where
        // the columns do not fit.
        ScrollSideways,
    };

    // Columns that follow their content: each as wide as its widest text (the header row
    // included), the last one taking whatever room is left. With wrap, text wraps where Unicode
    // allows a line break (a run longer than its column breaks anywhere), the columns give up
    // room as narrowing says where they do not fit (only ScrollSideways ever needs scrolling
    // sideways), a column of parts either shows its text whole or each part on a line, and each
    // row grows to show its lines, up to the grid's visible height. The widths follow every
    // change of the content (once the event loop runs) and of the grid's size.
    void setFitColumns(bool wrap = false, qreal lastShare = 0.5,
                       Narrowing narrowing = Narrowing::KeepFewCharacters);
    // With wrap, a whole column keeps its cells on one line (its header may wrap at its words)
    // rather than give up room.
    void setWholeColumn(int col, bool whole = true);
    // Fits the columns at once.
    void fitColumns();
    // Whether the columns fit the content and the room as they are now (after a change, the fit
    // follows once the event loop runs).
    bool isFitted() const;

    // Shows a whole query result: row 0 the column names behind FixedCols empty fixed columns,
    // then one row per record (the grid a data control was bound to).
    void showResult(const QStringList &columns, const QVector<QVector<QVariant>> &rows);

    // Appends one row; the new last row becomes current. Returns its index.
    int appendRow();
    // Removes one non-fixed row.
    void removeRow(int row);

protected:
    bool viewportEvent(QEvent *e) override;
    void initViewItemOption(QStyleOptionViewItem *option) const override;

private:
    class CellDelegate;
    class HeaderRow;
    void styleCell(int row, int col);
    void contentChanged();
    void scheduleFit();
    struct CellText;
    void fitRows(const QVector<int> &width, const std::vector<CellText> &cells, int margin);
    int cellHeight(int row, int col) const;
    TextWidths &textWidths() const;
    QString breakLongRuns(const QString &text, int lineWidth) const;
    QString shownText(const QModelIndex &index, const QString &text) const;
    int cellMargin() const;
    void showHeaderRow();
    void headerTextChanged(int first, int last);
    void paintHeaderCell(QPainter *painter, const QRect &rect, int col) const;
    bool isWhole(int col) const { return col < m_whole.size() && m_whole.at(col); }
    mutable std::shared_ptr<TextWidths> m_widths;
    // What the last fit saw: a fit with the same content, room and font changes nothing.
    quint64 m_content = 0;
    quint64 m_fittedContent = ~quint64(0);
    int m_fittedRoom = -1;
    int m_fittedHeight = -1;
    int m_refits = 0;
    int m_headerHeight = 0;
    QVector<bool> m_whole;
    bool m_fit = false;
    bool m_wrap = false;
    bool m_hasParts = false;
    Narrowing m_narrowing = Narrowing::KeepFewCharacters;
    bool m_fitPending = false;
    bool m_fitting = false;
    qreal m_lastShare = 0.5;
    int m_fixedRows = 1;
    int m_fixedCols = 0;
};

} // namespace platform
