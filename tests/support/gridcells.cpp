#include "support/gridcells.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

QString cellToolTip(QAbstractItemView *view, const QModelIndex &index)
{
    // A tip still up from before would read as this cell's: tips hide only after a while.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(a tool tip that does not go)");
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).topLeft() + QPoint(2, 2);
    QHelpEvent event(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
    if (!QToolTip::isVisible())
        return QString();
    const QString tip = QToolTip::text();
    QToolTip::hideText();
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
