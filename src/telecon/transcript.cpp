#include "telecon/transcript.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <mutex>

namespace telecon {

namespace {

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// What a screen reader (and the accessibility bus) reads: the whole transcript as text.
class TranscriptAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TranscriptAccessible(Transcript *t) : QAccessibleWidget(t, QAccessible::EditableText)
    {
    }
    Transcript *box() const { return static_cast<Transcript *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && box()->hasSelection()) {
            *start = int(box()->selectionStart());
            *end = int(box()->selectionEnd());
        }
    }
    int selectionCount() const override { return box()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { box()->setSelection(start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            box()->setSelection(box()->cursorPosition(), box()->cursorPosition());
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            box()->setSelection(start, end);
    }
    int cursorPosition() const override { return int(box()->cursorPosition()); }
    void setCursorPosition(int position) override
    {
        box()->setSelection(position, position);
        box()->scrollToOffset(position);
    }
    QString text(int start, int end) const override { return box()->text(start, end); }
    int characterCount() const override { return int(box()->characterCount()); }
    QRect characterRect(int offset) const override
    {
        const QRect r = box()->characterRect(offset);
        if (r.isEmpty())
            return r;
        return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint p = box()->viewport()->mapFromGlobal(point);
        if (!box()->viewport()->rect().contains(p))
            return -1;
        return int(box()->offsetAt(p));
    }
    void scrollToSubstring(int start, int) override { box()->scrollToOffset(start); }
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = int(box()->characterCount());
        Q_UNUSED(offset);
        return QString();
    }
};

QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (auto *t = qobject_cast<Transcript *>(object))
        return new TranscriptAccessible(t);
    return nullptr;
}

} // namespace

Transcript::Transcript(QWidget *parent) : QAbstractScrollArea(parent)
{
    static std::once_flag registered;
    std::call_once(registered, [] { QAccessible::installFactory(accessibleFactory); });
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    m_catchUp.setSingleShot(true);
    m_catchUp.setInterval(0);
    connect(&m_catchUp, &QTimer::timeout, this, &Transcript::catchUp);
}

Transcript::~Transcript() = default;

// ---- the line store ----

void Transcript::appendLine(const QString &line)
{
    if (m_unshown == 0)
        m_unshownFrom = m_chars;
    qsizetype from = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (isBreak(line[i])) {
            store(QStringView(line).mid(from, i - from));
            from = i + 1;
        }
    }
    store(QStringView(line).mid(from));
    if (!m_catchUp.isActive())
        m_catchUp.start();
}

void Transcript::store(QStringView text)
{
    // A chunk never grows past its reserved size, so a line's text stays where it was put and
    // no append ever copies the lines before it.
    if (m_chunks.empty() || m_chunks.back().size() + text.size() > m_chunks.back().capacity()) {
        m_chunks.emplace_back();
        m_chunks.back().reserve(qMax(ChunkChars, text.size()));
    }
    QString &chunk = m_chunks.back();
    const qint64 start = m_lines.empty() ? 0 : m_chars + 1;
    m_lines.push_back({start, quint32(m_chunks.size() - 1), quint32(chunk.size())});
    chunk.append(text);
    m_chars = start + text.size();
    ++m_unshown;
}

void Transcript::clear()
{
    const bool hadText = !m_lines.empty();
    QString old;
    if (hadText && QAccessible::isActive())
        old = toPlainText();
    m_catchUp.stop();
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_chars = 0;
    m_anchor = m_position = 0;
    m_unshown = 0;
    m_selecting = false;
    verticalScrollBar()->setRange(0, 0);
    viewport()->update();
#if defined(__GLIBC__)
    // A long transcript held megabytes; give the pages back to the system when the room ends
    // rather than keeping them for the next room.
    if (hadText)
        malloc_trim(0);
#endif
    if (hadText && QAccessible::isActive()) {
        QAccessibleTextRemoveEvent ev(this, 0, old);
        QAccessible::updateAccessibility(&ev);
    }
}

qsizetype Transcript::lengthOf(int index) const
{
    const qint64 end =
        size_t(index) + 1 < m_lines.size() ? m_lines[size_t(index) + 1].start - 1 : m_chars;
    return qsizetype(end - m_lines[size_t(index)].start);
}

QStringView Transcript::viewOf(int index) const
{
    const Line &l = m_lines[size_t(index)];
    return QStringView(m_chunks[l.chunk]).mid(l.offset, lengthOf(index));
}

QString Transcript::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return QString();
    return viewOf(index).toString();
}

int Transcript::lineAt(qint64 offset) const
{
    // The last line starting at or before the offset.
    const auto it = std::upper_bound(m_lines.begin(), m_lines.end(), offset,
                                     [](qint64 o, const Line &l) { return o < l.start; });
    return int(qMax<qint64>(0, (it - m_lines.begin()) - 1));
}

QString Transcript::text(qint64 from, qint64 to) const
{
    from = qBound<qint64>(0, from, m_chars);
    to = qBound<qint64>(from, to < 0 ? m_chars : to, m_chars);
    QString out;
    if (from == to)
        return out;
    out.reserve(qsizetype(to - from));
    for (int i = lineAt(from); i < lineCount(); ++i) {
        const qint64 start = m_lines[size_t(i)].start;
        // The break before this line sits at start - 1.
        if (start > from) {
            if (start - 1 >= to)
                break;
            out += QLatin1Char('\n');
        }
        if (start >= to)
            break;
        const qint64 a = qMax(from, start) - start;
        const qint64 b = qMin<qint64>(to - start, lengthOf(i));
        if (b > a)
            out += viewOf(i).mid(qsizetype(a), qsizetype(b - a));
    }
    return out;
}

QString Transcript::toPlainText() const
{
    return text(0, m_chars);
}

// ---- selection and clipboard ----

QString Transcript::selectedText() const
{
    return text(selectionStart(), selectionEnd());
}

void Transcript::setSelection(qint64 anchor, qint64 position)
{
    anchor = qBound<qint64>(0, anchor, m_chars);
    position = qBound<qint64>(0, position, m_chars);
    if (anchor == m_anchor && position == m_position)
        return;
    m_anchor = anchor;
    m_position = position;
    selectionChanged();
}

void Transcript::selectionChanged()
{
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent ev(this, int(selectionStart()), int(selectionEnd()));
        ev.setCursorPosition(int(m_position));
        QAccessible::updateAccessibility(&ev);
    }
}

void Transcript::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void Transcript::selectAll()
{
    setSelection(0, m_chars);
}

// ---- layout and painting ----

qreal Transcript::wrapWidth() const
{
    return qMax(1, viewport()->width() - 2 * Margin);
}

namespace {
// Breaking a long word "at a word boundary or anywhere" looks for the word's end again on every
// line it fills: a 65,000-character word took half a second. Such a line breaks anywhere.
bool hasLongWord(QStringView text)
{
    constexpr qsizetype LongWord = 1024;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > LongWord)
            return true;
    }
    return false;
}
} // namespace

qreal Transcript::layOut(int index, QTextLayout &layout) const
{
    const QStringView text = viewOf(index);
    layout.setText(text.toString());
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(hasLongWord(text) ? QTextOption::WrapAnywhere
                                         : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    const qreal width = wrapWidth();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        l.setPosition(QPointF(0, height));
        height += l.height();
    }
    layout.endLayout();
    return height;
}

void Transcript::catchUp()
{
    m_catchUp.stop();
    QScrollBar *bar = verticalScrollBar();
    const bool follow = m_unshown > 0 || bar->value() >= bar->maximum();
    // The last page: the lines from lastTop to the end fit in the view. Only they are laid out.
    const int n = lineCount();
    const qreal room = viewport()->height() - 2 * Margin;
    int lastTop = n;
    qreal used = 0;
    while (lastTop > 0) {
        QTextLayout layout;
        const qreal h = layOut(lastTop - 1, layout);
        if (used + h > room && lastTop < n)
            break;
        used += h;
        --lastTop;
    }
    const int maximum = qMax(0, qMin(lastTop, n - 1));
    bar->setRange(0, maximum);
    bar->setPageStep(qMax(1, n - lastTop));
    if (follow)
        bar->setValue(maximum);
    viewport()->update();

    if (m_unshown > 0 && QAccessible::isActive()) {
        QAccessibleTextInsertEvent ev(this, int(m_unshownFrom),
                                      text(m_unshownFrom - (m_unshownFrom > 0 ? 1 : 0), m_chars));
        QAccessible::updateAccessibility(&ev);
    }
    m_unshown = 0;
}

void Transcript::relayout()
{
    if (!m_catchUp.isActive())
        m_catchUp.start();
}

void Transcript::scrollContentsBy(int, int)
{
    // The scroll bar counts lines, not pixels: the whole view changes.
    viewport()->update();
}

void Transcript::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const int n = lineCount();
    const int bottom = viewport()->height();
    QTextLayout::FormatRange selected;
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    selected.format.setBackground(palette().brush(group, QPalette::Highlight));
    selected.format.setForeground(palette().brush(group, QPalette::HighlightedText));
    p.setPen(palette().color(QPalette::Text));
    qreal y = Margin;
    for (int i = verticalScrollBar()->value(); i < n && y < bottom; ++i) {
        QTextLayout layout;
        const qreal h = layOut(i, layout);
        QList<QTextLayout::FormatRange> ranges;
        const qint64 start = m_lines[size_t(i)].start;
        const qint64 a = qMax(selectionStart(), start) - start;
        const qint64 b = qMin<qint64>(selectionEnd() - start, lengthOf(i));
        if (hasSelection() && b > a) {
            selected.start = int(a);
            selected.length = int(b - a);
            ranges.append(selected);
        }
        layout.draw(&p, QPointF(Margin, y), ranges);
        y += h;
    }
}

QRect Transcript::lineRect(int index)
{
    if (m_catchUp.isActive())
        catchUp();
    qreal y = Margin;
    for (int i = verticalScrollBar()->value(); i < lineCount() && y < viewport()->height(); ++i) {
        QTextLayout layout;
        const qreal h = layOut(i, layout);
        if (i == index)
            return QRectF(Margin, y, wrapWidth(), h).toAlignedRect() & viewport()->rect();
        y += h;
    }
    return QRect();
}

qint64 Transcript::offsetAt(const QPoint &pos)
{
    if (m_catchUp.isActive())
        catchUp();
    const int n = lineCount();
    if (n == 0)
        return 0;
    const int top = verticalScrollBar()->value();
    if (pos.y() < Margin)
        return m_lines[size_t(top)].start;
    qreal y = Margin;
    for (int i = top; i < n; ++i) {
        QTextLayout layout;
        const qreal h = layOut(i, layout);
        if (pos.y() < y + h) {
            for (int k = 0; k < layout.lineCount(); ++k) {
                const QTextLine l = layout.lineAt(k);
                if (pos.y() < y + l.y() + l.height() || k == layout.lineCount() - 1)
                    return m_lines[size_t(i)].start + l.xToCursor(pos.x() - Margin);
            }
        }
        y += h;
        if (y >= viewport()->height())
            return m_lines[size_t(i)].start + lengthOf(i);
    }
    return m_chars;
}

QRect Transcript::characterRect(qint64 offset)
{
    if (offset < 0 || offset > m_chars || m_lines.empty())
        return QRect();
    const int index = lineAt(offset);
    const QRect r = lineRect(index);
    if (r.isEmpty())
        return r;
    QTextLayout layout;
    layOut(index, layout);
    const int col = int(offset - m_lines[size_t(index)].start);
    const QTextLine l = layout.lineForTextPosition(col);
    if (!l.isValid())
        return QRect();
    const qreal x = l.cursorToX(col);
    const qreal next = col < layout.text().size() ? l.cursorToX(col + 1) : x + 1;
    return QRectF(Margin + x, r.top() + l.y(), qMax<qreal>(1, next - x), l.height())
        .toAlignedRect();
}

void Transcript::scrollToOffset(qint64 offset)
{
    if (m_catchUp.isActive())
        catchUp();
    if (!m_lines.empty())
        verticalScrollBar()->setValue(lineAt(offset));
}

void Transcript::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void Transcript::changeEvent(QEvent *e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange)
        relayout();
}

bool Transcript::event(QEvent *e)
{
    // Copy and Select All belong to the box while it has the keyboard, not to a window shortcut.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::SelectAll)) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

// ---- keyboard and mouse ----

void Transcript::keyPressEvent(QKeyEvent *e)
{
    QScrollBar *bar = verticalScrollBar();
    if (e->matches(QKeySequence::Copy))
        copy();
    else if (e->matches(QKeySequence::SelectAll))
        selectAll();
    else if (e->matches(QKeySequence::MoveToStartOfDocument) || e->key() == Qt::Key_Home)
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (e->matches(QKeySequence::MoveToEndOfDocument) || e->key() == Qt::Key_End)
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    else {
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

void Transcript::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const qint64 at = offsetAt(e->position().toPoint());
    if (e->modifiers() & Qt::ShiftModifier)
        setSelection(m_anchor, at);
    else
        setSelection(at, at);
    m_selecting = true;
}

void Transcript::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_selecting || !(e->buttons() & Qt::LeftButton))
        return;
    // Dragging past an edge scrolls one line per move.
    const QPoint p = e->position().toPoint();
    if (p.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    setSelection(m_anchor, offsetAt(p));
}

void Transcript::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_selecting)
        return;
    m_selecting = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void Transcript::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || m_lines.empty())
        return;
    // The word under the pointer.
    const qint64 at = offsetAt(e->position().toPoint());
    const int index = lineAt(at);
    const QStringView text = viewOf(index);
    const qint64 start = m_lines[size_t(index)].start;
    qsizetype a = qsizetype(at - start), b = a;
    while (a > 0 && text[a - 1].isLetterOrNumber())
        --a;
    while (b < text.size() && text[b].isLetterOrNumber())
        ++b;
    setSelection(start + a, start + b);
    m_selecting = true;
}

void Transcript::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &Transcript::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction *all = menu.addAction(tr("Select All"), this, &Transcript::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!m_lines.empty());
    menu.exec(e->globalPos());
}

} // namespace telecon
