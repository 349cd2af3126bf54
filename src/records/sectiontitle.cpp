#include "records/sectiontitle.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

SectionTitle::SectionTitle(QWidget *parent) : QLabel(parent)
{
    // "&" is no access key here: a section title shows as typed.
    setTextFormat(Qt::PlainText);
}

void SectionTitle::setTitle(const QString &title)
{
    setText(title);
    updateToolTip();
}

QString SectionTitle::shown() const
{
    const int room = contentsRect().width() - 2 * margin();
    return fontMetrics().horizontalAdvance(text()) <= room
               ? text()
               : fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

QString SectionTitle::toolTipText(const QString &text)
{
    // A tool tip that looks like markup is drawn as markup: such a text is shown escaped.
    return Qt::mightBeRichText(text)
               ? QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>")
               : text;
}

void SectionTitle::paintEvent(QPaintEvent *event)
{
    const QString line = shown();
    if (line == text())
        return QLabel::paintEvent(event);
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), line, foregroundRole());
}

void SectionTitle::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void SectionTitle::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateToolTip();
}

void SectionTitle::updateToolTip()
{
    setToolTip(shown() == text() ? QString() : toolTipText(text()));
}
