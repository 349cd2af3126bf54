// Hand-made for speed: Qt's QPlainTextEdit, kept to the same 32 MiB (by bytes, or by a maximum
// block count), took about 600 ms per 10,000 short lines (1.5-3 ms here) and 500-850 ms per
// 65,600-character message, the window not answering for up to 1 s (under 0.1 s here; bench_room,
// its phases 2 and 10).
#include "telecon/transcript.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextLayout>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/mman.h>

namespace telecon {

namespace seams {
// store checks this with takeIf after each successful mapping. When it yields, the new pages are
// unmapped and the append fails as if mmap had failed.
platform::Seam<bool> failMapping;
} // namespace seams

namespace {

// These three characters split an appended string into stored lines. A CR is not among them, so a
// CR LF pair leaves the CR at the end of its line.
bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// What a screen reader (and the accessibility bus) reads: the whole transcript as text.
class TranscriptAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // The role is editable text, but state() marks it read-only. Both are set for every transcript
    // this factory wraps.
    explicit TranscriptAccessible(Transcript *t) : QAccessibleWidget(t, QAccessible::EditableText)
    {
    }
    // widget() is the Transcript given to the constructor: accessibleFactory builds this object
    // only after qobject_cast to Transcript succeeds.
    Transcript *box() const { return static_cast<Transcript *>(widget()); }

    // Hands out the text interface this class also implements. Every other interface type is left
    // to QAccessibleWidget.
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

    // Only selection 0 exists. Its offsets count from the oldest character still held, not from
    // the first ever appended, and are narrowed to int.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index == 0 && box()->hasSelection()) {
            *start = int(box()->selectionStart());
            *end = int(box()->selectionEnd());
        }
    }
    int selectionCount() const override { return box()->hasSelection() ? 1 : 0; }
    // There is only one selection, so adding one replaces whatever was selected.
    void addSelection(int start, int end) override { box()->setSelection(start, end); }
    // Removing the selection collapses it onto the cursor position, which keeps the cursor where
    // it was.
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
    // Moving the cursor also clears the selection and brings the offset into view.
    void setCursorPosition(int position) override
    {
        box()->setSelection(position, position);
        box()->scrollToOffset(position);
    }
    QString text(int start, int end) const override { return box()->text(start, end); }
    int characterCount() const override { return int(box()->characterCount()); }
    // The widget answers in viewport coordinates and gives an empty rectangle for a character out
    // of view. The interface wants screen coordinates, so a non-empty rectangle is mapped to
    // global.
    QRect characterRect(int offset) const override
    {
        const QRect r = box()->characterRect(offset);
        if (r.isEmpty())
            return r;
        return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    // A point outside the viewport answers -1 rather than the nearest offset.
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint p = box()->viewport()->mapFromGlobal(point);
        if (!box()->viewport()->rect().contains(p))
            return -1;
        return int(box()->offsetAt(p));
    }
    // Only the start is used: the view scrolls until the step holding that offset is at the top.
    void scrollToSubstring(int start, int) override { box()->scrollToOffset(start); }
    // No formatting is kept, so one attribute run with no attributes covers the whole text,
    // whatever offset is asked about.
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = int(box()->characterCount());
        Q_UNUSED(offset);
        return QString();
    }
};

// Any object that is not a Transcript gets null, leaving it to the other factories and the
// default.
QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (auto *t = qobject_cast<Transcript *>(object))
        return new TranscriptAccessible(t);
    return nullptr;
}

} // namespace

// A scroll bar that repaints when what it shows changes, not whenever its range or value does.
// While the transcript follows its newest line, every pass moves the maximum and the value, yet
// the handle stays at its smallest at the bottom; the bar is not opaque, so each of its repaints
// also painted the frame and the window behind it.
class Transcript::ScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

    // Range and value set while held repaint once, on release, for where they end.
    void hold() { ++m_held; }
    // Holds nest. Only the outermost release checks whether the drawn handle or ends differ from
    // the last paint, and repaints at most once.
    void release()
    {
        if (--m_held == 0 && !(shown() == m_painted))
            update();
    }

protected:
    // QScrollBar::sliderChange is what repaints. It is skipped while held, and also when the style
    // would draw the same handle as last time. An orientation change always goes through.
    void sliderChange(SliderChange change) override
    {
        if (change != SliderOrientationChange && (m_held > 0 || shown() == m_painted))
            return;
        QScrollBar::sliderChange(change);
    }
    // What is about to be drawn is recorded first, so later changes are compared against what is
    // actually on screen.
    void paintEvent(QPaintEvent *e) override
    {
        m_painted = shown();
        QScrollBar::paintEvent(e);
    }

private:
    // What a style draws: the handle's place and size, and whether either end is reached.
    struct Shown
    {
        QRect handle;
        QStyle::State state;
        bool atMinimum = false, atMaximum = false;
        bool operator==(const Shown &o) const
        {
            return handle == o.handle && state == o.state && atMinimum == o.atMinimum &&
                   atMaximum == o.atMaximum;
        }
    };
    // Asks the style where it would draw the handle for the current range and value. For example,
    // at the bottom of a long transcript the handle rectangle and atMaximum stay the same while
    // the range grows.
    Shown shown() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                option.state, option.sliderPosition <= option.minimum,
                option.sliderPosition >= option.maximum};
    }
    // Nesting depth of hold() calls not yet released.
    int m_held = 0;
    // No handle is empty: until the first paint, every change repaints.
    Shown m_painted;
};

// The vertical bar counts steps (about one row each), not pixels. A zero-interval single-shot
// timer gathers many appends into one catchUp pass.
Transcript::Transcript(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The accessibility factory is installed once per process, however many transcripts are built.
    static std::once_flag registered;
    std::call_once(registered, [] { QAccessible::installFactory(accessibleFactory); });
    setFocusPolicy(Qt::StrongFocus);
    // Lines wrap to the viewport width, so there is never anything to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bar = new ScrollBar(Qt::Vertical);
    setVerticalScrollBar(m_bar);
    viewport()->setCursor(Qt::IBeamCursor);
    // One arrow click or one wheel notch moves one step, which is about one wrapped row.
    verticalScrollBar()->setSingleStep(1);
    m_catchUp.setSingleShot(true);
    m_catchUp.setInterval(0);
    connect(&m_catchUp, &QTimer::timeout, this, &Transcript::catchUp);
}

Transcript::~Transcript() = default;

// ---- the line store ----

bool Transcript::appendLine(const QString &line)
{
    // The first append since the last catchUp records where the unannounced text begins, for the
    // accessibility insert event.
    if (m_unshown == 0)
        m_unshownFrom = m_chars;
    // Example: "a\nb" stores two lines, "a" and "b". "a\n" stores "a" and then an empty line.
    // Storing stops at the first line that fails.
    qsizetype from = 0;
    bool kept = true;
    for (qsizetype i = 0; i < line.size() && kept; ++i) {
        if (isBreak(line[i])) {
            kept = store(QStringView(line).mid(from, i - from));
            from = i + 1;
        }
    }
    if (kept)
        kept = store(QStringView(line).mid(from));
    // Whole chunks are dropped from the oldest end until the mapped bytes fit the budget. The
    // newest chunk always stays, even when it alone is larger than the budget.
    while (m_bytes > m_budget && m_lines.chunks.size() > 1)
        dropOldest();
    // Range, follow-to-bottom and announcement all happen later, in catchUp, once for the whole
    // batch.
    if (!m_catchUp.isActive())
        m_catchUp.start();
    // False means a chunk could not be mapped. Lines stored before the failure stay.
    return kept;
}

namespace {
constexpr qsizetype PageBytes = 4096;
constexpr qsizetype HugePageBytes = 2 * 1024 * 1024;
} // namespace

// Each part shares its chunk's pages, so the views from lines() stay readable after the transcript
// drops or clears those chunks. The last part's next is m_chars + 1, as if a break followed the
// newest line.
Transcript::Snapshot Transcript::snapshot() const
{
    Snapshot s;
    for (size_t c = 0; c < m_lines.chunks.size(); ++c) {
        const Chunk &chunk = m_lines.chunks[c];
        const qint64 next =
            c + 1 < m_lines.chunks.size() ? m_lines.chunks[c + 1].at(0).start : m_chars + 1;
        s.m_parts.push_back({chunk.pages, chunk.size, chunk.count, next});
    }
    return s;
}

// A chunk holds text from its start. Its Line records sit at its end and grow downward, so record
// k is at index -1-k from the end.
std::vector<QStringView> Transcript::Snapshot::lines() const
{
    std::vector<QStringView> out;
    for (const Part &p : m_parts) {
        const auto text = reinterpret_cast<const char16_t *>(p.pages.get());
        const auto at = [&p](int k) {
            return reinterpret_cast<const Line *>(p.pages.get() + p.size)[-1 - k].start;
        };
        // The text of a chunk's lines is stored without the breaks that the offsets count.
        for (int k = 0; k < p.count; ++k) {
            // A line ends one before the next line's start, leaving out the break between them.
            // Example: lines "ab" at 10 and "c" at 13. The second line's text is at 13 - 10 - 1 =
            // 2 in the chunk.
            const qint64 start = at(k), end = (k + 1 < p.count ? at(k + 1) : p.next) - 1;
            out.emplace_back(text + (start - at(0) - k), qsizetype(end - start));
        }
    }
    return out;
}

// The usual size is a sixteenth of the budget, page-aligned and kept between 64 KiB and 2 MiB. A
// 32 MiB budget gives 2 MiB chunks. A line needing more, such as 1,500,000 characters (3,000,000
// bytes plus a record), gets a chunk of its own rounded up to whole pages.
qsizetype Transcript::chunkBytes(qsizetype chars) const
{
    const qsizetype usual = qBound<qsizetype>(
        16 * PageBytes, qsizetype(m_budget / 16) / PageBytes * PageBytes, HugePageBytes);
    const qsizetype needed = chars * qsizetype(sizeof(char16_t)) + qsizetype(sizeof(Line));
    return qMax(usual, (needed + PageBytes - 1) / PageBytes * PageBytes);
}

// Offsets count one character for the break before every line but the first. A line's steps are
// the previous line's steps plus the steps of the previous line's length (m_chars minus its
// start).
bool Transcript::store(QStringView text)
{
    // A line's text and index stay where they were put: no append copies the lines before it.
    const int n = lineCount();
    const qint64 start = n == 0 ? m_chars : m_chars + 1;
    const qint64 steps =
        n == 0 ? 0 : m_lines.back().steps + stepsFor(m_chars - m_lines.back().start);
    // A new chunk is mapped when none exists or the newest one lacks room for this text and one
    // more record.
    if (m_lines.empty() || !m_lines.chunks.back().fits(text.size())) {
        const qsizetype bytes = chunkBytes(text.size());
        // Faulted in at once, as huge pages where the system has them: page by page, each fault
        // cost more than the lines written to the page.
        // Saves: 10,000 appends take 1.6-1.8 ms with huge pages, 3.5-6.0 ms without (medians of
        // 7 runs, two runs each): bench_room, Transcript/100000.
        void *pages = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On failure nothing of this line is stored, and counts and offsets stay as they were.
        if (pages == MAP_FAILED || (seams::failMapping.takeIf([](bool) { return true; }))) {
            if (pages != MAP_FAILED)
                ::munmap(pages, size_t(bytes));
            return false;
        }
        // Huge pages are asked for only when the chunk is a whole number of 2 MiB pages.
        if (bytes % HugePageBytes == 0)
            ::madvise(pages, size_t(bytes), MADV_HUGEPAGE);
        // Pages the system cannot give are a failure now, not a fault when the line is written.
        if (::madvise(pages, size_t(bytes), MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
            ::munmap(pages, size_t(bytes));
            return false;
        }
        // The munmap deleter frees the pages when the last owner lets go, whether that is the
        // chunk or a Snapshot part. The chunk's first line number, counted since creation, is
        // m_lines.end.
        m_lines.chunks.push_back(
            {std::shared_ptr<char>(static_cast<char *>(pages),
                                   [bytes](char *p) { ::munmap(p, size_t(bytes)); }),
             bytes, 0, 0, m_lines.end});
        // m_bytes counts whole mapped chunks, not the characters written into them, and is what
        // appendLine checks against the budget.
        m_bytes += bytes;
    }
    Chunk &chunk = m_lines.chunks.back();
    // The text goes right after the chunk's used characters, with no break stored between lines.
    std::copy(text.utf16(), text.utf16() + text.size(),
              const_cast<char16_t *>(chunk.text()) + chunk.chars);
    chunk.chars += text.size();
    // The record is written below the ones already there, at index count from the chunk's end.
    chunk.at(chunk.count) = {start, steps};
    ++chunk.count;
    ++m_lines.end;
    // m_chars is the offset, counted since creation, just past the newest line's last character.
    m_chars = start + text.size();
    ++m_unshown;
    return true;
}

void Transcript::dropOldest()
{
    // The oldest chunk goes with every line in it; what is in view stays where it was.
    QScrollBar *bar = verticalScrollBar();
    // The top of the view as an absolute step, so it can be re-expressed against the new oldest
    // line. If it lay in the dropped chunk, the clamp to 0 puts the view at the new top.
    const qint64 topStep = m_lines.front().steps + bar->value();
    m_bytes -= m_lines.chunks.front().bytes();
    m_lines.chunks.pop_front();
    forgetLayouts();
    const qint64 oldBase = m_base;
    // With no lines left, the base moves to the end, so characterCount() becomes zero.
    if (m_lines.empty()) {
        m_base = m_chars;
    } else {
        m_base = m_lines.front().start;
        const qint64 first = m_lines.front().steps;
        bar->setValue(int(qMax<qint64>(0, topStep - first)));
    }
    // The selection, cursor and unannounced start are absolute offsets. They are raised to the new
    // base so they never point into freed pages.
    m_anchor = qMax(m_anchor, m_base);
    m_position = qMax(m_position, m_base);
    m_unshownFrom = qMax(m_unshownFrom, m_base);
    // The removed text is sent as that many spaces at offset 0. Only its length can be given,
    // because the pages are already unmapped.
    if (QAccessible::isActive() && m_base > oldBase) {
        QAccessibleTextRemoveEvent ev(this, 0, QString(qsizetype(m_base - oldBase), QChar(' ')));
        QAccessible::updateAccessibility(&ev);
    }
    // The range must be recomputed for the shorter transcript.
    if (!m_catchUp.isActive())
        m_catchUp.start();
}

// Counts are taken before anything is reset, for the remove event. Stopping the timer drops any
// pending announcement, since m_unshown is reset too.
void Transcript::clear()
{
    const bool hadText = !m_lines.empty();
    const qint64 oldCount = characterCount();
    m_catchUp.stop();
    // The pages go back to the system with their chunks.
    forgetLayouts();
    m_lines.chunks.clear();
    // shrink_to_fit also lets the deque give back its own bookkeeping memory.
    m_lines.chunks.shrink_to_fit();
    m_base = m_chars = 0;
    m_bytes = 0;
    m_anchor = m_position = 0;
    m_unshown = 0;
    m_selecting = false;
    verticalScrollBar()->setRange(0, 0);
    viewport()->update();
    if (hadText && QAccessible::isActive()) {
        QAccessibleTextRemoveEvent ev(this, 0, QString(qsizetype(oldCount), QChar(' ')));
        QAccessible::updateAccessibility(&ev);
    }
}

// i counts from the oldest held line. It is made absolute, then the chunk whose first line is the
// last one at or before it is found. Example: chunks starting at 100, 150 and 200, with i = 60,
// give n = 160, the chunk at 150, and k = 10. Chunks must not be empty and i must be in range.
const Transcript::Chunk &Transcript::Lines::chunkOf(size_t i, int *k) const
{
    const qint64 n = chunks.front().first + qint64(i);
    const auto it = std::upper_bound(chunks.begin(), chunks.end(), n,
                                     [](qint64 v, const Chunk &c) { return v < c.first; });
    const Chunk &c = *std::prev(it);
    *k = int(n - c.first);
    return c;
}

// Gives a writable Line even through a const store. catchUp relies on this to renumber steps.
Transcript::Line &Transcript::Lines::operator[](size_t i) const
{
    int k = 0;
    const Chunk &c = chunkOf(i, &k);
    return c.at(k);
}

// value is absolute in the chosen field (start or steps). The result is the index, from the oldest
// held line, of the last line whose field is at or before value. It is 0 when there are no chunks
// or value precedes them all.
size_t Transcript::Lines::find(qint64 value, qint64 Line::*field) const
{
    if (chunks.empty())
        return 0;
    auto it = std::upper_bound(chunks.begin(), chunks.end(), value,
                               [field](qint64 v, const Chunk &c) { return v < c.at(0).*field; });
    if (it == chunks.begin())
        return 0;
    const Chunk &c = *std::prev(it);
    // Within the chunk: the last of its lines at or before the value.
    int lo = 0, hi = c.count - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (c.at(mid).*field <= value)
            lo = mid;
        else
            hi = mid - 1;
    }
    return size_t(c.first - chunks.front().first + lo);
}

// The last line runs to m_chars. Every other line ends one before the next line's start, because
// that character is the break.
qsizetype Transcript::lengthOf(int index) const
{
    const qint64 end =
        size_t(index) + 1 < m_lines.size() ? m_lines[size_t(index) + 1].start - 1 : m_chars;
    return qsizetype(end - m_lines[size_t(index)].start);
}

// Same arithmetic as Snapshot::lines: each earlier line in the chunk had one break counted that
// was never stored.
QStringView Transcript::viewOf(int index) const
{
    int k = 0;
    const Chunk &c = m_lines.chunkOf(size_t(index), &k);
    // The text of a chunk's lines is stored without the breaks that the offsets count.
    const qint64 offset = c.at(k).start - c.at(0).start - k;
    return QStringView(c.text() + offset, lengthOf(index));
}

QString Transcript::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return QString();
    return viewOf(index).toString();
}

// offset is relative to the oldest held character and may fall on a break, which belongs to the
// line before it.
int Transcript::lineAt(qint64 offset) const
{
    // The last line starting at or before the offset.
    return int(m_lines.find(offset + m_base, &Line::start));
}

// step counts from the oldest held line, as the scroll bar value does.
int Transcript::lineAtStep(qint64 step) const
{
    if (m_lines.empty())
        return 0;
    return int(m_lines.find(step + m_lines.front().steps, &Line::steps));
}

int Transcript::stepsOf(int index) const
{
    return stepsFor(lengthOf(index));
}

// The result is the ceiling of chars over characters-per-step, at least 1. With 80 per step, 0 and
// 80 characters take 1 step and 81 take 2.
int Transcript::stepsFor(qint64 chars) const
{
    const int per = qMax(1, m_stepChars);
    return int(qMax<qint64>(1, (chars + per - 1) / per));
}

// Offsets are relative and clamped, and a negative to means the end. Every break comes out as LF,
// whichever break character was appended. Example: lines "ab" at 0 and "cd" at 3 give text(1, 4) =
// "b\nc".
QString Transcript::text(qint64 from, qint64 to) const
{
    const qint64 count = characterCount();
    from = qBound<qint64>(0, from, count);
    to = qBound<qint64>(from, to < 0 ? count : to, count);
    QString out;
    if (from == to)
        return out;
    from += m_base;
    to += m_base;
    out.reserve(qsizetype(to - from));
    for (int i = lineAt(from - m_base); i < lineCount(); ++i) {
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
    return text(0, characterCount());
}

// ---- selection and clipboard ----

QString Transcript::selectedText() const
{
    return text(selectionStart(), selectionEnd());
}

// Both ends are clamped, then stored as absolute offsets so they keep marking the same text while
// older chunks are dropped. An unchanged selection causes no repaint and no event.
void Transcript::setSelection(qint64 anchor, qint64 position)
{
    anchor = qBound<qint64>(0, anchor, characterCount()) + m_base;
    position = qBound<qint64>(0, position, characterCount()) + m_base;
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
        ev.setCursorPosition(int(cursorPosition()));
        QAccessible::updateAccessibility(&ev);
    }
}

// With nothing selected, the clipboard is left as it was.
void Transcript::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void Transcript::selectAll()
{
    setSelection(0, characterCount());
}

// ---- layout and painting ----

qreal Transcript::wrapWidth() const
{
    // The width is never below 1, so layout always has a positive width even in a collapsed
    // viewport.
    return qMax(1, viewport()->width() - 2 * Margin);
}

namespace {
// Breaking a long word "at a word boundary or anywhere" looks for the word's end again on every
// line it fills: a 65,000-character word took half a second. Such a line breaks anywhere.
bool hasLongWord(QStringView text)
{
    // A run longer than 1024 characters without whitespace counts as a long word. Any whitespace
    // restarts the count.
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

// The text is copied into the layout. Rows are stacked from y = 0 at the wrap width, and their
// summed height is the line's height.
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

// The key is the line's number since creation. A width change empties the cache first. The
// returned Laid shares the layout, so a caller keeps a valid layout even if the entry is evicted
// later.
Transcript::Laid Transcript::layoutOf(int index) const
{
    // The lines in view are laid out once, not on every pass that paints or scrolls them.
    const qint64 key = m_lines.chunks.front().first + index;
    if (wrapWidth() != m_laidWidth) {
        forgetLayouts();
        m_laidWidth = wrapWidth();
    }
    ++m_layoutUses;
    const auto it = m_layouts.find(key);
    if (it != m_layouts.end()) {
        it->second.used = m_layoutUses;
        return it->second;
    }
    Laid laid;
    auto layout = std::make_shared<QTextLayout>();
    laid.height = layOut(index, *layout);
    laid.layout = std::move(layout);
    laid.used = m_layoutUses;
    const qsizetype chars = laid->text().size();
    m_layoutChars += chars;
    m_layouts.emplace(key, laid);
    // When the cache grows too large, entries used before the median use are dropped, keeping the
    // one just made. Example: uses 1 to 10 give a median of 6, and the entries used at 1 to 5 go.
    if (m_layouts.size() > MaxLaidLines || m_layoutChars > MaxLaidChars) {
        // The least lately used half goes.
        std::vector<quint64> uses;
        uses.reserve(m_layouts.size());
        for (const auto &e : m_layouts)
            uses.push_back(e.second.used);
        auto middle = uses.begin() + qsizetype(uses.size() / 2);
        std::nth_element(uses.begin(), middle, uses.end());
        for (auto e = m_layouts.begin(); e != m_layouts.end();) {
            if (e->second.used < *middle && e->first != key) {
                m_layoutChars -= e->second->text().size();
                e = m_layouts.erase(e);
            } else {
                ++e;
            }
        }
    }
    return laid;
}

void Transcript::forgetLayouts() const
{
    m_layouts.clear();
    m_layoutChars = 0;
}

// Step s stands for character s times characters-per-step, clamped to the line. Example: with 80
// per step, step 2 is character 160, or the last character of a 150-character line. Its row's top
// is the offset.
qreal Transcript::stepTop(int index, int step, const QTextLayout &layout) const
{
    // A step stands for the row that holds its first character; the last step of a line taller
    // than the box shows the line's end at the bottom, so every row of it can be brought in.
    if (step <= 0 || layout.lineCount() == 0)
        return 0;
    const qsizetype length = lengthOf(index);
    const qsizetype at = qMin<qsizetype>(qsizetype(step) * qMax(1, m_stepChars), length);
    const QTextLine row = layout.lineForTextPosition(int(qMin<qsizetype>(at, length - 1)));
    qreal y = row.isValid() ? row.y() : 0;
    if (step == stepsOf(index) - 1) {
        const QTextLine last = layout.lineAt(layout.lineCount() - 1);
        const qreal end = last.y() + last.height();
        const qreal room = viewport()->height() - 2 * Margin;
        if (end - y > room) {
            // The first row from which the rest fits.
            for (int k = 0; k < layout.lineCount(); ++k)
                if (layout.lineAt(k).y() >= end - room) {
                    y = qMax(y, layout.lineAt(k).y());
                    break;
                }
        }
    }
    return y;
}

// Returns the line at the top of the view and sets *y to where that line's first row is drawn. It
// starts above the viewport by the rows that the step within the line skips.
int Transcript::topLine(qreal *y) const
{
    const qint64 value = verticalScrollBar()->value();
    const int top = lineAtStep(value);
    *y = Margin;
    if (m_lines.empty())
        return 0;
    const int step = int(value + m_lines.front().steps - m_lines[size_t(top)].steps);
    if (step > 0) {
        *y -= stepTop(top, step, *layoutOf(top));
    }
    return top;
}

// The bar is held so the pass repaints it once. It follows the newest line when lines were added
// or the view was already at the bottom.
void Transcript::catchUp()
{
    m_catchUp.stop();
    ScrollBar *bar = m_bar;
    bar->hold();
    const auto released = qScopeGuard([bar] { bar->release(); });
    const bool follow = m_unshown > 0 || bar->value() >= bar->maximum();
    // A step is about a row: when the width changes, so do the steps of every line.
    const int per = qMax(1, int(wrapWidth() / qMax(1, fontMetrics().averageCharWidth())));
    // Characters per step changed, so every line's steps are renumbered. The top is kept by
    // characters into its line. Example: 3 steps at 80 is 240 characters, which is 2 steps at 120.
    if (per != m_stepChars && !m_lines.empty()) {
        const qint64 topStep = m_lines.front().steps + bar->value();
        const int top = lineAtStep(bar->value());
        const qint64 into = topStep - m_lines[size_t(top)].steps;
        const qint64 intoChars = into * qMax(1, m_stepChars);
        m_stepChars = per;
        qint64 steps = m_lines.front().steps;
        int i = 0;
        for (const Chunk &c : m_lines.chunks)
            for (int k = 0; k < c.count; ++k, ++i) {
                c.at(k).steps = steps;
                steps += stepsOf(i);
            }
        bar->setValue(int(m_lines[size_t(top)].steps - m_lines.front().steps + intoChars / per));
    }
    m_stepChars = per;
    const int n = lineCount();
    const qint64 total = n == 0 ? 0 : m_lines.back().steps + stepsOf(n - 1) - m_lines.front().steps;
    // The last page: the lines from the end that fit in the view. Only they are laid out, and
    // the first of them from the step at which the rest fits.
    const qreal room = viewport()->height() - 2 * Margin;
    qint64 maximum = 0;
    qreal used = 0;
    // Walks back from the newest line through the lines that fit whole, so only the last page is
    // laid out. The first line that does not fit is searched for its smallest step whose top
    // reaches the overflow.
    for (int i = n - 1; i >= 0; --i) {
        const Laid laid = layoutOf(i);
        const QTextLayout &layout = *laid;
        const qreal h = laid.height;
        if (used + h <= room) {
            used += h;
            maximum = m_lines[size_t(i)].steps - m_lines.front().steps;
            continue;
        }
        // Part of this line is on the last page: its first step whose rest fits.
        const qreal need = used + h - room;
        int lo = 0, hi = stepsOf(i) - 1;
        // Even its last step does not hide enough of it, so the last page has to start at the next
        // line. If there is no next line, it starts at this line's last step.
        if (stepTop(i, hi, layout) < need) {
            maximum = i + 1 < n ? m_lines[size_t(i) + 1].steps - m_lines.front().steps
                                : m_lines[size_t(i)].steps + hi - m_lines.front().steps;
            break;
        }
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (stepTop(i, mid, layout) >= need)
                hi = mid;
            else
                lo = mid + 1;
        }
        maximum = m_lines[size_t(i)].steps + lo - m_lines.front().steps;
        break;
    }
    const QFontMetrics fm = fontMetrics();
    bar->setRange(0, int(qMin<qint64>(maximum, total)));
    // A page is one less than the rows that fit, so paging keeps one row of context.
    bar->setPageStep(qMax(1, int(room / qMax(1, fm.lineSpacing())) - 1));
    if (follow)
        bar->setValue(bar->maximum());
    viewport()->update();

    // The inserted text is reported from the break before the first new line when earlier text
    // exists.
    if (m_unshown > 0 && QAccessible::isActive()) {
        const qint64 from = m_unshownFrom - m_base;
        QAccessibleTextInsertEvent ev(this, int(from), text(from - (from > 0 ? 1 : 0), -1));
        QAccessible::updateAccessibility(&ev);
    }
    m_unshown = 0;
}

void Transcript::relayout()
{
    forgetLayouts();
    if (!m_catchUp.isActive())
        m_catchUp.start();
}

// The scroll deltas are ignored: a step is not a fixed pixel distance, so the whole viewport
// repaints.
void Transcript::scrollContentsBy(int, int)
{
    // The scroll bar counts steps, not pixels: the whole view changes.
    viewport()->update();
}

// Paints from the top line down until past the bottom. Each line gets the part of the selection
// that falls within it. Highlight colours follow whether the box has focus.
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
    p.setClipRect(viewport()->rect());
    qreal y = 0;
    for (int i = topLine(&y); i < n && y < bottom; ++i) {
        const Laid laid = layoutOf(i);
        const QTextLayout &layout = *laid;
        const qreal h = laid.height;
        QList<QTextLayout::FormatRange> ranges;
        const qint64 start = m_lines[size_t(i)].start - m_base;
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

// A pending catchUp runs first so the geometry matches the lines held. A line out of view gives an
// empty rectangle.
QRect Transcript::lineRect(int index)
{
    if (m_catchUp.isActive())
        catchUp();
    qreal y = 0;
    for (int i = topLine(&y); i < lineCount() && y < viewport()->height(); ++i) {
        const qreal h = layoutOf(i).height;
        if (i == index)
            return QRectF(Margin, y, wrapWidth(), h).toAlignedRect() & viewport()->rect();
        y += h;
    }
    return QRect();
}

// A point above the first row maps into the top line, and one below a line's last row maps into
// that row. Past the last line in view, it maps to the end of that line, or to the end of the
// text.
qint64 Transcript::offsetAt(const QPoint &pos)
{
    if (m_catchUp.isActive())
        catchUp();
    const int n = lineCount();
    if (n == 0)
        return 0;
    qreal y = 0;
    const int top = topLine(&y);
    for (int i = top; i < n; ++i) {
        const Laid laid = layoutOf(i);
        const QTextLayout &layout = *laid;
        const qreal h = laid.height;
        const qint64 start = m_lines[size_t(i)].start - m_base;
        if (pos.y() < y + h) {
            for (int k = 0; k < layout.lineCount(); ++k) {
                const QTextLine l = layout.lineAt(k);
                if (pos.y() < y + l.y() + l.height() || k == layout.lineCount() - 1)
                    return start + l.xToCursor(pos.x() - Margin);
            }
        }
        y += h;
        if (y >= viewport()->height())
            return start + lengthOf(i);
    }
    return characterCount();
}

// An empty rectangle means out of range or out of view. At a line's end, where there is no next
// character, the rectangle is 1 pixel wide.
QRect Transcript::characterRect(qint64 offset)
{
    if (offset < 0 || offset > characterCount() || m_lines.empty())
        return QRect();
    if (m_catchUp.isActive())
        catchUp();
    const int index = lineAt(offset);
    qreal y = 0;
    int i = topLine(&y);
    if (index < i)
        return QRect();
    for (; i < index; ++i) {
        y += layoutOf(i).height;
        if (y >= viewport()->height())
            return QRect();
    }
    const Laid laid = layoutOf(index);
    const QTextLayout &layout = *laid;
    const int col = int(offset + m_base - m_lines[size_t(index)].start);
    const QTextLine l = layout.lineForTextPosition(col);
    if (!l.isValid())
        return QRect();
    const qreal x = l.cursorToX(col);
    const qreal next = col < layout.text().size() ? l.cursorToX(col + 1) : x + 1;
    const QRect r =
        QRectF(Margin + x, y + l.y(), qMax<qreal>(1, next - x), l.height()).toAlignedRect();
    return viewport()->rect().intersects(r) ? r : QRect();
}

// The step within the line is the offset's characters into it divided by characters-per-step,
// capped at the line's last step.
void Transcript::scrollToOffset(qint64 offset)
{
    if (m_catchUp.isActive())
        catchUp();
    if (m_lines.empty())
        return;
    const int index = lineAt(offset);
    const qint64 into = offset + m_base - m_lines[size_t(index)].start;
    const qint64 step = qMin<qint64>(into / qMax(1, m_stepChars), stepsOf(index) - 1);
    verticalScrollBar()->setValue(int(m_lines[size_t(index)].steps - m_lines.front().steps + step));
}

// A new width changes the wrapping, the steps and the range, so layouts are dropped and a catchUp
// is scheduled.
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

// Accepting the override makes these shortcuts arrive here as key presses instead of triggering
// window actions.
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
    // Home and End scroll to the top and bottom; there is no caret to move. Any other key goes to
    // the scroll area, which scrolls for arrows and page keys.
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
    // With Shift held, the selection is extended from the existing anchor, which is stored
    // absolute and so made relative first.
    const qint64 at = offsetAt(e->position().toPoint());
    if (e->modifiers() & Qt::ShiftModifier)
        setSelection(m_anchor - m_base, at);
    else
        setSelection(at, at);
    m_selecting = true;
}

void Transcript::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_selecting || !(e->buttons() & Qt::LeftButton))
        return;
    // Dragging past an edge scrolls one step per move.
    const QPoint p = e->position().toPoint();
    // Dragging above or below the viewport scrolls one step per move before the selection end is
    // updated.
    if (p.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (p.y() >= viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    setSelection(m_anchor - m_base, offsetAt(p));
}

void Transcript::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_selecting)
        return;
    // Where the system has a primary selection, a finished drag also fills it.
    m_selecting = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// A word is the run of letters and digits around the pointer's offset. On a non-word character,
// both ends stay put and the selection is empty.
void Transcript::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || m_lines.empty())
        return;
    // The word under the pointer.
    const qint64 at = offsetAt(e->position().toPoint());
    const int index = lineAt(at);
    const QStringView text = viewOf(index);
    const qint64 start = m_lines[size_t(index)].start - m_base;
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
    // Copy is offered only with a selection, and Select All only when lines are held.
    copyAction->setEnabled(hasSelection());
    menu.addSeparator();
    QAction *all = menu.addAction(tr("Select All"), this, &Transcript::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!m_lines.empty());
    menu.exec(e->globalPos());
}

} // namespace telecon
