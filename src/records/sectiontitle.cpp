/*
 * Keeps the label's text as the whole title, but when the title is wider than the room (the
 * contents width less a margin on each side) paints an elided copy and shows the whole title as
 * the tool tip. textWidth measures the title once for a given text, font and logical DPI and
 * reuses that width, so fits, shown, paintEvent and updateToolTip can run at every repaint and
 * resize without shaping the text again. Only setTitle, resize and font changes refresh the tool
 * tip.
 */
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

int SectionTitle::textWidth() const
{
    const QString title = text();
    const int dpi = logicalDpiY();
    // The cached width is redone when nothing was measured yet (-1) or when the text, font or DPI
    // differs from the measured one; the mutable members let this const method refresh the cache.
    if (m_textWidth < 0 || title != m_measuredText || font() != m_measuredFont ||
        dpi != m_measuredDpi) {
        m_textWidth = fontMetrics().horizontalAdvance(title);
        m_measuredText = title;
        m_measuredFont = font();
        m_measuredDpi = dpi;
    }
    return m_textWidth;
}

bool SectionTitle::fits() const
{
    // The room is the contents width less both margins: with contents 200 px wide and a margin of
    // 4, a title 192 px wide fits and one 193 px wide does not.
    return textWidth() <= contentsRect().width() - 2 * margin();
}

QString SectionTitle::shown() const
{
    return fits() ? text()
                  : fontMetrics().elidedText(text(), Qt::ElideRight,
                                             contentsRect().width() - 2 * margin());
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
    // A fitting title is left to QLabel's own painting. Only the elided line is drawn here, in the
    // same margin-reduced rectangle and with the label's alignment.
    if (fits())
        return QLabel::paintEvent(event);
    const QString line = shown();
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
    setToolTip(fits() ? QString() : toolTipText(text()));
}
