#pragma once

#include <QColor>
#include <QWidget>

// A picture box that shows a progress bar: the done part from the left edge in one colour, the
// rest in another. The painting itself is asked for through DrawProgress.
class ProgressPicture : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressPicture(QWidget *parent = nullptr);

    void paintBar(double fraction, const QColor &done, const QColor &rest);
    double fraction() const { return m_fraction; }
    QColor foreColor() const;
    QColor backColor() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    double m_fraction = 0;
    QColor m_done;
    QColor m_rest;
};
