#include "platform/flexgrid.h"

#include "platform/twips.h"

#include <QHeaderView>

namespace platform {

FlexGrid::FlexGrid(QWidget *parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setRowCount(2);
    setColumnCount(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            styleCell(r, c);
}

void FlexGrid::setRows(int rows)
{
    const int before = rowCount();
    setRowCount(qMax(0, rows));
    for (int r = before; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            styleCell(r, c);
}

void FlexGrid::setCols(int cols)
{
    const int before = columnCount();
    setColumnCount(qMax(0, cols));
    for (int r = 0; r < rowCount(); ++r)
        for (int c = before; c < columnCount(); ++c)
            styleCell(r, c);
}

void FlexGrid::setFixedRows(int rows)
{
    m_fixedRows = qMax(0, rows);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            styleCell(r, c);
}

void FlexGrid::setFixedCols(int cols)
{
    m_fixedCols = qMax(0, cols);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            styleCell(r, c);
}

void FlexGrid::setRow(int row)
{
    setCurrentCell(row, qMax(0, currentColumn()));
}

void FlexGrid::setCol(int col)
{
    setCurrentCell(qMax(0, currentRow()), col);
}

QString FlexGrid::TextMatrix(int row, int col) const
{
    const QTableWidgetItem *i = item(row, col);
    return i ? i->text() : QString();
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    if (!item(row, col))
        styleCell(row, col);
    item(row, col)->setText(text);
}

void FlexGrid::setColWidth(int col, int twips)
{
    setColumnWidth(col, px(twips));
}

void FlexGrid::showResult(const QStringList &columns, const QVector<QVector<QVariant>> &rows)
{
    clear();
    setRowCount(0);
    setColumnCount(m_fixedCols + int(columns.size()));
    setRows(qMax(m_fixedRows, 1) + int(rows.size()));
    for (int c = 0; c < columns.size(); ++c)
        setTextMatrix(0, m_fixedCols + c, columns.at(c));
    const int first = qMax(m_fixedRows, 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size() && c < columns.size(); ++c)
            setTextMatrix(first + r, m_fixedCols + c, rows.at(r).at(c).toString());
}

int FlexGrid::appendRow()
{
    setRows(rowCount() + 1);
    const int row = rowCount() - 1;
    setCurrentCell(row, qMax(m_fixedCols, currentColumn()));
    return row;
}

void FlexGrid::removeRow(int row)
{
    if (row >= m_fixedRows && row < rowCount())
        QTableWidget::removeRow(row);
}

void FlexGrid::styleCell(int row, int col)
{
    QTableWidgetItem *i = item(row, col);
    if (!i) {
        i = new QTableWidgetItem;
        setItem(row, col, i);
    }
    const bool fixed = row < m_fixedRows || col < m_fixedCols;
    i->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    i->setBackground(fixed ? palette().button() : QBrush());
}

} // namespace platform
