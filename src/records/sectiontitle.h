#pragma once

#include <QLabel>

// A chart section's title, typed by the practice and of any length: shown on one line, cut with
// an ellipsis where it is longer than the label, and then whole as the label's tool tip. Its
// text stays the whole title, as typed: the reports print it and screen readers read it.
class SectionTitle : public QLabel
{
public:
    explicit SectionTitle(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // What the label shows: the title, or as much of it as fits and an ellipsis.
    QString shown() const;

    // A tool tip showing text as typed, never read as markup.
    static QString toolTipText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateToolTip();
    bool fits() const;
    int textWidth() const;

    // Saves: the six titles shaped again at every resize and repaint, 16 % of the record book's
    // general Save (bench_recordbook, whose 2x goal it needs).
    // The title's width, measured once for its text, font and resolution: a resize only
    // compares it with the room.
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable int m_measuredDpi = 0;
    mutable int m_textWidth = -1;
};
