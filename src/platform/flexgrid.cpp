#include "platform/flexgrid.h"

#include "platform/twips.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <cmath>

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

// Text widths for fitting a grid. Shaping, let alone laying out, every cell of a long grid takes
// far too long, so a text of printable ASCII is measured from the advance of each character
// after the one before it (kerning included), asked of the font once per pair. That is the
// shaped width but for rounding; a column is given a few pixels more, and a wrapped cell's lines
// are counted from it unless a line's end is too close to call. Any other text is shaped.
class FlexGrid::TextWidths
{
public:
    explicit TextWidths(const QFont &font) : m_fm(font), m_fmf(font)
    {
        for (auto &row : m_steps)
            std::fill(std::begin(row), std::end(row), Unknown);
        std::fill(std::begin(m_overhangs), std::end(m_overhangs), -1.0f);
    }

    // One font's widths, shared by every grid that shows it.
    static std::shared_ptr<TextWidths> of(const QFont &font)
    {
        static QHash<QString, std::weak_ptr<TextWidths>> known;
        std::shared_ptr<TextWidths> w = known.value(font.key()).lock();
        if (!w) {
            w = std::make_shared<TextWidths>(font);
            known.insert(font.key(), w);
        }
        return w;
    }

    // At least the shaped width of text, and at most a few pixels more.
    float atMost(QStringView text)
    {
        float sum = 0;
        char16_t previous = 0;
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c < 32 || c > 126)
                return float(m_fm.horizontalAdvance(text.toString()));
            sum += step(previous, c);
            previous = c;
        }
        return previous ? sum + slack(sum) : 0;
    }

    // How many lines the item views' word wrap makes of text at lineWidth, or 0 when that cannot
    // be told without laying it out (a line's end too close to call, a blank line, or text that
    // is not printable ASCII). A line ends at the last word end before its text (spaces at the
    // end left out, the kerning with the next character and the last glyph's overhang in) would
    // overrun; a word wider than the line stands alone on it.
    int wrappedLines(const QString &text, int lineWidth)
    {
        constexpr float close = 0.05f;
        int lines = 0;
        for (const QStringView paragraph : QStringView(text).split(QLatin1Char('\n'))) {
            const int n = int(paragraph.size());
            if (n == 0)
                return 0;
            // prefix[i]: the width of the first i characters, each after the one before it.
            m_prefix.resize(size_t(n) + 1);
            m_prefix[0] = 0;
            char16_t previous = 0;
            for (int i = 0; i < n; ++i) {
                const char16_t c = paragraph[i].unicode();
                if (c < 32 || c > 126)
                    return 0;
                m_prefix[size_t(i) + 1] = m_prefix[size_t(i)] + step(previous, c);
                previous = c;
            }
            const auto width = [&](int from, int to) {
                const char16_t first = paragraph[from].unicode();
                float w = m_prefix[size_t(to)] - m_prefix[size_t(from) + 1] + step(0, first);
                if (to < n) {
                    const char16_t next = paragraph[to].unicode();
                    w += step(paragraph[to - 1].unicode(), next) - step(0, next);
                }
                return w;
            };
            // Words end where the line-break rules allow and after every run of spaces.
            m_breaks.assign(size_t(n) + 1, false);
            QTextBoundaryFinder rules(QTextBoundaryFinder::Line, paragraph.data(), n);
            for (qsizetype at = rules.toNextBoundary(); at > 0; at = rules.toNextBoundary())
                m_breaks[size_t(at)] = true;
            for (int i = 1; i < n; ++i)
                if (paragraph[i - 1] == u' ' && paragraph[i] != u' ')
                    m_breaks[size_t(i)] = true;
            m_breaks[size_t(n)] = true;
            int start = 0, fitted = 0;
            for (int at = 1; at <= n;) {
                if (!m_breaks[size_t(at)]) {
                    ++at;
                    continue;
                }
                int end = at;
                while (end > start && paragraph[end - 1] == u' ')
                    --end;
                if (end == start)
                    return 0;
                const float w = width(start, end);
                if (w + overhang(paragraph[end - 1].unicode()) <= lineWidth - close) {
                    fitted = at++;
                } else if (w > lineWidth + close && fitted > start) {
                    ++lines; // the text up to the last break that fitted
                    start = fitted;
                } else if (w > lineWidth + close) {
                    fitted = at++;
                } else {
                    return 0;
                }
            }
            ++lines;
        }
        return lines;
    }

    bool sameFont(const QFont &font) const { return QFontMetrics(font) == m_fm; }

private:
    // The advance of printable ASCII c after previous (0 at a text's start), kerning included,
    // asked of the font the first time the pair turns up.
    float step(char16_t previous, char16_t c)
    {
        float &v = m_steps[previous ? previous - 31 : 0][c - 32];
        if (v == Unknown) {
            const QChar pair[] = {QChar(previous), QChar(c)};
            v = previous ? float(m_fmf.horizontalAdvance(QString(pair, 2))) - step(0, previous)
                         : float(m_fmf.horizontalAdvance(QString(pair + 1, 1)));
        }
        return v;
    }
    // How far printable ASCII c's glyph reaches past its advance.
    float overhang(char16_t c)
    {
        float &v = m_overhangs[c - 32];
        if (v < 0)
            v = float(std::max(0.0, -m_fmf.rightBearing(QChar(c))));
        return v;
    }
    // How far a sum of steps may be below the width a column needs: rounding to whole pixels,
    // the last glyph's overhang.
    static float slack(float width) { return 3.0f + width / 256; }

    static constexpr float Unknown = -1e9f;
    QFontMetrics m_fm;
    QFontMetricsF m_fmf;
    float m_steps[96][95]; // [0 at a text's start, else previous - 31][character - 32]
    float m_overhangs[95];
    std::vector<float> m_prefix;
    std::vector<bool> m_breaks;
};

void FlexGrid::setFitColumns(bool wrap, qreal lastShare)
{
    if (!m_fit) {
        QAbstractItemModel *m = model();
        connect(m, &QAbstractItemModel::dataChanged, this, &FlexGrid::contentChanged);
        connect(m, &QAbstractItemModel::rowsInserted, this, &FlexGrid::contentChanged);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &FlexGrid::contentChanged);
        connect(m, &QAbstractItemModel::columnsInserted, this, &FlexGrid::contentChanged);
        connect(m, &QAbstractItemModel::columnsRemoved, this, &FlexGrid::contentChanged);
        connect(m, &QAbstractItemModel::modelReset, this, &FlexGrid::contentChanged);
    }
    m_fit = true;
    m_wrap = wrap;
    m_lastShare = qBound(0.0, lastShare, 1.0);
    setWordWrap(wrap);
    contentChanged();
}

void FlexGrid::contentChanged()
{
    ++m_content;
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
    if (!m_widths || !m_widths->sameFont(font())) {
        m_widths = TextWidths::of(font());
        m_fittedContent = ~quint64(0);
    }
    const int room = viewport()->width();
    if (m_fittedContent == m_content && m_fittedRoom == room)
        return;
    const QScopedValueRollback<bool> busy(m_fitting, true);
    // A cell's text stands inside the focus frame's margins and the grid line.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) +
                       (showGrid() ? 1 : 0) + 2;
    TextWidths &widths = *m_widths;
    const int rows = rowCount();
    // Each cell's widest line, and how many lines it has (0, 1, or 2 for more).
    std::vector<float> lineWidth(size_t(rows) * cols, 0);
    std::vector<quint8> lines(size_t(rows) * cols, 0);
    QVector<float> natural(cols, 0), narrow(cols, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QTableWidgetItem *i = item(r, c);
            if (!i)
                continue;
            const QString text = i->text();
            if (text.isEmpty())
                continue;
            const size_t at = size_t(r) * cols + c;
            float widest = 0;
            int count = 0;
            for (const QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
                ++count;
                widest = std::max(widest, widths.atMost(line));
                if (m_wrap)
                    for (const QStringView word :
                         line.tokenize(QLatin1Char(' '), Qt::SkipEmptyParts))
                        narrow[c] = std::max(narrow[c], widths.atMost(word));
            }
            lineWidth[at] = widest;
            lines[at] = quint8(std::min(count, 2));
            natural[c] = std::max(natural[c], widest);
        }
    const auto whole = [margin](float w) { return int(std::ceil(w)) + margin; };
    const int last = cols - 1;
    int others = 0;
    for (int c = 0; c < last; ++c)
        others += whole(natural[c]);
    QVector<int> width(cols);
    for (int c = 0; c < cols; ++c)
        width[c] = whole(natural[c]);
    if (m_wrap && others + width[last] > room) {
        // The last column keeps its share; the others give up room down to their longest word.
        const int lastRoom = std::max(whole(narrow[last]), int(room * m_lastShare));
        const int target = room - lastRoom;
        if (others > target) {
            int slack = 0;
            for (int c = 0; c < last; ++c)
                slack += whole(natural[c]) - whole(narrow[c]);
            const int excess = std::min(others - target, slack);
            others = 0;
            for (int c = 0; c < last; ++c) {
                if (slack > 0)
                    width[c] = whole(natural[c]) -
                               int(qint64(excess) * (whole(natural[c]) - whole(narrow[c])) / slack);
                others += width[c];
            }
        }
        width[last] = std::max(whole(narrow[last]), room - others);
    } else {
        width[last] = std::max(width[last], room - others);
    }
    for (int c = 0; c < cols; ++c)
        setColumnWidth(c, width[c]);
    if (m_wrap)
        fitRows(width, lineWidth, lines, margin);
    m_fittedContent = m_content;
    m_fittedRoom = viewport()->width();
}

// Each row as tall as its lines need. A cell's height follows from its number of lines, so a
// cell is laid out only when that number cannot be told from its text's widths.
void FlexGrid::fitRows(const QVector<int> &width, const std::vector<float> &lineWidth,
                       const std::vector<quint8> &lines, int margin)
{
    const int rows = rowCount();
    const int cols = columnCount();
    const int grid = showGrid() ? 1 : 0;
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    QHash<int, int> heightOf; // by number of lines, grid line included
    const int header = rows > 0 ? verticalHeader()->sectionSizeHint(0) : 0;
    QHeaderView *heights = verticalHeader();
    heights->setUpdatesEnabled(false);
    for (int r = 0; r < rows; ++r) {
        int height = header;
        bool empty = true;
        for (int c = 0; c < cols; ++c) {
            const size_t at = size_t(r) * cols + c;
            if (lines[at] == 0)
                continue;
            empty = false;
            int n = 1;
            if (lines[at] > 1 || int(std::ceil(lineWidth[at])) + margin > width[c])
                n = m_widths->wrappedLines(item(r, c)->text(), width[c] - grid - 2 * textMargin);
            if (n == 0) {
                height = std::max(height, cellHeight(r, c) + grid);
                continue;
            }
            auto known = heightOf.constFind(n);
            if (known == heightOf.constEnd())
                known = heightOf.insert(n, cellHeight(r, c) + grid);
            height = std::max(height, *known);
        }
        if (empty)
            resizeRowToContents(r);
        else if (rowHeight(r) != height)
            heights->resizeSection(r, height);
    }
    heights->setUpdatesEnabled(true);
}

// What the cell's delegate asks for, at its column's width (less the grid line, as drawn).
int FlexGrid::cellHeight(int row, int col) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, columnWidth(col) - (showGrid() ? 1 : 0), std::max(1, rowHeight(row)));
    const QModelIndex index = model()->index(row, col);
    return itemDelegateForIndex(index)->sizeHint(option, index).height();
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
    const bool fixed = row < m_fixedRows || col < m_fixedCols;
    const Qt::ItemFlags flags =
        fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const QBrush background = fixed ? palette().button() : QBrush();
    QTableWidgetItem *i = item(row, col);
    if (!i) {
        // Styled before it joins the grid: one change for the view to hear of, not three.
        i = new QTableWidgetItem;
        i->setFlags(flags);
        if (fixed)
            i->setBackground(background);
        setItem(row, col, i);
        return;
    }
    if (i->flags() != flags)
        i->setFlags(flags);
    if (i->background() != background)
        i->setBackground(background);
}

} // namespace platform
