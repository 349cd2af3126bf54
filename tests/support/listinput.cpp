/*
 * Sends a list view key clicks, then a wheel event, then a mouse click, in that order. The wheel
 * event goes to the viewport at a fixed point; each notch is 120 units of angle delta and negative
 * means down, so 2 notches send -240.
 */
#include "support/listinput.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTest>
#include <QWheelEvent>

void workList(QAbstractItemView *list, const QList<int> &keys, int notches, int click,
              int rowHeight)
{
    list->setFocus();
    for (const int key : keys)
        QTest::keyClick(list, Qt::Key(key));
    if (notches) {
        const QPointF at(30, 30);
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &wheel);
    }
    if (click >= 0)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(20, click * rowHeight + rowHeight / 2));
}
