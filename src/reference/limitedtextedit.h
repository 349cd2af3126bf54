#pragma once

#include <QPlainTextEdit>

// A several-line box that, like a one-line box's maximum length, stops typing, pasting and
// dropping at a number of characters (a line break counts one). Text put in by the program is
// taken whole.
class LimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LimitedTextEdit(QWidget *parent = nullptr);

    int maxLength() const { return m_max; }
    void setMaxLength(int max) { m_max = max; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Characters that may still go in, in place of the selection.
    int room() const;

    int m_max = 255;
};
