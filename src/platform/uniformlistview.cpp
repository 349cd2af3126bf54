#include "platform/uniformlistview.h"

#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>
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

void UniformListView::doItemsLayout()
{
    const QAbstractItemModel *rows = model();
    const int count = rows ? rows->rowCount(rootIndex()) : 0;
    const QModelIndex last =
        count > 0 ? rows->index(count - 1, modelColumn(), rootIndex()) : QModelIndex();
    // An unchanged grid leaves the list as it is; a changed one asks for a layout later, which
    // the one below makes needless.
    setGridSize(last.isValid() ? sizeHintForIndex(last) : QSize());
    QListView::doItemsLayout();
}

} // namespace platform
