#pragma once

#include <QString>

class QAbstractItemView;
class QModelIndex;
class QTableView;

// The tool tip a pointer resting on a cell shows (the cell scrolled into view first), as plain
// text; empty when it shows none.
QString cellToolTip(QAbstractItemView *view, const QModelIndex &index);

// The columns' widths added up.
int widthOfAll(const QTableView *grid);
