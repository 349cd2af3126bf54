#include "platform/flexgrid.h"

#include "platform/twips.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>

#include <algorithm>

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

void FlexGrid::setFitColumns(bool wrap, qreal lastShare)
{
    if (!m_fit) {
        QAbstractItemModel *m = model();
        connect(m, &QAbstractItemModel::dataChanged, this, &FlexGrid::scheduleFit);
        connect(m, &QAbstractItemModel::rowsInserted, this, &FlexGrid::scheduleFit);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &FlexGrid::scheduleFit);
        connect(m, &QAbstractItemModel::columnsInserted, this, &FlexGrid::scheduleFit);
        connect(m, &QAbstractItemModel::columnsRemoved, this, &FlexGrid::scheduleFit);
        connect(m, &QAbstractItemModel::modelReset, this, &FlexGrid::scheduleFit);
    }
    m_fit = true;
    m_wrap = wrap;
    m_lastShare = qBound(0.0, lastShare, 1.0);
    setWordWrap(wrap);
    scheduleFit();
}

void FlexGrid::scheduleFit()
{
    // One fit for a whole run of cell changes.
    if (!m_fit || m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, &FlexGrid::fitColumns);
}

// The view's room changes with the grid's size and with its scroll bars coming and going.
bool FlexGrid::viewportEvent(QEvent *e)
{
    const bool done = QTableWidget::viewportEvent(e);
    if (e->type() == QEvent::Resize && m_fit && !m_fitting)
        fitColumns();
    return done;
}

void FlexGrid::fitColumns()
{
    m_fitPending = false;
    const int cols = columnCount();
    if (!m_fit || cols == 0 || m_fitting)
        return;
    const QScopedValueRollback<bool> busy(m_fitting, true);
    // A cell's text stands inside the focus frame's margins and the grid line.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) +
                       (showGrid() ? 1 : 0) + 2;
    const QFontMetrics fm(font());
    QVector<int> natural(cols, margin), narrow(cols, margin);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < cols; ++c) {
            const QTableWidgetItem *i = item(r, c);
            if (!i || i->text().isEmpty())
                continue;
            const QString text = i->text();
            for (const QString &line : text.split(QLatin1Char('\n'))) {
                natural[c] = std::max(natural[c], fm.horizontalAdvance(line) + margin);
                if (m_wrap)
                    for (const QString &word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        narrow[c] = std::max(narrow[c], fm.horizontalAdvance(word) + margin);
            }
        }
    const int last = cols - 1;
    const int room = viewport()->width();
    int others = 0;
    for (int c = 0; c < last; ++c)
        others += natural[c];
    QVector<int> width = natural;
    if (m_wrap && others + natural[last] > room) {
        // The last column keeps its share; the others give up room down to their longest word.
        const int lastRoom = std::max(narrow[last], int(room * m_lastShare));
        const int target = room - lastRoom;
        if (others > target) {
            int slack = 0;
            for (int c = 0; c < last; ++c)
                slack += natural[c] - narrow[c];
            const int excess = std::min(others - target, slack);
            others = 0;
            for (int c = 0; c < last; ++c) {
                if (slack > 0)
                    width[c] = natural[c] - int(qint64(excess) * (natural[c] - narrow[c]) / slack);
                others += width[c];
            }
        }
        width[last] = std::max(narrow[last], room - others);
    } else {
        width[last] = std::max(natural[last], room - others);
    }
    for (int c = 0; c < cols; ++c)
        setColumnWidth(c, width[c]);
    if (m_wrap)
        resizeRowsToContents();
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
