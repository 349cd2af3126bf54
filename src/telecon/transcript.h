#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QTimer>

#include <vector>

class QTextLayout;

namespace telecon {

// The room's transcript: a read-only, append-only list of plain-text lines. A line costs the
// same to add however long the transcript is: the text goes into fixed-size chunks, and only
// the lines in view are ever laid out (wrapped at word boundaries to the width of the box).
// The view catches up (scroll range, newest line in view, repaint) once per pass of the event
// loop. The user selects with the mouse, copies with Ctrl+C or the context menu, and Select All
// takes everything. Screen readers read it through the accessible text interface.
class Transcript : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit Transcript(QWidget *parent = nullptr);
    ~Transcript() override;

    // Adds a line at the end; a line break inside starts a further line.
    void appendLine(const QString &line);
    void clear();

    int lineCount() const { return int(m_lines.size()); }
    QString line(int index) const;
    // The lines joined by "\n", as a plain text box reports its text.
    QString toPlainText() const;
    qint64 characterCount() const { return m_chars; }
    // Characters [from, to) of toPlainText() without building the whole of it.
    QString text(qint64 from, qint64 to) const;

    bool isReadOnly() const { return true; }
    bool hasSelection() const { return m_anchor != m_position; }
    qint64 selectionStart() const { return qMin(m_anchor, m_position); }
    qint64 selectionEnd() const { return qMax(m_anchor, m_position); }
    QString selectedText() const;
    void setSelection(qint64 anchor, qint64 position);
    qint64 cursorPosition() const { return m_position; }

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
    struct Line
    {
        qint64 start;   // offset in toPlainText()
        quint32 chunk;  // which chunk holds the text
        quint32 offset; // where in the chunk
    };
    static constexpr qsizetype ChunkChars = 64 * 1024;
    static constexpr int Margin = 4;

    void store(QStringView text);
    qsizetype lengthOf(int index) const;
    QStringView viewOf(int index) const;
    int lineAt(qint64 offset) const;
    qreal layOut(int index, QTextLayout &layout) const;
    qreal wrapWidth() const;
    // Scroll range and position after lines came in or the box changed size.
    void catchUp();
    void relayout();
    void selectionChanged();

    std::vector<QString> m_chunks;
    std::vector<Line> m_lines;
    qint64 m_chars = 0;
    qint64 m_anchor = 0, m_position = 0;
    // Lines added since the view last caught up, and where their text starts.
    int m_unshown = 0;
    qint64 m_unshownFrom = 0;
    bool m_selecting = false;
    QTimer m_catchUp;
};

} // namespace telecon
