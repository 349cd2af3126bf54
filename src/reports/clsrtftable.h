#pragma once

#include "reports/clscell.h"
#include "reports/clscolumn.h"
#include "reports/clsrow.h"

#include <QByteArray>
#include <QVector>
#include <memory>

class QTextEdit;

// A table of rows and columns put into a rich-text box at its caret. Indexes run from 1; an
// index outside the counts raises error 9 (subscript out of range). Setting Rows or Columns
// makes every cell afresh (and Columns every width), so counts come first, then widths and text.
class clsRTFtable
{
public:
    static constexpr int SubscriptOutOfRange = 9;

    qint32 xLeft() const { return m_left; }
    void setXLeft(qint32 twips) { m_left = twips; }
    bool isCentered() const { return m_centered; }
    void setIsCentered(bool centered) { m_centered = centered; }

    std::shared_ptr<clsCell> Cell(qint16 row, qint16 col) const;
    void setCell(qint16 row, qint16 col, std::shared_ptr<clsCell> cell);
    std::shared_ptr<clsRow> Row(qint16 index) const;
    void setRow(qint16 index, std::shared_ptr<clsRow> row);
    std::shared_ptr<clsColumn> Column(qint16 index) const;
    void setColumn(qint16 index, std::shared_ptr<clsColumn> column);

    qint16 Rows() const { return qint16(m_rows.size()); }
    void setRows(qint16 count);
    qint16 Columns() const { return qint16(m_columns.size()); }
    void setColumns(qint16 count);

    // The table as RTF markup, cell text escaped; empty when there are no rows or no columns.
    QByteArray markup() const;
    // Puts the table into the box at its caret in place of the selection, with the widths and
    // left edge given here. Nothing happens without rows or columns.
    void InsertTable(QTextEdit *box) const;

private:
    void checkCell(qint16 row, qint16 col) const;
    static void check(qint16 index, qint16 count);
    void BuildCells();
    QString text(int row, int col) const;

    qint32 m_left = 36;
    bool m_centered = false;
    QVector<std::shared_ptr<clsRow>> m_rows;
    QVector<std::shared_ptr<clsColumn>> m_columns;
    QVector<QVector<std::shared_ptr<clsCell>>> m_cells;
};
