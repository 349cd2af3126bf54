#include "reference/wordlistmodel.h"

#include "platform/textwidths.h"
#include "services/wordtables.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>

WordListModel::WordListModel(QObject *parent) : QAbstractListModel(parent) {}

namespace {
void sortEntries(std::vector<WordListModel::Entry> &entries)
{
    // Most comparisons are settled by the keys' first eight characters taken as two numbers
    // (shorter keys filled out with zeros, which sort first as a shorter text does): a clinic's
    // words often share their first four. Only keys alike that far are compared as texts.
    struct Item
    {
        quint64 head[2];
        quint32 at;
    };
    std::vector<Item> items(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString &k = entries[i].key;
        Item &item = items[i];
        item.at = quint32(i);
        for (int half = 0; half < 2; ++half) {
            quint64 h = 0;
            for (qsizetype c = 4 * half; c < 4 * half + 4; ++c)
                h = h << 16 | (c < k.size() ? k[c].unicode() : 0);
            item.head[half] = h;
        }
    }
    std::sort(items.begin(), items.end(), [&entries](const Item &x, const Item &y) {
        if (x.head[0] != y.head[0])
            return x.head[0] < y.head[0];
        if (x.head[1] != y.head[1])
            return x.head[1] < y.head[1];
        const WordListModel::Entry &a = entries[x.at], &b = entries[y.at];
        if (int c = a.key.compare(b.key))
            return c < 0;
        if (int c = a.word.compare(b.word))
            return c < 0;
        return a.rowid < b.rowid;
    });
    std::vector<WordListModel::Entry> sorted;
    sorted.reserve(entries.size());
    for (const Item &i : items)
        sorted.push_back(std::move(entries[i.at]));
    entries = std::move(sorted);
}

} // namespace

std::vector<WordListModel::Entry> WordListModel::sorted(std::vector<wordtables::WordRow> rows)
{
    std::vector<Entry> out;
    out.reserve(rows.size());
    for (auto &r : rows) {
        QString key = r.word.toCaseFolded();
        out.push_back({r.rowid, std::move(r.word), std::move(key)});
    }
    sortEntries(out);
    return out;
}

std::vector<WordListModel::Entry> WordListModel::read(const char *table)
{
    std::vector<Entry> out;
    wordtables::eachWordRow(table, [&out](qint64 rowid, QByteArrayView bytes) {
        QString word = QString::fromUtf8(bytes);
        QString key = word.toCaseFolded();
        out.push_back({rowid, std::move(word), std::move(key)});
    });
    sortEntries(out);
    return out;
}

void WordListModel::setEntries(std::vector<Entry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int WordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant WordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_entries[size_t(index.row())].word;
    return QVariant();
}

int WordListModel::rowOf(qint64 rowid) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].rowid == rowid)
            return int(i);
    return -1;
}

int WordListModel::findPrefix(const QString &typed) const
{
    if (typed.isEmpty())
        return -1;
    // Rows are in folded-key order, so the rows starting with the typed text form one run that
    // begins at the first key not below it.
    const QString prefix = typed.toCaseFolded();
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), prefix,
                               [](const Entry &e, const QString &p) { return e.key < p; });
    if (it == m_entries.end() || !it->key.startsWith(prefix))
        return -1;
    return int(it - m_entries.begin());
}

int widestWordWidth(const QFont &font, const std::vector<WordListModel::Entry> &entries)
{
    static const QByteArray blanks("  ");
    return platform::TextWidths::of(font)->widest(
        entries.size(), [&entries](size_t i, QByteArray &scratch) {
            scratch = entries[i].word.toUtf8();
            return platform::TextWidths::Pieces{scratch, blanks};
        });
}

QSize WordRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (m_height < 0 || option.font != m_heightFont) {
        m_height = QStyledItemDelegate::sizeHint(option, index).height();
        m_heightFont = option.font;
    }
    return QSize(m_width, m_height);
}

void WordRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    if (opt.font != m_paintFont || margin != m_margin) {
        // The row width is the widest text's and two blanks: those must hold the margins
        // the style keeps on either side of the text, or the style would cut the widest text.
        m_paintFont = opt.font;
        m_margin = margin;
        m_blanksHoldMargins =
            QFontMetrics(opt.font).horizontalAdvance(QStringLiteral("  ")) > 2 * margin;
    }
    // The style lays a row's text out to size it, again to elide it and once more to draw it.
    // A row here is one line that fits the row width: it is drawn once, where the style draws
    // it. Anything else is left to the style.
    const bool oneLine =
        m_blanksHoldMargins && m_width > 0 && opt.rect.width() >= m_width &&
        !(opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDecoration)) &&
        !(opt.state & QStyle::State_Editing) &&
        opt.displayAlignment == (Qt::AlignLeft | Qt::AlignVCenter) &&
        opt.direction == Qt::LeftToRight &&
        std::none_of(opt.text.cbegin(), opt.text.cend(), [](QChar c) {
            // Tabs and line breaks are laid out by the style's own rules.
            return c.unicode() < 0x20 || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator;
        });
    if (!oneLine) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->setPen(opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    painter->drawText(opt.rect.adjusted(margin, 0, -margin, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, opt.text);
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = opt.palette.color(
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
            opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}
