#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QTimer>

#include <deque>

class QTextLayout;

namespace telecon {

// The room's transcript: a read-only, append-only list of plain-text lines. A line costs the
// same to add however long the transcript is: the text goes into fixed-size chunks, and only
// the lines in view are ever laid out (wrapped at word boundaries to the width of the box).
// It holds at most its byte budget: past it, the oldest lines go, a chunk at a time. The
// scroll bar counts steps of about one wrapped row, so a line taller than the box scrolls
// through. The view catches up (scroll range, newest line in view, repaint) once per pass of
// the event loop. The user selects with the mouse, copies with Ctrl+C or the context menu, and
// Select All takes everything. Screen readers read it through the accessible text interface.
class Transcript : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit Transcript(QWidget *parent = nullptr);
    ~Transcript() override;

    // Adds a line at the end; a line break inside starts a further line.
    void appendLine(const QString &line);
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
        qint64 start;   // offset of its first character
        qint64 steps;   // scroll steps before it
        quint32 chunk;  // which chunk holds the text
        quint32 offset; // where in the chunk
    };
    static constexpr qsizetype ChunkChars = 64 * 1024;
    static constexpr int Margin = 4;

    void store(QStringView text);
    void dropOldest();
    qsizetype lengthOf(int index) const;
    QStringView viewOf(int index) const;
    // The line holding an offset (counted from m_base), and the line holding a scroll step.
    int lineAt(qint64 offset) const;
    int lineAtStep(qint64 step) const;
    int stepsOf(int index) const;
    // Where a line's step begins, in pixels below the line's top.
    qreal stepTop(int index, int step, const QTextLayout &layout) const;
    // The top line and the y of its top in the viewport.
    int topLine(qreal *y) const;
    qreal layOut(int index, QTextLayout &layout) const;
    qreal wrapWidth() const;
    // Scroll range and position after lines came in or the box changed size.
    void catchUp();
    void relayout();
    void selectionChanged();

    std::deque<QString> m_chunks;
    quint32 m_firstChunk = 0;
    std::deque<Line> m_lines;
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
