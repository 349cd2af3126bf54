/*
 * Holds a table as row, column and cell objects with 1-based access and turns it into RTF markup
 * or a table inserted into a QTextEdit. Counts are set first: setting either count discards every
 * cell and builds empty ones for the new grid, and setting the columns also resets every width.
 * Both outputs take the text of each cell and the running column widths from the same data,
 * converting twips to document pixels for the box.
 */
#include "reports/clsrtftable.h"

#include "platform/rtfwriter.h"
#include "services/runtimeerror.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>

namespace {
constexpr int CellGap = 108; // twips between a cell's edge and its text
// A document's pixel is 1/96 inch whatever the screen, as the RTF writer reads the table back.
constexpr qreal TwipsPerDocumentPixel = 15;
} // namespace

void clsRTFtable::check(qint16 index, qint16 count)
{
    // With a count of zero every index fails, so an empty table has no addressable cell, row or
    // column.
    if (index < 1 || index > count)
        throw RuntimeError(SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

void clsRTFtable::checkCell(qint16 row, qint16 col) const
{
    check(row, Rows());
    check(col, Columns());
}

// Hands out the shared cell itself, so setting its contents changes this table.
std::shared_ptr<clsCell> clsRTFtable::Cell(qint16 row, qint16 col) const
{
    checkCell(row, col);
    return m_cells[row - 1][col - 1];
}

void clsRTFtable::setCell(qint16 row, qint16 col, std::shared_ptr<clsCell> cell)
{
    checkCell(row, col);
    // A null cell may be stored; text() prints it as empty.
    m_cells[row - 1][col - 1] = std::move(cell);
}

std::shared_ptr<clsRow> clsRTFtable::Row(qint16 index) const
{
    check(index, Rows());
    return m_rows[index - 1];
}

void clsRTFtable::setRow(qint16 index, std::shared_ptr<clsRow> row)
{
    check(index, Rows());
    m_rows[index - 1] = std::move(row);
}

std::shared_ptr<clsColumn> clsRTFtable::Column(qint16 index) const
{
    check(index, Columns());
    return m_columns[index - 1];
}

void clsRTFtable::setColumn(qint16 index, std::shared_ptr<clsColumn> column)
{
    check(index, Columns());
    m_columns[index - 1] = std::move(column);
}

void clsRTFtable::setRows(qint16 count)
{
    if (count < 0)
        throw RuntimeError(SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    // All cells are rebuilt, so their contents are lost even when the count is unchanged.
    m_rows.clear();
    for (int i = 0; i < count; ++i)
        m_rows.append(std::make_shared<clsRow>());
    BuildCells();
}

void clsRTFtable::setColumns(qint16 count)
{
    if (count < 0)
        throw RuntimeError(SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    // New columns take the default clsColumn width, replacing any widths set before.
    m_columns.clear();
    for (int i = 0; i < count; ++i)
        m_columns.append(std::make_shared<clsColumn>());
    BuildCells();
}

void clsRTFtable::BuildCells()
{
    m_cells.clear();
    // With no rows or no columns the grid stays empty.
    if (m_rows.isEmpty() || m_columns.isEmpty())
        return;
    m_cells.resize(m_rows.size());
    for (auto &row : m_cells)
        for (int c = 0; c < m_columns.size(); ++c)
            row.append(std::make_shared<clsCell>());
}

QString clsRTFtable::text(int row, int col) const
{
    // Indexes here are 0-based, unlike the public accessors.
    const auto &cell = m_cells[row][col];
    // A cell set to nothing, or holding a null value, prints empty.
    return cell ? cell->Contents().toString() : QString();
}

QByteArray clsRTFtable::markup() const
{
    if (m_rows.isEmpty() || m_columns.isEmpty())
        return QByteArray();
    QByteArray out = "\\par \\trowd";
    if (m_centered)
        out += "\\trqc";
    out += "\\trgaph" + QByteArray::number(CellGap) + "\\trleft" + QByteArray::number(m_left);
    // \cellx gives each cell's right edge from the page's left, so widths are summed: left 36 with
    // two 1600-twip columns gives 1636 and 3236.
    qint64 edge = m_left;
    for (const auto &column : m_columns) {
        // A null column adds no width, leaving its cell's edge where the previous one ended.
        edge += column ? column->xWidth() : 0;
        out += "\\cellx" + QByteArray::number(edge);
    }
    out += "\\pard";
    for (int r = 0; r < m_rows.size(); ++r) {
        out += "\\intbl";
        for (int c = 0; c < m_columns.size(); ++c)
            out += ' ' + platform::rtfText(text(r, c)) + "\\cell";
        out += "\\row\r\n";
    }
    out += "\\pard\r\n\\par\r\n";
    return out;
}

void clsRTFtable::InsertTable(QTextEdit *box) const
{
    if (m_rows.isEmpty() || m_columns.isEmpty() || !box)
        return;
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    // 108 twips of gap become 7.2 pixels of padding, and the default left edge of 36 twips becomes
    // 2.4 pixels.
    format.setCellPadding(qreal(CellGap) / TwipsPerDocumentPixel);
    format.setLeftMargin(qreal(m_left) / TwipsPerDocumentPixel);
    if (m_centered)
        format.setAlignment(Qt::AlignHCenter);
    QVector<QTextLength> widths;
    for (const auto &column : m_columns)
        widths.append(QTextLength(QTextLength::FixedLength,
                                  qreal(column ? column->xWidth() : 0) / TwipsPerDocumentPixel));
    format.setColumnWidthConstraints(widths);

    QTextCursor cursor = box->textCursor();
    // The edit block makes removing the selection and inserting the filled table a single undo
    // step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    QTextTable *table = cursor.insertTable(int(m_rows.size()), int(m_columns.size()), format);
    for (int r = 0; r < m_rows.size(); ++r)
        for (int c = 0; c < m_columns.size(); ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(text(r, c));
    cursor.endEditBlock();
}
