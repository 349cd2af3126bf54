#pragma once

#include "reports/reportsource.h"

#include <QHash>
#include <QStringList>
#include <QVector>

// A report source fed from a table: control texts by name and grids as rows of cells (row 0 the
// header row).
class TableSource : public ReportSource
{
public:
    QHash<QString, QString> texts;
    QHash<QString, QVector<QStringList>> grids;

    QString text(const QString &control) const override { return texts.value(control); }
    int rows(const QString &grid) const override { return int(grids.value(grid).size()); }
    QString cell(const QString &grid, int row, int col) const override
    {
        return grids.value(grid).value(row).value(col);
    }
};
