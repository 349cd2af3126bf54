/*
 * Reads from an item view what a user would see in a cell: the tool tip a resting pointer raises,
 * the sum of a table's column widths, and the lines a cell's text wraps into. The tool tip comes
 * from sending the viewport the help event a pointer would send. The lines are laid out with the
 * options that the view and its delegate prepare. Those preparation methods are reached through
 * two subclasses that only widen access to them.
 */
#include "support/gridcells.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

QString cellToolTip(QAbstractItemView *view, const QModelIndex &index)
{
    // A tip still up from before would read as this cell's: tips hide only after a while.
    QToolTip::hideText();
    // If the old tip never goes, returns a marker text in place of a tip, so the caller's
    // comparison fails visibly.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(a tool tip that does not go)");
    view->scrollTo(index);
    // Two pixels inside the cell's top-left corner, so the point lands inside the cell and not on
    // its border.
    const QPoint at = view->visualRect(index).topLeft() + QPoint(2, 2);
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
    if (!QToolTip::isVisible())
        return QString();
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    // Rich-text tips are turned into plain text through a QTextDocument, so callers compare the
    // words only.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

int widthOfAll(const QTableView *grid)
{
    int sum = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        sum += grid->columnWidth(c);
    return sum;
}

namespace {
// The view's and the delegate's own preparation of a cell, reached as the view reaches them.
struct OpenView : QAbstractItemView
{
    using QAbstractItemView::initViewItemOption;
};
struct OpenDelegate : QStyledItemDelegate
{
    using QStyledItemDelegate::initStyleOption;
};
} // namespace

QStringList cellLines(QAbstractItemView *view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    // The member pointer has the base-class type so it can be called on any view; naming it
    // through OpenView is what gets past the protected access.
    void (QAbstractItemView::*initView)(QStyleOptionViewItem *) const =
        &OpenView::initViewItemOption;
    (view->*initView)(&option);
    option.rect = view->visualRect(index);
    // Returns no lines when the cell's delegate is not a QStyledItemDelegate, since its options
    // could not be prepared the same way.
    auto *delegate = qobject_cast<QStyledItemDelegate *>(view->itemDelegateForIndex(index));
    if (!delegate)
        return {};
    void (QStyledItemDelegate::*initCell)(QStyleOptionViewItem *, const QModelIndex &) const =
        &OpenDelegate::initStyleOption;
    (delegate->*initCell)(&option, index);
    // As the common style lays out an item's text: inside the focus frame's margins, wrapped at
    // word boundaries only.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    QString text = option.text;
    // Turns the text's newlines into line separators, so QTextLayout breaks there within one
    // paragraph.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, option.font);
    QTextOption wrap;
    wrap.setWrapMode((option.features & QStyleOptionViewItem::WrapText) ? QTextOption::WordWrap
                                                                        : QTextOption::NoWrap);
    layout.setTextOption(wrap);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(option.rect.width() - 2 * margin);
        QString shown = text.mid(line.textStart(), line.textLength());
        // Strips the zero-width spaces and the separators from each line, since they take up no
        // room on screen.
        shown.remove(QChar(0x200B));
        shown.remove(QChar::LineSeparator);
        while (shown.endsWith(QLatin1Char(' ')))
            shown.chop(1);
        lines << shown;
    }
    layout.endLayout();
    return lines;
}
