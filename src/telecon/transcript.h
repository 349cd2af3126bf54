#pragma once

#include "platform/seam.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class QTextLayout;

namespace telecon {

namespace seams {
// Tests: the next pages the transcript asks the system for are refused.
extern platform::Seam<bool> failMapping;
} // namespace seams

// The room's transcript: a read-only, append-only list of plain-text lines. A line costs the
// same to add however long the transcript is: the text and its index go into chunks of pages
// taken from the system whole (huge pages where it has them, so a line's memory costs no page
// fault of its own: see store()), and only the lines in view are ever laid out (wrapped at word
// boundaries to the width of the box). It holds at most its byte budget: past it, the oldest lines
// go, a chunk at a time. The scroll bar counts steps of about one wrapped row, so a line taller
// than the box scrolls through. The view catches up (scroll range, newest line in view, repaint)
// once per pass of the event loop. The user selects with the mouse, copies with Ctrl+C or the
// context menu, and Select All takes everything. Screen readers read it through the accessible text
// interface.
class Transcript : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit Transcript(QWidget *parent = nullptr);
    ~Transcript() override;

    // Adds a line at the end; a line break inside starts a further line. False when the system
    // had no memory for it: the line, or its rest, is not kept.
    bool appendLine(const QString &line);
    void clear();

    static constexpr qint64 DefaultByteBudget = 32 * 1024 * 1024;
    void setByteBudget(qint64 bytes) { m_budget = bytes; }
    // What the text and its index take.
    qint64 heldBytes() const { return m_bytes; }

    int lineCount() const { return int(m_lines.size()); }
    QString line(int index) const;
    // The lines joined by "\n", as a plain text box reports its text.
    QString toPlainText() const;
    qint64 characterCount() const { return m_chars - m_base; }
    // Characters [from, to) of toPlainText() without building the whole of it.
    QString text(qint64 from, qint64 to) const;

    // The lines held now, readable on any thread while the transcript goes on: it shares their
    // pages, which nothing writes again.
    class Snapshot
    {
    public:
        std::vector<QStringView> lines() const;

    private:
        friend class Transcript;
        struct Part
        {
            std::shared_ptr<char> pages;
            qsizetype size;
            int count;
            qint64 next; // where the line after its last starts
        };
        std::vector<Part> m_parts;
    };
    Snapshot snapshot() const;

    bool isReadOnly() const { return true; }
    bool hasSelection() const { return m_anchor != m_position; }
    qint64 selectionStart() const { return qMin(m_anchor, m_position) - m_base; }
    qint64 selectionEnd() const { return qMax(m_anchor, m_position) - m_base; }
    QString selectedText() const;
    void setSelection(qint64 anchor, qint64 position);
    qint64 cursorPosition() const { return m_position - m_base; }

    // Where a line is in the viewport; empty when it is not in view. Brings the view up to date.
    QRect lineRect(int index);
    // The character at a viewport point (the nearest one).
    qint64 offsetAt(const QPoint &viewportPos);
    QRect characterRect(qint64 offset);
    void scrollToOffset(qint64 offset);

public slots:
    void copy() const;
    void selectAll();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool event(QEvent *e) override;

private:
    // Offsets and step numbers count from the first line ever added, so dropping the oldest
    // lines changes none of them; m_base and the first line's steps are subtracted outside.
    struct Line
    {
        qint64 start; // offset of its first character
        qint64 steps; // scroll steps before it
    };
    // Pages taken from the system for a run of lines: their text from the front, their Lines
    // from the back (the first line last). A chunk is dropped whole; what a line was written
    // with never changes, so a snapshot may read it on another thread.
    struct Chunk
    {
        std::shared_ptr<char> pages;
        qsizetype size = 0;
        qsizetype chars = 0;
        int count = 0;
        qint64 first = 0; // number of its first line, counted from the first ever added
        qsizetype bytes() const { return size; }
        const char16_t *text() const { return reinterpret_cast<const char16_t *>(pages.get()); }
        Line &at(int k) const { return reinterpret_cast<Line *>(pages.get() + bytes())[-1 - k]; }
        bool fits(qsizetype n) const
        {
            return (chars + n) * qsizetype(sizeof(char16_t)) +
                       (count + 1) * qsizetype(sizeof(Line)) <=
                   bytes();
        }
    };
    // The lines held, numbered from 0 (the oldest held).
    class Lines
    {
    public:
        bool empty() const { return chunks.empty(); }
        size_t size() const { return empty() ? 0 : size_t(end - chunks.front().first); }
        Line &operator[](size_t i) const;
        Line &front() const { return chunks.front().at(0); }
        Line &back() const { return chunks.back().at(chunks.back().count - 1); }
        // The chunk holding a line, and the line's place in it.
        const Chunk &chunkOf(size_t i, int *k) const;
        // The last line whose field is at most the value (0 when none is).
        size_t find(qint64 value, qint64 Line::*field) const;

        std::deque<Chunk> chunks;
        qint64 end = 0; // lines ever added
    };
    static constexpr int Margin = 4;
    class ScrollBar;

    bool store(QStringView text);
    void dropOldest();
    qsizetype lengthOf(int index) const;
    QStringView viewOf(int index) const;
    // The line holding an offset (counted from m_base), and the line holding a scroll step.
    int lineAt(qint64 offset) const;
    int lineAtStep(qint64 step) const;
    int stepsOf(int index) const;
    int stepsFor(qint64 chars) const;
    // Where a line's step begins, in pixels below the line's top.
    qreal stepTop(int index, int step, const QTextLayout &layout) const;
    // The top line and the y of its top in the viewport.
    int topLine(qreal *y) const;
    qreal layOut(int index, QTextLayout &layout) const;
    // A line laid out to the box's width, and its height.
    struct Laid
    {
        std::shared_ptr<const QTextLayout> layout;
        qreal height = 0;
        quint64 used = 0;
        const QTextLayout &operator*() const { return *layout; }
        const QTextLayout *operator->() const { return layout.get(); }
    };
    Laid layoutOf(int index) const;
    void forgetLayouts() const;
    qreal wrapWidth() const;
    // Scroll range and position after lines came in or the box changed size.
    void catchUp();
    void relayout();
    void selectionChanged();

    // The size of a new chunk: about a sixteenth of the budget, at most 2 MiB.
    qsizetype chunkBytes(qsizetype chars) const;

    ScrollBar *m_bar = nullptr;
    Lines m_lines;
    // Layouts of lines lately in view, by line number; the least lately used go past a few
    // hundred lines or characters of a few screens.
    static constexpr size_t MaxLaidLines = 256;
    static constexpr qsizetype MaxLaidChars = 256 * 1024;
    mutable std::unordered_map<qint64, Laid> m_layouts;
    mutable qsizetype m_layoutChars = 0;
    mutable quint64 m_layoutUses = 0;
    mutable qreal m_laidWidth = 0;
    qint64 m_base = 0, m_chars = 0;
    qint64 m_budget = DefaultByteBudget, m_bytes = 0;
    // Characters a scroll step stands for: about a wrapped row at the box's width.
    int m_stepChars = 0;
    qint64 m_anchor = 0, m_position = 0;
    // Lines added since the view last caught up, and where their text starts.
    int m_unshown = 0;
    qint64 m_unshownFrom = 0;
    bool m_selecting = false;
    QTimer m_catchUp;
};

} // namespace telecon
