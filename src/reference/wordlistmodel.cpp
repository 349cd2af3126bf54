#include "reference/wordlistmodel.h"

#include "platform/textwidths.h"
#include "platform/utf8.h"
#include "services/wordtables.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cstring>

namespace {
constexpr qsizetype Header = 16; // a row's id, key length and text length

struct Row
{
    qint64 rowid;
    QByteArrayView key, text;
};

Row rowAt(const QByteArray &bytes, qsizetype at)
{
    const char *p = bytes.constData() + at;
    qint64 rowid;
    quint32 keyLength, textLength;
    std::memcpy(&rowid, p, 8);
    std::memcpy(&keyLength, p + 8, 4);
    std::memcpy(&textLength, p + 12, 4);
    return {rowid, QByteArrayView(p + Header, keyLength),
            QByteArrayView(p + Header + keyLength, textLength)};
}

// A key's first eight bytes, filled out with zeros (a shorter text sorts first), as one number
// that orders as the texts' UTF-16 code units do: the lead bytes of the characters beyond U+FFFF
// (F0 to F4) go before those of U+E000 to U+FFFF (EE and EF).
quint64 headOf(const char *key, qsizetype length)
{
    quint64 h = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        const uchar b = i < length ? uchar(key[i]) : 0;
        h = h << 8 | (b < 0xEE ? b : b >= 0xF0 ? b - 2 : b + 5);
    }
    return h;
}
} // namespace

void WordBlock::add(qint64 rowid, QByteArrayView word)
{
    // The key is folded a character at a time as it is read, as QString folds it; a fold may take
    // up to half as many bytes again (U+023A is two bytes, its fold three).
    using namespace platform;
    const qsizetype at = m_size;
    const qsizetype n = word.size();
    // Grown by half again each time: few reallocations for many rows.
    if (at + Header + 3 * n > m_bytes.size())
        m_bytes.resize(std::max(at + Header + 3 * n, at + at / 2 + 4096));
    char *const key = m_bytes.data() + at + Header;
    char *k = key;
    const auto *p = reinterpret_cast<const uchar *>(word.data());
    const uchar *const end = p + n;
    bool invalid = false;
    while (p < end && !invalid) {
        if (*p < 0x80) {
            *k++ = char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
            ++p;
            continue;
        }
        char32_t c = 0;
        p = utf8::decode(p, end, &c, &invalid);
        k = utf8::encode(QChar::toCaseFolded(c), k);
    }
    if (invalid) {
        // Stray bytes: the word as the list shows it, which is valid UTF-8.
        add(rowid, QString::fromUtf8(word).toUtf8());
        return;
    }
    const auto keyLength = quint32(k - key);
    const auto textLength = quint32(n);
    char *const header = m_bytes.data() + at;
    std::memcpy(header, &rowid, 8);
    std::memcpy(header + 8, &keyLength, 4);
    std::memcpy(header + 12, &textLength, 4);
    if (n > 0)
        std::memcpy(k, word.data(), size_t(n));
    m_size = at + Header + keyLength + textLength;
    m_items.push_back({headOf(key, keyLength), at});
}

void WordBlock::sort()
{
    // Most comparisons are settled by the keys' heads: a clinic's words often share their first
    // four letters, rarely their first eight. Only keys alike that far are compared as texts.
    std::sort(m_items.begin(), m_items.end(), [this](const Item &x, const Item &y) {
        if (x.head != y.head)
            return x.head < y.head;
        const Row a = rowAt(m_bytes, x.at), b = rowAt(m_bytes, y.at);
        using platform::utf8::compareAsUtf16;
        if (int c = compareAsUtf16(a.key.data(), a.key.size(), b.key.data(), b.key.size()))
            return c < 0;
        if (int c = compareAsUtf16(a.text.data(), a.text.size(), b.text.data(), b.text.size()))
            return c < 0;
        return a.rowid < b.rowid;
    });
}

qint64 WordBlock::rowid(size_t i) const
{
    return rowAt(m_bytes, m_items[i].at).rowid;
}

QByteArrayView WordBlock::text(size_t i) const
{
    return rowAt(m_bytes, m_items[i].at).text;
}

int WordBlock::findPrefix(const QString &typed) const
{
    if (typed.isEmpty())
        return -1;
    // Rows are in key order, so the rows whose key starts with the typed text form one run that
    // begins at the first key not below it.
    const QByteArray prefix = typed.toCaseFolded().toUtf8();
    const auto it = std::lower_bound(
        m_items.begin(), m_items.end(), prefix, [this](const Item &item, const QByteArray &p) {
            const QByteArrayView k = rowAt(m_bytes, item.at).key;
            return platform::utf8::compareAsUtf16(k.data(), k.size(), p.constData(), p.size()) < 0;
        });
    if (it == m_items.end() || !rowAt(m_bytes, it->at).key.startsWith(prefix))
        return -1;
    return int(it - m_items.begin());
}

int WordBlock::widestWidth(const QFont &font) const
{
    static const QByteArray blanks("  ");
    return platform::TextWidths::of(font)->widest(size(), [this](size_t i, QByteArray &) {
        return platform::TextWidths::Pieces{text(i), blanks};
    });
}

WordListModel::WordListModel(QObject *parent) : QAbstractListModel(parent) {}

WordBlock WordListModel::read(const char *table)
{
    WordBlock out;
    wordtables::eachWordRow(table,
                            [&out](qint64 rowid, QByteArrayView bytes) { out.add(rowid, bytes); });
    return out;
}

void WordListModel::setWords(WordBlock words)
{
    beginResetModel();
    m_words = std::move(words);
    endResetModel();
}

int WordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_words.size());
}

QVariant WordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_words.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_words.word(size_t(index.row()));
    return QVariant();
}

int WordListModel::rowOf(qint64 rowid) const
{
    for (size_t i = 0; i < m_words.size(); ++i)
        if (m_words.rowid(i) == rowid)
            return int(i);
    return -1;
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
        m_paintWidths = platform::TextWidths::of(opt.font);
        const QFontMetricsF fm(opt.font);
        m_ascent = fm.ascent();
        m_lineHeight = fm.ascent() + fm.descent();
    }
    // Saves: two of the style's three layouts of each row drawn, 7 % of a Go's press to list
    // drawn (bench_search, Go Smith*: 4.2 of 61 million instructions).
    // The style lays a row's text out to size it, again to elide it and once more to draw it.
    // A row here is one line that fits the row width, of characters the font itself holds: it
    // is drawn once, where the style draws it. Anything else (another font's characters make a
    // line of another height) is left to the style.
    const bool oneLine =
        m_blanksHoldMargins && m_width > 0 && opt.rect.width() >= m_width &&
        !(opt.features & (QStyleOptionViewItem::WrapText | QStyleOptionViewItem::HasCheckIndicator |
                          QStyleOptionViewItem::HasDecoration)) &&
        !(opt.state & QStyle::State_Editing) &&
        opt.displayAlignment == (Qt::AlignLeft | Qt::AlignVCenter) &&
        opt.direction == Qt::LeftToRight &&
        std::all_of(opt.text.cbegin(), opt.text.cend(), [this](QChar c) {
            return m_paintWidths->oneByOne(c.unicode()) && m_paintWidths->held(c.unicode());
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
    // The line is the font's own height, centred as the style centres it: rounded to whole
    // pixels.
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    const int top = textRect.y() + (textRect.height() - qRound(m_lineHeight)) / 2;
    painter->drawText(QPointF(textRect.x(), top + m_ascent), opt.text);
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
