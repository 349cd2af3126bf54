#include "platform/uniformlistview.h"

#include <QAccessible>
#include <QCursor>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QStylePainter>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Saves: 0.4-0.6 ms of a Go's 5 ms (bench_search, exact first name): a tall scroll bar's groove
// is a gradient with edges that Qt's raster engine splits into dozens of tasks on the global
// thread pool, and the bar is drawn again whenever the list changes.
// Draws a scroll bar's groove once per size, state and palette and copies it after; the rest of
// the bar is drawn as the style draws it. Only a groove that covers the whole bar is kept, so
// the copy is what drawing it would give.
class GrooveKeepingStyle : public QProxyStyle
{
public:
    GrooveKeepingStyle(QStyle *base, QObject *owner) : QProxyStyle(base) { setParent(owner); }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        // A copy is what drawing gives only unscaled and opaque: a scaled screen (a copy at
        // three device pixels a pixel differs) is drawn as the style draws it.
        if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarGroove) ||
            styleHint(SH_ScrollBar_Transient, option, widget) ||
            painter->device()->devicePixelRatio() != 1.0 ||
            painter->worldTransform().type() > QTransform::TxTranslate ||
            painter->opacity() != 1.0 ||
            painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QImage &groove = grooveOf(*bar, widget);
        if (groove.isNull()) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->drawImage(bar->rect.topLeft(), groove);
        QStyleOptionSlider rest = *bar;
        rest.subControls &= ~SC_ScrollBarGroove;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }

private:
    struct Key
    {
        QString style;
        QSize size;
        Qt::Orientation orientation;
        Qt::LayoutDirection direction;
        State state;
        SubControls active;
        QPalette palette;
        QPalette::ColorGroup group;
        bool operator==(const Key &o) const
        {
            return style == o.style && size == o.size && orientation == o.orientation &&
                   direction == o.direction && state == o.state && active == o.active &&
                   group == o.group && palette == o.palette;
        }
    };

    // The groove of a bar so drawn, kept for every list of the program: a window opened again
    // finds its bars' grooves drawn.
    const QImage &grooveOf(const QStyleOptionSlider &bar, const QWidget *widget) const
    {
        static std::vector<std::pair<Key, QImage>> kept;
        Key key{baseStyle()->name(), bar.rect.size(),
                bar.orientation,     bar.direction,
                bar.state,           bar.activeSubControls,
                bar.palette,         bar.palette.currentColorGroup()};
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->first == key) {
                std::rotate(kept.begin(), it, it + 1);
                return kept.front().second;
            }
        if (kept.size() >= 16)
            kept.pop_back();
        kept.insert(kept.begin(), {std::move(key), drawGroove(bar, widget)});
        return kept.front().second;
    }

    // The groove alone, or nothing when it leaves any of the bar uncovered.
    QImage drawGroove(const QStyleOptionSlider &bar, const QWidget *widget) const
    {
        QStyleOptionSlider groove = bar;
        groove.rect.moveTopLeft(QPoint());
        groove.subControls = SC_ScrollBarGroove;
        QImage image(bar.rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return {};
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            QProxyStyle::drawComplexControl(CC_ScrollBar, &groove, &p, widget);
        }
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) != 255)
                    return {};
        }
        // Opaque, it is copied rather than blended.
        return image.convertToFormat(QImage::Format_RGB32);
    }
};

void keepGrooves(QAbstractScrollArea *area)
{
    QStyle *const style = area->style();
    for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        // A style of the same kind, as a widget's own style must be.
        if (QStyle *base = QStyleFactory::create(style->name()))
            bar->setStyle(new GrooveKeepingStyle(base, bar));
    }
}

} // namespace

UniformListView::UniformListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    keepGrooves(this);
}

int UniformListView::laidOutRows() const
{
    // A layout asked for is done before a place is read, as a QListView does.
    const_cast<UniformListView *>(this)->executeDelayedItemsLayout();
    return m_rows;
}

bool UniformListView::isRow(const QModelIndex &index) const
{
    return index.isValid() && index.model() == model() && index.parent() == rootIndex() &&
           index.column() == modelColumn();
}

QModelIndex UniformListView::rowIndex(int row) const
{
    return model()->index(row, modelColumn(), rootIndex());
}

bool UniformListView::rowEnabled(int row) const
{
    return model()->flags(rowIndex(row)) & Qt::ItemIsEnabled;
}

int UniformListView::rowAtHeight(int y) const
{
    return y <= 0 ? 0 : qMin(m_rows - 1, y / m_row.height());
}

bool UniformListView::rowsMeeting(const QRect &area, int *first, int *last) const
{
    // As a list finds them: the rows from the one at the area's top to the one at its bottom,
    // the end of the last row counted as the last row's, and none left of the rows.
    if (m_rows <= 0 || m_row.height() <= 0 || area.right() < 0 || area.bottom() < 0 ||
        area.top() > m_contentsHeight)
        return false;
    *first = rowAtHeight(area.top());
    *last = rowAtHeight(area.bottom());
    return true;
}

QRect UniformListView::contentsRectOf(int row) const
{
    // As wide as the viewport at least, as a list's rows are.
    return QRect(0, row * m_row.height(), qMax(m_row.width(), viewport()->width()), m_row.height());
}

void UniformListView::forgetLayout()
{
    m_rows = 0;
    m_contentsHeight = 0;
}

void UniformListView::doItemsLayout()
{
    // Showing a scroll bar resizes the viewport; the state keeps that from asking another layout.
    const State was = state();
    setState(ExpandingState);
    const QAbstractItemModel *rows = model();
    m_rows = rows && rows->columnCount(rootIndex()) > 0 ? rows->rowCount(rootIndex()) : 0;
    m_row = m_rows > 0 ? sizeHintForIndex(rowIndex(m_rows - 1)) : QSize();
    if (m_rows > 0 && m_row.height() > 0) {
        // Rows past the last place a scroll bar can reach are not laid out.
        m_rows = int(qMin<qint64>(m_rows, INT_MAX / m_row.height()));
        m_contentsHeight = m_rows * m_row.height();
    } else {
        m_contentsHeight = 0;
    }
    resizeContents(qMax(0, m_row.width()), m_contentsHeight);
    QAbstractItemView::doItemsLayout();
    setState(was);
}

void UniformListView::reset()
{
    forgetLayout();
    QListView::reset();
}

void UniformListView::setRootIndex(const QModelIndex &index)
{
    forgetLayout();
    QListView::setRootIndex(index);
}

void UniformListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    forgetLayout();
    QListView::rowsInserted(parent, start, end);
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    forgetLayout();
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void UniformListView::updateGeometries()
{
    QScrollBar *const across = horizontalScrollBar();
    QScrollBar *const down = verticalScrollBar();
    if (geometry().isEmpty() || m_rows <= 0) {
        across->setRange(0, 0);
        down->setRange(0, 0);
    } else {
        // Each bar shows when the contents overflow the viewport, counting the other bar only
        // when that one shows; with both as needed, a bar that need not show is given no range.
        const QSize most = contentsRect().marginsRemoved(viewportMargins()).size();
        const QSize contents(m_row.width(), m_contentsHeight);
        const bool asNeeded = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                              horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        const bool tall = contents.height() > most.height();
        const bool wide = contents.width() > most.width();

        across->setSingleStep(m_row.width());
        across->setPageStep(viewport()->width());
        const bool acrossShows = contents.width() > most.width() - (tall ? down->width() : 0);
        across->setRange(0, asNeeded && !acrossShows ? 0 : contents.width() - viewport()->width());

        if (verticalScrollMode() == ScrollPerItem) {
            // A step a row; a page the rows the viewport holds whole.
            const int page = contents.height() <= viewport()->height() ? m_rows + 1
                             : m_row.height() > 0 ? viewport()->height() / m_row.height()
                                                  : 0;
            down->setSingleStep(1);
            down->setPageStep(page);
            down->setRange(0, m_rows - page);
        } else {
            down->setSingleStep(m_row.height());
            down->setPageStep(viewport()->height());
            const bool downShows =
                contents.height() > most.height() - (wide ? across->height() : 0);
            down->setRange(0,
                           asNeeded && !downShows ? 0 : contents.height() - viewport()->height());
        }
    }
    QAbstractItemView::updateGeometries();
}

int UniformListView::horizontalOffset() const
{
    const QScrollBar *across = horizontalScrollBar();
    return isRightToLeft() ? across->maximum() - across->value() : across->value();
}

int UniformListView::verticalOffset() const
{
    const int value = verticalScrollBar()->value();
    if (verticalScrollMode() == ScrollPerItem && m_rows > 0)
        return value > m_rows + 1 ? 0 : value * m_row.height();
    return value;
}

void UniformListView::scrollContentsBy(int dx, int dy)
{
    // A list stops the scroll to a clicked row that is still to come once the user scrolls;
    // with no places of its own kept, its own scroll does only that.
    QListView::scrollContentsBy(0, 0);
    if (m_rows <= 0)
        return;
    if (verticalScrollMode() == ScrollPerItem && dy != 0) {
        // The bar counts rows; the viewport moves by their height.
        const int now = qBound(0, verticalScrollBar()->value(), m_rows);
        const int before = qBound(0, now + dy, m_rows);
        dy = (before - now) * m_row.height();
    }
    if (isRightToLeft())
        dx = -dx;
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
}

QRect UniformListView::visualRect(const QModelIndex &index) const
{
    if (!isRow(index) || index.row() >= laidOutRows())
        return QRect();
    const QRect rect = contentsRectOf(index.row());
    if (!rect.isValid())
        return rect;
    return rect.translated(-horizontalOffset(), -verticalOffset());
}

int UniformListView::rowAt(const QPoint &point) const
{
    int first, last;
    return rowsMeeting(QRect(point, QSize(1, 1)), &first, &last) ? last : -1;
}

QModelIndex UniformListView::indexAt(const QPoint &point) const
{
    laidOutRows();
    const int row = rowAt(point + QPoint(horizontalOffset(), verticalOffset()));
    if (row < 0)
        return QModelIndex();
    const QModelIndex index = rowIndex(row);
    return visualRect(index).contains(point) ? index : QModelIndex();
}

void UniformListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (index.parent() != rootIndex() || index.column() != modelColumn())
        return;
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    // Rows lie top to bottom: only the vertical bar moves.
    if (hint == EnsureVisible && rect.top() < area.top())
        hint = PositionAtTop;
    else if (hint == EnsureVisible && rect.bottom() > area.bottom())
        hint = PositionAtBottom;
    QScrollBar *const down = verticalScrollBar();
    int value = down->value();
    if (verticalScrollMode() == ScrollPerItem) {
        // The rows the viewport holds whole, the row itself counted, put that row at the bottom.
        const int row = index.row();
        const int held = qBound(1, area.height() / rect.height(), row + 1);
        if (hint == PositionAtTop)
            value = row;
        else if (hint == PositionAtBottom)
            value = row - held + 1;
        else if (hint == PositionAtCenter)
            value = row - held / 2;
    } else if (hint == PositionAtTop) {
        value += rect.top();
    } else if (hint == PositionAtBottom) {
        value += qMin(rect.top(), rect.bottom() - area.height() + 1);
    } else if (hint == PositionAtCenter) {
        value += rect.top() - (area.height() - rect.height()) / 2;
    }
    down->setValue(value);
}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rows = laidOutRows();
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        int row = 0;
        while (row < rows && !rowEnabled(row))
            ++row;
        return row < rows ? rowIndex(row) : QModelIndex();
    }
    const int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious: {
        int to = row - 1;
        while (to >= 0 && !rowEnabled(to))
            --to;
        return to < 0 ? current : rowIndex(to);
    }
    case MoveDown:
    case MoveNext: {
        int to = row + 1;
        while (to < rows && !rowEnabled(to))
            ++to;
        return to >= rows ? current : rowIndex(to);
    }
    case MoveHome:
        return rowIndex(0);
    case MoveEnd:
        return rowIndex(rows - 1);
    case MovePageUp:
    case MovePageDown: {
        if (contentsRectOf(row).isEmpty() || row >= rows)
            return rowIndex(0);
        const int height = viewport()->height();
        if (m_row.height() >= height)
            return moveCursor(action == MovePageUp ? MoveUp : MoveDown, modifiers);
        // A page on, the row that leaves the current one in sight; enabled or not, as a list
        // pages.
        const int page = height / m_row.height() - 1;
        return rowIndex(action == MovePageUp ? qMax(0, row - page) : qMin(rows - 1, row + page));
    }
    case MoveLeft:
    case MoveRight:
        break;
    }
    return current;
}

void UniformListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    laidOutRows();
    const QPoint offset(horizontalOffset(), verticalOffset());
    QItemSelection selection;
    int first, last;
    if (rect.width() == 1 && rect.height() == 1) {
        // A click: the row under it.
        const int row = rowAt(rect.topLeft() + offset);
        if (row >= 0 && rowEnabled(row))
            selection.select(rowIndex(row), rowIndex(row));
    } else if (state() == DragSelectingState) {
        if (rowsMeeting(rect.translated(offset), &first, &last))
            selection.select(rowIndex(first), rowIndex(last));
    } else {
        // From the row at one corner to the row at the other, both enabled.
        const int top = rowAt(rect.topLeft() + offset);
        const int bottom = rowAt(rect.bottomRight() + offset);
        if (top >= 0 && bottom >= 0 && rowEnabled(top) && rowEnabled(bottom))
            selection.select(rowIndex(qMin(top, bottom)), rowIndex(qMax(top, bottom)));
    }
    selectionModel()->select(selection, command);
}

void UniformListView::paintEvent(QPaintEvent *event)
{
    QAbstractItemDelegate *const delegate = itemDelegate();
    int first, last;
    if (!delegate ||
        !rowsMeeting(event->rect().translated(horizontalOffset(), verticalOffset()), &first, &last))
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStylePainter painter(viewport());
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel *const selections = selectionModel();
    // The row under the pointer, as the list's hover follows it.
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = rowIndex(row);
        if (!index.isValid())
            continue;
        option.rect = visualRect(index);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool rowOn = model()->flags(index) & Qt::ItemIsEnabled;
            option.state.setFlag(QStyle::State_Enabled, rowOn);
            option.palette.setCurrentColorGroup(rowOn ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        if (alternatingRowColors()) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);
            // The row's own background; the delegate draws the rest.
            const QStyle::State was = option.state;
            option.state &= ~QStyle::State_Selected;
            painter.drawPrimitive(QStyle::PE_PanelItemViewRow, option);
            option.state = was;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void UniformListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row() < laidOutRows() ? current.row() : -1);
        QAccessible::updateAccessibility(&event);
    }
}

void UniformListView::selectionChanged(const QItemSelection &selected,
                                       const QItemSelection &deselected)
{
    if (QAccessible::isActive()) {
        const std::pair<const QItemSelection *, QAccessible::Event> changes[] = {
            {&selected, QAccessible::SelectionAdd}, {&deselected, QAccessible::SelectionRemove}};
        for (const auto &[rows, what] : changes) {
            const QModelIndex first = rows->indexes().value(0);
            if (!first.isValid())
                continue;
            QAccessibleEvent event(this, what);
            event.setChild(first.row() < laidOutRows() ? first.row() : -1);
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

} // namespace platform
