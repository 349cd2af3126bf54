#pragma once

#include <QStringList>
#include <QTableWidget>
#include <QVariant>
#include <QVector>

#include <memory>

namespace platform {

// A grid addressed as the program's windows address a flex grid: every row and column lives in
// the table itself, row 0 being the header row. The first FixedRows rows and FixedCols columns
// are grey and cannot be selected. Reading a cell never moves the current cell.
class FlexGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);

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

    // Column width in twips.
    void setColWidth(int col, int twips);

    // Columns that follow their content: each as wide as its widest text (the header row
    // included), the last one taking whatever room is left. With wrap, the last column keeps at
    // least lastShare of the view where it can: the others then wrap their words to make room,
    // and each row grows to show all its lines, so nothing needs scrolling sideways. The widths
    // follow every change of the content (once the event loop runs) and of the grid's size.
    void setFitColumns(bool wrap = false, qreal lastShare = 0.5);
    // Fits the columns at once.
    void fitColumns();

    // Shows a whole query result: row 0 the column names behind FixedCols empty fixed columns,
    // then one row per record (the grid a data control was bound to).
    void showResult(const QStringList &columns, const QVector<QVector<QVariant>> &rows);

    // Appends one row; the new last row becomes current. Returns its index.
    int appendRow();
    // Removes one non-fixed row.
    void removeRow(int row);

protected:
    bool viewportEvent(QEvent *e) override;

private:
    class TextWidths;
    void styleCell(int row, int col);
    void contentChanged();
    void scheduleFit();
    void fitRows(const QVector<int> &width, const std::vector<float> &lineWidth,
                 const std::vector<quint8> &lines, int margin);
    int cellHeight(int row, int col) const;
    std::shared_ptr<TextWidths> m_widths;
    // What the last fit saw: a fit with the same content, room and font changes nothing.
    quint64 m_content = 0;
    quint64 m_fittedContent = ~quint64(0);
    int m_fittedRoom = -1;
    bool m_fit = false;
    bool m_wrap = false;
    bool m_fitPending = false;
    bool m_fitting = false;
    qreal m_lastShare = 0.5;
    int m_fixedRows = 1;
    int m_fixedCols = 0;
};

} // namespace platform
