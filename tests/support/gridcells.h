#pragma once

#include <QString>

#include <QStringList>

class QAbstractItemView;
class QModelIndex;
class QTableView;

// The tool tip a pointer resting on a cell shows (the cell scrolled into view first), as plain
// text; empty when it shows none.
QString cellToolTip(QAbstractItemView *view, const QModelIndex &index);

// The columns' widths added up.
int widthOfAll(const QTableView *grid);

// The lines a cell's text is drawn on, as the item views lay it out at the cell's width (the
// grid's own line breaks left out, blanks at a line's end trimmed).
QStringList cellLines(QAbstractItemView *view, const QModelIndex &index);
