#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// What a report reads of the window that asked for it: the text of a control found by its name
// (box, combo box, label caption) and the cells of its grids, row 0 being the header row.
class ReportSource
{
public:
    virtual ~ReportSource() = default;
    // Empty when the window has no such control.
    virtual QString text(const QString &control) const = 0;
    // Rows of a grid, header row included; 0 when there is no such grid.
    virtual int rows(const QString &grid) const = 0;
    virtual QString cell(const QString &grid, int row, int col) const = 0;
};

// The controls of a live window. Grids are read cell by cell without moving their current cell.
class WindowSource : public ReportSource
{
public:
    explicit WindowSource(QWidget *window) : m_window(window) {}
    QString text(const QString &control) const override;
    int rows(const QString &grid) const override;
    QString cell(const QString &grid, int row, int col) const override;

private:
    QPointer<QWidget> m_window;
};
