#pragma once

#include <QList>

class QAbstractItemView;

// A list worked as a user works it: the keys pressed in order, then `notches` turns of the wheel
// down (up when less than 0), then a click on the row so far below the top row in sight (none
// when less than 0), rows being `rowHeight` high.
void workList(QAbstractItemView *list, const QList<int> &keys, int notches, int click,
              int rowHeight);
