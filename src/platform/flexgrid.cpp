#include "platform/flexgrid.h"

#include "platform/textwidths.h"
#include "platform/twips.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// A cell's parts (setTextParts), beside its text.
constexpr int PartsRole = Qt::UserRole + 1;

// The room a cell's text keeps from each side of the cell, as the item views draw it.
int textMargin(const QWidget *view)
{
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

// A cell's text as its tool tip: never read as markup, wrapped, and cut with an ellipsis where
// no screen could show it.
QString toolTipFor(const QString &text)
{
    constexpr int most = 4000;
    QString shown = text;
    if (shown.size() > most) {
        shown.truncate(shown.at(most - 1).isHighSurrogate() ? most - 1 : most);
        shown += QChar(0x2026);
    }
    return QStringLiteral("<p style='white-space:pre-wrap'>") + shown.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// Narrows the widest of the given columns alike until their widths add up to target (each keeps
// a pixel at least); returns what they add up to.
int squeeze(QVector<int> &width, const QVector<int> &columns, int target)
{
    std::vector<int> sorted;
    for (const int c : columns)
        sorted.push_back(width[c]);
    std::sort(sorted.begin(), sorted.end());
    const int count = int(sorted.size());
    int left = target, cap = -1;
    for (int i = 0; i < count && cap < 0; ++i) {
        if (qint64(sorted[size_t(i)]) * (count - i) > left)
            cap = std::max(1, left / (count - i));
        else
            left -= sorted[size_t(i)];
    }
    int sum = 0;
    for (const int c : columns) {
        if (cap >= 0)
            width[c] = std::min(width[c], cap);
        sum += width[c];
    }
    return sum;
}
} // namespace

// Cells as the item views draw them, with two differences: where text wraps, a run too wide for
// its line gets a break opportunity between each of its characters (the views' word wrap would
// cut it off), and a cell whose text does not show whole has it as its tool tip.
class FlexGrid::CellDelegate : public QStyledItemDelegate
{
public:
    explicit CellDelegate(FlexGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event && event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
            const QString text = index.data(Qt::DisplayRole).toString();
            const QSize need = sizeHint(option, index);
            if (!text.isEmpty() &&
                (need.width() > option.rect.width() || need.height() > option.rect.height())) {
                QToolTip::showText(event->globalPos(), toolTipFor(text), view->viewport(),
                                   option.rect);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = m_grid->shownText(index, option->text);
        if ((option->features & QStyleOptionViewItem::WrapText) && option->rect.isValid())
            option->text =
                m_grid->breakLongRuns(option->text, option->rect.width() - 2 * textMargin(m_grid));
    }

private:
    FlexGrid *m_grid;
};

// The header row drawn above the rows, so that it stays in view while they scroll: row 0's cells
// as the grid draws them, at the height the fit gives that row.
class FlexGrid::HeaderRow : public QHeaderView
{
public:
    explicit HeaderRow(FlexGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        // Columns are as narrow as the fit makes them (an empty fixed column is a few pixels).
        setMinimumSectionSize(1);
    }

    QSize sizeHint() const override { return QSize(length(), m_grid->m_headerHeight); }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        m_grid->paintHeaderCell(painter, rect, logicalIndex);
    }

private:
    FlexGrid *m_grid;
};

FlexGrid::FlexGrid(QWidget *parent) : QTableWidget(parent)
{
    setHorizontalHeader(new HeaderRow(this));
    setItemDelegate(new CellDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_headerHeight = verticalHeader()->defaultSectionSize();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    QAbstractItemModel *m = model();
    connect(m, &QAbstractItemModel::rowsInserted, this, &FlexGrid::showHeaderRow);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &FlexGrid::showHeaderRow);
    connect(m, &QAbstractItemModel::modelReset, this, &FlexGrid::showHeaderRow);
    connect(m, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                if (from.row() == 0)
                    headerTextChanged(from.column(), to.column());
            });
    setRowCount(2);
    setColumnCount(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            styleCell(r, c);
}

FlexGrid::~FlexGrid()
{
    // The model empties itself as the view's children go: nothing here is left to follow it.
    disconnect(model(), nullptr, this, nullptr);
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
    showHeaderRow();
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
    QTableWidgetItem *i = item(row, col);
    if (m_hasParts && i->data(PartsRole).isValid())
        i->setData(PartsRole, QVariant());
    i->setText(text);
}

void FlexGrid::setTextParts(int row, int col, const QStringList &parts)
{
    setTextMatrix(row, col, parts.join(QLatin1Char(' ')));
    if (parts.size() > 1 && item(row, col)) {
        m_hasParts = true;
        item(row, col)->setData(PartsRole, parts);
    }
}

void FlexGrid::setColWidth(int col, int twips)
{
    setColumnWidth(col, px(twips));
}

// A grid's text is measured from its characters' steps where they shape one by one (TextWidths):
// a column is given a few pixels more, and a wrapped cell's lines are counted from them unless a
// line's end is too close to call. Any other text is shaped.
namespace {
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029;
}

// The widest run of text between two line-break opportunities that a line of lineWidth takes
// whole; a wider one is broken anywhere.
float widestRun(int lineWidth)
{
    return float(lineWidth - 1);
}

// Calls wide(from, to, width) for each run of text between blanks and line-break
// opportunities (as Unicode gives them) that is wider than limit, in order. Only the pieces
// between blanks that are wider than limit are looked into.
template <class Wide>
void runsWiderThan(TextWidths &widths, QStringView text, const float &limit, Wide wide)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBlank(text[i]))
            continue;
        const QStringView piece = text.mid(from, i - from);
        if (!piece.isEmpty() && widths.width(piece) > limit) {
            QTextBoundaryFinder rules(QTextBoundaryFinder::Line, piece.data(), piece.size());
            qsizetype start = 0;
            for (qsizetype at = rules.toNextBoundary(); at > 0; at = rules.toNextBoundary()) {
                const float w = widths.width(piece.mid(start, at - start));
                if (w > limit)
                    wide(from + start, from + at, w);
                start = at;
            }
        }
        from = i + 1;
    }
}

// The widest run of text between line-break opportunities, with a few pixels more, or
// atLeast when none is wider.
float longestRun(TextWidths &widths, QStringView text, float atLeast)
{
    float best = atLeast;
    runsWiderThan(widths, text, best,
                  [&best](qsizetype, qsizetype, float w) { best = w + TextWidths::slack(w); });
    return best;
}

// Saves: a wrapped cell's height from its characters' steps, where the delegate would lay its
// text out (QTextLayout) for every cell of every fit; bench_charts (nurse chart, observations).
// Counts a wrapped cell's lines, its scratch kept from cell to cell.
class LineCount
{
public:
    explicit LineCount(TextWidths &widths) : m_widths(widths) {}

    // How many lines the item views' word wrap makes of text at lineWidth, or 0 when that cannot
    // be told without laying it out (a line's end too close to call, a run too wide for a line,
    // a blank line, or text that is not printable ASCII). A line ends at the last break before
    // its text (spaces at the end left out, the kerning with the next character and the last
    // glyph's overhang in) would overrun.
    int operator()(const QString &text, int lineWidth)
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
                if (!m_widths.oneByOne(c))
                    return 0;
                m_prefix[size_t(i) + 1] = m_prefix[size_t(i)] + m_widths.step(previous, c);
                previous = c;
            }
            // The width of characters from..to at a line's start, and with what the kerning
            // with the next character adds.
            const auto alone = [&](int from, int to) {
                return m_prefix[size_t(to)] - m_prefix[size_t(from) + 1] +
                       m_widths.step(0, paragraph[from].unicode());
            };
            const auto width = [&](int from, int to) {
                float w = alone(from, to);
                if (to < n) {
                    const char16_t next = paragraph[to].unicode();
                    w += m_widths.step(paragraph[to - 1].unicode(), next) - m_widths.step(0, next);
                }
                return w;
            };
            const auto trimmed = [&paragraph](int from, int to) {
                while (to > from && paragraph[to - 1] == u' ')
                    --to;
                return to;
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
            // fitted: the last break whose text fits on the line begun at start.
            int start = 0, fitted = 0;
            for (int at = 1; at <= n;) {
                if (!m_breaks[size_t(at)]) {
                    ++at;
                    continue;
                }
                const int runEnd = trimmed(fitted, at);
                if (runEnd > fitted && alone(fitted, runEnd) > widestRun(lineWidth))
                    return 0;
                const int end = trimmed(start, at);
                if (end == start)
                    return 0;
                const float w = width(start, end);
                if (w + m_widths.overhang(paragraph[end - 1].unicode()) <= lineWidth - close) {
                    fitted = at++;
                } else if (w > lineWidth + close && fitted > start) {
                    ++lines; // the text up to the last break that fitted
                    start = fitted;
                } else {
                    return 0;
                }
            }
            ++lines;
        }
        return lines;
    }

private:
    TextWidths &m_widths;
    std::vector<float> m_prefix;
    std::vector<bool> m_breaks;
};
} // namespace

// With a fixed row, row 0 is drawn by the header row, which stays in view, and hidden among the
// rows; its cells stay where every reader of the grid finds them.
void FlexGrid::showHeaderRow()
{
    const bool header = m_fixedRows > 0 && rowCount() > 0;
    if (rowCount() > 0 && isRowHidden(0) != header)
        setRowHidden(0, header);
    if (horizontalHeader()->isHidden() == header)
        horizontalHeader()->setVisible(header);
}

// Screen readers name each column after its cell in the header row.
void FlexGrid::headerTextChanged(int first, int last)
{
    for (int c = std::max(first, 0); c <= last && c < columnCount(); ++c) {
        const QString text = TextMatrix(0, c);
        if (QTableWidgetItem *h = horizontalHeaderItem(c)) {
            if (h->text() != text)
                h->setText(text);
        } else if (!text.isEmpty()) {
            setHorizontalHeaderItem(c, new QTableWidgetItem(text));
        }
    }
}

void FlexGrid::paintHeaderCell(QPainter *painter, const QRect &rect, int col) const
{
    const QModelIndex index = model()->index(0, col);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    const int grid = showGrid() ? 1 : 0;
    option.rect = rect.adjusted(0, 0, -grid, -grid);
    itemDelegateForIndex(index)->paint(painter, option, index);
    if (grid) {
        const QColor colour = QColor::fromRgba(
            QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
        painter->setPen(QPen(colour, 0, gridStyle()));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    }
}

void FlexGrid::initViewItemOption(QStyleOptionViewItem *option) const
{
    QTableWidget::initViewItemOption(option);
    // A tall row reads from its top, and a cell cut at the grid's height shows its start.
    if (m_wrap)
        option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
}

TextWidths &FlexGrid::textWidths() const
{
    if (!m_widths || !m_widths->sameFont(font()))
        m_widths = TextWidths::of(font());
    return *m_widths;
}

QString FlexGrid::breakLongRuns(const QString &text, int lineWidth) const
{
    if (text.isEmpty() || lineWidth <= 0)
        return text;
    QString out;
    qsizetype copied = 0;
    const float limit = widestRun(lineWidth);
    runsWiderThan(textWidths(), text, limit, [&](qsizetype from, qsizetype to, float) {
        out += QStringView(text).mid(copied, from - copied);
        const QStringView run = QStringView(text).mid(from, to - from);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, run.data(), run.size());
        qsizetype start = 0;
        for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
            if (start > 0)
                out += QChar(0x200B); // zero width space: a line may break here
            out += run.mid(start, at - start);
            start = at;
        }
        copied = to;
    });
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

// A cell's text as drawn: a cell of parts whose column is narrower than its text shows each part
// on a line of its own.
QString FlexGrid::shownText(const QModelIndex &index, const QString &text) const
{
    if (!m_hasParts || !m_fit)
        return text;
    const QVariant parts = index.data(PartsRole);
    if (!parts.isValid() ||
        int(std::ceil(textWidths().atMost(text))) + cellMargin() <= columnWidth(index.column()))
        return text;
    return parts.toStringList().join(QLatin1Char('\n'));
}

// The room a fitted column keeps beside its text: the focus frame's margins, the grid line and a
// little more.
int FlexGrid::cellMargin() const
{
    return 2 * textMargin(this) + (showGrid() ? 1 : 0) + 2;
}

void FlexGrid::setFitColumns(bool wrap, qreal lastShare, Narrowing narrowing)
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
    m_narrowing = narrowing;
    // Columns wider than the view together are read a pixel at a time.
    if (narrowing == Narrowing::ScrollSideways)
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(wrap);
    contentChanged();
}

void FlexGrid::setWholeColumn(int col, bool whole)
{
    if (col < 0)
        return;
    if (m_whole.size() <= col)
        m_whole.resize(col + 1);
    m_whole[col] = whole;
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

// The view's room changes with the grid's size, with its scroll bars coming and going and with
// the header row's height.
bool FlexGrid::viewportEvent(QEvent *e)
{
    const bool done = QTableWidget::viewportEvent(e);
    if (e->type() == QEvent::Resize && m_fit && !m_fitting)
        fitColumns();
    return done;
}

bool FlexGrid::isFitted() const
{
    return m_fit && !m_fitPending && m_fittedContent == m_content &&
           m_fittedRoom == viewport()->width() &&
           m_fittedHeight == (m_wrap ? viewport()->height() : 0);
}

// What the fit knows of a cell's text: its widest line, all its lines side by side, and how many
// lines it has (0, 1, or 2 for more).
struct FlexGrid::CellText
{
    float widest = 0;
    float total = 0;
    quint8 lines = 0;
};

void FlexGrid::fitColumns()
{
    m_fitPending = false;
    const int cols = columnCount();
    if (!m_fit || cols == 0 || m_fitting)
        return;
    if (!m_widths || !m_widths->sameFont(font()))
        m_fittedContent = ~quint64(0);
    TextWidths &widths = textWidths();
    const int room = viewport()->width();
    // Only wrapped rows follow the view's height.
    int height = m_wrap ? viewport()->height() : 0;
    if (m_fittedContent == m_content && m_fittedRoom == room && m_fittedHeight == height)
        return;
    const QScopedValueRollback<bool> busy(m_fitting, true);
    const int margin = cellMargin();
    const int rows = rowCount();
    const int last = cols - 1;
    std::vector<CellText> cells(size_t(rows) * cols);
    const bool scroll = m_narrowing == Narrowing::ScrollSideways;
    // Per column: the widest line; the widest run between line breaks in the header and in the
    // entries (down to where a column may give up room); the widest line of a whole column's
    // entries or the widest part of a cell of parts; whether it has cells of parts.
    QVector<float> natural(cols, 0), headerRun(cols, 0), run(cols, 0), kept(cols, 0);
    QVector<bool> parted(cols, false);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QTableWidgetItem *i = item(r, c);
            if (!i)
                continue;
            const QString text = i->text();
            if (text.isEmpty())
                continue;
            CellText &cell = cells[size_t(r) * cols + c];
            int count = 0;
            for (const QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
                ++count;
                const float w = widths.atMost(line);
                cell.widest = std::max(cell.widest, w);
                cell.total += w;
            }
            cell.lines = quint8(std::min(count, 2));
            natural[c] = std::max(natural[c], cell.widest);
            if (!m_wrap || (c == last && !scroll))
                continue;
            const QVariant parts = m_hasParts ? i->data(PartsRole) : QVariant();
            if (r < m_fixedRows) {
                headerRun[c] = longestRun(widths, text, headerRun[c]);
            } else if (isWhole(c)) {
                kept[c] = std::max(kept[c], cell.widest);
            } else if (parts.isValid()) {
                parted[c] = true;
                for (const QString &part : parts.toStringList())
                    kept[c] = std::max(kept[c], widths.atMost(part));
            } else if (cell.widest > run[c]) {
                run[c] = longestRun(widths, text, run[c]);
            }
        }
    const auto whole = [margin](float w) { return int(std::ceil(w)) + margin; };
    QVector<int> width(cols);
    int others = 0;
    for (int c = 0; c < cols; ++c) {
        width[c] = whole(natural[c]);
        if (c < last)
            others += width[c];
    }
    if (!m_wrap || others + width[last] <= room) {
        width[last] = std::max(width[last], room - others);
    } else {
        // The last column keeps its share where it can: the others give up room down to their
        // longest run, a whole column down to its entries' width, a column of parts down to its
        // widest part. An entry's run wider than a third of the view need not be kept whole.
        QVector<int> least(cols);
        for (int c = 0; c < cols; ++c) {
            const int entries =
                scroll ? std::min(whole(run[c]), room / 3) : whole(std::max(run[c], kept[c]));
            least[c] = std::min(width[c], std::max({whole(headerRun[c]), whole(kept[c]), entries}));
        }
        const int lastWants =
            std::max(std::min(width[last], int(room * m_lastShare)), scroll ? least[last] : 0);
        const bool keepShare = m_narrowing == Narrowing::KeepLastShare;
        int leastOthers = 0;
        for (int c = 0; c < last; ++c)
            leastOthers += least[c];
        if (keepShare) {
            // An entry's run is kept whole when it fits the room the last column's share and
            // the other columns leave its column; a wider one (a name of thousands of letters)
            // breaks anywhere. Headers stay whole.
            for (int c = 0; c < last; ++c) {
                if (isWhole(c) || parted[c])
                    continue;
                const int share = room - lastWants - (leastOthers - least[c]);
                if (whole(run[c]) > share) {
                    const int headerOnly = std::min(width[c], whole(headerRun[c]));
                    leastOthers -= least[c] - headerOnly;
                    least[c] = headerOnly;
                }
            }
        }
        // The columns that wrap give up room alike for their slack; a column of parts shows them
        // on lines of their own once it is narrower than its text, so it gives up all its slack,
        // and only where the others' is not enough.
        const auto slackOf = [&](bool parts) {
            int slack = 0;
            for (int c = 0; c < last; ++c)
                if (parted[c] == parts)
                    slack += width[c] - least[c];
            return slack;
        };
        const auto giveUp = [&](bool parts, int excess) {
            const int slack = slackOf(parts);
            if (excess <= 0 || slack == 0)
                return;
            excess = std::min(excess, slack);
            for (int c = 0; c < last; ++c)
                if (parted[c] == parts) {
                    const int given = parts ? width[c] - least[c]
                                            : int(qint64(excess) * (width[c] - least[c]) / slack);
                    width[c] -= given;
                    others -= given;
                }
        };
        if (others - (room - lastWants) > slackOf(false))
            giveUp(true, others - (room - lastWants));
        giveUp(false, others - (room - lastWants));
        if (scroll) {
            width[last] = std::max(room - others, least[last]);
        } else {
            // The last column takes the room left. Only where that is less than it keeps do the
            // widest of the others give up more room alike (their text then breaks anywhere):
            // the columns that wrap while they keep a few characters, else all of them.
            const int few = whole(4.0f * float(fontMetrics().averageCharWidth()));
            // Keeping its share, the last column still gives way to the headers and the runs
            // kept whole, down to a few characters.
            const int keeps = keepShare ? std::min(lastWants, std::max(few, room - leastOthers))
                                        : std::min(lastWants, few);
            const int target = room - keeps;
            if (others > target) {
                QVector<int> wrapping, all;
                int wholeWidth = 0;
                for (int c = 0; c < last; ++c) {
                    all.append(c);
                    if (isWhole(c) || parted[c])
                        wholeWidth += width[c];
                    else
                        wrapping.append(c);
                }
                others = target - wholeWidth >= few * int(wrapping.size())
                             ? wholeWidth + squeeze(width, wrapping, target - wholeWidth)
                             : squeeze(width, all, target);
            }
            width[last] = std::max(room - others, 1);
        }
    }
    for (int c = 0; c < cols; ++c)
        setColumnWidth(c, width[c]);
    if (m_wrap) {
        fitRows(width, cells, margin);
        height = viewport()->height();
    }
    m_fittedContent = m_content;
    m_fittedRoom = room;
    m_fittedHeight = height;
    // The fit may bring or take a scroll bar, or change the header row's height: it is fitted
    // again to the room then left (a few times at most, should the two keep changing places).
    if (viewport()->width() != room || (m_wrap && viewport()->height() != height)) {
        if (++m_refits <= 3)
            scheduleFit();
    } else {
        m_refits = 0;
    }
}

// Each row as tall as its lines need, up to the grid's visible height. A cell's height follows
// from its number of lines, so a cell is laid out only when that number cannot be told from its
// text's widths, and not at all when its text could not show whole anyway.
void FlexGrid::fitRows(const QVector<int> &width, const std::vector<CellText> &cells, int margin)
{
    const int rows = rowCount();
    const int cols = columnCount();
    const int grid = showGrid() ? 1 : 0;
    const int inner = 2 * textMargin(this);
    const int lineSpacing = fontMetrics().lineSpacing();
    const bool header = rows > 0 && !horizontalHeader()->isHidden();
    // A row of one line is as tall as the view makes it when it fits a row to its contents.
    const int first = header ? 1 : 0;
    const int oneLine = rows > first ? verticalHeader()->sectionSizeHint(first)
                                     : verticalHeader()->defaultSectionSize();
    LineCount lineCount(textWidths());
    QHash<int, int> heightOf; // by number of lines, grid line included
    // The most of height that whole lines of text fill (at least one line's row): a cell cut
    // there ends with an ellipsis rather than half a line.
    const qreal textLine = QFontMetricsF(font()).height();
    const auto wholeLines = [&](int height) {
        return std::max(oneLine, int(std::floor(std::floor(height / textLine) * textLine)));
    };
    // The height of row r's cells, at most tallest; 0 for a row without text.
    const auto rowHeightOf = [&](int r, int tallest) {
        int height = oneLine;
        bool empty = true;
        for (int c = 0; c < cols && height < tallest; ++c) {
            const CellText &cell = cells[size_t(r) * cols + c];
            if (cell.lines == 0)
                continue;
            empty = false;
            const int lineWidth = width[c] - grid - inner;
            if (cell.lines == 1 && int(std::ceil(cell.widest)) + margin <= width[c])
                continue;
            if (lineWidth <= 0 || cell.total * 0.9f / float(lineWidth) * lineSpacing > tallest) {
                height = tallest;
                continue;
            }
            const QModelIndex index = model()->index(r, c);
            const int n = lineCount(shownText(index, item(r, c)->text()), lineWidth);
            if (n == 0) {
                height = std::max(height, cellHeight(r, c) + grid);
                continue;
            }
            auto known = heightOf.constFind(n);
            if (known == heightOf.constEnd())
                known = heightOf.insert(n, cellHeight(r, c) + grid);
            height = std::max(height, *known);
        }
        return empty ? 0 : std::min(height, tallest);
    };
    if (header) {
        // The header row takes at most half the grid, the rows the rest.
        const int headerHeight =
            std::max(oneLine, rowHeightOf(0, wholeLines((height() - 2 * frameWidth()) / 2)));
        if (headerHeight != m_headerHeight) {
            m_headerHeight = headerHeight;
            updateGeometries();
        }
    }
    const int tallest = wholeLines(viewport()->height() - grid) + grid;
    QHeaderView *heights = verticalHeader();
    heights->setUpdatesEnabled(false);
    for (int r = first; r < rows; ++r) {
        const int height = rowHeightOf(r, tallest);
        if (height == 0)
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
